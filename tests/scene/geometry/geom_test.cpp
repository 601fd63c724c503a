#include "scene/geometry/geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "scene/geometry/arc_shapes.h"

using namespace svgscene;

namespace {
constexpr double kGeomPi = 3.141592653589793;
}

TEST(GeomRect, EmptyBoxAccumulation) {
  Rect r;
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(r, (Rect{1, 1, 0, 0}));
  r.add_point(3, 4);
  EXPECT_EQ(r, (Rect{3, 4, 3, 4}));
  EXPECT_FALSE(r.empty());
  r.add(Point{-1, 10});
  EXPECT_EQ(r, (Rect{-1, 4, 3, 10}));
  Rect before = r;
  r.add_rect(Rect{});
  EXPECT_EQ(r, before);
  r.add_rect(Rect{0, 0, 20, 5});
  EXPECT_EQ(r, (Rect{-1, 0, 20, 10}));
  Rect e;
  e.add_rect(Rect{2, 3, 4, 5});
  EXPECT_EQ(e, (Rect{2, 3, 4, 5}));
}

TEST(GeomPoint, LengthAndDistance) {
  EXPECT_DOUBLE_EQ(vec_length({3, 4}), 5);
  EXPECT_DOUBLE_EQ(distance({1, 1}, {4, 5}), 5);
}

TEST(GeomMat3, ConstructorsAndProduct) {
  Mat3 r = Mat3::rotate(90);
  EXPECT_DOUBLE_EQ(r.a, 6.123233995736766e-17);
  EXPECT_DOUBLE_EQ(r.b, 1);
  EXPECT_DOUBLE_EQ(r.c, -1);
  EXPECT_FALSE(r.is_identity());
  Mat3 ra = Mat3::rotate_about(90, 10, 10);
  Point p = ra.apply({20, 10});
  EXPECT_NEAR(p.x, 10, 1e-12);
  EXPECT_NEAR(p.y, 20, 1e-12);
  EXPECT_EQ(rotate_about(30, 1, 2), Mat3::rotate_about(30, 1, 2));
  double cs = std::cos(30 * kGeomPi / 180), sn = std::sin(30 * kGeomPi / 180);
  EXPECT_NEAR(ra.e, 10 - 0 * 10 + 1 * 10, 1e-12);
  Mat3 r30 = Mat3::rotate_about(30, 5, 7);
  EXPECT_NEAR(r30.e, 5 - cs * 5 + sn * 7, 1e-12);
  EXPECT_NEAR(r30.f, 7 - sn * 5 - cs * 7, 1e-12);
  EXPECT_NEAR(Mat3::skew_x(45).c, 1, 1e-15);
  EXPECT_NEAR(Mat3::skew_y(45).b, 1, 1e-15);
  // translate(10,0) × scale(2) maps (1, 0) to (12, 0).
  Mat3 m = Mat3::translate(10, 0) * Mat3::scale(2, 2);
  EXPECT_EQ(m.apply({1, 0}), (Point{12, 0}));
  EXPECT_TRUE(Mat3{}.is_identity());
  EXPECT_FALSE((Mat3{1, 0, 0, 1 + 1e-16 * 2, 0, 0}).is_identity());
  EXPECT_FALSE((Mat3{1, 0, 0, 1, 1e-300, 0}).is_identity());
}

TEST(GeomMat3, Invert) {
  Mat3 m = Mat3::translate(5, -3) * Mat3::rotate(30) * Mat3::scale(2, 3);
  Mat3 inv;
  ASSERT_TRUE(m.invert(inv));
  Point p = (m * inv).apply({7, 11});
  EXPECT_NEAR(p.x, 7, 1e-12);
  EXPECT_NEAR(p.y, 11, 1e-12);
  Mat3 untouched{9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(Mat3::scale(0, 1).invert(untouched));
  EXPECT_EQ(untouched, (Mat3{9, 9, 9, 9, 9, 9}));
}

TEST(GeomPathCmd, EndPoint) {
  PathCmd m{PathOp::M, 1, 2};
  PathCmd q{PathOp::Q, 1, 2, 3, 4};
  PathCmd c{PathOp::C, 1, 2, 3, 4, 5, 6};
  PathCmd a{PathOp::A, 7, 8};
  a.rx = 3;
  PathCmd z{PathOp::Z};
  EXPECT_EQ(cmd_end_point(m), (Point{1, 2}));
  EXPECT_EQ(cmd_end_point(q), (Point{3, 4}));
  EXPECT_EQ(cmd_end_point(c), (Point{5, 6}));
  EXPECT_EQ(cmd_end_point(a), (Point{7, 8}));
  EXPECT_EQ(cmd_end_point(z), (Point{0, 0}));
}

namespace {
// Every cubic's end points lie on the ellipse (centre, radii) and segments join up.
void expect_on_circle(const std::vector<CubicSeg>& segs, Point c, double r) {
  for (size_t i = 0; i < segs.size(); ++i) {
    EXPECT_NEAR(distance(segs[i].p0, c), r, 1e-9) << i;
    EXPECT_NEAR(distance(segs[i].p3, c), r, 1e-9) << i;
    if (i > 0) {
      EXPECT_EQ(segs[i - 1].p3, segs[i].p0);
    }
  }
}
}  // namespace

TEST(GeomArc, SegmentCounts) {
  struct Case {
    const char* name;
    Point start, end;
    double r;
    bool large, sweep;
    size_t segments;
  };
  // Circle of radius 10 about the origin.
  const Case cases[] = {
      {"quarter", {10, 0}, {0, 10}, 10, false, true, 1},
      {"half", {10, 0}, {-10, 0}, 10, false, true, 2},
      {"three quarters", {10, 0}, {0, -10}, 10, true, true, 3},
      {"nearly full", {10, 0}, {10 * std::cos(-1e-6), 10 * std::sin(-1e-6)}, 10, true, true, 4},
  };
  for (const Case& k : cases) {
    std::vector<CubicSeg> out;
    arc_to_cubics(k.start, k.large, k.sweep, k.end, out, k.r, k.r, 0);
    ASSERT_EQ(out.size(), k.segments) << k.name;
    EXPECT_NEAR(out.front().p0.x, k.start.x, 1e-9) << k.name;
    EXPECT_NEAR(out.front().p0.y, k.start.y, 1e-9) << k.name;
    EXPECT_EQ(out.back().p3, k.end) << k.name;  // exact
    expect_on_circle(out, {0, 0}, 10);
  }
}

TEST(GeomArc, QuarterHandleLengthAndDirection) {
  std::vector<CubicSeg> out;
  arc_to_cubics({10, 0}, false, true, {0, 10}, out, 10, 10, 0);
  ASSERT_EQ(out.size(), 1u);
  const double k = 4.0 / 3.0 * std::tan(kGeomPi / 8) * 10;
  EXPECT_NEAR(out[0].p1.x, 10, 1e-12);
  EXPECT_NEAR(out[0].p1.y, k, 1e-12);
  EXPECT_NEAR(out[0].p2.x, k, 1e-12);
  EXPECT_NEAR(out[0].p2.y, 10, 1e-12);
  // Sweep 0 goes the other way round: through (0, -10)... three quarters.
  out.clear();
  arc_to_cubics({10, 0}, true, false, {0, 10}, out, 10, 10, 0);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_NEAR(out[0].p3.x, 0, 1e-9);
  EXPECT_NEAR(out[0].p3.y, -10, 1e-9);
}

TEST(GeomArc, JustOverQuarterIsOneSegment) {
  const double ang = kGeomPi / 2 + 5e-10;
  std::vector<CubicSeg> out;
  arc_to_cubics({10, 0}, false, true, {10 * std::cos(ang), 10 * std::sin(ang)}, out, 10, 10, 0);
  EXPECT_EQ(out.size(), 1u);
}

TEST(GeomArc, SmallRadiiScaledUp) {
  std::vector<CubicSeg> out;
  arc_to_cubics({0, 0}, false, true, {20, 0}, out, 1, 1, 0);
  ASSERT_EQ(out.size(), 2u);  // half circle of radius 10 about (10, 0)
  expect_on_circle(out, {10, 0}, 10);
  EXPECT_NEAR(out[0].p3.y, -10, 1e-9);  // sweep 1 goes through y < 0 (clockwise on y-down screens)
  // Negative radii behave like positive ones.
  std::vector<CubicSeg> neg;
  arc_to_cubics({0, 0}, false, true, {20, 0}, neg, -1, -1, 0);
  EXPECT_EQ(neg, out);
}

TEST(GeomArc, RotatedEllipse) {
  // Ellipse rx 20, ry 10 rotated 90 degrees: from (0,-20) to (0,20) about the origin.
  std::vector<CubicSeg> out;
  arc_to_cubics({0, -20}, false, true, {0, 20}, out, 20, 10, 450);  // 450 reduces to 90
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NEAR(out[0].p3.x, 10, 1e-9);  // minor axis along x
  EXPECT_NEAR(out[0].p3.y, 0, 1e-9);
}

TEST(GeomArc, DegenerateArcs) {
  std::vector<CubicSeg> out;
  arc_to_cubics({5, 5}, false, true, {5, 5}, out, 10, 10, 0);
  EXPECT_TRUE(out.empty());
  arc_to_cubics({0, 0}, false, true, {9, 3}, out, 0, 10, 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (CubicSeg{{0, 0}, {3, 1}, {6, 2}, {9, 3}}));
  out.clear();
  arc_to_cubics({0, 0}, {9, 3}, 5, 0, 0, false, true, out);
  ASSERT_EQ(out.size(), 1u);
}

namespace {

// Bit for bit: the memo's cubics must be arc_to_cubics' own, not near them.
bool geom_same_cubics(const std::vector<CubicSeg>& a, const std::vector<CubicSeg>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(CubicSeg)) == 0);
}

}  // namespace

// Arcs of every kind, each made again at other places (moved by amounts
// that do and do not keep its half chord's bits) and with other flags: the
// memo gives arc_to_cubics' cubics bit for bit, taking kept shapes for arcs
// whose half chord, radii, rotation and flags it saw before.
TEST(GeomArc, ShapeMemoMakesTheSameCubicsWhereverTheArcLies) {
  ArcShapeMemo memo;
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> place(-2000, 2000), size(-60, 60), turn(-720, 720);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Arc {
    Point start, end;
    double rx, ry, rotation;
  };
  std::vector<Arc> arcs = {
      {{5, 5}, {5, 5}, 10, 10, 0},        // coincident ends: nothing
      {{0, 0}, {10, 0}, 0, 5, 0},         // a zero radius: the chord
      {{0, 0}, {20, 0}, 1, 1, 0},         // radii scaled up
      {{0, 0}, {20, 0}, -3, -3, 30},      // negative radii
      {{0, -20}, {0, 20}, 20, 10, 450},   // rotation beyond a turn
      {{0, 0}, {10, 0}, 5, 5, -0.0},      // a rotation of -0
      {{0, 0}, {1e308, 0}, 1e308, 1e308, 0},
      {{0, 0}, {inf, 0}, 5, 5, 0},
      {{0, 0}, {10, 0}, inf, 5, 0},
      {{0, 0}, {10, 0}, 5, 5, nan},
      {{1e-310, 0}, {0, 0}, 1, 1, 0},     // a half chord that underflows
  };
  for (int i = 0; i < 400; ++i) {
    const Point s{place(random), place(random)};
    const Point e = random() % 4 ? Point{s.x + size(random), s.y + size(random)} : Point{place(random), place(random)};
    arcs.push_back({s, e, size(random), size(random), random() % 3 ? 0 : turn(random)});
  }
  // Rounded rect corners and circles as their paths make them.
  for (int i = 0; i < 200; ++i) {
    const double x = std::round(place(random) * 10) / 10, w = std::round(std::fabs(size(random)) * 10) / 10 + 6;
    const double r = std::round(std::fabs(size(random)) * 10) / 10 + 0.1;
    arcs.push_back({{x + w - 3, x}, {x + w, x + 3}, 3, 3, 0});
    arcs.push_back({{x + r, x}, {x - r, x}, r, r, 0});
  }
  const double moves[] = {0, 1, -1, 0.1, 1e-9, 1e6};
  for (const Arc& a : arcs) {
    for (double m : moves) {
      const Point s{a.start.x + m, a.start.y - m}, e{a.end.x + m, a.end.y - m};
      for (int flags = 0; flags < 4; ++flags) {
        std::vector<CubicSeg> want{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}}, got = want;  // appended after what is there
        arc_to_cubics(s, flags & 1, flags & 2, e, want, a.rx, a.ry, a.rotation);
        memo.arc_to_cubics(s, flags & 1, flags & 2, e, got, a.rx, a.ry, a.rotation);
        ASSERT_TRUE(geom_same_cubics(got, want))
            << "arc (" << s.x << "," << s.y << ")-(" << e.x << "," << e.y << ") r " << a.rx << "," << a.ry << " rot "
            << a.rotation << " flags " << flags;
        // Made again from the kept shape.
        got.resize(1);
        memo.arc_to_cubics(s, flags & 1, flags & 2, e, got, a.rx, a.ry, a.rotation);
        ASSERT_TRUE(geom_same_cubics(got, want));
      }
    }
  }
  // Past its room the memo starts again, and still makes the same cubics.
  for (size_t i = 0; i < ArcShapeMemo::kMaxShapes + 100; ++i) {
    const double r = 1 + double(i) / 64;
    std::vector<CubicSeg> want, got;
    arc_to_cubics({r, 0}, false, true, {0, r}, want, r, r, 0);
    memo.arc_to_cubics({r, 0}, false, true, {0, r}, got, r, r, 0);
    ASSERT_TRUE(geom_same_cubics(got, want)) << i;
    ASSERT_LE(memo.size(), ArcShapeMemo::kMaxShapes);
  }
  memo.clear();
  EXPECT_EQ(memo.size(), 0u);
  // Moved by 1, a rounded corner of one-decimal numbers keeps its shape:
  // only the first is made.
  const size_t made = memo.made(), reused = memo.reused();
  std::vector<CubicSeg> out;
  for (double x : {12.3, 13.3, 14.3, 13.3})
    memo.arc_to_cubics({x + 30.2 - 3, 7.1}, false, true, {x + 30.2, 10.1}, out, 3, 3, 0);
  EXPECT_EQ(memo.made() - made, 1u);
  EXPECT_EQ(memo.reused() - reused, 3u);
}

// The memo tries the shape it made after the last one first: walked again
// in the order the arcs were made, in another order, and with arcs that
// differ from the one tried by a flag or a zero's sign only, it still gives
// each arc its own cubics and makes no shape twice.
TEST(GeomArc, ShapeMemoGivesEachArcItsOwnShapeWhateverTheOrder) {
  struct Arc {
    Point start, end;
    double rx, ry, rotation;
    bool large, sweep;
  };
  std::vector<Arc> arcs;
  for (double x : {10.3, 57.1, 300.9}) {
    // A rounded rect's corners and a circle's halves, as their paths have them.
    const double w = 20.4, h = 12.2, r = 3;
    arcs.push_back({{x + w - r, x}, {x + w, x + r}, r, r, 0, false, true});
    arcs.push_back({{x + w, x + h - r}, {x + w - r, x + h}, r, r, 0, false, true});
    arcs.push_back({{x + r, x + h}, {x, x + h - r}, r, r, 0, false, true});
    arcs.push_back({{x, x + r}, {x + r, x}, r, r, 0, false, true});
    arcs.push_back({{x + 7.7, x}, {x - 7.7, x}, 7.7, 7.7, 0, false, true});
    arcs.push_back({{x - 7.7, x}, {x + 7.7, x}, 7.7, 7.7, 0, false, true});
  }
  // Neighbours that one compare of the values alone, or without the flags,
  // would take for each other.
  for (bool large : {false, true})
    for (bool sweep : {false, true}) arcs.push_back({{0, 0}, {10, 4}, 8, 5, 0, large, sweep});
  arcs.push_back({{0, 0}, {10, 4}, 8, 5, -0.0, false, false});
  arcs.push_back({{-0.0, 0}, {0.0, 4}, 8, 5, 0, false, false});
  arcs.push_back({{0.0, 0}, {0.0, 4}, 8, 5, 0, false, false});

  std::vector<size_t> forward(arcs.size()), backward, alternate;
  for (size_t i = 0; i < arcs.size(); ++i) forward[i] = i;
  backward.assign(forward.rbegin(), forward.rend());
  for (size_t i = 0; i < arcs.size(); i += 2) alternate.push_back(i);
  for (size_t i = 1; i < arcs.size(); i += 2) alternate.push_back(i);

  ArcShapeMemo memo;
  size_t made_first = 0;
  const std::vector<size_t>* walks[] = {&forward, &forward, &backward, &alternate, &forward};
  for (size_t w = 0; w < std::size(walks); ++w) {
    for (size_t i : *walks[w]) {
      const Arc& a = arcs[i];
      // Moved by a whole unit each walk, as a moved drawing has them.
      const Point s{a.start.x + double(w % 2), a.start.y}, e{a.end.x + double(w % 2), a.end.y};
      std::vector<CubicSeg> want, got;
      arc_to_cubics(s, a.large, a.sweep, e, want, a.rx, a.ry, a.rotation);
      memo.arc_to_cubics(s, a.large, a.sweep, e, got, a.rx, a.ry, a.rotation);
      ASSERT_TRUE(geom_same_cubics(got, want)) << "walk " << w << " arc " << i;
    }
    if (w == 1) made_first = memo.made();
  }
  // The shapes of the first two walks (the arcs at both places) serve the rest.
  EXPECT_EQ(memo.made(), made_first);
  EXPECT_EQ(memo.size(), made_first);
}
