/*
 * Fits chains of cubics to lists of points and supplies the polyline tools around that: removing
 * repeats, resampling, finding corners and measuring distance. The recursive fit_cubic is the
 * core: it appends anchors to a shared CurveFitter, whose points and first anchor the caller must
 * set, and chain_cubics then turns neighbouring anchors into segments. fit_polyline prepares end
 * tangents and closed lists for it, and fit_with_corners cuts the list at the result of
 * detect_corners and fits the pieces separately. Inside the fitter errors are squared distances,
 * while the tolerances of fit_polyline and fit_with_corners are plain ones.
 */
#include "scene/geometry/curve_fit.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "scene/geometry/numfmt.h"

namespace svgscene {

namespace {

constexpr double kPi = 3.141592653589793;

double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double len(Point a) { return std::sqrt(dot(a, a)); }

// A vector of zero or non-finite length becomes zero, so a handle built on it has no length
// instead of a NaN.
Point unit_or_zero(Point t) {
  const double l = len(t);
  return l > 0 && std::isfinite(l) ? t * (1.0 / l) : Point{0, 0};
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool all_finite(const std::vector<Point>& pts) {
  for (const Point& p : pts)
    if (!finite(p)) return false;
  return true;
}

bool all_finite(const std::vector<Cubic>& cs) {
  for (const Cubic& c : cs)
    if (!finite(c.p0) || !finite(c.c1) || !finite(c.c2) || !finite(c.p3)) return false;
  return true;
}

// Completes the last anchor with its outgoing handle and appends the next one, so anchors must not
// be empty and pieces must arrive from left to right. Handles are stored as offsets from their
// anchor.
void emit(CurveFitter& f, Point p0, Point c1, Point c2, Point p3) {
  f.anchors.back().out = c1 - p0;
  f.anchors.push_back({p3, c2 - p3, {0, 0}});
}

// Turns the handle offsets back into absolute controls; n anchors give n - 1 cubics, and fewer
// than two give none.
std::vector<Cubic> chain_cubics(const std::vector<CurveAnchor>& anchors) {
  std::vector<Cubic> out;
  if (anchors.size() < 2) return out;
  out.reserve(anchors.size() - 1);
  for (size_t k = 1; k < anchors.size(); ++k) {
    const CurveAnchor& a = anchors[k - 1];
    const CurveAnchor& b = anchors[k];
    out.push_back({a.point, a.point + a.out, b.point + b.in, b.point});
  }
  return out;
}

Point cubic_at(const Point* q, double u) {
  const double mu = 1 - u;
  const double b0 = mu * mu * mu, b1 = 3 * u * mu * mu, b2 = 3 * u * u * mu, b3 = u * u * u;
  return {b0 * q[0].x + b1 * q[1].x + b2 * q[2].x + b3 * q[3].x,
          b0 * q[0].y + b1 * q[1].y + b2 * q[2].y + b3 * q[3].y};
}

}  // namespace

// Repeated interpolation between neighbouring controls. ctrl must hold degree + 1 points; a degree
// above 3 is cut to 3, the size of the local buffer, and one below 1 returns the first control.
Point bezier_point(int degree, const Point* ctrl, double t) {
  if (degree < 1) return ctrl[0];
  if (degree > 3) degree = 3;
  Point tmp[4];
  for (int i = 0; i <= degree; ++i) tmp[i] = ctrl[i];
  for (int level = 1; level <= degree; ++level)
    for (int i = 0; i <= degree - level; ++i) tmp[i] = tmp[i] * (1 - t) + tmp[i + 1] * t;
  return tmp[0];
}

// Covers points first to last with one cubic whose end directions are fixed, or splits the run and
// recurses. t1 points forward out of the first point and t2 backward out of the last one; their
// lengths do not matter. error is a squared distance.
void fit_cubic(CurveFitter& fitter, int first, int last, int depth, double error, Point t1, Point t2) {
  const std::vector<Point>& P = *fitter.points;
  const Point dir1 = unit_or_zero(t1), dir2 = unit_or_zero(t2);
  // Two points leave nothing to measure against, so the handles are a third of the distance along
  // the given tangents.
  if (last == first + 1) {
    const double d = len(P[last] - P[first]) / 3;
    emit(fitter, P[first], P[first] + dir1 * d, P[last] + dir2 * d, P[last]);
    return;
  }
  const int count = last - first + 1;
  std::vector<double> u(static_cast<size_t>(count), 0.0);
  // Starting parameters follow the length along the points: steps of 3 and 1 give 0, 0.75 and 1.
  for (int k = 1; k < count; ++k) u[k] = u[k - 1] + len(P[first + k] - P[first + k - 1]);
  if (u.back() != 0)
    for (double& v : u) v /= u.back();

  // The largest squared error for which moving the parameters is still tried before splitting. An
  // error of 4 gives 400 with a factor of 100, and 16 with a factor that is not positive; an error
  // of 0.25 then stays 0.25.
  double threshold = fitter.iteration_factor > 0 ? error * fitter.iteration_factor : std::max(error, error * error);
  const Point a = P[first], b = P[last];
  const double chord = len(b - a);
  int split = first;
  bool ordered = true;
  Point q[4];
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Handle lengths by least squares along the fixed tangents.
    double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
    for (int k = 0; k < count; ++k) {
      const double t = u[k], mt = 1 - t;
      const double b0 = mt * mt * mt, b1 = 3 * t * mt * mt, b2 = 3 * t * t * mt, b3 = t * t * t;
      const Point a1 = dir1 * b1, a2 = dir2 * b2;
      // What the two handles must make up for: the point minus the curve whose inner controls sit
      // on the end points.
      const Point r = P[first + k] - (a * (b0 + b1) + b * (b2 + b3));
      c11 += dot(a1, a1);
      c12 += dot(a1, a2);
      c22 += dot(a2, a2);
      x1 += dot(a1, r);
      x2 += dot(a2, r);
    }
    constexpr double eps = 1e-12;
    double alpha1 = 0, alpha2 = 0;
    // Near zero the two equations do not determine two separate lengths. The branches below then
    // assume equal handles and solve one equation for them.
    const double det = c11 * c22 - c12 * c12;
    if (std::fabs(det) > eps) {
      alpha1 = (x1 * c22 - c12 * x2) / det;
      alpha2 = (c11 * x2 - x1 * c12) / det;
    } else if (std::fabs(c11 + c12) > eps) {
      alpha1 = alpha2 = x1 / (c11 + c12);
    } else if (std::fabs(c12 + c22) > eps) {
      alpha1 = alpha2 = x2 / (c12 + c22);
    }
    // A negative or vanishing length would turn the handle back on itself or lose the tangent, so
    // both fall back to a third of the chord.
    if (alpha1 < eps * chord || alpha2 < eps * chord) {
      alpha1 = alpha2 = chord / 3;
    } else if (dot(dir1 * alpha1, b - a) - dot(dir2 * alpha2, b - a) > chord * chord) {
      // With a chord of 9 and handles of 5 and 6 straight towards each other, 45 + 54 exceeds 81
      // and both become 3.
      alpha1 = alpha2 = chord / 3;  // the handles would cross
    }
    q[0] = a;
    q[1] = a + dir1 * alpha1;
    q[2] = b + dir2 * alpha2;
    q[3] = b;

    double worst = 0;
    for (int k = 1; k < count - 1; ++k) {
      const Point d = cubic_at(q, u[k]) - P[first + k];
      const double e2 = dot(d, d);
      // The >= moves split to an interior point even when the distances are zero; on a tie the
      // later point wins.
      if (e2 >= worst) {
        worst = e2;
        split = first + k;
      }
    }
    // A close fit is refused while the parameters are out of order, because the curve would then
    // meet the points in a different sequence.
    if (worst < error && ordered) {
      emit(fitter, q[0], q[1], q[2], q[3]);
      if (worst > fitter.max_error) fitter.max_error = worst;
      return;
    }
    if (!(worst < threshold)) break;
    // One Newton-Raphson step of every parameter towards the nearest point.
    const Point d1[3] = {(q[1] - q[0]) * 3, (q[2] - q[1]) * 3, (q[3] - q[2]) * 3};
    const Point d2[2] = {(d1[1] - d1[0]) * 2, (d1[2] - d1[1]) * 2};
    for (int k = 0; k < count; ++k) {
      const double t = u[k];
      const Point r = cubic_at(q, t) - P[first + k];
      const Point qp = bezier_point(2, d1, t);
      const Point qpp = bezier_point(1, d2, t);
      const double num = dot(r, qp);
      const double den = dot(qp, qp) + dot(r, qpp);
      // With a near-zero denominator the step would be huge or undefined, so the parameter stays
      // where it is.
      if (std::fabs(den) >= 0.000001) u[k] = t - num / den;
    }
    ordered = true;
    for (int k = 1; k < count; ++k)
      if (!(u[k] > u[k - 1])) {
        ordered = false;
        break;
      }
    // The next attempt has to beat this error to earn another one; without progress the loop ends
    // early.
    threshold = worst;
  }
  // A split strictly inside the run makes both halves shorter, and the depth limit bounds the
  // recursion on stubborn input.
  if (depth <= kMaxFitDepth && split > first && split < last) {
    // Runs from the next point to the previous one, so it points backward into the left half. The
    // right half gets its negative, which puts both handles on one line and makes the join smooth.
    const Point c = P[split - 1] - P[split + 1];
    fit_cubic(fitter, first, split, depth + 1, error, t1, c);
    fit_cubic(fitter, split, last, depth + 1, error, Point{0, 0} - c, t2);
    return;
  }
  // Last resort: one straight cubic per edge, which passes through the points exactly.
  for (int k = first; k < last; ++k) {
    const Point p = P[k], r = P[k + 1];
    emit(fitter, p, p + (r - p) * (1.0 / 3.0), p + (r - p) * (2.0 / 3.0), r);
  }
}

// error goes to fit_cubic as it is, a squared distance, unlike the tolerance of fit_polyline; zero
// or less becomes 1e-9. The result is empty for fewer than two distinct points or for non-finite
// numbers.
std::vector<Cubic> fit_points(const std::vector<Point>& points, double error) {
  std::vector<Point> pts;
  pts.reserve(points.size());
  // Drops exact repeats only; two equal points at an end would give a zero tangent.
  for (const Point& p : points)
    if (pts.empty() || !(p == pts.back())) pts.push_back(p);
  if (pts.size() < 2 || !all_finite(pts)) return {};
  CurveFitter f;
  f.iteration_factor = -1;
  f.points = &pts;
  f.anchors.push_back({pts.front(), {0, 0}, {0, 0}});
  const size_t n = pts.size();
  fit_cubic(f, 0, static_cast<int>(n - 1), 0, error > 0 ? error : 1e-9, pts[1] - pts[0], pts[n - 2] - pts[n - 1]);
  std::vector<Cubic> out = chain_cubics(f.anchors);
  if (!all_finite(out)) return {};
  return out;
}

// Compares with the last point kept, so a run of tiny steps is thinned and not removed whole. A
// closed list also loses trailing copies of its first point, which the fits add again themselves.
std::vector<Point> dedupe_points(const std::vector<Point>& points, bool closed) {
  std::vector<Point> out;
  out.reserve(points.size());
  for (const Point& p : points)
    if (out.empty() || distance(p, out.back()) > 1e-9) out.push_back(p);
  if (closed)
    while (out.size() > 1 && distance(out.back(), out.front()) <= 1e-9) out.pop_back();
  return out;
}

CurveFitResult fit_polyline(const std::vector<Point>& points, bool closed, double tolerance) {
  CurveFitResult r;
  r.closed = closed;
  std::vector<Point> pts = dedupe_points(points, closed);
  if (pts.size() < 2 || (closed && pts.size() == 2) || !all_finite(pts)) return r;
  const size_t n = pts.size();
  Point start, end;
  if (closed) {
    // The tangent at the seam runs from the last point to the second, and the end tangent is its
    // negative, so the curve closes smoothly. If those two points coincide, the first edge gives
    // the direction.
    start = pts[1] - pts[n - 1];
    if (len(start) <= 1e-9) start = pts[1] - pts[0];
    end = Point{0, 0} - start;
    pts.push_back(pts.front());
  } else {
    start = pts[1] - pts[0];
    end = pts[n - 2] - pts[n - 1];
  }
  const double tol = std::max(tolerance, 0.0);
  const double error = tol * tol;
  CurveFitter f;
  f.iteration_factor = 100;
  f.points = &pts;
  f.anchors.push_back({pts.front(), {0, 0}, {0, 0}});
  const int N = static_cast<int>(pts.size());
  // The chord of the whole closed list is zero, yet the fallback handle lengths are taken from it.
  // The loop is therefore fitted in two parts, cut at the point where half the perimeter is
  // reached: on a unit square, point 2, the corner opposite the start.
  if (closed && N >= 5) {
    double total = 0;
    for (int k = 1; k < N; ++k) total += len(pts[k] - pts[k - 1]);
    int m = -1;
    if (total > 0) {
      double acc = 0;
      for (int k = 1; k < N - 1; ++k) {
        acc += len(pts[k] - pts[k - 1]);
        if (acc >= total / 2) {
          m = k;
          break;
        }
      }
    }
    if (m < 0) m = (N - 1) / 2;
    // Keeps a neighbour on both sides of m for the tangent.
    m = std::max(1, std::min(m, N - 2));
    Point c = pts[m + 1] - pts[m - 1];
    if (len(c) <= 1e-9) c = pts[m] - pts[m - 1];
    // Here c points forward, so the first part gets its negative as end tangent and the second
    // part takes it unchanged.
    fit_cubic(f, 0, m, 0, error, start, Point{0, 0} - c);
    fit_cubic(f, m, N - 1, 0, error, c, end);
  } else {
    fit_cubic(f, 0, N - 1, 0, error, start, end);
  }
  r.cubics = chain_cubics(f.anchors);
  if (!all_finite(r.cubics)) r.cubics.clear();
  r.ok = !r.cubics.empty();
  if (!r.ok) return r;
  r.max_error = std::sqrt(f.max_error);
  if (closed) r.cubics.back().p3 = r.cubics.front().p0;
  return r;
}

// Formats the cubics of fit_points as one M followed by a C for each cubic; error has the same
// squared meaning, and an empty fit gives an empty string.
std::string fitted_path_d(const std::vector<Point>& points, double error) {
  const std::vector<Cubic> cubics = fit_points(points, error);
  if (cubics.empty()) return {};
  std::string s;
  s.reserve(cubics.size() * 40 + 16);
  auto pt = [&](Point p) {
    s += fmt_milli(p.x);
    s += ',';
    s += fmt_milli(p.y);
  };
  s += 'M';
  pt(cubics.front().p0);
  for (const Cubic& c : cubics) {
    s += " C";
    pt(c.c1);
    s += ' ';
    pt(c.c2);
    s += ' ';
    pt(c.p3);
  }
  return s;
}

// Drops points too close to the last one kept and fills gaps longer than spacing with evenly
// placed points. The final point is kept however close it lies, so the line does not get shorter.
std::vector<Point> resample_polyline(const std::vector<Point>& points, double spacing, double smallest) {
  std::vector<Point> out;
  if (points.empty() || !all_finite(points)) return out;
  out.reserve(points.size());
  out.push_back(points.front());
  const double m = std::max(std::max(smallest, 0.0), 1e-9);
  for (size_t k = 1; k < points.size(); ++k) {
    const Point r = points[k];
    const Point q = out.back();
    const double d = distance(r, q);
    if (d <= m && k + 1 < points.size()) continue;
    if (spacing > 0 && d > spacing) {
      const double steps = std::ceil(d / spacing);
      // A gap of 10 at spacing 4 takes 3 steps, so 2 points go in before r. The cap limits one gap
      // to 4096 new points.
      const double K = std::min(steps, 4097.0);
      if (steps > 1)
        for (int j = 1; j < static_cast<int>(K); ++j) out.push_back(q + (r - q) * (j / K));
    }
    out.push_back(r);
  }
  return out;
}

// ---- corners --------------------------------------------------------------------

namespace {

// Windows holding at most this many points sum their coordinates directly;
// longer ones read prefix sums, so a window of any length costs the same.
constexpr int kDirectWindow = 256;

// Measures directions over windows of a point list. A closed list is treated as three laps in a
// row, with point 0 of the middle lap at offset, so a window can cross the seam without wrapping
// its indices. It refers to the caller's points, which must outlive it.
struct CornerScan {
  const std::vector<Point>& P;
  bool closed;
  int n;
  int offset;               // extended index of point 0
  std::vector<double> cum;  // arc length at extended index k
  // Prefix sums of the coordinates relative to P[0], made on first need.
  std::vector<double> sx, sy, sxx, sxy, syy;

  CornerScan(const std::vector<Point>& pts, bool is_closed)
      : P(pts), closed(is_closed), n(static_cast<int>(pts.size())), offset(is_closed ? n : 0) {
    const int total = closed ? 3 * n : n;
    cum.assign(static_cast<size_t>(total), 0.0);
    for (int k = 1; k < total; ++k) cum[k] = cum[k - 1] + distance(at(k), at(k - 1));
  }

  // The point at an extended index (0 <= k < 3n for a closed list).
  const Point& at(int k) const { return P[closed ? k % n : k]; }

  // Entry k + 1 holds the sum up to and including point k, so lo..hi is the difference of entries
  // hi + 1 and lo. Taking coordinates relative to P[0] keeps the squares small and the differences
  // accurate far from the origin.
  void make_sums() {
    const size_t total = cum.size();
    sx.assign(total + 1, 0.0);
    sy = sxx = sxy = syy = sx;
    for (size_t k = 0; k < total; ++k) {
      const Point p = at(static_cast<int>(k)) - P[0];
      sx[k + 1] = sx[k] + p.x;
      sy[k + 1] = sy[k] + p.y;
      sxx[k + 1] = sxx[k] + p.x * p.x;
      sxy[k + 1] = sxy[k] + p.x * p.y;
      syy[k + 1] = syy[k] + p.y * p.y;
    }
  }

  // Principal direction of points lo..hi (extended), oriented along
  // at(hi) - at(lo); false when it has none.
  bool direction(int lo, int hi, Point& out) {
    const Point along = at(hi) - at(lo);
    if (lo == hi || len(along) <= 1e-9) return false;
    const int count = hi - lo + 1;
    double Sxx, Sxy, Syy;
    if (count <= kDirectWindow) {
      double mx = 0, my = 0;
      for (int k = lo; k <= hi; ++k) mx += at(k).x, my += at(k).y;
      mx /= count;
      my /= count;
      Sxx = Sxy = Syy = 0;
      for (int k = lo; k <= hi; ++k) {
        const double dx = at(k).x - mx, dy = at(k).y - my;
        Sxx += dx * dx;
        Sxy += dx * dy;
        Syy += dy * dy;
      }
    } else {
      if (sx.empty()) make_sums();
      const double ax = sx[hi + 1] - sx[lo], ay = sy[hi + 1] - sy[lo];
      // The sum of squares less the squared sum over the count equals the centred sum of the
      // direct branch; the shift by P[0] cancels out.
      Sxx = sxx[hi + 1] - sxx[lo] - ax * ax / count;
      Sxy = sxy[hi + 1] - sxy[lo] - ax * ay / count;
      Syy = syy[hi + 1] - syy[lo] - ay * ay / count;
    }
    if (!(Sxx + Syy > 1e-9)) return false;
    // The angle of the main axis of the scatter: for (0,0), (1,1), (2,2) the three sums are 2, and
    // half of atan2(4, 0) is 45 degrees.
    const double angle = 0.5 * std::atan2(2 * Sxy, Sxx - Syy);
    Point d{std::cos(angle), std::sin(angle)};
    // An axis has two opposite directions; this picks the one that follows the order of the
    // points.
    if (dot(d, along) < 0) d = Point{0, 0} - d;
    out = d;
    return true;
  }
};

}  // namespace

// Compares the direction of the points arriving at a point over about window of arc length with
// that of the points leaving it, and keeps those turning by more than angle_deg. Of candidates
// close together the sharpest survives. Indices come out in ascending order, which
// fit_with_corners builds on.
std::vector<int32_t> detect_corners(const std::vector<Point>& points, bool closed, double window, double angle_deg) {
  std::vector<int32_t> out;
  const int n = static_cast<int>(points.size());
  if (n <= 2 || !all_finite(points)) return out;
  const double w = std::max(window, 1e-9);
  const double limit = angle_deg * kPi / 180;
  CornerScan scan(points, closed);
  const std::vector<double>& cum = scan.cum;
  struct Candidate {
    int index;
    double angle;
    double s;
  };
  std::vector<Candidate> cands;
  // The ends of an open list have neighbours on one side only and cannot be corners.
  const int first = closed ? 0 : 1, last = closed ? n - 1 : n - 2;
  // The reaches only move forward as i does: two pointers walk the list once.
  int b = closed ? scan.offset + first - (n - 2) : 0, f = first + scan.offset;
  for (int i = first; i <= last; ++i) {
    const int e = i + scan.offset;
    // Backward: the fewest steps whose chords reach w (the nearest b with
    // cum[b] <= cum[e] - w), at most n - 2 steps around a closed list.
    const int lo_bound = closed ? e - (n - 2) : 0;
    const double back_target = cum[e] - w;
    b = std::max(b, lo_bound);
    while (b < e && cum[b + 1] <= back_target) ++b;
    // Forward: the nearest f with cum[f] >= cum[e] + w.
    const int hi_bound = closed ? e + (n - 2) : n - 1;
    const double ahead_target = cum[e] + w;
    f = std::max(f, e);
    while (f < hi_bound && cum[f] < ahead_target) ++f;
    // Too little line on one side gives no reliable direction: with w = 8, a point 3 from the
    // start of an open list is passed over.
    if (cum[e] - cum[b] < w / 2 || cum[f] - cum[e] < w / 2) continue;
    Point din, dout;
    if (!scan.direction(b, e, din) || !scan.direction(e, f, dout)) continue;
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN.
    const double turn = std::acos(std::clamp(dot(din, dout), -1.0, 1.0));
    if (turn > limit) cands.push_back({i, turn, 0});
  }
  if (cands.empty()) return out;
  // Arc positions, and the perimeter of a closed list.
  std::vector<double> s(static_cast<size_t>(n) + 1, 0.0);
  // The modulo makes the last step the closing edge, so s[n] is the perimeter of a closed list.
  for (int j = 0; j < n; ++j) s[j + 1] = s[j] + distance(points[(j + 1) % n], points[j]);
  const double perimeter = s[n];
  for (Candidate& c : cands) c.s = s[c.index];
  // A candidate survives when it turns more than every other within w of it
  // (the earlier index wins a tie): a sliding maximum over positions.
  const bool wrap = closed && perimeter > 0;
  // Half the perimeter to either side already covers the whole loop.
  const double reach = wrap ? std::min(w, perimeter / 2) : w;
  std::vector<Candidate> line;
  if (wrap) {
    // Copies one lap before and after let candidates near the seam compete across it; the loop
    // below judges the middle copy alone.
    for (const Candidate& c : cands) line.push_back({c.index, c.angle, c.s - perimeter});
    for (const Candidate& c : cands) line.push_back(c);
    for (const Candidate& c : cands) line.push_back({c.index, c.angle, c.s + perimeter});
  } else {
    line = cands;
  }
  auto beats = [](const Candidate& a, const Candidate& b) {
    return a.angle > b.angle || (a.angle == b.angle && a.index < b.index);
  };
  const size_t m = cands.size();
  const size_t from = wrap ? m : 0;
  std::deque<size_t> best;  // indices into line, keys decreasing
  size_t hi = 0, lo = 0;
  for (size_t j = from; j < from + m; ++j) {
    while (hi < line.size() && line[hi].s <= line[j].s + reach) {
      while (!best.empty() && !beats(line[best.back()], line[hi])) best.pop_back();
      // Weaker entries behind the new one were removed first, so the front stays the strongest
      // candidate in the window.
      best.push_back(hi++);
    }
    while (lo < line.size() && line[lo].s < line[j].s - reach) ++lo;
    while (!best.empty() && best.front() < lo) best.pop_front();
    // Compared by point index and not by position in line, since the winner may be a copy from
    // another lap.
    if (!best.empty() && line[best.front()].index == line[j].index) out.push_back(line[j].index);
  }
  return out;
}

// Fits the stretches between corners as separate open lines, so that the corners stay sharp.
// Without corners the whole list goes to fit_polyline, which also smooths the seam of a closed
// one.
CurveFitResult fit_with_corners(const std::vector<Point>& points, bool closed, double tolerance, double angle_deg) {
  CurveFitResult r;
  r.closed = closed;
  const std::vector<Point> pts = dedupe_points(points, closed);
  const int n = static_cast<int>(pts.size());
  if (n < 2 || (closed && n < 3) || !all_finite(pts)) return r;
  const std::vector<int32_t> corners = detect_corners(pts, closed, std::max(8 * tolerance, 1e-9), angle_deg);
  if (corners.empty()) return fit_polyline(pts, closed, tolerance);
  std::vector<Point> list;
  std::vector<int> breaks;
  if (!closed) {
    list = pts;
    breaks.push_back(0);
    for (int c : corners)
      if (c > 0 && c < n - 1) breaks.push_back(c);
    breaks.push_back(n - 1);
  } else {
    const int c0 = corners.front();
    list.reserve(static_cast<size_t>(n) + 1);
    // Rotates a closed list to begin at its first corner and repeats that point at the end, so the
    // seam falls on a corner.
    for (int k = 0; k < n; ++k) list.push_back(pts[(c0 + k) % n]);
    list.push_back(pts[c0]);
    breaks.push_back(0);
    for (size_t k = 1; k < corners.size(); ++k) {
      // Positions relative to the new start: corners 3 and 7 of 10 points give the breaks 0, 4 and
      // 10.
      const int rel = ((corners[k] - c0) % n + n) % n;
      if (rel > 0 && rel < n) breaks.push_back(rel);
    }
    breaks.push_back(n);
  }
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  for (size_t k = 1; k < breaks.size(); ++k) {
    // The + 1 includes the break point, which neighbouring pieces share, so their curves meet
    // there.
    const std::vector<Point> piece(list.begin() + breaks[k - 1], list.begin() + breaks[k] + 1);
    CurveFitResult part = fit_polyline(piece, false, tolerance);
    if (!part.ok) continue;
    r.cubics.insert(r.cubics.end(), part.cubics.begin(), part.cubics.end());
    r.max_error = std::max(r.max_error, part.max_error);
  }
  r.ok = !r.cubics.empty();
  if (r.ok && closed) r.cubics.back().p3 = r.cubics.front().p0;
  return r;
}

// ---- distance between polylines -------------------------------------------------

namespace {

// Projects p onto the segment and clamps to its ends: for (5,3) and the segment (0,0) to (4,0), t
// = 1.25 becomes 1 and the distance is about 3.16. A segment of almost no length counts as a
// point.
double point_segment_distance(Point p, Point a, Point b) {
  const Point ab = b - a;
  const double l2 = dot(ab, ab);
  if (l2 <= 1e-18) return distance(p, a);
  double t = dot(p - a, ab) / l2;
  t = std::clamp(t, 0.0, 1.0);
  return distance(p, a + ab * t);
}

// Below this many point-segment pairs the plain double loop is cheapest.
constexpr size_t kBruteForcePairs = 4096;

// Boxes over runs of consecutive segments of a polyline, halved down to runs
// of a few segments: consecutive segments lie close together, so a query can
// skip every run whose box is farther than the best distance found.
class SegmentTree {
 public:
  explicit SegmentTree(const std::vector<Point>& pts) : pts_(pts) {
    nodes_.reserve(2 * (pts.size() / kLeaf + 1));
    build(0, pts.size() - 1);
  }

  // The smallest distance from p to a segment, or any value <= stop_below as
  // soon as one is found that small.
  double nearest(Point p, double stop_below) const {
    double best = 1e300;
    std::vector<uint32_t>& stack = stack_;
    stack.assign(1, 0);
    while (!stack.empty()) {
      const Node& n = nodes_[stack.back()];
      stack.pop_back();
      // No segment in the box can be nearer than the box itself, so the whole run is skipped.
      if (box_distance(n.box, p) >= best) continue;
      // Node 0 is the root and nobody's child, so a left index of 0 marks a leaf.
      if (n.left == 0) {
        for (size_t k = n.lo; k < n.hi; ++k) best = std::min(best, point_segment_distance(p, pts_[k], pts_[k + 1]));
        if (best <= stop_below) return best;
        continue;
      }
      const double dl = box_distance(nodes_[n.left].box, p), dr = box_distance(nodes_[n.right].box, p);
      // The nearer child is searched first.
      if (dl <= dr) {
        stack.push_back(n.right);
        stack.push_back(n.left);
      } else {
        stack.push_back(n.left);
        stack.push_back(n.right);
      }
    }
    return best;
  }

 private:
  static constexpr size_t kLeaf = 8;
  struct Node {
    Rect box;
    size_t lo = 0, hi = 0;  // segments lo..hi-1
    uint32_t left = 0, right = 0;
  };

  static double box_distance(const Rect& b, Point p) {
    const double dx = std::max({b.xmin - p.x, 0.0, p.x - b.xmax});
    const double dy = std::max({b.ymin - p.y, 0.0, p.y - b.ymax});
    return std::sqrt(dx * dx + dy * dy);
  }

  // lo and hi are point indices, both included. The halves share point mid so that no segment is
  // lost: 0..20 splits into segments 0 to 9 and 10 to 19. The node is addressed by index because
  // the recursive calls can reallocate nodes_.
  uint32_t build(size_t lo, size_t hi) {
    const uint32_t at = static_cast<uint32_t>(nodes_.size());
    nodes_.emplace_back();
    Rect box;
    for (size_t k = lo; k <= hi; ++k) box.add(pts_[k]);
    nodes_[at].box = box;
    nodes_[at].lo = lo;
    nodes_[at].hi = hi;
    if (hi - lo > kLeaf) {
      const size_t mid = lo + (hi - lo) / 2;
      const uint32_t l = build(lo, mid);
      const uint32_t r = build(mid, hi);
      nodes_[at].left = l;
      nodes_[at].right = r;
    }
    return at;
  }

  const std::vector<Point>& pts_;
  std::vector<Node> nodes_;
  // Kept between queries to save allocations; since nearest overwrites it, a tree serves one query
  // at a time.
  mutable std::vector<uint32_t> stack_;
};

}  // namespace

// The largest distance from a point of a to the line b. It is one-sided: swapping the arguments
// can change the result, and the inside of a's segments is not measured. An empty a gives 0, and a
// b without segments gives 1e300.
double polyline_distance(const std::vector<Point>& a, const std::vector<Point>& b) {
  if (a.empty()) return 0;
  if (b.size() < 2) return 1e300;
  const size_t segs = b.size() - 1;
  double result = 0;
  if (a.size() * segs <= kBruteForcePairs || !all_finite(a) || !all_finite(b)) {
    for (const Point& p : a) {
      double best = 1e300;
      // Stops once best is no larger than result, because this point can then no longer raise the
      // maximum.
      for (size_t k = 0; k < segs && best > result; ++k) best = std::min(best, point_segment_distance(p, b[k], b[k + 1]));
      if (best > result || std::isnan(best)) result = best;
    }
    return result;
  }
  // A point nearer than the largest distance so far cannot raise it, so its
  // search stops at the first segment that close.
  const SegmentTree tree(b);
  for (const Point& p : a) result = std::max(result, tree.nearest(p, result));
  return result;
}

}  // namespace svgscene
