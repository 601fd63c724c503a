// Save stack, matrix, clip bounds and robustness against bad geometry.
#include <gtest/gtest.h>

#include <climits>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "gfx/cairo_canvas.h"
#include "gfx/canvas.h"
#include "gfx/surface.h"

using namespace gfx;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Paint fill(Color c) { return Paint(c); }

}  // namespace

TEST(CanvasState, SaveRestoreCountsAndRestoreToCount) {
  auto s = Surface::MakeRaster(8, 8);
  Canvas* c = s->getCanvas();
  EXPECT_EQ(c->getSaveCount(), 1);
  EXPECT_EQ(c->save(), 1);
  EXPECT_EQ(c->saveLayerAlphaf(nullptr, 0.5), 2);
  EXPECT_EQ(c->save(), 3);
  EXPECT_EQ(c->getSaveCount(), 4);
  c->restoreToCount(2);
  EXPECT_EQ(c->getSaveCount(), 2);
  c->restoreToCount(-5);  // clamps to 1
  EXPECT_EQ(c->getSaveCount(), 1);
  c->restore();  // nothing to pop
  EXPECT_EQ(c->getSaveCount(), 1);
}

TEST(CanvasState, MatrixIsSavedAndRestored) {
  auto s = Surface::MakeRaster(8, 8);
  Canvas* c = s->getCanvas();
  c->translate(10, 20);
  int n = c->save();
  c->scale(2, 3);
  c->rotate(90);
  Matrix expect = Matrix::Translate(10, 20) * Matrix::Scale(2, 3) * Matrix::RotateDeg(90);
  EXPECT_NEAR(c->getTotalMatrix().a, expect.a, 1e-12);
  EXPECT_NEAR(c->getTotalMatrix().c, expect.c, 1e-12);
  c->restoreToCount(n);
  EXPECT_EQ(c->getTotalMatrix(), Matrix::Translate(10, 20));
  c->concat(Matrix{kNaN, 0, 0, 1, 0, 0});  // ignored
  EXPECT_EQ(c->getTotalMatrix(), Matrix::Translate(10, 20));
  c->setMatrix(Matrix::Scale(2, 2));
  EXPECT_EQ(c->getTotalMatrix(), Matrix::Scale(2, 2));
}

TEST(CanvasState, DeviceClipBounds) {
  auto s = Surface::MakeRaster(100, 50);
  Canvas* c = s->getCanvas();
  EXPECT_EQ(c->getDeviceClipBounds(), Rect::WH(100, 50));
  EXPECT_TRUE(c->isClipRect());
  c->save();
  c->translate(10, 10);
  c->clipRect(Rect::LTRB(0, 0, 20.5, 20), ClipOp::Intersect, true);
  EXPECT_EQ(c->getDeviceClipBounds(), Rect::LTRB(10, 10, 31, 30));
  EXPECT_FALSE(c->isClipRect());  // anti-aliased fractional edge
  EXPECT_TRUE(c->quickReject(Rect::LTRB(50, 50, 60, 60)));
  EXPECT_FALSE(c->quickReject(Rect::LTRB(5, 5, 15, 15)));
  c->clipRect(Rect::LTRB(100, 100, 200, 200));
  EXPECT_TRUE(c->isClipEmpty());
  EXPECT_TRUE(c->getDeviceClipBounds().isEmpty());
  c->restore();
  EXPECT_EQ(c->getDeviceClipBounds(), Rect::WH(100, 50));
  // Difference keeps the bounds (conservative) but is no longer a rectangle.
  c->clipRect(Rect::LTRB(10, 10, 20, 20), ClipOp::Difference, false);
  EXPECT_EQ(c->getDeviceClipBounds(), Rect::WH(100, 50));
  EXPECT_FALSE(c->isClipRect());
}

TEST(CanvasState, NonFiniteGeometryDrawsNothingAndDoesNotBreakTheCanvas) {
  auto s = Surface::MakeRaster(16, 16);
  Canvas* c = s->getCanvas();
  Paint red = fill(kColorRed);
  c->drawRect(Rect::LTRB(kNaN, 0, 10, 10), red);
  c->drawOval(Rect::LTRB(0, 0, kInf, 10), red);
  Path p;
  p.moveTo(0, 0).lineTo(kNaN, 5).lineTo(10, 10).close();
  c->drawPath(p, red);
  c->drawLine({0, 0}, {kInf, 3}, red);
  c->drawCircle({5, 5}, kNaN, red);
  c->drawRoundRect(Rect::WH(10, 10), kNaN, 2, red);
  Paint stroke = red;
  stroke.setStyle(PaintStyle::Stroke);
  stroke.setStrokeWidth(kNaN);
  c->drawRect(Rect::WH(10, 10), stroke);
  stroke.setStrokeWidth(-3);
  c->drawRect(Rect::WH(10, 10), stroke);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(s->getPixel(x, y), 0u) << x << "," << y;
  // A singular matrix draws nothing; the canvas keeps working afterwards.
  c->save();
  c->scale(0, 1);
  c->drawRect(Rect::WH(10, 10), red);
  c->clipRect(Rect::WH(5, 5));
  c->restore();
  EXPECT_EQ(s->getPixel(3, 3), 0u);
  c->drawRect(Rect::WH(4, 4), red);
  EXPECT_EQ(s->getPixel(3, 3), 0xFFFF0000u);
}

TEST(CanvasState, HugeCoordinatesStillFillTheVisiblePart) {
  auto s = Surface::MakeRaster(16, 16);
  Canvas* c = s->getCanvas();
  // A triangle whose far corners lie way beyond Cairo's fixed-point range.
  Path p;
  p.moveTo(-1e12, -1e12).lineTo(1e12, -1e12).lineTo(0, 1e12).close();
  c->drawPath(p, fill(kColorBlue));
  EXPECT_EQ(s->getPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(s->getPixel(15, 15), 0xFF0000FFu);
  // A huge rectangle half off to the left.
  c->drawRect(Rect::LTRB(-1e15, 0, 8, 16), fill(kColorRed));
  EXPECT_EQ(s->getPixel(7, 5), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(8, 5), 0xFF0000FFu);
  // A gigantic scale does not wedge the canvas.
  c->save();
  c->scale(1e200, 1e200);
  c->drawRect(Rect::WH(1, 1), fill(kColorGreen));
  c->restore();
  c->drawRect(Rect::LTRB(0, 0, 1, 1), fill(kColorWhite));
  EXPECT_EQ(s->getPixel(0, 0), 0xFFFFFFFFu);
}

// A curve far too long for the device is flattened in device space into at
// most 1000 pieces; a control polygon whose length's square root passes the
// int range (or whose length is infinite) still bends.
TEST(CanvasState, HugeCurvesAreFlattenedIntoCurves) {
  for (double reach : {1e9, 1e19, 1e300}) {
    SCOPED_TRACE(reach);
    auto s = Surface::MakeRaster(16, 16);
    // From far left to far right along y = 12, bulging up to y = 2 above the
    // surface's middle; the chord alone would fill nothing.
    const double lift = 10 / 0.75;
    Path p;
    p.moveTo(-reach, 12).cubicTo(-reach / 3, 12 - lift, reach / 3, 12 - lift, reach, 12).close();
    s->getCanvas()->drawPath(p, fill(kColorBlue));
    EXPECT_EQ(s->getPixel(8, 4), 0xFF0000FFu);
    EXPECT_EQ(s->getPixel(8, 11), 0xFF0000FFu);
    EXPECT_EQ(s->getPixel(8, 0), 0u);
    EXPECT_EQ(s->getPixel(8, 14), 0u);
  }
}

// A glyph scaled by nested font matrices can run millions of pixels past the
// surface on every side. Its curves that lie beyond one edge of the window it
// is cut to are not flattened at all (each would be a thousand segments),
// and the part that crosses the surface fills as it should.
TEST(CanvasState, HugeCurvesBeyondAnEdgeCostNoSegments) {
  // The surface's left half, x < 8, closed far outside along the bottom, the
  // left and the top by 50 wiggling curves a side.
  Path p;
  p.moveTo(8, -1e7).lineTo(8, 1e7);
  const int n = 50;
  auto along = [&](Point from, Point to, Point out) {
    for (int i = 1; i <= n; ++i) {
      const Point a = from + (to - from) * ((i - 1.0) / n), b = from + (to - from) * (double(i) / n);
      p.cubicTo(a + out, b + out * 2, b);
    }
  };
  along({8, 1e7}, {-1e9, 1e7}, {0, 1e6});
  along({-1e9, 1e7}, {-1e9, -1e7}, {-1e6, 0});
  along({-1e9, -1e7}, {8, -1e7}, {0, -1e6});
  p.close();

  const Rect window = Rect::WH(16, 16).outset(4096, 4096);
  size_t points = 0;
  for (const auto& poly : cairoDevicePolygons(p, Matrix(), window)) points += poly.size();
  EXPECT_GT(points, 2u);
  EXPECT_LE(points, 3u * n + 8);

  auto s = Surface::MakeRaster(16, 16);
  s->getCanvas()->drawPath(p, fill(kColorBlue));
  for (int y = 0; y < 16; y += 5) {
    EXPECT_EQ(s->getPixel(0, y), 0xFF0000FFu) << y;
    EXPECT_EQ(s->getPixel(7, y), 0xFF0000FFu) << y;
    EXPECT_EQ(s->getPixel(8, y), 0u) << y;
    EXPECT_EQ(s->getPixel(15, y), 0u) << y;
  }
}

TEST(CanvasState, ExactPixelsForOpaqueAndTranslucentFills) {
  auto s = Surface::MakeRaster(8, 8);
  Canvas* c = s->getCanvas();
  c->drawRect(Rect::LTRB(2, 2, 6, 6), fill(ColorSetARGB(128, 255, 0, 0)));
  EXPECT_EQ(s->getPixel(1, 1), 0u);
  EXPECT_EQ(s->getPixel(2, 2), 0x80800000u);  // premultiplied
  EXPECT_EQ(s->getPixel(5, 5), 0x80800000u);
  EXPECT_EQ(s->getPixel(6, 6), 0u);
  c->clear(kColorWhite);
  EXPECT_EQ(s->getPixel(0, 0), 0xFFFFFFFFu);
  // Anti-aliased half-pixel edge.
  Paint p(kColorBlack);
  p.setAntiAlias(true);
  c->drawRect(Rect::LTRB(0, 0, 4.5, 8), p);
  EXPECT_EQ(s->getPixel(3, 0), 0xFF000000u);
  uint32_t edge = s->getPixel(4, 0);
  EXPECT_NEAR(static_cast<int>(edge & 0xFF), 128, 3);
}

TEST(CanvasState, HairlineIsOnePixelWhateverTheScale) {
  auto s = Surface::MakeRaster(32, 32);
  Canvas* c = s->getCanvas();
  c->scale(10, 10);
  Paint p(kColorBlack);
  p.setStyle(PaintStyle::Stroke);
  p.setStrokeWidth(0);
  c->drawLine({0, 1.05}, {3.2, 1.05}, p);  // device y = 10.5, one pixel row
  EXPECT_EQ(s->getPixel(5, 10), 0xFF000000u);
  EXPECT_EQ(s->getPixel(5, 9), 0u);
  EXPECT_EQ(s->getPixel(5, 11), 0u);
}

TEST(CanvasState, ReadPixelsClipsToTheSurface) {
  auto s = Surface::MakeRaster(4, 4);
  s->getCanvas()->clear(kColorRed);
  uint32_t buf[9];
  std::fill(buf, buf + 9, 7u);
  ASSERT_TRUE(s->readPixels(buf, 12, 2, 2, 3, 3));
  EXPECT_EQ(buf[0], 0xFFFF0000u);
  EXPECT_EQ(buf[4], 0xFFFF0000u);
  EXPECT_EQ(buf[2], 7u);  // outside the surface: untouched
  EXPECT_EQ(buf[8], 7u);
  EXPECT_FALSE(s->readPixels(buf, 12, 10, 10, 3, 3));
  // Far-off rectangles whose ends pass the int range read nothing.
  EXPECT_FALSE(s->readPixels(buf, 12, INT_MAX - 1, 0, 3, 3));
  EXPECT_FALSE(s->readPixels(buf, 12, 0, INT_MAX - 1, 3, 3));
  EXPECT_EQ(s->getPixel(INT_MAX, INT_MIN), 0u);
  EXPECT_EQ(Surface::MakeRaster(0, 5), nullptr);
  EXPECT_EQ(Surface::MakeRasterDirect(4, 4, buf, 8), nullptr);  // row too short
}

TEST(CanvasState, DirectSurfaceDrawsIntoCallerPixels) {
  std::vector<uint32_t> px(6 * 4, 0);
  auto s = Surface::MakeRasterDirect(4, 4, px.data(), 6 * 4);
  ASSERT_NE(s, nullptr);
  s->getCanvas()->drawRect(Rect::LTRB(1, 1, 2, 2), Paint(kColorGreen));
  s->pixels();  // flush
  EXPECT_EQ(px[6 + 1], 0xFF00FF00u);
  EXPECT_EQ(px[6 + 2], 0u);
  EXPECT_EQ(s->pixels(), px.data());
}

// An image drawn in its own pixels holds what a surface's snapshot of the same
// draw holds: anti-aliased edges, translucency, a layer and odd widths.
TEST(CanvasState, DrawnImageMatchesTheSnapshotOfTheSameDraw) {
  const std::vector<std::pair<int, int>> sizes = {{1, 1}, {3, 5}, {257, 31}};
  const std::vector<std::function<void(Canvas*)>> draws = {
      [](Canvas*) {},
      [](Canvas* c) { c->drawRect(Rect::LTRB(0.5, 0.25, 2.75, 4.5), Paint(kColorGreen)); },
      [](Canvas* c) {
        Path p;
        p.moveTo(0, 0);
        p.cubicTo(40, 2, 3, 30, 250, 29);
        p.close();
        Paint translucent(Color(0x80FF0000u));
        translucent.setAntiAlias(true);
        c->rotate(3);
        c->drawPath(p, translucent);
      },
      [](Canvas* c) {
        c->saveLayerAlphaf(nullptr, 0.5f);
        c->drawPaint(Paint(kColorRed));
        c->restore();
        c->saveLayerAlphaf(nullptr, 0.25f);  // left open: in neither image
        c->drawPaint(Paint(kColorGreen));
      },
  };
  for (const auto& [w, h] : sizes) {
    for (size_t d = 0; d < draws.size(); ++d) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " draw " + std::to_string(d));
      auto s = Surface::MakeRaster(w, h);
      ASSERT_NE(s, nullptr);
      draws[d](s->getCanvas());
      const ImageRef snapshot = s->makeImageSnapshot();
      const ImageRef drawn = Surface::DrawImage(w, h, draws[d]);
      ASSERT_NE(drawn, nullptr);
      PixmapView a, b;
      ASSERT_TRUE(snapshot->peekPixels(&a));
      ASSERT_TRUE(drawn->peekPixels(&b));
      ASSERT_EQ(b.width, w);
      ASSERT_EQ(b.height, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(b.row(y)[x], a.row(y)[x]) << x << "," << y;
    }
  }
  int calls = 0;
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 4}, {4, -1}, {40000, 2}})
    EXPECT_EQ(Surface::DrawImage(w, h, [&](Canvas*) { ++calls; }), nullptr);
  EXPECT_EQ(calls, 0);
}

TEST(CanvasState, OddCallsLeaveTheCanvasWorking) {
  auto s = Surface::MakeRaster(16, 16);
  Canvas* c = s->getCanvas();
  Paint red(kColorRed);
  Rect far = Rect::LTRB(1000, 1000, 1010, 1010);
  c->saveLayer(&far, &red);  // a layer outside the surface
  c->drawPaint(red);
  c->restore();
  c->save();
  c->clipRect(Rect::WH(4, 4));
  c->clipRect(Rect::LTRB(8, 8, 12, 12));  // empty clip
  c->saveLayerAlphaf(nullptr, kNaN);
  c->drawPaint(red);
  c->restore();
  c->restore();
  c->save();
  c->clipPath(Path(), ClipOp::Difference, true);  // removes nothing
  c->rotate(kNaN);
  c->scale(1e-300, 1e-300);  // singular in practice
  c->drawRect(Rect::WH(10, 10), red);
  c->restore();
  Paint weird(kColorRed);
  weird.setColor4f(Color4f{kNaN, 2, -1, kNaN});
  weird.setStyle(PaintStyle::Stroke);
  weird.setStrokeMiter(kNaN);
  c->drawRect(Rect::WH(3, 3), weird);
  auto img = Image::MakeRaster(2, 2, {1, 2, 3, 4});
  c->drawImageRect(img, Rect::LTRB(5, 5, 9, 9), Rect::WH(4, 4), SamplingOptions(), nullptr);  // src outside
  c->drawImage(Image::MakeRaster(0, 0, {}), 0, 0);
  c->drawImage(Image::MakeRaster(3, 3, {}), 0, 0);  // no pixels: nothing
  Paint g;
  g.setShader(Shader::MakeLinearGradient({0, 0}, {1, 0}, {Color4f{1, 0, 0, 1}, Color4f{0, 1, 0, 1}}, {kNaN, kNaN},
                                         TileMode::Repeat));
  c->drawRect(Rect::LTRB(0, 8, 2, 10), g);
  EXPECT_EQ(c->getSaveCount(), 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      if (y < 8 || x > 1 || y > 9) {
        ASSERT_EQ(s->getPixel(x, y), 0u) << x << "," << y;
      }
    }
  c->drawRect(Rect::LTRB(12, 12, 16, 16), Paint(kColorBlue));
  EXPECT_EQ(s->getPixel(14, 14), 0xFF0000FFu);
}
