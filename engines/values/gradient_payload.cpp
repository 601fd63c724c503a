/*
 * Derives drawable geometry from a gradient's named coordinates and converts gradients to and from
 * their stored JSON. Decoding checks that keys are present and have the right JSON type, not that
 * numbers lie in range. The geometry methods look coordinates up through one helper and clamp or
 * replace them on each call, so the stored numbers stay as they were and are encoded unchanged.
 */
#include "engines/values/gradient_payload.h"

#include <algorithm>
#include <cmath>

#include "engines/values/json_fields.h"

namespace {

// No map and no such key both answer none, so callers need a single test. The number comes back
// raw and may be infinite or NaN.
std::optional<double> coord(const VXMGradientPayload& p, const char* key) {
  if (!p.coords) return std::nullopt;
  auto it = p.coords->find(key);
  if (it == p.coords->end()) return std::nullopt;
  return it->second;
}

}  // namespace

double VXMGradientPayload::innerRadius() const {
  const std::optional<double> r0 = coord(*this, "r0");
  // The finite test has to precede the clamp, which would pass a NaN through and turn an infinite
  // value into 2.
  if (!r0 || !std::isfinite(*r0)) return 0;
  return std::clamp(*r0, 0.0, 2.0);
}

double VXMGradientPayload::radius() const {
  const std::optional<double> r = coord(*this, "r");
  if (!r || !std::isfinite(*r)) return 0.5;
  // The lower bound keeps the radius above zero: a stored 0 gives 0.01.
  return std::clamp(*r, 0.01, 2.0);
}

double VXMGradientPayload::focusDistance() const {
  // A "focus" key decides alone: once it is present, even as an infinite value, the point
  // coordinates are not read.
  if (const std::optional<double> focus = coord(*this, "focus"))
    return std::isfinite(*focus) ? std::clamp(*focus, 0.0, 2.0) : 0;
  // std::clamp keeps a NaN, which then makes the distance not finite.
  auto read = [&](const char* key, double fallback) {
    const std::optional<double> v = coord(*this, key);
    return v ? std::clamp(*v, -10.0, 10.0) : fallback;
  };
  const double cx = read("cx", 0.5), cy = read("cy", 0.5);
  // The focus point falls back to the centre axis by axis, so the centre is read first. With "fx"
  // 0.8, "fy" 0.9 and no centre, the offsets are 0.3 and 0.4 and the distance is 0.5.
  const double fx = read("fx", cx), fy = read("fy", cy);
  const double d = std::hypot(fx - cx, fy - cy);
  return std::isfinite(d) ? std::min(d, 2.0) : 0;
}

namespace {

// Unlike the reader inside focusDistance, this gives the fallback for an infinite coordinate, not
// 10 or -10.
double gradientPayloadUnit(const VXMGradientPayload& p, const char* key, double fallback) {
  const std::optional<double> v = coord(p, key);
  if (!v || !std::isfinite(*v)) return fallback;
  return std::clamp(*v, -10.0, 10.0);
}

}  // namespace

VXMUnitPoint VXMGradientPayload::center() const {
  return {gradientPayloadUnit(*this, "cx", 0.5), gradientPayloadUnit(*this, "cy", 0.5)};
}

VXMUnitPoint VXMGradientPayload::startPoint() const {
  return {gradientPayloadUnit(*this, "x1", 0), gradientPayloadUnit(*this, "y1", 0)};
}

VXMUnitPoint VXMGradientPayload::endPoint() const {
  return {gradientPayloadUnit(*this, "x2", 1), gradientPayloadUnit(*this, "y2", 0)};
}

// ---- stored JSON form ---------------------------------------------------------------------------

std::optional<VXMSwatchGradientStop> VXMSwatchGradientStop::fromJSON(const nlohmann::json& j) {
  using namespace vxm_json_fields;
  VXMSwatchGradientStop s;
  if (!j.is_object() || !required(j, "offset", s.offset) || !required(j, "color", s.color) ||
      !optional(j, "opacity", s.opacity))
    return std::nullopt;
  return s;
}

nlohmann::ordered_json VXMSwatchGradientStop::toJSON() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["offset"] = offset;
  j["color"] = color;
  if (opacity) j["opacity"] = *opacity;
  return j;
}

std::optional<VXMGradientPayload> VXMGradientPayload::fromJSON(const nlohmann::json& j) {
  using namespace vxm_json_fields;
  VXMGradientPayload p;
  if (!j.is_object() || !required(j, "type", p.type) || !optional(j, "units", p.units) ||
      !optional(j, "angle", p.angle))
    return std::nullopt;
  auto stops = j.find("stops");
  if (stops == j.end() || !stops->is_array()) return std::nullopt;
  for (const nlohmann::json& e : *stops) {
    std::optional<VXMSwatchGradientStop> stop = VXMSwatchGradientStop::fromJSON(e);
    // One bad stop fails the whole gradient, while an empty array is accepted.
    if (!stop) return std::nullopt;
    p.stops.push_back(std::move(*stop));
  }
  if (auto coords = j.find("coords"); coords != j.end() && !coords->is_null()) {
    // Must precede the loop: key() throws on an iterator that does not belong to an object.
    if (!coords->is_object()) return std::nullopt;
    std::map<std::string, double> values;
    for (auto it = coords->begin(); it != coords->end(); ++it) {
      if (!it.value().is_number()) return std::nullopt;
      values[it.key()] = it.value().get<double>();
    }
    p.coords = std::move(values);
  }
  return p;
}

std::optional<VXMGradientPayload> VXMGradientPayload::fromJSONText(std::string_view text) {
  const std::optional<nlohmann::json> j = vxm_json_fields::parse(text);
  return j ? fromJSON(*j) : std::nullopt;
}

nlohmann::ordered_json VXMGradientPayload::toJSON() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["type"] = type;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const VXMSwatchGradientStop& s : stops) list.push_back(s.toJSON());
  j["stops"] = std::move(list);
  if (units) j["units"] = *units;
  if (coords) {
    nlohmann::ordered_json c = nlohmann::ordered_json::object();
    for (const auto& [key, value] : *coords) c[key] = value;
    j["coords"] = std::move(c);
  }
  if (angle) j["angle"] = *angle;
  return j;
}
