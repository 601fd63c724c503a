// The chrome on the canvas's frames: the selection box and its handles in the
// layer colour at the mapped cage corners, the marquee's dashes in the
// accent colour, the move ghost at the dragged place, guides in their colour.
#include <gtest/gtest.h>

#include <functional>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

const char* kChromeDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)x"
    R"x(<g id="layer1" data-vxm-color="#0F0"><title>Layer 1</title>)x"
    R"x(<rect id="r" x="20" y="20" width="100" height="50" fill="#ccc"/></g>)x"
    R"x(<g id="vxm_guides_layer" data-vxm-guides-layer="1"><title>Guides</title><line id="gd" data-vxm-guide="1" x1="300" y1="-1000" x2="300" y2="1000"/></g>)x"
    R"x(</svg>)x";

class ChromeViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kChromeDoc, 800, 400);
    view->setActiveTool("select");
  }
  // Whether a pixel within three pixels of the world point passes the test.
  bool near(double x, double y, const std::function<bool(int, int, int)>& test) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const uint32_t p = view->frameSurface()->getPixel(int(d.x) + dx, int(d.y) + dy);
        if (test((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)) return true;
      }
    return false;
  }
  static bool layerGreen(int r, int g, int b) { return r == 0 && g == 0xFF && b == 0; }
  static bool accentish(int r, int g, int b) { return b > r + 0x30 && b > g + 0x10; }
  static bool guideCyan(int r, int g, int b) { return r < 0x40 && g > 0xB0 && b > 0xE0; }
};

TEST_F(ChromeViewTest, HandlesInTheLayerColourMarqueeAndGuides) {
  view->renderNow();
  EXPECT_FALSE(near(20, 20, layerGreen));
  EXPECT_TRUE(near(300, 100, guideCyan));
  click(at(60, 40));
  ASSERT_EQ(view->selection().size(), 1u);
  view->renderNow();
  for (auto [x, y] : {std::pair{20.0, 20.0}, {120.0, 20.0}, {120.0, 70.0}, {20.0, 70.0}, {70.0, 20.0}, {120.0, 45.0}})
    EXPECT_TRUE(near(x, y, layerGreen)) << x << "," << y;
  EXPECT_FALSE(near(45, 32, layerGreen));  // nothing inside away from the centre handle
  // An open marquee over empty canvas draws its dashes in the accent colour.
  mouse(QEvent::MouseButtonPress, at(200, 120));
  mouse(QEvent::MouseMove, at(260, 160));
  view->renderNow();
  EXPECT_TRUE(view->marquee);
  EXPECT_TRUE(near(230, 160, accentish) || near(232, 160, accentish));
  EXPECT_TRUE(near(260, 140, accentish));
  mouse(QEvent::MouseButtonRelease, at(260, 160));
  view->renderNow();
  EXPECT_FALSE(near(260, 140, accentish));
}

TEST_F(ChromeViewTest, TheMoveGhostFollowsTheDrag) {
  click(at(60, 40));
  mouse(QEvent::MouseButtonPress, at(60, 40));
  mouse(QEvent::MouseMove, at(100, 80));
  mouse(QEvent::MouseMove, at(160, 140));
  ASSERT_TRUE(view->dragMoved);
  view->renderNow();
  // Outlines of the rect moved by (100, 100), in its group colour (the layer's).
  EXPECT_TRUE(near(220, 170, layerGreen));
  EXPECT_TRUE(near(170, 120, layerGreen));
  mouse(QEvent::MouseButtonRelease, at(160, 140));
  EXPECT_EQ(svgscene::find_element_by_id(*view->scene(), "r")->attr("x"), "120");
}

}  // namespace
