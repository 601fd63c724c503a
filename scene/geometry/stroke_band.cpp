/*
 * Builds the outline of a stroked polyline as "d" text. stroke_outline_d offsets the line by h to
 * both sides, then tests the result: folds looks for offset edges that run backwards,
 * rings_overlap for edges that cross or touch. If either finds something, stroke_union_d has the
 * gfx stroker compute the outline instead. Otherwise the sides are written directly, as two rings
 * for a closed line or as one band with caps for an open one. ring_to_d stands apart and only
 * simplifies and writes a list of points.
 */
#include "scene/geometry/stroke_band.h"

#include <algorithm>
#include <cmath>

#include "gfx/path.h"
#include "gfx/stroke.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_boolean.h"

namespace svgscene {

namespace {

// The sign tells the side: positive when b is turned clockwise from a, with y down.
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

// Twice the signed area of the closed polygon (the shoelace sum).
double shoelace(const std::vector<Point>& pts) {
  // The unit square (0,0), (1,0), (1,1), (0,1) gives 2. The sum is positive for clockwise rings
  // with y down, and offset_polyline uses that sign to find the outside.
  double s = 0;
  for (size_t i = 0, n = pts.size(); i < n; ++i) s += cross(pts[i], pts[(i + 1) % n]);
  return s;
}

void append_point(std::string& s, char letter, Point p) {
  s += letter;
  s += fmt_point_short3(p);
}

// Indices kept by the Douglas–Peucker rule at the tolerance, in order.
std::vector<size_t> simplified_indices(const std::vector<Point>& pts, double tolerance) {
  const size_t n = pts.size();
  // Nothing lies between the ends here; returning early also keeps n - 1 from wrapping for an
  // empty list.
  if (n <= 2) {
    std::vector<size_t> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = i;
    return all;
  }
  std::vector<char> keep(n, 0);
  keep[0] = keep[n - 1] = 1;
  // Ranges still to be split. An explicit stack keeps long lines from recursing deeply, and the
  // order of work doesn't matter because results are only marked in keep.
  std::vector<std::pair<size_t, size_t>> stack{{0, n - 1}};
  while (!stack.empty()) {
    const auto [s, e] = stack.back();
    stack.pop_back();
    const Point a = pts[s], ab = pts[e] - pts[s];
    const double len = vec_length(ab);
    double best = -1;
    size_t at = s;
    for (size_t k = s + 1; k < e; ++k) {
      // Distance to the line through the range's ends, or to the first end when both coincide and
      // give no direction. For (0,0), (5,1), (10,0) it is 10 / 10 = 1, so the middle point stays
      // at a tolerance of 0.6.
      const double dist = len < 1e-9 ? distance(pts[k], a) : std::fabs(cross(pts[k] - a, ab)) / len;
      if (dist > best) best = dist, at = k;
    }
    if (at != s && best > tolerance) {
      keep[at] = 1;
      stack.push_back({s, at});
      stack.push_back({at, e});
    }
  }
  std::vector<size_t> out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(i);
  return out;
}

std::vector<Point> simplified(const std::vector<Point>& pts) {
  std::vector<Point> out;
  // The tolerance is in the units of the points. The first and last points always stay, so an
  // input of two or more never shrinks below two.
  for (size_t i : simplified_indices(pts, 0.6)) out.push_back(pts[i]);
  return out;
}

std::string points_d(const std::vector<Point>& pts, bool closed) {
  if (pts.size() < 2) return {};
  std::string s;
  s.reserve(pts.size() * 16);
  for (size_t i = 0; i < pts.size(); ++i) append_point(s, i == 0 ? 'M' : 'L', pts[i]);
  if (closed) s += 'Z';
  return s;
}

// ---- does a band overlap itself?

// Segment ab and cd share a point (touching counts).
bool segments_meet(Point a, Point b, Point c, Point d) {
  // d1 and d2 tell on which sides of line ab the points c and d lie, d3 and d4 the same for a and
  // b against cd. The segments properly cross when both pairs have opposite signs: (0,0)-(4,4) and
  // (0,4)-(4,0) give 16, -16, -16, 16.
  const double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
  const double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  auto on = [](Point p, Point q, Point r, double side) {  // r on segment pq, given it is on its line
    return side == 0 && std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
           r.y <= std::max(p.y, q.y);
  };
  // Reached when the segments don't properly cross: an end lying exactly on the other segment
  // still counts, which also covers collinear overlap.
  return on(a, b, c, d1) || on(a, b, d, d2) || on(c, d, a, d3) || on(c, d, b, d4);
}

// Closed rings (each polygon's last point joins its first) whose edges
// cross or touch, or fold back onto the edge before. Comparisons beyond a
// budget linear in the edges count as an overlap: the caller then takes the
// stroke's union, which is right whatever the shape.
bool rings_overlap(const std::vector<std::vector<Point>>& rings) {
  struct Edge {
    Point a, b;
    double lo, hi;  // extent along the sweep axis
    uint32_t ring, index, count;
  };
  std::vector<Edge> edges;
  double minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
  for (uint32_t r = 0; r < rings.size(); ++r) {
    // Repeated points, including a last one equal to the first, are removed so that no edge has
    // zero length and consecutive edges really share one point, as the fold test and adjacent
    // assume.
    std::vector<Point> pts;
    for (const Point& p : rings[r])
      if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
    while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
    if (pts.size() < 3) return true;  // no area: even-odd fills nothing where the stroke paints
    const uint32_t n = static_cast<uint32_t>(pts.size());
    for (uint32_t i = 0; i < n; ++i) {
      const Point a = pts[i], b = pts[(i + 1) % n], c = pts[(i + 2) % n];
      // A fold back onto the edge before.
      if (cross(b - a, c - b) == 0 && dot(b - a, c - b) < 0) return true;
      // lo and hi are filled in later, once the extent of all rings has decided the axis. Ring,
      // index and count let adjacent find neighbours after sorting.
      edges.push_back({a, b, 0, 0, r, i, n});
      minx = std::min({minx, a.x}), maxx = std::max({maxx, a.x});
      miny = std::min({miny, a.y}), maxy = std::max({maxy, a.y});
    }
  }
  // Sweeping along the longer side leaves fewer edges whose ranges overlap, and so fewer pairs to
  // compare.
  const bool along_x = maxx - minx >= maxy - miny;
  for (Edge& e : edges) {
    const double u = along_x ? e.a.x : e.a.y, v = along_x ? e.b.x : e.b.y;
    e.lo = std::min(u, v), e.hi = std::max(u, v);
  }
  // With edges ordered by lo, the inner loop can stop at the first one that starts beyond p.hi.
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.lo < q.lo; });
  auto adjacent = [](const Edge& p, const Edge& q) {
    // Neighbours share an end point and would always count as touching; the case where they
    // overlap further was caught by the fold test above.
    if (p.ring != q.ring) return false;
    return (p.index + 1) % p.count == q.index || (q.index + 1) % q.count == p.index;
  };
  // For 100 edges this allows 7424 pairs. Pairs skipped by the cheap tests below use it up too.
  size_t budget = 64 * edges.size() + 1024;
  for (size_t i = 0; i < edges.size(); ++i) {
    const Edge& p = edges[i];
    const double plo = along_x ? std::min(p.a.y, p.b.y) : std::min(p.a.x, p.b.x);
    const double phi = along_x ? std::max(p.a.y, p.b.y) : std::max(p.a.x, p.b.x);
    for (size_t j = i + 1; j < edges.size() && edges[j].lo <= p.hi; ++j) {
      if (budget-- == 0) return true;
      const Edge& q = edges[j];
      const double qlo = along_x ? std::min(q.a.y, q.b.y) : std::min(q.a.x, q.b.x);
      const double qhi = along_x ? std::max(q.a.y, q.b.y) : std::max(q.a.x, q.b.x);
      if (qhi < plo || qlo > phi || adjacent(p, q)) continue;
      if (segments_meet(p.a, p.b, q.a, q.b)) return true;
    }
  }
  return false;
}

// Points of the half circle of radius h around p from p + h·normal to
// p − h·normal, bulging along u, without its ends.
void cap_arc(Point p, Point normal, Point u, double h, std::vector<Point>& out) {
  constexpr int kSteps = 8;
  // Leaves out k = 0 and k = kSteps, since the caller's sides already hold those points. Halfway,
  // at k = 4, the point is p + u·h, the tip of the cap.
  for (int k = 1; k < kSteps; ++k) {
    const double t = M_PI * k / kSteps;
    out.push_back(p + (normal * std::cos(t) + u * std::sin(t)) * h);
  }
}

// Some edge of the offset runs against its source edge: the offset folded
// back past it where the distance exceeds the shape's reach.
bool folds(const std::vector<Point>& src, const std::vector<Point>& off, bool closed) {
  const size_t n = src.size(), edges = closed ? n : n - 1;
  // A closed line has one more edge, from the last point to the first. Points are paired by index,
  // so off must have as many points as src, which offset_polyline ensures.
  for (size_t i = 0; i < edges; ++i) {
    const size_t j = (i + 1) % n;
    const Point s = src[j] - src[i];
    // An edge this short has no reliable direction to compare with.
    if (vec_length(s) < 1e-9) continue;
    if (dot(off[j] - off[i], s) < 0) return true;
  }
  return false;
}

Point unit_or_zero(Point v) {
  double len = vec_length(v);
  // Dividing by 1 keeps a zero vector zero instead of NaN; stroke_outline_d tests for that zero
  // before drawing a round cap.
  if (len == 0) len = 1;
  return v * (1 / len);
}

// The non-overlapping union of the polyline's stroke, written in the
// band's format; "" when the stroker gives nothing.
std::string stroke_union_d(const Polyline& line, std::string_view cap, double h) {
  gfx::Path path;
  // Needs at least one point; stroke_outline_d has already turned away lines with fewer than two.
  path.moveTo(line.points[0].x, line.points[0].y);
  for (size_t i = 1; i < line.points.size(); ++i) path.lineTo(line.points[i].x, line.points[i].y);
  if (line.closed) path.close();
  gfx::StrokeStyle style;
  // h is the half width, the distance from the line to each side.
  style.width = 2 * h;
  style.cap = cap_from_keyword(cap);
  style.join = gfx::StrokeJoin::Miter;
  style.miterLimit = kBandMiterLimit;
  gfx::Path outline;
  if (!gfx::strokeToPath(path, style, &outline)) return {};
  std::string s;
  gfx::Path::Iter it(outline);
  gfx::Verb verb;
  gfx::Point pts[4];
  while (it.next(&verb, pts)) {
    if (verb == gfx::Verb::Move) append_point(s, 'M', {pts[0].x, pts[0].y});
    else if (verb == gfx::Verb::Line) append_point(s, 'L', {pts[1].x, pts[1].y});
    else if (verb == gfx::Verb::Close) s += 'Z';
  }
  return s;
}

}  // namespace

std::vector<Point> offset_polyline(const std::vector<Point>& pts, bool closed, double d) {
  const size_t n = pts.size();
  if (d == 0 || n < 2) return pts;
  if (closed) {
    // The normals below point outwards on a clockwise ring (y down). Flipping d for the other
    // winding makes a positive distance grow the ring whichever way it runs.
    if (shoelace(pts) < 0) d = -d;
  }
  std::vector<Point> out(n);
  for (size_t i = 0; i < n; ++i) {
    const Point p = pts[i];
    const bool has_prev = closed || i > 0, has_next = closed || i + 1 < n;
    Point n1, n2;
    bool h1 = false, h2 = false;
    if (has_prev) {
      const Point q = pts[(i + n - 1) % n];
      const double len = distance(p, q);
      if (len >= 1e-9) n1 = {(p.y - q.y) / len, -(p.x - q.x) / len}, h1 = true;
    }
    if (has_next) {
      const Point r = pts[(i + 1) % n];
      const double len = distance(r, p);
      if (len >= 1e-9) n2 = {(r.y - p.y) / len, -(r.x - p.x) / len}, h2 = true;
    }
    // The point coincides with its neighbours, so there is no normal and it stays where it is. The
    // output must keep one point per input point.
    if (!h1 && !h2) {
      out[i] = p;
      continue;
    }
    // At the end of an open line, or beside a repeated point, the one known normal serves for
    // both, which gives a plain perpendicular offset.
    if (!h1) n1 = n2;
    if (!h2) n2 = n1;
    // Scaling the summed normals by d / m places the point where the two offset edges meet: at
    // (10,0) on the way from (0,0) to (10,10), normals (0,-1) and (1,0) give m = 1, and d = 2
    // yields (12,-2). The reach is d·sqrt(2 / m), which grows without limit as the line turns back
    // on itself, so below 0.15 only the first normal is used.
    const double m = dot(n1, n2) + 1;
    out[i] = m < 0.15 ? p + n1 * d : p + (n1 + n2) * (d / m);
  }
  return out;
}

std::string ring_to_d(const std::vector<Point>& points, bool closed) {
  return points_d(simplified(points), closed);
}

std::string stroke_outline_d(const Polyline& line, std::string_view cap, double h) {
  const std::vector<Point>& p = line.points;
  const size_t n = p.size();
  // !(h > 0) catches NaN as well, and isfinite catches infinity.
  if (n < 2 || !(h > 0) || !std::isfinite(h)) return {};
  for (const Point& q : p)
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return {};
  if (line.closed) {
    const std::vector<Point> out_ring = offset_polyline(p, true, h), in_ring = offset_polyline(p, true, -h);
    // Tested on the full rings, because simplifying drops points and breaks the pairing by index
    // that folds needs.
    if (folds(p, out_ring, true) || folds(p, in_ring, true)) return stroke_union_d(line, cap, h);
    const std::vector<Point> outer = simplified(out_ring), inner = simplified(in_ring);
    // The simplified rings are tested since they are what gets written; simplifying may itself
    // make them touch.
    if (rings_overlap({outer, inner})) return stroke_union_d(line, cap, h);
    // Both rings run in the same direction, so the inner one cuts a hole only under the even-odd
    // fill rule.
    return points_d(outer, true) + points_d(inner, true);
  }
  const std::vector<Point> left = offset_polyline(p, false, h), right = offset_polyline(p, false, -h);
  if (folds(p, left, false) || folds(p, right, false)) return stroke_union_d(line, cap, h);
  // Directions pointing out of the line at its two ends, zero where the last two or first two
  // points coincide.
  const Point u_end = unit_or_zero(p[n - 1] - p[n - 2]), u_start = unit_or_zero(p[0] - p[1]);
  // The band as a polygon (round caps as polygons) for the overlap test.
  std::vector<Point> band(left.begin(), left.end());
  // The left offset minus the end point, divided by h, is the unit normal, so the arc starts at
  // the left side and ends at the right.
  if (cap == "round" && !(u_end == Point{})) cap_arc(p[n - 1], (left[n - 1] - p[n - 1]) * (1 / h), u_end, h, band);
  if (cap == "square") band.push_back(left[n - 1] + u_end * h), band.push_back(right[n - 1] + u_end * h);
  // The right side goes in backwards, so the polygon runs out along the left and returns along the
  // right; the start cap then leads from right to left.
  band.insert(band.end(), right.rbegin(), right.rend());
  if (cap == "round" && !(u_start == Point{})) cap_arc(p[0], (right[0] - p[0]) * (1 / h), u_start, h, band);
  if (cap == "square") band.push_back(right[0] + u_start * h), band.push_back(left[0] + u_start * h);
  if (rings_overlap({band})) return stroke_union_d(line, cap, h);

  std::string s;
  s.reserve(n * 32);
  append_point(s, 'M', left[0]);
  for (size_t j = 1; j < n; ++j) append_point(s, 'L', left[j]);
  // A half circle of radius h. Sweep 1 makes it bulge outwards at both ends, as each cap is passed
  // in the same turning direction.
  const std::string arc = "A" + fmt_short(h) + "," + fmt_short(h) + " 0 0,1 ";
  if (cap == "round") {
    s += arc + fmt_point_short3(right[n - 1]);
  } else if (cap == "square") {
    append_point(s, 'L', left[n - 1] + u_end * h);
    append_point(s, 'L', right[n - 1] + u_end * h);
    append_point(s, 'L', right[n - 1]);
  } else {
    // Any keyword other than "round" and "square" ends up here, with the end cut straight across.
    append_point(s, 'L', right[n - 1]);
  }
  // Starts at n - 2, as the end cap has already written right[n - 1]. Testing before the decrement
  // lets the unsigned index visit 0 and stop.
  for (size_t j = n - 1; j-- > 0;) append_point(s, 'L', right[j]);
  if (cap == "round") {
    s += arc + fmt_point_short3(left[0]);
  } else if (cap == "square") {
    append_point(s, 'L', right[0] + u_start * h);
    append_point(s, 'L', left[0] + u_start * h);
  }
  // Closes the band back to left[0]; for a straight-cut start this is the edge across the line.
  s += 'Z';
  return s;
}

}  // namespace svgscene
