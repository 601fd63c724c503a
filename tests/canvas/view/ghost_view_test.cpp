// The ghost on the canvas: a resize drag that is not live draws the
// selection's outline at its new size in the accent colour with the pivot
// marker at the fixed point; the document itself stays as it was.
#include <gtest/gtest.h>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

const char* kGhostDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="r" x="10" y="10" width="100" height="50" fill="#f00"/></g></svg>)x";

class GhostViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kGhostDoc, 800, 400);
    view->setActiveTool("select");
  }
  // Whether an accent-coloured pixel lies within two pixels of the world point
  // (a one-pixel line is blended with what lies under it at ratio 1).
  bool accentNear(double x, double y) const {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const uint32_t p = view->frameSurface()->getPixel(int(d.x) + dx, int(d.y) + dy);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (b > r + 0x30 && b > g + 0x10) return true;  // the accent, also blended over the paper
      }
    return false;
  }
  // The rect selected and its "e" grip dragged from x 110 to 160, not live: the ghost.
  void startResizeGhost(const svgscene::Node& r) {
    view->applySelectionNids({r.attr("data-vxm-nid")});
    view->captureOrigTransforms();
    view->gestureBaseBox = view->gestureBaseInk = {10, 10, 110, 60};
    view->downWorld = {110, 35};
    view->resizeDir = "e";
    view->resizing = true;
    view->updateResizeToWorld(160, 35, false, false);
    view->renderNow();
  }
};

TEST_F(GhostViewTest, ResizeDrawsTheOutlineAtTheNewSizeAndThePivot) {
  const svgscene::Node* r = svgscene::find_element_by_id(*view->scene(), "r");
  startResizeGhost(*r);
  ASSERT_TRUE(view->gestureGhost);
  EXPECT_TRUE(accentNear(160, 35));   // the ghost's right edge
  EXPECT_TRUE(accentNear(135, 10));   // its top edge beyond the rect
  EXPECT_TRUE(accentNear(10, 35));    // the pivot marker on the fixed edge
  EXPECT_FALSE(accentNear(135, 35));  // inside: the document, not outlines
  EXPECT_EQ(r->attr("width"), "100");
  const gfx::Matrix G = view->gestureGhostMatrixWorld();
  EXPECT_DOUBLE_EQ(G.a, 1.5);
  view->finishResize();
  EXPECT_FALSE(view->gestureGhost);
  EXPECT_EQ(r->attr("width"), "150");
}

// The outlines are measured once per gesture and mapped each frame: an edit
// of the selection during the gesture is measured again.
TEST_F(GhostViewTest, TheOutlineFollowsAnEditMadeDuringTheGesture) {
  const svgscene::Node* r = svgscene::find_element_by_id(*view->scene(), "r");
  startResizeGhost(*r);
  ASSERT_TRUE(view->gestureGhost);
  EXPECT_TRUE(accentNear(135, 10));
  svgscene::Scene& scene = *model->masterScene();
  svgscene::Transaction tx = scene.begin("Edit");
  tx.set_attr(r->nid, "y", std::string("110"));
  scene.commit(tx);
  vxmDrainMainQueue();
  view->updateResizeToWorld(170, 35, false, false);
  view->renderNow();
  EXPECT_TRUE(accentNear(140, 110)) << "the top edge where the rect is now";
  EXPECT_FALSE(accentNear(140, 10)) << "nothing where it was";
}

}  // namespace
