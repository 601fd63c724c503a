#include "scene/geometry/geom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/geometry/arc_shapes.h"

namespace svgscene {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = kPi / 180.0;
}  // namespace

double vec_length(Point p) { return std::sqrt(p.x * p.x + p.y * p.y); }

double distance(Point a, Point b) { return vec_length(a - b); }

Mat3 Mat3::rotate(double degrees) {
  const double r = degrees * kDegToRad;
  const double cs = std::cos(r), sn = std::sin(r);
  return {cs, sn, -sn, cs, 0, 0};
}

Mat3 Mat3::rotate_about(double degrees, double cx, double cy) {
  return translate(cx, cy) * rotate(degrees) * translate(-cx, -cy);
}

Mat3 rotate_about(double degrees, double cx, double cy) { return Mat3::rotate_about(degrees, cx, cy); }

Mat3 Mat3::skew_x(double degrees) { return {1, 0, std::tan(degrees * kDegToRad), 1, 0, 0}; }

Mat3 Mat3::skew_y(double degrees) { return {1, std::tan(degrees * kDegToRad), 0, 1, 0, 0}; }

bool Mat3::invert(Mat3& out) const {
  const double det = determinant();
  if (det == 0 || !std::isfinite(det)) return false;
  const double inv = 1.0 / det;
  Mat3 r{d * inv, -b * inv, -c * inv, a * inv, 0, 0};
  r.e = -(r.a * e + r.c * f);
  r.f = -(r.b * e + r.d * f);
  if (!std::isfinite(r.a) || !std::isfinite(r.b) || !std::isfinite(r.c) || !std::isfinite(r.d) ||
      !std::isfinite(r.e) || !std::isfinite(r.f))
    return false;
  out = r;
  return true;
}

Point cmd_end_point(const PathCmd& cmd) {
  switch (cmd.op) {
    case PathOp::M:
    case PathOp::L:
    case PathOp::A:
      return {cmd.x, cmd.y};
    case PathOp::Q:
      return {cmd.x2, cmd.y2};
    case PathOp::C:
      return {cmd.x3, cmd.y3};
    case PathOp::Z:
      break;
  }
  return {0, 0};
}

void correct_arc_radii(double x1p, double y1p, double& rx, double& ry) {
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
}

namespace {

// The arc's centre is found and its segments made in two parts: its shape,
// read from the half chord (start - end) / 2, the radii, the rotation and
// the flags only (the library calls are all here), and its place, which
// adds the mid chord and the end points. Two arcs of the same shape inputs
// have the same shape, bit for bit, wherever they lie.
void arc_shape(ArcShape& a, double hx, double hy, double rx, double ry, double rotation_deg, bool large_arc,
               bool sweep) {
  // An unrotated arc (the corners of rects, circles and ellipses) skips the
  // library calls: fmod, cos and sin of ±0 are exactly ±0, 1 and ±0.
  const bool unrotated = rotation_deg == 0;
  const double phi = unrotated ? rotation_deg : std::fmod(rotation_deg, 360.0) * kDegToRad;
  const double cphi = unrotated ? 1.0 : std::cos(phi), sphi = unrotated ? phi : std::sin(phi);
  const double x1 = cphi * hx + sphi * hy;
  const double y1 = -sphi * hx + cphi * hy;
  correct_arc_radii(x1, y1, rx, ry);
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double den = rx2 * y1 * y1 + ry2 * x1 * x1;
  double k = 0;
  if (den != 0) k = std::sqrt(std::max((rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / den, 0.0));
  if (large_arc == sweep) k = -k;
  const double cxp = k * rx * y1 / ry;
  const double cyp = -k * ry * x1 / rx;

  const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
  const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
  auto clamp1 = [](double v) { return std::min(1.0, std::max(-1.0, v)); };
  const double ulen = std::sqrt(ux * ux + uy * uy);
  const double vlen = std::sqrt(vx * vx + vy * vy);
  double theta1 = std::acos(clamp1(ux / ulen));
  if (uy < 0) theta1 = -theta1;
  double dtheta = std::acos(clamp1((ux * vx + uy * vy) / (ulen * vlen)));
  if (ux * vy - uy * vx < 0) dtheta = -dtheta;
  if (!sweep && dtheta > 0) dtheta -= 2 * kPi;
  else if (sweep && dtheta < 0) dtheta += 2 * kPi;

  a.cphi = cphi;
  a.sphi = sphi;
  a.rx = rx;
  a.ry = ry;
  a.cxp = cxp;
  a.cyp = cyp;
  a.followable = std::isfinite(dtheta) && std::isfinite(rx) && std::isfinite(ry);
  a.segments = 0;
  if (!a.followable) return;
  int n = static_cast<int>(std::ceil(std::fabs(dtheta) / (kPi / 2) - 1e-9));
  if (n < 1) n = 1;
  const double delta = dtheta / n;
  a.t = 4.0 / 3.0 * std::tan(delta / 4);
  // At most a quarter turn each: a finite turn of at most 2π takes at most
  // four segments.
  a.segments = n;
  double alpha = theta1;
  for (int i = 0; i <= n; ++i) {
    a.cos[i] = std::cos(alpha);
    a.sin[i] = std::sin(alpha);
    alpha = alpha + delta;
  }
}

// An arc that ends where it starts draws nothing; one of a zero radius is its
// chord. True when the arc was one of those (out has what it draws).
bool degenerate_arc(Point start, Point end, double rx, double ry, std::vector<CubicSeg>& out) {
  if (start.x == end.x && start.y == end.y) return true;
  if (rx != 0 && ry != 0) return false;
  const Point d = end - start;
  out.push_back({start, start + d * (1.0 / 3.0), start + d * (2.0 / 3.0), end});
  return true;
}

void arc_place(const ArcShape& a, Point start, Point end, std::vector<CubicSeg>& out) {
  const double cx = a.cphi * a.cxp - a.sphi * a.cyp + (start.x + end.x) / 2;
  const double cy = a.sphi * a.cxp + a.cphi * a.cyp + (start.y + end.y) / 2;
  if (!a.followable || !std::isfinite(cx) || !std::isfinite(cy)) {
    // Radii or end points beyond the range of doubles: no ellipse to follow.
    const Point d = end - start;
    out.push_back({start, start + d * (1.0 / 3.0), start + d * (2.0 / 3.0), end});
    return;
  }
  const double cphi = a.cphi, sphi = a.sphi, rx = a.rx, ry = a.ry, t = a.t;
  auto point_at = [&](int i) {
    const double ex = rx * a.cos[i], ey = ry * a.sin[i];
    return Point{cx + cphi * ex - sphi * ey, cy + sphi * ex + cphi * ey};
  };
  auto deriv_at = [&](int i) {
    const double ex = -rx * a.sin[i], ey = ry * a.cos[i];
    return Point{cphi * ex - sphi * ey, sphi * ex + cphi * ey};
  };
  for (int i = 0; i < a.segments; ++i) {
    const Point p0 = point_at(i), p3 = point_at(i + 1);
    out.push_back({p0, p0 + deriv_at(i) * t, p3 - deriv_at(i + 1) * t, p3});
  }
  out.back().p3 = end;
}

}  // namespace

void arc_to_cubics(Point start, bool large_arc, bool sweep, Point end, std::vector<CubicSeg>& out, double rx,
                   double ry, double rotation_deg) {
  if (degenerate_arc(start, end, rx, ry, out)) return;
  ArcShape a;
  arc_shape(a, (start.x - end.x) / 2, (start.y - end.y) / 2, rx, ry, rotation_deg, large_arc, sweep);
  arc_place(a, start, end, out);
}

void ArcShapeMemo::clear() {
  entries_.clear();
  next_ = 0;
  std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
}

void ArcShapeMemo::grow() {
  // Twice the room, the kept entries' slots placed again.
  slots_.assign(std::max<size_t>(slots_.size() * 2, 256), Slot{0, 0});
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const uint64_t h = hash(entries_[i].key);
    size_t at = size_t(h) & mask;
    while (slots_[at].entry != 0) at = (at + 1) & mask;
    slots_[at] = {uint32_t(i + 1), uint32_t(h >> 32)};
  }
}

void ArcShapeMemo::arc_to_cubics(Point start, bool large_arc, bool sweep, Point end, std::vector<CubicSeg>& out,
                                 double rx, double ry, double rotation_deg) {
  if (degenerate_arc(start, end, rx, ry, out)) return;
  const double hx = (start.x - end.x) / 2, hy = (start.y - end.y) / 2;
  Key key;
  const double in[5] = {hx, hy, rx, ry, rotation_deg};
  for (size_t i = 0; i < 5; ++i) std::memcpy(&key.bits[i], &in[i], sizeof in[i]);
  key.flags = (large_arc ? 1u : 0u) | (sweep ? 2u : 0u);
  if (entries_.size() >= kMaxShapes) clear();
  // The entry made after the one last used is tried first (the arcs of a
  // path, and the paths of elements met in the same order, are made one
  // after another), and asked for from memory while this arc is placed.
  // A key is in one entry only, so the shape found is the same either way.
  bool added = false;
  size_t found = next_;
  if (found >= entries_.size() || !(entries_[found].key == key)) found = find_or_add(key, added);
  if (added) {
    arc_shape(entries_[found].shape, hx, hy, rx, ry, rotation_deg, large_arc, sweep);
    ++made_;
  } else {
    ++reused_;
  }
  next_ = found + 1;
  if (next_ < entries_.size()) {
    const char* ahead = reinterpret_cast<const char*>(&entries_[next_]);
    for (size_t line = 0; line < sizeof(Entry); line += 64) __builtin_prefetch(ahead + line);
  }
  arc_place(entries_[found].shape, start, end, out);
}

size_t ArcShapeMemo::find_or_add(const Key& key, bool& added) {
  if (2 * (entries_.size() + 1) > slots_.size()) grow();
  const uint64_t h = hash(key);
  const uint32_t tag = uint32_t(h >> 32);
  const size_t mask = slots_.size() - 1;
  size_t at = size_t(h) & mask;
  for (;;) {
    const Slot s = slots_[at];
    if (s.entry == 0) break;
    if (s.tag == tag && entries_[s.entry - 1].key == key) return s.entry - 1;
    at = (at + 1) & mask;
  }
  entries_.emplace_back().key = key;
  slots_[at] = {uint32_t(entries_.size()), tag};
  added = true;
  return entries_.size() - 1;
}

uint64_t ArcShapeMemo::hash(const Key& k) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ k.flags;
  for (uint64_t w : k.bits) {
    h ^= w;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return h;
}

}  // namespace svgscene
