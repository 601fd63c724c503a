// Snapping a move drag on the canvas: a smart guide pulls the box's edge onto
// another shape's edge and shows the #FF3AC9 line; a point snap wins over it
// and hides the line; Shift turns both off; Command snaps to the grid of 10
// without guides; non-finite grid settings switch the grid off.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "canvas/core/snapping.h"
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
  EXPECT_TRUE(view->snapping().sgHasGuideX);
  EXPECT_EQ(view->snapping().sgGuideX, 200);
  view->renderNow();
  EXPECT_TRUE(pinkNear(200, 190));  // the vertical guide runs down the page
  mouse(QEvent::MouseButtonRelease, at(40 + 179, 40));
  EXPECT_EQ(svgscene::find_element_by_id(*view->scene(), "a")->attr("x"), "200");
  EXPECT_FALSE(view->snapping().sgPrepared);
  ASSERT_TRUE(model->undo());

  // With point snapping a corner of a meets b's corner exactly; the guides go.
  view->setSnapToPoint(true);
  // Moved by (178, 81) each corner of a lies (2, 2) off b's: the top-left,
  // the first of the box's points, takes b's top-left.
  dragA(178, 81);
  EXPECT_TRUE(view->snapping().spHasHit);
  EXPECT_EQ(view->snapping().spHit.x, 200);
  EXPECT_EQ(view->snapping().spHit.y, 103);
  EXPECT_FALSE(view->snapping().sgHasGuideX || view->snapping().sgHasGuideY);
  EXPECT_NEAR(view->ghostDelta.x, 180, 1e-9);
  EXPECT_NEAR(view->ghostDelta.y, 83, 1e-9);
  view->renderNow();
  EXPECT_FALSE(pinkNear(200, 190));
  EXPECT_TRUE(pinkNear(200, 103, int(4 * view->backingScale()) + 2));  // the snap square
  mouse(QEvent::MouseButtonRelease, at(40 + 178, 40 + 81));
  ASSERT_TRUE(model->undo());

  // Shift: neither; Command: the grid of 10 and no guides.
  dragA(177, 0, Qt::ShiftModifier);
  EXPECT_FALSE(view->snapping().spHasHit || view->snapping().sgHasGuideX || view->snapping().sgHasGuideY);
  EXPECT_NEAR(view->ghostDelta.x, 177, 1e-9);
  mouse(QEvent::MouseButtonRelease, at(40 + 177, 40), Qt::ShiftModifier);
  ASSERT_TRUE(model->undo());
  dragA(177, 3, Qt::ControlModifier);
  EXPECT_FALSE(view->snapping().spHasHit || view->snapping().sgHasGuideX || view->snapping().sgHasGuideY);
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

// Over a lattice of shapes (many equal edges and corners, so ties), every
// event of a drag gives the answer of the plain searches over the lists the
// drag gathered and the selection's box.
TEST_F(SnappingViewTest, DragAnswersMatchThePlainSearches) {
  std::string doc = R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1"><title>Layer 1</title>)x";
  for (int i = 0; i < 48; ++i)
    doc += "<rect x=\"" + std::to_string(10 + (i % 12) * 30) + "\" y=\"" + std::to_string(10 + (i / 12) * 45) +
           "\" width=\"" + std::to_string(10 + (i % 3) * 5) + "\" height=\"20\" stroke=\"#000\" stroke-width=\"3\"/>";
  doc += "</g></svg>";
  bindDrawing(doc, 800, 400);
  view->setActiveTool("select");
  view->setSnapToPoint(true);
  mouse(QEvent::MouseButtonPress, at(15, 15));
  mouse(QEvent::MouseMove, at(25, 22));
  ASSERT_TRUE(view->dragMoved);
  ASSERT_FALSE(view->snapping().sgXs.empty());
  ASSERT_FALSE(view->snapping().spCand.empty());
  const svgscene::Rect box = view->selectionWorldBBox();
  auto pts = [](const std::vector<gfx::Point>& v) {
    std::vector<svgscene::Point> out;
    for (const gfx::Point& p : v) out.push_back({p.x, p.y});
    return out;
  };
  const std::vector<svgscene::Point> moving = pts(view->snapping().spSelPts), cands = pts(view->snapping().spCand);
  const double a = view->cameraMatrix().a;
  std::mt19937 rng(60);
  std::uniform_int_distribution<int> step(-1200, 1200);
  int guides = 0, points = 0;
  for (int i = 0; i < 400; ++i) {
    const svgscene::Point start{step(rng) * 0.25, step(rng) * 0.125};
    SCOPED_TRACE(i);
    svgscene::Point d = start;
    const VXMSmartGuideHit g =
        vxm_sg_apply(box, view->snapping().sgXs, view->snapping().sgYs, view->snapping().sgTol / a, d);
    view->ghostDelta = {start.x, start.y};
    view->sgApplySnap();
    ASSERT_EQ(view->snapping().sgHasGuideX, g.hasX);
    ASSERT_EQ(view->snapping().sgHasGuideY, g.hasY);
    if (g.hasX) {
      ASSERT_EQ(view->snapping().sgGuideX, g.x);
    }
    if (g.hasY) {
      ASSERT_EQ(view->snapping().sgGuideY, g.y);
    }
    ASSERT_EQ(view->ghostDelta.x, d.x);
    ASSERT_EQ(view->ghostDelta.y, d.y);
    guides += g.hasX + g.hasY;

    svgscene::Point hit{-1, -1};
    const bool p = vxm_sp_apply(moving, cands, view->snapping().spTol * view->backingScale() / a, d, &hit);
    view->spApplySnap();
    ASSERT_EQ(view->snapping().spHasHit, p);
    if (p) {
      ASSERT_EQ(view->snapping().spHit.x, hit.x);
      ASSERT_EQ(view->snapping().spHit.y, hit.y);
    }
    ASSERT_EQ(view->ghostDelta.x, d.x);
    ASSERT_EQ(view->ghostDelta.y, d.y);
    points += p;
  }
  EXPECT_GT(guides, 100);
  EXPECT_GT(points, 20);
  mouse(QEvent::MouseButtonRelease, at(25, 22));
}

}  // namespace
