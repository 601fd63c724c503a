/*
 * Checks how paths and matrices are handed to the gfx library, and how samplers turn a distance
 * along a path into a point. make_spine_sampler chooses the sampler from the path text: straight
 * lines give a PolylineSampler, a path with a curve gives a ContourSampler, and a path without
 * length gives null. Both samplers clamp distances to the ends of the path. They differ at a gap
 * between subpaths: the polyline counts the gap as a drawn stretch, while the contour sampler
 * jumps across it at no length.
 */
#include "scene/geometry/arc_sampler.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/geometry/path_measure.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gfx/contour_measure.h"

using namespace svgscene;

TEST(GfxHandOver, PathAndMatrix) {
  gfx::Path p = to_skpath(parse_path("M0 0 L 10 0 Q 10 5 5 5 C 0 5 0 3 0 2 Z M 20 0 A 5 5 0 0 1 30 0"),
                          gfx::FillType::EvenOdd);
  EXPECT_EQ(p.fillType(), gfx::FillType::EvenOdd);
  // Six verbs come before the arc, and how many verbs the arc itself turns into is left open, so
  // its end is checked through the last point instead.
  ASSERT_GE(p.countVerbs(), 7);
  EXPECT_EQ(p.verbs()[0], gfx::Verb::Move);
  EXPECT_EQ(p.verbs()[1], gfx::Verb::Line);
  EXPECT_EQ(p.verbs()[2], gfx::Verb::Quad);
  EXPECT_EQ(p.verbs()[3], gfx::Verb::Cubic);
  EXPECT_EQ(p.verbs()[4], gfx::Verb::Close);
  EXPECT_EQ(p.verbs()[5], gfx::Verb::Move);
  gfx::Point last;
  ASSERT_TRUE(p.lastPoint(&last));
  EXPECT_NEAR(last.x, 30, 1e-9);
  EXPECT_NEAR(last.y, 0, 1e-9);
  EXPECT_TRUE(to_skpath(PathData{}).isEmpty());
  gfx::Matrix m = to_skmatrix(Mat3{1, 2, 3, 4, 5, 6});
  EXPECT_EQ(m, (gfx::Matrix{1, 2, 3, 4, 5, 6}));
  const Mat3 r = Mat3::rotate_about(30, 4, 5);
  // Equal members do not prove that both libraries read them the same way, so a rotation is also
  // compared by the point it maps to.
  const gfx::Point q = to_skmatrix(r).mapPoint({1, 2});
  const Point expect = r.apply({1, 2});
  EXPECT_NEAR(q.x, expect.x, 1e-12);
  EXPECT_NEAR(q.y, expect.y, 1e-12);
}

TEST(ArcSampling, PolylineSpineJoinsSubpaths) {
  std::unique_ptr<ArcSampler> s = make_spine_sampler("M0 0 L 10 0 M 0 10 L 10 10");
  ASSERT_NE(s, nullptr);
  auto* poly = dynamic_cast<PolylineSampler*>(s.get());
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->points(), (std::vector<Point>{{0, 0}, {10, 0}, {0, 10}, {10, 10}}));
  // The two lines give 20, and the bridge from 10,0 to 0,10 adds the square root of 200. Half of
  // that past distance 10 lands in the middle of the bridge, at 5,5.
  EXPECT_DOUBLE_EQ(s->length(), 20 + std::sqrt(200.0));
  EXPECT_EQ(s->point_at(5), (Point{5, 0}));
  EXPECT_EQ(s->point_at(-1), (Point{0, 0}));
  EXPECT_EQ(s->point_at(1000), (Point{10, 10}));
  const Point mid = s->point_at(10 + std::sqrt(200.0) / 2);
  EXPECT_NEAR(mid.x, 5, 1e-12);
  EXPECT_NEAR(mid.y, 5, 1e-12);
  EXPECT_EQ(s->point_at(10), (Point{10, 0}));
}

TEST(ArcSampling, PolylineSamplerDirect) {
  PolylineSampler empty({});
  EXPECT_EQ(empty.length(), 0);
  EXPECT_EQ(empty.point_at(3), (Point{0, 0}));
  PolylineSampler one({{2, 3}});
  EXPECT_EQ(one.length(), 0);
  EXPECT_EQ(one.point_at(3), (Point{2, 3}));
  // The repeated point makes a segment of zero length. Interpolating on it would divide zero by
  // zero, so distance 0 must still give a real point.
  PolylineSampler dup({{0, 0}, {0, 0}, {4, 0}});
  EXPECT_EQ(dup.length(), 4);
  EXPECT_EQ(dup.point_at(0), (Point{0, 0}));
  EXPECT_EQ(dup.point_at(1), (Point{1, 0}));
}

TEST(ArcSampling, ContourSpineLaysContoursEndToEnd) {
  std::unique_ptr<ArcSampler> s = make_spine_sampler("M0 0 C 3 5 7 5 10 0 M 20 0 L 30 0");
  ASSERT_NE(s, nullptr);
  auto* cs = dynamic_cast<ContourSampler*>(s.get());
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->contour_count(), 2u);
  // Only the line's 10 is taken off, because the gap from 10,0 to 20,0 adds no length. Five units
  // past the curve is therefore x = 25.
  const double curve = s->length() - 10;
  EXPECT_GT(curve, 10);
  EXPECT_LT(curve, 10 + 2 * 5);  // shorter than its control polygon
  Point p = s->point_at(curve + 5);
  EXPECT_NEAR(p.x, 25, 1e-3);
  EXPECT_NEAR(p.y, 0, 1e-3);
  EXPECT_EQ(s->point_at(-1), (Point{0, 0}));
  p = s->point_at(2 * s->length());
  EXPECT_NEAR(p.x, 30, 1e-9);
  // A half circle of radius 10: about 10π, as long as its cubic form measured finely.
  const PathData half = parse_path("M0 0 A 10 10 0 0 1 20 0");
  ContourSampler arc(half);
  double fine = 0;
  const auto polys = flatten_path(half, 1e-5);
  for (size_t i = 1; i < polys[0].size(); ++i) fine += distance(polys[0][i - 1], polys[0][i]);
  // Tighter than the bound against 10π below, since the cubic form is itself only close to a true
  // circle.
  EXPECT_NEAR(arc.length(), fine, 1e-3);
  EXPECT_NEAR(arc.length(), 10 * M_PI, 1e-2);
  p = arc.point_at(arc.length() / 2);
  EXPECT_NEAR(p.x, 10, 1e-3);
  EXPECT_NEAR(p.y, -10, 1e-3);
  ContourSampler none(PathData{});
  EXPECT_EQ(none.length(), 0);
  EXPECT_EQ(none.point_at(1), (Point{0, 0}));
}

// Callers have to test for null before sampling; a line or curve whose points all coincide counts
// as having no length.
TEST(ArcSampling, SpinesWithoutLength) {
  for (const char* d : {"", "M5 5", "M1 1 L 1 1", "M1 1 Q 1 1 1 1", "L", "garbage"})
    EXPECT_EQ(make_spine_sampler(d), nullptr) << d;
}
