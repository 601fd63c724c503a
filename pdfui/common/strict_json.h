// Strict reading of the PDF model's JSON snapshots into records: a required
// key must be there with a value of its type, an optional one may be missing
// but never of another type, and any failure fails the whole snapshot.
// Whole numbers are integers (a fraction is not an integer); other numbers
// take either form. Keys a record does not read are ignored. Plain C++.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vxm::pdfui::strict {

using Json = nlohmann::json;

// Each answers false when the key is missing (the required forms) or holds
// another type; the optional forms leave `out` empty for a missing key.
inline bool need(const Json& o, const char* key, bool& out) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}
inline bool need(const Json& o, const char* key, int64_t& out) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return false;
  out = it->get<int64_t>();
  return true;
}
inline bool need(const Json& o, const char* key, std::string& out) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}
template <class T>
bool may(const Json& o, const char* key, std::optional<T>& out) {
  if (o.find(key) == o.end()) return true;
  T value{};
  if (!need(o, key, value)) return false;
  out = std::move(value);
  return true;
}
inline bool may(const Json& o, const char* key, std::optional<double>& out) {
  const auto it = o.find(key);
  if (it == o.end()) return true;
  if (!it->is_number()) return false;
  out = it->get<double>();
  return true;
}
inline bool may(const Json& o, const char* key, std::optional<std::vector<double>>& out) {
  const auto it = o.find(key);
  if (it == o.end()) return true;
  if (!it->is_array()) return false;
  std::vector<double> values;
  values.reserve(it->size());
  for (const Json& v : *it) {
    if (!v.is_number()) return false;
    values.push_back(v.get<double>());
  }
  out = std::move(values);
  return true;
}
// An optional array of strings ("notes").
inline bool mayStrings(const Json& o, const char* key, std::vector<std::string>& out) {
  const auto it = o.find(key);
  if (it == o.end()) return true;
  if (!it->is_array()) return false;
  for (const Json& v : *it) {
    if (!v.is_string()) return false;
    out.push_back(v.get<std::string>());
  }
  return true;
}
// An array of records read by `read` (each an object); `required` false lets it be missing.
template <class T, class Read>
bool records(const Json& o, const char* key, bool required, std::vector<T>& out, Read read) {
  const auto it = o.find(key);
  if (it == o.end()) return !required;
  if (!it->is_array()) return false;
  out.reserve(it->size());
  for (const Json& v : *it) {
    if (!v.is_object()) return false;
    T record;
    if (!read(v, record)) return false;
    out.push_back(std::move(record));
  }
  return true;
}
// The text parsed as a JSON object; none for invalid text or another value.
inline std::optional<Json> object(std::string_view text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

}  // namespace vxm::pdfui::strict
