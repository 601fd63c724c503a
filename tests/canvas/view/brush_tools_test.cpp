// Spray, eraser and measure on a drawing: the spray keeps adding the pointer's
// point while held, widths fall back to their defaults, the ring follows the
// pointer and leaves with the tool, and a measure straight up reads 90 degrees.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"

namespace {

class BrushToolsTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"/>)", 400, 200);
  }
};

TEST_F(BrushToolsTest, SprayHeldStillForOneSecond) {
  std::vector<gfx::Point> sprayed;
  view->onNativeSprayStroke = [&](const std::vector<gfx::Point>& p) { sprayed = p; };
  view->setActiveTool("spray");
  mouse(QEvent::MouseButtonPress, at(50, 50));
  EXPECT_TRUE(view->sprayEmitTimerRunning());
  QTest::qWait(1000);
  mouse(QEvent::MouseButtonRelease, at(50, 50));
  EXPECT_FALSE(view->sprayEmitTimerRunning());
  // The press point and 18 ticks a second (timers on a busy machine may lag a little).
  EXPECT_GE(sprayed.size(), 15u);
  EXPECT_LE(sprayed.size(), 20u);
  for (const gfx::Point& p : sprayed) {
    EXPECT_NEAR(p.x, 50, 1e-9);
    EXPECT_NEAR(p.y, 50, 1e-9);
  }
  // A tool change stops a running timer.
  mouse(QEvent::MouseButtonPress, at(50, 50));
  view->setActiveTool("select");
  EXPECT_FALSE(view->sprayEmitTimerRunning());
}

TEST_F(BrushToolsTest, WidthsRingAndMeasure) {
  view->setEraserBrushWidth(-5);
  EXPECT_EQ(view->eraserBrushWidth, 0);
  EXPECT_EQ(view->effectiveBrushDiameterForTool("eraser"), 20);
  view->setSprayBrushWidth(std::nan(""));
  EXPECT_EQ(view->effectiveBrushDiameterForTool("spray"), 10);
  EXPECT_EQ(view->effectiveBrushDiameterForTool("select"), 0);

  // A ring too large for the cursor is drawn by the canvas around the pointer.
  view->setActiveTool("eraser");
  view->setEraserBrushWidth(80);
  EXPECT_EQ(view->brushRingCursorPointsForTool("eraser"), 0);
  hover(at(100, 50));
  EXPECT_TRUE(view->eraserHoverValid);
  view->renderNow();
  const gfx::Matrix M = view->cameraMatrix();
  const gfx::Point centre = M.mapPoint({100, 50});
  const double r = 80 * M.a / 2;
  // The darkest pixel across the ring's edge against the page's white at the centre.
  auto level = [&](double x, double y) { return int(view->frameSurface()->getPixel(int(x), int(y)) & 0xFF); };
  int darkest = 255;
  for (int dx = -2; dx <= 2; ++dx) darkest = std::min(darkest, level(centre.x + r + dx, centre.y));
  EXPECT_LT(darkest, 160);
  EXPECT_EQ(level(centre.x, centre.y), 255);
  // Leaving the view hides the ring.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view.get(), &leave);
  EXPECT_FALSE(view->eraserHoverValid);
  hover(at(100, 50));
  view->setActiveTool("select");
  EXPECT_FALSE(view->eraserHoverValid);

  double angle = 0;
  view->onNativeMeasure = [&](double, double, double, double, double, double, double, double a) { angle = a; };
  view->setActiveTool("measure");
  drag(at(50, 80), at(50, 20));
  EXPECT_NEAR(angle, 90, 1e-9);
  EXPECT_TRUE(view->measureHasLine);
  drag(at(50, 50), at(90, 50));
  EXPECT_NEAR(angle, 0, 1e-9);
  // Drawn to the left: the negated zero difference in y gives -180, not 180.
  drag(at(90, 50), at(50, 50));
  EXPECT_EQ(angle, -180);
  view->setActiveTool("select");
  EXPECT_FALSE(view->measureHasLine);
}

}  // namespace
