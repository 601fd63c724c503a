// Small helpers for the path tests.
#pragma once

#include <numbers>

#include "gfx/path.h"
#include "gfx/path_internal.h"

namespace gfx::test {

inline double area(const Path& p) { return detail::pathArea(p, 1e-4); }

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
