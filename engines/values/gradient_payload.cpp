#include "engines/values/gradient_payload.h"

#include <algorithm>
#include <cmath>

namespace {

std::optional<double> coord(const VXMGradientPayload& p, const char* key) {
  if (!p.coords) return std::nullopt;
  auto it = p.coords->find(key);
  if (it == p.coords->end()) return std::nullopt;
  return it->second;
}

}  // namespace

double VXMGradientPayload::innerRadius() const {
  const std::optional<double> r0 = coord(*this, "r0");
  if (!r0 || !std::isfinite(*r0)) return 0;
  return std::clamp(*r0, 0.0, 2.0);
}

double VXMGradientPayload::radius() const {
  const std::optional<double> r = coord(*this, "r");
  if (!r || !std::isfinite(*r)) return 0.5;
  return std::clamp(*r, 0.01, 2.0);
}

double VXMGradientPayload::focusOffset() const {
  if (const std::optional<double> focus = coord(*this, "focus"))
    return std::isfinite(*focus) ? std::clamp(*focus, 0.0, 2.0) : 0;
  // std::clamp keeps a NaN, which then makes the distance not finite.
  auto read = [&](const char* key, double fallback) {
    const std::optional<double> v = coord(*this, key);
    return v ? std::clamp(*v, -10.0, 10.0) : fallback;
  };
  const double cx = read("cx", 0.5), cy = read("cy", 0.5);
  const double fx = read("fx", cx), fy = read("fy", cy);
  const double d = std::hypot(fx - cx, fy - cy);
  return std::isfinite(d) ? std::min(d, 2.0) : 0;
}
