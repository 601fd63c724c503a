/*
 * Builds and inverts affine matrices, measures their stretch, and tests convex polygons. The
 * polygon functions work from the sign of cross products: convexPolygonTurn supplies the
 * orientation outsideConvexPolygon needs, and that answer holds only for polygons isConvexPolygon
 * accepts.
 */
#include "gfx/geometry.h"

#include <numbers>

namespace gfx {

Matrix Matrix::RotateDeg(double deg) {
  // Exact values at the quarter turns keep rectangles axis-aligned without rounding noise.
  double r = std::fmod(deg, 360.0);
  // fmod keeps the sign of its input, so -90 becomes 270 and still gets exact values.
  if (r < 0) r += 360.0;
  double s, c;
  if (r == 0) { s = 0; c = 1; }
  else if (r == 90) { s = 1; c = 0; }
  else if (r == 180) { s = 0; c = -1; }
  else if (r == 270) { s = -1; c = 0; }
  else {
    double rad = deg * std::numbers::pi / 180.0;
    s = std::sin(rad);
    c = std::cos(rad);
  }
  return {c, s, -s, c, 0, 0};
}

Matrix Matrix::RotateDeg(double deg, Point p) {
  return Translate(p.x, p.y) * RotateDeg(deg) * Translate(-p.x, -p.y);
}

Matrix Matrix::SkewDeg(double kx, double ky) {
  return {1, std::tan(ky * std::numbers::pi / 180.0), std::tan(kx * std::numbers::pi / 180.0), 1, 0, 0};
}

Matrix Matrix::RectToRect(const Rect& src, const Rect& dst) {
  // A source without width or height has no scale factor, so only its corner is moved.
  if (src.width() == 0 || src.height() == 0) return Translate(dst.left - src.left, dst.top - src.top);
  double sx = dst.width() / src.width();
  double sy = dst.height() / src.height();
  return {sx, 0, 0, sy, dst.left - src.left * sx, dst.top - src.top * sy};
}

bool Matrix::isFinite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
         std::isfinite(f);
}

bool Matrix::isInvertible() const {
  double det = determinant();
  // Finite entries are not enough: a scale of 1e200 on both axes overflows the determinant, and
  // 1e-160 leaves one whose reciprocal overflows.
  return isFinite() && std::isfinite(det) && det != 0 && std::isfinite(1.0 / det);
}

bool Matrix::invert(Matrix* out) const {
  if (!isInvertible()) return false;
  double inv = 1.0 / determinant();
  Matrix m{d * inv, -b * inv, -c * inv, a * inv, 0, 0};
  // The inverse offset is the old one sent through the inverted linear part and negated: scale 2
  // with offset 10 gives 0.5 and -5.
  m.e = -(m.a * e + m.c * f);
  m.f = -(m.b * e + m.d * f);
  if (!m.isFinite()) return false;
  if (out) *out = m;
  return true;
}

Rect Matrix::mapRect(const Rect& r) const {
  Point p0 = mapPoint({r.left, r.top});
  // Starting from a mapped corner keeps the origin out of the bounds.
  Rect out{p0.x, p0.y, p0.x, p0.y};
  out.joinPoint(mapPoint({r.right, r.top}));
  out.joinPoint(mapPoint({r.right, r.bottom}));
  out.joinPoint(mapPoint({r.left, r.bottom}));
  return out;
}

// Singular values of the 2x2 linear part.
static void singularValues(const Matrix& m, double* smax, double* smin) {
  // p is the sum of the squared singular values and det squared their product, so both solve a
  // quadratic. Scale(3, 2) gives p 13, det 6, q 5, hence 3 and 2. The max calls absorb rounding
  // below zero.
  double p = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d;
  double det = m.determinant();
  double q = std::sqrt(std::max(0.0, p * p - 4 * det * det));
  *smax = std::sqrt(std::max(0.0, (p + q) / 2));
  *smin = std::sqrt(std::max(0.0, (p - q) / 2));
}

double Matrix::maxScale() const {
  double hi, lo;
  singularValues(*this, &hi, &lo);
  return hi;
}

double Matrix::minScale() const {
  double hi, lo;
  singularValues(*this, &hi, &lo);
  return lo;
}

bool isConvexPolygon(const Point* pts, size_t n) {
  if (n < 3) return false;
  double sign = 0;
  // A pentagram turns one way throughout but circles twice; its extra direction changes reject it.
  int xFlips = 0, yFlips = 0;
  double lastDx = 0, lastDy = 0;
  for (size_t i = 0; i <= n; ++i) {
    const Point& a = pts[i % n];
    const Point& b = pts[(i + 1) % n];
    const Point& d = pts[(i + 2) % n];
    const double cross = (b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x);
    if (cross != 0) {
      if (sign == 0)
        sign = cross;
      else if ((cross > 0) != (sign > 0))
        return false;
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (i < n) {
      if (dx != 0) {
        if (lastDx != 0 && (dx > 0) != (lastDx > 0)) ++xFlips;
        lastDx = dx;
      }
      if (dy != 0) {
        if (lastDy != 0 && (dy > 0) != (lastDy > 0)) ++yFlips;
        lastDy = dy;
      }
    }
  }
  return sign != 0 && xFlips <= 2 && yFlips <= 2;
}

double convexPolygonTurn(const Point* poly, size_t n) {
  double turn = 0;
  for (size_t i = 0; i < n && turn == 0; ++i) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % n];
    const Point& d = poly[(i + 2) % n];
    turn = (b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x);
  }
  return turn;
}

// False does not prove overlap, since only the polygon's own edges are tried as dividing lines. A
// point on an edge, or a NaN, counts as not beyond.
bool outsideConvexPolygon(const Point* poly, size_t n, double turn, const Point (&q)[4]) {
  if (turn == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const Point& a = poly[i];
    const Point& b = poly[(i + 1) % n];
    bool beyond = true;
    for (const Point& p : q)
      if (!(((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) * turn < 0)) {
        beyond = false;
        break;
      }
    if (beyond) return true;
  }
  return false;
}

}  // namespace gfx
