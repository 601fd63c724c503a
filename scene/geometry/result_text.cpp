#include "scene/geometry/result_text.h"

#include <algorithm>
#include <cmath>

#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {

// The value "%.6g" text reads back as.
double six_digit_value(double v) {
  const std::string s = fmt_g6(v);
  double back = 0;
  size_t at = read_c_number(s, 0, back);
  return at == 0 ? v : back;
}

// Calls fn(value, is_length) for every number a command writes; is_length is
// false only for an arc's rotation.
template <typename Fn>
void each_number(const PathCmd& c, Fn&& fn) {
  switch (c.op) {
    case PathOp::M:
    case PathOp::L: fn(c.x, true), fn(c.y, true); break;
    case PathOp::Q: fn(c.x, true), fn(c.y, true), fn(c.x2, true), fn(c.y2, true); break;
    case PathOp::C:
      fn(c.x, true), fn(c.y, true), fn(c.x2, true), fn(c.y2, true), fn(c.x3, true), fn(c.y3, true);
      break;
    case PathOp::A: fn(c.rx, true), fn(c.ry, true), fn(c.rotation, false), fn(c.x, true), fn(c.y, true); break;
    case PathOp::Z: break;
  }
}

}  // namespace

std::string result_path_d(const PathData& path) {
  Rect box;
  double largest = 0;
  bool finite = true;
  for (const PathCmd& c : path.cmds) {
    each_number(c, [&](double v, bool) { finite = finite && std::isfinite(v); });
    if (!finite) return "";
    const Point end = cmd_end_point(c);
    if (c.op != PathOp::Z) box.add(end);
    if (c.op == PathOp::Q || c.op == PathOp::C) box.add({c.x, c.y});
    if (c.op == PathOp::C) box.add({c.x2, c.y2});
    each_number(c, [&](double v, bool length) {
      if (length) largest = std::max(largest, std::fabs(v));
    });
  }
  const double size = box.empty() ? 0 : std::max(box.width(), box.height());
  const double allowed = size * 1e-3;
  // Six digits are off by at most 5e-6 of a number's magnitude: only numbers
  // large beside the box need the exact check.
  bool exact = false;
  if (largest * 5e-6 > allowed) {
    for (const PathCmd& c : path.cmds) {
      each_number(c, [&](double v, bool length) {
        if (!exact && length && std::fabs(v) * 5e-6 > allowed)
          exact = std::fabs(six_digit_value(v) - v) > allowed;
      });
      if (exact) break;
    }
  }
  return exact ? path_to_d_exact(path) : path_to_d(path);
}

}  // namespace svgscene
