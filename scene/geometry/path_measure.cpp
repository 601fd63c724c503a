#include "scene/geometry/path_measure.h"

#include <cmath>

namespace svgscene {

namespace {

CubicSeg line_cubic(Point p0, Point p1) {
  const Point d = p1 - p0;
  return {p0, p0 + d * (1.0 / 3.0), p0 + d * (2.0 / 3.0), p1};
}

CubicSeg quad_cubic(Point p0, Point q, Point p1) {
  return {p0, p0 + (q - p0) * (2.0 / 3.0), p1 + (q - p1) * (2.0 / 3.0), p1};
}

Point eval_cubic(const CubicSeg& c, double t) {
  const double mt = 1 - t;
  const double a = mt * mt * mt, b = 3 * mt * mt * t, cc = 3 * mt * t * t, d = t * t * t;
  return {a * c.p0.x + b * c.p1.x + cc * c.p2.x + d * c.p3.x, a * c.p0.y + b * c.p1.y + cc * c.p2.y + d * c.p3.y};
}

// Parameters in (0, 1) where the derivative of one coordinate is zero.
int derivative_roots(double p0, double p1, double p2, double p3, double roots[2]) {
  const double A = 3 * (-p0 + 3 * p1 - 3 * p2 + p3);
  const double B = 6 * (p0 - 2 * p1 + p2);
  const double C = 3 * (p1 - p0);
  int n = 0;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) roots[n++] = t;
  };
  if (std::fabs(A) < 1e-12) {
    if (std::fabs(B) > 1e-12) keep(-C / B);
    return n;
  }
  const double disc = B * B - 4 * A * C;
  if (disc < 0) return 0;
  const double sq = std::sqrt(disc);
  keep((-B + sq) / (2 * A));
  keep((-B - sq) / (2 * A));
  return n;
}

// Points one flattening may produce at most. Sane geometry stays far below;
// absurd coordinates (1e15 units at a quarter-unit tolerance) would otherwise
// reach the depth bound on every curve and exhaust memory.
constexpr size_t kFlattenBudget = size_t(1) << 22;

bool finite_cubic(const CubicSeg& c) {
  return std::isfinite(c.p0.x) && std::isfinite(c.p0.y) && std::isfinite(c.p1.x) && std::isfinite(c.p1.y) &&
         std::isfinite(c.p2.x) && std::isfinite(c.p2.y) && std::isfinite(c.p3.x) && std::isfinite(c.p3.y);
}

void flatten_cubic(const CubicSeg& c, double tol, int depth, std::vector<Point>& out, size_t& budget) {
  const Point d = c.p3 - c.p0;
  const double len2 = d.x * d.x + d.y * d.y;
  double d1, d2;
  if (len2 < 1e-18) {
    d1 = distance(c.p1, c.p0);
    d2 = distance(c.p2, c.p0);
  } else {
    const double len = std::sqrt(len2);
    d1 = std::fabs((c.p1.x - c.p0.x) * d.y - (c.p1.y - c.p0.y) * d.x) / len;
    d2 = std::fabs((c.p2.x - c.p0.x) * d.y - (c.p2.y - c.p0.y) * d.x) / len;
  }
  if (depth > 23 || (d1 <= tol && d2 <= tol) || budget < 2 || !finite_cubic(c)) {
    out.push_back(c.p3);
    if (budget > 0) --budget;
    return;
  }
  const Point p01 = (c.p0 + c.p1) * 0.5, p12 = (c.p1 + c.p2) * 0.5, p23 = (c.p2 + c.p3) * 0.5;
  const Point p012 = (p01 + p12) * 0.5, p123 = (p12 + p23) * 0.5;
  const Point mid = (p012 + p123) * 0.5;
  flatten_cubic({c.p0, p01, p012, mid}, tol, depth + 1, out, budget);
  flatten_cubic({mid, p123, p23, c.p3}, tol, depth + 1, out, budget);
}

}  // namespace

std::vector<CubicSeg> path_cubics(const PathData& path) {
  std::vector<CubicSeg> out;
  out.reserve(path.cmds.size());
  Point cur{0, 0}, start{0, 0};
  for (const PathCmd& c : path.cmds) {
    switch (c.op) {
      case PathOp::M:
        cur = start = {c.x, c.y};
        break;
      case PathOp::L:
        out.push_back(line_cubic(cur, {c.x, c.y}));
        cur = {c.x, c.y};
        break;
      case PathOp::Q:
        out.push_back(quad_cubic(cur, {c.x, c.y}, {c.x2, c.y2}));
        cur = {c.x2, c.y2};
        break;
      case PathOp::C:
        out.push_back({cur, {c.x, c.y}, {c.x2, c.y2}, {c.x3, c.y3}});
        cur = {c.x3, c.y3};
        break;
      case PathOp::A:
        arc_to_cubics(cur, c.large_arc, c.sweep, {c.x, c.y}, out, c.rx, c.ry, c.rotation);
        cur = {c.x, c.y};
        break;
      case PathOp::Z:
        if (!(cur == start)) out.push_back(line_cubic(cur, start));
        cur = start;
        break;
    }
  }
  return out;
}

Rect path_bounds(const PathData& path) {
  Rect r;
  for (const CubicSeg& c : path_cubics(path)) {
    r.add(c.p0);
    r.add(c.p3);
    double roots[2];
    int n = derivative_roots(c.p0.x, c.p1.x, c.p2.x, c.p3.x, roots);
    for (int k = 0; k < n; ++k) r.add(eval_cubic(c, roots[k]));
    n = derivative_roots(c.p0.y, c.p1.y, c.p2.y, c.p3.y, roots);
    for (int k = 0; k < n; ++k) r.add(eval_cubic(c, roots[k]));
  }
  for (const PathCmd& c : path.cmds)
    if (c.op == PathOp::M) r.add_point(c.x, c.y);
  return r;
}

namespace {

// The steps of flattening: each curve's points are appended by
// curve(index, command, start, poly, budget, flatten), where flatten()
// flattens it into poly; sync(poly) is called before anything else reads
// or adds to poly (points a curve left to add later are added then).
template <class Curve, class Sync>
std::vector<std::vector<Point>> flatten_steps(const PathData& path, double tol, Curve&& curve, Sync&& sync,
                                              size_t reserve = 0) {
  std::vector<std::vector<Point>> out;
  std::vector<Point> poly;
  poly.reserve(reserve);
  size_t budget = kFlattenBudget;
  std::vector<CubicSeg> segs;  // reused by every arc
  Point cur{0, 0}, start{0, 0};
  auto emit = [&]() {
    if (poly.size() >= 2) out.push_back(std::move(poly));
    poly.clear();
  };
  auto ensure_start = [&]() {
    if (poly.empty()) poly.push_back(cur);  // drawing before any move starts at the current point
  };
  for (size_t i = 0; i < path.cmds.size(); ++i) {
    const PathCmd& c = path.cmds[i];
    if (c.op == PathOp::M || c.op == PathOp::L || c.op == PathOp::Z) sync(poly);
    switch (c.op) {
      case PathOp::M:
        emit();
        cur = start = {c.x, c.y};
        poly.push_back(cur);
        break;
      case PathOp::L:
        ensure_start();
        cur = {c.x, c.y};
        poly.push_back(cur);
        break;
      case PathOp::Q:
        ensure_start();
        curve(i, c, cur, poly, budget,
              [&] { flatten_cubic(quad_cubic(cur, {c.x, c.y}, {c.x2, c.y2}), tol, 0, poly, budget); });
        cur = {c.x2, c.y2};
        break;
      case PathOp::C:
        ensure_start();
        curve(i, c, cur, poly, budget,
              [&] { flatten_cubic({cur, {c.x, c.y}, {c.x2, c.y2}, {c.x3, c.y3}}, tol, 0, poly, budget); });
        cur = {c.x3, c.y3};
        break;
      case PathOp::A:
        ensure_start();
        curve(i, c, cur, poly, budget, [&] {
          segs.clear();
          arc_to_cubics(cur, c.large_arc, c.sweep, {c.x, c.y}, segs, c.rx, c.ry, c.rotation);
          for (const CubicSeg& s : segs) flatten_cubic(s, tol, 0, poly, budget);
        });
        cur = {c.x, c.y};
        break;
      case PathOp::Z:
        ensure_start();
        if (!(cur == start)) poly.push_back(start);
        cur = start;
        break;
    }
  }
  sync(poly);
  emit();
  return out;
}

}  // namespace

std::vector<std::vector<Point>> flatten_path(const PathData& path, double tol) {
  if (!(tol > 0)) tol = 0.25;
  return flatten_steps(
      path, tol,
      [](size_t, const PathCmd&, Point, std::vector<Point>&, size_t&, const auto& flatten) { flatten(); },
      [](std::vector<Point>&) {});
}

std::vector<std::vector<Point>> flatten_path(const PathData& path, double tol, FlattenMemo* memo) {
  if (!memo) return flatten_path(path, tol);
  if (!(tol > 0)) tol = 0.25;
  // A curve's points depend on its command, its start and the tolerance
  // alone while the budget stays above 2; it does while the points come to
  // less than half of it, in this call and in the one that kept them (a
  // memo is kept only then). Entries go by command index (only curves'
  // are filled).
  FlattenMemo next;
  next.tolerance = tol;
  next.entries = std::move(memo->spareEntries);
  next.entries.clear();
  next.entries.resize(path.cmds.size());
  next.points = std::move(memo->sparePoints);
  next.points.clear();
  next.points.reserve(memo->points.size());
  const bool same = memo->tolerance == tol;
  // Curves taken from the memo one after another, whose points lie one after
  // another there, are added to the polyline (and the next memo) at once.
  size_t runFirst = 0, runCount = 0;
  auto sync = [&](std::vector<Point>& poly) {
    if (runCount == 0) return;
    const auto from = memo->points.begin() + ptrdiff_t(runFirst), to = from + ptrdiff_t(runCount);
    poly.insert(poly.end(), from, to);
    next.points.insert(next.points.end(), from, to);
    runCount = 0;
  };
  std::vector<std::vector<Point>> out = flatten_steps(
      path, tol,
      [&](size_t i, const PathCmd& c, Point from, std::vector<Point>& poly, size_t& budget, const auto& flatten) {
        const FlattenMemo::Entry* was = same && i < memo->entries.size() ? &memo->entries[i] : nullptr;
        if (was && was->cmd == c && was->from == from) {
          if (runCount > 0 && runFirst + runCount != was->first) sync(poly);
          if (runCount == 0) runFirst = was->first;
          next.entries[i] = {c, from, next.points.size() + runCount, was->count};
          runCount += was->count;
          budget = was->count < budget ? budget - was->count : 0;
          ++next.reused;
          return;
        }
        sync(poly);
        const size_t at = poly.size();
        flatten();
        next.entries[i] = {c, from, next.points.size(), poly.size() - at};
        next.points.insert(next.points.end(), poly.begin() + ptrdiff_t(at), poly.end());
      },
      sync, memo->points.size() + 16);
  if (next.points.size() >= kFlattenBudget / 2) {
    *memo = FlattenMemo{};
    return flatten_path(path, tol);
  }
  next.spareEntries = std::move(memo->entries);
  next.sparePoints = std::move(memo->points);
  *memo = std::move(next);
  return out;
}

bool path_contains(const PathData& path, Point p, bool even_odd) {
  int crossings = 0, winding = 0;
  for (const std::vector<Point>& poly : flatten_path(path, 0.05)) {
    const size_t n = poly.size();
    if (n < 2) continue;
    const bool closed = poly.front() == poly.back();
    const size_t edges = closed ? n - 1 : n;
    for (size_t i = 0; i < edges; ++i) {
      const Point a = poly[i];
      const Point b = i + 1 < n ? poly[i + 1] : poly[0];
      if ((p.y < b.y) != (p.y < a.y)) {
        const double x = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
        if (p.x < x) {
          ++crossings;
          winding += p.y < b.y ? 1 : -1;
        }
      }
    }
  }
  return even_odd ? (crossings & 1) != 0 : winding != 0;
}

}  // namespace svgscene
