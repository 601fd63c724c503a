#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gfx/geometry.h"
#include "gfx/path.h"

namespace {

TEST(Matrix, ConcatInvertAndMap) {
  gfx::Matrix m = gfx::Matrix::Translate(10, 20) * gfx::Matrix::Scale(2, 3);
  EXPECT_EQ(m.mapPoint({1, 1}), (gfx::Point{12, 23}));
  gfx::Matrix inv;
  ASSERT_TRUE(m.invert(&inv));
  gfx::Point back = inv.mapPoint({12, 23});
  EXPECT_DOUBLE_EQ(back.x, 1);
  EXPECT_DOUBLE_EQ(back.y, 1);
  EXPECT_FALSE(gfx::Matrix::Scale(0, 1).invert(&inv));
  EXPECT_FALSE((gfx::Matrix{1, 0, 0, 1, NAN, 0}).invert(&inv));
  // Quarter turns are exact.
  EXPECT_EQ(gfx::Matrix::RotateDeg(90).mapPoint({1, 0}), (gfx::Point{0, 1}));
  EXPECT_EQ(gfx::Matrix::RotateDeg(-90).mapRect(gfx::Rect::LTRB(0, 0, 2, 1)), gfx::Rect::LTRB(0, -2, 1, 0));
  EXPECT_DOUBLE_EQ(gfx::Matrix::Scale(2, 5).maxScale(), 5);
  EXPECT_DOUBLE_EQ(gfx::Matrix::Scale(2, 5).minScale(), 2);
}

TEST(Rect, JoinIntersectEmpty) {
  gfx::Rect r = gfx::Rect::XYWH(0, 0, 10, 10);
  EXPECT_TRUE(r.intersect(gfx::Rect::LTRB(5, 5, 20, 20)));
  EXPECT_EQ(r, gfx::Rect::LTRB(5, 5, 10, 10));
  EXPECT_FALSE(r.intersect(gfx::Rect::LTRB(50, 50, 60, 60)));
  EXPECT_EQ(r, gfx::Rect::LTRB(5, 5, 10, 10));
  gfx::Rect e;
  e.join(gfx::Rect::LTRB(1, 2, 3, 4));
  EXPECT_EQ(e, gfx::Rect::LTRB(1, 2, 3, 4));
  e.join(gfx::Rect{});  // empty adds nothing
  EXPECT_EQ(e, gfx::Rect::LTRB(1, 2, 3, 4));
}

TEST(Path, BuildBoundsAndContains) {
  gfx::Path p;
  p.addRect(gfx::Rect::LTRB(0, 0, 10, 10));
  p.addRect(gfx::Rect::LTRB(2, 2, 8, 8));
  EXPECT_EQ(p.bounds(), gfx::Rect::LTRB(0, 0, 10, 10));
  // Both squares wind the same way: nonzero fills the hole, even-odd leaves it.
  EXPECT_TRUE(p.contains(5, 5));
  p.setFillType(gfx::FillType::EvenOdd);
  EXPECT_FALSE(p.contains(5, 5));
  EXPECT_TRUE(p.contains(1, 5));
  p.setFillType(gfx::FillType::InverseEvenOdd);
  EXPECT_TRUE(p.contains(5, 5));
  EXPECT_TRUE(p.contains(50, 50));
}

// A polyline added at once is the path its moves and lines build: after
// another contour, after a lone move (moves collapse) and after a close.
TEST(Path, PolylineAddedAtOnceIsItsMovesAndLines) {
  struct XY {
    double x, y;
  };
  const XY line[] = {{1, 2}, {3, 5}, {-4, 8}, {9, -1}};
  auto lines = [&](gfx::Path& p, size_t n) {
    if (n == 0) return;
    p.moveTo(line[0].x, line[0].y);
    for (size_t i = 1; i < n; ++i) p.lineTo(line[i].x, line[i].y);
  };
  for (int before = 0; before < 4; ++before)
    for (size_t n = 0; n <= 4; ++n) {
      gfx::Path want, got;
      for (gfx::Path* p : {&want, &got}) {
        if (before == 1) p->moveTo(7, 7).lineTo(8, 9);
        if (before == 2) p->moveTo(7, 7);
        if (before == 3) p->moveTo(7, 7).lineTo(8, 9).close();
      }
      lines(want, n);
      got.addPolyline(line, n);
      EXPECT_TRUE(want == got) << before << " " << n;
      // The next verb continues from the same place.
      want.lineTo(0, 0);
      got.lineTo(0, 0);
      EXPECT_TRUE(want == got) << before << " " << n;
    }
}

TEST(Path, TightBoundsOfCurves) {
  gfx::Path c;
  c.addCircle({5, 5}, 5);
  EXPECT_EQ(c.bounds(), gfx::Rect::LTRB(0, 0, 10, 10));
  gfx::Rect t = c.tightBounds();
  EXPECT_NEAR(t.left, 0, 1e-9);
  EXPECT_NEAR(t.bottom, 10, 1e-9);
  gfx::Path q;
  q.moveTo(0, 0).quadTo(5, 10, 10, 0);  // peak at y = 5
  EXPECT_NEAR(q.tightBounds().bottom, 5, 1e-12);
  EXPECT_EQ(q.bounds().bottom, 10);
}

TEST(Path, ArcMatchesSvgEndpoints) {
  gfx::Path p;
  p.moveTo(0, 0).arcTo(10, 10, 0, false, true, {20, 0});
  gfx::Point last;
  ASSERT_TRUE(p.lastPoint(&last));
  EXPECT_EQ(last, (gfx::Point{20, 0}));
  // Swept in the positive-angle direction from left to right, the half circle passes over the top.
  EXPECT_NEAR(p.tightBounds().top, -10, 1e-3);
  EXPECT_NEAR(p.tightBounds().bottom, 0, 1e-9);
  // Radii too small are scaled up; zero radius is a line.
  gfx::Path z;
  z.moveTo(0, 0).arcTo(0, 5, 0, false, true, {10, 0});
  EXPECT_EQ(z.verbs().back(), gfx::Verb::Line);
}

TEST(Path, IterConvertsConicsToQuads) {
  gfx::Path p;
  p.addOval(gfx::Rect::LTRB(0, 0, 100, 100));
  gfx::Path::Iter it(p, true);
  gfx::Verb v;
  gfx::Point pts[4];
  int quads = 0;
  while (it.next(&v, pts)) {
    EXPECT_NE(v, gfx::Verb::Conic);
    if (v == gfx::Verb::Quad) {
      ++quads;
      // Every quad end lies on the circle.
      EXPECT_NEAR(gfx::Point::distance(pts[2], {50, 50}), 50, 1e-9);
    }
  }
  EXPECT_GT(quads, 4);
}

// Rebuilding a path verb by verb needs the closing edge of a contour that
// ends away from its start as a segment of its own.
TEST(Path, IterReportsClosingLinesWhenAsked) {
  gfx::Path p;
  p.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10).close();  // ends away from its start
  p.moveTo(20, 0).lineTo(30, 0).lineTo(20, 0).close();  // ends on it
  auto walk = [&](bool closingLines) {
    std::vector<std::pair<gfx::Verb, gfx::Point>> out;
    gfx::Path::Iter it(p, false, 0.25, closingLines);
    gfx::Verb v;
    gfx::Point pts[4];
    while (it.next(&v, pts)) out.push_back({v, v == gfx::Verb::Move ? pts[0] : pts[1]});
    return out;
  };
  using gfx::Verb;
  const auto plain = walk(false), lines = walk(true);
  ASSERT_EQ(plain.size(), 8u);
  EXPECT_EQ(plain[3].first, Verb::Close);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[3].first, Verb::Line);
  EXPECT_EQ(lines[3].second, (gfx::Point{0, 0}));
  EXPECT_EQ(lines[4].first, Verb::Close);
  EXPECT_EQ(lines[4].second, (gfx::Point{0, 0}));
  EXPECT_EQ(lines[8].first, Verb::Close);  // no zero-length closing line
  EXPECT_EQ(lines[7].first, Verb::Line);
  EXPECT_EQ(lines[7].second, (gfx::Point{20, 0}));
}

TEST(Path, ConicToQuadsByPowerOfTwo) {
  // A quarter circle as a conic of weight sqrt(1/2).
  const gfx::Point p0{100, 0}, p1{100, 100}, p2{0, 100};
  const double w = std::sqrt(0.5);
  for (int pow2 : {0, 1, 3}) {
    std::vector<gfx::Point> q;
    ASSERT_EQ(gfx::Path::conicToQuadsPow2(p0, p1, p2, w, pow2, &q), 1 << pow2);
    ASSERT_EQ(q.size(), 2u << pow2);
    EXPECT_EQ(q.back(), p2);
    gfx::Point start = p0;
    double worst = 0;
    for (size_t i = 0; i < q.size(); i += 2) {
      EXPECT_NEAR(gfx::Point::distance(q[i + 1], {0, 0}), 100, 1e-9);  // ends on the circle
      const gfx::Point mid = start * 0.25 + q[i] * 0.5 + q[i + 1] * 0.25;
      worst = std::max(worst, std::fabs(gfx::Point::distance(mid, {0, 0}) - 100));
      start = q[i + 1];
    }
    // Eight quads follow a radius-100 quarter circle within two thousandths.
    if (pow2 == 3) {
      EXPECT_LT(worst, 2e-3);
    }
  }
  std::vector<gfx::Point> q;
  EXPECT_EQ(gfx::Path::conicToQuadsPow2(p0, p1, p2, INFINITY, 3, &q), 2);
  EXPECT_EQ(q[1], p1);
  EXPECT_EQ(q[3], p2);
}

}  // namespace

namespace {

TEST(Path, TightBoundsOfConicsAreExact) {
  gfx::Path c;
  c.addCircle({0.5, 0.5}, 0.25);
  gfx::Rect t = c.tightBounds();
  EXPECT_NEAR(t.left, 0.25, 1e-12);
  EXPECT_NEAR(t.right, 0.75, 1e-12);
  EXPECT_NEAR(t.top, 0.25, 1e-12);
  EXPECT_NEAR(t.bottom, 0.75, 1e-12);
  // A rotated ellipse: compare with dense sampling of the real curve.
  gfx::Path e;
  e.addOval(gfx::Rect::LTRB(-40, -10, 40, 10));
  e.transform(gfx::Matrix::RotateDeg(30));
  gfx::Rect te = e.tightBounds();
  double maxX = -1e9;
  for (int i = 0; i < 100000; ++i) {
    double a = 2 * std::numbers::pi * i / 100000;
    gfx::Point p = gfx::Matrix::RotateDeg(30).mapPoint({40 * std::cos(a), 10 * std::sin(a)});
    maxX = std::max(maxX, p.x);
  }
  EXPECT_NEAR(te.right, maxX, 1e-6);
}

TEST(Path, ContainsHoldsForSmallCurves) {
  // A circle of radius 1: the hit test must not be coarser than the shape.
  gfx::Path c;
  c.addCircle({0, 0}, 1);
  EXPECT_TRUE(c.contains(0.999, 0));
  EXPECT_TRUE(c.contains(0.7066, 0.7066));
  EXPECT_FALSE(c.contains(0.7076, 0.7076));
  EXPECT_FALSE(c.contains(1.001, 0));
  // Open contours are closed for filling.
  gfx::Path open;
  open.moveTo(0, 0).lineTo(10, 0).lineTo(10, 10);
  EXPECT_TRUE(open.contains(8, 2));
  EXPECT_FALSE(open.contains(2, 8));
}

TEST(Path, AddPathToItself) {
  gfx::Path p;
  p.addRect(gfx::Rect::LTRB(0, 0, 1, 1));
  p.addPath(p, gfx::Matrix::Translate(5, 0));
  EXPECT_EQ(p.countVerbs(), 10);
  EXPECT_EQ(p.bounds(), gfx::Rect::LTRB(0, 0, 6, 1));
}

TEST(Path, IterConicToleranceIsTheCallers) {
  gfx::Path p;
  p.addCircle({0, 0}, 1000);
  auto countQuads = [&](double tol) {
    gfx::Path::Iter it(p, true, tol);
    gfx::Verb v;
    gfx::Point pts[4];
    int n = 0;
    double worst = 0;
    while (it.next(&v, pts)) {
      if (v != gfx::Verb::Quad) continue;
      ++n;
      // Midpoint of the quad against the circle.
      gfx::Point mid = pts[0] * 0.25 + pts[1] * 0.5 + pts[2] * 0.25;
      worst = std::max(worst, std::fabs(mid.length() - 1000));
    }
    EXPECT_LE(worst, tol) << tol;
    return n;
  };
  EXPECT_LT(countQuads(1.0), countQuads(0.001));
}

// End points so far apart that the ellipse's centre overflows: a line to the end.
TEST(Path, ArcBeyondTheRangeOfDoublesIsALine) {
  for (double far : {1e200, 1e308}) {
    SCOPED_TRACE(far);
    gfx::Path p;
    p.moveTo(0, 0).arcTo(1, 1, 0, false, true, {far, far});
    EXPECT_TRUE(p.isFinite());
    EXPECT_EQ(p.verbs().back(), gfx::Verb::Line);
    gfx::Point last;
    ASSERT_TRUE(p.lastPoint(&last));
    EXPECT_EQ(last, (gfx::Point{far, far}));
  }
}

TEST(Path, ArcWithNonFiniteRotationStillArrives) {
  gfx::Path p;
  p.moveTo(0, 0).arcTo(10, 10, NAN, false, true, {20, 0});
  EXPECT_TRUE(p.isFinite());
  gfx::Point last;
  ASSERT_TRUE(p.lastPoint(&last));
  EXPECT_EQ(last, (gfx::Point{20, 0}));
}

// Copies share their contours until one of them changes: every way of
// changing a path leaves its copies as they were.
TEST(Path, CopiesShareContoursUntilOneChanges) {
  gfx::Path base;
  base.moveTo(1, 2).lineTo(10, 2).quadTo({12, 4}, {10, 8}).conicTo({6, 10}, {2, 8}, 0.5).close();
  const std::vector<gfx::Point> points = base.points();
  const std::vector<gfx::Verb> verbs = base.verbs();
  ASSERT_EQ(verbs.size(), 5u);
  struct Case {
    const char* what;
    void (*change)(gfx::Path&);
  };
  const Case cases[] = {
      {"a line added", [](gfx::Path& p) { p.lineTo(40, 40); }},
      {"a point moved", [](gfx::Path& p) { p.setPoint(1, {99, 99}); }},
      {"transformed", [](gfx::Path& p) { p.transform(gfx::Matrix::Translate(5, 5)); }},
      {"reset and built again", [](gfx::Path& p) {
         p.reset();
         p.moveTo(0, 0).lineTo(3, 3);
       }},
      {"a path added", [](gfx::Path& p) { p.addPath(p); }},
      {"a polyline added", [](gfx::Path& p) {
         const gfx::Point pts[] = {{0, 0}, {4, 0}, {4, 4}};
         p.addPolyline(pts, 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gfx::Path copy = base;
    EXPECT_TRUE(copy.sharesContoursWith(base));
    EXPECT_TRUE(copy == base);
    c.change(copy);
    EXPECT_FALSE(copy.sharesContoursWith(base));
    EXPECT_FALSE(copy == base);
    EXPECT_EQ(base.points(), points);
    EXPECT_EQ(base.verbs(), verbs);
    EXPECT_EQ(base.conicWeights().size(), 1u);
    // And the other way round: the original changed, the copy stays.
    gfx::Path original = base, kept = base;
    c.change(original);
    EXPECT_EQ(kept.points(), points);
  }
  // An empty path shares nothing and reads as empty.
  const gfx::Path none, alsoNone = none;
  EXPECT_FALSE(none.sharesContoursWith(alsoNone));
  EXPECT_TRUE(alsoNone.isEmpty());
  EXPECT_TRUE(none == alsoNone);
}

}  // namespace
