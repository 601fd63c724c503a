/*
 * Turns a world box into an axis-aligned cage in device pixels and finds the grip under a point.
 * Both hit tests take that cage and multiply their tolerances by bs, so grips keep their size in
 * view points on any display. Resize grips are tested before the rotate rings, so a point that
 * fits both resizes.
 */
#include "canvas/core/cage_hit.h"

#include <algorithm>
#include <cmath>

bool vxmCageBoxPixels(const svgscene::Rect& w, const gfx::Matrix& M, VXMCageBox* out) {
  if (w.empty()) return false;
  const gfx::Point c[4] = {M.mapPoint({w.xmin, w.ymin}), M.mapPoint({w.xmax, w.ymin}), M.mapPoint({w.xmin, w.ymax}),
                           M.mapPoint({w.xmax, w.ymax})};
  double l = c[0].x, t = c[0].y, r = c[0].x, b = c[0].y;
  for (const gfx::Point& p : c) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  }
  *out = {double(float(l)), double(float(t)), double(float(r)), double(float(b))};
  return true;
}

VXMCageHit vxmCageGripHit(const VXMCageBox& b, gfx::Point p, double bs, bool rings) {
  const double xs[3] = {b.left, (b.left + b.right) / 2, b.right};
  const double ys[3] = {b.top, (b.top + b.bottom) / 2, b.bottom};
  // The empty middle cell is the centre, which vxmCageCentreHit tests separately.
  static const char* const kNames[3][3] = {{"nw", "n", "ne"}, {"w", nullptr, "e"}, {"sw", "s", "se"}};
  const double tol = 6.5 * bs;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      if (!kNames[row][col]) continue;
      if (std::fabs(p.x - xs[col]) <= tol && std::fabs(p.y - ys[row]) <= tol)
        return {VXMCageHitKind::Resize, kNames[row][col]};
    }
  if (!rings) return {};
  const bool outside = p.x < b.left - 1 || p.x > b.right + 1 || p.y < b.top - 1 || p.y > b.bottom + 1;
  if (!outside) return {};
  const struct {
    double x, y;
    const char* name;
  } corners[4] = {{b.left, b.top, "nw"}, {b.right, b.top, "ne"}, {b.left, b.bottom, "sw"}, {b.right, b.bottom, "se"}};
  // With bs 2 a ring runs from 13 to 28 pixels. A point 12 pixels left of and above "nw" is about
  // 17 away, yet resizes: the square test took it first.
  for (const auto& c : corners) {
    const double d = std::hypot(p.x - c.x, p.y - c.y);
    if (d > 6.5 * bs && d <= 14 * bs) return {VXMCageHitKind::Rotate, c.name};
  }
  return {};
}

bool vxmCageCentreHit(const VXMCageBox& b, gfx::Point p, double bs) {
  return std::fabs(p.x - (b.left + b.right) / 2) <= 5.5 * bs && std::fabs(p.y - (b.top + b.bottom) / 2) <= 5.5 * bs;
}
