/*
 * Turns path commands into chains of cubic segments and back, and bends such chains through a
 * point mapping. Reading keeps a current point and a contour start, as path commands are relative
 * to both; writing recognises straight segments by their shape, since the chain does not record
 * which ones began as lines. The warp works between the two and cuts segments into pieces first,
 * because it maps control points and not the curve itself. Contours without segments are left out
 * in all three.
 */
#include "scene/geometry/cubic_contours.h"

#include <algorithm>
#include <cmath>

namespace svgscene {

namespace {

Point lerp(Point a, Point b, double t) { return a + (b - a) * t; }

// Controls at the thirds of the chord make the cubic run along the line at constant speed.
CubicSegment straight(Point a, Point b) { return {a, a + (b - a) * (1.0 / 3), a + (b - a) * (2.0 / 3), b}; }

// Splits seg at t into its two halves.
void split(const CubicSegment& s, double t, CubicSegment& first, CubicSegment& rest) {
  const Point a = lerp(s.p0, s.c1, t), b = lerp(s.c1, s.c2, t), c = lerp(s.c2, s.p3, t);
  const Point d = lerp(a, b, t), e = lerp(b, c, t);
  const Point m = lerp(d, e, t);
  first = {s.p0, a, d, m};
  // The warp passes one object as both s and rest. That works because first is written before it,
  // the new points are locals and s.p3 is still intact here; first itself must be a different
  // object from s.
  rest = {m, e, c, s.p3};
}

}  // namespace

std::vector<CubicContour> to_cubic_contours(const PathData& path) {
  std::vector<CubicContour> out;
  CubicContour cur;
  cur.segments.reserve(path.cmds.size());
  Point at{}, start{};
  bool begun = false;
  std::vector<CubicSeg> arcs;
  auto store = [&] {
    if (begun && !cur.segments.empty()) {
      cur.segments.shrink_to_fit();
      out.push_back(std::move(cur));
      cur = {};
    }
  };
  // A drawing command straight after a close has no M of its own, so its contour starts at the
  // current point, which the close set back to the start.
  auto begin = [&] {
    if (begun) return;
    begun = true;
    start = at;
  };
  for (const PathCmd& c : path.cmds) {
    switch (c.op) {
      case PathOp::M:
        store();
        begun = true;
        at = start = {c.x, c.y};
        break;
      case PathOp::L: {
        begin();
        const Point end{c.x, c.y};
        if (distance(at, end) > 1e-9) cur.segments.push_back(straight(at, end));
        // The current point moves even when the line was too short to store.
        at = end;
        break;
      }
      case PathOp::Q: {
        begin();
        const Point q{c.x, c.y}, e{c.x2, c.y2};
        // Raises the degree exactly by going two thirds of the way to the control: from (0,0) by
        // (3,3) to (6,0) the controls are (2,2) and (4,2).
        cur.segments.push_back({at, at + (q - at) * (2.0 / 3), e + (q - e) * (2.0 / 3), e});
        at = e;
        break;
      }
      case PathOp::C:
        begin();
        cur.segments.push_back({at, {c.x, c.y}, {c.x2, c.y2}, {c.x3, c.y3}});
        at = {c.x3, c.y3};
        break;
      case PathOp::A: {
        begin();
        arcs.clear();
        const Point end{c.x, c.y};
        arc_to_cubics(at, end, c.rx, c.ry, c.rotation, c.large_arc, c.sweep, arcs);
        for (const CubicSeg& s : arcs) cur.segments.push_back({s.p0, s.p1, s.p2, s.p3});
        at = end;
        break;
      }
      case PathOp::Z:
        if (begun) {
          if (distance(at, start) > 1e-9) cur.segments.push_back(straight(at, start));
          cur.closed = true;
          store();
        }
        at = start;
        begun = false;
        break;
    }
  }
  // The last contour has no following M or Z to store it when it is open.
  store();
  return out;
}

namespace {

// Controls within 1e-6 of the chord's line, projecting between its ends.
bool is_straight(const CubicSegment& s) {
  const Point chord = s.p3 - s.p0;
  const double b = vec_length(chord);
  // A chord this short has no usable direction, so the segment is written as a curve; the negated
  // test also catches NaN.
  if (!(b >= 1e-9)) return false;
  for (const Point& c : {s.c1, s.c2}) {
    const Point v = c - s.p0;
    // The cross product over the chord length is the distance from the chord's line; along is the
    // position on the chord, 0 at p0 and 1 at p3.
    const double across = std::fabs(v.x * chord.y - v.y * chord.x) / b;
    const double along = (v.x * chord.x + v.y * chord.y) / (b * b);
    if (!(across <= 1e-6) || !(along >= -1e-6 && along <= 1.000001)) return false;
  }
  return true;
}

}  // namespace

PathData from_cubic_contours(const std::vector<CubicContour>& contours) {
  PathData out;
  size_t commands = 0;
  for (const CubicContour& k : contours) commands += k.segments.size() + 2;
  out.cmds.reserve(commands);
  for (const CubicContour& k : contours) {
    if (k.segments.empty()) continue;
    const Point first = k.segments.front().p0;
    out.cmds.push_back(point_command(PathOp::M, first));
    for (size_t i = 0; i < k.segments.size(); ++i) {
      const CubicSegment& s = k.segments[i];
      if (is_straight(s)) {
        const bool last = i + 1 == k.segments.size();
        if (!(k.closed && last && distance(s.p3, first) <= 1e-9)) out.cmds.push_back(point_command(PathOp::L, s.p3));
        continue;
      }
      PathCmd c = point_command(PathOp::C, s.c1);
      c.x2 = s.c2.x, c.y2 = s.c2.y, c.x3 = s.p3.x, c.y3 = s.p3.y;
      out.cmds.push_back(c);
    }
    if (k.closed) out.cmds.push_back(point_command(PathOp::Z, {}));
  }
  return out;
}

Point cubic_point_at(const CubicSegment& s, double t) {
  const double u = 1 - t;
  return s.p0 * (u * u * u) + s.c1 * (3 * u * u * t) + s.c2 * (3 * u * t * t) + s.p3 * (t * t * t);
}

std::vector<CubicContour> warp_cubic_contours(const std::vector<CubicContour>& contours,
                                              const std::function<Point(Point)>& map, double step) {
  std::vector<CubicContour> out;
  out.reserve(contours.size());
  auto mapped = [&](const CubicSegment& s) -> CubicSegment { return {map(s.p0), map(s.c1), map(s.c2), map(s.p3)}; };
  std::vector<int> pieces;
  for (const CubicContour& k : contours) {
    CubicContour w;
    w.closed = k.closed;
    // Pieces per segment first, so that the contour is allocated once.
    pieces.clear();
    size_t total = 0;
    for (const CubicSegment& s : k.segments) {
      int n = 1;
      if (step > 1e-9) {
        // Adds the chord to the three control legs, so a straight segment of length 10 has a reach
        // of 20 and a step of 5 cuts it into 4.
        const double reach = distance(s.p0, s.p3) + distance(s.p0, s.c1) + distance(s.c1, s.c2) + distance(s.c2, s.p3);
        const double count = std::ceil(reach / step);
        n = count >= 2 ? static_cast<int>(std::min(count, double(kMaxWarpPieces))) : 1;
      }
      pieces.push_back(n);
      total += static_cast<size_t>(n);
    }
    w.segments.reserve(total);
    for (size_t i = 0; i < k.segments.size(); ++i) {
      const int n = pieces[i];
      CubicSegment rest = k.segments[i], piece;
      for (int left = n; left >= 2; --left) {
        // Cutting 1/left off the remainder gives equal parameter lengths: for 4 pieces the cuts at
        // 1/4, 1/3 and 1/2 each take a quarter of the whole.
        split(rest, 1.0 / left, piece, rest);
        w.segments.push_back(mapped(piece));
      }
      w.segments.push_back(mapped(rest));
    }
    if (!w.segments.empty()) out.push_back(std::move(w));
  }
  return out;
}

}  // namespace svgscene
