#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gfx/contour_measure.h"
#include "gfx/path_effects.h"
#include "path_test_util.h"

namespace gfx {
namespace {

using test::countContours;

// Each contour of p as (start x, end x) for horizontal pieces.
std::vector<std::pair<double, double>> spans(const Path& p) {
  std::vector<std::pair<double, double>> out;
  ContourMeasureIter it(p);
  while (auto m = it.next()) {
    Point a, b;
    m->getPosTan(0, &a, nullptr);
    m->getPosTan(m->length(), &b, nullptr);
    out.push_back({a.x, b.x});
  }
  return out;
}

double totalLength(const Path& p) {
  double len = 0;
  ContourMeasureIter it(p);
  while (auto m = it.next()) len += m->length();
  return len;
}

Path filter(const PathEffectRef& e, const Path& src) {
  Path out;
  EXPECT_TRUE(e);
  if (e) {
    EXPECT_TRUE(e->filterPath(src, &out));
  }
  return out;
}

using Spans = std::vector<std::pair<double, double>>;

void expectSpans(const Path& p, const Spans& want) {
  Spans got = spans(p);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << i;
  }
}

void expectFirst(const Path& p, double from, double to) {
  Spans got = spans(p);
  ASSERT_FALSE(got.empty());
  EXPECT_NEAR(got[0].first, from, 1e-9);
  EXPECT_NEAR(got[0].second, to, 1e-9);
}

TEST(DashEffect, IntervalsAndPhase) {
  const Path line = test::line({0, 0}, {100, 0});
  auto e = makeDashPathEffect({10, 5}, 0);
  expectSpans(filter(e, line), Spans{{0, 10}, {15, 25}, {30, 40}, {45, 55}, {60, 70}, {75, 85}, {90, 100}});
  // Phase moves the pattern back along the path; negative phase forwards.
  expectFirst(filter(makeDashPathEffect({10, 5}, 5), line), 0, 5);
  expectFirst(filter(makeDashPathEffect({10, 5}, -5), line), 5, 15);
  expectFirst(filter(makeDashPathEffect({10, 5}, 31), line), 0, 9);
  // Zero-length dashes are kept as zero-length lines, for round caps.
  Path dots = filter(makeDashPathEffect({0, 20}, 0), line);
  EXPECT_EQ(countContours(dots), 5);
  // Refused parameters.
  EXPECT_FALSE(makeDashPathEffect({10}, 0));
  EXPECT_FALSE(makeDashPathEffect({10, 5, 3}, 0));
  EXPECT_FALSE(makeDashPathEffect({0, 0}, 0));
  EXPECT_FALSE(makeDashPathEffect({10, -1}, 0));
  EXPECT_FALSE(makeDashPathEffect({10, NAN}, 0));
  EXPECT_FALSE(makeDashPathEffect({10, 5}, INFINITY));
  // Too many dashes: the effect declines rather than build them.
  Path out;
  EXPECT_FALSE(makeDashPathEffect({1e-6, 1e-6}, 0)->filterPath(test::line({0, 0}, {1e6, 0}), &out));
}

TEST(DashEffect, ClosedContourJoinsFirstAndLastDash) {
  // Perimeter 40 with dash 6 gap 4 from the start: the last dash (36..40)
  // runs on into the first (0..6) as one piece.
  Path sq = test::rect(0, 0, 10, 10);
  Path d = filter(makeDashPathEffect({6, 4}, 0), sq);
  EXPECT_EQ(countContours(d), 4);
  EXPECT_NEAR(totalLength(d), 24, 1e-9);
}

TEST(TrimEffect, NormalAndInverted) {
  const Path line = test::line({0, 0}, {100, 0});
  expectSpans(filter(makeTrimPathEffect(0.25, 0.75), line), Spans{{25, 75}});
  // Inverted keeps both ends, without inventing an edge from the end back to the start.
  Path inv = filter(makeTrimPathEffect(0.25, 0.75, TrimMode::Inverted), line);
  expectSpans(inv, Spans{{75, 100}, {0, 25}});
  EXPECT_NEAR(totalLength(inv), 50, 1e-9);
  // On one closed contour the two ends meet at the start and form one piece.
  Path sq = test::rect(0, 0, 10, 10);
  Path ring = filter(makeTrimPathEffect(0.25, 0.75, TrimMode::Inverted), sq);
  EXPECT_EQ(countContours(ring), 1);
  EXPECT_NEAR(totalLength(ring), 20, 1e-9);
  // Fractions run over all contours together.
  Path two = test::line({0, 0}, {100, 0});
  two.moveTo(0, 10).lineTo(100, 10);
  expectSpans(filter(makeTrimPathEffect(0.25, 0.75), two), Spans{{50, 100}, {0, 50}});
  // Parameters that keep everything or nothing.
  EXPECT_FALSE(makeTrimPathEffect(0, 1));
  EXPECT_FALSE(makeTrimPathEffect(-1, 2));
  EXPECT_FALSE(makeTrimPathEffect(0.5, 0.5, TrimMode::Inverted));
  EXPECT_FALSE(makeTrimPathEffect(NAN, 0.5));
  Path empty = filter(makeTrimPathEffect(0.6, 0.4), line);
  EXPECT_TRUE(empty.isEmpty());
}

TEST(CornerEffect, RoundsCornersBetweenLines) {
  Path sq = test::rect(0, 0, 100, 100);
  Path r = filter(makeCornerPathEffect(10), sq);
  // Each corner loses the part of a 10 by 10 triangle outside its quad: 50 - 2/3 * 50.
  EXPECT_NEAR(test::area(r), 10000 - 4 * 50.0 / 3, 0.01);
  EXPECT_FALSE(r.contains(0.5, 0.5));
  EXPECT_TRUE(r.contains(50, 0.5));
  // An open polyline keeps its ends.
  Path open;
  open.moveTo(0, 0).lineTo(100, 0).lineTo(100, 100);
  Path o = filter(makeCornerPathEffect(10), open);
  EXPECT_EQ(o.points().front(), (Point{0, 0}));
  EXPECT_EQ(o.points().back(), (Point{100, 100}));
  EXPECT_EQ(std::count(o.verbs().begin(), o.verbs().end(), Verb::Quad), 1);
  // Curves pass through unchanged, keeping their corner with the line before.
  Path curve;
  curve.moveTo(0, 0).lineTo(50, 0).quadTo(100, 0, 100, 50);
  Path c = filter(makeCornerPathEffect(10), curve);
  EXPECT_EQ(c.points().back(), (Point{100, 50}));
  EXPECT_FALSE(makeCornerPathEffect(0));
  EXPECT_FALSE(makeCornerPathEffect(-3));
}

TEST(DiscreteEffect, DeterministicPerSeed) {
  const Path c = test::circle(0, 0, 100);
  auto e1 = makeDiscretePathEffect(10, 3, 7);
  Path a = filter(e1, c), b = filter(makeDiscretePathEffect(10, 3, 7), c);
  Path other = filter(makeDiscretePathEffect(10, 3, 8), c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  // About circumference / segment length points, each within the deviation of the circle.
  EXPECT_NEAR(a.countPoints(), 2 * std::numbers::pi * 100 / 10, 2);
  for (const Point& p : a.points()) EXPECT_LE(std::fabs(p.length() - 100), 3 + 1e-9);
  double maxOff = 0;
  for (const Point& p : a.points()) maxOff = std::max(maxOff, std::fabs(p.length() - 100));
  EXPECT_GT(maxOff, 1);
  // Too short to break up: copied as it is (filled, a line is closed: there and back).
  Path small = filter(makeDiscretePathEffect(80, 3, 1), test::line({0, 0}, {100, 0}));
  EXPECT_NEAR(totalLength(small), 200, 1e-9);
  EXPECT_EQ(small.bounds(), Rect::LTRB(0, 0, 100, 0));
  EXPECT_FALSE(makeDiscretePathEffect(1.0 / 8192, 3, 1));
  EXPECT_FALSE(makeDiscretePathEffect(10, NAN, 1));
}

TEST(Path1DEffect, StampsAlongContours) {
  Path stamp = test::rect(-1, -1, 1, 1);
  const Path line = test::line({0, 0}, {100, 0});
  Path t = filter(makePath1DPathEffect(stamp, 20, 0, Path1DStyle::Translate), line);
  EXPECT_EQ(countContours(t), 5);  // at 0, 20, 40, 60, 80
  EXPECT_EQ(t.bounds(), Rect::LTRB(-1, -1, 81, 1));
  Path p = filter(makePath1DPathEffect(stamp, 20, 5, Path1DStyle::Translate), line);
  EXPECT_EQ(p.bounds(), Rect::LTRB(14, -1, 96, 1));  // at 15, 35, ..., 95
  // Rotated along a vertical line, a wide stamp stands up.
  Path wide = test::rect(-4, -1, 4, 1);
  Path r = filter(makePath1DPathEffect(wide, 50, 0, Path1DStyle::Rotate), test::line({0, 0}, {0, 100}));
  EXPECT_NEAR(r.bounds().width(), 2, 1e-9);
  EXPECT_NEAR(r.bounds().height(), 58, 1e-9);
  // Morphed around a circle, the stamps bend onto it.
  Path m = filter(makePath1DPathEffect(wide, 20, 0, Path1DStyle::Morph), test::circle(0, 0, 100));
  for (const Point& q : m.points()) EXPECT_NEAR(q.length(), 100, 1.5);
  EXPECT_FALSE(makePath1DPathEffect(stamp, 0, 0, Path1DStyle::Translate));
  EXPECT_FALSE(makePath1DPathEffect(Path(), 10, 0, Path1DStyle::Translate));
  EXPECT_FALSE(makePath1DPathEffect(stamp, 10, NAN, Path1DStyle::Translate));
  // At most 100,000 stamps on a contour; more is refused before any is placed.
  auto dense = makePath1DPathEffect(stamp, 1, 0, Path1DStyle::Translate);
  Path out;
  ASSERT_TRUE(dense->filterPath(test::line({0, 0}, {100000, 0}), &out));
  EXPECT_EQ(countContours(out), 100000);
  EXPECT_FALSE(dense->filterPath(test::line({0, 0}, {100001, 0}), &out));
  EXPECT_TRUE(out.isEmpty());
}

TEST(Line2DEffect, HatchesTheInterior) {
  // Rows 10 apart, ends on a quarter-unit grid.
  auto e = makeLine2DPathEffect(0, Matrix::Scale(0.25, 10));
  Path out;
  StrokeRec rec;
  ASSERT_TRUE(e->filterPath(test::rect(0, 0, 100, 100), &out, &rec));
  EXPECT_FALSE(rec.fill);
  EXPECT_EQ(rec.style.width, 0);
  ASSERT_EQ(countContours(out), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(out.points()[2 * i], (Point{0.125, 5.0 + 10 * i}));
    EXPECT_EQ(out.points()[2 * i + 1], (Point{100.125, 5.0 + 10 * i}));
  }
  // A hole splits the rows that cross it (even-odd).
  Path frame = test::rect(0, 0, 100, 100);
  frame.addRect(Rect::LTRB(40, 40, 60, 60));
  frame.setFillType(FillType::EvenOdd);
  Path h = filter(e, frame);
  EXPECT_EQ(countContours(h), 12);
  // Rotated a quarter turn the lines run vertically.
  Path v = filter(makeLine2DPathEffect(1, Matrix::RotateDeg(90) * Matrix::Scale(0.25, 10)), test::rect(0, 0, 100, 100));
  ASSERT_GT(v.countPoints(), 1);
  EXPECT_NEAR(v.points()[0].x, v.points()[1].x, 1e-9);
  EXPECT_FALSE(makeLine2DPathEffect(-1, Matrix()));
  EXPECT_FALSE(makeLine2DPathEffect(1, Matrix::Scale(0, 1)));
}

TEST(PathEffects, ComposeAndSum) {
  const Path line = test::line({0, 0}, {100, 0});
  auto dash = makeDashPathEffect({10, 10}, 0);
  auto trim = makeTrimPathEffect(0, 0.5);
  // Trim first, then dash: dashes only over the first half.
  Path c = filter(makeComposePathEffect(dash, trim), line);
  EXPECT_EQ(countContours(c), 3);
  Path s = filter(makeSumPathEffect(dash, trim), line);
  EXPECT_EQ(countContours(s), 6);
  EXPECT_EQ(makeComposePathEffect(dash, nullptr), dash);
}

}  // namespace
}  // namespace gfx
