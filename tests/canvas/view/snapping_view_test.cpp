// Snapping a move drag on the canvas: a smart guide pulls the box's edge onto
// another shape's edge and shows the #FF3AC9 line; a point snap wins over it
// and hides the line; Shift turns both off; Command snaps to the grid of 10
// without guides; non-finite grid settings switch the grid off.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

const char* kSnapDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="a" x="20" y="20" width="40" height="40" fill="#ccc"/>)x"
    R"x(<rect id="b" x="200" y="103" width="40" height="40" fill="#999"/></g></svg>)x";

class SnappingViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kSnapDoc, 800, 400);
    view->setActiveTool("select");
    view->setSnapToPoint(false);
  }
  // Drags rect a by (dx, dy) world units and leaves the button down.
  void dragA(double dx, double dy, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(QEvent::MouseButtonPress, at(40, 40), mods);
    mouse(QEvent::MouseMove, at(40 + dx / 2, 40 + dy / 2), mods);
    mouse(QEvent::MouseMove, at(40 + dx, 40 + dy), mods);
  }
  // A #FF3AC9 pixel within r device pixels of the world point.
  bool pinkNear(double x, double y, int r = 2) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if ((view->frameSurface()->getPixel(int(d.x) + dx, int(d.y) + dy) & 0xFFFFFF) == 0xFF3AC9) return true;
    return false;
  }
};

TEST_F(SnappingViewTest, SmartGuideThenPointSnapThenModifiers) {
  // a's left edge lands 1 unit from b's left edge (200): pulled onto it (the
  // tolerance is 8 drawable pixels: 2 world units at ratio 2, 4 at ratio 1).
  dragA(179, 0);
  ASSERT_TRUE(view->dragMoved);
  EXPECT_NEAR(view->ghostDelta.x, 180, 1e-9);
  EXPECT_TRUE(view->sgHasGuideX);
  EXPECT_EQ(view->sgGuideX, 200);
  view->renderNow();
  EXPECT_TRUE(pinkNear(200, 190));  // the vertical guide runs down the page
  mouse(QEvent::MouseButtonRelease, at(40 + 179, 40));
  EXPECT_EQ(svgscene::find_element_by_id(*view->scene(), "a")->attr("x"), "200");
  EXPECT_FALSE(view->sgPrepared);
  ASSERT_TRUE(model->undo());

  // With point snapping a corner of a meets b's corner exactly; the guides go.
  view->setSnapToPoint(true);
  // Moved by (178, 81) each corner of a lies (2, 2) off b's: the top-left,
  // the first of the box's points, takes b's top-left.
  dragA(178, 81);
  EXPECT_TRUE(view->spHasHit);
  EXPECT_EQ(view->spHit.x, 200);
  EXPECT_EQ(view->spHit.y, 103);
  EXPECT_FALSE(view->sgHasGuideX || view->sgHasGuideY);
  EXPECT_NEAR(view->ghostDelta.x, 180, 1e-9);
  EXPECT_NEAR(view->ghostDelta.y, 83, 1e-9);
  view->renderNow();
  EXPECT_FALSE(pinkNear(200, 190));
  EXPECT_TRUE(pinkNear(200, 103, int(4 * view->backingScale()) + 2));  // the snap square
  mouse(QEvent::MouseButtonRelease, at(40 + 178, 40 + 81));
  ASSERT_TRUE(model->undo());

  // Shift: neither; Command: the grid of 10 and no guides.
  dragA(177, 0, Qt::ShiftModifier);
  EXPECT_FALSE(view->spHasHit || view->sgHasGuideX || view->sgHasGuideY);
  EXPECT_NEAR(view->ghostDelta.x, 177, 1e-9);
  mouse(QEvent::MouseButtonRelease, at(40 + 177, 40), Qt::ShiftModifier);
  ASSERT_TRUE(model->undo());
  dragA(177, 3, Qt::ControlModifier);
  EXPECT_FALSE(view->spHasHit || view->sgHasGuideX || view->sgHasGuideY);
  EXPECT_NEAR(view->ghostDelta.x, 180, 1e-9);
  EXPECT_NEAR(view->ghostDelta.y, 0, 1e-9);
  mouse(QEvent::MouseButtonRelease, at(40 + 177, 43), Qt::ControlModifier);
}

TEST_F(SnappingViewTest, NonFiniteGridSettingsTurnTheGridOff) {
  view->setSnapConfigEnabled(true, 25, 5);
  EXPECT_TRUE(view->snapGridEnabled);
  EXPECT_EQ(view->snapGridStep, 25);
  view->setSnapConfigEnabled(true, std::numeric_limits<double>::quiet_NaN(), 0);
  EXPECT_FALSE(view->snapGridEnabled);
  EXPECT_EQ(view->snapGridStep, 25);
  view->setSnapConfigEnabled(true, 10, std::numeric_limits<double>::infinity());
  EXPECT_FALSE(view->snapGridEnabled);
  EXPECT_EQ(view->snapGridOrigin, 5);
  // A move after the refused settings writes finite numbers.
  view->setSmartGuides(false);
  dragA(7, 0);
  mouse(QEvent::MouseButtonRelease, at(47, 40));
  EXPECT_EQ(svgscene::find_element_by_id(*view->scene(), "a")->attr("x"), "27");
}

}  // namespace
