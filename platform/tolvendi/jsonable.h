// A uniform JSON face for value types.
//
// A type adopts TLJsonable by deriving from TLJsonable<Itself> and giving
// nlohmann's functions for ordered JSON (keys keep the order it writes them):
//
//   struct Point : tolvendi::TLJsonable<Point> { double x, y; };
//   void to_json(nlohmann::ordered_json& j, const Point& p);
//   void from_json(const nlohmann::ordered_json& j, Point& p);
//
// Errors: tjsonable_error for the package's own failures; nlohmann's
// exceptions (invalid UTF-8 while encoding, parse and type errors while
// decoding) and std::system_error for file failures pass through unchanged. A
// number that is not finite fails the encoding with a TLGenericError (JSON
// cannot hold it).
// Only the files included by users of these operations pay for nlohmann.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/tolvendi/error.h"

namespace tolvendi {

class tjsonable_error final : public TLError {
 public:
  enum Case : int {
    url_missing = 0,     // no URL given, or nothing to read at it
    json_serialize = 1,  // the value's JSON is not an object where one is asked for
  };
  tjsonable_error(Case c) noexcept : case_(c) {}  // NOLINT: a case converts to its error
  Case value() const noexcept { return case_; }
  bool operator==(const tjsonable_error& other) const noexcept { return case_ == other.case_; }

  const char* what() const noexcept override;
  const char* domain() const noexcept override { return "tjsonable_error"; }
  long code() const noexcept override { return case_; }

 private:
  Case case_;
};

}  // namespace tolvendi

template <>
struct std::hash<tolvendi::tjsonable_error> {
  std::size_t operator()(const tolvendi::tjsonable_error& e) const noexcept { return std::hash<int>{}(e.value()); }
};

namespace tolvendi {

using TLJsonDictionary = std::map<std::string, nlohmann::json>;

namespace json_detail {
// Compact text with "/" escaped as "\/". Throws nlohmann's type error on
// invalid UTF-8 and TLGenericError on a number that is not finite.
std::string encode_compact(const nlohmann::ordered_json& j);
// Indented by two blanks, one member per line, "/" escaped likewise.
std::string encode_pretty(const nlohmann::ordered_json& j);
// The top-level object of bytes; json_serialize when it is not one.
TLJsonDictionary dictionary_of(std::string_view bytes);
// url_missing without a URL; otherwise replaces the file whole with bytes
// (through a temporary file beside it), so a failed write leaves the old file.
void write_file(const std::optional<std::filesystem::path>& url, std::string_view bytes);
// url_missing without a URL or without a file at it; otherwise the file's bytes.
std::string read_file(const std::optional<std::filesystem::path>& url);
}  // namespace json_detail

template <class Derived>
class TLJsonable {
 public:
  // The value's compact JSON bytes.
  std::string to_json_data() const { return json_detail::encode_compact(self()); }
  // The same bytes as text (always valid UTF-8: the encoder refuses anything else).
  std::string to_json() const { return to_json_data(); }
  std::string to_json_pretty() const { return json_detail::encode_pretty(self()); }
  // The value's JSON object as a dictionary; json_serialize when it is not an object.
  TLJsonDictionary to_json_dict() const { return json_detail::dictionary_of(to_json_data()); }
  // Writes to_json_data to url (url_missing, checked before encoding, when none).
  void to_json_url(const std::optional<std::filesystem::path>& url) const {
    if (!url) throw tjsonable_error(tjsonable_error::url_missing);
    json_detail::write_file(url, to_json_data());
  }
  void to_json_url_pretty(const std::optional<std::filesystem::path>& url) const {
    if (!url) throw tjsonable_error(tjsonable_error::url_missing);
    json_detail::write_file(url, to_json_pretty());
  }
  // Holds nothing: lets adopting types default their own comparison.
  bool operator==(const TLJsonable&) const = default;

  // The compact JSON, or the empty text when the value cannot be encoded.
  std::string description() const {
    try {
      return to_json();
    } catch (const std::exception&) {
      return {};
    }
  }

 protected:
  ~TLJsonable() = default;

 private:
  nlohmann::ordered_json self() const { return static_cast<const Derived&>(*this); }
};

struct TLJsonableUtility {
  // Reads a T from the JSON file at url: url_missing when there is no URL or
  // no file there; read, parse and decode errors pass on.
  template <class T>
  static T from_json_url(const std::optional<std::filesystem::path>& url) {
    return nlohmann::ordered_json::parse(json_detail::read_file(url)).template get<T>();
  }
};

struct TLClonableUtility {
  // A deep copy made by encoding value to JSON bytes and decoding them; none
  // when either step fails.
  template <class T>
  static std::optional<T> clone(const T& value) noexcept {
    try {
      const nlohmann::ordered_json j = value;
      return nlohmann::ordered_json::parse(json_detail::encode_compact(j)).template get<T>();
    } catch (...) {
      return std::nullopt;
    }
  }
};

}  // namespace tolvendi
