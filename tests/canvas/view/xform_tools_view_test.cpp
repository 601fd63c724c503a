// The transform tools with a pivot as a user meets them on a drawing: an
// Option-click only moves the pivot (snapping at 8 points, not at 8.5), a
// scale from the right edge to the middle about the left edge halves the
// box, shear and reflect commit "Transform" and "Reflect" (Option at the
// release copies: "Shear", "Reflect"), the recorder hears each; with anchors
// selected and nothing else, the tools turn the anchors with their handles in
// one step ("Rotate points", "Scale points" over two paths) and another tool
// mid-drag puts them back. The pivot marker and the dashed reflect axis are
// drawn; the measure tool snaps to vertices. Undo gives the bytes back.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/core/chrome.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/geometry/path_data.h"
#include "scene/structure/symbols.h"

namespace {

const char* kXformViewDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">)x"
    R"x(<defs><rect id="hidden" x="20" y="20" width="5" height="5"/></defs>)x"
    R"x(<g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="r" x="100" y="100" width="200" height="100" fill="#c00"/>)x"
    R"x(<path id="p" d="M 50 250 C 50 220 100 220 100 250 C 100 280 150 280 150 250" fill="none" stroke="#000"/>)x"
    R"x(<path id="q" d="M 200 250 L 250 250" fill="none" stroke="#000"/></g></svg>)x";

class XformToolsViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kXformViewDoc, 800, 600);
    loaded = *model->serializeMasterForSave();
    vxmHidePageChrome(*view);
  }
  const svgscene::Node* el(const char* id) const { return svgscene::find_element_by_id(*view->scene(), id); }
  void selectRect() { view->applySelectionNids({el("r")->attr("data-vxm-nid")}); }
  size_t steps() const { return model->masterScene()->history().cursor(); }
  void undoToLoaded() {
    while (model->canUndo()) ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    EXPECT_EQ(*model->serializeMasterForSave(), loaded);
  }
  // A drag whose release carries its own modifier keys.
  void dragReleasing(QPointF a, QPointF b, Qt::KeyboardModifiers release) {
    mouse(QEvent::MouseButtonPress, a);
    mouse(QEvent::MouseMove, QPointF((a.x() + b.x()) / 2, (a.y() + b.y()) / 2));
    mouse(QEvent::MouseMove, b);
    mouse(QEvent::MouseButtonRelease, b, release);
  }
  std::string loaded;
};

TEST_F(XformToolsViewTest, OptionClickPlacesThePivotThenAScaleHalvesTheBox) {
  selectRect();
  view->setActiveTool("xscale");
  std::vector<std::string> records;
  view->onRecordGestureTransform = [&](const std::string& kind, const std::string&, bool copy, double sx, double sy,
                                       double, double px, double py, double fx, double fy) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s %d %.0f %.0f %.0f %.0f %.2f %.2f", kind.c_str(), int(copy), sx, sy, px, py, fx,
                  fy);
    records.push_back(buf);
  };
  // The middle of the left edge, placed by an Option-click: no step.
  click(at(100.5, 150), Qt::AltModifier);
  EXPECT_EQ(steps(), 0u);
  EXPECT_TRUE(view->xformPivotPlaced);
  EXPECT_EQ(view->xformPivotWorld, (gfx::Point{100, 150})) << "snapped to the box's edge middle";
  // From the right edge to the middle: sx 0.5.
  drag(at(300, 150), at(200, 150));
  EXPECT_EQ(model->undoLabel(), "Scale");
  const svgscene::Node* r = el("r");
  EXPECT_EQ(r->attr_num("x", 0), 100);
  EXPECT_EQ(r->attr_num("width", 0), 100);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], "scale 0 50 100 100 150 0.00 0.50");
  // Onto the pivot: the guard keeps 1/200.
  drag(at(200, 150), at(100, 150));
  EXPECT_NEAR(el("r")->attr_num("width", 0), 1, 1e-9) << "a factor of 1/100 for the 100-wide box";
  undoToLoaded();
  // Leaving the tool forgets the placed pivot.
  view->setActiveTool("select");
  EXPECT_FALSE(view->xformPivotPlaced);
}

TEST_F(XformToolsViewTest, ShearAndReflectStepsAndCopies) {
  selectRect();
  view->setActiveTool("xshear");
  // About the box centre (200, 150): 50 right at 50 below the pivot is 45°.
  drag(at(200, 200), at(250, 200));
  EXPECT_EQ(model->undoLabel(), "Transform");
  EXPECT_EQ(el("r")->attr("transform"), "matrix(1,0,1,1,-150,0)");
  undoToLoaded();
  selectRect();
  view->setActiveTool("xreflect");
  // The pointer straight right of the pivot: the axis at 0°, a vertical flip.
  drag(at(200, 230), at(300, 150));
  EXPECT_EQ(model->undoLabel(), "Reflect");
  // (a hair off 0° after the view's round trip may write "-0")
  const std::string t = el("r")->attr("transform");
  EXPECT_TRUE(t == "matrix(1,0,0,-1,0,300)" || t == "matrix(1,0,0,-1,-0,300)") << t;
  undoToLoaded();
  // Option at the release copies: the copy takes the matrix, the source stays.
  selectRect();
  const size_t kids = el("layer1")->children.size();
  dragReleasing(at(200, 230), at(300, 150), Qt::AltModifier);
  EXPECT_EQ(model->undoLabel(), "Reflect");
  EXPECT_EQ(el("layer1")->children.size(), kids + 1);
  EXPECT_TRUE(el("r")->attr("transform").empty());
  undoToLoaded();
  selectRect();
  view->setActiveTool("xshear");
  dragReleasing(at(200, 200), at(250, 200), Qt::AltModifier);
  EXPECT_EQ(model->undoLabel(), "Shear");
  undoToLoaded();
  // A press without movement past the threshold commits nothing.
  selectRect();
  click(at(150, 120));
  EXPECT_EQ(steps(), 0u);
}

TEST_F(XformToolsViewTest, ThePivotSnapsAtEightPointsNotEightAndAHalf) {
  selectRect();
  view->setActiveTool("xrotate");
  const QPointF corner = at(100, 100);
  click(corner + QPointF(8, 0), Qt::AltModifier);
  EXPECT_EQ(view->xformPivotWorld, (gfx::Point{100, 100}));
  click(corner + QPointF(8.5, 0), Qt::AltModifier);
  EXPECT_NE(view->xformPivotWorld, (gfx::Point{100, 100}));
  EXPECT_NEAR(view->xformPivotWorld.x, view->worldFromView({corner.x() + 8.5, corner.y()}).x, 1e-9);
  // A press on the pivot drags it (and snaps it to the box's centre).
  const gfx::Point p = view->xformPivotWorld;
  mouse(QEvent::MouseButtonPress, at(p.x, p.y));
  EXPECT_TRUE(view->xformPlacing);
  mouse(QEvent::MouseMove, at(199, 151));
  EXPECT_TRUE(view->xformPivotSnapped);
  mouse(QEvent::MouseButtonRelease, at(199, 151));
  EXPECT_EQ(view->xformPivotWorld, (gfx::Point{200, 150}));
  EXPECT_EQ(steps(), 0u);
  // Nothing selected and no anchors: the tool takes no press, nothing snaps.
  view->applySelectionNids({});
  gfx::Point snapped;
  EXPECT_FALSE(view->pivotSnapWorld({100, 100}, &snapped));
}

TEST_F(XformToolsViewTest, PointSetsTurnAnchorsWithTheirHandles) {
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("p")->nid);
  view->peSelected = {1};  // the anchor at (100, 250)
  view->setActiveTool("xrotate");
  ASSERT_TRUE(view->pathEdit) << "anchors can be transformed, so the session goes on";
  click(at(100, 250), Qt::AltModifier);  // the pivot on the anchor
  EXPECT_EQ(view->xformPivotWorld, (gfx::Point{100, 250}));
  // A quarter turn: from right of the pivot to below it.
  mouse(QEvent::MouseButtonPress, at(140, 250));
  mouse(QEvent::MouseMove, at(130, 270));
  EXPECT_TRUE(view->previewOpen());
  EXPECT_EQ(steps(), 0u) << "previews stay out of the history";
  mouse(QEvent::MouseMove, at(100, 290));
  mouse(QEvent::MouseButtonRelease, at(100, 290));
  EXPECT_EQ(model->undoLabel(), "Rotate points");
  EXPECT_EQ(steps(), 1u);
  const svgscene::PathData path = svgscene::parse_path(el("p")->attr("d"));
  ASSERT_EQ(path.cmds.size(), 3u);
  EXPECT_NEAR(path.cmds[1].x2, 130, 1e-4);  // the incoming handle (100, 220) turned
  EXPECT_NEAR(path.cmds[1].y2, 250, 1e-4);
  EXPECT_NEAR(path.cmds[1].x3, 100, 1e-4);  // the anchor stays
  EXPECT_NEAR(path.cmds[2].x, 70, 1e-4);   // the outgoing handle (100, 280) turned
  EXPECT_NEAR(path.cmds[2].y, 250, 1e-4);
  EXPECT_NEAR(path.cmds[1].x, 50, 1e-4);   // the neighbours' handles stay
  EXPECT_NEAR(path.cmds[2].x2, 150, 1e-4);
  EXPECT_TRUE(view->pathEdit);
  EXPECT_FALSE(view->previewOpen());
  undoToLoaded();
}

TEST_F(XformToolsViewTest, TwoCompanionsScaleInOneStepAndAnotherToolRestores) {
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("q")->nid);
  ASSERT_TRUE(view->peAddCompanionNode(el("p")->nid));
  view->peSelected = {1};       // (250, 250)
  view->peCo[0].selected = {2}; // (150, 250)
  view->setActiveTool("xscale");
  ASSERT_TRUE(view->xformPointsAvailable());
  click(at(200, 250), Qt::AltModifier);  // the pivot on q's start
  EXPECT_EQ(view->xformPivotWorld, (gfx::Point{200, 250}));
  drag(at(250, 250), at(300, 250));  // twice as far from the pivot
  EXPECT_EQ(model->undoLabel(), "Scale points");
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(el("q")->attr("d"), "M200,250L300,250");
  EXPECT_NE(el("p")->attr("d").find("C100,280 100,280 100,250"), std::string::npos) << el("p")->attr("d");
  undoToLoaded();
  // Another tool mid-drag: the paths and grips as they were at the press.
  view->setActiveTool("directselect");
  view->enterPathEditNode(el("q")->nid);
  view->peSelected = {0, 1};  // scaled about their centre (225, 250)
  view->setActiveTool("xscale");
  const std::vector<PEGrip> grips = view->peGrips;
  mouse(QEvent::MouseButtonPress, at(250, 250));
  mouse(QEvent::MouseMove, at(280, 250));
  ASSERT_NE(el("q")->attr("d"), "M 200 250 L 250 250");
  view->setActiveTool("directselect");
  EXPECT_EQ(el("q")->attr("d"), "M 200 250 L 250 250");
  EXPECT_FALSE(view->previewOpen());
  ASSERT_EQ(view->peGrips.size(), grips.size());
  EXPECT_EQ(view->peGrips[1].pos.x, grips[1].pos.x);
  mouse(QEvent::MouseButtonRelease, at(280, 250));
  EXPECT_EQ(steps(), 0u);
}

// Whether a pixel is mostly the accent blue (anti-aliased over white or grey).
bool xformViewAccentish(uint32_t px) {
  const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
  return b > r + 0x30 && b > g + 0x20;
}

TEST_F(XformToolsViewTest, PivotMarkerAndReflectAxisAreDrawn) {
  selectRect();
  view->setActiveTool("xreflect");
  click(at(50, 50), Qt::AltModifier);  // the pivot on empty paper
  ASSERT_EQ(view->xformPivotWorld.x, view->worldFromView({at(50, 50).x(), at(50, 50).y()}).x);
  view->renderNow();
  const double bs = view->backingScale();
  auto on = [&](double x, double y) {
    for (int dy = -1; dy <= 1; ++dy)
      if (xformViewAccentish(view->frameSurface()->getPixel(int(x), int(y) + dy))) return true;
    return false;
  };
  const gfx::Point c = view->cameraMatrix().mapPoint({view->xformPivotWorld.x, view->xformPivotWorld.y});
  // The resting marker: a cross of 5 points each way.
  EXPECT_TRUE(on(c.x + 4 * bs, c.y));
  EXPECT_TRUE(on(c.x - 4 * bs, c.y));
  EXPECT_FALSE(on(c.x + 7 * bs, c.y));
  // During a reflect drag at 0° the dashed axis crosses the whole view.
  mouse(QEvent::MouseButtonPress, at(200, 230));
  mouse(QEvent::MouseMove, at(250, 190));
  mouse(QEvent::MouseMove, at(300, view->xformPivotWorld.y));
  ASSERT_TRUE(view->gestureGhost);
  ASSERT_NEAR(view->xformReflect, 0, 1e-9);
  view->renderNow();
  const int w = view->frameSurface()->width();
  int right = 0, changes = 0;
  bool last = false;
  for (int x = 0; x < w; ++x) {
    const bool here = on(x, c.y);
    if (x < w / 10 && here != last) ++changes;
    if (x > w - w / 10) right += here;
    last = here;
  }
  EXPECT_GT(right, 0) << "to the far edge";
  EXPECT_GE(changes, 4) << "dashed";
  mouse(QEvent::MouseButtonRelease, at(300, view->xformPivotWorld.y));
  EXPECT_EQ(model->undoLabel(), "Reflect");
  undoToLoaded();
}

// Stroked by Cairo (the ghost's pen off), the rotate ghost is stroked only in
// the rows where it, or the pixels under it, changed: a new angle, a frame
// drawn again, the cage hidden mid-drag. Each frame is the frame with the
// ghost stroked whole.
TEST_F(XformToolsViewTest, AGhostStrokedOnlyWhereItChangedIsTheGhostStrokedWhole) {
  view->ghostMove().ghostPen = false;
  selectRect();
  view->setActiveTool("xrotate");
  gfx::Surface* s = view->frameSurface();
  auto pixels = [&] { return vxmFramePixels(*view); };
  // The frame drawn last against the same frame with the ghost stroked whole.
  auto expectWhole = [&](const char* step, bool someRows) {
    SCOPED_TRACE(step);
    const int rows = view->keptFrames().ghostRowsDrawn_;
    const std::vector<uint32_t> kept = pixels();
    view->keptFrames().keptRowsWhole = true;
    view->renderNow();
    view->keptFrames().keptRowsWhole = false;
    EXPECT_TRUE(pixels() == kept);
    if (someRows) {
      EXPECT_GT(rows, 0);
      EXPECT_LT(rows, s->height());
    } else {
      EXPECT_EQ(rows, 0);
    }
  };
  const QPointF a = at(300, 200), b = at(280, 230);
  mouse(QEvent::MouseButtonPress, a);
  mouse(QEvent::MouseMove, at(296, 205));
  mouse(QEvent::MouseMove, at(294, 206));
  ASSERT_TRUE(view->gestureGhost);
  expectWhole("a new angle", true);
  view->renderNow();
  expectWhole("drawn again", false);
  view->setBoundingBoxHidden(true);
  const std::vector<uint32_t> shown = pixels();
  view->renderNow();
  EXPECT_FALSE(pixels() == shown);
  expectWhole("the cage hidden", true);
  mouse(QEvent::MouseButtonRelease, b);
  EXPECT_FALSE(view->gestureGhost);
}

TEST_F(XformToolsViewTest, MeasureSnapsToVerticesOnly) {
  view->setActiveTool("measure");
  std::vector<double> got;
  view->onNativeMeasure = [&](double x0, double y0, double x1, double y1, double, double, double, double) {
    got = {x0, y0, x1, y1};
  };
  const QPointF corner = at(300, 200);
  drag(at(100, 100) + QPointF(5, 5), corner + QPointF(0, 8));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], 100);
  EXPECT_EQ(got[1], 100);
  EXPECT_EQ(got[2], 300);
  EXPECT_EQ(got[3], 200);
  // A vertex inside definitions never attracts; 8.5 points is too far.
  drag(at(20, 20) + QPointF(3, 0), corner + QPointF(0, 8.5));
  EXPECT_GT(got[0], 20.5);
  EXPECT_GT(got[3], 200.5);
}

}  // namespace
