// The scissor tool on a drawing: the hover picks a path 9 points away and
// not 11, the later of two equal paths wins, paths inside definitions are
// never picked (even drawn through a use), a click cuts as one step "Cut
// path" and locks onto the pieces, a click elsewhere only unlocks, Escape
// unlocks; the hover draws the outline, anchor squares for paths (none for
// a rect) and the cut point. Undo gives the bytes back.
#include <gtest/gtest.h>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

const char* kScissorViewDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="400" height="300">)x"
    R"x(<defs><path id="inDefs" d="M 20 250 L 120 250" stroke="#000"/></defs>)x"
    R"x(<g id="layer1"><title>Layer 1</title>)x"
    R"x(<use xlink:href="#inDefs"/>)x"
    R"x(<path id="a" d="M 20 50 L 200 50" fill="none" stroke="#000"/>)x"
    R"x(<path id="b" d="M 20 50 L 200 50" fill="none" stroke="#000"/>)x"
    R"x(<rect id="box" x="250" y="100" width="100" height="100" fill="#ccc"/>)x"
    R"x(<path id="open" d="M 20 150 L 200 150" fill="none" stroke="#000"/></g></svg>)x";

class ScissorViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kScissorViewDoc, 800, 600);
    loaded = *model->serializeMasterForSave();
    vxmHidePageChrome(*view);
    view->setActiveTool("scissor");
  }
  const svgscene::Node* el(const char* id) const { return svgscene::find_element_by_id(*view->scene(), id); }
  size_t steps() const { return model->masterScene()->history().cursor(); }
  void undoToLoaded() {
    while (model->canUndo()) ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    EXPECT_EQ(*model->serializeMasterForSave(), loaded);
  }
  std::string loaded;
};

TEST_F(ScissorViewTest, HoverToleranceOrderAndDefinitions) {
  // The middle of the line (110, 50) is one of the pick's samples.
  const QPointF mid = at(110, 50);
  hover(mid + QPointF(0, 9));
  ASSERT_TRUE(view->scissorHoverValid);
  EXPECT_EQ(view->scissorHoverNode, el("b")->nid) << "the later of two equal paths";
  EXPECT_NEAR(view->scissorCutWorld.x, 110, 1e-9);
  hover(mid + QPointF(0, 11));
  EXPECT_FALSE(view->scissorHoverValid);
  hover(at(70, 250));  // over the path drawn through the use
  EXPECT_FALSE(view->scissorHoverValid);
  // Leaving the view clears the hover.
  hover(mid);
  ASSERT_TRUE(view->scissorHoverValid);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view.get(), &leave);
  EXPECT_FALSE(view->scissorHoverValid);
}

TEST_F(ScissorViewTest, CutsLockOntoThePieces) {
  // The rect opens at the middle of its top edge: one closed path, opened.
  click(at(300, 100));
  EXPECT_EQ(model->undoLabel(), "Cut path");
  EXPECT_EQ(steps(), 1u);
  const svgscene::Node* cut = el("box");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->name, "path");
  EXPECT_FALSE(cut->attr("data-vxm-nid").empty()) << "seeded";
  ASSERT_EQ(view->scissorLockNodes.size(), 1u);
  // Escape lets go of the lock.
  key(Qt::Key_Escape);
  EXPECT_TRUE(view->scissorLockNodes.empty());
  click(at(300, 200));  // the opened rect again: now in two, the first piece first
  EXPECT_EQ(steps(), 2u);
  EXPECT_TRUE(view->scissorLockNodes.empty());
  ASSERT_TRUE(model->undo());
  ASSERT_TRUE(model->undo());
  vxmDrainMainQueue();
  click(at(300, 100));
  ASSERT_EQ(view->scissorLockNodes.size(), 1u);
  // Locked: the other paths are not picked; a click on one only unlocks.
  hover(at(110, 150));
  EXPECT_FALSE(view->scissorHoverValid);
  click(at(110, 150));
  EXPECT_EQ(steps(), 1u);
  EXPECT_TRUE(view->scissorLockNodes.empty());
  // Now it cuts: an open path in two, the second piece above the first.
  click(at(110, 150));
  EXPECT_EQ(steps(), 2u);
  EXPECT_EQ(model->undoLabel(), "Cut path");
  ASSERT_EQ(view->selection().size(), 2u);
  const svgscene::Node* layer = el("layer1");
  ASSERT_EQ(&layer->children[layer->children.size() - 2], el("open"));
  EXPECT_NE(layer->children.back().attr("d").find("110"), std::string::npos) << layer->children.back().attr("d");
  // Another tool ends the hover and the lock.
  hover(at(110, 50));
  view->setActiveTool("select");
  EXPECT_FALSE(view->scissorHoverValid);
  undoToLoaded();
}

TEST_F(ScissorViewTest, HoverChromeShowsAnchorsOfPathsOnly) {
  auto white = [&](gfx::Point d) { return (view->frameSurface()->getPixel(int(d.x), int(d.y)) | 0xFF000000u) == 0xFFFFFFFFu; };
  const double bs = view->backingScale();
  // A path: its start anchor is a white square rimmed in blue.
  hover(at(110, 150));
  ASSERT_TRUE(view->scissorHoverValid);
  view->renderNow();
  const gfx::Point start = view->cameraMatrix().mapPoint({20, 150});
  EXPECT_TRUE(white(start));
  const gfx::Point cutPt = view->cameraMatrix().mapPoint({110, 150});
  EXPECT_TRUE(white(cutPt)) << "the cut point's square";
  bool rim = false;
  for (int x = int(cutPt.x + 2 * bs); x <= int(cutPt.x + 4 * bs); ++x) {
    const uint32_t px = view->frameSurface()->getPixel(x, int(cutPt.y));
    rim = rim || (int(px & 0xFF) > int((px >> 16) & 0xFF) + 0x30);
  }
  EXPECT_TRUE(rim) << "rimmed in blue";
  // A rect: no anchor square at its corner (the grey fill shows).
  hover(at(300, 100));
  ASSERT_TRUE(view->scissorHoverValid);
  view->renderNow();
  const gfx::Point corner = view->cameraMatrix().mapPoint({250, 100});
  EXPECT_FALSE(white({corner.x + bs, corner.y + bs}));
}

}  // namespace
