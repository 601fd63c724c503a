#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "gfx/contour_measure.h"
#include "gfx/path_ops.h"
#include "gfx/stroke.h"
#include "path_test_util.h"

namespace gfx {
namespace {

using test::area;
using test::countContours;

StrokeStyle style(double width, StrokeCap cap = StrokeCap::Butt, StrokeJoin join = StrokeJoin::Miter,
                  double miter = 4) {
  StrokeStyle s;
  s.width = width;
  s.cap = cap;
  s.join = join;
  s.miterLimit = miter;
  return s;
}

constexpr double kStrokePi = std::numbers::pi;

TEST(Stroke, StraightLineAreaByCap) {
  const Path line = test::line({0, 0}, {100, 0});
  struct Case {
    StrokeCap cap;
    double area, tol;
    Rect bounds;
  } cases[] = {
      {StrokeCap::Butt, 1000, 1e-6, Rect::LTRB(0, -5, 100, 5)},
      {StrokeCap::Square, 1100, 1e-6, Rect::LTRB(-5, -5, 105, 5)},
      // Round parts are polygons within a twentieth of a unit of the circle.
      {StrokeCap::Round, 1000 + kStrokePi * 25, 0.1, Rect::LTRB(-5, -5, 105, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cap));
    Path out;
    ASSERT_TRUE(strokeToPath(line, style(10, c.cap), &out));
    EXPECT_EQ(out.fillType(), FillType::Winding);
    EXPECT_NEAR(area(out), c.area, c.tol);
    Rect b = out.bounds();
    EXPECT_NEAR(b.left, c.bounds.left, c.tol);
    EXPECT_NEAR(b.top, c.bounds.top, c.tol);
    EXPECT_NEAR(b.right, c.bounds.right, c.tol);
    EXPECT_NEAR(b.bottom, c.bounds.bottom, c.tol);
  }
}

TEST(Stroke, ClosedSquareByJoin) {
  const Path sq = test::rect(0, 0, 100, 100);
  const double frame = 110 * 110 - 90 * 90;  // 4000
  struct Case {
    StrokeJoin join;
    double area;
  } cases[] = {
      {StrokeJoin::Miter, frame},
      {StrokeJoin::Bevel, frame - 4 * 12.5},
      {StrokeJoin::Round, frame - 4 * (25 - kStrokePi * 25 / 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.join));
    Path out;
    // Caps do not apply to a closed contour.
    ASSERT_TRUE(strokeToPath(sq, style(10, StrokeCap::Round, c.join), &out));
    EXPECT_NEAR(area(out), c.area, 0.2);
    EXPECT_EQ(countContours(out), 2);  // outer edge and hole
    EXPECT_FALSE(out.contains(50, 50));
    EXPECT_TRUE(out.contains(0, 50));
  }
}

TEST(Stroke, MiterLimitFallsBackToBevel) {
  // A corner of about 11 degrees: its miter is ten widths long.
  Path v;
  v.moveTo(0, 0).lineTo(100, 10).lineTo(0, 20);
  Path miter, limited, bevel;
  ASSERT_TRUE(strokeToPath(v, style(4, StrokeCap::Butt, StrokeJoin::Miter, 20), &miter));
  ASSERT_TRUE(strokeToPath(v, style(4, StrokeCap::Butt, StrokeJoin::Miter, 4), &limited));
  ASSERT_TRUE(strokeToPath(v, style(4, StrokeCap::Butt, StrokeJoin::Bevel), &bevel));
  EXPECT_NEAR(area(limited), area(bevel), 1e-6);
  EXPECT_GT(area(miter), area(bevel) + 1);
  EXPECT_GT(miter.bounds().right, 115);
  EXPECT_LT(limited.bounds().right, 102.1);
}

TEST(Stroke, ZeroLengthContoursDrawLikeSvg) {
  Path dot;
  dot.moveTo(5, 5).lineTo(5, 5);
  Path closedDot;
  closedDot.moveTo(5, 5).close();
  for (const Path* p : {&dot, &closedDot}) {
    Path out;
    ASSERT_TRUE(strokeToPath(*p, style(10, StrokeCap::Round), &out));
    EXPECT_NEAR(area(out), kStrokePi * 25, 0.1);
    EXPECT_TRUE(out.contains(5, 5));
    ASSERT_TRUE(strokeToPath(*p, style(10, StrokeCap::Square), &out));
    EXPECT_NEAR(area(out), 100, 1e-6);
    ASSERT_TRUE(strokeToPath(*p, style(10, StrokeCap::Butt), &out));
    EXPECT_TRUE(out.isEmpty());
  }
  // A lone move draws nothing, whatever the cap.
  Path move;
  move.moveTo(5, 5);
  Path out;
  ASSERT_TRUE(strokeToPath(move, style(10, StrokeCap::Round), &out));
  EXPECT_TRUE(out.isEmpty());
  // Zero-length segments inside a line change nothing.
  Path line;
  line.moveTo(0, 0).lineTo(50, 0).lineTo(50, 0).lineTo(100, 0);
  ASSERT_TRUE(strokeToPath(line, style(10), &out));
  EXPECT_NEAR(area(out), 1000, 1e-6);
}

TEST(Stroke, RefusesWhatCannotBeStroked) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const Path line = test::line({0, 0}, {10, 0});
  Path out = test::rect(0, 0, 1, 1);
  EXPECT_FALSE(strokeToPath(line, style(0), &out));  // hairline
  EXPECT_TRUE(out.isEmpty());
  EXPECT_FALSE(strokeToPath(line, style(-2), &out));
  EXPECT_FALSE(strokeToPath(line, style(nan), &out));
  EXPECT_FALSE(strokeToPath(line, style(inf), &out));
  EXPECT_FALSE(strokeToPath(line, style(1, StrokeCap::Butt, StrokeJoin::Miter, nan), &out));
  EXPECT_FALSE(strokeToPath(line, style(1), &out, 0));
  Path bad;
  bad.moveTo(0, 0).lineTo(nan, 1);
  EXPECT_FALSE(strokeToPath(bad, style(1), &out));
  EXPECT_FALSE(strokeToPath(line, style(1), nullptr));
  EXPECT_TRUE(strokeToPath(Path(), style(1), &out));
  EXPECT_TRUE(out.isEmpty());
}

TEST(Stroke, CircleGivesAnnulus) {
  Path out;
  ASSERT_TRUE(strokeToPath(test::circle(0, 0, 50), style(10), &out));
  EXPECT_NEAR(area(out), kStrokePi * (55 * 55 - 45 * 45), 3);
  EXPECT_FALSE(out.contains(0, 0));
  EXPECT_TRUE(out.contains(50, 0));
  EXPECT_TRUE(out.contains(-54, 0));
  EXPECT_FALSE(out.contains(-56, 0));
}

// With round caps and joins the stroke is exactly the set of points within
// half the width of the path; check that on a grid, for a curvy path stroked
// wider than its radius of curvature and with a cusp.
TEST(Stroke, RoundStrokeIsEveryPointWithinHalfWidth) {
  Path p;
  p.moveTo(0, 0).cubicTo(100, 100, 0, 100, 100, 0);  // crosses itself
  p.moveTo(20, 120).cubicTo(80, 60, 20, 60, 80, 120);  // a cusp-like turn
  p.moveTo(130, 20).quadTo(150, 120, 170, 20).lineTo(130, 20);
  p.moveTo(100, 100).lineTo(160, 100).lineTo(130, 130).close();  // and a closed one
  for (double hw : {15.0, 2.0}) {
    SCOPED_TRACE(hw);
    Path out;
    ASSERT_TRUE(strokeToPath(p, style(2 * hw, StrokeCap::Round, StrokeJoin::Round), &out));
    // The path itself, finely flattened.
    std::vector<std::pair<Point, Point>> segs;
    std::vector<detail::FlatContour> flat;
    detail::flatten(p, 1e-4, &flat);
    for (auto& f : flat) {
      const size_t n = f.pts.size();
      for (size_t i = 0; i < (f.closed ? n : n - 1); ++i) segs.push_back({f.pts[i], f.pts[(i + 1) % n]});
    }
    auto distance = [&](Point q) {
      double d = 1e9;
      for (auto& [a, b] : segs) {
        const Point ab = b - a;
        const double len2 = Point::dot(ab, ab);
        const double t = len2 > 0 ? std::clamp(Point::dot(q - a, ab) / len2, 0.0, 1.0) : 0;
        d = std::min(d, Point::distance(a + ab * t, q));
      }
      return d;
    };
    int checked = 0;
    for (double y = -20; y <= 140; y += 2.7) {
      for (double x = -20; x <= 190; x += 2.9) {
        const double d = distance({x, y});
        if (std::fabs(d - hw) < 0.05) continue;  // too close to the edge to call
        EXPECT_EQ(out.contains(x, y), d < hw) << x << "," << y << " d=" << d;
        ++checked;
      }
    }
    EXPECT_GT(checked, 3000);
  }
}

TEST(Stroke, HugeAndTinyWidths) {
  Path out;
  const Path line = test::line({0, 0}, {10, 0});
  ASSERT_TRUE(strokeToPath(line, style(1e6), &out));
  EXPECT_NEAR(area(out) / 1e7, 1, 1e-6);
  ASSERT_TRUE(strokeToPath(line, style(1e-6), &out));
  EXPECT_NEAR(area(out) / 1e-5, 1, 1e-3);
  // A round join much wider than the path still covers the whole disc at the corner.
  Path corner;
  corner.moveTo(0, 0).lineTo(1, 0).lineTo(1, 1);
  ASSERT_TRUE(strokeToPath(corner, style(1000, StrokeCap::Round, StrokeJoin::Round), &out));
  EXPECT_TRUE(out.contains(1, -499));
  EXPECT_TRUE(out.contains(-490, 0.5));
}

TEST(Stroke, OutlineCanBeOffsetThroughOps) {
  // Growing a 10 by 10 square by 2 with miter joins: union with a stroke of width 4.
  const Path sq = test::rect(0, 0, 10, 10);
  Path outline, grown, shrunk;
  ASSERT_TRUE(strokeToPath(sq, style(4), &outline));
  ASSERT_TRUE(Op(sq, outline, PathOp::Union, &grown));
  EXPECT_NEAR(area(grown), 14 * 14, 1e-6);
  ASSERT_TRUE(Op(sq, outline, PathOp::Difference, &shrunk));
  EXPECT_NEAR(area(shrunk), 6 * 6, 1e-6);
  // Shrinking by more than half the side leaves nothing.
  ASSERT_TRUE(strokeToPath(sq, style(12), &outline));
  ASSERT_TRUE(Op(sq, outline, PathOp::Difference, &shrunk));
  EXPECT_TRUE(shrunk.isEmpty());
  // Round joins grow the corners as quarter circles.
  ASSERT_TRUE(strokeToPath(sq, style(4, StrokeCap::Butt, StrokeJoin::Round), &outline));
  ASSERT_TRUE(Op(sq, outline, PathOp::Union, &grown));
  EXPECT_NEAR(area(grown), 14 * 14 - 4 * (4 - std::numbers::pi), 0.05);
  // An open segment grows into a band with flat ends, whichever the sign.
  Path band;
  ASSERT_TRUE(strokeToPath(test::line({0, 0}, {10, 0}), style(4), &outline));
  ASSERT_TRUE(Simplify(outline, &band));
  EXPECT_NEAR(area(band), 40, 1e-9);
  EXPECT_EQ(band.bounds(), Rect::LTRB(0, -2, 10, 2));
  // In place.
  Path same = sq;
  ASSERT_TRUE(strokeToPath(same, style(4), &same));
  EXPECT_NEAR(area(same), 14 * 14 - 6 * 6, 1e-6);
}

// Uniform subdivision piles hundreds of points into the tip of a heavy conic
// or the turn of a cusp; each used to add a spike to the outline that crossed
// all the others, and the union took seconds (minutes at the heaviest).
TEST(Stroke, SharpCurvesStayCheapAndExact) {
  const StrokeStyle round = style(9.5, StrokeCap::Butt, StrokeJoin::Round);
  // A conic this heavy is the corner of its control polygon.
  Path corner;
  corner.moveTo(87.5, 75).lineTo(25, 37.5).lineTo(25, 50);
  Path cornerOutline;
  ASSERT_TRUE(strokeToPath(corner, round, &cornerOutline));
  for (double w : {1e3, 1e6, 2e15}) {
    Path conic;
    conic.moveTo(87.5, 75).conicTo({25, 37.5}, {25, 50}, w);
    Path out;
    ASSERT_TRUE(strokeToPath(conic, round, &out)) << w;
    EXPECT_LT(out.countVerbs(), 1000) << w;
    // The turn of the lightest one is rounder than the corner; the heavier
    // ones match it.
    if (w >= 1e6) {
      EXPECT_NEAR(area(out), area(cornerOutline), 0.5) << w;
    }
    Path diff;
    ASSERT_TRUE(Op(out, cornerOutline, PathOp::Difference, &diff));
    EXPECT_LT(area(diff), 0.5) << w;  // never outside the corner's stroke
  }
  // A cubic with a cusp, stroked wider than its turn.
  Path cusp;
  cusp.moveTo(0, 0).cubicTo(100, 100, 0, 100, 100, 0);
  Path out;
  ASSERT_TRUE(strokeToPath(cusp, style(40, StrokeCap::Round, StrokeJoin::Round), &out));
  EXPECT_LT(out.countVerbs(), 3000);
  ContourMeasureIter it(cusp);
  auto m = it.next();
  ASSERT_TRUE(m);
  for (double f = 0; f <= 1; f += 0.05) {
    Point pos, tan;
    ASSERT_TRUE(m->getPosTan(m->length() * f, &pos, &tan));
    // The centre line and the points half a width away across it are painted.
    EXPECT_TRUE(out.contains(pos.x, pos.y)) << f;
    for (double side : {-19.9, 19.9})
      EXPECT_TRUE(out.contains(pos.x - tan.y * side, pos.y + tan.x * side)) << f << " " << side;
  }
}

// The device scale sets the flattening, but never finer than a ten-thousandth
// of the half width: at absurd zooms the outline used to grow to hundreds of
// thousands of points and take seconds.
TEST(Stroke, HugeResolutionScalesStayBounded) {
  const Path circle = test::circle(0, 0, 50);
  const double exact = kStrokePi * (55 * 55 - 45 * 45);
  for (double res : {1.0, 100.0, 1e9, 1e300}) {
    Path out;
    ASSERT_TRUE(strokeToPath(circle, style(10), &out, res)) << res;
    EXPECT_LT(out.countVerbs(), 8000) << res;
    EXPECT_NEAR(area(out), exact, exact * 1e-3) << res;
  }
}

// A path spanning a vast range is stroked while its width can still be
// resolved, and refused (never answered with an empty outline) beyond that.
TEST(Stroke, VastCoordinateRangesAreRefusedNotEmptied) {
  Path wide;
  wide.moveTo(0, 0).lineTo(100, 0).lineTo(1e12, 0);
  Path out;
  ASSERT_TRUE(strokeToPath(wide, style(2), &out));
  EXPECT_NEAR(out.bounds().height(), 2, 1e-3);
  EXPECT_TRUE(out.contains(50, 0.5));
  Path vast;
  vast.moveTo(0, 0).lineTo(100, 0).lineTo(1e300, 0);
  out = test::rect(0, 0, 1, 1);
  EXPECT_FALSE(strokeToPath(vast, style(2), &out));
  EXPECT_TRUE(out.isEmpty());
}

// The one-sided offset against the stroke and the boolean it stands for:
// the same region wherever the source has no hidden edges.
TEST(Offset, MatchesStrokeAndBoolean) {
  Path wavy;
  for (int i = 0; i < 400; ++i) {
    const double a = 2 * kStrokePi * i / 400, r = 100 * (1 + 0.2 * std::sin(a * 9));
    const Point p{r * std::cos(a), r * std::sin(a)};
    if (i == 0) wavy.moveTo(p);
    else wavy.lineTo(p);
  }
  wavy.close();
  Path hole;
  hole.addCircle({0, 0}, 30);
  Path ring = wavy;
  ring.addPath(hole);
  ring.setFillType(FillType::EvenOdd);
  for (const Path& src : {test::rect(0, 0, 10, 10), wavy, ring, test::circle(0, 0, 40)}) {
    for (StrokeJoin join : {StrokeJoin::Miter, StrokeJoin::Round, StrokeJoin::Bevel}) {
      for (double d : {3.0, -3.0, 12.0, -12.0}) {
        SCOPED_TRACE(::testing::Message() << src.countPoints() << " points, join " << int(join) << ", " << d);
        Path band, expected, got;
        ASSERT_TRUE(strokeToPath(src, style(2 * std::fabs(d), StrokeCap::Butt, join), &band));
        ASSERT_TRUE(Op(src, band, d > 0 ? PathOp::Union : PathOp::Difference, &expected));
        ASSERT_TRUE(offsetPath(src, d, style(1, StrokeCap::Butt, join), &got));
        Path x;
        ASSERT_TRUE(Op(got, expected, PathOp::XOR, &x));
        // Both flatten curves within 0.1: the slivers between them stay thin.
        EXPECT_LT(area(x), 0.1 * 2 * kStrokePi * 150) << area(got) << " vs " << area(expected);
        Path eo = got;
        eo.setFillType(FillType::EvenOdd);
        EXPECT_NEAR(area(eo), area(got), 1e-6);  // no overlapping contours
      }
    }
  }
}

TEST(Offset, MeasuresFromTheDrawnOutline) {
  // Two overlapping squares in one non-zero path: the edges inside the union
  // neither grow it nor cut it when it shrinks.
  Path both = test::rect(0, 0, 20, 20);
  both.addPath(test::rect(10, 0, 30, 20));
  Path r;
  ASSERT_TRUE(offsetPath(both, -2, style(1), &r));
  EXPECT_NEAR(area(r), 26 * 16, 1e-6);
  EXPECT_EQ(countContours(r), 1);
  ASSERT_TRUE(offsetPath(both, 2, style(1), &r));
  EXPECT_NEAR(area(r), 34 * 24, 1e-6);
  // Shrunk beyond its reach: nothing; the region itself at distance 0.
  ASSERT_TRUE(offsetPath(test::rect(0, 0, 10, 10), -6, style(1), &r));
  EXPECT_TRUE(r.isEmpty());
  ASSERT_TRUE(offsetPath(both, 0, style(1), &r));
  EXPECT_NEAR(area(r), 30 * 20, 1e-6);
  // A closed contour without area grows into the band around it.
  Path flat;
  flat.moveTo(0, 0).lineTo(10, 0).close();
  ASSERT_TRUE(offsetPath(flat, 2, style(1), &r));
  EXPECT_NEAR(area(r), 40, 1e-6);
  ASSERT_TRUE(offsetPath(flat, -2, style(1), &r));
  EXPECT_TRUE(r.isEmpty());
  // Refusals.
  Path inverse = test::rect(0, 0, 10, 10);
  inverse.setFillType(FillType::InverseWinding);
  EXPECT_FALSE(offsetPath(inverse, 2, style(1), &r));
  EXPECT_FALSE(offsetPath(test::rect(0, 0, 10, 10), std::numeric_limits<double>::quiet_NaN(), style(1), &r));
  Path bad;
  bad.moveTo(0, 0).lineTo(std::numeric_limits<double>::infinity(), 0).lineTo(0, 5).close();
  EXPECT_FALSE(offsetPath(bad, 2, style(1), &r));
  EXPECT_TRUE(r.isEmpty());
}

}  // namespace
}  // namespace gfx
