#include "scene/geometry/path_measure.h"

#include <algorithm>
#include <cmath>

#include "scene/geometry/arc_shapes.h"

namespace svgscene {

namespace {

CubicSeg line_cubic(Point p0, Point p1) {
  const Point d = p1 - p0;
  return {p0, p0 + d * (1.0 / 3.0), p0 + d * (2.0 / 3.0), p1};
}

CubicSeg quad_cubic(Point p0, Point q, Point p1) {
  return {p0, p0 + (q - p0) * (2.0 / 3.0), p1 + (q - p1) * (2.0 / 3.0), p1};
}

[[gnu::always_inline]] inline Point eval_cubic(const CubicSeg& c, double t) {
  const double mt = 1 - t;
  const double a = mt * mt * mt, b = 3 * mt * mt * t, cc = 3 * mt * t * t, d = t * t * t;
  return {a * c.p0.x + b * c.p1.x + cc * c.p2.x + d * c.p3.x, a * c.p0.y + b * c.p1.y + cc * c.p2.y + d * c.p3.y};
}

// Parameters in (0, 1) where the derivative of one coordinate is zero.
[[gnu::always_inline]] inline int derivative_roots(double p0, double p1, double p2, double p3, double roots[2]) {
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

namespace {

// Hands each of the path's curves as a cubic to curve(seg), in order, and
// each arc to arc(from, command), which makes its cubics.
template <class Curve, class Arc>
void for_each_cubic(const PathData& path, Curve&& curve, Arc&& arc) {
  Point cur{0, 0}, start{0, 0};
  for (const PathCmd& c : path.cmds) {
    switch (c.op) {
      case PathOp::M:
        cur = start = {c.x, c.y};
        break;
      case PathOp::L:
        curve(line_cubic(cur, {c.x, c.y}));
        cur = {c.x, c.y};
        break;
      case PathOp::Q:
        curve(quad_cubic(cur, {c.x, c.y}, {c.x2, c.y2}));
        cur = {c.x2, c.y2};
        break;
      case PathOp::C:
        curve(CubicSeg{cur, {c.x, c.y}, {c.x2, c.y2}, {c.x3, c.y3}});
        cur = {c.x3, c.y3};
        break;
      case PathOp::A:
        arc(cur, c);
        cur = {c.x, c.y};
        break;
      case PathOp::Z:
        if (!(cur == start)) curve(line_cubic(cur, start));
        cur = start;
        break;
    }
  }
}

}  // namespace

std::vector<CubicSeg> path_cubics(const PathData& path) {
  std::vector<CubicSeg> out;
  out.reserve(path.cmds.size());
  for_each_cubic(
      path, [&](const CubicSeg& seg) { out.push_back(seg); },
      [&](Point from, const PathCmd& c) {
        arc_to_cubics(from, c.large_arc, c.sweep, {c.x, c.y}, out, c.rx, c.ry, c.rotation);
      });
  return out;
}

namespace {

// Adds a cubic's ends and extremes to r: the ends, then the extremes of x,
// then those of y. Both coordinates' roots are found before any is added
// (neither reads the box), so that their square roots and divisions, each
// waiting on the one before, overlap.
void add_cubic_bounds(Rect& r, const CubicSeg& c) {
  double xs[2], ys[2];
  const int nx = derivative_roots(c.p0.x, c.p1.x, c.p2.x, c.p3.x, xs);
  const int ny = derivative_roots(c.p0.y, c.p1.y, c.p2.y, c.p3.y, ys);
  r.add(c.p0);
  r.add(c.p3);
  for (int k = 0; k < nx; ++k) r.add(eval_cubic(c, xs[k]));
  for (int k = 0; k < ny; ++k) r.add(eval_cubic(c, ys[k]));
}

}  // namespace

Rect path_bounds(const PathData& path) { return path_bounds(path, nullptr); }

Rect path_bounds(const PathData& path, ArcShapeMemo* arcs) {
  // path_cubics' curves, each added as it is made rather than listed first
  // (the same curves in the same order, so the same box); an arc's curves
  // go through one list the thread keeps.
  thread_local std::vector<CubicSeg> arc;
  Rect r;
  for_each_cubic(
      path, [&](const CubicSeg& seg) { add_cubic_bounds(r, seg); },
      [&](Point from, const PathCmd& c) {
        arc.clear();
        if (arcs) arcs->arc_to_cubics(from, c.large_arc, c.sweep, {c.x, c.y}, arc, c.rx, c.ry, c.rotation);
        else arc_to_cubics(from, c.large_arc, c.sweep, {c.x, c.y}, arc, c.rx, c.ry, c.rotation);
        for (const CubicSeg& seg : arc) add_cubic_bounds(r, seg);
      });
  for (const PathCmd& c : path.cmds)
    if (c.op == PathOp::M) r.add_point(c.x, c.y);
  return r;
}

bool segment_bounds(Point from, const PathCmd& c, Rect* out) {
  CubicSeg seg;
  switch (c.op) {
    case PathOp::L:
      seg = line_cubic(from, {c.x, c.y});
      break;
    case PathOp::Q:
      seg = quad_cubic(from, {c.x, c.y}, {c.x2, c.y2});
      break;
    case PathOp::C:
      seg = {from, {c.x, c.y}, {c.x2, c.y2}, {c.x3, c.y3}};
      break;
    default:
      return false;
  }
  // In path_bounds' order: the curve, then the move point.
  Rect r;
  add_cubic_bounds(r, seg);
  r.add_point(from.x, from.y);
  *out = r;
  return true;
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

namespace {

// The polylines of a flattening's points: one from each move to the next
// (and from the start to the first), those of two points or more.
std::vector<std::vector<Point>> flatten_polylines(const std::vector<Point>& points, const std::vector<uint32_t>& moves,
                                                  const Mat3* map) {
  std::vector<std::vector<Point>> out;
  auto take = [&](size_t from, size_t to) {
    if (to - from < 2) return;
    std::vector<Point>& line = out.emplace_back(to - from);
    if (map)
      for (size_t i = from; i < to; ++i) line[i - from] = map->apply(points[i]);
    else
      std::copy(points.begin() + ptrdiff_t(from), points.begin() + ptrdiff_t(to), line.begin());
  };
  size_t from = 0;
  for (uint32_t m : moves) take(from, m), from = m;
  take(from, points.size());
  return out;
}

}  // namespace

std::vector<std::vector<Point>> flatten_path(const PathData& path, double tol, FlattenMemo* memo, const Mat3* map) {
  auto plain = [&] {
    std::vector<std::vector<Point>> out = flatten_path(path, tol);
    if (map)
      for (std::vector<Point>& line : out)
        for (Point& q : line) q = map->apply(q);
    return out;
  };
  if (!memo) return plain();
  if (!(tol > 0)) tol = 0.25;
  FlattenMemo& K = *memo;
  const std::vector<PathCmd>& cmds = path.cmds;
  // A curve's points depend on its command, its start and the tolerance
  // alone while the budget stays above 2; it does while the points come to
  // less than half of it (a memo is kept only then).
  if (K.tolerance != tol || K.at.size() != K.cmds.size() + 1) {
    K = FlattenMemo{};
    K.tolerance = tol;
    K.at.assign(1, 0);
  }
  const size_t n = cmds.size(), was = K.cmds.size();
  // The commands both paths start with, and then those they end with.
  const size_t most = std::min(n, was);
  auto isCurve = [](const PathCmd& c) { return c.op == PathOp::Q || c.op == PathOp::C || c.op == PathOp::A; };
  size_t h = 0, headCurves = 0;
  while (h < most && cmds[h] == K.cmds[h]) headCurves += isCurve(cmds[h]), ++h;
  size_t t = 0, tailCurves = 0;
  while (t < most - h && cmds[n - 1 - t] == K.cmds[was - 1 - t]) tailCurves += isCurve(cmds[n - 1 - t]), ++t;
  // Where the last path's walk stood before its command j: the point it
  // was at and the start of its subpath (the last move's point, else 0,0).
  auto startBefore = [&](size_t j) {
    const auto m = std::lower_bound(K.moves.begin(), K.moves.end(), K.at[j]);
    return m == K.moves.begin() ? Point{0, 0} : K.points[*(m - 1)];
  };
  auto curBefore = [&](size_t j) {
    if (j == 0) return Point{0, 0};
    return K.cmds[j - 1].op == PathOp::Z ? startBefore(j) : cmd_end_point(K.cmds[j - 1]);
  };
  // The commands from h on are walked again up to the shared end, the walk
  // starting where the last path's stood before h (the same commands led
  // there); the shared end's points are the last path's once the walk
  // stands where the last path's did before them (the same commands from
  // the same place and subpath start add the same points).
  std::vector<Point>& mid = K.middle;
  std::vector<uint32_t>& midAt = K.middleAt;
  std::vector<uint32_t>& midMoves = K.middleMoves;
  mid.clear(), midAt.clear(), midMoves.clear();
  const uint32_t base = K.at[h];
  Point cur = curBefore(h), start = startBefore(h);
  const bool sameCount = n == was;
  size_t budget = kFlattenBudget - std::min<size_t>(kFlattenBudget, base);
  std::vector<CubicSeg> segs;
  K.reused = 0;
  size_t v = h;
  auto walk = [&](size_t i) {
    const PathCmd& c = cmds[i];
    midAt.push_back(uint32_t(base + mid.size()));
    if (isCurve(c) && sameCount && K.cmds[i] == c && curBefore(i) == cur) {
      // Its points from the memo (with the start a first command adds).
      mid.insert(mid.end(), K.points.begin() + K.at[i], K.points.begin() + K.at[i + 1]);
      budget = K.at[i + 1] - K.at[i] < budget ? budget - (K.at[i + 1] - K.at[i]) : 0;
      ++K.reused;
    } else {
      if (c.op != PathOp::M && i == 0) mid.push_back(cur);  // drawing before any move starts at the current point
      switch (c.op) {
        case PathOp::M:
          start = {c.x, c.y};
          midMoves.push_back(uint32_t(base + mid.size()));
          mid.push_back(start);
          break;
        case PathOp::L:
          mid.push_back({c.x, c.y});
          break;
        case PathOp::Q:
          flatten_cubic(quad_cubic(cur, {c.x, c.y}, {c.x2, c.y2}), tol, 0, mid, budget);
          break;
        case PathOp::C:
          flatten_cubic({cur, {c.x, c.y}, {c.x2, c.y2}, {c.x3, c.y3}}, tol, 0, mid, budget);
          break;
        case PathOp::A:
          segs.clear();
          arc_to_cubics(cur, c.large_arc, c.sweep, {c.x, c.y}, segs, c.rx, c.ry, c.rotation);
          for (const CubicSeg& sg : segs) flatten_cubic(sg, tol, 0, mid, budget);
          break;
        case PathOp::Z:
          if (!(cur == start)) mid.push_back(start);
          break;
      }
    }
    cur = c.op == PathOp::Z ? start : cmd_end_point(c);
  };
  while (v < n - t) walk(v++);
  // (A first command of the last path added the point it started from: one
  // after others does not.)
  while (t > 0 && !(was - t > 0 && cur == curBefore(was - t) && start == startBefore(was - t))) {
    tailCurves -= isCurve(cmds[v]);
    walk(v++), --t;
  }
  K.walked = v - h;
  // The shared end's points move along by the change in count; the walked
  // points go between.
  const size_t tailFrom = K.at[was - t], tailCount = K.points.size() - tailFrom;
  const size_t total = size_t(base) + mid.size() + tailCount;
  if (total >= kFlattenBudget / 2) {
    *memo = FlattenMemo{};
    return plain();
  }
  const ptrdiff_t delta = ptrdiff_t(base + mid.size()) - ptrdiff_t(tailFrom);
  if (delta > 0) {
    K.points.resize(total);
    std::copy_backward(K.points.begin() + ptrdiff_t(tailFrom), K.points.begin() + ptrdiff_t(tailFrom + tailCount),
                       K.points.end());
  } else if (delta < 0) {
    std::copy(K.points.begin() + ptrdiff_t(tailFrom), K.points.begin() + ptrdiff_t(tailFrom + tailCount),
              K.points.begin() + ptrdiff_t(tailFrom) + delta);
    K.points.resize(total);
  }
  std::copy(mid.begin(), mid.end(), K.points.begin() + base);
  // The commands, where their points begin and the moves, likewise (in
  // place when as many commands were walked as they stand for).
  const size_t tailCmd = was - t, walked = v - h;
  if (walked == tailCmd - h) {
    std::copy(cmds.begin() + ptrdiff_t(h), cmds.begin() + ptrdiff_t(v), K.cmds.begin() + ptrdiff_t(h));
    std::copy(midAt.begin(), midAt.end(), K.at.begin() + ptrdiff_t(h));
    if (delta != 0)
      for (size_t j = v; j <= n; ++j) K.at[j] = uint32_t(ptrdiff_t(K.at[j]) + delta);
  } else {
    K.cmds.erase(K.cmds.begin() + ptrdiff_t(h), K.cmds.begin() + ptrdiff_t(tailCmd));
    K.cmds.insert(K.cmds.begin() + ptrdiff_t(h), cmds.begin() + ptrdiff_t(h), cmds.begin() + ptrdiff_t(v));
    std::vector<uint32_t> tailAt(K.at.begin() + ptrdiff_t(tailCmd), K.at.end());
    K.at.resize(h);
    K.at.insert(K.at.end(), midAt.begin(), midAt.end());
    for (uint32_t a : tailAt) K.at.push_back(uint32_t(ptrdiff_t(a) + delta));
  }
  const auto headMoves = std::lower_bound(K.moves.begin(), K.moves.end(), base);
  const auto tailMoves = std::lower_bound(K.moves.begin(), K.moves.end(), uint32_t(tailFrom));
  std::vector<uint32_t> tailMoved(tailMoves, K.moves.end());
  K.moves.erase(headMoves, K.moves.end());
  K.moves.insert(K.moves.end(), midMoves.begin(), midMoves.end());
  for (uint32_t m : tailMoved) K.moves.push_back(uint32_t(ptrdiff_t(m) + delta));
  K.reused += headCurves + tailCurves;
  K.map = map ? *map : Mat3();
  K.mapped = map != nullptr;
  K.indexed = false;
  return flatten_polylines(K.points, K.moves, map);
}

bool flatten_path_touched(const PathData& path, const std::vector<int>& touched, FlattenMemo* memo,
                          std::vector<uint32_t>* changed) {
  changed->clear();
  if (!memo) return false;
  FlattenMemo& K = *memo;
  const std::vector<PathCmd>& cmds = path.cmds;
  const size_t n = cmds.size();
  if (n == 0 || n != K.cmds.size() || K.at.size() != n + 1 || K.at[n] != K.points.size() ||
      cmds.front().op != PathOp::M || K.cmds.front().op != PathOp::M)
    return false;
  for (int i : touched)
    if (i < 0 || size_t(i) >= n || cmds[size_t(i)].op != K.cmds[size_t(i)].op) return false;
  if (!K.indexed) {
    K.moveCmds.clear(), K.closeCmds.clear();
    for (size_t i = 0; i < n; ++i) {
      if (K.cmds[i].op == PathOp::M) K.moveCmds.push_back(uint32_t(i));
      if (K.cmds[i].op == PathOp::Z) K.closeCmds.push_back(uint32_t(i));
    }
    K.indexed = true;
  }
  // The commands whose points may differ: each touched one, the one after it
  // (it starts where that ends), and for a move the closes up to the next
  // move (they go back to its point) with the command after each.
  std::vector<uint32_t>& redo = K.touched;
  redo.clear();
  for (int t : touched) {
    const uint32_t i = uint32_t(t);
    redo.push_back(i);
    if (i + 1 < n) redo.push_back(i + 1);
    if (cmds[i].op != PathOp::M) continue;
    const auto next = std::upper_bound(K.moveCmds.begin(), K.moveCmds.end(), i);
    const uint32_t until = next == K.moveCmds.end() ? uint32_t(n) : *next;
    for (auto z = std::upper_bound(K.closeCmds.begin(), K.closeCmds.end(), i);
         z != K.closeCmds.end() && *z < until; ++z) {
      redo.push_back(*z);
      if (*z + 1 < n) redo.push_back(*z + 1);
    }
  }
  std::sort(redo.begin(), redo.end());
  redo.erase(std::unique(redo.begin(), redo.end()), redo.end());
  // The subpath's start before command j in the new path: the point of the
  // last move before it (the path starts with one).
  auto startBefore = [&](size_t j) {
    const auto m = std::upper_bound(K.moveCmds.begin(), K.moveCmds.end(), uint32_t(j - 1));
    const PathCmd& c = cmds[*(m - 1)];
    return Point{c.x, c.y};
  };
  // Each one's points, as the walk gives them, into touchedPoints; each must
  // give as many as before.
  std::vector<Point>& fresh = K.touchedPoints;
  fresh.clear();
  std::vector<CubicSeg> segs;
  for (const uint32_t j : redo) {
    const PathCmd& c = cmds[j];
    const size_t before = fresh.size();
    size_t budget = kFlattenBudget - std::min<size_t>(kFlattenBudget, K.at[j]);
    const Point start = j == 0 ? Point{0, 0} : startBefore(j);
    const Point cur = j == 0 ? Point{0, 0} : cmds[j - 1].op == PathOp::Z ? start : cmd_end_point(cmds[j - 1]);
    switch (c.op) {
      case PathOp::M:
        fresh.push_back({c.x, c.y});
        break;
      case PathOp::L:
        fresh.push_back({c.x, c.y});
        break;
      case PathOp::Q:
        flatten_cubic(quad_cubic(cur, {c.x, c.y}, {c.x2, c.y2}), K.tolerance, 0, fresh, budget);
        break;
      case PathOp::C:
        flatten_cubic({cur, {c.x, c.y}, {c.x2, c.y2}, {c.x3, c.y3}}, K.tolerance, 0, fresh, budget);
        break;
      case PathOp::A:
        segs.clear();
        arc_to_cubics(cur, c.large_arc, c.sweep, {c.x, c.y}, segs, c.rx, c.ry, c.rotation);
        for (const CubicSeg& sg : segs) flatten_cubic(sg, K.tolerance, 0, fresh, budget);
        break;
      case PathOp::Z:
        if (!(cur == start)) fresh.push_back(start);
        break;
    }
    if (fresh.size() - before != K.at[j + 1] - K.at[j]) return false;
  }
  // Written in place: the commands, and the points that changed.
  for (int t : touched) K.cmds[size_t(t)] = cmds[size_t(t)];
  size_t from = 0;
  for (const uint32_t j : redo)
    for (uint32_t i = K.at[j]; i < K.at[j + 1]; ++i, ++from)
      if (!(K.points[i] == fresh[from])) {
        K.points[i] = fresh[from];
        changed->push_back(i);
      }
  K.reused = 0;
  K.walked = redo.size();
  return true;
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
