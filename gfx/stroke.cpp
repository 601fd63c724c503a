#include "gfx/stroke.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gfx/clipper_bridge.h"
#include "gfx/path_ops.h"
#include "gfx/path_internal.h"

namespace gfx {

namespace {

using namespace detail;

// The outline of a stroke is the union of simple pieces: a quadrilateral per
// segment, a wedge on the outer side of each join, a cap on each open end.
// Rather than unite thousands of pieces, each contour is walked once along
// one side and back along the other, so that its polygon is exactly the sum
// of those pieces: on the outer side of a turn it follows the join, on the
// inner side it passes through the vertex itself. Every piece winds the same
// way, so the polygon's winding number counts the pieces covering a point and
// a single non-zero union gives the exact outline, whatever the curvature and
// the width (where offsetting each side separately breaks down once the width
// exceeds the radius of curvature).
class Outliner {
 public:
  Outliner(const StrokeStyle& style, double hw, double roundTolerance) : style_(style), hw_(hw) {
    // Angle step of a polygon within roundTolerance of a circle of radius hw.
    const double c = 1 - std::min(roundTolerance / hw_, 1.0);
    step_ = std::clamp(2 * std::acos(std::max(-1.0, c)), 2 * std::numbers::pi / 1024, std::numbers::pi / 4);
  }

  // Points of an arc around c from offset a turning by sweep, without its ends.
  // Inner vertices sit slightly outside the circle so that the polygon keeps
  // the circle's area.
  void arc(Point c, Point a, double sweep, std::vector<Point>* out) const {
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / step_)));
    const double f = areaKeepingFactor(std::fabs(sweep) / n);
    const double a0 = std::atan2(a.y, a.x);
    for (int k = 1; k < n; ++k) {
      const double ang = a0 + sweep * k / n;
      out->push_back(c + Point{std::cos(ang), std::sin(ang)} * (hw_ * f));
    }
  }

  void circle(Point c, std::vector<Point>* out) const {
    const int n = std::max(8, static_cast<int>(std::ceil(2 * std::numbers::pi / step_)));
    const double f = areaKeepingFactor(2 * std::numbers::pi / n);
    for (int k = 0; k < n; ++k) {
      const double ang = 2 * std::numbers::pi * k / n;
      out->push_back(c + Point{std::cos(ang), std::sin(ang)} * (hw_ * f));
    }
  }

  // One side of the join at v, walking in direction in and leaving in
  // direction out; a and c are the offsets (length hw) of this side before
  // and after the vertex. firstSide picks the side that draws a reversal.
  void join(Point v, Point in, Point out, Point a, Point c, bool smooth, bool firstSide,
            std::vector<Point>* poly) const {
    const double cr = Point::cross(in, out), dt = Point::dot(in, out);
    const StrokeJoin kind = smooth ? StrokeJoin::Round : style_.join;
    if (std::fabs(cr) <= 1e-12 && dt > 0) {  // straight on
      poly->push_back(v + c);
      return;
    }
    if (std::fabs(cr) <= 1e-12) {
      // A full reversal: a round join draws half a disc ahead, on one side only.
      poly->push_back(v + a);
      if (kind == StrokeJoin::Round && firstSide) {
        const double sign = Point::cross(a, in) > 0 ? 1 : -1;
        arc(v, a, sign * std::numbers::pi, poly);
      } else if (kind == StrokeJoin::MiterClip && firstSide) {
        // The endless miter of a reversal, cut at the limit ahead.
        const double d = hw_ * style_.miterLimit;
        poly->push_back(v + a + in * d);
        poly->push_back(v + c + in * d);
      } else {
        poly->push_back(v);
      }
      poly->push_back(v + c);
      return;
    }
    if (Point::dot(a, out) < 0 && (kind == StrokeJoin::Miter || kind == StrokeJoin::MiterClip)) {
      const double ratio = 1 / std::sqrt(std::max(0.0, (1 + dt) / 2));
      const Point m = a + c;
      const double ml = m.length();
      if (std::isfinite(ratio) && ratio <= style_.miterLimit && ml > 0) {
        // The miter point alone: v + a and v + c lie on the edges to it.
        poly->push_back(v + m * (hw_ * ratio / ml));
        return;
      }
      // Beyond the limit a clipped miter runs each outer edge on to the line
      // across the bisector u at d from the vertex; a plain miter bevels.
      const Point u = m * (ml > 0 ? 1 / ml : 0.0);
      const double d = hw_ * style_.miterLimit, along = Point::dot(in, u);
      if (kind == StrokeJoin::MiterClip && ml > 0 && along > 1e-12) {
        const double t = std::max(0.0, (d - Point::dot(a, u)) / along);
        poly->push_back(v + a);
        poly->push_back(v + a + in * t);
        poly->push_back(v + c - out * t);
        poly->push_back(v + c);
        return;
      }
    }
    poly->push_back(v + a);
    if (Point::dot(a, out) >= 0) {
      poly->push_back(v);  // inner side: through the vertex
    } else if (kind == StrokeJoin::Round) {
      arc(v, a, std::atan2(Point::cross(a, c), Point::dot(a, c)), poly);
    }
    poly->push_back(v + c);
  }

  // The cap at p facing outward (unit), from the left offset round to the right.
  void cap(Point p, Point outward, std::vector<Point>* poly) const {
    const Point f = perp(outward) * hw_;
    poly->push_back(p + f);
    switch (style_.cap) {
      case StrokeCap::Butt: break;
      case StrokeCap::Square:
        poly->push_back(p + f + outward * hw_);
        poly->push_back(p - f + outward * hw_);
        break;
      case StrokeCap::Round: arc(p, f, std::atan2(Point::cross(f, outward), Point::dot(f, outward)) * 2, poly); break;
    }
    poly->push_back(p - f);
  }

  static Point perp(Point u) { return {-u.y, u.x}; }
  static Point unit(Point v) {
    const double l = v.length();
    return l > 0 ? v * (1 / l) : Point{1, 0};
  }

 private:
  static double areaKeepingFactor(double step) { return step > 1e-9 ? std::sqrt(step / std::sin(step)) : 1.0; }

  const StrokeStyle& style_;
  double hw_;
  double step_;
};

ClipperLib::Path toClipperPath(const std::vector<Point>& pts, const ClipperScale& scale) {
  ClipperLib::Path poly;
  poly.reserve(pts.size());
  for (const Point& p : pts) {
    const ClipperLib::IntPoint ip = scale.to(p);
    if (poly.empty() || !(poly.back() == ip)) poly.push_back(ip);
  }
  while (poly.size() > 1 && poly.back() == poly.front()) poly.pop_back();
  if (poly.size() < 3) poly.clear();
  return poly;
}

// Appends the loops (together the sum of one contour's pieces) wound the
// common way: a sum of pieces that all wind alike has an area of that sign.
void addLoops(std::initializer_list<const std::vector<Point>*> loops, const ClipperScale& scale,
              ClipperLib::Paths* out) {
  const size_t first = out->size();
  double area = 0;
  for (const auto* pts : loops) {
    ClipperLib::Path poly = toClipperPath(*pts, scale);
    if (poly.empty()) continue;
    area += ClipperLib::Area(poly);
    out->push_back(std::move(poly));
  }
  if (area == 0) {
    out->resize(first);
    return;
  }
  if (area < 0)
    for (size_t i = first; i < out->size(); ++i) ClipperLib::ReversePath((*out)[i]);
}

// Removes points inside curves (smooth) that lie within tolerance of the
// chord from the last point kept to the point after them. Corners and the
// ends of the contour always stay.
void thinSmoothPoints(FlatContour* f, double tolerance) {
  std::vector<Point>& pts = f->pts;
  const size_t n = pts.size();
  if (n < 3) return;
  constexpr size_t kMaxRun = 64;  // bounds the work of one chord test
  const double tol2 = tolerance * tolerance;
  auto within = [&](Point p, Point a, Point b) {
    const Point ab = b - a, ap = p - a;
    const double len2 = Point::dot(ab, ab);
    double t = len2 > 0 ? Point::dot(ap, ab) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const Point d = ap - ab * t;
    return Point::dot(d, d) <= tol2;
  };
  std::vector<Point> out{pts[0]};
  std::vector<uint8_t> smooth{f->smooth[0]};
  size_t anchor = 0;  // the last point kept
  for (size_t i = 1; i < n; ++i) {
    bool drop = f->smooth[i] && i + 1 < n && i - anchor < kMaxRun;
    for (size_t j = anchor + 1; drop && j <= i; ++j) drop = within(pts[j], pts[anchor], pts[i + 1]);
    if (drop) continue;
    out.push_back(pts[i]);
    smooth.push_back(f->smooth[i]);
    anchor = i;
  }
  pts = std::move(out);
  f->smooth = std::move(smooth);
}

// The integer grid and the flattening tolerances of an outline of half
// width hw around src.
struct OutlineGrid {
  ClipperScale scale;
  double tol = 0;       // curves
  double roundTol = 0;  // round joins and caps
};

bool setupGrid(const Path& src, const StrokeStyle& style, double hw, double resScale, OutlineGrid* g) {
  // Room for miters and square caps around the path.
  const double reach = hw * std::max({style.miterLimit, std::numbers::sqrt2, 1.0}) + hw;
  const Rect b = src.bounds();
  const Rect grown{b.left - reach, b.top - reach, b.right + reach, b.bottom + reach};
  // The integer grid must resolve the width; otherwise (a path spanning 1e300
  // stroked 1 unit wide) every piece would collapse and the outline come out
  // empty, which is no answer either.
  if (!std::isfinite(reach) || !g->scale.init(grown, hw * 1e-4) || 1 / g->scale.scale > hw / 8) return false;
  // Curves flatten within a tenth of a device pixel; round parts likewise, and
  // never coarser than a small fraction of the width.
  // A ten-thousandth of the half width is the finest that matters: beyond
  // zooms of a few hundred, finer outlines only cost time (and the outline's
  // size grows with the square root of the ratio).
  const double devTol = std::max(0.1 / resScale, hw * 1e-4);
  g->tol = std::max(std::min(devTol, booleanTolerance(b)), 1 / g->scale.scale);
  g->roundTol = std::max(std::min(devTol, hw * 0.01), 1 / g->scale.scale);
  return true;
}

// The union of the polygons under the rule, appended to out; false when
// Clipper gives up.
bool unite(const ClipperLib::Paths& polys, ClipperLib::PolyFillType rule, const ClipperScale& scale, Path* out) {
  if (polys.empty()) return true;
  try {
    ClipperLib::Clipper clipper;
    const bool added = clipper.AddPaths(polys, ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    if (added && !clipper.Execute(ClipperLib::ctUnion, sol, rule, rule)) return false;
    fromClipper(sol, scale, out);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

bool strokeToPath(const Path& src, const StrokeStyle& style, Path* dst, double resScale) {
  if (!dst) return false;
  const double w = style.width;
  if (!(w > 0) || !std::isfinite(w) || !std::isfinite(style.miterLimit) || style.miterLimit < 0 ||
      !(resScale > 0) || !std::isfinite(resScale) || !src.isFinite()) {
    dst->reset();
    return false;
  }
  const double hw = w / 2;
  Path out;
  out.setFillType(FillType::Winding);
  if (src.countPoints() == 0) {
    *dst = std::move(out);
    return true;
  }
  OutlineGrid grid;
  if (!setupGrid(src, style, hw, resScale, &grid)) {
    dst->reset();
    return false;
  }
  const ClipperScale& scale = grid.scale;
  const double tol = grid.tol, roundTol = grid.roundTol;

  // Uniform subdivision oversamples a curve wherever it runs slowly (near a
  // cusp, at the tip of a heavy conic). Each point inside a curve adds a
  // spike of half the width on the inner side of the outline, and where the
  // curve turns tighter than the half width these spikes all cross one
  // another, so the union's cost grows with the square of their count. Points
  // inside a curve that lie within a quarter of the tolerance of the chord
  // skipping them are dropped (the outline moves by at most that much).
  std::vector<FlatContour> flat;
  flatten(src, tol, &flat);
  for (FlatContour& f : flat) thinSmoothPoints(&f, tol * 0.25);
  const Outliner ol(style, hw, roundTol);
  ClipperLib::Paths polys;
  std::vector<Point> poly, back, dirs;
  for (const FlatContour& f : flat) {
    const size_t n = f.pts.size();
    if (!f.drawn) continue;
    poly.clear();
    if (n == 1) {
      // Zero length: a dot or a square, as SVG draws them.
      const Point p = f.pts[0];
      if (style.cap == StrokeCap::Round) ol.circle(p, &poly);
      if (style.cap == StrokeCap::Square) poly = {p + Point{-hw, -hw}, p + Point{hw, -hw}, p + Point{hw, hw}, p + Point{-hw, hw}};
      addLoops({&poly}, scale, &polys);
      continue;
    }
    const size_t segs = f.closed ? n : n - 1;
    dirs.resize(segs);
    for (size_t i = 0; i < segs; ++i) dirs[i] = Outliner::unit(f.pts[(i + 1) % n] - f.pts[i]);
    auto offset = [&](size_t seg) { return Outliner::perp(dirs[seg]) * hw; };
    if (!f.closed) {
      // Out along the left side, round the end, back along the right side, round the start.
      poly.push_back(f.pts[0] + offset(0));
      for (size_t i = 1; i + 1 < n; ++i)
        ol.join(f.pts[i], dirs[i - 1], dirs[i], offset(i - 1), offset(i), f.smooth[i], true, &poly);
      ol.cap(f.pts[n - 1], dirs[n - 2], &poly);
      for (size_t i = n - 2; i >= 1; --i)
        ol.join(f.pts[i], -dirs[i], -dirs[i - 1], -offset(i), -offset(i - 1), f.smooth[i], false, &poly);
      ol.cap(f.pts[0], -dirs[0], &poly);
      addLoops({&poly}, scale, &polys);
    } else {
      // Each side of a closed contour is a loop of its own.
      for (size_t i = 0; i < n; ++i) {
        const size_t prev = (i + segs - 1) % segs;
        ol.join(f.pts[i], dirs[prev], dirs[i], offset(prev), offset(i), f.smooth[i], true, &poly);
      }
      back.clear();
      for (size_t k = n; k-- > 0;) {
        const size_t prev = (k + segs - 1) % segs;
        ol.join(f.pts[k], -dirs[k], -dirs[prev], -offset(k), -offset(prev), f.smooth[k], false, &back);
      }
      addLoops({&poly, &back}, scale, &polys);
    }
  }
  if (!unite(polys, ClipperLib::pftNonZero, scale, &out)) {
    dst->reset();
    return false;
  }
  *dst = std::move(out);
  return true;
}

bool offsetPath(const Path& src, double distance, const StrokeStyle& style, Path* dst, double resScale) {
  if (!dst) return false;
  if (!std::isfinite(distance) || !std::isfinite(style.miterLimit) || style.miterLimit < 0 || !(resScale > 0) ||
      !std::isfinite(resScale) || !src.isFinite() || src.isInverseFillType()) {
    dst->reset();
    return false;
  }
  const double hw = std::fabs(distance);
  Path out;
  out.setFillType(FillType::Winding);
  if (src.countPoints() == 0) {
    *dst = std::move(out);
    return true;
  }
  if (hw == 0) return Simplify(src, dst);
  OutlineGrid grid;
  if (!setupGrid(src, style, hw, resScale, &grid)) {
    dst->reset();
    return false;
  }
  const ClipperScale& scale = grid.scale;
  // The region as the fill rule draws it: non-overlapping rings.
  std::vector<FlatContour> flat;
  flatten(src, grid.tol, &flat);
  for (FlatContour& f : flat) thinSmoothPoints(&f, grid.tol * 0.25);
  ClipperLib::Paths source, region;
  toClipper(flat, scale, &source);
  try {
    ClipperLib::Clipper clipper;
    if (clipper.AddPaths(source, ClipperLib::ptSubject, true) &&
        !clipper.Execute(ClipperLib::ctUnion, region, clipperFill(src), clipperFill(src))) {
      dst->reset();
      return false;
    }
  } catch (const std::exception&) {
    dst->reset();
    return false;
  }
  if (region.empty()) {
    if (distance < 0) {
      *dst = std::move(out);
      return true;
    }
    StrokeStyle band = style;
    band.width = 2 * hw;
    band.cap = StrokeCap::Butt;
    return strokeToPath(src, band, dst, resScale);
  }
  // Rings wound so that the region lies on the left of travel (perp() points
  // into it): outer rings with positive area, holes negative. The ring of
  // largest area is an outer one.
  std::vector<std::vector<Point>> rings(region.size());
  double largestArea = 0;
  for (size_t r = 0; r < region.size(); ++r) {
    rings[r].reserve(region[r].size());
    for (const ClipperLib::IntPoint& ip : region[r]) rings[r].push_back(scale.from(ip));
    const double a = polygonArea(rings[r]);
    if (std::fabs(a) > std::fabs(largestArea)) largestArea = a;
  }
  if (largestArea < 0)
    for (auto& ring : rings) std::reverse(ring.begin(), ring.end());
  // Each ring offset on one side only: out of the region to grow it, into it
  // to shrink it. Every loop winds as its ring does, so a point's winding
  // counts the pieces of the result that cover it (corners that turn away
  // add pieces wound against it), and the positive union is the answer.
  const Outliner ol(style, hw, grid.roundTol);
  ClipperLib::Paths loops;
  std::vector<Point> loop, dirs;
  for (const std::vector<Point>& ring : rings) {
    const size_t n = ring.size();
    if (n < 3) continue;
    dirs.resize(n);
    for (size_t i = 0; i < n; ++i) dirs[i] = Outliner::unit(ring[(i + 1) % n] - ring[i]);
    auto offset = [&](size_t seg) { return Outliner::perp(dirs[seg]) * hw; };
    loop.clear();
    if (distance < 0) {
      for (size_t i = 0; i < n; ++i) {
        const size_t prev = (i + n - 1) % n;
        ol.join(ring[i], dirs[prev], dirs[i], offset(prev), offset(i), false, true, &loop);
      }
    } else {
      for (size_t k = n; k-- > 0;) {
        const size_t prev = (k + n - 1) % n;
        ol.join(ring[k], -dirs[k], -dirs[prev], -offset(k), -offset(prev), false, false, &loop);
      }
      std::reverse(loop.begin(), loop.end());
    }
    ClipperLib::Path poly = toClipperPath(loop, scale);
    if (!poly.empty()) loops.push_back(std::move(poly));
  }
  // The grid mirrors shapes wider than tall, which turns every winding over.
  if (!unite(loops, scale.swapXY ? ClipperLib::pftNegative : ClipperLib::pftPositive, scale, &out)) {
    dst->reset();
    return false;
  }
  *dst = std::move(out);
  return true;
}

namespace {
std::atomic<bool> strokeCullingOn{true};

// How far out of its segments a stroke through m paints, in device pixels:
// half the width out to the miter limit (1.5 for square caps), plus a margin
// for anti-aliasing.
double strokeDeviceReach(const Matrix& m, const StrokeStyle& s) {
  const double w = s.isHairline() ? 1.0 : s.width * m.maxScale();
  double k = joinReachesMiter(s.join) ? std::max(1.0, s.miterLimit) : 1.0;
  if (s.cap == StrokeCap::Square) k = std::max(k, 1.5);
  return w * k / 2 + 2;
}

// The control hull of a segment from last through its n points to end.
Rect strokeSegmentHull(const std::vector<Point>& pts, size_t p, int n, Point last, Point end) {
  Rect hull = Rect::LTRB(last.x, last.y, last.x, last.y);
  auto add = [&](Point q) {
    hull.left = std::min(hull.left, q.x), hull.right = std::max(hull.right, q.x);
    hull.top = std::min(hull.top, q.y), hull.bottom = std::max(hull.bottom, q.y);
  };
  for (int i = 0; i < n; ++i) add(pts[p + size_t(i)]);
  add(end);
  return hull;
}

// That hull through m: m.mapRect(hull) where that is finite, and not finite
// where it is not (all the callers ask of one that is not). A matrix that
// only scales and moves maps each side on its own: a * x + 0 * y + e is
// a * x + e, up to the sign of a zero.
Rect strokeDeviceHull(const Matrix& m, const Rect& hull) {
  if (!m.isScaleTranslate()) return m.mapRect(hull);
  double l = m.a * hull.left + m.e, r = m.a * hull.right + m.e;
  double t = m.d * hull.top + m.f, b = m.d * hull.bottom + m.f;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  return Rect::LTRB(l, t, r, b);
}

// The point a curve's tangent leaves its start by (start) or arrives at
// its end from, as Cairo takes it: the first control apart from that end
// (a quad as the cubic the canvas hands Cairo). Only where the first
// drawing stroked it as a curve (Cairo strokes a curve that misses its
// clip as a line): one of its ends a or e lies inside that drawing's area.
// Not for conics, nor for controls too close to the end to tell after
// rounding. ctrl is the segment's first control point.
bool strokeCurveFace(Verb verb, const Point* ctrl, Point a, Point e, const Matrix& m, const Rect& area,
                     bool start, Point* out) {
  if (verb != Verb::Cubic && verb != Verb::Quad) return false;
  auto inside = [&](Point q) {
    const Point d = m.mapPoint(q);
    return d.x >= area.left && d.x <= area.right && d.y >= area.top && d.y <= area.bottom;
  };
  if (!inside(a) && !inside(e)) return false;
  Point c1, c2;
  if (verb == Verb::Cubic) {
    c1 = ctrl[0], c2 = ctrl[1];
  } else {
    const Point c = ctrl[0];
    c1 = a + (c - a) * (2.0 / 3.0), c2 = e + (c - e) * (2.0 / 3.0);
  }
  const Point end = start ? a : e;
  const Point order[3] = {start ? c1 : c2, start ? c2 : c1, start ? e : a};
  for (const Point q : order) {
    const Point dq = m.mapPoint(q), de = m.mapPoint(end);
    const double dist = std::hypot(dq.x - de.x, dq.y - de.y);
    if (dist > 1.0 / 64) {
      *out = q;
      return true;
    }
    if (!(q == end)) return false;  // too close to tell after rounding
  }
  return false;
}

// The sides of a quad's or cubic's curve, not of its control hull, that
// bridging marks (bits: 1 above, 2 below, 4 left, 8 right of clip): those on
// which its ends lie beyond reach (their joins and caps) and the curve
// between them beyond bodyReach. Cairo flattens a curve into points on it
// and strokes it half the width out of them (the fans at its sharp turns
// too), so nothing of such a curve's stroke but its ends' joins comes
// nearer. A curve bent far out of its line has a control hull much larger
// than its curve: the rows of a drawing drawn again meet its hull long
// before its stroke. 0 for other verbs.
uint8_t strokeCurveSides(Verb verb, const Point* ctrl, Point a, Point e, const Matrix& m, const Rect& clip,
                         double reach, double bodyReach) {
  if (verb != Verb::Cubic && verb != Verb::Quad) return 0;
  const Point p0 = m.mapPoint(a), p3 = m.mapPoint(e);
  const Rect ends = Rect::LTRB(std::min(p0.x, p3.x), std::min(p0.y, p3.y), std::max(p0.x, p3.x), std::max(p0.y, p3.y));
  Rect body = ends;
  auto add = [&](Point q) {
    body.left = std::min(body.left, q.x), body.right = std::max(body.right, q.x);
    body.top = std::min(body.top, q.y), body.bottom = std::max(body.bottom, q.y);
  };
  if (verb == Verb::Quad) {
    const Point p1 = m.mapPoint(ctrl[0]);
    auto at = [&](double t) {
      const double u = 1 - t;
      return p0 * (u * u) + p1 * (2 * u * t) + p3 * (t * t);
    };
    const double dx = p0.x - 2 * p1.x + p3.x, dy = p0.y - 2 * p1.y + p3.y;
    if (std::fabs(dx) > 1e-12) {
      const double t = (p0.x - p1.x) / dx;
      if (t > 0 && t < 1) add(at(t));
    }
    if (std::fabs(dy) > 1e-12) {
      const double t = (p0.y - p1.y) / dy;
      if (t > 0 && t < 1) add(at(t));
    }
  } else {
    const Point p1 = m.mapPoint(ctrl[0]), p2 = m.mapPoint(ctrl[1]);
    auto at = [&](double t) {
      const double u = 1 - t;
      return p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t);
    };
    // Where the derivative of one coordinate is 0: v'(t)/3 = qa t^2 + qb t + qc.
    auto extremes = [&](double v0, double v1, double v2, double v3) {
      const double qa = -v0 + 3 * v1 - 3 * v2 + v3, qb = 2 * (v0 - 2 * v1 + v2), qc = v1 - v0;
      if (std::fabs(qa) < 1e-12) {
        if (std::fabs(qb) > 1e-12) {
          const double t = -qc / qb;
          if (t > 0 && t < 1) add(at(t));
        }
        return;
      }
      const double disc = qb * qb - 4 * qa * qc;
      if (!(disc >= 0)) return;
      const double sq = std::sqrt(disc);
      for (const double t : {(-qb + sq) / (2 * qa), (-qb - sq) / (2 * qa)})
        if (t > 0 && t < 1) add(at(t));
    };
    extremes(p0.x, p1.x, p2.x, p3.x);
    extremes(p0.y, p1.y, p2.y, p3.y);
  }
  if (!ends.isFinite() || !body.isFinite()) return 0;
  return uint8_t((ends.bottom < clip.top - reach && body.bottom < clip.top - bodyReach ? 1 : 0) |
                 (ends.top > clip.bottom + reach && body.top > clip.bottom + bodyReach ? 2 : 0) |
                 (ends.right < clip.left - reach && body.right < clip.left - bodyReach ? 4 : 0) |
                 (ends.left > clip.right + reach && body.left > clip.right + bodyReach ? 8 : 0));
}

// How far out of a curve a stroke through m paints between its ends: half
// the width, plus the margin strokeDeviceReach takes.
double strokeDeviceBodyReach(const Matrix& m, const StrokeStyle& s) {
  const double w = s.isHairline() ? 1.0 : s.width * m.maxScale();
  return w / 2 + 2;
}

// Whether a curve whose stroke lies beyond the rows but whose control hull
// (device hull) reaches them can stand as it is at the end of a bridged run,
// meeting its neighbour with the face it met in the first drawing: Cairo
// strokes it as a curve under clip (its stroker takes a curve as a line
// only where the hull misses the clip grown by the style's farthest reach,
// half the width, out to the square cap's diagonal or the square root of two
// times the miter limit; here grown a pixel less), and did in the first
// drawing (an end inside drawnArea, as strokeCurveFace asks).
bool strokeCurveStands(const Rect& hull, Point a, Point e, const Matrix& m, const Rect& clip, const Rect& drawnArea,
                       const StrokeStyle& s) {
  auto inside = [&](Point q) {
    const Point d = m.mapPoint(q);
    return d.x >= drawnArea.left && d.x <= drawnArea.right && d.y >= drawnArea.top && d.y <= drawnArea.bottom;
  };
  if (!inside(a) && !inside(e)) return false;
  double k = s.cap == StrokeCap::Square ? std::numbers::sqrt2 / 2 : 0.5;
  if (joinReachesMiter(s.join))
    k = std::max(k, std::numbers::sqrt2 * (std::isfinite(s.miterLimit) && s.miterLimit >= 1 ? s.miterLimit : 1.0));
  // A hairline is stroked one device unit wide under no matrix.
  const double ex = s.isHairline() ? k : k * s.width * std::hypot(m.a, m.c);
  const double ey = s.isHairline() ? k : k * s.width * std::hypot(m.d, m.b);
  if (!std::isfinite(ex) || !std::isfinite(ey)) return false;
  return hull.right > clip.left - ex + 1 && hull.left < clip.right + ex - 1 && hull.bottom > clip.top - ey + 1 &&
         hull.top < clip.bottom + ey - 1;
}
}  // namespace

void setStrokeCulling(bool on) { strokeCullingOn.store(on, std::memory_order_relaxed); }
bool strokeCullingEnabled() { return strokeCullingOn.load(std::memory_order_relaxed); }

const Path* cullStrokeToClip(const Path& path, const Matrix& m, const Rect& clip, const StrokeStyle& s, Path* storage) {
  constexpr size_t kMinVerbs = 64;
  const auto& verbs = path.verbs();
  if (verbs.size() < kMinVerbs || clip.isEmpty()) return nullptr;
  const double reach = strokeDeviceReach(m, s);
  if (!std::isfinite(reach)) return nullptr;
  const Rect area = clip.outset(reach, reach);
  // A path lying wholly in the area keeps every segment: nothing to walk.
  {
    const Rect b = path.bounds();
    const Rect d = b.isFinite() ? strokeDeviceHull(m, b) : b;
    if (d.isFinite() && d.left >= area.left && d.right <= area.right && d.top >= area.top && d.bottom <= area.bottom)
      return nullptr;
  }
  const auto& pts = path.points();
  const auto& weights = path.conicWeights();
  // keep[v]: the drawing verb v (a closing verb: its closing line) can show.
  std::vector<uint8_t> keep(verbs.size(), 1);
  bool anyDropped = false;
  {
    size_t p = 0;
    Point start{}, last{};
    bool afterClose = false;
    for (size_t v = 0; v < verbs.size(); ++v) {
      const Verb verb = verbs[v];
      const int n = pointsForVerb(verb);
      if (verb == Verb::Move) {
        start = last = pts[p];
        afterClose = false;
      } else if (afterClose) {
        return nullptr;  // a contour without its own move: leave it to Cairo
      } else {
        const Point end = verb == Verb::Close ? start : pts[p + n - 1];
        const Rect d = strokeDeviceHull(m, strokeSegmentHull(pts, p, n, last, end));
        if (!d.isFinite()) return nullptr;
        if (d.left > area.right || d.right < area.left || d.top > area.bottom || d.bottom < area.top) {
          keep[v] = 0;
          anyDropped = true;
        }
        last = end;
        afterClose = verb == Verb::Close;
      }
      p += n;
    }
  }
  if (!anyDropped) return nullptr;
  // Verb and point offsets of each verb, to walk a contour from any segment.
  std::vector<size_t> firstPoint(verbs.size() + 1), firstWeight(verbs.size() + 1);
  for (size_t v = 0, p = 0, wi = 0; v <= verbs.size(); ++v) {
    firstPoint[v] = p, firstWeight[v] = wi;
    if (v == verbs.size()) break;
    p += pointsForVerb(verbs[v]);
    wi += verbs[v] == Verb::Conic;
  }
  storage->reset();
  storage->reserve(verbs.size(), pts.size());
  storage->setFillType(path.fillType());
  bool open = false;  // a run is being written
  auto segment = [&](size_t v, Point from, Point start) {
    if (!keep[v]) {
      open = false;
      return;
    }
    if (!open) storage->moveTo(from);
    open = true;
    const size_t p = firstPoint[v];
    switch (verbs[v]) {
      case Verb::Line: storage->lineTo(pts[p]); break;
      case Verb::Quad: storage->quadTo(pts[p], pts[p + 1]); break;
      case Verb::Conic: storage->conicTo(pts[p], pts[p + 1], weights[firstWeight[v]]); break;
      case Verb::Cubic: storage->cubicTo(pts[p], pts[p + 1], pts[p + 2]); break;
      case Verb::Close:
        if (!(from == start)) storage->lineTo(start);
        break;
      case Verb::Move: break;
    }
  };
  auto endPoint = [&](size_t v, Point start) {
    return verbs[v] == Verb::Close ? start : pts[firstPoint[v] + pointsForVerb(verbs[v]) - 1];
  };
  for (size_t v0 = 0; v0 < verbs.size();) {
    // One contour: [v0, v1), v0 its move.
    size_t v1 = v0 + 1;
    while (v1 < verbs.size() && verbs[v1] != Verb::Move) ++v1;
    if (verbs[v0] != Verb::Move) return nullptr;
    const Point start = pts[firstPoint[v0]];
    const bool closed = verbs[v1 - 1] == Verb::Close;
    bool all = true;
    for (size_t v = v0 + 1; v < v1; ++v) all = all && keep[v];
    open = false;
    if (all) {
      storage->moveTo(start);
      open = true;
      Point from = start;
      for (size_t v = v0 + 1; v < v1; ++v) {
        if (verbs[v] == Verb::Close) {
          storage->close();
        } else {
          segment(v, from, start);
          from = endPoint(v, start);
        }
      }
    } else if (!closed) {
      Point from = start;
      for (size_t v = v0 + 1; v < v1; ++v) {
        segment(v, from, start);
        from = endPoint(v, start);
      }
    } else {
      // Start after the first dropped segment and go round once.
      size_t first = v0 + 1;
      while (keep[first]) ++first;
      const size_t n = v1 - (v0 + 1);
      for (size_t i = 1; i <= n; ++i) {
        const size_t v = v0 + 1 + (first - (v0 + 1) + i) % n;
        const Point from = v == v0 + 1 ? start : endPoint(v - 1, start);
        segment(v, from, start);
      }
    }
    v0 = v1;
  }
  return storage;
}

const Path* bridgeStrokeOutsideClip(const Path& path, const Matrix& m, const Rect& clip, const Rect& drawnArea,
                                    const StrokeStyle& s, Path* storage) {
  const auto& verbs = path.verbs();
  if (verbs.empty() || clip.isEmpty() || !m.isFinite()) return nullptr;
  const double reach = strokeDeviceReach(m, s);
  if (!std::isfinite(reach)) return nullptr;
  const Rect area = clip.outset(reach, reach);
  const double bodyReach = strokeDeviceBodyReach(m, s);
  const auto& pts = path.points();
  const auto& weights = path.conicWeights();
  // Per verb: where its points start, its start and end point, and on which
  // sides of the area its device hull lies wholly (bits: above, below, left,
  // right; 0 for a segment that can show, and for moves), or, for a curve
  // whose hull reaches the area, on which its curve's stroke does
  // (strokeCurveSides), when it can stand as it is at a run's end
  // (kAsItself: it is written as it is there, and the run bridged past it).
  enum : uint8_t { kAbove = 1, kBelow = 2, kLeft = 4, kRight = 8, kSides = 15, kAsItself = 32 };
  const size_t nv = verbs.size();
  std::vector<uint8_t> side(nv, 0);
  std::vector<size_t> firstPoint(nv + 1), firstWeight(nv + 1);
  std::vector<Point> from(nv), to(nv);
  {
    size_t p = 0, wi = 0;
    Point start{}, last{};
    bool afterClose = false, open = false;
    for (size_t v = 0; v < nv; ++v) {
      firstPoint[v] = p, firstWeight[v] = wi;
      const Verb verb = verbs[v];
      const int n = pointsForVerb(verb);
      if (verb == Verb::Move) {
        start = last = pts[p];
        afterClose = false;
        open = true;
      } else if (afterClose || !open) {
        return nullptr;  // a contour without its own move: leave it to Cairo
      } else {
        const Point end = verb == Verb::Close ? start : pts[p + n - 1];
        const Rect d = strokeDeviceHull(m, strokeSegmentHull(pts, p, n, last, end));
        if (!d.isFinite()) return nullptr;
        side[v] = uint8_t((d.bottom < area.top ? kAbove : 0) | (d.top > area.bottom ? kBelow : 0) |
                          (d.right < area.left ? kLeft : 0) | (d.left > area.right ? kRight : 0));
        if (side[v] == 0) {
          const uint8_t curve = strokeCurveSides(verb, &pts[p], last, end, m, clip, reach, bodyReach);
          if (curve != 0 && strokeCurveStands(d, last, end, m, clip, drawnArea, s)) side[v] = curve | kAsItself;
        }
        from[v] = last, to[v] = end;
        last = end;
        afterClose = verb == Verb::Close;
      }
      p += n;
      wi += verb == Verb::Conic;
    }
    firstPoint[nv] = p, firstWeight[nv] = wi;
  }
  auto isLine = [&](size_t v) { return verbs[v] == Verb::Line || verbs[v] == Verb::Close; };
  storage->reset();
  storage->setFillType(path.fillType());
  bool bridged = false, keptBent = false;
  auto copy = [&](size_t v) {
    const size_t p = firstPoint[v];
    switch (verbs[v]) {
      case Verb::Move: storage->moveTo(pts[p]); break;
      case Verb::Line: storage->lineTo(pts[p]); break;
      case Verb::Quad: storage->quadTo(pts[p], pts[p + 1]); break;
      case Verb::Conic: storage->conicTo(pts[p], pts[p + 1], weights[firstWeight[v]]); break;
      case Verb::Cubic: storage->cubicTo(pts[p], pts[p + 1], pts[p + 2]); break;
      case Verb::Close: storage->close(); break;
    }
    if (verbs[v] == Verb::Move) return;
    if (!isLine(v)) {
      keptBent = true;
    } else {
      const Point a = m.mapPoint(from[v]), b = m.mapPoint(to[v]);
      if (std::fabs(b.x - a.x) >= 1 && std::fabs(b.y - a.y) >= 1) keptBent = true;
    }
  };
  auto curveFace = [&](size_t v, bool start, Point* out) {
    return strokeCurveFace(verbs[v], pts.data() + firstPoint[v], from[v], to[v], m, drawnArea, start, out);
  };
  for (size_t v = 0; v < nv;) {
    if (side[v] == 0) {
      copy(v++);
      continue;
    }
    // A run of segments on one side together: [v, r].
    uint8_t together = side[v] & kSides;
    size_t r = v;
    while (r + 1 < nv && side[r + 1] != 0 && (together & side[r + 1]) != 0) together &= side[++r];
    // Segments that can show must meet the faces they meet in the first
    // drawing: Cairo's edges of a segment follow the faces at its ends (a
    // miter's point ends the outer edge), and under a clip Cairo strokes a
    // curve that misses the clip as a line, which turns the face its
    // neighbour meets. So the run's first and last segments keep the faces
    // at their outer ends: a line stays, a curve becomes the line along its
    // end tangent (from its start to the control its tangent leaves by, from
    // the control its tangent arrives by to its end), and one line joins them.
    // A curve whose hull reaches the area stays as it is (its tangent's
    // control could lie inside): only its far end's join is another, and
    // that lies beyond reach with the end.
    auto stands = [&](size_t k) { return isLine(k) || (side[k] & kAsItself) != 0; };
    Point startTo{}, endFrom{};
    const bool firstFace = stands(v) || curveFace(v, true, &startTo);
    const bool lastFace = stands(r) || curveFace(r, false, &endFrom);
    if (!firstFace || !lastFace || (r == v && stands(v)) || (r == v + 1 && stands(v) && stands(r))) {
      for (size_t k = v; k <= r; ++k) copy(k);
      v = r + 1;
      continue;
    }
    if (stands(v))
      copy(v);
    else
      storage->lineTo(startTo);
    if (stands(r)) {
      if (r != v) {
        storage->lineTo(from[r]);
        copy(r);
      }
    } else {
      storage->lineTo(endFrom);
      storage->lineTo(to[r]);
    }
    bridged = true;
    v = r + 1;
  }
  if (!bridged || !keptBent) return nullptr;
  return storage;
}


namespace {
// Both of the above in turn, as the canvas once called them.
const Path* cullThenBridgeStroke(const Path& path, const Matrix& m, const Rect& cullArea, const Rect& clip,
                                 const StrokeStyle& s, Path* storage) {
  Path culled;
  const Path* p = cullStrokeToClip(path, m, cullArea, s, &culled);
  if (const Path* b = bridgeStrokeOutsideClip(p ? *p : path, m, clip, cullArea, s, storage)) return b;
  if (!p) return nullptr;
  *storage = std::move(culled);
  return storage;
}
}  // namespace

namespace {
// The one walk below looks at the verbs in runs of this many (the last run
// may be shorter): a run whose points' box lies wholly beyond the cull area,
// or wholly on the same sides of the rows inside it, is passed over at once.
constexpr size_t kStrokeRunVerbs = 64;
// A run whose verbs' sides differ: each verb's is in StrokeRuns::side.
constexpr uint8_t kStrokeRunMixed = 0x80;

// What a thread keeps from one call to the next: the runs of the last verbs
// it was given (the bands of a frame share them, and so do the frames of a
// drag that only moves points), and room for each call's sides. Two are
// kept, the one used last and the one before: a frame strokes the dragged
// path and another long one (a page margin's dashes) in each run of rows,
// and one alone was made again at every call.
struct StrokeRuns {
  std::vector<Verb> verbs;  // the verbs the runs were made for
  bool openOnly = false;    // each contour a move and drawing verbs, no close
  // Per run and one past the last: where its verbs' points and weights start.
  std::vector<size_t> point, weight;
  // Per run: one past the index of its last move (0: it has none).
  std::vector<size_t> lastMove;
  std::vector<Rect> box;      // per run: the box of its points
  std::vector<uint8_t> kind;  // per run: its verbs' sides, or kStrokeRunMixed
  std::vector<uint8_t> side;  // per verb, for the verbs of mixed runs
};

StrokeRuns& strokeRunsFor(const std::vector<Verb>& verbs) {
  thread_local StrokeRuns kept[2];
  thread_local size_t last = 0;
  if (kept[last].verbs == verbs) return kept[last];
  last ^= 1;
  StrokeRuns& runs = kept[last];
  if (runs.verbs == verbs) return runs;
  const size_t nv = verbs.size(), nr = (nv + kStrokeRunVerbs - 1) / kStrokeRunVerbs;
  runs.verbs = verbs;
  runs.openOnly = nv > 0 && verbs[0] == Verb::Move && verbs[nv - 1] != Verb::Move;
  runs.point.assign(nr + 1, 0);
  runs.weight.assign(nr + 1, 0);
  runs.lastMove.assign(nr, 0);
  size_t p = 0, w = 0;
  for (size_t v = 0; v < nv; ++v) {
    const size_t j = v / kStrokeRunVerbs;
    if (v % kStrokeRunVerbs == 0) runs.point[j] = p, runs.weight[j] = w;
    const Verb verb = verbs[v];
    if (verb == Verb::Close || (verb == Verb::Move && v > 0 && verbs[v - 1] == Verb::Move)) runs.openOnly = false;
    if (verb == Verb::Move) runs.lastMove[j] = v + 1;
    p += size_t(pointsForVerb(verb));
    w += verb == Verb::Conic;
  }
  runs.point[nr] = p, runs.weight[nr] = w;
  return runs;
}
}  // namespace

const Path* cullAndBridgeStroke(const Path& path, const Matrix& m, const Rect& cullArea, const Rect& clip,
                                const StrokeStyle& s, Path* storage) {
  constexpr size_t kMinVerbs = 64;  // as cullStrokeToClip
  constexpr size_t K = kStrokeRunVerbs;
  const auto& verbs = path.verbs();
  const size_t nv = verbs.size();
  if (nv < kMinVerbs || cullArea.isEmpty() || clip.isEmpty() || !m.isFinite())
    return cullThenBridgeStroke(path, m, cullArea, clip, s, storage);
  const double reach = strokeDeviceReach(m, s);
  if (!std::isfinite(reach)) return nullptr;  // neither culls nor bridges
  // Only open contours, each a move and at least one drawing verb: the
  // culled path is then the runs of kept segments, each a move to its first
  // segment's start and the segments as they are, and a segment's start is
  // the point before its own.
  StrokeRuns& R = strokeRunsFor(verbs);
  if (!R.openOnly) return cullThenBridgeStroke(path, m, cullArea, clip, s, storage);
  const Rect cullBy = cullArea.outset(reach, reach), bridgeBy = clip.outset(reach, reach);
  const double bodyReach = strokeDeviceBodyReach(m, s);
  const auto& pts = path.points();
  const auto& weights = path.conicWeights();
  const size_t nr = R.point.size() - 1;
  // Per verb: its device hull's sides against the rows (as
  // bridgeStrokeOutsideClip marks them), or kDropped where it lies beyond
  // the cull area (as cullStrokeToClip drops it), with its curve's sides
  // where it can stand as it is at a run's end (kAsItself). Moves have none.
  enum : uint8_t { kAbove = 1, kBelow = 2, kLeft = 4, kRight = 8, kSides = 15, kDropped = 16, kAsItself = 32 };
  auto sideOf = [&](const Rect& d) -> uint8_t {
    if (d.left > cullBy.right || d.right < cullBy.left || d.top > cullBy.bottom || d.bottom < cullBy.top)
      return kDropped;
    return uint8_t((d.bottom < bridgeBy.top ? kAbove : 0) | (d.top > bridgeBy.bottom ? kBelow : 0) |
                   (d.right < bridgeBy.left ? kLeft : 0) | (d.left > bridgeBy.right ? kRight : 0));
  };
  // A run's box holds every point its verbs' hulls are made of (the point
  // before its first verb too). Mapped by m it holds each of their device
  // hulls, in floating point as well: each side of a mapped point rounds
  // monotonically in each coordinate. So where the run's device box is
  // finite so is every hull in it, and where the box lies beyond the cull
  // area, or beyond a side of the rows or not, so does every hull. Points
  // that are not all finite leave every verb to be measured on its own (a
  // hull's minimum passes over a point that is not a number).
  R.kind.resize(nr);
  R.side.resize(nv);
  bool allFinite = true;
  R.box.resize(nr);
  for (size_t j = 0; j < nr; ++j) {
    const size_t lo = j ? R.point[j] - 1 : 0, hi = R.point[j + 1];
#if defined(__SSE2__)
    // Both coordinates at once: minpd and maxpd are x < l ? x : l and
    // x > r ? x : r, and q - q is 0 for a finite q and not a number
    // otherwise, which stays in the sum.
    static_assert(sizeof(Point) == 2 * sizeof(double));
    __m128d low = _mm_loadu_pd(&pts[lo].x), high = low, nan = _mm_setzero_pd();
    for (size_t i = lo; i < hi; ++i) {
      const __m128d q = _mm_loadu_pd(&pts[i].x);
      low = _mm_min_pd(q, low), high = _mm_max_pd(q, high);
      nan = _mm_add_pd(nan, _mm_sub_pd(q, q));
    }
    alignas(16) double lt[2], rb[2], z[2];
    _mm_store_pd(lt, low), _mm_store_pd(rb, high), _mm_store_pd(z, nan);
    const bool bad = !(z[0] == 0) || !(z[1] == 0);
    const double l = lt[0], t = lt[1], r = rb[0], b = rb[1];
#else
    double l = pts[lo].x, r = l, t = pts[lo].y, b = t;
    bool bad = false;
    for (size_t i = lo; i < hi; ++i) {
      const double x = pts[i].x, y = pts[i].y;
      l = x < l ? x : l, r = x > r ? x : r;
      t = y < t ? y : t, b = y > b ? y : b;
      bad |= !(x - x == 0) | !(y - y == 0);
    }
#endif
    allFinite = allFinite && !bad;
    R.box[j] = Rect::LTRB(l, t, r, b);
  }
  bool anyDropped = false;
  const bool scaleMove = m.isScaleTranslate();
  for (size_t j = 0; j < nr; ++j) {
    uint8_t kind = kStrokeRunMixed;
    const Rect d = allFinite ? strokeDeviceHull(m, R.box[j]) : Rect();
    const bool finiteBox = allFinite && d.isFinite();
    if (finiteBox) {
      if (d.left > cullBy.right || d.right < cullBy.left || d.top > cullBy.bottom || d.bottom < cullBy.top) {
        kind = kDropped;
      } else if (d.left >= cullBy.left && d.right <= cullBy.right && d.top >= cullBy.top &&
                 d.bottom <= cullBy.bottom) {
        // None is dropped; each side of the rows is every verb's or none's.
        const bool above = d.bottom < bridgeBy.top, below = d.top > bridgeBy.bottom;
        const bool left = d.right < bridgeBy.left, right = d.left > bridgeBy.right;
        if ((above || d.top >= bridgeBy.top) && (below || d.bottom <= bridgeBy.bottom) &&
            (left || d.left >= bridgeBy.left) && (right || d.right <= bridgeBy.right))
          kind = uint8_t((above ? kAbove : 0) | (below ? kBelow : 0) | (left ? kLeft : 0) | (right ? kRight : 0));
      }
    }
    R.kind[j] = kind;
    if (kind == kDropped) anyDropped = true;
    if (kind != kStrokeRunMixed) continue;
    size_t p = R.point[j];
    for (size_t v = j * K, e = std::min(v + K, nv); v < e; ++v) {
      const Verb verb = verbs[v];
      const size_t n = size_t(pointsForVerb(verb));
      if (verb == Verb::Move) {
        R.side[v] = 0;
        p += n;
        continue;
      }
      const Point last = pts[p - 1], end = pts[p + n - 1];
      Rect h;
      if (verb == Verb::Line && scaleMove) {
        // The lines of an outline, most of a long path's verbs: the hull of
        // its two ends mapped as strokeDeviceHull maps it, inline.
        double hl = m.a * std::min(last.x, end.x) + m.e, hr = m.a * std::max(last.x, end.x) + m.e;
        double ht = m.d * std::min(last.y, end.y) + m.f, hb = m.d * std::max(last.y, end.y) + m.f;
        if (hl > hr) std::swap(hl, hr);
        if (ht > hb) std::swap(ht, hb);
        h = Rect::LTRB(hl, ht, hr, hb);
      } else {
        // A line's hull is its two ends (strokeSegmentHull's, taken at once).
        h = strokeDeviceHull(m, verb == Verb::Line ? Rect::LTRB(std::min(last.x, end.x), std::min(last.y, end.y),
                                                                std::max(last.x, end.x), std::max(last.y, end.y))
                                                   : strokeSegmentHull(pts, p, int(n), last, end));
      }
      if (!finiteBox && !h.isFinite()) return nullptr;  // neither culls nor bridges
      uint8_t sd = sideOf(h);
      // (A run wholly inside the rows' reach has every point there: no
      // curve's ends lie beyond it, so only these are asked.)
      if (sd == 0 && (verb == Verb::Cubic || verb == Verb::Quad)) {
        const uint8_t curve = strokeCurveSides(verb, &pts[p], last, end, m, clip, reach, bodyReach);
        if (curve != 0 && strokeCurveStands(h, last, end, m, clip, cullArea, s)) sd = curve | kAsItself;
      }
      R.side[v] = sd;
      anyDropped = anyDropped || sd == kDropped;
      p += n;
    }
  }
  auto sideAt = [&](size_t v) {
    const uint8_t k = R.kind[v / K];
    return k == kStrokeRunMixed ? R.side[v] : k;
  };
  // The verbs are walked in order with where each one's points and weight
  // start (At): a drawing verb starts from the point before its own.
  struct At {
    size_t p = 0, w = 0;
  };
  auto next = [&](size_t v, At a) {
    a.p += size_t(pointsForVerb(verbs[v]));
    a.w += verbs[v] == Verb::Conic;
    return a;
  };
  // Past a run of dropped verbs: to the start of the next run.
  auto pastRun = [&](size_t j, size_t* v, At* a) {
    *v = std::min((j + 1) * K, nv);
    *a = At{R.point[j + 1], R.weight[j + 1]};
  };
  auto fromOf = [&](At a) { return pts[a.p - 1]; };
  auto toOf = [&](size_t v, At a) { return pts[a.p + size_t(pointsForVerb(verbs[v])) - 1]; };
  auto isLine = [&](size_t v) { return verbs[v] == Verb::Line; };
  auto segment = [&](size_t v, At a) {
    const size_t p = a.p;
    switch (verbs[v]) {
      case Verb::Line: storage->lineTo(pts[p]); break;
      case Verb::Quad: storage->quadTo(pts[p], pts[p + 1]); break;
      case Verb::Conic: storage->conicTo(pts[p], pts[p + 1], weights[a.w]); break;
      case Verb::Cubic: storage->cubicTo(pts[p], pts[p + 1], pts[p + 2]); break;
      case Verb::Move:
      case Verb::Close: break;
    }
  };
  // The culled path, as cullStrokeToClip writes it.
  auto writeCulled = [&] {
    storage->reset();
    storage->reserve(nv, pts.size());
    storage->setFillType(path.fillType());
    bool open = false;
    At a;
    for (size_t v = 0; v < nv;) {
      if (R.kind[v / K] == kDropped) {
        open = false;
        pastRun(v / K, &v, &a);
        continue;
      }
      if (verbs[v] == Verb::Move || sideAt(v) == kDropped) {
        open = false;
      } else {
        if (!open) storage->moveTo(fromOf(a));
        open = true;
        segment(v, a);
      }
      a = next(v, a);
      ++v;
    }
    return storage;
  };
  // Bridged as bridgeStrokeOutsideClip bridges that culled path: its moves
  // start the runs of kept segments, and each segment keeps its sides.
  storage->reset();
  storage->setFillType(path.fillType());
  bool bridged = false, keptBent = false;
  auto copy = [&](size_t v, At a) {
    segment(v, a);
    if (!isLine(v)) {
      keptBent = true;
    } else {
      const Point from = m.mapPoint(fromOf(a)), to = m.mapPoint(toOf(v, a));
      if (std::fabs(to.x - from.x) >= 1 && std::fabs(to.y - from.y) >= 1) keptBent = true;
    }
  };
  auto curveFace = [&](size_t v, At at, bool start, Point* out) {
    return strokeCurveFace(verbs[v], pts.data() + at.p, fromOf(at), toOf(v, at), m, cullArea, start, out);
  };
  bool open = false;
  At a;
  for (size_t v = 0; v < nv;) {
    if (R.kind[v / K] == kDropped) {
      open = false;
      pastRun(v / K, &v, &a);
      continue;
    }
    const uint8_t sv = sideAt(v);
    if (verbs[v] == Verb::Move || sv == kDropped) {
      open = false;
      a = next(v, a);
      ++v;
      continue;
    }
    if (!open) storage->moveTo(fromOf(a));
    open = true;
    if (sv == 0) {
      copy(v, a);
      a = next(v, a);
      ++v;
      continue;
    }
    uint8_t together = sv & kSides;
    size_t r = v;
    At ar = a;  // where r's points start
    while (r + 1 < nv && verbs[r + 1] != Verb::Move) {
      const size_t j = (r + 1) / K;
      const uint8_t k = R.kind[j];
      if (k != kStrokeRunMixed && k != 0 && k != kDropped && R.lastMove[j] <= r + 1 && (together & k) != 0) {
        // The rest of a run whose verbs all lie on these sides, none a move:
        // all of it goes along.
        r = std::min((j + 1) * K, nv) - 1;
        together &= k;
        ar = At{R.point[j + 1] - size_t(pointsForVerb(verbs[r])), R.weight[j + 1] - (verbs[r] == Verb::Conic)};
        continue;
      }
      const uint8_t sn = sideAt(r + 1);
      if (sn == 0 || sn == kDropped || (together & sn) == 0) break;
      ar = next(r, ar);
      together &= sn;
      ++r;
    }
    auto stands = [&](size_t k) { return isLine(k) || (sideAt(k) & kAsItself) != 0; };
    Point startTo{}, endFrom{};
    const bool firstFace = stands(v) || curveFace(v, a, true, &startTo);
    const bool lastFace = stands(r) || curveFace(r, ar, false, &endFrom);
    if (!firstFace || !lastFace || (r == v && stands(v)) || (r == v + 1 && stands(v) && stands(r))) {
      for (size_t k = v; k <= r; a = next(k, a), ++k) copy(k, a);
      v = r + 1;
      continue;
    }
    if (stands(v))
      copy(v, a);
    else
      storage->lineTo(startTo);
    if (stands(r)) {
      if (r != v) {
        storage->lineTo(fromOf(ar));
        copy(r, ar);
      }
    } else {
      storage->lineTo(endFrom);
      storage->lineTo(toOf(r, ar));
    }
    bridged = true;
    a = next(r, ar);
    v = r + 1;
  }
  if (bridged && keptBent) return storage;
  if (!anyDropped) return nullptr;
  return writeCulled();
}

}  // namespace gfx
