// Curve fitting, corner-aware fitting, polyline distance and path smoothing.
#include "scene/geometry/curve_fit.h"
#include "scene/geometry/path_smooth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace svgscene;

namespace {

constexpr double kPi = 3.141592653589793;

// Points run at equal angles from (c.x + r, c.y), and the first is not repeated at the end, so
// callers either pass closed as true or append it themselves. With r = 100 and n = 628 neighbours
// lie about one unit apart.
std::vector<Point> circle(double r, int n, Point c = {0, 0}) {
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i) pts.push_back({c.x + r * std::cos(2 * kPi * i / n), c.y + r * std::sin(2 * kPi * i / n)});
  return pts;
}

// Two perpendicular legs of 20 units, a point every unit; the bend is index 20.
std::vector<Point> l_shape() {
  std::vector<Point> pts;
  for (int i = 0; i <= 20; ++i) pts.push_back({double(i), 0});
  // Starts at 1 because the first leg already ends on the bend; a start at 0 would store (20, 0)
  // twice.
  for (int i = 1; i <= 20; ++i) pts.push_back({20, double(i)});
  return pts;
}

// A closed square of side 20 with a point every unit, corners at 0, 20, 40, 60.
std::vector<Point> square_ring() {
  std::vector<Point> pts;
  const Point corners[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  // Each side leaves out its end point, which the next side adds as its start. That gives 80
  // distinct points, with the index modulo 4 leading the last side back to the first corner.
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 20; ++i) pts.push_back(corners[s] + (corners[(s + 1) % 4] - corners[s]) * (i / 20.0));
  return pts;
}

// Takes 25 points per cubic, both ends included, so a joint between two cubics appears twice. The
// zero-length segment this makes does no harm to polyline_distance.
std::vector<Point> sample_cubics(const std::vector<Cubic>& cubics) {
  std::vector<Point> out;
  for (const Cubic& c : cubics) {
    const Point q[4] = {c.p0, c.c1, c.c2, c.p3};
    for (int j = 0; j <= 24; ++j) out.push_back(bezier_point(3, q, j / 24.0));
  }
  return out;
}

// The plain reference for polyline_distance: the largest distance from a vertex of a to its
// nearest segment of b. It is one-sided, so swapping the arguments can change the answer. With a
// point in a but fewer than two in b there is no segment, and 1e300 remains.
double brute_distance(const std::vector<Point>& a, const std::vector<Point>& b) {
  double worst = 0;
  for (const Point& p : a) {
    double best = 1e300;
    for (size_t k = 0; k + 1 < b.size(); ++k) {
      const Point ab = b[k + 1] - b[k];
      const double l2 = ab.x * ab.x + ab.y * ab.y;
      // A segment of no length uses its start point, which also avoids dividing by zero.
      double t = l2 <= 1e-18 ? 0 : ((p.x - b[k].x) * ab.x + (p.y - b[k].y) * ab.y) / l2;
      // Keeps the nearest point on the segment. For (-3, 4) against (0, 0) to (10, 0), t is -0.3
      // and becomes 0, so the distance is 5 and not the 4 to the endless line.
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, distance(p, b[k] + ab * t));
    }
    worst = std::max(worst, best);
  }
  return worst;
}

}  // namespace

TEST(CurveFit, DegenerateAndStraightInput) {
  // Two points give a straight cubic whose handles lie at one and two thirds of the way.
  EXPECT_EQ(fitted_path_d({{0, 0}, {10, 0}}, 2.5), "M0,0 C3.333,0 6.667,0 10,0");
  EXPECT_TRUE(fit_points({}, 2.5).empty());
  // Copies of a single point leave nothing to fit, and one coordinate that is not finite rejects
  // the whole input.
  EXPECT_TRUE(fit_points({{3, 3}, {3, 3}, {3, 3}}, 2.5).empty());
  EXPECT_EQ(fitted_path_d({{1, 1}}, 2.5), "");
  EXPECT_TRUE(fit_points({{0, 0}, {std::nan(""), 1}, {5, 5}}, 2.5).empty());
  EXPECT_TRUE(fit_points({{0, 0}, {HUGE_VAL, 1}}, 2.5).empty());
  // Repeated points fit as if each appeared once.
  const std::vector<Point> once{{0, 0}, {5, 3}, {10, 4}, {15, 3}, {20, 0}};
  std::vector<Point> twice;
  for (const Point& p : once) twice.insert(twice.end(), {p, p});
  EXPECT_EQ(fit_points(twice, 0.5), fit_points(once, 0.5));
  // Collinear points: one cubic with its handles on the line.
  std::vector<Point> line;
  for (int i = 0; i <= 30; ++i) line.push_back({double(i), 2.0 * i});
  const std::vector<Cubic> c = fit_points(line, 2.5);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_NEAR(c[0].c1.y, 2 * c[0].c1.x, 1e-9);
  EXPECT_NEAR(c[0].c2.y, 2 * c[0].c2.x, 1e-9);
  // Coincident inner points and error 0 still give finite cubics.
  const std::vector<Cubic> z = fit_points({{0, 0}, {5, 5}, {5, 5.0000001}, {5, 5}, {10, 0}, {0, 0}}, 0);
  // Stops the test here if nothing was fitted, since the loop below would pass without checking
  // anything.
  ASSERT_FALSE(z.empty());
  for (const Cubic& k : z)
    for (const Point& p : {k.p0, k.c1, k.c2, k.p3}) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(CurveFit, CircleFitsWithinToleranceBothWays) {
  const std::vector<Point> pts = circle(100, 628);
  const CurveFitResult r = fit_polyline(pts, true, 0.5);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.closed);
  EXPECT_LE(r.cubics.size(), 8u);
  EXPECT_EQ(r.cubics.back().p3, r.cubics.front().p0);
  // polyline_distance sees an open run of points, so the first one is appended to cover the
  // closing side.
  std::vector<Point> ring = pts;
  ring.push_back(pts.front());
  const std::vector<Point> fitted = sample_cubics(r.cubics);
  // Both directions are needed: the first finds input points the curve misses, the second finds
  // places where the curve strays between them.
  EXPECT_LE(polyline_distance(ring, fitted), 0.5);
  EXPECT_LE(polyline_distance(fitted, ring), 0.5);
  EXPECT_LE(r.max_error, 0.5);
  // An open arc through fit_points at the pencil's error (squared distances).
  const std::vector<Point> arc(pts.begin(), pts.begin() + 400);
  const std::vector<Cubic> open = fit_points(arc, 2.5);
  EXPECT_LE(open.size(), 4u);
  // The error given to fit_points is a squared distance, so the bound in plain units is the root
  // of 2.5, about 1.58.
  EXPECT_LE(polyline_distance(arc, sample_cubics(open)), std::sqrt(2.5));
}

TEST(CurveFit, PolylineEdgeCases) {
  // A closed fit of two points is refused, while the same kind of input left open gives one
  // straight cubic.
  EXPECT_FALSE(fit_polyline({{0, 0}, {5, 0}}, true, 1).ok);
  EXPECT_EQ(fit_polyline({{0, 0}, {6, 0}}, false, 1).cubics,
            (std::vector<Cubic>{{{0, 0}, {2, 0}, {4, 0}, {6, 0}}}));
  // A negative tolerance accepts no least-squares segment: one straight
  // cubic per pair of points.
  const CurveFitResult pairs = fit_polyline({{0, 0}, {1, 2}, {2, 0}, {3, 2}, {4, 0}}, false, -1);
  ASSERT_TRUE(pairs.ok);
  EXPECT_EQ(pairs.cubics.size(), 4u);
  EXPECT_EQ(pairs.max_error, 0);
  // A closed square of four corners is fitted in two halves and closes exactly.
  const CurveFitResult sq = fit_polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 0.1);
  ASSERT_TRUE(sq.ok);
  EXPECT_EQ(sq.cubics.front().p0, (Point{0, 0}));
  EXPECT_EQ(sq.cubics.back().p3, (Point{0, 0}));
  // With closed set, points at the end that match the first go as well: (0, 1e-10) is far from (1,
  // 0) before it, yet coincides with the start within the tolerance.
  EXPECT_EQ(dedupe_points({{0, 0}, {0, 0}, {1, 0}, {0, 1e-10}, {0, 0}}, true),
            (std::vector<Point>{{0, 0}, {1, 0}}));
}

TEST(CurveFit, Resample) {
  struct Case {
    std::vector<Point> in;
    double spacing, smallest;
    std::vector<Point> want;
  };
  // In the first case (0.1, 0) is nearer than 0.5 to its predecessor and goes; the remaining 10
  // units at spacing 4 need three equal parts of 3.333. In the second, spacing 0 inserts nothing,
  // and the last point stays although it is only 0.2 from the one before.
  const Case cases[] = {
      {{{0, 0}, {0.1, 0}, {10, 0}}, 4, 0.5, {{0, 0}, {10.0 / 3, 0}, {20.0 / 3, 0}, {10, 0}}},
      {{{0, 0}, {0.1, 0}, {10, 0}, {10.2, 0}}, 0, 0.5, {{0, 0}, {10, 0}, {10.2, 0}}},
      {{}, 1, 0, {}},
  };
  for (const Case& c : cases) {
    const std::vector<Point> out = resample_polyline(c.in, c.spacing, c.smallest);
    // Must hold before the loop indexes both lists together.
    ASSERT_EQ(out.size(), c.want.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i].x, c.want[i].x, 1e-12);
      EXPECT_NEAR(out[i].y, c.want[i].y, 1e-12);
    }
  }
  EXPECT_EQ(resample_polyline({{0, 0}, {1e6, 0}}, 1, 0).size(), 4098u);  // 4096 inserted at most
  EXPECT_TRUE(resample_polyline({{0, 0}, {HUGE_VAL, 0}}, 1, 0).empty());
}

TEST(CurveFit, Corners) {
  EXPECT_EQ(detect_corners(l_shape(), false, 4, 30), (std::vector<int32_t>{20}));
  EXPECT_EQ(detect_corners(square_ring(), true, 4, 30), (std::vector<int32_t>{0, 20, 40, 60}));
  // Four units of arc on radius 100 turn by 4/100 radian, about 2.3 degrees, far below the limit
  // of 30. On radius 2 the same length turns by 2 radians, about 115 degrees, so the small circle
  // does report corners.
  EXPECT_TRUE(detect_corners(circle(100, 628), true, 4, 30).empty());
  EXPECT_FALSE(detect_corners(circle(2, 13), true, 4, 30).empty());
  // A turn closer to an end than half the window is no corner.
  EXPECT_TRUE(detect_corners({{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}, false, 6, 30).empty());
  // The bend itself, index 1, is 1 unit from the start, less than half the window of 4. Index 2 is
  // 2 units along, the first point far enough in to be reported.
  EXPECT_EQ(detect_corners({{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}, false, 4, 30),
            (std::vector<int32_t>{2}));
  EXPECT_TRUE(detect_corners({{0, 0}, {1, 1}}, false, 4, 30).empty());
  // Long windows read prefix sums: the same corners.
  std::vector<Point> fine;
  for (int i = 0; i <= 2000; ++i) fine.push_back({i * 0.01, 0});
  for (int i = 1; i <= 2000; ++i) fine.push_back({20, i * 0.01});
  // The bend is still 20 units along, now at index 2000, because half a window covers 200 points
  // instead of 2.
  EXPECT_EQ(detect_corners(fine, false, 4, 30), (std::vector<int32_t>{2000}));
}

TEST(CurveFit, FitWithCornersKeepsThem) {
  const CurveFitResult l = fit_with_corners(l_shape(), false, 0.5, 30);
  ASSERT_TRUE(l.ok);
  // The run is split at the bend and each straight leg needs a single cubic; a fit across the bend
  // would round it off.
  ASSERT_EQ(l.cubics.size(), 2u);
  EXPECT_EQ(l.cubics[0].p3, (Point{20, 0}));
  EXPECT_EQ(l.cubics[1].p0, (Point{20, 0}));
  const CurveFitResult sq = fit_with_corners(square_ring(), true, 0.5, 30);
  ASSERT_TRUE(sq.ok);
  ASSERT_EQ(sq.cubics.size(), 4u);
  EXPECT_EQ(sq.cubics.front().p0, (Point{0, 0}));
  EXPECT_EQ(sq.cubics.back().p3, (Point{0, 0}));
  // Compared exactly, not within a tolerance: neighbouring pieces must share the very same corner
  // point, or the outline would have gaps.
  for (size_t k = 1; k < sq.cubics.size(); ++k) EXPECT_EQ(sq.cubics[k].p0, sq.cubics[k - 1].p3);
  // No corners: one closed fit.
  EXPECT_TRUE(fit_with_corners(circle(100, 628), true, 0.5, 30).ok);
  EXPECT_FALSE(fit_with_corners({{0, 0}, {1, 1}}, true, 0.5, 30).ok);
}

TEST(PolylineDistance, MatchesTheDirectComputation) {
  // No points to measure gives 0, whereas a point with no segment to measure against gives 1e300.
  EXPECT_EQ(polyline_distance({}, {{0, 0}, {1, 1}}), 0);
  EXPECT_EQ(polyline_distance({{0, 0}}, {{1, 1}}), 1e300);
  EXPECT_DOUBLE_EQ(polyline_distance({{5, 3}}, {{0, 0}, {10, 0}}), 3);
  EXPECT_DOUBLE_EQ(polyline_distance({{-3, 4}}, {{0, 0}, {10, 0}}), 5);  // clamped to the end
  EXPECT_DOUBLE_EQ(polyline_distance({{3, 4}}, {{0, 0}, {0, 0}, {0, 0}}), 5);  // zero segments: their start
  // Large inputs go through the grid; points far outside it too.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-50, 50);
  for (int round = 0; round < 4; ++round) {
    std::vector<Point> a, b;
    // The seed is fixed, so each run sees the same points. b widens from 50 to 200 units either
    // side, while a reaches 150 across and, in the last round, 5000 up and down, far outside b.
    for (int i = 0; i < 300; ++i) b.push_back({u(rng) * (round + 1), u(rng)});
    for (int i = 0; i < 200; ++i) a.push_back({u(rng) * 3, u(rng) * (round == 3 ? 100 : 1)});
    EXPECT_DOUBLE_EQ(polyline_distance(a, b), brute_distance(a, b)) << round;
    EXPECT_DOUBLE_EQ(polyline_distance(b, a), brute_distance(b, a)) << round;
  }
}

TEST(PathSmooth, ExactTexts) {
  struct Case {
    const char* d;
    const char* want;
  };
  // A straight run merges into one line, corners stay, and the 0.0005 step vanishes. The quadratic
  // becomes a cubic with handles two thirds of the way to its control point: from (0, 0) towards
  // (5, 10) that is (3.333, 6.667). Commas may stand anywhere between tokens and a unit after a
  // number is ignored. Arcs, lower-case commands, missing numbers and overflowing ones count as
  // unreadable.
  const Case cases[] = {
      {"M 0 0 L 10 0 L 20 0 L 30 0", "M0,0 L30,0"},
      {"M 0 0 L 10 0 L 10 10", "M0,0 L10,0 L10,10"},
      {"M 0 0 L 10 0 L 10 10 L 0 10 Z", "M0,0 L10,0 L10,10 L0,10 Z"},
      {"M 0 0 L 0 0.0005 L 10 0", "M0,0 L10,0"},
      {"M 0 0 Q 5 10 10 0", "M0,0 C3.333,6.667 6.667,6.667 10,0"},
      {"M 0 0 L 10 0 M 5 5 L 6 6", "M0,0 L10,0 M5,5 L6,6"},
      {"M,0,0,L,1.5px,0", "M0,0 L1.5,0"},
      // Unreadable text comes back unchanged.
      {"M 0 0 A 5 5 0 0 1 10 0", "M 0 0 A 5 5 0 0 1 10 0"},
      {"m 0 0 l 5 5", "m 0 0 l 5 5"},
      {"L 1 1", "L 1 1"},
      {"M 0 0 L 1e999 0", "M 0 0 L 1e999 0"},
      {"M 0 0 L 5", "M 0 0 L 5"},
      {"M 0 0 Z 5 5", "M 0 0 Z 5 5"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(smooth_path_d(c.d, 0.1), c.want) << c.d;
}

TEST(PathSmooth, CircleOfShortCubicsComesBackAsFew) {
  // 200 cubics around a circle of radius 100, as a boolean result would hold.
  std::string d;
  const int n = 200;
  // The handle length for a cubic that follows an arc of angle t is 4/3 * tan(t/4) * r. Here t is
  // 2 * kPi / n, so t/4 is kPi / n / 2, and 200 arcs of radius 100 give about 1.047.
  const double k = 4.0 / 3 * std::tan(kPi / n / 2) * 100;
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * kPi * i / n, a1 = 2 * kPi * (i + 1) / n;
    const Point p0{100 * std::cos(a0), 100 * std::sin(a0)}, p3{100 * std::cos(a1), 100 * std::sin(a1)};
    // Handles follow the tangent, forwards from the start and backwards from the end, so
    // neighbouring cubics meet without a kink and no joint should be taken for a corner.
    const Point c1 = p0 + Point{-std::sin(a0), std::cos(a0)} * k, c2 = p3 - Point{-std::sin(a1), std::cos(a1)} * k;
    if (i == 0) d += "M " + std::to_string(p0.x) + " " + std::to_string(p0.y);
    d += " C " + std::to_string(c1.x) + " " + std::to_string(c1.y) + " " + std::to_string(c2.x) + " " +
         std::to_string(c2.y) + " " + std::to_string(p3.x) + " " + std::to_string(p3.y);
  }
  d += " Z";
  const std::string out = smooth_path_d(d, 0.1);
  ASSERT_EQ(out.rfind("M100,0 C", 0), 0u) << out;
  ASSERT_TRUE(out.ends_with(" 100,0 Z")) << out;
  size_t cubics = 0;
  // Each cubic is written with a space before its C, so counting " C" counts them all, the first
  // included.
  for (size_t at = out.find(" C"); at != std::string::npos; at = out.find(" C", at + 1)) ++cubics;
  EXPECT_GE(cubics, 2u);
  EXPECT_LE(cubics, 16u);
  // A line in the result would mean that part of the circle had been flattened.
  EXPECT_EQ(out.find(" L"), std::string::npos);
}
