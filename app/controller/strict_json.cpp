#include "app/controller/strict_json.h"

#include <cmath>

VXMStrictJSON::VXMStrictJSON(const nlohmann::json& object) : object_(object), ok_(object.is_object()) {}

const nlohmann::json* VXMStrictJSON::member(const char* key, bool required) {
  if (!ok_) return nullptr;
  const auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) {
    if (required) ok_ = false;
    return nullptr;
  }
  return &*it;
}

std::optional<bool> VXMStrictJSON::optionalBoolean(const char* key, bool required) {
  const nlohmann::json* value = member(key, required);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) {
    ok_ = false;
    return std::nullopt;
  }
  return value->get<bool>();
}

std::optional<int64_t> vxm_strict_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > uint64_t(INT64_MAX)) return std::nullopt;
    return int64_t(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    // A whole number written with a fraction part ("3.0") is still that number.
    const double d = value.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return int64_t(d);
  }
  return std::nullopt;
}

std::optional<double> vxm_strict_number(const nlohmann::json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<std::string> vxm_strict_text(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<int64_t> VXMStrictJSON::optionalInteger(const char* key, bool required) {
  const nlohmann::json* value = member(key, required);
  if (!value) return std::nullopt;
  std::optional<int64_t> out = vxm_strict_integer(*value);
  if (!out) ok_ = false;
  return out;
}

std::optional<double> VXMStrictJSON::optionalNumber(const char* key, bool required) {
  const nlohmann::json* value = member(key, required);
  if (!value) return std::nullopt;
  std::optional<double> out = vxm_strict_number(*value);
  if (!out) ok_ = false;
  return out;
}

std::optional<std::string> VXMStrictJSON::optionalText(const char* key, bool required) {
  const nlohmann::json* value = member(key, required);
  if (!value) return std::nullopt;
  std::optional<std::string> out = vxm_strict_text(*value);
  if (!out) ok_ = false;
  return out;
}
