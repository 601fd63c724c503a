#include "gfx/path_internal.h"

#include <algorithm>
#include <cmath>

namespace gfx::detail {

namespace {

// Homogeneous point for conics: (x*w, y*w, w).
struct HPoint {
  double x, y, w;
};

HPoint lerp(const HPoint& a, const HPoint& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.w + (b.w - a.w) * t};
}

Point lerp(Point a, Point b, double t) { return a + (b - a) * t; }

// Blossom of a quadratic (two parameters) and of a cubic (three parameters):
// control points of a sub-range come out as blossoms of its end parameters.
template <typename P>
P blossom2(const P c[3], double u, double v) {
  P a = lerp(c[0], c[1], u), b = lerp(c[1], c[2], u);
  return lerp(a, b, v);
}

Point blossom3(const Point c[4], double u, double v, double w) {
  Point a = lerp(c[0], c[1], u), b = lerp(c[1], c[2], u), d = lerp(c[2], c[3], u);
  Point e = lerp(a, b, v), f = lerp(b, d, v);
  return lerp(e, f, w);
}

}  // namespace

Point Segment::position(double t) const {
  const double mt = 1 - t;
  switch (verb) {
    case Verb::Line:
      if (t == 1) return p[1];
      return p[0] + (p[1] - p[0]) * t;
    case Verb::Quad: return p[0] * (mt * mt) + p[1] * (2 * mt * t) + p[2] * (t * t);
    case Verb::Conic: {
      const double a = mt * mt, b = 2 * weight * mt * t, c = t * t;
      const double den = a + b + c;
      return (p[0] * a + p[1] * b + p[2] * c) * (1 / den);
    }
    case Verb::Cubic:
      return p[0] * (mt * mt * mt) + p[1] * (3 * mt * mt * t) + p[2] * (3 * mt * t * t) + p[3] * (t * t * t);
    default: return p[0];
  }
}

Point Segment::derivative(double t) const {
  const double mt = 1 - t;
  switch (verb) {
    case Verb::Line: return p[1] - p[0];
    case Verb::Quad: return ((p[1] - p[0]) * mt + (p[2] - p[1]) * t) * 2;
    case Verb::Conic: {
      // Quotient rule on N(t) / D(t).
      const double a = mt * mt, b = 2 * weight * mt * t, c = t * t;
      const double den = a + b + c;
      const Point num = p[0] * a + p[1] * b + p[2] * c;
      const double da = -2 * mt, db = 2 * weight * (1 - 2 * t), dc = 2 * t;
      const double dden = da + db + dc;
      const Point dnum = p[0] * da + p[1] * db + p[2] * dc;
      return (dnum * den - num * dden) * (1 / (den * den));
    }
    case Verb::Cubic:
      return ((p[1] - p[0]) * (mt * mt) + (p[2] - p[1]) * (2 * mt * t) + (p[3] - p[2]) * (t * t)) * 3;
    default: return {};
  }
}

void Segment::appendRange(double t0, double t1, Path* dst) const {
  switch (verb) {
    case Verb::Line: dst->lineTo(position(t1)); break;
    case Verb::Quad: {
      Point c[3] = {p[0], p[1], p[2]};
      dst->quadTo(blossom2(c, t0, t1), t1 == 1 ? p[2] : blossom2(c, t1, t1));
      break;
    }
    case Verb::Conic: {
      HPoint c[3] = {{p[0].x, p[0].y, 1}, {p[1].x * weight, p[1].y * weight, weight}, {p[2].x, p[2].y, 1}};
      HPoint a = blossom2(c, t0, t0), m = blossom2(c, t0, t1), b = blossom2(c, t1, t1);
      if (!(a.w > 0 && b.w > 0 && m.w > 0)) {
        dst->lineTo(position(t1));
        break;
      }
      Point ctrl{m.x / m.w, m.y / m.w};
      Point end = t1 == 1 ? p[2] : Point{b.x / b.w, b.y / b.w};
      dst->conicTo(ctrl, end, m.w / std::sqrt(a.w * b.w));
      break;
    }
    case Verb::Cubic: {
      Point c[4] = {p[0], p[1], p[2], p[3]};
      dst->cubicTo(blossom3(c, t0, t0, t1), blossom3(c, t0, t1, t1), t1 == 1 ? p[3] : blossom3(c, t1, t1, t1));
      break;
    }
    default: break;
  }
}

void extractContours(const Path& path, bool forceClosed, std::vector<Contour>* out) {
  out->clear();
  // Each contour's segments (and a closing line) counted first, so that its
  // list is allocated once.
  std::vector<size_t> sizes;
  for (Verb v : path.verbs()) {
    if (v == Verb::Move || sizes.empty()) sizes.push_back(1);
    if (v != Verb::Move) ++sizes.back();
  }
  out->reserve(sizes.size());
  size_t contour = 0;
  Path::Iter it(path, false);
  Verb v;
  Point pts[4];
  double w = 1;
  Contour* cur = nullptr;
  Point last{};
  auto finish = [&](bool closed) {
    if (!cur) return;
    cur->closed = closed || forceClosed;
    if (cur->closed && !cur->segs.empty() && !(last == cur->start)) {
      Segment s;
      s.verb = Verb::Line;
      s.p[0] = last;
      s.p[1] = cur->start;
      cur->segs.push_back(s);
    }
    cur = nullptr;
  };
  while (it.next(&v, pts, &w)) {
    switch (v) {
      case Verb::Move:
        finish(false);
        out->push_back({});
        cur = &out->back();
        if (contour < sizes.size()) cur->segs.reserve(sizes[contour++]);
        cur->start = last = pts[0];
        break;
      case Verb::Line:
      case Verb::Quad:
      case Verb::Conic:
      case Verb::Cubic: {
        if (!cur) {  // cannot happen with Path's own building, but be safe
          out->push_back({});
          cur = &out->back();
          cur->start = pts[0];
        }
        Segment s;
        s.verb = v;
        for (int i = 0; i <= pointsForVerb(v); ++i) s.p[i] = pts[i];
        s.weight = v == Verb::Conic ? w : 1;
        cur->segs.push_back(s);
        last = s.end();
        break;
      }
      case Verb::Close:
        finish(true);
        last = pts[1];
        break;
    }
  }
  finish(false);
}

namespace {

void pushPoint(FlatContour* c, Point p, bool smooth) {
  if (!c->pts.empty() && c->pts.back() == p) return;
  c->pts.push_back(p);
  c->smooth.push_back(smooth ? 1 : 0);
}

int piecesFor(double deviation, double tolerance) {
  // Uniform subdivision of a curve whose second difference has this size.
  if (!(deviation > 0)) return 1;
  double n = std::ceil(std::sqrt(deviation / tolerance));
  if (!(n >= 1)) return 1;
  return static_cast<int>(std::min(n, 4096.0));
}

}  // namespace

void flatten(const Path& path, double tolerance, std::vector<FlatContour>* out) {
  out->clear();
  if (!(tolerance > 0) || !std::isfinite(tolerance)) tolerance = 0.25;
  // Walks the verbs once, as extractContours would split them, without
  // building the segment lists.
  size_t moves = 0;
  for (Verb v : path.verbs()) moves += v == Verb::Move;
  out->reserve(moves);
  FlatContour* f = nullptr;
  auto finish = [&](bool closed) {
    if (!f) return;
    f->closed = closed;
    f->drawn = f->drawn || closed;  // "M x y Z" is a zero-length contour
    // A closed contour ends on its start point: keep it once.
    if (closed && f->pts.size() > 1 && f->pts.back() == f->pts.front()) {
      f->pts.pop_back();
      f->smooth.pop_back();
    }
    f = nullptr;
  };
  auto begin = [&](Point start) {
    out->emplace_back();
    f = &out->back();
    pushPoint(f, start, false);
  };
  Path::Iter it(path, false);
  Verb v;
  Segment s;
  double w = 1;
  while (it.next(&v, s.p, &w)) {
    if (v == Verb::Move) {
      finish(false);
      begin(s.p[0]);
      continue;
    }
    if (v == Verb::Close) {
      if (f && !(f->pts.back() == s.p[1])) pushPoint(f, s.p[1], false);  // the closing line
      finish(true);
      continue;
    }
    if (!f) begin(s.p[0]);  // cannot happen with Path's own building, but be safe
    s.verb = v;
    s.weight = v == Verb::Conic ? w : 1;
    f->drawn = true;
    int n = 1;
    switch (v) {
      case Verb::Quad:
        // Error of n uniform chords: |p0 - 2p1 + p2| / (4 n^2).
        n = piecesFor((s.p[0] - s.p[1] * 2 + s.p[2]).length() / 4, tolerance);
        break;
      case Verb::Conic: {
        // Bounded by the quad with the same control polygon, grown with the weight.
        double dev = (s.p[0] - s.p[1] * 2 + s.p[2]).length() / 4 * std::max(1.0, s.weight);
        n = piecesFor(dev * 2, tolerance);
        break;
      }
      case Verb::Cubic: {
        double dd = std::max((s.p[0] - s.p[1] * 2 + s.p[2]).length(), (s.p[1] - s.p[2] * 2 + s.p[3]).length());
        n = piecesFor(dd * 0.75, tolerance);
        break;
      }
      default: break;
    }
    for (int i = 1; i < n; ++i) pushPoint(f, s.position(double(i) / n), true);
    pushPoint(f, s.end(), false);
  }
  finish(false);
}

double booleanTolerance(const Rect& bounds) {
  double size = std::max(bounds.width(), bounds.height());
  if (!(size > 0) || !std::isfinite(size)) return 1e-3;
  // One part in 20,000 of the shape, and no coarser than a hundredth of a
  // unit unless that is below a part in 500,000 (huge coordinates).
  return std::min(size * 5e-5, std::max(0.01, size * 2e-6));
}

double polygonArea(const std::vector<Point>& pts) {
  double a = 0;
  const size_t n = pts.size();
  if (n < 3) return 0;
  const Point o = pts[0];
  for (size_t i = 1; i + 1 < n; ++i) a += Point::cross(pts[i] - o, pts[i + 1] - o);
  return a / 2;
}

double pathArea(const Path& path, double tolerance) {
  // Even-odd and non-zero differ only where contours overlap; sample-free exact
  // evaluation would need a sweep, so integrate the winding over scanlines.
  std::vector<FlatContour> flat;
  flatten(path, tolerance, &flat);
  struct Edge { Point a, b; int dir; };
  std::vector<Edge> edges;
  Rect b = path.bounds();
  for (const FlatContour& f : flat) {
    for (size_t i = 0; i < f.pts.size(); ++i) {
      Point p = f.pts[i], q = f.pts[(i + 1) % f.pts.size()];
      if (p.y == q.y) continue;
      edges.push_back(p.y < q.y ? Edge{p, q, 1} : Edge{q, p, -1});
    }
  }
  if (edges.empty() || b.height() <= 0) return 0;
  // Exact between consecutive vertex heights: the winding at any x is constant
  // along a band, and the crossing x is linear in y, so the midline is exact.
  std::vector<double> ys;
  for (const Edge& e : edges) { ys.push_back(e.a.y); ys.push_back(e.b.y); }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  const bool evenOdd = path.isEvenOdd();
  double area = 0;
  std::vector<std::pair<double, int>> xs;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const double y0 = ys[k], y1 = ys[k + 1], ym = (y0 + y1) / 2;
    xs.clear();
    for (const Edge& e : edges) {
      if (e.a.y <= y0 && e.b.y >= y1) {
        double x = e.a.x + (ym - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
        xs.push_back({x, e.dir});
      }
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].second;
      bool in = evenOdd ? (wind & 1) != 0 : wind != 0;
      if (in) area += (xs[i + 1].first - xs[i].first) * (y1 - y0);
    }
  }
  return area;
}

}  // namespace gfx::detail
