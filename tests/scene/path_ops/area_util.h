// Geometry checks for results computed through gfx: areas under a fill rule
// and the area of the symmetric difference of two paths, so tests compare
// shapes within a stated tolerance instead of comparing text.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "gfx/path_ops.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"

namespace area_util {

// Area of a path whose contours do not overlap (holes wound against their outline).
inline double clean_area(const svgscene::PathData& p) {
  double total = 0;
  for (const auto& poly : svgscene::flatten_path(p, 0.001)) {
    // About the first point, so coordinates far from the origin keep their digits.
    double s = 0;
    const svgscene::Point o = poly.empty() ? svgscene::Point{} : poly[0];
    for (size_t i = 0, n = poly.size(); i < n; ++i) {
      const svgscene::Point a = poly[i] - o, b = poly[(i + 1) % n] - o;
      s += a.x * b.y - a.y * b.x;
    }
    total += s / 2;
  }
  return std::fabs(total);
}

// Area covered under the rule.
inline double area(const svgscene::PathData& p, bool even_odd = false) {
  gfx::Path clean;
  const gfx::Path src = svgscene::to_skpath(p, even_odd ? gfx::FillType::EvenOdd : gfx::FillType::Winding);
  if (!gfx::Simplify(src, &clean)) return NAN;
  return clean_area(svgscene::from_skpath(clean));
}
inline double area(const std::string& d, bool even_odd = false) { return area(svgscene::parse_path(d), even_odd); }

// Area covered by exactly one of a (under a's rule) and b (non-zero).
inline double mismatch(const svgscene::PathData& a, const svgscene::PathData& b, bool a_even_odd = false) {
  gfx::Path x;
  const gfx::Path pa = svgscene::to_skpath(a, a_even_odd ? gfx::FillType::EvenOdd : gfx::FillType::Winding);
  if (!gfx::Op(pa, svgscene::to_skpath(b), gfx::PathOp::XOR, &x)) return NAN;
  return clean_area(svgscene::from_skpath(x));
}
inline double mismatch(const std::string& a, const std::string& b, bool a_even_odd = false) {
  return mismatch(svgscene::parse_path(a), svgscene::parse_path(b), a_even_odd);
}

}  // namespace area_util
