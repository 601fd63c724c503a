#include "canvas/core/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A 1600 x 1000 device-pixel drawable (800 x 500 points at 2x) on a 400 x 200 page.
VXMCamera makeCamera(double backing = 2) {
  VXMCamera c;
  c.backingScale = backing;
  c.boundsW = 800, c.boundsH = 500;
  c.drawableW = 800 * backing, c.drawableH = 500 * backing;
  c.wx = 10, c.wy = 20, c.ww = 400, c.wh = 200;
  return c;
}

TEST(Camera, ZoomIsClampedAndNonFiniteInputChangesNothing) {
  VXMCamera c = makeCamera();
  EXPECT_TRUE(c.setZoom(1000, {0, 0}, 0));
  EXPECT_EQ(c.zoom, 256);
  // The page fits at 200 %: the range reaches down to 6 %, below a tenth of the fit.
  EXPECT_TRUE(c.setZoom(0.01, {0, 0}, 0));
  EXPECT_NEAR(c.zoomPercent(), 6, 1e-9);
  c.setZoom(2, {3, 4}, 0);
  const VXMCamera before = c;
  EXPECT_FALSE(c.setZoom(kNaN, {0, 0}, 0));
  EXPECT_FALSE(c.setZoom(1, {kInf, 0}, 0));
  EXPECT_FALSE(c.zoomAroundView({100, 100}, kNaN, 0));
  EXPECT_FALSE(c.zoomAroundView({kNaN, 100}, 2, 0));
  EXPECT_FALSE(c.setZoomPercent(kNaN, 0));
  EXPECT_FALSE(c.setZoomAnchored(kInf, {0, 0}, {0, 0}, 0));
  EXPECT_FALSE(c.zoomToWorldRect(gfx::Rect::LTRB(0, 0, kInf, 10), 0));
  EXPECT_FALSE(c.fitBox(gfx::Rect::LTRB(kNaN, 0, 10, 10), 0.9, true, 0));
  EXPECT_FALSE(c.panByViewDelta({kNaN, 1}, {}));
  EXPECT_EQ(c.zoom, before.zoom);
  EXPECT_EQ(c.pan.x, before.pan.x);
  EXPECT_EQ(c.pan.y, before.pan.y);
}

TEST(Camera, ZoomChangeOpensAGestureWindow) {
  VXMCamera c = makeCamera();
  c.setZoom(2, {0, 0}, 100);
  EXPECT_TRUE(c.inZoomGesture(100.2));
  EXPECT_FALSE(c.inZoomGesture(100.25));
  c.setZoom(2, {5, 0}, 200);  // a pan alone is no zoom gesture
  EXPECT_FALSE(c.inZoomGesture(200));
}

TEST(Camera, StepsAndPercent) {
  VXMCamera c = makeCamera();
  c.zoomInStep(0);
  c.zoomOutStep(0);
  EXPECT_NEAR(c.zoom, 0.9375, 1e-12);

  c.zoomActualSize(0);
  EXPECT_NEAR(c.zoomPercent(), 100, 1e-9);
  c.setZoomPercent(200, 0);
  double z = 0;
  ASSERT_TRUE(c.rulerZoom(&z, nullptr, nullptr));
  EXPECT_NEAR(z, 2, 1e-9);  // one world unit is two view points
}

// A percent from 6 to 1600 is reached exactly, and the steps and fits stop at
// the same range, whatever the page's size: a page that fits at 400 %, one
// that fits at 0.5 %, and the 400 x 200 page that fits at 200 %.
TEST(Camera, EveryPercentFromSixTo1600IsReachedOnAnyPage) {
  struct Page {
    double w, h;
  } const pages[] = {{200, 100}, {160000, 80000}, {400, 200}};
  for (const Page& p : pages) {
    SCOPED_TRACE(testing::Message() << p.w << " x " << p.h);
    VXMCamera c = makeCamera();
    c.ww = p.w, c.wh = p.h;
    for (double percent : {6.0, 25.0, 50.0, 66.0, 100.0, 150.0, 200.0, 300.0, 400.0, 600.0, 800.0, 1600.0}) {
      c.setZoomPercent(percent, 0);
      EXPECT_NEAR(c.zoomPercent(), percent, 1e-9 * percent) << percent;
    }
    const double fit = 100 * c.fitPointsPerUnit();
    for (int i = 0; i < 100; ++i) c.zoomOutStep(0);
    EXPECT_NEAR(c.zoomPercent(), std::min(6.0, fit * VXMCamera::kMinZoom), 1e-9);
    for (int i = 0; i < 100; ++i) c.zoomInStep(0);
    EXPECT_NEAR(c.zoomPercent(), std::max(1600.0, fit * VXMCamera::kMaxZoom), 1e-6);
  }
}

TEST(Camera, WorldFromViewInvertsTheCameraMatrix) {
  for (double backing : {1.0, 2.0}) {
    VXMCamera c = makeCamera(backing);
    for (double zoom : {0.1, 0.9, 3.7, 256.0}) {
      c.setZoom(zoom, {12.5, -7.25}, 0);
      const gfx::Matrix m = c.cameraMatrix();
      for (gfx::Point w : {gfx::Point{10, 20}, gfx::Point{-300, 55.5}, gfx::Point{410, 220}}) {
        const gfx::Point d = m.mapPoint(w);
        const gfx::Point back = c.worldFromView({d.x / backing, d.y / backing});
        EXPECT_NEAR(back.x, w.x, 1e-9 * std::max(1.0, zoom));
        EXPECT_NEAR(back.y, w.y, 1e-9 * std::max(1.0, zoom));
      }
    }
  }
}

TEST(Camera, ZoomAroundAViewPointKeepsTheWorldPointUnderIt) {
  VXMCamera c = makeCamera();
  const VXMViewPoint at{123, 321};
  const gfx::Point before = c.worldFromView(at);
  ASSERT_TRUE(c.zoomAroundView(at, 3, 0));
  const gfx::Point after = c.worldFromView(at);
  EXPECT_NEAR(after.x, before.x, 1e-9);
  EXPECT_NEAR(after.y, before.y, 1e-9);
  const gfx::Point anchor{50, 60};
  ASSERT_TRUE(c.setZoomAnchored(7, anchor, {40, 30}, 0));
  const gfx::Point got = c.worldFromView({40, 30});
  EXPECT_NEAR(got.x, anchor.x, 1e-9);
  EXPECT_NEAR(got.y, anchor.y, 1e-9);
}

TEST(Camera, FitPageAndBoxes) {
  VXMCamera c = makeCamera();
  c.fitPage(0);
  // The page's width limits: 90 % of the drawable's width.
  const gfx::Rect page = c.cameraMatrix().mapRect(gfx::Rect::XYWH(10, 20, 400, 200));
  EXPECT_NEAR(page.width(), 0.9 * 1600, 1e-9);
  EXPECT_NEAR(page.center().x, 800, 1e-9);
  EXPECT_NEAR(page.center().y, 500, 1e-9);

  // A selection of zero width: 10 % of the page width fills 90 % of the view width, unless the height limits.
  ASSERT_TRUE(c.fitBox(gfx::Rect::LTRB(100, 50, 100, 60), 0.9, true, 0));
  const double s = c.scale();
  EXPECT_NEAR(s, std::min(1000 / 10.0, 1600 / 40.0) * 0.9, 1e-9);
  EXPECT_FALSE(c.zoomToWorldRect(gfx::Rect::LTRB(100, 50, 100, 60), 0));  // empty: nothing

  ASSERT_TRUE(c.zoomToWorldRect(gfx::Rect::LTRB(0, 0, 100, 100), 0));
  const gfx::Rect shown = c.cameraMatrix().mapRect(gfx::Rect::LTRB(0, 0, 100, 100));
  EXPECT_NEAR(shown.height(), 0.85 * 1000, 1e-9);
  EXPECT_NEAR(shown.center().x, 800, 1e-9);
}

TEST(Camera, PanLimits) {
  VXMCamera c = makeCamera();
  c.setZoom(0.5, {0, 0}, 0);
  // A page smaller than the view (less its margins) stays centred whatever the delta.
  c.panByViewDelta({500, -300}, {});
  EXPECT_NEAR(c.pan.x, 0, 1e-9);
  EXPECT_NEAR(c.pan.y, 0, 1e-9);
  // Zoomed in, the far edge stops 48 view points inside the view.
  c.setZoom(8, {0, 0}, 0);
  c.panByViewDelta({1e6, 0}, {});
  const gfx::Rect page = c.cameraMatrix().mapRect(gfx::Rect::XYWH(10, 20, 400, 200));
  EXPECT_NEAR(page.left / c.backingScale, 48, 1e-6);
  c.panByViewDelta({-1e7, 0}, {});
  const gfx::Rect page2 = c.cameraMatrix().mapRect(gfx::Rect::XYWH(10, 20, 400, 200));
  EXPECT_NEAR(page2.right / c.backingScale, 800 - 48, 1e-6);
  // Non-finite scroll bounds leave the pan alone.
  const VXMViewPoint p = c.clampedPan({1e9, 1e9}, gfx::Rect::LTRB(0, 0, kInf, 10));
  EXPECT_EQ(p.x, 1e9);
}

}  // namespace
