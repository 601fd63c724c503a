#include "gfx/path_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include <2geom/bezier-curve.h>
#include <2geom/intersection-graph.h>
#include <2geom/path.h>
#include <2geom/pathvector.h>

#include "gfx/clipper_bridge.h"
#include "gfx/path_internal.h"

namespace gfx {

namespace {

using namespace detail;

// Bounds that also count paths of zero area (a line has empty bounds).
void growBounds(const Path& p, Rect* r, bool* any) {
  if (p.countPoints() == 0) return;
  Rect b = p.bounds();
  if (!*any) {
    *r = b;
    *any = true;
  } else {
    r->joinPoint({b.left, b.top});
    r->joinPoint({b.right, b.bottom});
  }
}

// What to ask Clipper for, given the operation and which operands are inverse.
struct Plan {
  ClipperLib::ClipType type;
  bool swap;     // run with two as the subject
  bool inverse;  // the answer is the outside of Clipper's result
};

Plan planFor(PathOp op, bool inv1, bool inv2) {
  using namespace ClipperLib;
  if (op == PathOp::ReverseDifference) {
    Plan p = planFor(PathOp::Difference, inv2, inv1);
    p.swap = !p.swap;
    return p;
  }
  // A, B: the operands' own regions; the operands are A or not-A, B or not-B.
  switch (op) {
    case PathOp::Union:
      if (!inv1 && !inv2) return {ctUnion, false, false};
      if (inv1 && !inv2) return {ctDifference, false, true};  // not(A - B)
      if (!inv1 && inv2) return {ctDifference, true, true};   // not(B - A)
      return {ctIntersection, false, true};                   // not(A and B)
    case PathOp::Intersect:
      if (!inv1 && !inv2) return {ctIntersection, false, false};
      if (inv1 && !inv2) return {ctDifference, true, false};  // B - A
      if (!inv1 && inv2) return {ctDifference, false, false};  // A - B
      return {ctUnion, false, true};                           // not(A or B)
    case PathOp::Difference:
      if (!inv1 && !inv2) return {ctDifference, false, false};
      if (inv1 && !inv2) return {ctUnion, false, true};          // not A and not B
      if (!inv1 && inv2) return {ctIntersection, false, false};  // A and B
      return {ctDifference, true, false};                        // B - A
    case PathOp::XOR:
    default:
      return {ctXor, false, inv1 != inv2};
  }
}

// Grid units the smallest contour must span for its shape to survive.
constexpr double kMinGridFeature = 256;

// The smaller side of the bounds of the smallest contour that has area; infinity
// when no contour has any.
double smallestFeature(const std::vector<FlatContour>& flat) {
  double best = std::numeric_limits<double>::infinity();
  for (const FlatContour& f : flat) {
    if (f.pts.size() < 3) continue;
    Rect b{f.pts[0].x, f.pts[0].y, f.pts[0].x, f.pts[0].y};
    for (const Point& p : f.pts) b.joinPoint(p);
    double side = std::min(b.width(), b.height());
    if (side > 0) best = std::min(best, side);
  }
  return best;
}

// How much coarser than an answer's flattening the polygon pass may be when
// it only checks a curved answer: the check compares areas within a budget
// that grows with the same factor.
constexpr double kCheckCoarseness = 4;

// The polygon answer, the operands flattened at booleanTolerance times coarseness.
bool clipperOp(const Path& one, const Path& two, PathOp op, Path* result, double coarseness = 1) {
  Rect bounds;
  bool any = false;
  growBounds(one, &bounds, &any);
  growBounds(two, &bounds, &any);
  const Plan plan = planFor(op, one.isInverseFillType(), two.isInverseFillType());
  Path out;
  out.setFillType(plan.inverse ? FillType::InverseWinding : FillType::Winding);
  if (!any) {
    *result = std::move(out);
    return true;
  }
  const double tol = booleanTolerance(bounds) * coarseness;
  std::vector<FlatContour> flatS, flatC;
  const Path& s = plan.swap ? two : one;
  const Path& c = plan.swap ? one : two;
  flatten(s, tol, &flatS);
  flatten(c, tol, &flatC);
  ClipperScale scale;
  if (!scale.init(bounds)) return false;
  // The integer grid spans the combined bounds. When a contour with area is
  // small beside the other operand's extent, use Clipper's wide range so its
  // shape survives (a span of up to about 1e15 to 1, near the limit of double
  // precision itself).
  const double feature = std::min(smallestFeature(flatS), smallestFeature(flatC));
  if (feature < std::numeric_limits<double>::infinity() && feature * scale.scale < kMinGridFeature) {
    ClipperScale fine;
    if (fine.init(bounds, feature / kMinGridFeature)) scale = fine;
  }
  ClipperLib::Paths subj, clip;
  toClipper(flatS, scale, &subj);
  toClipper(flatC, scale, &clip);
  if (subj.empty() && clip.empty()) {
    *result = std::move(out);
    return true;
  }
  try {
    ClipperLib::Clipper clipper;
    bool added = clipper.AddPaths(subj, ClipperLib::ptSubject, true);
    added = clipper.AddPaths(clip, ClipperLib::ptClip, true) || added;
    ClipperLib::Paths sol;
    // Nothing with area on either side: the answer is empty (or everything).
    if (added && !clipper.Execute(plan.type, sol, clipperFill(s), clipperFill(c))) return false;
    fromClipper(sol, scale, &out);
  } catch (const std::exception&) {
    return false;
  }
  *result = std::move(out);
  return true;
}

// ---- curves kept through the curve engine

bool hasCurves(const Path& p) {
  for (Verb v : p.verbs())
    if (v == Verb::Quad || v == Verb::Conic || v == Verb::Cubic) return true;
  return false;
}

// Every contour closed (as filling closes it); conics become quads.
Geom::PathVector toGeom(const Path& p, const Matrix& m, double conicTolerance) {
  Geom::PathVector pv;
  std::vector<Contour> contours;
  extractContours(p, true, &contours);
  std::vector<Point> quads;
  for (const Contour& c : contours) {
    const Point s = m.mapPoint(c.start);
    Geom::Path gp(Geom::Point(s.x, s.y));
    Point cur = s;
    auto line = [&](Point to) {
      if (to == cur) return;
      gp.appendNew<Geom::LineSegment>(Geom::Point(to.x, to.y));
      cur = to;
    };
    auto quad = [&](Point c1, Point to) {
      if (to == cur && c1 == cur) return;
      gp.appendNew<Geom::QuadraticBezier>(Geom::Point(c1.x, c1.y), Geom::Point(to.x, to.y));
      cur = to;
    };
    for (const Segment& seg : c.segs) {
      Point q[4];
      for (int i = 0; i < 4; ++i) q[i] = m.mapPoint(seg.p[i]);
      switch (seg.verb) {
        case Verb::Line: line(q[1]); break;
        case Verb::Quad: quad(q[1], q[2]); break;
        case Verb::Conic:
          quads.clear();
          Path::conicToQuads(q[0], q[1], q[2], seg.weight, conicTolerance, &quads);
          for (size_t i = 0; i + 1 < quads.size(); i += 2) quad(quads[i], quads[i + 1]);
          break;
        case Verb::Cubic:
          if (q[3] == cur && q[1] == cur && q[2] == cur) break;
          gp.appendNew<Geom::CubicBezier>(Geom::Point(q[1].x, q[1].y), Geom::Point(q[2].x, q[2].y),
                                          Geom::Point(q[3].x, q[3].y));
          cur = q[3];
          break;
        default: break;
      }
    }
    if (gp.empty()) continue;
    gp.close(true);
    pv.push_back(gp);
  }
  return pv;
}

bool fromGeom(const Geom::PathVector& pv, const Matrix& m, Path* out) {
  auto pt = [&](const Geom::Point& g) { return m.mapPoint({g[Geom::X], g[Geom::Y]}); };
  for (const Geom::Path& gp : pv) {
    if (gp.empty()) continue;
    out->moveTo(pt(gp.initialPoint()));
    for (size_t i = 0; i < gp.size_default(); ++i) {
      const Geom::Curve& c = gp[i];
      if (auto* l = dynamic_cast<const Geom::LineSegment*>(&c)) {
        out->lineTo(pt((*l)[1]));
      } else if (auto* q = dynamic_cast<const Geom::QuadraticBezier*>(&c)) {
        out->quadTo(pt((*q)[1]), pt((*q)[2]));
      } else if (auto* cb = dynamic_cast<const Geom::CubicBezier*>(&c)) {
        out->cubicTo(pt((*cb)[1]), pt((*cb)[2]), pt((*cb)[3]));
      } else {
        return false;  // a curve kind we never hand over
      }
    }
    out->close();
  }
  return out->isFinite();
}

// Appends the contour to out, walked backwards.
void appendReversed(const Contour& c, Path* out) {
  if (c.segs.empty()) return;
  out->moveTo(c.segs.back().end());
  for (size_t i = c.segs.size(); i-- > 0;) {
    const Segment& s = c.segs[i];
    switch (s.verb) {
      case Verb::Line: out->lineTo(s.p[0]); break;
      case Verb::Quad: out->quadTo(s.p[1], s.p[0]); break;
      case Verb::Conic: out->conicTo(s.p[1], s.p[0], s.weight); break;
      case Verb::Cubic: out->cubicTo(s.p[2], s.p[1], s.p[0]); break;
      default: break;
    }
  }
  out->close();
}

// Winds each contour by its nesting depth (outermost positive, holes
// negative, islands in holes positive again), so that the non-zero rule
// reads the contours as the even-odd rule does. Contours must not cross.
// flatOut, when given, receives the result's contours flattened within tol.
bool orientByNesting(const Path& in, double tol, Path* out, std::vector<FlatContour>* flatOut = nullptr) {
  std::vector<Contour> contours;
  extractContours(in, true, &contours);
  if (contours.size() > 500) return false;  // quadratic below; leave it to the polygons
  // One polygon per contour, in the same order (flattening walks the
  // contours as extraction does).
  std::vector<FlatContour> flat;
  flatten(in, tol, &flat);
  if (flat.size() != contours.size()) return false;
  std::vector<std::vector<Point>> polys;
  polys.reserve(flat.size());
  for (FlatContour& f : flat) polys.push_back(std::move(f.pts));
  auto inside = [](const std::vector<Point>& poly, Point p) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      const Point a = poly[i], b = poly[j];
      if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
  };
  Path result;
  if (flatOut) flatOut->clear();
  for (size_t i = 0; i < contours.size(); ++i) {
    const double area = polygonArea(polys[i]);
    if (area == 0 || polys[i].size() < 3) continue;
    // A point just inside the contour, near its first edge: vertices may be
    // shared with the contour around it.
    const Point a = polys[i][0], b = polys[i][1];
    const Point mid = (a + b) * 0.5;
    Point normal{-(b - a).y, (b - a).x};
    normal = normal * ((area > 0 ? 1 : -1) * tol * 1e-3 / std::max(normal.length(), 1e-300));
    const Point probe = mid + normal;
    int depth = 0;
    for (size_t j = 0; j < contours.size(); ++j)
      if (j != i && polys[j].size() >= 3 && inside(polys[j], probe)) ++depth;
    const bool wantPositive = depth % 2 == 0;
    const bool kept = (area > 0) == wantPositive;
    if (kept) {
      result.moveTo(contours[i].start);
      for (const Segment& s : contours[i].segs) s.appendRange(0, 1, &result);
      result.close();
    } else {
      appendReversed(contours[i], &result);
    }
    if (flatOut) {
      FlatContour f;
      f.pts = polys[i];
      if (!kept) std::reverse(f.pts.begin(), f.pts.end());
      f.closed = f.drawn = true;
      flatOut->push_back(std::move(f));
    }
  }
  result.setFillType(in.fillType());
  *out = std::move(result);
  return true;
}

// The curve engine's answer for the plan, or false. It reads each operand
// with the even-odd rule, so the caller checks the answer; flat receives the
// answer flattened within booleanTolerance(bounds).
bool curveOp(const Path& one, const Path& two, const Plan& plan, const Rect& bounds, Path* out,
             std::vector<FlatContour>* flat) {
  // Work near unit size around the origin: the engine's tolerances are absolute.
  const double size = std::max(bounds.width(), bounds.height());
  if (!(size > 0) || !std::isfinite(size)) return false;
  int e = 0;
  std::frexp(1000 / size, &e);
  const double k = std::ldexp(1.0, e);
  const Point c = bounds.center();
  const Matrix toUnit = Matrix::Scale(k, k) * Matrix::Translate(-c.x, -c.y);
  const Matrix back = Matrix::Translate(c.x, c.y) * Matrix::Scale(1 / k, 1 / k);
  try {
    const Path& s = plan.swap ? two : one;
    const Path& t = plan.swap ? one : two;
    Geom::PathVector a = toGeom(s, toUnit, 1e-3), b = toGeom(t, toUnit, 1e-3);
    Geom::PathIntersectionGraph graph(a, b);
    if (!graph.valid()) return false;
    Geom::PathVector r;
    switch (plan.type) {
      case ClipperLib::ctUnion: r = graph.getUnion(); break;
      case ClipperLib::ctIntersection: r = graph.getIntersection(); break;
      case ClipperLib::ctDifference: r = graph.getAminusB(); break;
      case ClipperLib::ctXor: r = graph.getXOR(); break;
    }
    Path p;
    if (!fromGeom(r, back, &p)) return false;
    if (!orientByNesting(p, booleanTolerance(bounds), &p, flat)) return false;
    p.setFillType(plan.inverse ? FillType::InverseWinding : FillType::Winding);
    *out = std::move(p);
    return true;
  } catch (...) {
    return false;
  }
}

// Edges of the contours, in order, each with its contour.
struct FlatEdge {
  Point a, b;
  double lo, hi;  // extent along x
  uint32_t contour, index, count;
};

// True when no two edges cross at a point inside both (edges may touch at
// their ends, as the pieces of a result do where the operands cross) and no
// edge runs along another. Work beyond a budget linear in the edges answers
// false, which sends the caller to the polygon answer.
bool noCrossings(const std::vector<FlatContour>& flat) {
  std::vector<FlatEdge> edges;
  size_t total = 0;
  for (const FlatContour& f : flat) total += f.pts.size();
  edges.reserve(total);
  for (uint32_t c = 0; c < flat.size(); ++c) {
    const auto& pts = flat[c].pts;
    const uint32_t n = static_cast<uint32_t>(pts.size());
    if (n < 2) continue;
    for (uint32_t i = 0; i < n; ++i) {
      const Point a = pts[i], b = pts[(i + 1) % n];
      if (a == b) continue;
      edges.push_back({a, b, std::min(a.x, b.x), std::max(a.x, b.x), c, i, n});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const FlatEdge& p, const FlatEdge& q) { return p.lo < q.lo; });
  size_t budget = 64 * edges.size() + 4096;
  for (size_t i = 0; i < edges.size(); ++i) {
    const FlatEdge& p = edges[i];
    const double plo = std::min(p.a.y, p.b.y), phi = std::max(p.a.y, p.b.y);
    const Point pd = p.b - p.a;
    for (size_t j = i + 1; j < edges.size() && edges[j].lo <= p.hi; ++j) {
      if (budget-- == 0) return false;
      const FlatEdge& q = edges[j];
      if (std::max(q.a.y, q.b.y) < plo || std::min(q.a.y, q.b.y) > phi) continue;
      const bool adjacent = p.contour == q.contour && ((p.index + 1) % p.count == q.index || (q.index + 1) % q.count == p.index);
      const Point qd = q.b - q.a;
      const double d1 = Point::cross(pd, q.a - p.a), d2 = Point::cross(pd, q.b - p.a);
      const double d3 = Point::cross(qd, p.a - q.a), d4 = Point::cross(qd, p.b - q.a);
      if (d1 == 0 && d2 == 0) {
        // On one line: running along each other is an overlap, meeting at an end is not.
        const double t0 = Point::dot(q.a - p.a, pd), t1 = Point::dot(q.b - p.a, pd), len = Point::dot(pd, pd);
        if (std::max(t0, t1) > 0 && std::min(t0, t1) < len && !adjacent) return false;
        if (adjacent && Point::dot(pd, qd) < 0) return false;  // folding back onto itself
        continue;
      }
      if (adjacent) continue;
      if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return false;
    }
  }
  return true;
}

// |signed area| and length of the contours.
void measure(const std::vector<FlatContour>& flat, double* area, double* length) {
  double a = 0, len = 0;
  for (const FlatContour& f : flat) {
    a += polygonArea(f.pts);
    for (size_t i = 0; i < f.pts.size(); ++i) {
      const Point d = f.pts[(i + 1) % f.pts.size()] - f.pts[i];
      len += std::sqrt(d.x * d.x + d.y * d.y);
    }
  }
  *area = std::fabs(a);
  *length = len;
}

// True when the curved answer, flattened within tol (flatC), encloses the
// polygon answer's area, up to the slivers that flattening within checkTol
// leaves along the outline. Its contours must not cross (noCrossings), so
// that, wound by nesting, both fill rules read it alike. The polygon answer's
// contours do not overlap, so its signed area is its area.
bool areaAgrees(const std::vector<FlatContour>& flatC, const Path& polygons, const Rect& bounds, double checkTol) {
  std::vector<FlatContour> flatP;
  flatten(polygons, checkTol, &flatP);
  double areaC = 0, lenC = 0, areaP = 0, lenP = 0;
  measure(flatC, &areaC, &lenC);
  measure(flatP, &areaP, &lenP);
  const double size = std::max(bounds.width(), bounds.height());
  const double allowed = 4 * checkTol * std::max(lenC, lenP) + 1e-12 * size * size;
  return std::fabs(areaC - areaP) <= allowed;
}

// True when the curved answer covers what the polygon answer covers: its
// contours, flattened within tol, do not cross one another and it encloses
// the polygon answer's area (areaAgrees).
bool agrees(const Path& curved, const Path& polygons, const Rect& bounds, double tol, double checkTol) {
  std::vector<FlatContour> flatC;
  flatten(curved, tol, &flatC);
  if (!noCrossings(flatC)) return false;
  return areaAgrees(flatC, polygons, bounds, checkTol);
}

// Whether a point covered (or not) by each operand lies in the answer.
bool inAnswer(PathOp op, bool a, bool b) {
  switch (op) {
    case PathOp::Union: return a || b;
    case PathOp::Intersect: return a && b;
    case PathOp::Difference: return a && !b;
    case PathOp::ReverseDifference: return b && !a;
    case PathOp::XOR:
    default: return a != b;
  }
}

// Where an edge of one of the three outlines (0 the answer, 1 and 2 the
// operands) crosses a sampling line, and which way it winds there.
struct LineCrossing {
  uint32_t line;
  int8_t dir;
  uint8_t which;
  double at;
};

// Lines across one axis at lo + (i + 0.5) * step, i below count, and where
// the edges cross them, at most budget crossings (past it, full is set and
// the lines say nothing).
struct SampleLines {
  double lo = 0, step = 0, inverse = 0;
  uint32_t count = 0;
  size_t budget = 0;
  bool full = false;
  std::vector<LineCrossing> crossings;

  SampleLines(double from, double length, uint32_t n, size_t most)
      : lo(from), step(length / n), inverse(n / length), count(n), budget(most) {}

  // The edges of a closed polygon, read with x and y exchanged when acrossX
  // (v across the lines, u along them). Each point is placed once between
  // lines, and an edge crosses the lines between its two ends' places, so a
  // vertex two edges share is counted once and every contour crosses each
  // line as often up as down.
  void addPolygon(const std::vector<Point>& pts, bool acrossX, uint8_t which) {
    const size_t n = pts.size();
    if (n < 2 || !(step > 0) || full) return;
    auto v = [&](const Point& p) { return acrossX ? p.x : p.y; };
    auto u = [&](const Point& p) { return acrossX ? p.y : p.x; };
    // The number of lines below the point (not a number reads as none).
    auto place = [&](const Point& p) -> int64_t {
      const double t = std::ceil((v(p) - lo) * inverse - 0.5);
      if (!(t > 0)) return 0;
      return t < count ? static_cast<int64_t>(t) : int64_t{count};
    };
    int64_t first = place(pts[0]), from = first;
    for (size_t i = 0; i < n; ++i) {
      const Point& a = pts[i];
      const Point& b = pts[i + 1 < n ? i + 1 : 0];
      const int64_t to = i + 1 < n ? place(b) : first;
      if (from != to) {
        const int8_t dir = from < to ? 1 : -1;
        const double u0 = u(a), v0 = v(a), du = u(b) - u0, dv = v(b) - v0;
        const double uLo = std::min(u0, u0 + du), uHi = std::max(u0, u0 + du);
        if (crossings.size() + size_t(std::max(from, to) - std::min(from, to)) > budget) {
          full = true;
          return;
        }
        for (int64_t k = std::min(from, to); k < std::max(from, to); ++k) {
          const double at = dv != 0 ? u0 + (lo + (double(k) + 0.5) * step - v0) * du / dv : u0;
          crossings.push_back({static_cast<uint32_t>(k), dir, which, std::clamp(at, uLo, uHi)});
        }
      }
      from = to;
    }
  }

  // The length by which the answer's coverage (outline 0) and the coverage
  // the operation gives the operands (1 and 2) differ along the lines, times
  // the step: the area where they differ, as the lines sample it.
  double difference(const bool evenOdd[3], PathOp op) {
    std::sort(crossings.begin(), crossings.end(), [](const LineCrossing& p, const LineCrossing& q) {
      return p.line != q.line ? p.line < q.line : p.at < q.at;
    });
    double differing = 0;
    int wind[3] = {0, 0, 0};
    for (size_t i = 0; i < crossings.size(); ++i) {
      const LineCrossing& c = crossings[i];
      if (i == 0 || crossings[i - 1].line != c.line) wind[0] = wind[1] = wind[2] = 0;
      wind[c.which] += c.dir;
      if (i + 1 == crossings.size() || crossings[i + 1].line != c.line) continue;
      auto covered = [&](int w) { return evenOdd[w] ? (wind[w] & 1) != 0 : wind[w] != 0; };
      if (covered(0) != inAnswer(op, covered(1), covered(2))) differing += crossings[i + 1].at - c.at;
    }
    return differing * step;
  }
};

// A cheaper test of the curved answer (flattened within tol as flatC, its
// contours known not to cross) than the polygon answer: the operands,
// flattened within checkTol, are sampled along rows and columns close enough
// that a region slipping between them has less than a quarter of the
// slivers' allowance, and the sampled area where coverage differs must stay
// below half of it. False sends the caller to the polygon answer's test.
bool sampledAgrees(const std::vector<FlatContour>& flatC, const Path& one, const Path& two, PathOp op,
                   const Rect& bounds, double checkTol) {
  if (one.isInverseFillType() || two.isInverseFillType()) return false;
  std::vector<FlatContour> flatA, flatB;
  flatten(one, checkTol, &flatA);
  flatten(two, checkTol, &flatB);
  double area = 0, lenC = 0, lenA = 0, lenB = 0;
  measure(flatC, &area, &lenC);
  measure(flatA, &area, &lenA);
  measure(flatB, &area, &lenB);
  const double allowed = 4 * checkTol * std::min(lenC, lenA + lenB);
  const double step = std::sqrt(allowed) / 2;
  if (!(step > 0) || !bounds.isFinite()) return false;
  const double rows = std::ceil(bounds.height() / step), columns = std::ceil(bounds.width() / step);
  constexpr double kMaxLines = 512;
  if (!(rows <= kMaxLines && columns <= kMaxLines)) return false;
  const std::vector<FlatContour>* flats[3] = {&flatC, &flatA, &flatB};
  const bool evenOdd[3] = {false, one.isEvenOdd(), two.isEvenOdd()};
  // Outlines that cross the lines far more often than their edges number
  // (long zigzags) are left to the area test.
  size_t edges = 0;
  for (const auto* flat : flats)
    for (const FlatContour& f : *flat) edges += f.pts.size();
  const size_t most = 8 * edges + 4096;
  SampleLines rowLines(bounds.top, bounds.height(), std::max<uint32_t>(8, static_cast<uint32_t>(rows)), most);
  SampleLines columnLines(bounds.left, bounds.width(), std::max<uint32_t>(8, static_cast<uint32_t>(columns)), most);
  for (uint8_t w = 0; w < 3; ++w) {
    for (const FlatContour& f : *flats[w]) {
      rowLines.addPolygon(f.pts, false, w);
      columnLines.addPolygon(f.pts, true, w);
    }
  }
  if (rowLines.full || columnLines.full) return false;
  return rowLines.difference(evenOdd, op) <= allowed / 2 && columnLines.difference(evenOdd, op) <= allowed / 2;
}

// ---- many-operand unions

// One contour of a union's operand: where it can reach and how it winds.
struct UnionContour {
  Contour contour;
  Rect box;     // of the curve itself: a contour inside another has bounds inside the other's
  double area;  // signed, as polygonArea reads a polygon
};

// Twice the signed area a segment sweeps about o: the integral of
// cross(P - o, P'), exact for lines, quadratics and cubics (Gauss-Legendre,
// three nodes, is exact to degree five), close for conics.
double sweptArea2(const Segment& s, Point o) {
  if (s.verb == Verb::Line) return Point::cross(s.p[0] - o, s.p[1] - o);
  static constexpr double kNode = 0.3872983346207417;  // sqrt(15) / 10
  static constexpr double kT[3] = {0.5 - kNode, 0.5, 0.5 + kNode};
  static constexpr double kW[3] = {5.0 / 18, 8.0 / 18, 5.0 / 18};
  double a = 0;
  for (int i = 0; i < 3; ++i) a += kW[i] * Point::cross(s.position(kT[i]) - o, s.derivative(kT[i]));
  return a;
}

int pointsOf(Verb v) { return v == Verb::Line ? 2 : v == Verb::Cubic ? 4 : 3; }

// The contours of a path, closed as filling closes them; those without
// segments are dropped.
void unionContours(const Path& path, std::vector<UnionContour>* out) {
  std::vector<Contour> contours;
  extractContours(path, true, &contours);
  out->clear();
  out->reserve(contours.size());
  for (Contour& c : contours) {
    if (c.segs.empty()) continue;
    Rect box{c.start.x, c.start.y, c.start.x, c.start.y};
    double area2 = 0;
    for (const Segment& s : c.segs) {
      joinTightBounds(s, &box);
      area2 += sweptArea2(s, c.start);
    }
    out->push_back({std::move(c), box, area2 / 2});
  }
}

void appendContour(const Contour& c, Path* out) {
  out->moveTo(c.start);
  for (const Segment& s : c.segs) {
    switch (s.verb) {
      case Verb::Line: out->lineTo(s.p[1]); break;
      case Verb::Quad: out->quadTo(s.p[1], s.p[2]); break;
      case Verb::Conic: out->conicTo(s.p[1], s.p[2], s.weight); break;
      case Verb::Cubic: out->cubicTo(s.p[1], s.p[2], s.p[3]); break;
      default: break;
    }
  }
  out->close();
}

// True when the control polygon of the contour is convex and turns once
// around: then the contour is a convex curve that does not cross itself.
bool convexControlPolygon(const Contour& c) {
  std::vector<Point> pts{c.start};
  for (const Segment& s : c.segs) {
    if (s.verb == Verb::Conic && !(s.weight > 0)) return false;
    for (int i = 1; i < pointsOf(s.verb); ++i)
      if (!(s.p[i] == pts.back())) pts.push_back(s.p[i]);
  }
  while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
  const size_t n = pts.size();
  if (n < 3) return false;
  int sign = 0;
  double turning = 0;
  for (size_t i = 0; i < n; ++i) {
    const Point e1 = pts[(i + 1) % n] - pts[i], e2 = pts[(i + 2) % n] - pts[(i + 1) % n];
    const double cr = Point::cross(e1, e2), d = Point::dot(e1, e2);
    // Within rounding of a straight line (a smooth join of two curves, turned
    // or scaled) the turn counts as none.
    if (std::fabs(cr) <= 1e-9 * (std::fabs(d) + std::fabs(cr))) {
      if (d < 0) return false;  // folds back onto itself
      continue;
    }
    const int s = cr > 0 ? 1 : -1;
    if (sign == 0) sign = s;
    if (s != sign) return false;
    turning += std::atan2(cr, d);
  }
  return sign != 0 && std::fabs(turning) < 3 * 3.14159265358979323846;
}

// An operand of a union step. Clean: its contours do not cross, and each winds
// positive at even nesting depth and negative at odd, so that every fill rule
// reads it alike and its contours can be taken apart by where they reach.
struct UnionPiece {
  Path path;
  bool clean = false;
};

// A path of one convex contour is clean once it winds positive.
UnionPiece unionInput(const Path& path) {
  UnionPiece piece{path, false};
  if (path.isInverseFillType() || !path.isFinite()) return piece;
  std::vector<UnionContour> contours;
  unionContours(path, &contours);
  if (contours.size() != 1 || !(contours[0].area != 0) || !convexControlPolygon(contours[0].contour)) return piece;
  Path out;
  if (contours[0].area > 0) {
    appendContour(contours[0].contour, &out);
  } else {
    appendReversed(contours[0].contour, &out);
  }
  out.setFillType(FillType::Winding);
  return {std::move(out), true};
}

// Op's union, made clean: Op's contours do not cross and are wound by
// nesting, outermost either way round; turned to wind positive outermost.
bool cleanUnion(const Path& one, const Path& two, UnionPiece* out, size_t* booleans) {
  ++*booleans;
  Path r;
  if (!Op(one, two, PathOp::Union, &r)) return false;
  if (r.isInverseFillType()) {
    *out = {std::move(r), false};
    return true;
  }
  std::vector<UnionContour> contours;
  unionContours(r, &contours);
  // The contour of the largest area lies inside no other: it is outermost.
  const UnionContour* largest = nullptr;
  for (const UnionContour& c : contours)
    if (!largest || std::fabs(c.area) > std::fabs(largest->area)) largest = &c;
  if (largest && largest->area < 0) {
    Path turned;
    for (const UnionContour& c : contours) appendReversed(c.contour, &turned);
    r = std::move(turned);
  }
  r.setFillType(FillType::Winding);
  *out = {std::move(r), true};
  return true;
}

bool boxesMeet(const Rect& a, const Rect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Marks the contours of a whose bounds meet those of some contour of b, and
// those of b likewise: a sweep along x over both lists.
void markReaching(const std::vector<UnionContour>& a, const std::vector<UnionContour>& b, std::vector<char>* reachA,
                  std::vector<char>* reachB) {
  reachA->assign(a.size(), 0);
  reachB->assign(b.size(), 0);
  struct Entry {
    double left;
    uint32_t index;
    bool fromB;
  };
  std::vector<Entry> order;
  order.reserve(a.size() + b.size());
  for (uint32_t i = 0; i < a.size(); ++i) order.push_back({a[i].box.left, i, false});
  for (uint32_t i = 0; i < b.size(); ++i) order.push_back({b[i].box.left, i, true});
  std::sort(order.begin(), order.end(), [](const Entry& p, const Entry& q) { return p.left < q.left; });
  std::vector<uint32_t> activeA, activeB;
  for (const Entry& e : order) {
    const Rect& box = e.fromB ? b[e.index].box : a[e.index].box;
    // Those ending before this one begins reach nothing further on.
    auto prune = [&](std::vector<uint32_t>& active, const std::vector<UnionContour>& list) {
      active.erase(std::remove_if(active.begin(), active.end(),
                                  [&](uint32_t k) { return list[k].box.right < box.left; }),
                   active.end());
    };
    prune(activeA, a);
    prune(activeB, b);
    if (e.fromB) {
      for (uint32_t k : activeA)
        if (boxesMeet(a[k].box, box)) (*reachA)[k] = (*reachB)[e.index] = 1;
      activeB.push_back(e.index);
    } else {
      for (uint32_t k : activeB)
        if (boxesMeet(b[k].box, box)) (*reachB)[k] = (*reachA)[e.index] = 1;
      activeA.push_back(e.index);
    }
  }
}

// One step of the union. The contours of one clean operand that reach no
// contour of the other (their bounds meet none of the other's) keep their
// place in the result: the other operand winds zero within their bounds. A
// contour that reaches takes every contour around it along (the bounds of an
// enclosing contour hold those inside it), so what goes to Op is wound by
// nesting as in its operand, and the union winds as it did where the carried
// contours lie.
bool unionStep(const UnionPiece& one, const UnionPiece& two, UnionPiece* out, size_t* booleans) {
  if (!one.clean || !two.clean) return cleanUnion(one.path, two.path, out, booleans);
  std::vector<UnionContour> a, b;
  unionContours(one.path, &a);
  unionContours(two.path, &b);
  std::vector<char> reachA, reachB;
  markReaching(a, b, &reachA, &reachB);
  const bool allA = std::all_of(reachA.begin(), reachA.end(), [](char r) { return r != 0; });
  const bool allB = std::all_of(reachB.begin(), reachB.end(), [](char r) { return r != 0; });
  if (allA && allB) return cleanUnion(one.path, two.path, out, booleans);
  Path restA, restB, result;
  for (size_t i = 0; i < a.size(); ++i) appendContour(a[i].contour, reachA[i] ? &restA : &result);
  for (size_t i = 0; i < b.size(); ++i)
    if (reachB[i]) appendContour(b[i].contour, &restB);
  if (!restA.isEmpty()) {
    UnionPiece joined;
    restA.setFillType(FillType::Winding);
    restB.setFillType(FillType::Winding);
    if (!cleanUnion(restA, restB, &joined, booleans)) return false;
    result.addPath(joined.path);
  }
  for (size_t i = 0; i < b.size(); ++i)
    if (!reachB[i]) appendContour(b[i].contour, &result);
  result.setFillType(FillType::Winding);
  *out = {std::move(result), true};
  return true;
}

}  // namespace

bool UnionAll(const std::vector<Path>& paths, Path* result, size_t* booleans) {
  size_t count = 0;
  if (booleans) *booleans = 0;
  if (!result) return false;
  if (paths.empty()) {
    Path empty;
    empty.setFillType(FillType::Winding);
    *result = std::move(empty);
    return true;
  }
  if (paths.size() == 1) return Simplify(paths.front(), result);
  std::vector<UnionPiece> pieces;
  pieces.reserve(paths.size());
  for (const Path& p : paths) pieces.push_back(unionInput(p));
  while (pieces.size() > 1) {
    std::vector<UnionPiece> next;
    next.reserve(pieces.size() / 2 + 1);
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
      next.emplace_back();
      if (!unionStep(pieces[i], pieces[i + 1], &next.back(), &count)) {
        if (booleans) *booleans = count;
        return false;
      }
    }
    if (pieces.size() % 2) next.push_back(std::move(pieces.back()));
    pieces = std::move(next);
  }
  if (booleans) *booleans = count;
  *result = std::move(pieces.front().path);
  return true;
}

bool Op(const Path& one, const Path& two, PathOp op, Path* result) {
  if (!result) return false;
  if (!one.isFinite() || !two.isFinite()) return false;
  if (one == two) {
    // Common when a shape meets its own copy, and slow for the curve engine.
    switch (op) {
      case PathOp::Union:
      case PathOp::Intersect: return Simplify(one, result);
      default: {
        Path empty;
        empty.setFillType(FillType::Winding);
        *result = std::move(empty);
        return true;
      }
    }
  }
  if (hasCurves(one) || hasCurves(two)) {
    // Prefer the answer with the operands' own curves when it agrees with a
    // coarse polygon answer; it does not when an operand overlaps itself
    // under the non-zero rule, or when the curve engine fails on degenerate
    // geometry. Then the polygon answer is made at full resolution.
    Rect bounds;
    bool any = false;
    growBounds(one, &bounds, &any);
    growBounds(two, &bounds, &any);
    const Plan plan = planFor(op, one.isInverseFillType(), two.isInverseFillType());
    Path curved;
    std::vector<FlatContour> flatC;
    if (any && curveOp(one, two, plan, bounds, &curved, &flatC)) {
      Rect all = bounds;
      if (curved.countPoints() > 0) {
        Rect cb = curved.bounds();
        all.joinPoint({cb.left, cb.top});
        all.joinPoint({cb.right, cb.bottom});
      }
      const double checkTol = booleanTolerance(bounds) * kCheckCoarseness;
      if (noCrossings(flatC)) {
        // Sampling settles most answers; the polygon answer's area, the rest.
        bool agreed = sampledAgrees(flatC, one, two, op, all, checkTol);
        if (!agreed) {
          Path check;
          if (!clipperOp(one, two, op, &check, kCheckCoarseness)) return false;
          agreed = areaAgrees(flatC, check, all, checkTol);
        }
        if (agreed) {
          *result = std::move(curved);
          return true;
        }
      }
    }
  }
  Path polygons;
  if (!clipperOp(one, two, op, &polygons)) return false;
  *result = std::move(polygons);
  return true;
}

bool Simplify(const Path& path, Path* result) {
  if (!result) return false;
  if (!path.isFinite()) return false;
  // The union with nothing resolves the path under its own fill rule.
  Path none;
  if (hasCurves(path)) {
    // A path that is already clean keeps its curves: its contours, closed and
    // without those that enclose nothing, when they cover what a coarse
    // polygon answer covers.
    Path check;
    if (!clipperOp(path, none, PathOp::Union, &check, kCheckCoarseness)) return false;
    std::vector<Contour> contours;
    extractContours(path, true, &contours);
    const Rect bounds = path.bounds();
    const double tol = booleanTolerance(bounds);
    std::vector<FlatContour> flat;
    flatten(path, tol, &flat);
    Path curved;
    for (size_t i = 0; i < contours.size() && flat.size() == contours.size(); ++i) {
      if (polygonArea(flat[i].pts) == 0) continue;
      curved.moveTo(contours[i].start);
      for (const Segment& s : contours[i].segs) s.appendRange(0, 1, &curved);
      curved.close();
    }
    curved.setFillType(path.isInverseFillType() ? FillType::InverseWinding : FillType::Winding);
    if (agrees(curved, check, bounds, tol, tol * kCheckCoarseness)) {
      *result = std::move(curved);
      return true;
    }
  }
  Path polygons;
  if (!clipperOp(path, none, PathOp::Union, &polygons)) return false;
  *result = std::move(polygons);
  return true;
}

}  // namespace gfx
