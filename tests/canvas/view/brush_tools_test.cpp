// Spray, eraser and measure on a drawing: the spray keeps adding the pointer's
// point while held, widths fall back to their defaults, the ring follows the
// pointer and leaves with the tool, a measure straight up reads 90 degrees,
// and the spray's frames drawn over the last one equal frames drawn whole.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "scene/structure/symbols.h"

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
  EXPECT_TRUE(view->pointer().eraserHoverValid);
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
  EXPECT_FALSE(view->pointer().eraserHoverValid);
  hover(at(100, 50));
  view->setActiveTool("select");
  EXPECT_FALSE(view->pointer().eraserHoverValid);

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

// Every frame of a spray stroke drawn over the last one equals the frame
// drawn whole: points added (one at a time, none, many at once across a
// change of the sampling stride), the canvas's ring moving over the dots, a
// scroll and a zoom mid-stroke, tiles drawn again, the selection or the
// brush width changed, a tool switched mid-stroke, the stroke ended and a
// new one begun.
TEST_F(BrushToolsTest, KeptSprayFramesEqualFramesDrawnWhole) {
  const std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
                          R"(<rect id="a" x="10" y="10" width="80" height="60" fill="#c33"/>)"
                          R"(<circle id="b" cx="140" cy="50" r="35" fill="#3a6" opacity="0.6"/></svg>)";
  // Each step: an event, then a frame. a: x points added at the pointer (y
  // 1: spread over the page); m: the pointer moved to x, y; n: nothing; p: a
  // pan; z: a zoom in; t: the grid's tiles drawn again; s: the selection
  // set; w: the brush width x; c: the select tool chosen and the spray again
  // (the stroke's timer stopped); r: the release and a press at x, y.
  struct Step {
    char what;
    double x = 0, y = 0;
  };
  const std::vector<Step> steps = {
      {'a', 1},       {'a', 1},       {'n'},          {'m', 60, 40}, {'a', 3},  {'a', 1},  {'m', 120, 55},
      {'a', 1},       {'a', 900, 1},  {'a', 1},       {'a', 1},      {'a', 1},  {'p', 7, 5}, {'n'}, {'n'}, {'a', 1},
      {'a', 2},       {'z'},          {'a', 1},       {'a', 1},      {'t'},     {'a', 1},  {'s'},
      {'a', 1},       {'w', 60},      {'a', 1},       {'a', 1},      {'c'},     {'a', 1},  {'a', 1},
      {'r', 30, 30},  {'a', 1},       {'m', 150, 20}, {'a', 1},
  };
  auto nid = [&](const char* id) { return svgscene::find_element_by_id(*view->scene(), id)->attr("data-vxm-nid"); };
  std::vector<std::vector<uint32_t>> frames[2];
  std::string kept;
  for (const bool road : {false, true}) {
    bindDrawing(doc, 400, 200);
    view->setGridVisible(true);
    view->setGridConfig(20, 2, 2, false, 0);
    view->setActiveTool("spray");
    // A ring too large for the cursor: the canvas draws it over the dots.
    view->setSprayBrushWidth(80);
    ASSERT_EQ(view->brushRingCursorPointsForTool("spray"), 0);
    view->keptFrames().sprayFrameKept = road;
    view->setSelectionByNids({nid("b")});
    mouse(QEvent::MouseButtonPress, at(50, 50));
    // The test adds the points itself.
    view->stopSprayEmitTimer();
    view->renderNow();
    size_t spread = 0;
    for (const Step& s : steps) {
      const int before = view->keptFrames().sprayFramesKept_;
      switch (s.what) {
        case 'a':
          for (int i = 0; i < int(s.x); ++i) {
            gfx::Point p = view->sprayCursorWorld;
            if (s.y != 0) ++spread, p = {5 + double((spread * 37) % 190), 5 + double((spread * 53) % 90)};
            view->pencilPts.push_back(p);
            view->pencilTimes.push_back(double(view->pencilPts.size()) / 18);
          }
          break;
        case 'm':
          mouse(QEvent::MouseMove, at(s.x, s.y));
          break;
        case 'p':
          view->panByViewDelta({s.x, s.y});
          break;
        case 'z':
          view->zoomInStep();
          while (view->camera().inZoomGesture(vxmMonotonicSeconds()))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          break;
        case 't':
          view->setGridConfig(20, 4, 2, false, 0);
          break;
        case 's':
          view->setSelectionByNids({nid("a")});
          break;
        case 'w':
          view->setSprayBrushWidth(s.x);
          break;
        case 'c':
          view->setActiveTool("select");
          view->renderNow();
          frames[road].push_back(vxmFramePixels(*view));
          view->setActiveTool("spray");
          break;
        case 'r':
          mouse(QEvent::MouseButtonRelease, at(s.x, s.y));
          mouse(QEvent::MouseButtonPress, at(s.x, s.y));
          view->stopSprayEmitTimer();
          break;
      }
      view->renderNow();
      frames[road].push_back(vxmFramePixels(*view));
      if (road) kept += view->keptFrames().sprayFramesKept_ > before ? 'K' : '.';
    }
    mouse(QEvent::MouseButtonRelease, at(50, 50));
  }
  // Whole for the frame after a pan, a zoom, tiles drawn again, a selection,
  // a tool switched or a new stroke, and the one after it (the selection's
  // outline is laid from an image from the second frame on: the first of two
  // frames drawn alike is not kept); else kept: a frame adding no sampled
  // point, and a new stride or a narrower brush (every dot drawn again over
  // the pixels kept from under the old ones).
  EXPECT_EQ(kept, ".KKKKKKKKKKK..KKK..K...KKKK..K..KK");
  ASSERT_EQ(frames[0].size(), frames[1].size());
  for (size_t k = 0; k < frames[0].size(); ++k) {
    EXPECT_EQ(frames[0][k].size(), frames[1][k].size());
    EXPECT_TRUE(frames[0][k] == frames[1][k]) << "frame " << k;
  }
}

// The dots of a frame drawn whole, drawn in bands of rows on several threads,
// are the pixels of drawing them one after the other on the frame: dots over
// dots, across the bands' edges, over shapes and the page's edge.
TEST_F(BrushToolsTest, SprayDotsInBandsEqualDotsDrawnInOrder) {
  const std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
                          R"(<rect x="20" y="15" width="90" height="50" fill="#c33" opacity="0.7"/></svg>)";
  std::vector<uint32_t> frames[2];
  for (const int threads : {1, 3}) {
    bindDrawing(doc, 400, 200);
    view->setActiveTool("spray");
    view->keptFrames().sprayFrameKept = false;
    view->keptFrames().sprayDotThreads = threads;
    mouse(QEvent::MouseButtonPress, at(50, 50));
    view->stopSprayEmitTimer();
    // 2,400 points (every sixth sampled: 3,200 dots), a few piled on one spot.
    for (size_t i = 1; i < 2400; ++i) {
      const gfx::Point p = i % 7 == 0 ? gfx::Point{100.3, 49.7}
                                      : gfx::Point{-4 + double((i * 7919) % 2080) / 10, -3 + double((i * 104729) % 1060) / 10};
      view->pencilPts.push_back(p);
      view->pencilTimes.push_back(double(i) / 18);
    }
    view->renderNow();
    frames[threads > 1] = vxmFramePixels(*view);
    mouse(QEvent::MouseButtonRelease, at(50, 50));
  }
  // The dots were drawn: many pixels hold their blue.
  const size_t blue = size_t(std::count_if(frames[1].begin(), frames[1].end(), [](uint32_t p) {
    return (p & 0xFF) > ((p >> 16) & 0xFF) + 40;
  }));
  EXPECT_GT(blue, 5000u);
  ASSERT_EQ(frames[0].size(), frames[1].size());
  EXPECT_TRUE(frames[0] == frames[1]);
}

}  // namespace
