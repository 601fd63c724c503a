#include "platform/tolvendi/jsonable.h"

#include <sys/stat.h>

#include <cmath>

#include "platform/core/files.h"

namespace tolvendi {

const char* tjsonable_error::what() const noexcept {
  return case_ == url_missing ? "tjsonable_error.url_missing: no file to read or write"
                              : "tjsonable_error.json_serialize: the JSON value is not an object";
}

namespace json_detail {

namespace {

// Escapes "/" the way the platform encoder does. Every "/" of JSON text sits
// inside a string, so each one is escaped.
std::string escape_slashes(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

// JSON has no NaN or infinity; the encoder would write null and lose the
// value, so such a number fails the encoding instead.
void check_finite(const nlohmann::ordered_json& j, const std::string& where) {
  if (j.is_number_float() && !std::isfinite(j.get<double>()))
    throw TLGenericError::errorWithMessage("the value at \"" + where + "\" is not a finite number");
  if (j.is_object()) {
    for (const auto& [key, value] : j.items()) check_finite(value, where + "/" + key);
  } else if (j.is_array()) {
    std::size_t i = 0;
    for (const auto& value : j) check_finite(value, where + "/" + std::to_string(i++));
  }
}

}  // namespace

std::string encode_compact(const nlohmann::ordered_json& j) {
  check_finite(j, "");
  return escape_slashes(j.dump());
}

std::string encode_pretty(const nlohmann::ordered_json& j) {
  check_finite(j, "");
  return escape_slashes(j.dump(2));
}

TLJsonDictionary dictionary_of(std::string_view bytes) {
  const nlohmann::json j = nlohmann::json::parse(bytes);
  if (!j.is_object()) throw tjsonable_error(tjsonable_error::json_serialize);
  return j.get<TLJsonDictionary>();
}

void write_file(const std::optional<std::filesystem::path>& url, std::string_view bytes) {
  if (!url) throw tjsonable_error(tjsonable_error::url_missing);
  if (const std::error_code ec = platform::write_file_atomic(*url, bytes))
    throw std::filesystem::filesystem_error("cannot write JSON file", *url, ec);
}

std::string read_file(const std::optional<std::filesystem::path>& url) {
  if (!url) throw tjsonable_error(tjsonable_error::url_missing);
  struct stat st {};
  if (::stat(url->c_str(), &st) != 0) throw tjsonable_error(tjsonable_error::url_missing);
  std::error_code ec;
  std::optional<std::string> bytes = platform::read_file(*url, ec);
  if (!bytes) throw std::filesystem::filesystem_error("cannot read JSON file", *url, ec);
  return std::move(*bytes);
}

}  // namespace json_detail

}  // namespace tolvendi
