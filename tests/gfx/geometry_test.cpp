#include <gtest/gtest.h>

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

}  // namespace
