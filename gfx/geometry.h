// Basic 2D geometry for the drawing layer: points, rectangles and affine matrices.
// Everything is in double precision; device pixels are y-down.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace gfx {

struct Point {
  double x = 0;
  double y = 0;

  constexpr Point() = default;
  constexpr Point(double px, double py) : x(px), y(py) {}

  constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  constexpr Point operator*(double s) const { return {x * s, y * s}; }
  constexpr Point operator-() const { return {-x, -y}; }
  Point& operator+=(Point o) { x += o.x; y += o.y; return *this; }
  Point& operator-=(Point o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Point&) const = default;

  double length() const { return std::hypot(x, y); }
  bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
  static double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
  static double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
  static double distance(Point a, Point b) { return (a - b).length(); }
};

// Axis-aligned rectangle given by its edges. Empty when right <= left or bottom <= top.
struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  static constexpr Rect LTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  static constexpr Rect XYWH(double x, double y, double w, double h) { return {x, y, x + w, y + h}; }
  static constexpr Rect WH(double w, double h) { return {0, 0, w, h}; }

  constexpr double width() const { return right - left; }
  constexpr double height() const { return bottom - top; }
  constexpr double x() const { return left; }
  constexpr double y() const { return top; }
  constexpr Point center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  constexpr bool isEmpty() const { return !(left < right && top < bottom); }
  bool isFinite() const {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
  }
  constexpr bool operator==(const Rect&) const = default;

  constexpr bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  constexpr bool contains(const Rect& r) const {
    return !r.isEmpty() && !isEmpty() && left <= r.left && top <= r.top && right >= r.right && bottom >= r.bottom;
  }
  constexpr bool intersects(const Rect& r) const {
    return std::max(left, r.left) < std::min(right, r.right) && std::max(top, r.top) < std::min(bottom, r.bottom);
  }
  // Sets this to the overlap with r; returns false (leaving this unchanged) when they do not overlap.
  bool intersect(const Rect& r) {
    Rect o{std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom)};
    if (o.isEmpty()) return false;
    *this = o;
    return true;
  }
  // Grows this to cover r; an empty r changes nothing, an empty this becomes r.
  void join(const Rect& r) {
    if (r.isEmpty()) return;
    if (isEmpty()) { *this = r; return; }
    left = std::min(left, r.left); top = std::min(top, r.top);
    right = std::max(right, r.right); bottom = std::max(bottom, r.bottom);
  }
  // Grows this to cover p, even when this is a zero-area rectangle.
  void joinPoint(Point p) {
    left = std::min(left, p.x); top = std::min(top, p.y);
    right = std::max(right, p.x); bottom = std::max(bottom, p.y);
  }
  constexpr Rect offset(double dx, double dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  constexpr Rect outset(double dx, double dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
  constexpr Rect sorted() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  }
  // Smallest rectangle with integer edges that covers this one.
  Rect roundOut() const { return {std::floor(left), std::floor(top), std::ceil(right), std::ceil(bottom)}; }
};

// Affine matrix in SVG notation: x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static constexpr Matrix Identity() { return {}; }
  static constexpr Matrix Translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
  static constexpr Matrix Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Matrix RotateDeg(double deg);
  static Matrix RotateDeg(double deg, Point pivot);
  static Matrix SkewDeg(double kxDeg, double kyDeg);
  // The matrix that maps src onto dst, stretching each axis independently.
  static Matrix RectToRect(const Rect& src, const Rect& dst);

  constexpr bool operator==(const Matrix&) const = default;
  constexpr bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  constexpr bool isTranslate() const { return a == 1 && b == 0 && c == 0 && d == 1; }
  constexpr bool isScaleTranslate() const { return b == 0 && c == 0; }
  // True when the matrix keeps axis-aligned rectangles axis-aligned.
  constexpr bool rectStaysRect() const { return (b == 0 && c == 0) || (a == 0 && d == 0); }
  constexpr double determinant() const { return a * d - b * c; }
  bool isInvertible() const;
  bool isFinite() const;

  // this * other: applies other first, then this.
  constexpr Matrix operator*(const Matrix& o) const {
    return {a * o.a + c * o.b,     b * o.a + d * o.b,     a * o.c + c * o.d,
            b * o.c + d * o.d,     a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  // Applies m before this matrix (the canvas convention for concat).
  Matrix& preConcat(const Matrix& m) { *this = *this * m; return *this; }
  // Applies m after this matrix.
  Matrix& postConcat(const Matrix& m) { *this = m * *this; return *this; }
  // Writes the inverse and returns true, or returns false for a singular or non-finite matrix.
  bool invert(Matrix* out) const;

  constexpr Point mapPoint(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  constexpr Point mapVector(Point v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  // Bounds of the four mapped corners.
  Rect mapRect(const Rect& r) const;
  // Largest and smallest factor by which the matrix stretches a unit vector.
  double maxScale() const;
  double minScale() const;
};

// Polygons of n points, in order and closed.
// Whether they make a convex polygon turning once: every turn one way (or
// none), and x and y each change direction at most twice around it.
bool isConvexPolygon(const Point* pts, size_t n);
// The turn of a convex polygon: the sign of its first turn that is not
// straight, 0 when it has none.
double convexPolygonTurn(const Point* pts, size_t n);
// Whether the four points lie wholly outside the convex polygon of that
// turn: beyond one of its edges.
bool outsideConvexPolygon(const Point* pts, size_t n, double turn, const Point (&q)[4]);

// Cuts the segment a-b to the box [x0, x1] x [y0, y1] (Liang-Barsky); false
// when nothing of it is left. P is any point type with double x and y.
template <class P>
bool clipSegmentToBox(P& a, P& b, double x0, double y0, double x1, double y1) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  if (!edge(-dx, a.x - x0) || !edge(dx, x1 - a.x) || !edge(-dy, a.y - y0) || !edge(dy, y1 - a.y)) return false;
  const P s = a;
  a.x = s.x + t0 * dx, a.y = s.y + t0 * dy;
  b.x = s.x + t1 * dx, b.y = s.y + t1 * dy;
  return true;
}

}  // namespace gfx
