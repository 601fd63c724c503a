/*
 * Turns the geometry values of basic shapes into lists of path commands, with rounded corners and
 * ellipses as arcs. The overloads for rectangle, ellipse and line that return a path hand a fresh
 * one to the overload that fills the caller's, which clears it first, so an early return leaves it
 * empty. The two polygon builders are separate loops: one walks points already parsed, the other
 * scans them from text.
 */
#include "scene/geometry/shape_geometry.h"

#include <algorithm>

#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {
PathCmd mk(PathOp op, double x = 0, double y = 0) {
  PathCmd c;
  c.op = op;
  c.x = x;
  c.y = y;
  return c;
}
// Sweep is set to match the clockwise order (y down) in which the callers visit their points;
// without it the corners would bulge inwards.
PathCmd arc(double rx, double ry, double x, double y) {
  PathCmd c = mk(PathOp::A, x, y);
  c.rx = rx;
  c.ry = ry;
  c.sweep = true;
  return c;
}
}  // namespace

PathData rect_path(double x, double y, double w, double h, double rx, double ry) {
  PathData p;
  rect_path(x, y, w, h, rx, ry, p);
  return p;
}

void rect_path(double x, double y, double w, double h, double rx, double ry, PathData& p) {
  clear_path(p);
  // The negated comparisons also catch NaN, which w <= 0 would let through.
  if (!(w > 0) || !(h > 0)) return;
  // A radius given as 0 is given (square corners); only a missing (negative)
  // one takes the other's value.
  const bool has_rx = rx >= 0, has_ry = ry >= 0;
  if (!has_rx && !has_ry) rx = ry = 0;
  else if (!has_ry) ry = rx;
  else if (!has_rx) rx = ry;
  // Each radius is limited on its own axis: w 10, h 4, rx 8 and no ry gives 8 and 8 above, then 5
  // and 2 here.
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    p.cmds.assign({mk(PathOp::M, x, y), mk(PathOp::L, x + w, y), mk(PathOp::L, x + w, y + h),
                   mk(PathOp::L, x, y + h), mk(PathOp::Z)});
    return;
  }
  p.cmds.assign({mk(PathOp::M, x + rx, y),         mk(PathOp::L, x + w - rx, y), arc(rx, ry, x + w, y + ry),
                 mk(PathOp::L, x + w, y + h - ry), arc(rx, ry, x + w - rx, y + h), mk(PathOp::L, x + rx, y + h),
                 arc(rx, ry, x, y + h - ry),       mk(PathOp::L, x, y + ry),      arc(rx, ry, x + rx, y),
                 mk(PathOp::Z)});
}

PathData ellipse_path(double cx, double cy, double rx, double ry) {
  PathData p;
  ellipse_path(cx, cy, rx, ry, p);
  return p;
}

void ellipse_path(double cx, double cy, double rx, double ry, PathData& p) {
  clear_path(p);
  if (!(rx > 0) || !(ry > 0)) return;
  // Two arcs are needed because an arc that ends where it starts draws nothing.
  p.cmds.assign({mk(PathOp::M, cx + rx, cy), arc(rx, ry, cx - rx, cy), arc(rx, ry, cx + rx, cy), mk(PathOp::Z)});
}

PathData line_path(double x1, double y1, double x2, double y2) {
  PathData p;
  line_path(x1, y1, x2, y2, p);
  return p;
}

void line_path(double x1, double y1, double x2, double y2, PathData& p) {
  clear_path(p);
  p.cmds.assign({mk(PathOp::M, x1, y1), mk(PathOp::L, x2, y2)});
}

PathData poly_path(const std::vector<Point>& points, bool closed) {
  PathData p;
  if (points.empty()) return p;
  p.cmds.reserve(points.size() + 1);
  p.cmds.push_back(mk(PathOp::M, points[0].x, points[0].y));
  for (size_t i = 1; i < points.size(); ++i) p.cmds.push_back(mk(PathOp::L, points[i].x, points[i].y));
  if (closed) p.cmds.push_back(mk(PathOp::Z));
  return p;
}

void poly_path(std::string_view points, bool closed, PathData& p) {
  clear_path(p);
  // parse_points' pairs, each made a command as it is read.
  size_t i = 0;
  while (true) {
    double x = 0, y = 0;
    // Both numbers must scan before a command is added, so a lone trailing number is dropped.
    if (!scan_number(points, i, x) || !scan_number(points, i, y)) break;
    p.cmds.push_back(mk(p.cmds.empty() ? PathOp::M : PathOp::L, x, y));
  }
  if (closed && !p.cmds.empty()) p.cmds.push_back(mk(PathOp::Z));
}

}  // namespace svgscene
