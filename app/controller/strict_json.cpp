/*
 * Reads members of a JSON object by type and remembers failure. Each typed reader passes a
 * decoding function to one shared template, which looks the member up and fails the reader when
 * the value has the wrong kind. An empty result can therefore mean an absent optional member or a
 * failure, and the reader's state tells them apart.
 */
#include "app/controller/strict_json.h"

#include <cmath>

namespace {

// A member `read` decodes; one present but of another kind fails the reader.
template <class T>
std::optional<T> strict_member(VXMStrictJSON& json, const char* key, bool required,
                               std::optional<T> (*read)(const nlohmann::json&)) {
  const nlohmann::json* value = json.member(key, required);
  // Nothing more to do here: member() has already recorded the failure if the key was required.
  if (!value) return std::nullopt;
  std::optional<T> out = read(*value);
  if (!out) json.fail();
  return out;
}

std::optional<bool> strict_boolean(const nlohmann::json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

}  // namespace

VXMStrictJSON::VXMStrictJSON(const nlohmann::json& object) : object_(object), ok_(object.is_object()) {}

const nlohmann::json* VXMStrictJSON::member(const char* key, bool required) {
  // Once a read has failed, later lookups return nothing, so callers can read all members and
  // check once at the end.
  if (!ok_) return nullptr;
  const auto it = object_.find(key);
  // An explicit null counts as absent: fine for an optional member, a failure for a required one.
  if (it == object_.end() || it->is_null()) {
    if (required) ok_ = false;
    return nullptr;
  }
  return &*it;
}

std::optional<bool> VXMStrictJSON::optionalBoolean(const char* key, bool required) {
  return strict_member(*this, key, required, strict_boolean);
}

std::optional<int64_t> vxm_strict_integer(const nlohmann::json& value) {
  // Unsigned comes first because is_number_integer() is also true for unsigned values, and those
  // above INT64_MAX would turn negative in get<int64_t>().
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > uint64_t(INT64_MAX)) return std::nullopt;
    return int64_t(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    // A whole number written with a fraction part ("3.0") is still that number.
    const double d = value.get<double>();
    // The bound lies just under 2^63 (about 9.223e18), beyond which the cast is undefined. 3.0
    // gives 3; 3.5 is refused.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return int64_t(d);
  }
  return std::nullopt;
}

std::optional<double> vxm_strict_number(const nlohmann::json& value) {
  // Integers are accepted here as well and converted to double.
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<std::string> vxm_strict_text(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<int64_t> VXMStrictJSON::optionalInteger(const char* key, bool required) {
  return strict_member(*this, key, required, vxm_strict_integer);
}

std::optional<double> VXMStrictJSON::optionalNumber(const char* key, bool required) {
  return strict_member(*this, key, required, vxm_strict_number);
}

std::optional<std::string> VXMStrictJSON::optionalText(const char* key, bool required) {
  return strict_member(*this, key, required, vxm_strict_text);
}
