/*
 * Reshapes paths by converting them to cubic contours, moving their points and writing the
 * contours back as path data. The selection functions check and scale the user's arguments, then
 * hand map_selection_paths a lambda that runs the per-path function. Twirl and free distort
 * describe their change as a point map for warp_cubic_contours, while the others compute the new
 * control points themselves. The first three measure against the path's bounds, so they give up on
 * an unusable box; zigzag and tweak need no box. Nothing is kept between calls, and the random
 * state lives within one tweak_path call.
 */
#include "scene/geometry/distortions.h"

#include <algorithm>
#include <cmath>

#include "scene/geometry/path_measure.h"

namespace svgscene {

namespace {

// An infinite or NaN side would spread through the centre and the scale into each point, so
// callers answer empty path data instead.
bool usable(const Rect& box) {
  return !box.empty() && std::isfinite(box.xmin) && std::isfinite(box.ymin) && std::isfinite(box.xmax) &&
         std::isfinite(box.ymax);
}

Point centre_of(const Rect& box) { return {(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2}; }

// The derivative at t.
Point cubic_tangent_at(const CubicSegment& s, double t) {
  // Can be zero, at a cusp or where all four control points coincide, so callers must check the
  // length before dividing by it.
  const double u = 1 - t;
  return (s.c1 - s.p0) * (3 * u * u) + (s.c2 - s.c1) * (6 * u * t) + (s.p3 - s.c2) * (3 * t * t);
}

// Each step is reversible, so a non-zero state never becomes zero; zero itself would stay zero for
// good.
uint32_t xorshift(uint32_t s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

}  // namespace

PathData punk_bloat_path(const PathData& path, double k) {
  std::vector<CubicContour> contours = to_cubic_contours(path);
  if (contours.empty()) return {};
  const Rect box = path_bounds(path);
  if (!usable(box)) return {};
  const Point c = centre_of(box);
  for (CubicContour& k_ : contours)
    for (CubicSegment& s : k_.segments) {
      const Point m = cubic_point_at(s, 0.5);
      // k = 0 keeps the midpoint, k = -1 puts it on the box centre and k = 1 doubles its distance
      // from there.
      const Point target = c + (m - c) * (1 + k);
      const Point sum = s.c1 + s.c2;
      // A cubic's midpoint is (p0 + 3c1 + 3c2 + p3) / 8. Solving for c1 + c2 at the target and
      // halving the difference gives one shift for both handles. With points (0,0), (1,0), (2,0),
      // (3,0), centre (1.5,1.5) and k = 1, the target is (1.5,-1.5) and h is (0,-2).
      const Point h = ((target * 8 - s.p0 - s.p3) * (1.0 / 3) - sum) * 0.5;
      s.c1 = s.c1 + h;
      s.c2 = s.c2 + h;
    }
  return from_cubic_contours(contours);
}

PathData twirl_path(const PathData& path, double angle) {
  const std::vector<CubicContour> contours = to_cubic_contours(path);
  if (contours.empty()) return {};
  const Rect box = path_bounds(path);
  if (!usable(box)) return {};
  const double r = std::hypot(box.width(), box.height()) / 2;
  // Written as a negated comparison so that NaN is refused along with a radius too small to divide
  // by.
  if (!(r >= 1e-9)) return {};
  const Point c = centre_of(box);
  auto map = [&](Point p) {
    const Point v = p - c;
    // The turn fades linearly: f is 1 at the centre, 0.5 halfway out and 0 at the box's corners.
    const double f = 1 - vec_length(v) / r;
    if (!(f > 0)) return p;
    const double t = f * angle, cs = std::cos(t), sn = std::sin(t);
    return Point{c.x + v.x * cs - v.y * sn, c.y + v.x * sn + v.y * cs};
  };
  return from_cubic_contours(warp_cubic_contours(contours, map, r / 12));
}

PathData free_distort_path(const PathData& path, const double o[8]) {
  const std::vector<CubicContour> contours = to_cubic_contours(path);
  if (contours.empty()) return {};
  const Rect box = path_bounds(path);
  if (!usable(box)) return {};
  const double x0 = box.xmin, y0 = box.ymin, x1 = box.xmax, y1 = box.ymax;
  const double W = box.width(), H = box.height();
  if (!(W >= 1e-9) || !(H >= 1e-9)) return {};
  const double X0 = x0 + o[0] * W, Y0 = y0 + o[1] * H;
  const double X1 = x1 + o[2] * W, Y1 = y0 + o[3] * H;
  const double X2 = x1 + o[4] * W, Y2 = y1 + o[5] * H;
  const double X3 = x0 + o[6] * W, Y3 = y1 + o[7] * H;
  // Both sums vanish when the new corners form a parallelogram; the map is then affine and G and K
  // stay 0.
  const double Sx = X0 - X1 + X2 - X3, Sy = Y0 - Y1 + Y2 - Y3;
  double A, B, C, D, E, F, G = 0, K = 0;
  if (std::fabs(Sx) < 1e-12 && std::fabs(Sy) < 1e-12) {
    A = X1 - X0, B = X2 - X1, C = X0;
    D = Y1 - Y0, E = Y2 - Y1, F = Y0;
  } else {
    // Solves for the projective terms from the edges meeting at corner 2. On a 100 by 100 box at
    // the origin with only the top-right corner moved, by 0.5 in x, Sx is -50, det -10000, G 0 and
    // K 0.5; the bottom-right corner then maps to (150 / 1.5, 150 / 1.5), its old place.
    const double dx1 = X1 - X2, dx2 = X3 - X2, dy1 = Y1 - Y2, dy2 = Y3 - Y2;
    const double det = dx1 * dy2 - dx2 * dy1;
    // det nears zero when corners 1, 2 and 3 lie almost on one line, which leaves no usable
    // solution.
    if (!(std::fabs(det) >= 1e-12)) return {};
    G = (Sx * dy2 - dx2 * Sy) / det;
    K = (dx1 * Sy - Sx * dy1) / det;
    A = X1 - X0 + G * X1, B = X3 - X0 + K * X3, C = X0;
    D = Y1 - Y0 + G * Y1, E = Y3 - Y0 + K * Y3, F = Y0;
  }
  // Refuses a map whose divisor almost vanishes at a corner of the box, as that corner would be
  // thrown towards infinity.
  for (double s : {0.0, 1.0})
    for (double t : {0.0, 1.0})
      if (!(std::fabs(G * s + K * t + 1) >= 1e-6)) return {};
  auto map = [&](Point p) {
    const double u = (p.x - x0) / W, v = (p.y - y0) / H;
    double den = G * u + K * v + 1;
    // Keeps the divisor off zero while preserving its sign, so a point stays on its side of the
    // vanishing line.
    if (std::fabs(den) < 1e-9) den = den < 0 ? -1e-9 : 1e-9;
    return Point{(A * u + B * v + C) / den, (D * u + E * v + F) / den};
  };
  return from_cubic_contours(warp_cubic_contours(contours, map, 0.05 * std::hypot(W, H)));
}

PathData zigzag_path(const PathData& path, double size, int ridges, bool smooth) {
  const std::vector<CubicContour> contours = to_cubic_contours(path);
  if (contours.empty()) return {};
  ridges = std::clamp(ridges, 1, 100);
  std::vector<CubicContour> out;
  std::vector<Point> pts;
  for (const CubicContour& k : contours) {
    pts.clear();
    // Relies on every contour having at least one segment.
    pts.push_back(k.segments.front().p0);
    int counter = 0;
    for (const CubicSegment& s : k.segments) {
      for (int j = 1; j <= ridges; ++j) {
        // Stays strictly between the segment's ends: 3 ridges fall at 0.25, 0.5 and 0.75.
        const double t = double(j) / (ridges + 1);
        const Point b = cubic_point_at(s, t);
        Point tan = cubic_tangent_at(s, t);
        // Where the curve has no direction, the chord stands in; if that is zero too, the ridge is
        // skipped and the side does not alternate.
        if (vec_length(tan) < 1e-9) tan = s.p3 - s.p0;
        const double len = vec_length(tan);
        if (!(len >= 1e-9)) continue;
        // The counter runs on across segments, so sides keep alternating through the whole contour
        // even with one ridge per segment.
        const double off = counter % 2 == 0 ? size : -size;
        pts.push_back(b + Point{-tan.y, tan.x} * (off / len));
        ++counter;
      }
      pts.push_back(s.p3);
    }
    // The wrap-around below already joins the last point to the first, so a repeated start would
    // add a zero-length segment.
    if (k.closed && pts.size() > 1 && distance(pts.back(), pts.front()) <= 1e-9) pts.pop_back();
    const size_t n = pts.size();
    if (n < 2) continue;
    CubicContour z;
    z.closed = k.closed;
    const size_t pairs = k.closed ? n : n - 1;
    // Smoothing looks one point before and after each pair: closed contours wrap round, open ones
    // repeat their end point.
    auto at = [&](long i) {
      if (k.closed) return pts[static_cast<size_t>((i % long(n) + long(n)) % long(n))];
      return pts[static_cast<size_t>(std::clamp(i, 0L, long(n) - 1))];
    };
    for (size_t i = 0; i < pairs; ++i) {
      const long li = static_cast<long>(i);
      const Point a = at(li), b = at(li + 1);
      if (!smooth) {
        z.segments.push_back({a, a + (b - a) * (1.0 / 3), a + (b - a) * (2.0 / 3), b});
      } else {
        // Catmull-Rom tangents as cubic handles: the direction at each point follows its two
        // neighbours, so adjoining segments meet smoothly.
        z.segments.push_back({a, a + (b - at(li - 1)) * (1.0 / 6), b - (at(li + 2) - a) * (1.0 / 6), b});
      }
    }
    out.push_back(std::move(z));
  }
  return from_cubic_contours(out);
}

PathData tweak_path(const PathData& path, double h, double v, bool anchors, bool in_controls, bool out_controls,
                    uint32_t seed) {
  std::vector<CubicContour> contours = to_cubic_contours(path);
  if (contours.empty()) return {};
  h = std::fabs(h), v = std::fabs(v);
  uint32_t state = seed != 0 ? seed : 2654435769u;
  // Advances the state twice, first for x and then for y, and scales each value to the range -1 to
  // 1 before applying h and v.
  auto draw = [&] {
    const uint32_t x1 = xorshift(state), x2 = xorshift(x1);
    state = x2;
    return Point{h * (2.0 * x1 / 4294967295.0 - 1), v * (2.0 * x2 / 4294967295.0 - 1)};
  };
  std::vector<Point> anchor, out_h, in_h;
  for (CubicContour& k : contours) {
    const size_t n = k.segments.size();
    anchor.clear(), out_h.clear(), in_h.clear();
    // Handles are held as offsets from their own anchors, so they travel with an anchor that
    // moves.
    for (const CubicSegment& s : k.segments) {
      anchor.push_back(s.p0);
      out_h.push_back(s.c1 - s.p0);
      in_h.push_back(s.c2 - s.p3);
    }
    if (!k.closed) anchor.push_back(k.segments.back().p3);
    // The order of draws, anchors, then outgoing, then incoming handles, contour by contour,
    // decides the result for a seed; reordering them changes existing output.
    if (anchors)
      for (Point& p : anchor) p = p + draw();
    if (out_controls)
      for (Point& p : out_h) p = p + draw();
    if (in_controls)
      for (Point& p : in_h) p = p + draw();
    for (size_t j = 0; j < n; ++j) {
      CubicSegment& s = k.segments[j];
      s.p0 = anchor[j];
      // A closed contour stores n anchors for n segments, so its last segment ends on anchor 0 and
      // the ring stays joined; an open one has n + 1.
      s.p3 = k.closed && j + 1 == n ? anchor[0] : anchor[j + 1];
      s.c1 = s.p0 + out_h[j];
      s.c2 = s.p3 + in_h[j];
    }
  }
  return from_cubic_contours(contours);
}

SelectionEffectResult punk_bloat_selection(Scene& scene, const std::vector<uint64_t>& nids, double amount) {
  if (!(std::fabs(amount) >= 1e-9)) return {};
  // Percent to factor: 50 gives 0.5, and anything beyond 200 either way is held at 2.
  const double k = std::clamp(amount / 100, -2.0, 2.0);
  return map_selection_paths(scene, nids, "Punk & Bloat", [k](const PathData& p) { return punk_bloat_path(p, k); });
}

SelectionEffectResult twirl_selection(Scene& scene, const std::vector<uint64_t>& nids, double angle) {
  if (!(std::fabs(angle) >= 1e-9)) return {};
  const double rad = std::clamp(angle, -3600.0, 3600.0) * M_PI / 180;
  return map_selection_paths(scene, nids, "Twirl", [rad](const PathData& p) { return twirl_path(p, rad); });
}

SelectionEffectResult free_distort_selection(Scene& scene, const std::vector<uint64_t>& nids, double dx0, double dy0,
                                             double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
  const double o[8] = {dx0, dy0, dx1, dy1, dx2, dy2, dx3, dy3};
  double sum = 0;
  for (double v : o) sum += std::fabs(v);
  if (!(sum >= 1e-9)) return {};
  // o is captured by reference, so the lambda must not be called after this function returns.
  return map_selection_paths(scene, nids, "Free Distort", [&o](const PathData& p) { return free_distort_path(p, o); });
}

SelectionEffectResult zigzag_selection(Scene& scene, const std::vector<uint64_t>& nids, double size, int ridges,
                                       bool smooth) {
  // Fewer than one ridge is refused here, whereas zigzag_path itself would raise it to 1.
  if (!(size > 1e-9) || ridges < 1) return {};
  ridges = std::min(ridges, 100);
  return map_selection_paths(scene, nids, "Zig Zag",
                             [=](const PathData& p) { return zigzag_path(p, size, ridges, smooth); });
}

SelectionEffectResult tweak_selection(Scene& scene, const std::vector<uint64_t>& nids, double h, double v,
                                      bool anchors, bool in_controls, bool out_controls, uint32_t seed) {
  h = std::fabs(h), v = std::fabs(v);
  if ((!(h >= 1e-9) && !(v >= 1e-9)) || !(anchors || in_controls || out_controls)) return {};
  return map_selection_paths(scene, nids, "Scribble and Tweak", [=](const PathData& p) {
    // Every path starts again from the same seed, so paths with the same contour structure receive
    // the same offsets.
    return tweak_path(p, h, v, anchors, in_controls, out_controls, seed);
  });
}

}  // namespace svgscene
