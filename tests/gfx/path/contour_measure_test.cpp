#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "gfx/contour_measure.h"
#include "path_test_util.h"

namespace gfx {
namespace {

constexpr double kPi = std::numbers::pi;

std::vector<std::shared_ptr<ContourMeasure>> measureAll(const Path& p, bool forceClosed = false,
                                                        double resScale = 1) {
  std::vector<std::shared_ptr<ContourMeasure>> out;
  ContourMeasureIter it(p, forceClosed, resScale);
  while (auto m = it.next()) out.push_back(m);
  return out;
}

TEST(ContourMeasure, LineLengthPositionTangent) {
  auto ms = measureAll(test::line({0, 0}, {30, 40}));
  ASSERT_EQ(ms.size(), 1u);
  const auto& m = *ms[0];
  EXPECT_DOUBLE_EQ(m.length(), 50);
  EXPECT_FALSE(m.isClosed());
  Point pos, tan;
  ASSERT_TRUE(m.getPosTan(25, &pos, &tan));
  EXPECT_NEAR(pos.x, 15, 1e-12);
  EXPECT_NEAR(pos.y, 20, 1e-12);
  EXPECT_NEAR(tan.x, 0.6, 1e-12);
  EXPECT_NEAR(tan.y, 0.8, 1e-12);
  // Distances outside the contour are pinned to its ends.
  ASSERT_TRUE(m.getPosTan(-5, &pos, nullptr));
  EXPECT_EQ(pos, (Point{0, 0}));
  ASSERT_TRUE(m.getPosTan(1e9, &pos, nullptr));
  EXPECT_EQ(pos, (Point{30, 40}));
  EXPECT_FALSE(m.getPosTan(std::numeric_limits<double>::quiet_NaN(), &pos, &tan));
  Matrix mx;
  ASSERT_TRUE(m.getMatrix(50, &mx));
  Point mapped = mx.mapPoint({0, 1});  // one unit to the tangent's right in y-down space
  EXPECT_NEAR(mapped.x, 30 - 0.8, 1e-12);
  EXPECT_NEAR(mapped.y, 40 + 0.6, 1e-12);
}

TEST(ContourMeasure, CircleCircumferenceAndPoints) {
  for (double r : {0.01, 1.0, 50.0, 1e5}) {
    SCOPED_TRACE(r);
    auto ms = measureAll(test::circle(0, 0, r));
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_NEAR(ms[0]->length() / (2 * kPi * r), 1, 1e-9);
    EXPECT_TRUE(ms[0]->isClosed());
    Point pos, tan;
    // A quarter of the way round from the start at (r, 0), clockwise in y-down space.
    ASSERT_TRUE(ms[0]->getPosTan(kPi * r / 2, &pos, &tan));
    EXPECT_NEAR(pos.x / r, 0, 2e-3);
    EXPECT_NEAR(pos.y / r, 1, 2e-3);
    EXPECT_NEAR(pos.length() / r, 1, 1e-12);  // always on the circle
    EXPECT_NEAR(tan.x, -1, 1e-4);
  }
}

TEST(ContourMeasure, UnevenParameterisationMapsByDistance) {
  // A straight cubic whose control points bunch at the start: distance, not
  // the curve parameter, must place the point.
  Path p;
  p.moveTo(0, 0).cubicTo(1, 0, 2, 0, 100, 0);
  auto ms = measureAll(p, false, 64);
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_NEAR(ms[0]->length(), 100, 1e-9);
  for (double d : {1.0, 10.0, 33.0, 50.0, 90.0}) {
    Point pos;
    ASSERT_TRUE(ms[0]->getPosTan(d, &pos, nullptr));
    EXPECT_NEAR(pos.x, d, 0.02);
  }
  // A quad's length against its closed form.
  Path q;
  q.moveTo(0, 0).quadTo(50, 100, 100, 0);
  auto mq = measureAll(q);
  // Arc length of y = 200 x/100 (1 - x/100) on [0, 100], by its antiderivative.
  auto F = [](double x) {
    double s = 2 - 4 * x / 100;  // dy/dx
    return -100.0 / 4 * (s * std::sqrt(1 + s * s) + std::asinh(s)) / 2;
  };
  EXPECT_NEAR(mq[0]->length(), F(100) - F(0), 1e-6);
}

TEST(ContourMeasure, ContoursInOrderSkippingEmptyOnes) {
  Path p;
  p.moveTo(0, 0).lineTo(10, 0);
  p.moveTo(5, 5);                 // a lone move
  p.moveTo(7, 7).lineTo(7, 7);    // zero length
  p.moveTo(0, 10).lineTo(10, 10).lineTo(10, 20).close();
  auto ms = measureAll(p);
  ASSERT_EQ(ms.size(), 2u);
  EXPECT_DOUBLE_EQ(ms[0]->length(), 10);
  EXPECT_FALSE(ms[0]->isClosed());
  EXPECT_NEAR(ms[1]->length(), 20 + std::sqrt(200.0), 1e-12);
  EXPECT_TRUE(ms[1]->isClosed());
  // Forcing contours closed adds the closing edge of open ones.
  auto forced = measureAll(test::line({0, 0}, {10, 0}).lineTo(10, 10), true);
  ASSERT_EQ(forced.size(), 1u);
  EXPECT_NEAR(forced[0]->length(), 20 + std::sqrt(200.0), 1e-12);
  EXPECT_TRUE(forced[0]->isClosed());
  // Non-finite paths measure as nothing.
  Path bad;
  bad.moveTo(0, 0).lineTo(std::numeric_limits<double>::infinity(), 0);
  EXPECT_TRUE(measureAll(bad).empty());
}

TEST(ContourMeasure, SegmentExtraction) {
  auto line = measureAll(test::line({0, 0}, {100, 0}))[0];
  Path seg;
  ASSERT_TRUE(line->getSegment(25, 75, &seg, true));
  ASSERT_EQ(seg.countVerbs(), 2);
  EXPECT_EQ(seg.points()[0], (Point{25, 0}));
  EXPECT_EQ(seg.points()[1], (Point{75, 0}));
  // Continuing without a move appends to the current contour.
  ASSERT_TRUE(line->getSegment(80, 90, &seg, false));
  EXPECT_EQ(test::countContours(seg), 1);
  EXPECT_EQ(seg.points().back(), (Point{90, 0}));
  // Empty and reversed ranges.
  Path z;
  ASSERT_TRUE(line->getSegment(40, 40, &z, true));
  ASSERT_EQ(z.countVerbs(), 2);  // a zero-length line, so caps still draw
  EXPECT_EQ(z.points()[0], z.points()[1]);
  EXPECT_FALSE(line->getSegment(60, 40, &z, true));
  EXPECT_FALSE(line->getSegment(std::numeric_limits<double>::quiet_NaN(), 40, &z, true));

  // A piece starting and ending on corners holds just the sides between them.
  auto square = measureAll(test::rect(0, 0, 10, 10))[0];
  Path side;
  ASSERT_TRUE(square->getSegment(10, 30, &side, true));
  EXPECT_EQ(side.countVerbs(), 3);  // move, two lines
  EXPECT_EQ(side.points()[0], (Point{10, 0}));
  EXPECT_EQ(side.points()[2], (Point{0, 10}));

  // Half a circle comes back as curves on the circle, half as long.
  auto circ = measureAll(test::circle(0, 0, 50))[0];
  Path half;
  ASSERT_TRUE(circ->getSegment(circ->length() * 0.1, circ->length() * 0.6, &half, true));
  auto mh = measureAll(half);
  ASSERT_EQ(mh.size(), 1u);
  EXPECT_NEAR(mh[0]->length(), circ->length() / 2, 1e-6);
  for (double d = 0; d <= mh[0]->length(); d += 7) {
    Point pos;
    ASSERT_TRUE(mh[0]->getPosTan(d, &pos, nullptr));
    EXPECT_NEAR(pos.length(), 50, 1e-9);
  }
  // Pieces of a cubic lie on the cubic.
  Path c;
  c.moveTo(0, 0).cubicTo(30, 80, 70, -80, 100, 0);
  auto mc = measureAll(c, false, 16)[0];
  Path piece;
  ASSERT_TRUE(mc->getSegment(20, 90, &piece, true));
  auto mp = measureAll(piece, false, 16)[0];
  EXPECT_NEAR(mp->length(), 70, 1e-3);
  for (double d = 0; d <= 70; d += 5) {
    Point a, b;
    mp->getPosTan(d, &a, nullptr);
    mc->getPosTan(20 + d, &b, nullptr);
    EXPECT_NEAR(Point::distance(a, b), 0, 0.05);
  }
}

}  // namespace
}  // namespace gfx
