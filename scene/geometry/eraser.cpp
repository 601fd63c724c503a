/*
 * Turns a freehand stroke into an area and cuts that area out of a shape. The stroke is resampled,
 * fitted with cubics and outlined with round caps and joins; erase_from_shape takes such a
 * footprint, tests for overlap, subtracts, then drops slivers and refits what remains. No state is
 * kept between calls, so one footprint can serve several shapes, as long as it is in the
 * coordinates of the shape it cuts.
 */
#include "scene/geometry/eraser.h"

#include <algorithm>
#include <cmath>

#include "scene/geometry/curve_fit.h"
#include "scene/geometry/path_boolean.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/path_smooth.h"
#include "scene/geometry/result_text.h"

namespace svgscene {

namespace {

PathCmd point_cmd(PathOp op, double x, double y) { return point_command(op, {x, y}); }

PathCmd cubic_cmd(Point c1, Point c2, Point end) {
  PathCmd c = point_cmd(PathOp::C, c1.x, c1.y);
  c.x2 = c2.x, c.y2 = c2.y, c.x3 = end.x, c.y3 = end.y;
  return c;
}

// Four cubics, one per quarter circle, starting at the rightmost point. k is 4/3·(√2 − 1) times r,
// the control arm with which a cubic closely follows a quarter circle.
PathData disc(Point c, double r) {
  const double k = 0.5522847498307936 * r;
  const double x0 = c.x, y0 = c.y;
  PathData p;
  p.cmds = {point_cmd(PathOp::M, x0 + r, y0),
            cubic_cmd({x0 + r, y0 + k}, {x0 + k, y0 + r}, {x0, y0 + r}),
            cubic_cmd({x0 - k, y0 + r}, {x0 - r, y0 + k}, {x0 - r, y0}),
            cubic_cmd({x0 - r, y0 - k}, {x0 - k, y0 - r}, {x0, y0 - r}),
            cubic_cmd({x0 + k, y0 - r}, {x0 + r, y0 - k}, {x0 + r, y0}),
            point_cmd(PathOp::Z, 0, 0)};
  return p;
}

// Shoelace sum; the modulo joins the last point to the first, so an open list counts as closed.
// Dropping the sign makes the winding direction irrelevant.
double polygon_area(const std::vector<Point>& pts) {
  double s = 0;
  for (size_t i = 0, n = pts.size(); i < n; ++i) {
    const Point a = pts[i], b = pts[(i + 1) % n];
    s += a.x * b.y - a.y * b.x;
  }
  return std::fabs(s / 2);
}

}  // namespace

double eraser_width(double width, double scale) { return width > 0 ? width : std::max(10 * scale, 20.0); }

PathData smooth_stroke(const std::vector<Point>& points, double radius) {
  PathData out;
  if (points.empty()) return out;
  out.cmds.push_back(point_cmd(PathOp::M, points[0].x, points[0].y));
  if (points.size() == 1) return out;
  // Spacing and tolerance grow with the brush but stay bounded: radius 10 gives 0.8 and 0.4,
  // radius 2 gives 0.25 and 0.15.
  const std::vector<Point> resampled = resample_polyline(points, 0, std::max(0.08 * radius, 0.25));
  const double tolerance = std::clamp(0.04 * radius, 0.15, 1.0);
  const CurveFitResult fit = fit_with_corners(resampled, false, tolerance, 30);
  if (fit.ok && !fit.cubics.empty()) {
    // The curve must start at the fit's own first point, so the M written from the raw stroke is
    // replaced.
    out.cmds.front() = point_cmd(PathOp::M, fit.cubics[0].p0.x, fit.cubics[0].p0.y);
    for (const Cubic& c : fit.cubics) out.cmds.push_back(cubic_cmd(c.c1, c.c2, c.p3));
    return out;
  }
  for (size_t i = 1; i < points.size(); ++i) out.cmds.push_back(point_cmd(PathOp::L, points[i].x, points[i].y));
  return out;
}

PathData eraser_footprint(const std::vector<Point>& points, double radius) {
  if (!(radius > 0) || points.empty()) return {};
  const Point first = points[0];
  double spread = 0;
  for (const Point& p : points) spread = std::max({spread, std::fabs(p.x - first.x), std::fabs(p.y - first.y)});
  // A stroke without extent gives the outliner no direction to follow, so a click or a motionless
  // press becomes a disc directly.
  if (spread < 1e-9) return disc(first, radius);
  const PathData stroke = smooth_stroke(points, radius);
  if (stroke.empty()) return {};
  return stroke_outline(stroke, "round", "round", 2 * radius, 4);
}

PathData drop_small_subpaths(const PathData& path, double smallest) {
  if (!(smallest > 0) || path.empty()) return path;
  std::vector<size_t> moves;
  for (size_t i = 0; i < path.cmds.size(); ++i)
    if (path.cmds[i].op == PathOp::M) moves.push_back(i);
  if (moves.size() <= 1) return path;
  PathData out;
  for (size_t k = 0; k < moves.size(); ++k) {
    PathData piece;
    const size_t end = k + 1 < moves.size() ? moves[k + 1] : path.cmds.size();
    piece.cmds.assign(path.cmds.begin() + static_cast<long>(moves[k]), path.cmds.begin() + static_cast<long>(end));
    double area = 0;
    // Each subpath is measured alone and unsigned, so a tiny hole is dropped just like a tiny
    // island.
    for (const std::vector<Point>& poly : flatten_path(piece, 0.25))
      if (poly.size() >= 3) area += polygon_area(poly);
    if (area >= smallest) out.cmds.insert(out.cmds.end(), piece.cmds.begin(), piece.cmds.end());
  }
  return out;
}

EraseResult erase_from_shape(const PathData& shape, const PathData& footprint, bool even_odd, double radius) {
  EraseResult r;
  if (shape.empty() || footprint.empty()) return r;
  bool failed = false;
  // Intersecting first tells a miss from a cut: a shape the eraser does not touch keeps status 0
  // and its geometry is not rewritten.
  const PathData overlap = path_boolean(shape, footprint, kBooleanIntersect, even_odd, false, &failed);
  if (failed || overlap.empty()) return r;
  PathData rest = path_boolean(shape, footprint, kBooleanDifference, even_odd, false, &failed);
  if (failed) return r;
  if (rest.empty()) {
    r.status = 2;
    return r;
  }
  double tolerance = 0.1;
  double x = radius;
  if (!(x > 0) || !std::isfinite(x)) {
    const Rect box = path_bounds(footprint);
    x = box.empty() ? 0 : std::min(box.width(), box.height()) / 2;
  }
  if (x > 0 && std::isfinite(x)) {
    // Both limits follow the brush: radius 2 drops pieces under 0.004 in area and refits within
    // 0.04, while from radius 5 up the tolerance stays at 0.1.
    rest = drop_small_subpaths(rest, 0.001 * x * x);
    if (rest.empty()) {
      r.status = 2;
      return r;
    }
    tolerance = std::min(0.02 * x, 0.1);
  }
  const std::string text = result_path_d(rest);
  if (text.empty()) return r;  // not finite: leave the shape as it is
  const std::string smoothed = smooth_path_d(text, tolerance);
  if (!smoothed.empty()) {
    // The refit is optional: if its text is empty or does not parse back, the unsmoothed remainder
    // is returned, still with status 1.
    PathData back = parse_path(smoothed);
    if (back.ok && !back.empty()) rest = std::move(back);
  }
  r.status = 1;
  r.path = std::move(rest);
  return r;
}

}  // namespace svgscene
