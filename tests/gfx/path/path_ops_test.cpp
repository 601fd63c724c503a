#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gfx/path_ops.h"
#include "path_test_util.h"

namespace gfx {
namespace {

using test::area;
using test::circle;
using test::countContours;
using test::rect;

TEST(PathOps, OverlappingSquaresEveryOperation) {
  const Path a = rect(0, 0, 10, 10), b = rect(5, 5, 15, 15);
  struct Case {
    PathOp op;
    double area;
    Point in, out;
  } cases[] = {
      {PathOp::Union, 175, {14, 14}, {14, 1}},
      {PathOp::Intersect, 25, {7, 7}, {2, 2}},
      {PathOp::Difference, 75, {2, 2}, {7, 7}},
      {PathOp::ReverseDifference, 75, {14, 14}, {2, 2}},
      {PathOp::XOR, 150, {2, 2}, {7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    Path r;
    ASSERT_TRUE(Op(a, b, c.op, &r));
    EXPECT_NEAR(area(r), c.area, 1e-6);
    EXPECT_TRUE(r.contains(c.in.x, c.in.y));
    EXPECT_FALSE(r.contains(c.out.x, c.out.y));
    EXPECT_FALSE(r.isInverseFillType());
    // The result's contours do not overlap: both fill rules agree.
    Path eo = r;
    eo.setFillType(FillType::EvenOdd);
    EXPECT_NEAR(area(eo), c.area, 1e-6);
  }
}

TEST(PathOps, EachOperandKeepsItsFillRule) {
  // A frame drawn as two squares winding the same way: a hole only under even-odd.
  Path frame = rect(0, 0, 10, 10);
  frame.addRect(Rect::LTRB(2, 2, 8, 8));
  const Path dot = rect(4, 4, 6, 6);
  Path r;
  ASSERT_TRUE(Op(frame, dot, PathOp::Union, &r));
  EXPECT_NEAR(area(r), 100, 1e-6);
  frame.setFillType(FillType::EvenOdd);
  ASSERT_TRUE(Op(frame, dot, PathOp::Union, &r));
  EXPECT_NEAR(area(r), 64 + 4, 1e-6);
  EXPECT_FALSE(r.contains(3, 5));
  EXPECT_TRUE(r.contains(5, 5));
  ASSERT_TRUE(Op(dot, frame, PathOp::Difference, &r));
  EXPECT_NEAR(area(r), 4, 1e-6);  // the dot sits in the hole
}

TEST(PathOps, InverseOperands) {
  Path a = rect(0, 0, 10, 10);
  a.setFillType(FillType::InverseWinding);
  const Path b = rect(5, 5, 15, 15);
  Path r;
  // Everything outside a, within b: b minus a.
  ASSERT_TRUE(Op(a, b, PathOp::Intersect, &r));
  EXPECT_FALSE(r.isInverseFillType());
  EXPECT_NEAR(area(r), 75, 1e-6);
  // Outside a or inside b: everything but a minus b.
  ASSERT_TRUE(Op(a, b, PathOp::Union, &r));
  EXPECT_TRUE(r.isInverseFillType());
  EXPECT_NEAR(area(r), 75, 1e-6);
  EXPECT_TRUE(r.contains(100, 100));
  EXPECT_TRUE(r.contains(7, 7));
  EXPECT_FALSE(r.contains(2, 2));
  // Outside a minus b: outside both.
  ASSERT_TRUE(Op(a, b, PathOp::Difference, &r));
  EXPECT_TRUE(r.isInverseFillType());
  EXPECT_TRUE(r.contains(100, 100));
  EXPECT_FALSE(r.contains(12, 12));
  EXPECT_FALSE(r.contains(2, 2));
  // Both inverse: the exclusive or is finite again.
  Path b2 = b;
  b2.setFillType(FillType::InverseEvenOdd);
  ASSERT_TRUE(Op(a, b2, PathOp::XOR, &r));
  EXPECT_FALSE(r.isInverseFillType());
  EXPECT_NEAR(area(r), 150, 1e-6);
  // Simplify keeps the inverse.
  ASSERT_TRUE(Simplify(a, &r));
  EXPECT_TRUE(r.isInverseFillType());
  EXPECT_TRUE(r.contains(-5, -5));
}

TEST(PathOps, CoincidentEdgesAndIdenticalShapes) {
  Path r;
  ASSERT_TRUE(Op(rect(0, 0, 10, 10), rect(10, 0, 20, 10), PathOp::Union, &r));
  EXPECT_NEAR(area(r), 200, 1e-6);
  EXPECT_EQ(countContours(r), 1);
  ASSERT_TRUE(Op(rect(0, 0, 10, 10), rect(10, 0, 20, 10), PathOp::Intersect, &r));
  EXPECT_TRUE(r.isEmpty());
  ASSERT_TRUE(Op(rect(0, 0, 10, 10), rect(0, 0, 10, 10), PathOp::XOR, &r));
  EXPECT_NEAR(area(r), 0, 1e-9);
  ASSERT_TRUE(Op(rect(0, 0, 10, 10), rect(0, 0, 10, 10), PathOp::Intersect, &r));
  EXPECT_NEAR(area(r), 100, 1e-6);
  // A square minus one covering it leaves nothing, and that is a result.
  ASSERT_TRUE(Op(rect(2, 2, 8, 8), rect(0, 0, 10, 10), PathOp::Difference, &r));
  EXPECT_TRUE(r.isEmpty());
}

TEST(PathOps, SimplifyResolvesSelfIntersections) {
  // A bow tie: two triangles of area 25 each, crossing at (5, 5).
  Path bow;
  bow.moveTo(0, 0).lineTo(10, 10).lineTo(10, 0).lineTo(0, 10).close();
  Path r;
  ASSERT_TRUE(Simplify(bow, &r));
  EXPECT_NEAR(area(r), 50, 1e-6);
  EXPECT_EQ(countContours(r), 2);
  // A pentagram: the centre is covered twice, filled under non-zero only.
  Path star;
  for (int i = 0; i < 5; ++i) {
    double ang = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    Point p{50 + 40 * std::cos(ang), 50 + 40 * std::sin(ang)};
    if (i == 0) star.moveTo(p);
    else star.lineTo(p);
  }
  star.close();
  ASSERT_TRUE(Simplify(star, &r));
  EXPECT_TRUE(r.contains(50, 50));
  const double nonZero = area(r);
  star.setFillType(FillType::EvenOdd);
  ASSERT_TRUE(Simplify(star, &r));
  EXPECT_FALSE(r.contains(50, 50));
  EXPECT_LT(area(r), nonZero - 100);
  // The result itself needs no further simplifying.
  Path again;
  ASSERT_TRUE(Simplify(r, &again));
  EXPECT_NEAR(area(again), area(r), 1e-6);
}

TEST(PathOps, DegenerateInput) {
  Path r;
  // Zero-length segments and repeated points change nothing.
  Path a;
  a.moveTo(0, 0).lineTo(0, 0).lineTo(10, 0).lineTo(10, 0).lineTo(10, 10).lineTo(0, 10).close();
  ASSERT_TRUE(Op(a, rect(5, 0, 15, 10), PathOp::Union, &r));
  EXPECT_NEAR(area(r), 150, 1e-6);
  // Shapes without area: a line, a lone move, an empty path.
  Path lineOnly = test::line({0, 0}, {10, 10});
  ASSERT_TRUE(Op(lineOnly, Path(), PathOp::Union, &r));
  EXPECT_TRUE(r.isEmpty());
  Path move;
  move.moveTo(3, 3);
  ASSERT_TRUE(Op(move, rect(0, 0, 1, 1), PathOp::Union, &r));
  EXPECT_NEAR(area(r), 1, 1e-9);
  ASSERT_TRUE(Op(Path(), Path(), PathOp::XOR, &r));
  EXPECT_TRUE(r.isEmpty());
  // A contour doubling back on itself has no area.
  Path spike;
  spike.moveTo(0, 0).lineTo(10, 0).lineTo(0, 0).close();
  ASSERT_TRUE(Simplify(spike, &r));
  EXPECT_TRUE(r.isEmpty());
}

TEST(PathOps, TinyAndHugeCoordinates) {
  for (double s : {1e-9, 1e-6, 1.0, 1e6, 1e12}) {
    SCOPED_TRACE(s);
    Path r;
    ASSERT_TRUE(Op(rect(0, 0, 10 * s, 10 * s), rect(5 * s, 5 * s, 15 * s, 15 * s), PathOp::Union, &r));
    EXPECT_NEAR(area(r) / (s * s), 175, 1e-4);
    ASSERT_TRUE(Op(circle(0, 0, s), circle(s, 0, s), PathOp::Intersect, &r));
    // Lens of two unit circles a radius apart: 2pi/3 - sqrt(3)/2.
    EXPECT_NEAR(area(r) / (s * s), 2 * std::numbers::pi / 3 - std::sqrt(3.0) / 2, 2e-4);
  }
  // Far from the origin, small shapes still combine exactly.
  Path r;
  ASSERT_TRUE(Op(rect(1e9, 1e9, 1e9 + 10, 1e9 + 10), rect(1e9 + 5, 1e9, 1e9 + 15, 1e9 + 10), PathOp::Union, &r));
  EXPECT_NEAR(area(r), 150, 1e-3);
}

TEST(PathOps, NonFiniteInputFails) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  Path bad;
  bad.moveTo(0, 0).lineTo(nan, 5).lineTo(10, 10).close();
  Path huge;
  huge.moveTo(0, 0).lineTo(inf, 0).lineTo(0, 10).close();
  Path r = rect(1, 2, 3, 4);
  const Path before = r;
  EXPECT_FALSE(Op(bad, rect(0, 0, 1, 1), PathOp::Union, &r));
  EXPECT_FALSE(Op(rect(0, 0, 1, 1), huge, PathOp::Intersect, &r));
  EXPECT_FALSE(Simplify(bad, &r));
  EXPECT_FALSE(Op(rect(0, 0, 1, 1), rect(0, 0, 1, 1), PathOp::Union, nullptr));
  EXPECT_EQ(r, before);
  // Enormous but finite coordinates still give an answer (at their own precision).
  Path big;
  ASSERT_TRUE(Op(rect(-1e300, -1e300, 1e300, 1e300), rect(0, 0, 1, 1), PathOp::Union, &big));
  EXPECT_NEAR(big.bounds().width() / 2e300, 1, 1e-6);
}

TEST(PathOps, CurvedShapes) {
  Path r;
  ASSERT_TRUE(Op(circle(50, 50, 50), rect(50, 0, 100, 100), PathOp::Difference, &r));
  EXPECT_NEAR(area(r), std::numbers::pi * 2500 / 2, 0.5);
  EXPECT_TRUE(r.contains(10, 50));
  EXPECT_FALSE(r.contains(60, 50));
  // Cubic-edged blob against a circle, and the result stays close to the curves.
  Path blob;
  blob.moveTo(0, 0).cubicTo(40, -30, 80, 30, 100, 0).lineTo(100, 100).cubicTo(60, 130, 40, 70, 0, 100).close();
  Path u, i, d1, d2;
  ASSERT_TRUE(Op(blob, circle(100, 50, 30), PathOp::Union, &u));
  ASSERT_TRUE(Op(blob, circle(100, 50, 30), PathOp::Intersect, &i));
  ASSERT_TRUE(Op(blob, circle(100, 50, 30), PathOp::Difference, &d1));
  ASSERT_TRUE(Op(blob, circle(100, 50, 30), PathOp::ReverseDifference, &d2));
  // Inclusion-exclusion ties the four together.
  EXPECT_NEAR(area(u), area(i) + area(d1) + area(d2), 0.05);
  EXPECT_NEAR(area(i), std::numbers::pi * 900 / 2, 1.0);
}

bool hasCurve(const Path& p) {
  for (Verb v : p.verbs())
    if (v == Verb::Quad || v == Verb::Conic || v == Verb::Cubic) return true;
  return false;
}

TEST(PathOps, CurvesSurviveWhenTheyCan) {
  Path r;
  ASSERT_TRUE(Op(circle(0, 0, 50), circle(60, 0, 50), PathOp::Union, &r));
  EXPECT_TRUE(hasCurve(r));
  EXPECT_LT(r.countPoints(), 400);  // a polygon answer would need thousands
  const double lens = 2 * 2500 * std::acos(0.6) - 30 * 80;  // two circles of radius 50, 60 apart
  EXPECT_NEAR(area(r), 2 * std::numbers::pi * 2500 - lens, 0.05);
  // Cutting a hole keeps the curves, the hole wound against the outside.
  for (PathOp op : {PathOp::Difference, PathOp::XOR}) {
    ASSERT_TRUE(Op(circle(0, 0, 50), circle(0, 0, 20), op, &r));
    EXPECT_TRUE(hasCurve(r));
    EXPECT_FALSE(r.contains(0, 0));
    EXPECT_TRUE(r.contains(30, 0));
    EXPECT_NEAR(area(r), std::numbers::pi * 2100, 0.05);
  }
  // A shape against itself.
  const Path blob = circle(3, 4, 5);
  ASSERT_TRUE(Op(blob, blob, PathOp::Union, &r));
  EXPECT_NEAR(area(r), std::numbers::pi * 25, 0.01);
  ASSERT_TRUE(Op(blob, blob, PathOp::Difference, &r));
  EXPECT_TRUE(r.isEmpty());
  // Two overlapping circles in one non-zero operand: the curve engine would
  // read the overlap as a hole, so the answer falls back to the exact cover.
  Path both = circle(0, 0, 50);
  both.addPath(circle(30, 0, 50));
  ASSERT_TRUE(Op(both, test::rect(-100, 40, 100, 100), PathOp::Difference, &r));
  EXPECT_TRUE(r.contains(15, 0));
  ASSERT_TRUE(Op(both, test::rect(-200, -200, -190, -190), PathOp::Union, &r));
  EXPECT_TRUE(r.contains(15, 0));
  Path alone;
  ASSERT_TRUE(Simplify(both, &alone));
  EXPECT_FALSE(hasCurve(alone));  // the overlap had to be resolved
  // A clean curved shape comes back as it is, closed and wound for non-zero.
  Path ring = circle(0, 0, 50);
  Path hole = circle(0, 0, 20);
  ring.addPath(hole.transformed(Matrix::Scale(1, -1)));  // wound the other way
  Path clean;
  ASSERT_TRUE(Simplify(ring, &clean));
  EXPECT_TRUE(hasCurve(clean));
  EXPECT_FALSE(clean.contains(0, 0));
  EXPECT_NEAR(area(clean), std::numbers::pi * (2500 - 400), 0.02);
  EXPECT_NEAR(area(r), area(alone) + 100, 0.5);  // both flattened within 0.01
}

TEST(PathOps, ResultMayBeAnOperand) {
  Path a = rect(0, 0, 10, 10);
  ASSERT_TRUE(Op(a, rect(5, 0, 15, 10), PathOp::Union, &a));
  EXPECT_NEAR(area(a), 150, 1e-6);
  ASSERT_TRUE(Simplify(a, &a));
  EXPECT_NEAR(area(a), 150, 1e-6);
}

// A small shape beside one that reaches far away keeps its own shape: the
// integer grid widens to resolve it.
TEST(PathOps, SmallShapeBesideAFarReachingOne) {
  const Path small = rect(0, 0, 10, 10);
  for (double far : {1e9, 1e12, 1e14}) {
    Path wide = rect(1000, 0, far, 10);
    Path r;
    ASSERT_TRUE(Op(small, wide, PathOp::Union, &r)) << far;
    EXPECT_TRUE(r.contains(5, 5)) << far;
    EXPECT_FALSE(r.contains(500, 5)) << far;
    ASSERT_TRUE(Op(small, wide, PathOp::Difference, &r)) << far;
    EXPECT_NEAR(r.bounds().width(), 10, 1e-6) << far;
    EXPECT_TRUE(r.contains(5, 5)) << far;
  }
}


// Operands the curve engine reads wrongly without crossing contours: a
// non-zero operand of two nested circles wound alike is a disk, which the
// engine reads as a ring. Only the coverage test stands between that ring
// and the answer.
TEST(PathOps, AnswersWithTheWrongCoverageAreRefused) {
  Path disk = circle(0, 0, 50);
  disk.addPath(circle(0, 0, 20));
  struct Case {
    const char* name;
    Path other;
    PathOp op;
    double area;
  } cases[] = {
      {"union with a far square", rect(200, 200, 210, 210), PathOp::Union, std::numbers::pi * 2500 + 100},
      {"less a far square", rect(200, 200, 210, 210), PathOp::Difference, std::numbers::pi * 2500},
      {"within a larger square", rect(-60, -60, 60, 60), PathOp::Intersect, std::numbers::pi * 2500},
      {"the square less it", rect(-60, -60, 60, 60), PathOp::ReverseDifference, 14400 - std::numbers::pi * 2500},
      {"either but not both with a far circle", circle(200, 0, 10), PathOp::XOR, std::numbers::pi * 2600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Path r;
    ASSERT_TRUE(Op(disk, c.other, c.op, &r));
    EXPECT_EQ(r.contains(0, 0), c.op != PathOp::ReverseDifference);
    EXPECT_NEAR(area(r), c.area, 3);  // the polygon answer, flattened within 0.01
  }
}

// Many circles united: those that do not reach one another cost no boolean,
// and what each step carries keeps its meaning (holes stay holes).
TEST(PathOps, UnionAllCarriesContoursThatReachNothing) {
  struct Case {
    const char* name;
    std::vector<Path> paths;
    size_t booleans;
    double area;
    std::vector<Point> in, out;
  };
  // A frame of four bars around a hole from (10, 10) to (30, 30).
  const std::vector<Path> frame{rect(0, 0, 40, 10), rect(0, 30, 40, 40), rect(0, 0, 10, 40), rect(30, 0, 40, 40)};
  auto with = [](std::vector<Path> paths, std::initializer_list<Path> more) {
    paths.insert(paths.end(), more.begin(), more.end());
    return paths;
  };
  Path star;  // a pentagram: its centre is wound twice
  for (int i = 0; i <= 5; ++i) {
    const double a = i * 4 * std::numbers::pi / 5;
    const Point p{300 + 50 * std::sin(a), 300 - 50 * std::cos(a)};
    i == 0 ? star.moveTo(p) : star.lineTo(p);
  }
  star.close();
  Path evenOddStar = star;
  evenOddStar.setFillType(FillType::EvenOdd);
  Path nested = circle(500, 0, 30);  // two circles wound alike, non-zero: a disk
  nested.addPath(circle(500, 0, 10));
  const double pi = std::numbers::pi;
  std::vector<Case> cases = {
      {"circles apart", {circle(0, 0, 10), circle(100, 0, 10), circle(0, 100, 10), circle(100, 100, 10)}, 0,
       4 * pi * 100, {{0, 0}, {100, 100}}, {{50, 50}}},
      {"two overlapping, two apart",
       {circle(0, 0, 10), circle(100, 0, 10), circle(15, 0, 10), circle(300, 0, 10)},
       1,
       3 * pi * 100 + (pi * 100 - (2 * 100 * std::acos(0.75) - 7.5 * std::sqrt(100 - 56.25) * 2)),
       {{0, 0}, {7.5, 0}, {20, 0}, {300, 0}},
       {{50, 0}}},
      {"a frame and a circle in its hole", with(frame, {circle(20, 20, 5)}), 2, 1200 + pi * 25, {{20, 20}, {5, 5}},
       {{12, 12}}},
      {"a frame and a circle across its edge, far from its hole", with(frame, {circle(-10, 20, 15)}), 2,
       1200 + pi * 225 - (2 * 225 * std::acos(10.0 / 15) - 10 * std::sqrt(225 - 100) * 2) / 2,
       {{-10, 20}, {5, 20}},
       {{20, 20}, {12, 28}}},
      {"a wound-twice star apart from a circle", {star, circle(0, 0, 10)}, 1, -1, {{300, 300}, {0, 0}}, {}},
      {"an even-odd star apart from a circle", {evenOddStar, circle(0, 0, 10)}, 1, -1, {{0, 0}}, {{300, 300}}},
      {"nested circles wound alike apart from a circle", {nested, circle(0, 0, 10)}, 1, pi * 1000, {{500, 0}}, {}},
  };
  // An island in the frame's hole, a circle of cubics turned so that its
  // control points stand past the hole (its curve does not), and later a
  // small circle on the frame just past the hole, within the island's control
  // points: the island must not go to the boolean without its hole. Far
  // circles fill the passes so that the island and the frame are one operand
  // by then.
  Path turned;  // a circle of four cubics about (20, 20), radius 9.99
  {
    const double r = 9.99, k = 0.5522847498 * r;
    turned.moveTo(20 + r, 20)
        .cubicTo(20 + r, 20 + k, 20 + k, 20 + r, 20, 20 + r)
        .cubicTo(20 - k, 20 + r, 20 - r, 20 + k, 20 - r, 20)
        .cubicTo(20 - r, 20 - k, 20 - k, 20 - r, 20, 20 - r)
        .cubicTo(20 + k, 20 - r, 20 + r, 20 - k, 20 + r, 20)
        .close();
    turned.transform(Matrix::RotateDeg(45, {20, 20}));
  }
  std::vector<Path> island = with(frame, {turned});
  for (int i = 0; i < 3; ++i) island.push_back(circle(1000 + 30 * i, 1000, 10));
  island.push_back(circle(30.35, 20, 0.1));
  for (int i = 3; i < 10; ++i) island.push_back(circle(1000 + 30 * i, 1000, 10));
  cases.push_back({"an island in a hole, and a shape reaching past the hole", island, 3, -1, {{20, 20}, {29, 20}},
                   {{11, 11}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Path r;
    size_t booleans = 99;
    ASSERT_TRUE(UnionAll(c.paths, &r, &booleans));
    EXPECT_EQ(booleans, c.booleans);
    if (c.area >= 0) { EXPECT_NEAR(area(r), c.area, 1); }  // polygon answers lose slivers
    for (Point p : c.in) EXPECT_TRUE(r.contains(p.x, p.y)) << p.x << "," << p.y;
    for (Point p : c.out) EXPECT_FALSE(r.contains(p.x, p.y)) << p.x << "," << p.y;
    // Non-overlapping contours: both fill rules read the result alike.
    Path eo = r;
    eo.setFillType(FillType::EvenOdd);
    EXPECT_NEAR(area(eo), area(r), 0.05);
  }
  // Each step's answer is the union of its two operands, as Op makes it.
  std::vector<Path> spiral;
  for (int i = 0; i < 60; ++i) {
    const double a = i * 2.39996322973, d = 60 * std::sqrt((i + 0.5) / 60);
    spiral.push_back(circle(d * std::cos(a), d * std::sin(a), 8));
  }
  Path all, stepwise = spiral[0];
  ASSERT_TRUE(UnionAll(spiral, &all));
  for (size_t i = 1; i < spiral.size(); ++i) ASSERT_TRUE(Op(stepwise, spiral[i], PathOp::Union, &stepwise));
  EXPECT_NEAR(area(all), area(stepwise), 0.05);
  Path none;
  EXPECT_TRUE(UnionAll({}, &none));
  EXPECT_TRUE(none.isEmpty());
  Path bad;
  bad.moveTo(0, 0).lineTo(std::numeric_limits<double>::infinity(), 0).lineTo(0, 1).close();
  EXPECT_FALSE(UnionAll({circle(0, 0, 1), bad}, &none));
}

}  // namespace
}  // namespace gfx
