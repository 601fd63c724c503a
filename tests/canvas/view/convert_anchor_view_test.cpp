// The convert-anchor gesture and the anchor tools on a drawing: a click on a
// smooth anchor makes it a corner ("Convert Anchor Point"), a click on a
// corner changes nothing, dragging out of a corner pulls opposite handles of
// equal length (a drag within 3 points counts as a click), Option swaps
// adding and deleting, a press while the pen draws is not taken, and the
// chrome's anchor marquee and move-all outline are drawn. Undo gives the
// bytes back.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/geometry/path_data.h"
#include "scene/structure/symbols.h"

namespace {

const char* kConvertAnchorDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1"><title>Layer 1</title>)x"
    R"x(<path id="smooth" d="M 20 150 C 20 120 80 120 80 150 C 80 180 200 180 200 150" fill="none" stroke="#000"/>)x"
    R"x(<path id="corner" d="M 200 50 L 250 100 L 300 50" fill="none" stroke="#000"/>)x"
    R"x(<path id="line3" d="M 200 150 L 250 150 L 300 150 L 350 150" fill="none" stroke="#000"/></g></svg>)x";

class ConvertAnchorViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kConvertAnchorDoc, 800, 400);
    loaded = *model->serializeMasterForSave();
    vxmHidePageChrome(*view);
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

TEST_F(ConvertAnchorViewTest, ClicksOfTheConvertTool) {
  view->setActiveTool("convertanchor");
  click(at(80, 150));  // the smooth anchor
  EXPECT_EQ(model->undoLabel(), "Convert Anchor Point");
  EXPECT_EQ(steps(), 1u);
  const svgscene::PathData p = svgscene::parse_path(el("smooth")->attr("d"));
  ASSERT_EQ(p.cmds.size(), 3u);
  EXPECT_EQ(p.cmds[1].x2, 80);  // both handles on the anchor
  EXPECT_EQ(p.cmds[1].y2, 150);
  EXPECT_EQ(p.cmds[2].x, 80);
  EXPECT_EQ(p.cmds[2].y, 150);
  // A corner has no handles: nothing changes, no step.
  click(at(250, 100));
  EXPECT_EQ(steps(), 1u);
  undoToLoaded();
}

TEST_F(ConvertAnchorViewTest, DraggingOutOfACornerPullsOppositeHandles) {
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("corner")->nid);
  mouse(QEvent::MouseButtonPress, at(250, 100), Qt::AltModifier);
  ASSERT_TRUE(view->penConvert);
  mouse(QEvent::MouseMove, at(260, 100), Qt::AltModifier);
  EXPECT_TRUE(view->previewOpen());
  EXPECT_EQ(steps(), 0u);
  mouse(QEvent::MouseMove, at(270, 100), Qt::AltModifier);
  mouse(QEvent::MouseButtonRelease, at(270, 100), Qt::AltModifier);
  EXPECT_EQ(model->undoLabel(), "Convert Anchor Point");
  EXPECT_FALSE(view->previewOpen());
  const svgscene::PathData p = svgscene::parse_path(el("corner")->attr("d"));
  ASSERT_EQ(p.cmds.size(), 3u);
  ASSERT_EQ(p.cmds[1].op, svgscene::PathOp::C);
  ASSERT_EQ(p.cmds[2].op, svgscene::PathOp::C);
  const double inX = p.cmds[1].x2 - 250, inY = p.cmds[1].y2 - 100;
  const double outX = p.cmds[2].x - 250, outY = p.cmds[2].y - 100;
  EXPECT_NEAR(std::hypot(inX, inY), std::hypot(outX, outY), 1e-4) << "equal lengths";
  EXPECT_NEAR(inX, -outX, 1e-4) << "opposite";
  EXPECT_NEAR(inY, -outY, 1e-4);
  EXPECT_GT(outX, 15);
  undoToLoaded();
  // Within 3 points of the anchor the release is a click: a corner stays one.
  view->enterPathEditNode(el("smooth")->nid);
  const QPointF a = at(80, 150);
  mouse(QEvent::MouseButtonPress, a, Qt::AltModifier);
  mouse(QEvent::MouseMove, a + QPointF(2, 0), Qt::AltModifier);
  EXPECT_FALSE(view->previewOpen()) << "no preview within 3 points";
  mouse(QEvent::MouseButtonRelease, a + QPointF(2, 0), Qt::AltModifier);
  EXPECT_EQ(model->undoLabel(), "Convert Anchor Point");
  EXPECT_EQ(svgscene::parse_path(el("smooth")->attr("d")).cmds[1].y2, 150);
  undoToLoaded();
}

TEST_F(ConvertAnchorViewTest, OptionSwapsAddAndDelete) {
  view->setActiveTool("addanchor");
  click(at(250, 150), Qt::AltModifier);  // deletes the nearest anchor
  EXPECT_EQ(model->undoLabel(), "Delete node");
  EXPECT_EQ(svgscene::parse_path(el("line3")->attr("d")).cmds.size(), 3u);
  undoToLoaded();
  view->setActiveTool("delanchor");
  click(at(225, 150), Qt::AltModifier);  // adds one on the segment
  EXPECT_EQ(model->undoLabel(), "Clone path node(s)");
  EXPECT_EQ(svgscene::parse_path(el("line3")->attr("d")).cmds.size(), 5u);
  undoToLoaded();
  view->setActiveTool("addanchor");
  click(at(325, 150));
  EXPECT_EQ(model->undoLabel(), "Clone path node(s)");
  undoToLoaded();
}

TEST_F(ConvertAnchorViewTest, APressWhileThePenDrawsIsNotTaken) {
  view->setActiveTool("path");
  click(at(50, 50));
  ASSERT_TRUE(view->penActive);
  const std::string before = el("smooth")->attr("d");
  click(at(80, 150), Qt::AltModifier);
  EXPECT_FALSE(view->penConvert);
  EXPECT_EQ(el("smooth")->attr("d"), before);
  EXPECT_EQ(view->penAnchors.size(), 2u) << "the pen took it";
  EXPECT_EQ(steps(), 0u);
}

// Whether a pixel is mostly the accent blue.
bool convertViewAccentish(uint32_t px) {
  const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
  return b > r + 0x30 && b > g + 0x20;
}

TEST_F(ConvertAnchorViewTest, MarqueeAndMoveAllOutlineAreDrawn) {
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("line3")->nid);
  const double bs = view->backingScale();
  auto blueIn = [&](gfx::Point from, gfx::Point to) {
    int n = 0;
    for (int y = int(from.y); y <= int(to.y); ++y)
      for (int x = int(from.x); x <= int(to.x); ++x) n += convertViewAccentish(view->frameSurface()->getPixel(x, y));
    return n;
  };
  // An anchor marquee from empty paper: its dashed edge.
  mouse(QEvent::MouseButtonPress, at(20, 20));
  mouse(QEvent::MouseMove, at(120, 80));
  ASSERT_TRUE(view->peMarquee);
  view->renderNow();
  const gfx::Point m0 = view->cameraMatrix().mapPoint({20, 20}), m1 = view->cameraMatrix().mapPoint({120, 20});
  int changes = 0;
  bool last = false;
  for (int x = int(m0.x) + 1; x < int(m1.x); ++x) {
    const bool here = blueIn({double(x), m0.y - 1}, {double(x), m0.y + 1}) > 0;
    changes += here != last;
    last = here;
  }
  EXPECT_GE(changes, 6) << "a dashed edge";
  mouse(QEvent::MouseButtonRelease, at(120, 80));
  // The move-all outline follows the drag of the whole path.
  view->enterPathEditNode(el("line3")->nid);
  mouse(QEvent::MouseButtonPress, at(275, 150));  // the move grip at the path's centre
  ASSERT_TRUE(view->peMoveAll);
  mouse(QEvent::MouseMove, at(275, 170));
  mouse(QEvent::MouseMove, at(275, 180));
  view->renderNow();
  const gfx::Point o = view->cameraMatrix().mapPoint({230, 180});
  EXPECT_GT(blueIn({o.x - 2, o.y - 2 * bs}, {o.x + 2, o.y + 2 * bs}), 0) << "the outline 30 units below";
  mouse(QEvent::MouseButtonRelease, at(275, 180));
  EXPECT_EQ(model->undoLabel(), "Move path");
  undoToLoaded();
}

}  // namespace
