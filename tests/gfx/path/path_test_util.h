// Small helpers for the path tests.
#pragma once

#include <algorithm>
#include <numbers>

#include "gfx/path.h"
#include "gfx/path_internal.h"

namespace gfx::test {

// Area under the fill rule, flattened finely for the path's size.
inline double area(const Path& p) {
  const Rect b = p.bounds();
  const double size = std::max(b.width(), b.height());
  return detail::pathArea(p, size > 0 ? size * 1e-6 : 1e-6);
}

inline int countContours(const Path& p) {
  int n = 0;
  for (Verb v : p.verbs()) n += v == Verb::Move;
  return n;
}

inline Path rect(double l, double t, double r, double b) {
  Path p;
  p.addRect(Rect::LTRB(l, t, r, b));
  return p;
}

inline Path circle(double cx, double cy, double r) {
  Path p;
  p.addCircle({cx, cy}, r);
  return p;
}

inline Path line(Point a, Point b) {
  Path p;
  p.moveTo(a).lineTo(b);
  return p;
}

}  // namespace gfx::test
