// Strict readers of stored JSON objects for the value types of this folder:
// a required key must be present with the right JSON type, an optional one
// may be absent or null. Each reader answers false (and leaves `out` as it
// was) when the value cannot be taken. Private to engines/values.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vxm_json_fields {

using nlohmann::json;

inline bool take(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}
inline bool take(const json& v, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return true;
}
// Whole numbers only: a number with a fraction is not an Int.
inline bool take(const json& v, int64_t& out) {
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return true;
  }
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9.2e18) return false;
  out = static_cast<int64_t>(d);
  return true;
}
inline bool take(const json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}
inline bool take(const json& v, std::vector<std::string>& out) {
  if (!v.is_array()) return false;
  std::vector<std::string> list;
  for (const json& e : v) {
    if (!e.is_string()) return false;
    list.push_back(e.get<std::string>());
  }
  out = std::move(list);
  return true;
}

// A required key of the object.
template <typename T>
bool required(const json& object, const char* key, T& out) {
  auto it = object.find(key);
  return it != object.end() && take(*it, out);
}

// An optional key: absent or null leaves `out` empty.
template <typename T>
bool optional(const json& object, const char* key, std::optional<T>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    out.reset();
    return true;
  }
  T value{};
  if (!take(*it, value)) return false;
  out = std::move(value);
  return true;
}

// A key with a default: absent or null keeps `out` (the default); a value of
// the wrong type fails.
template <typename T>
bool defaulted(const json& object, const char* key, T& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  return take(*it, out);
}

// Parses JSON text; none when it is not JSON.
inline std::optional<json> parse(std::string_view text) {
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace vxm_json_fields
