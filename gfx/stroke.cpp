#include "gfx/stroke.h"

#include <cmath>
#include <exception>
#include <numbers>

#include "gfx/clipper_bridge.h"
#include "gfx/path_internal.h"

namespace gfx {

namespace {

using namespace detail;

// The outline is the union of simple pieces (a quadrilateral per segment, a
// wedge per join, a cap per open end), each wound the same way. Their union
// is exact whatever the curvature or the width, where offsetting each side
// separately breaks down once the width exceeds the radius of curvature.
class PieceBuilder {
 public:
  PieceBuilder(const ClipperScale& scale, double halfWidth, double roundTolerance)
      : scale_(scale), hw_(halfWidth) {
    // Angle step of a polygon within roundTolerance of a circle of radius hw.
    double c = 1 - std::min(roundTolerance / hw_, 1.0);
    step_ = 2 * std::acos(std::max(-1.0, c));
    step_ = std::clamp(step_, 2 * std::numbers::pi / 1024, std::numbers::pi / 4);
  }

  ClipperLib::Paths& pieces() { return pieces_; }

  // Radius factor for polygon vertices step radians apart whose fan has the
  // area of the circular sector.
  static double areaKeepingFactor(double step) {
    return step > 1e-9 ? std::sqrt(step / std::sin(step)) : 1.0;
  }

  void add(std::initializer_list<Point> pts) { add(std::vector<Point>(pts)); }
  void add(const std::vector<Point>& pts) {
    ClipperLib::Path poly;
    poly.reserve(pts.size());
    for (const Point& p : pts) {
      ClipperLib::IntPoint ip = scale_.to(p);
      if (poly.empty() || !(poly.back() == ip)) poly.push_back(ip);
    }
    while (poly.size() > 1 && poly.back() == poly.front()) poly.pop_back();
    if (poly.size() < 3) return;
    double a = ClipperLib::Area(poly);
    if (a == 0) return;
    if (a < 0) ClipperLib::ReversePath(poly);
    pieces_.push_back(std::move(poly));
  }

  // Pie slice at c from direction d0 turning by sweep radians (sign = direction).
  void pie(Point c, Point d0, double sweep) {
    std::vector<Point> pts{c};
    int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / step_)));
    const double a0 = std::atan2(d0.y, d0.x);
    // Inner vertices sit slightly outside the circle so that the polygon
    // keeps the circle's area; the ends meet the straight parts exactly.
    const double r = hw_ * areaKeepingFactor(std::fabs(sweep) / n);
    for (int i = 0; i <= n; ++i) {
      double a = a0 + sweep * i / n;
      pts.push_back(c + Point{std::cos(a), std::sin(a)} * (i == 0 || i == n ? hw_ : r));
    }
    add(pts);
  }

  void circle(Point c) {
    std::vector<Point> pts;
    int n = std::max(8, static_cast<int>(std::ceil(2 * std::numbers::pi / step_)));
    const double r = hw_ * areaKeepingFactor(2 * std::numbers::pi / n);
    for (int i = 0; i < n; ++i) {
      double a = 2 * std::numbers::pi * i / n;
      pts.push_back(c + Point{std::cos(a), std::sin(a)} * r);
    }
    add(pts);
  }

 private:
  const ClipperScale& scale_;
  double hw_;
  double step_;
  ClipperLib::Paths pieces_;
};

Point unit(Point v) {
  double l = v.length();
  return l > 0 ? v * (1 / l) : Point{1, 0};
}
Point perp(Point u) { return {-u.y, u.x}; }

void addJoin(PieceBuilder& b, Point v, Point u0, Point u1, StrokeJoin join, double miterLimit, double hw) {
  const double cr = Point::cross(u0, u1), dt = Point::dot(u0, u1);
  if (dt > 0 && std::fabs(cr) < 1e-12) return;  // straight on
  if (std::fabs(cr) < 1e-12) {
    // A full reversal: only a round join adds anything (half a disc ahead).
    if (join == StrokeJoin::Round) {
      Point a = perp(u0);
      double sign = Point::dot(perp(a), u0) > 0 ? 1 : -1;
      b.pie(v, a, sign * std::numbers::pi);
    }
    return;
  }
  const double s = cr > 0 ? -1 : 1;  // the outer side of the turn
  const Point a = perp(u0) * (s * hw), c = perp(u1) * (s * hw);
  switch (join) {
    case StrokeJoin::Round: b.pie(v, a, std::atan2(Point::cross(a, c), Point::dot(a, c))); break;
    case StrokeJoin::Miter: {
      const double ratio = 1 / std::sqrt(std::max(0.0, (1 + dt) / 2));
      if (std::isfinite(ratio) && ratio <= miterLimit) {
        Point m = v + unit(a + c) * (hw * ratio);
        b.add({v, v + a, m, v + c});
        break;
      }
      b.add({v, v + a, v + c});  // beyond the limit: bevel
      break;
    }
    case StrokeJoin::Bevel: b.add({v, v + a, v + c}); break;
  }
}

void addCap(PieceBuilder& b, Point p, Point u, StrokeCap cap, double hw) {
  // u points out of the stroke.
  const Point n = perp(u) * hw;
  switch (cap) {
    case StrokeCap::Butt: break;
    case StrokeCap::Square: b.add({p + n, p + n + u * hw, p - n + u * hw, p - n}); break;
    case StrokeCap::Round: b.pie(p, n, std::atan2(Point::cross(n, u), Point::dot(n, u)) * 2); break;
  }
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
  // Room for miters and square caps around the path.
  const double reach = hw * std::max({style.miterLimit, std::numbers::sqrt2, 1.0}) + hw;
  Rect b = src.bounds();
  Rect grown{b.left - reach, b.top - reach, b.right + reach, b.bottom + reach};
  ClipperScale scale;
  if (!std::isfinite(reach) || !scale.init(grown, hw * 1e-6)) {
    dst->reset();
    return false;
  }
  // Curves flatten within a tenth of a device pixel; round parts likewise, and
  // never coarser than a small fraction of the width.
  const double devTol = 0.1 / resScale;
  const double tol = std::max(std::min(devTol, booleanTolerance(b)), 1 / scale.scale);
  const double roundTol = std::max(std::min(devTol, hw * 0.01), 1 / scale.scale);

  std::vector<FlatContour> flat;
  flatten(src, tol, &flat);
  PieceBuilder pb(scale, hw, roundTol);
  for (const FlatContour& f : flat) {
    const size_t n = f.pts.size();
    if (!f.drawn) continue;
    if (n == 1) {
      // Zero length: a dot or a square, as SVG draws them.
      const Point p = f.pts[0];
      if (style.cap == StrokeCap::Round) pb.circle(p);
      if (style.cap == StrokeCap::Square) pb.add({p + Point{-hw, -hw}, p + Point{hw, -hw}, p + Point{hw, hw}, p + Point{-hw, hw}});
      continue;
    }
    const size_t segs = f.closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
      const Point a = f.pts[i], c = f.pts[(i + 1) % n];
      const Point nn = perp(unit(c - a)) * hw;
      pb.add({a + nn, c + nn, c - nn, a - nn});
    }
    for (size_t i = f.closed ? 0 : 1; i < (f.closed ? n : n - 1); ++i) {
      const Point v = f.pts[i];
      const Point prev = f.pts[(i + n - 1) % n], next = f.pts[(i + 1) % n];
      const StrokeJoin join = f.smooth[i] ? StrokeJoin::Round : style.join;
      addJoin(pb, v, unit(v - prev), unit(next - v), join, style.miterLimit, hw);
    }
    if (!f.closed) {
      addCap(pb, f.pts[0], unit(f.pts[0] - f.pts[1]), style.cap, hw);
      addCap(pb, f.pts[n - 1], unit(f.pts[n - 1] - f.pts[n - 2]), style.cap, hw);
    }
  }
  if (pb.pieces().empty()) {
    *dst = std::move(out);
    return true;
  }
  try {
    ClipperLib::Clipper clipper;
    const bool added = clipper.AddPaths(pb.pieces(), ClipperLib::ptSubject, true);
    ClipperLib::Paths sol;
    if (added && !clipper.Execute(ClipperLib::ctUnion, sol, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
      dst->reset();
      return false;
    }
    fromClipper(sol, scale, &out);
  } catch (const std::exception&) {
    dst->reset();
    return false;
  }
  *dst = std::move(out);
  return true;
}

}  // namespace gfx
