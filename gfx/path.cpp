/*
 * Builds, edits and queries contours held as three parallel lists of verbs, points and conic
 * weights. Builder calls make sure a contour is open and then append a verb together with its
 * points, while readers step through the verbs and advance matching cursors into the other two
 * lists, so the lists must change together. Reading goes through read() and changing through
 * write(), which first detaches contours shared with another Path. Iter turns the lists into
 * segments that carry their own start point, and tight bounds and hit testing are built on it.
 */
#include "gfx/path.h"

#include "gfx/path_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace gfx {

// One static empty set stands in for a path that owns no contours, so read() can hand out a
// reference without allocating.
const Path::Contours& Path::noContours() {
  static const Contours none;
  return none;
}

// Opens a contour for a drawing verb after close() or on a fresh path. lastMoveIndex_ still names
// the previous contour's start then, so moveTo(5,5), lineTo, close, lineTo inserts a second Move
// at (5,5). The start is copied out before moveTo, which may reallocate the points.
void Path::ensureMove() {
  if (!needsMove_) return;
  Point start{};
  if (lastMoveIndex_ >= 0) start = read().pts[size_t(lastMoveIndex_)];
  moveTo(start);
}

Path& Path::moveTo(Point p) {
  // Consecutive moves collapse into the last one.
  Contours& d = write();
  if (!d.verbs.empty() && d.verbs.back() == Verb::Move) {
    d.pts.back() = p;
  } else {
    d.verbs.push_back(Verb::Move);
    d.pts.push_back(p);
  }
  // An index rather than a pointer, because it stays valid when the vector grows or the contours
  // are detached from a shared copy.
  lastMoveIndex_ = static_cast<int>(d.pts.size()) - 1;
  needsMove_ = false;
  return *this;
}

Path& Path::lineTo(Point p) {
  ensureMove();
  Contours& d = write();
  d.verbs.push_back(Verb::Line);
  d.pts.push_back(p);
  return *this;
}

Path& Path::quadTo(Point p1, Point p2) {
  ensureMove();
  Contours& d = write();
  d.verbs.push_back(Verb::Quad);
  d.pts.push_back(p1);
  d.pts.push_back(p2);
  return *this;
}

// The negated test also sends a NaN weight to the line. A weight of 1 is an ordinary parabola and
// is stored as a quad, so stored conics have a positive weight other than 1, and an infinite
// weight is kept as it is.
Path& Path::conicTo(Point p1, Point p2, double w) {
  if (!(w > 0)) return lineTo(p2);  // degenerate or invalid weight draws a line
  if (w == 1) return quadTo(p1, p2);
  ensureMove();
  Contours& d = write();
  d.verbs.push_back(Verb::Conic);
  d.pts.push_back(p1);
  d.pts.push_back(p2);
  d.weights.push_back(w);
  return *this;
}

Path& Path::cubicTo(Point p1, Point p2, Point p3) {
  ensureMove();
  Contours& d = write();
  d.verbs.push_back(Verb::Cubic);
  d.pts.push_back(p1);
  d.pts.push_back(p2);
  d.pts.push_back(p3);
  return *this;
}

Path& Path::close() {
  // Nothing is recorded when no contour is open, so a repeated close() adds no second verb. The
  // tests use read() so that such a call does not copy shared contours.
  if (!read().verbs.empty() && read().verbs.back() != Verb::Close && !needsMove_) write().verbs.push_back(Verb::Close);
  needsMove_ = true;
  return *this;
}

// Converts the arc from end-point form to a centre, a start angle and a sweep, then emits cubics
// through cubicTo. ensureMove comes first because the start is taken from the last stored point,
// which must exist and belong to the open contour.
Path& Path::arcTo(double rx, double ry, double angleDeg, bool largeArc, bool sweep, Point end) {
  ensureMove();
  Point start = read().pts.back();
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // Out-of-range parameters per the SVG implementation notes.
  if (start == end) return *this;
  if (rx == 0 || ry == 0 || !std::isfinite(rx) || !std::isfinite(ry)) return lineTo(end);
  if (!std::isfinite(angleDeg)) angleDeg = 0;

  // Half the chord is rotated into the ellipse's own axes. lambda above 1 means the radii cannot
  // span the chord, so both grow by its root: from (0,0) to (10,0) with radii 3, lambda is 25/9
  // and the radii become 5, which puts the centre at (5,0).
  const double phi = angleDeg * std::numbers::pi / 180.0;
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  const double dx2 = (start.x - end.x) / 2, dy2 = (start.y - end.y) / 2;
  const double x1p = cosPhi * dx2 + sinPhi * dy2;
  const double y1p = -sinPhi * dx2 + cosPhi * dy2;
  double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1) {
    double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  // After the radii have been scaled up, num should be zero but may round to just below it; the
  // max keeps the square root from giving NaN.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two ellipses of these radii pass through both end points. The sign picks the centre whose arc
  // matches the two flags.
  if (largeArc == sweep) coef = -coef;
  const double cxp = coef * rx * y1p / ry;
  const double cyp = -coef * ry * x1p / rx;
  const double cx = cosPhi * cxp - sinPhi * cyp + (start.x + end.x) / 2;
  const double cy = sinPhi * cxp + cosPhi * cyp + (start.y + end.y) / 2;

  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  double theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
  double dtheta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
  // atan2 gives an angle between -pi and pi, so a full turn is added or removed until the sign
  // agrees with the sweep flag. This is also what produces arcs longer than half a turn.
  if (!sweep && dtheta > 0) dtheta -= 2 * std::numbers::pi;
  if (sweep && dtheta < 0) dtheta += 2 * std::numbers::pi;

  // End points or radii too large for the centre to be found: a line.
  if (!std::isfinite(dtheta) || !std::isfinite(cx) || !std::isfinite(cy)) return lineTo(end);
  // One cubic per quarter turn at most.
  int segs = std::max(1, static_cast<int>(std::ceil(std::fabs(dtheta) / (std::numbers::pi / 2) - 1e-9)));
  // The tiny amount subtracted in the count stops a quarter turn that rounds slightly high from
  // being split in two. Each piece then covers an equal share of the sweep, negative when sweep is
  // false.
  double delta = dtheta / segs;
  // Handle length as a fraction of the derivative, about 0.5523 for a quarter turn. It takes the
  // sign of delta, so the same formula serves both directions.
  double t = 4.0 / 3.0 * std::tan(delta / 4);
  auto pointAt = [&](double th) {
    double x = rx * std::cos(th), y = ry * std::sin(th);
    return Point{cosPhi * x - sinPhi * y + cx, sinPhi * x + cosPhi * y + cy};
  };
  auto derivAt = [&](double th) {
    double x = -rx * std::sin(th), y = ry * std::cos(th);
    return Point{cosPhi * x - sinPhi * y, sinPhi * x + cosPhi * y};
  };
  double th = theta1;
  for (int i = 0; i < segs; ++i) {
    double th2 = th + delta;
    // The last piece ends on the caller's exact point, so rounding in the trigonometry cannot
    // leave a gap before the next segment.
    Point p0 = pointAt(th), p3 = (i == segs - 1) ? end : pointAt(th2);
    Point c1 = p0 + derivAt(th) * t;
    Point c2 = pointAt(th2) - derivAt(th2) * t;
    cubicTo(c1, c2, p3);
    th = th2;
  }
  return *this;
}

Path& Path::addRect(const Rect& r) {
  moveTo(r.left, r.top);
  lineTo(r.right, r.top);
  lineTo(r.right, r.bottom);
  lineTo(r.left, r.bottom);
  return close();
}

// Four conics of a quarter ellipse each, starting and ending at the middle of the right side. With
// this weight they trace the ellipse exactly, not as an approximation.
Path& Path::addOval(const Rect& r) {
  const double w = std::numbers::sqrt2 / 2;  // conic weight of a quarter circle
  Point c = r.center();
  moveTo(r.right, c.y);
  conicTo({r.right, r.bottom}, {c.x, r.bottom}, w);
  conicTo({r.left, r.bottom}, {r.left, c.y}, w);
  conicTo({r.left, r.top}, {c.x, r.top}, w);
  conicTo({r.right, r.top}, {r.right, c.y}, w);
  return close();
}

// Radii are taken without sign and limited to half the sides: a 10 by 4 rectangle with radii 8 and
// 8 uses 5 and 2. At that limit the straight sides have no length but are still recorded. If
// either radius ends up zero or negative, the result is a plain rectangle.
Path& Path::addRoundRect(const Rect& r, double rx, double ry) {
  rx = std::min(std::fabs(rx), r.width() / 2);
  ry = std::min(std::fabs(ry), r.height() / 2);
  if (rx <= 0 || ry <= 0) return addRect(r);
  const double w = std::numbers::sqrt2 / 2;
  moveTo(r.left + rx, r.top);
  lineTo(r.right - rx, r.top);
  conicTo({r.right, r.top}, {r.right, r.top + ry}, w);
  lineTo(r.right, r.bottom - ry);
  conicTo({r.right, r.bottom}, {r.right - rx, r.bottom}, w);
  lineTo(r.left + rx, r.bottom);
  conicTo({r.left, r.bottom}, {r.left, r.bottom - ry}, w);
  lineTo(r.left, r.top + ry);
  conicTo({r.left, r.top}, {r.left + rx, r.top}, w);
  return close();
}

// Replays other's verbs through the public builders, so the rules for collapsed moves and reopened
// contours hold across the join. The fill type of this path is left as it was.
Path& Path::addPath(const Path& other, const Matrix& m) {
  if (&other == this) {
    // The copy shares its contours with this path, so the first write() sees two owners and
    // detaches, leaving the copy's lists unchanged while they are read.
    const Path copy = other;  // appending to the vectors being read
    return addPath(copy, m);
  }
  // Cursors into the points and weights. Each case must advance p by exactly what its verb stored,
  // or every later segment would read the wrong points.
  size_t p = 0, w = 0;
  const Contours& o = other.read();
  for (Verb v : o.verbs) {
    switch (v) {
      case Verb::Move: moveTo(m.mapPoint(o.pts[p])); p += 1; break;
      case Verb::Line: lineTo(m.mapPoint(o.pts[p])); p += 1; break;
      case Verb::Quad: quadTo(m.mapPoint(o.pts[p]), m.mapPoint(o.pts[p + 1])); p += 2; break;
      case Verb::Conic:
        conicTo(m.mapPoint(o.pts[p]), m.mapPoint(o.pts[p + 1]), o.weights[w++]);
        p += 2;
        break;
      case Verb::Cubic:
        cubicTo(m.mapPoint(o.pts[p]), m.mapPoint(o.pts[p + 1]), m.mapPoint(o.pts[p + 2]));
        p += 3;
        break;
      case Verb::Close: close(); break;
    }
  }
  return *this;
}

// Empties the contours and returns the building state to that of a new path, but keeps the fill
// type.
void Path::reset() {
  // Own contours keep their room for the next path built in this one.
  if (data_ && data_.use_count() == 1) {
    data_->verbs.clear();
    data_->pts.clear();
    data_->weights.clear();
  } else {
    data_.reset();
  }
  lastMoveIndex_ = -1;
  needsMove_ = true;
}

void Path::toggleInverseFillType() {
  switch (fill_) {
    case FillType::Winding: fill_ = FillType::InverseWinding; break;
    case FillType::EvenOdd: fill_ = FillType::InverseEvenOdd; break;
    case FillType::InverseWinding: fill_ = FillType::Winding; break;
    case FillType::InverseEvenOdd: fill_ = FillType::EvenOdd; break;
  }
}

// Only the points are tested; an infinite conic weight does not make the path count as non-finite.
bool Path::isFinite() const {
  for (const Point& p : read().pts)
    if (!p.isFinite()) return false;
  return true;
}

// Gives the last stored point, which after close() is not the contour's start: a rectangle from
// (0,0) to (10,10) reports (0,10).
bool Path::lastPoint(Point* out) const {
  const std::vector<Point>& pts = read().pts;
  if (pts.empty()) return false;
  if (out) *out = pts.back();
  return true;
}

Rect Path::bounds() const {
  const std::vector<Point>& pts = read().pts;
  if (pts.empty()) return {};
  // Seeded from a real point, since starting from a default rectangle would pull the origin into
  // the bounds.
  Rect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const Point& p : pts) r.joinPoint(p);
  return r;
}

namespace {

// Root in (0, 1) of the derivative of one coordinate of a quad.
int quadExtrema(double a, double b, double c, double out[1]) {
  // The derivative is zero at (a - b) / (a - 2b + c): for 0, 10, 0 that is -10 / -20 = 0.5. A zero
  // denominator means the derivative is constant, so there is no single turning point.
  double den = a - 2 * b + c;
  if (den == 0) return 0;
  double t = (a - b) / den;
  if (t > 0 && t < 1) { out[0] = t; return 1; }
  return 0;
}

// Roots in (0, 1) of A t^2 + B t + C, degrading to the linear case when A is
// negligible beside the other terms.
int unitQuadraticRoots(double A, double B, double C, double out[2]) {
  int n = 0;
  // The 1e-300 makes the test succeed even when all three coefficients are zero, which then yields
  // no roots instead of a division by zero.
  if (std::fabs(A) < 1e-12 * (std::fabs(B) + std::fabs(C) + 1e-300)) {
    if (B != 0) {
      double t = -C / B;
      if (t > 0 && t < 1) out[n++] = t;
    }
    return n;
  }
  double disc = B * B - 4 * A * C;
  if (disc < 0) return 0;
  double sq = std::sqrt(disc);
  // Adding the root with the same sign as B avoids subtracting two nearly equal numbers. The other
  // root follows as C / q, and when q is zero the -1 is dropped by the range test. A double root
  // may be returned twice.
  double q = -0.5 * (B + (B < 0 ? -sq : sq));
  double roots[2] = {q / A, q != 0 ? C / q : -1};
  for (double t : roots)
    if (t > 0 && t < 1) out[n++] = t;
  return n;
}

int cubicExtrema(double a, double b, double c, double d, double out[2]) {
  // derivative / 3 = A t^2 + B t + C
  return unitQuadraticRoots(-a + 3 * b - 3 * c + d, 2 * (a - 2 * b + c), b - a, out);
}

Point evalQuad(const Point p[3], double t) {
  double mt = 1 - t;
  return p[0] * (mt * mt) + p[1] * (2 * mt * t) + p[2] * (t * t);
}

Point evalCubic(const Point p[4], double t) {
  double mt = 1 - t;
  return p[0] * (mt * mt * mt) + p[1] * (3 * mt * mt * t) + p[2] * (3 * mt * t * t) + p[3] * (t * t * t);
}

// Roots in (0, 1) of the derivative of one coordinate of a conic (a, b, c; w).
int conicExtrema(double a, double b, double c, double w, double out[2]) {
  // With w = 1 the quadratic term vanishes and the linear case gives (a - b) / (a - 2b + c), the
  // same answer as for a quad.
  const double p20 = c - a, p10 = b - a, wp10 = w * p10;
  return unitQuadraticRoots(w * p20 - p20, p20 - 2 * wp10, wp10, out);
}

Point evalConic(const Point p[3], double w, double t) {
  const double mt = 1 - t, a = mt * mt, b = 2 * w * mt * t, c = t * t;
  return (p[0] * a + p[1] * b + p[2] * c) * (1 / (a + b + c));
}

}  // namespace

namespace detail {

// Grows r by the segment's end and its turning points in x and in y. The segment's start is not
// joined, so r must already contain it.
void joinTightBounds(const Segment& s, Rect* r) {
  double t[2];
  switch (s.verb) {
    case Verb::Line: r->joinPoint(s.p[1]); break;
    case Verb::Quad:
      r->joinPoint(s.p[2]);
      if (quadExtrema(s.p[0].x, s.p[1].x, s.p[2].x, t)) r->joinPoint(evalQuad(s.p, t[0]));
      if (quadExtrema(s.p[0].y, s.p[1].y, s.p[2].y, t)) r->joinPoint(evalQuad(s.p, t[0]));
      break;
    case Verb::Conic: {
      r->joinPoint(s.p[2]);
      int n = conicExtrema(s.p[0].x, s.p[1].x, s.p[2].x, s.weight, t);
      for (int i = 0; i < n; ++i) r->joinPoint(evalConic(s.p, s.weight, t[i]));
      n = conicExtrema(s.p[0].y, s.p[1].y, s.p[2].y, s.weight, t);
      for (int i = 0; i < n; ++i) r->joinPoint(evalConic(s.p, s.weight, t[i]));
      break;
    }
    case Verb::Cubic: {
      r->joinPoint(s.p[3]);
      int n = cubicExtrema(s.p[0].x, s.p[1].x, s.p[2].x, s.p[3].x, t);
      for (int i = 0; i < n; ++i) r->joinPoint(evalCubic(s.p, t[i]));
      n = cubicExtrema(s.p[0].y, s.p[1].y, s.p[2].y, s.p[3].y, t);
      for (int i = 0; i < n; ++i) r->joinPoint(evalCubic(s.p, t[i]));
      break;
    }
    default: break;
  }
}

}  // namespace detail

// Each segment begins where the previous one ended, so only ends and turning points need joining,
// and Close adds nothing new. Conics are kept whole here, which makes their bounds independent of
// a flattening tolerance.
Rect Path::tightBounds() const {
  const std::vector<Point>& pts = read().pts;
  if (pts.empty()) return {};
  Rect r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  Iter it(*this, false);
  Verb v;
  Point p[4];
  double w = 1;
  while (it.next(&v, p, &w)) {
    switch (v) {
      case Verb::Move: r.joinPoint(p[0]); break;
      case Verb::Line: r.joinPoint(p[1]); break;
      case Verb::Quad: {
        r.joinPoint(p[2]);
        double t[1];
        if (quadExtrema(p[0].x, p[1].x, p[2].x, t)) r.joinPoint(evalQuad(p, t[0]));
        if (quadExtrema(p[0].y, p[1].y, p[2].y, t)) r.joinPoint(evalQuad(p, t[0]));
        break;
      }
      case Verb::Conic: {
        r.joinPoint(p[2]);
        double t[2];
        int n = conicExtrema(p[0].x, p[1].x, p[2].x, w, t);
        for (int i = 0; i < n; ++i) r.joinPoint(evalConic(p, w, t[i]));
        n = conicExtrema(p[0].y, p[1].y, p[2].y, w, t);
        for (int i = 0; i < n; ++i) r.joinPoint(evalConic(p, w, t[i]));
        break;
      }
      case Verb::Cubic: {
        r.joinPoint(p[3]);
        double t[2];
        int n = cubicExtrema(p[0].x, p[1].x, p[2].x, p[3].x, t);
        for (int i = 0; i < n; ++i) r.joinPoint(evalCubic(p, t[i]));
        n = cubicExtrema(p[0].y, p[1].y, p[2].y, p[3].y, t);
        for (int i = 0; i < n; ++i) r.joinPoint(evalCubic(p, t[i]));
        break;
      }
      default: break;
    }
  }
  return r;
}

namespace {

// Winding contribution of the edge a->b for a horizontal ray from (x, y) to +infinity.
int edgeWinding(Point a, Point b, double x, double y) {
  // A horizontal edge never crosses the ray once; its neighbours account for the change in y.
  // Otherwise the edge is put in order of rising y, with dir remembering which way it ran.
  if (a.y == b.y) return 0;
  int dir = 1;
  if (a.y > b.y) { std::swap(a, b); dir = -1; }
  // The upper end is excluded so that a vertex shared by two edges counts once: with edges from y
  // 0 to 5 and 5 to 10, a ray at y = 5 meets only the second.
  if (y < a.y || y >= b.y) return 0;
  double xi = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
  return xi > x ? dir : 0;
}

}  // namespace

bool Path::contains(double x, double y) const {
  // Only curves whose control points surround the point need flattening:
  // elsewhere a curve crosses the ray as often as its chord does.
  int winding = 0;
  auto addSegment = [&](const detail::Segment& s) {
    {
      const int np = s.verb == Verb::Cubic ? 4 : s.verb == Verb::Line ? 2 : 3;
      // The box of the control points encloses the curve, so it can settle the simple cases
      // without evaluating the curve.
      double lo = s.p[0].y, hi = lo, left = s.p[0].x, right = left;
      for (int i = 1; i < np; ++i) {
        lo = std::min(lo, s.p[i].y);
        hi = std::max(hi, s.p[i].y);
        left = std::min(left, s.p[i].x);
        right = std::max(right, s.p[i].x);
      }
      if (y < lo || y > hi || x > right) return;  // no crossing to the right of x
      if (s.verb == Verb::Line || x < left) {
        winding += edgeWinding(s.p[0], s.end(), x, y);
        return;
      }
      // Within a millionth of the curve's size: hit testing holds at any zoom.
      const double size = std::max(hi - lo, right - left);
      const double dev = std::max((s.p[0] - s.p[1] * 2 + s.p[2]).length(),
                                  np == 4 ? (s.p[1] - s.p[2] * 2 + s.p[3]).length() : 0.0) *
                         (s.verb == Verb::Conic ? std::max(1.0, s.weight) : 1.0);
      // The 1e-300 keeps the tolerance above zero for a curve whose box has no size.
      const int n = detail::piecesFor(dev, size * 1e-6 + 1e-300);
      Point prev = s.p[0];
      for (int i = 1; i <= n; ++i) {
        // The final piece uses the stored end rather than an evaluated one, so neighbouring
        // segments meet at identical coordinates and the ray cannot slip between them.
        const Point q = i == n ? s.end() : s.position(double(i) / n);
        winding += edgeWinding(prev, q, x, y);
        prev = q;
      }
    }
  };
  // Every contour is closed for filling.
  Iter it(*this, false);
  Verb v;
  detail::Segment seg;
  Point start{}, last{};
  bool open = false;
  auto closeContour = [&] {
    // Adds the missing edge back to the start. Clearing open afterwards prevents the Move that
    // follows a Close from counting it again.
    if (open && !(last == start)) winding += edgeWinding(last, start, x, y);
    open = false;
  };
  while (it.next(&v, seg.p, &seg.weight)) {
    switch (v) {
      case Verb::Move:
        closeContour();
        start = last = seg.p[0];
        open = true;
        break;
      case Verb::Close: closeContour(); break;
      default:
        seg.verb = v;
        // seg is reused and the iterator writes a weight only for conics, so an earlier conic's
        // weight has to be cleared.
        if (v != Verb::Conic) seg.weight = 1;
        addSegment(seg);
        last = seg.end();
        break;
    }
  }
  closeContour();
  // With two nested rectangles drawn the same way, the inner area has winding 2: inside for the
  // winding rule, outside for even-odd. The low bit also works for negative counts.
  const bool inside = isEvenOdd() ? (winding & 1) != 0 : winding != 0;
  return isInverseFillType() ? !inside : inside;
}

void Path::transform(const Matrix& m) {
  // Returning before write() leaves contours shared with other paths shared.
  if (m.isIdentity()) return;
  // Conic weights survive affine maps unchanged.
  if (isEmpty()) return;
  for (Point& p : write().pts) p = m.mapPoint(p);
}

Path Path::transformed(const Matrix& m) const {
  Path out = *this;
  out.transform(m);
  return out;
}

void Path::conicToQuads(Point p0, Point p1, Point p2, double w, double tolerance, std::vector<Point>* out) {
  // Halve the conic at its parametric midpoint until the quad sharing its control
  // point is within tolerance (at most 2^10 pieces).
  struct Conic { Point a, b, c; double w; };
  // Squared distance bound between the conic and its quad. A quarter circle of radius 100 gives
  // about 3.03, above a tolerance of 0.25; after one split each half gives about 0.16, so two
  // quads come out.
  auto err2 = [](const Conic& k) {
    double a = k.w - 1;
    double kk = a / (4 * (2 + a));
    Point d = (k.a + k.c) * 0.5 - k.b;
    return kk * kk * (d.x * d.x + d.y * d.y);
  };
  const double tol2 = tolerance * tolerance;
  std::vector<std::pair<Conic, int>> work{{{p0, p1, p2, w}, 0}};
  while (!work.empty()) {
    auto [k, depth] = work.back();
    work.pop_back();
    // Written as a negated comparison so that a NaN error also ends the splitting.
    if (depth >= 10 || !std::isfinite(k.w) || !(err2(k) > tol2)) {
      out->push_back(k.b);
      out->push_back(k.c);
      continue;
    }
    const double s = 1 / (1 + k.w);
    const Point mid = (k.a + k.b * (2 * k.w) + k.c) * (1 / (2 + 2 * k.w));
    const double nw = std::sqrt((1 + k.w) / 2);
    Conic l{k.a, (k.a + k.b * k.w) * s, mid, nw};
    Conic r{mid, (k.b * k.w + k.c) * s, k.c, nw};
    work.push_back({r, depth + 1});  // left half is taken first
    work.push_back({l, depth + 1});
  }
}

// The iterator holds a reference, so the path must outlive it and stay unchanged while it is
// walked.
Path::Iter::Iter(const Path& path, bool conicsAsQuads, double conicTolerance)
    : path_(path), conicsAsQuads_(conicsAsQuads), conicTolerance_(conicTolerance) {}

Path::Iter::Iter(const Path& path, bool conicsAsQuads, double conicTolerance, bool closingLines)
    : path_(path), conicsAsQuads_(conicsAsQuads), conicTolerance_(conicTolerance), closingLines_(closingLines) {}

int Path::conicToQuadsPow2(Point p0, Point p1, Point p2, double w, int pow2, std::vector<Point>* out) {
  pow2 = std::clamp(pow2, 0, 10);
  // The two quads are returned whatever pow2 is, even 0, so callers have to use the returned
  // count.
  if (!std::isfinite(w)) {
    // The limit of ever heavier conics: the control polygon, as two straight quads.
    out->insert(out->end(), {(p0 + p1) * 0.5, p1, (p1 + p2) * 0.5, p2});
    return 2;
  }
  struct Conic { Point a, b, c; double w; };
  std::vector<std::pair<Conic, int>> work{{{p0, p1, p2, w}, 0}};
  int count = 0;
  while (!work.empty()) {
    auto [k, depth] = work.back();
    work.pop_back();
    if (depth >= pow2) {
      out->push_back(k.b);
      out->push_back(k.c);
      ++count;
      continue;
    }
    const double s = 1 / (1 + k.w);
    const Point mid = (k.a + k.b * (2 * k.w) + k.c) * (1 / (2 + 2 * k.w));
    const double nw = std::sqrt((1 + k.w) / 2);
    work.push_back({{mid, (k.b * k.w + k.c) * s, k.c, nw}, depth + 1});  // left half is taken first
    work.push_back({{k.a, (k.a + k.b * k.w) * s, mid, nw}, depth + 1});
  }
  return count;
}

// Quads left over from a split conic are handed out before the next verb is read. last_ follows
// each returned segment, because the stored verbs do not repeat their start point.
bool Path::Iter::next(Verb* verb, Point pts[4], double* conicWeight) {
  if (pendingAt_ < pendingQuads_.size()) {
    *verb = Verb::Quad;
    pts[0] = last_;
    pts[1] = pendingQuads_[pendingAt_];
    pts[2] = pendingQuads_[pendingAt_ + 1];
    pendingAt_ += 2;
    last_ = pts[2];
    return true;
  }
  const Contours& D = path_.read();
  if (verb_ >= D.verbs.size()) return false;
  Verb v = D.verbs[verb_++];
  const auto& P = D.pts;
  switch (v) {
    case Verb::Move:
      pts[0] = P[pt_++];
      last_ = moveStart_ = pts[0];
      break;
    case Verb::Line:
      pts[0] = last_;
      pts[1] = P[pt_++];
      last_ = pts[1];
      break;
    case Verb::Quad:
      pts[0] = last_;
      pts[1] = P[pt_];
      pts[2] = P[pt_ + 1];
      pt_ += 2;
      last_ = pts[2];
      break;
    case Verb::Conic: {
      double w = D.weights[weight_++];
      Point p1 = P[pt_], p2 = P[pt_ + 1];
      pt_ += 2;
      if (conicsAsQuads_) {
        pendingQuads_.clear();
        pendingAt_ = 0;
        conicToQuads(last_, p1, p2, w, conicTolerance_, &pendingQuads_);
        // Splitting yields at least one quad, so this call returns from the pending branch at
        // once.
        return next(verb, pts, conicWeight);
      }
      pts[0] = last_;
      pts[1] = p1;
      pts[2] = p2;
      if (conicWeight) *conicWeight = w;
      last_ = p2;
      break;
    }
    case Verb::Cubic:
      pts[0] = last_;
      pts[1] = P[pt_];
      pts[2] = P[pt_ + 1];
      pts[3] = P[pt_ + 2];
      pt_ += 3;
      last_ = pts[3];
      break;
    case Verb::Close:
      pts[0] = last_;
      pts[1] = moveStart_;
      if (closingLines_ && !closeLineSent_ && !(last_ == moveStart_)) {
        // Report the closing edge first and come back to this Close.
        closeLineSent_ = true;
        // Stepping back makes the next call read this same Close. The flag then lets it through
        // and is cleared for the next contour.
        --verb_;
        last_ = moveStart_;
        *verb = Verb::Line;
        return true;
      }
      closeLineSent_ = false;
      last_ = moveStart_;
      break;
  }
  *verb = v;
  return true;
}

}  // namespace gfx
