#include "gfx/geometry.h"

#include <numbers>

namespace gfx {

Matrix Matrix::RotateDeg(double deg) {
  // Exact values at the quarter turns keep rectangles axis-aligned without rounding noise.
  double r = std::fmod(deg, 360.0);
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
  return isFinite() && std::isfinite(det) && det != 0 && std::isfinite(1.0 / det);
}

bool Matrix::invert(Matrix* out) const {
  if (!isInvertible()) return false;
  double inv = 1.0 / determinant();
  Matrix m{d * inv, -b * inv, -c * inv, a * inv, 0, 0};
  m.e = -(m.a * e + m.c * f);
  m.f = -(m.b * e + m.d * f);
  if (!m.isFinite()) return false;
  if (out) *out = m;
  return true;
}

Rect Matrix::mapRect(const Rect& r) const {
  Point p0 = mapPoint({r.left, r.top});
  Rect out{p0.x, p0.y, p0.x, p0.y};
  out.joinPoint(mapPoint({r.right, r.top}));
  out.joinPoint(mapPoint({r.right, r.bottom}));
  out.joinPoint(mapPoint({r.left, r.bottom}));
  return out;
}

// Singular values of the 2x2 linear part.
static void singularValues(const Matrix& m, double* smax, double* smin) {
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

}  // namespace gfx
