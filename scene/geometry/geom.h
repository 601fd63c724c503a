// Value types shared by all geometry code of the scene graph: points, boxes,
// affine matrices, cubic segments, path commands and the conversion of an SVG
// elliptical arc into cubic Bézier segments.
#pragma once

#include <cstdint>
#include <vector>

namespace svgscene {

struct Point {
  double x = 0;
  double y = 0;

  constexpr bool operator==(const Point&) const = default;
  constexpr Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  constexpr Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  constexpr Point operator*(double s) const { return {x * s, y * s}; }
};

// Length of the vector (x, y).
double vec_length(Point p);
// Distance between two points.
double distance(Point a, Point b);

// Axis-aligned box. Empty while a minimum exceeds its maximum; a default box is
// the empty box 1, 1, 0, 0 from which accumulations start.
struct Rect {
  double xmin = 1;
  double ymin = 1;
  double xmax = 0;
  double ymax = 0;

  constexpr bool operator==(const Rect&) const = default;
  constexpr bool empty() const { return xmin > xmax || ymin > ymax; }
  constexpr double width() const { return xmax - xmin; }
  constexpr double height() const { return ymax - ymin; }

  // Extends the box to contain the point; an empty box becomes the point itself.
  void add_point(double x, double y) {
    if (empty()) {
      xmin = xmax = x;
      ymin = ymax = y;
      return;
    }
    if (x < xmin) xmin = x;
    if (x > xmax) xmax = x;
    if (y < ymin) ymin = y;
    if (y > ymax) ymax = y;
  }
  void add(Point p) { add_point(p.x, p.y); }
  // Adds the corners of another box; an empty box changes nothing.
  void add_rect(const Rect& o) {
    if (o.empty()) return;
    add_point(o.xmin, o.ymin);
    add_point(o.xmax, o.ymax);
  }
};

// Affine matrix in SVG notation: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct Mat3 {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  constexpr bool operator==(const Mat3&) const = default;

  static constexpr Mat3 identity() { return {}; }
  static constexpr Mat3 translate(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
  static constexpr Mat3 scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Mat3 rotate(double degrees);
  // Rotation about (cx, cy): translate(cx, cy) × rotate × translate(−cx, −cy).
  static Mat3 rotate_about(double degrees, double cx, double cy);
  static Mat3 skew_x(double degrees);
  static Mat3 skew_y(double degrees);

  // Exactly 1 0 0 1 0 0, no tolerance.
  constexpr bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  constexpr double determinant() const { return a * d - b * c; }

  // this × o: applies o first, then this.
  constexpr Mat3 operator*(const Mat3& o) const {
    return {a * o.a + c * o.b,     b * o.a + d * o.b,     a * o.c + c * o.d,
            b * o.c + d * o.d,     a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  constexpr Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  constexpr Point apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
  // The linear part only (no translation).
  constexpr Point apply_vector(double x, double y) const { return {a * x + c * y, b * x + d * y}; }
  // Inverse into out; false (out untouched) when the matrix is singular or not finite.
  bool invert(Mat3& out) const;
};

// Free form of Mat3::rotate_about.
Mat3 rotate_about(double degrees, double cx, double cy);

// One cubic Bézier segment: start, first control, second control, end.
struct CubicSeg {
  Point p0, p1, p2, p3;
  constexpr bool operator==(const CubicSeg&) const = default;
};

// Kind of a path command.
enum class PathOp : uint8_t { M = 0, L = 1, Q = 2, C = 3, A = 4, Z = 5 };

// One absolute path command. M, L, A: (x, y) is the end point; Q, C: (x, y)
// is the first control point, (x2, y2) the quadratic's end or the cubic's second
// control, (x3, y3) the cubic's end. Arcs keep radii and rotation as written.
// Fields a kind does not use are 0.
struct PathCmd {
  PathOp op = PathOp::M;
  double x = 0, y = 0;
  double x2 = 0, y2 = 0;
  double x3 = 0, y3 = 0;
  double rx = 0, ry = 0;
  double rotation = 0;
  bool large_arc = false;
  bool sweep = false;

  bool operator==(const PathCmd&) const = default;
};

// Where a command ends: its first point for M, L and A, its second for Q, its
// third for C, and (0, 0) for Z.
Point cmd_end_point(const PathCmd& cmd);

// The SVG correction of out-of-range arc radii: both made absolute, and
// scaled up by √Λ when the half chord (x1p, y1p) in the arc's rotated frame
// does not fit (Λ = x1p²/rx² + y1p²/ry² > 1).
void correct_arc_radii(double x1p, double y1p, double& rx, double& ry);

// Appends the SVG endpoint arc from start to end as cubic segments. Nothing
// for coincident end points; one straight cubic when a radius is 0; otherwise
// radii made absolute and scaled up when too small, at most a quarter turn per
// segment, the last segment ending exactly at end.
void arc_to_cubics(Point start, bool large_arc, bool sweep, Point end, std::vector<CubicSeg>& out,
                   double rx, double ry, double rotation_deg);
// The same with the arguments in path-command order.
inline void arc_to_cubics(Point start, Point end, double rx, double ry, double rotation_deg, bool large_arc,
                          bool sweep, std::vector<CubicSeg>& out) {
  arc_to_cubics(start, large_arc, sweep, end, out, rx, ry, rotation_deg);
}

}  // namespace svgscene
