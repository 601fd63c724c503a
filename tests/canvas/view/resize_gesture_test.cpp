// Resizing the selection by its handles: the e handle alone, with Shift and
// with Option, each one "Scale" step that rewrites geometry (undo gives the
// bytes back) and is recorded for Transform Again; an edge dragged onto the
// opposite one leaves no step; shapes show the ghost while texts and images
// preview live; a rotated element gets the matrix prepended; copies; an area
// text is reflowed into its new box as one "Text" step. A rotate ring turns
// the selection about its box's centre as one "transform" step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "canvas/core/resize.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/render/renderer.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/transform.h"
#include "scene/structure/symbols.h"
#include "tests/support/drawing_difference.h"

namespace {

const char* kShapes =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="r" x="10" y="10" width="100" height="50" fill="#f00"/>)x"
    R"x(<rect id="rot" transform="rotate(45)" x="150" y="0" width="20" height="20"/>)x"
    R"x(<image id="img" x="200" y="120" width="40" height="40" href="missing.png"/>)x"
    R"x(<text id="tx" x="20" y="150" font-size="20">Hi</text>)x"
    R"x(<rect id="sq" x="300" y="100" width="40" height="40" transform="translate(5,0)"/>)x"
    R"x(<rect id="frame" x="300" y="20" width="50" height="30" fill="none" data-vxm-area-text="#area"/>)x"
    R"x(<text id="area" x="300" y="20" font-size="10" data-vxm-area="50,30" data-vxm-area-shape="#frame">A)x"
    R"x(</text></g></svg>)x";

class ResizeGestureTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kShapes, 800, 400);
    loaded = *model->serializeMasterForSave();
    view->setActiveTool("select");
    view->onRecordGestureTransform = [this](const std::string& kind, const std::string&, bool copy, double sx,
                                            double sy, double, double ax, double ay, double fx, double fy) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s %d %.0f %.0f %.1f %.1f %.2f %.2f", kind.c_str(), int(copy), sx, sy, ax, ay,
                    fx, fy);
      recorded.push_back(buf);
    };
  }
  const svgscene::Node* el(const char* id) const { return svgscene::find_element_by_id(*view->scene(), id); }
  double num(const char* id, const char* name) const { return std::stod(el(id)->attr(name)); }
  void select(const char* id) { view->applySelectionNids({el(id)->attr("data-vxm-nid")}); }
  // The view point of a handle of the selection's cage ("e", "nw", ...).
  QPointF grip(const std::string& dir) const {
    const svgscene::Rect b = view->selectionWorldBBox();
    const double x = dir.find('w') != std::string::npos   ? b.xmin
                     : dir.find('e') != std::string::npos ? b.xmax
                                                          : (b.xmin + b.xmax) / 2;
    const double y = dir.find('n') != std::string::npos   ? b.ymin
                     : dir.find('s') != std::string::npos ? b.ymax
                                                          : (b.ymin + b.ymax) / 2;
    return at(x, y);
  }
  void undoToLoaded() {
    ASSERT_TRUE(model->undo());
    EXPECT_FALSE(model->canUndo());
    EXPECT_EQ(*model->serializeMasterForSave(), loaded);
  }

  std::string loaded;
  std::vector<std::string> recorded;
};

TEST_F(ResizeGestureTest, TheEastHandleAloneWithShiftAndWithOption) {
  struct Case {
    const char* what;
    Qt::KeyboardModifiers mods;
    double x, y, width, height;
    const char* record;
  } cases[] = {
      {"plain: the west side stays", Qt::NoModifier, 10, 10, 150, 50, "scale 0 150 100 10.0 10.0 0.00 0.00"},
      {"Shift: both factors", Qt::ShiftModifier, 10, 10, 150, 75, "scale 0 150 150 10.0 10.0 0.00 0.00"},
      {"Option: about the centre", Qt::AltModifier, -40, 10, 200, 50, "scale 0 200 100 60.0 35.0 0.50 0.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorded.clear();
    select("r");
    const QPointF from = grip("e");
    drag(from, {from.x() + (at(160, 0).x() - at(110, 0).x()), from.y()}, c.mods);
    EXPECT_EQ(model->undoLabel(), "Scale");
    EXPECT_NEAR(num("r", "x"), c.x, 1e-6);
    EXPECT_NEAR(num("r", "y"), c.y, 1e-6);
    EXPECT_NEAR(num("r", "width"), c.width, 1e-6);
    EXPECT_NEAR(num("r", "height"), c.height, 1e-6);
    EXPECT_FALSE(el("r")->find_attr("transform"));
    EXPECT_EQ(recorded, std::vector<std::string>{c.record});
    EXPECT_FALSE(view->resizing);
    undoToLoaded();
  }
}

// The handle's scale takes along the user-space gradient a shape paints
// with, wherever it is named (its style, an ancestor): each point of the
// shape keeps its colour.
TEST_F(ResizeGestureTest, UserSpaceGradientsFollowTheHandlesScale) {
  struct Case {
    const char* what;
    const char* group;
    const char* rect;
  } cases[] = {
      {"named by the style", "<g id=\"p\">", "<rect id=\"r\" x=\"10\" y=\"10\" width=\"100\" height=\"50\" style=\"fill:url(#g)\"/>"},
      {"named by an ancestor", "<g id=\"p\" fill=\"url(#g)\">", "<rect id=\"r\" x=\"10\" y=\"10\" width=\"100\" height=\"50\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bindDrawing(std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><defs>)x"
                            R"x(<linearGradient id="g" gradientUnits="userSpaceOnUse" x1="10" y1="0" x2="110" y2="0">)x"
                            R"x(<stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/>)x"
                            R"x(</linearGradient></defs><g id="layer1"><title>Layer 1</title>)x") +
                    c.group + c.rect + "</g></g></svg>",
                800, 400);
    view->setActiveTool("select");
    select("r");
    const QPointF from = grip("e");
    drag(from, {from.x() + (at(210, 0).x() - at(110, 0).x()), from.y()});
    ASSERT_EQ(model->undoLabel(), "Scale");
    EXPECT_NEAR(num("r", "width"), 200, 1e-6);
    // The gradient's far end now lies on the shape's far side (x 210).
    const svgscene::Node* g = el("g");
    ASSERT_TRUE(g);
    const svgscene::Mat3 m = svgscene::parse_transform(g->attr("gradientTransform"));
    EXPECT_NEAR(m.a * 110 + m.e, 210, 1e-6) << g->attr("gradientTransform");
    EXPECT_NEAR(m.a * 10 + m.e, 10, 1e-6) << g->attr("gradientTransform");
  }
}

// A rotated selection is not snapped to the grid: the answer follows the
// selection turned by an edit between two drags of the same selection, and
// another selection.
TEST_F(ResizeGestureTest, TheGridSnapFollowsTheSelectionTurnedBetweenDrags) {
  view->setSnapConfigEnabled(true, 10, 0);
  // The right edge where the east grip's drag by 43 world units puts it.
  auto rightEdgeAfterDrag = [&](const char* id) {
    select(id);
    const QPointF from = grip("e");
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, {from.x() + (at(153, 0).x() - at(110, 0).x()), from.y()});
    EXPECT_TRUE(view->resizing);
    const svgscene::Rect b = view->gestureBaseBox;
    const double edge = view->curAX + view->curSx * (b.xmax - view->curAX);
    mouse(QEvent::MouseButtonRelease, from);
    if (model->canUndo()) {
      EXPECT_TRUE(model->undo());
    }
    return edge;
  };
  auto onGrid = [](double x) { return std::fabs(x / 10 - std::round(x / 10)) < 1e-6; };
  EXPECT_TRUE(onGrid(rightEdgeAfterDrag("r")));
  EXPECT_FALSE(onGrid(rightEdgeAfterDrag("rot")));
  EXPECT_TRUE(onGrid(rightEdgeAfterDrag("r")));
  svgscene::Scene& scene = *model->masterScene();
  svgscene::Transaction tx = scene.begin("Turn");
  tx.set_attr(el("r")->nid, "transform", std::string("rotate(30 60 35)"));
  scene.commit(tx);
  vxmDrainMainQueue();
  EXPECT_FALSE(onGrid(rightEdgeAfterDrag("r")));
}

TEST_F(ResizeGestureTest, AnEdgeDraggedOntoTheOppositeOneLeavesNoStep) {
  select("r");
  const QPointF w = grip("w"), e = grip("e");
  mouse(QEvent::MouseButtonPress, w);
  mouse(QEvent::MouseMove, {(w.x() + e.x()) / 2, w.y()});
  mouse(QEvent::MouseMove, e);
  EXPECT_EQ(view->curSx, 0);  // the ghost may show it flat
  EXPECT_TRUE(view->gestureGhost);
  mouse(QEvent::MouseButtonRelease, e);
  EXPECT_FALSE(model->canUndo());
  EXPECT_EQ(*model->serializeMasterForSave(), loaded);
  EXPECT_TRUE(recorded.empty());
  // A handle pressed and let go where it was is no step either.
  click(grip("e"));
  EXPECT_FALSE(model->canUndo());
}

TEST_F(ResizeGestureTest, ShapesShowTheGhostTextsAndImagesPreviewLive) {
  // The steps are driven as the press arms them: the cage boxes of texts and
  // images come with the text boxes of the selection.
  struct Case {
    const char* id;
    bool live;
  } cases[] = {{"r", false}, {"tx", true}, {"img", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    select(c.id);
    const std::string before = el(c.id)->attr("transform");
    view->captureOrigTransforms();
    view->gestureBaseBox = view->gestureBaseInk = {0, 0, 100, 100};
    view->downWorld = {100, 50};
    view->resizeDir = "e";
    view->resizing = true;
    view->updateResizeToWorld(150, 50, false, false);
    EXPECT_EQ(view->gestureGhost, !c.live);
    EXPECT_EQ(view->previewOpen(), c.live);
    // A live preview scales the real element (its transform only); the ghost leaves it.
    EXPECT_EQ(el(c.id)->attr("transform"), c.live ? "matrix(1.5,0,0,1,0,0)" + (before.empty() ? "" : " " + before)
                                                  : before);
    EXPECT_FALSE(model->canUndo());  // a preview is no step
    view->finishResize();
    EXPECT_FALSE(view->previewOpen());
    EXPECT_EQ(model->undoLabel(), "Scale");
    EXPECT_EQ(recorded.back(), "scale 0 150 100 0.0 0.0 0.00 0.00");
    undoToLoaded();
    EXPECT_EQ(el(c.id)->attr("transform"), before);
  }
  // Held still long enough, a shape's drag is live too.
  select("r");
  view->captureOrigTransforms();
  view->holdLiveResizeArmed = true;
  view->resizing = true;
  view->updateResizeToWorld(150, 50, false, false);
  EXPECT_TRUE(view->previewOpen());
  view->finishResize();
  EXPECT_FALSE(view->holdLiveResizeArmed);
  undoToLoaded();
}

TEST_F(ResizeGestureTest, RotatedElementsGetTheMatrixAndCopiesAreScaledInOneStep) {
  select("rot");
  view->captureOrigTransforms();
  view->curSx = view->curSy = 2;
  view->curAX = 10;
  view->curAY = 20;
  view->commitResize(false);
  EXPECT_EQ(model->undoLabel(), "Scale");
  EXPECT_EQ(el("rot")->attr("transform"), "matrix(2,0,0,2,-10,-20) rotate(45)");
  EXPECT_EQ(el("rot")->attr("x"), "150");
  undoToLoaded();

  select("r");
  view->captureOrigTransforms();
  const size_t count = el("layer1")->children.size();
  view->commitResize(true);
  EXPECT_EQ(model->undoLabel(), "Scale");
  EXPECT_EQ(el("layer1")->children.size(), count + 1);
  EXPECT_EQ(el("r")->attr("width"), "100");  // the source stays
  ASSERT_EQ(view->selection().size(), 1u);
  const svgscene::Node* copy = view->scene()->root().find(view->selection()[0]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->attr("transform"), "matrix(2,0,0,2,-10,-20)");
  undoToLoaded();
}

TEST_F(ResizeGestureTest, FlatOrNonFiniteScalesCommitNothing) {
  select("r");
  view->captureOrigTransforms();
  for (VXMResizeScale s : {VXMResizeScale{0, 1, 10, 10}, VXMResizeScale{1, 0, 10, 10},
                           VXMResizeScale{std::nan(""), 1, 10, 10}, VXMResizeScale{2, 2, INFINITY, 0}}) {
    view->curSx = s.sx;
    view->curSy = s.sy;
    view->curAX = s.ax;
    view->curAY = s.ay;
    view->commitResize(false);
    view->commitResize(true);
  }
  EXPECT_FALSE(model->canUndo());
  EXPECT_EQ(*model->serializeMasterForSave(), loaded);
}

TEST_F(ResizeGestureTest, AnAreaTextIsReflowedIntoItsNewBoxAsOneTextStep) {
  select("area");
  view->captureOrigTransforms();
  view->curSx = 2;
  view->curSy = 1;
  view->curAX = 300;
  view->curAY = 20;
  view->commitResize(false);
  EXPECT_EQ(model->undoLabel(), "Text");
  const std::string area = el("area")->attr("data-vxm-area");
  EXPECT_NEAR(std::stod(area), 100, 1e-9);
  EXPECT_NEAR(std::stod(area.substr(area.find(',') + 1)), 30, 1e-9);
  EXPECT_EQ(el("area")->attr("font-size"), "10");  // the glyphs keep their size
  EXPECT_FALSE(el("area")->find_attr("transform"));
  EXPECT_NEAR(num("frame", "width"), 99, 1e-9);  // the frame rect sits half a unit inside
  undoToLoaded();
}

TEST_F(ResizeGestureTest, TheSeRingDraggedOntoTheSwCornerIsAQuarterTurn) {
  select("sq");  // world box 305..345 × 100..140 under its translate
  const svgscene::Rect b = view->selectionWorldBBox();
  ASSERT_NEAR(b.xmin, 305, 1e-9);
  const QPointF se = at(b.xmax, b.ymax);
  std::string dir;
  ASSERT_EQ(view->gripHitAtView({se.x() + 8, se.y() + 8}, &dir), 2);
  const QPointF sw = at(b.xmin, b.ymax);
  mouse(QEvent::MouseButtonPress, {se.x() + 8, se.y() + 8});
  mouse(QEvent::MouseMove, {(se.x() + sw.x()) / 2, se.y() + 30});
  EXPECT_TRUE(view->gestureGhost);
  mouse(QEvent::MouseMove, sw);
  EXPECT_NEAR(view->curAngle, 90, 1e-6);
  EXPECT_EQ(el("sq")->attr("transform"), "translate(5,0)");  // only the ghost while dragging
  mouse(QEvent::MouseButtonRelease, sw);
  EXPECT_EQ(model->undoLabel(), "transform");
  EXPECT_EQ(el("sq")->attr("transform"), "rotate(90 325 120) translate(5,0)");
  EXPECT_EQ(el("sq")->attr("x"), "300");  // geometry stays
  EXPECT_EQ(recorded, std::vector<std::string>{"rotate 0 100 100 325.0 120.0 0.50 0.50"});
  EXPECT_FALSE(view->rotating);
  undoToLoaded();
  // Let go where it began: no step.
  mouse(QEvent::MouseButtonPress, {se.x() + 8, se.y() + 8});
  mouse(QEvent::MouseMove, {se.x() + 20, se.y() + 20});
  mouse(QEvent::MouseButtonRelease, {se.x() + 8, se.y() + 8});
  EXPECT_FALSE(model->canUndo());
}

TEST_F(ResizeGestureTest, RotatedCopiesAndAreaTextWithItsFrame) {
  select("area");
  view->captureOrigTransforms();
  view->curAngle = 30;
  view->rotCx = 50;
  view->rotCy = 20;
  view->commitRotate(false);
  EXPECT_EQ(model->undoLabel(), "transform");
  EXPECT_EQ(el("area")->attr("transform"), "rotate(30 50 20)");
  EXPECT_EQ(el("frame")->attr("transform"), "rotate(30 50 20)");  // the frame turns with its text
  undoToLoaded();

  select("sq");
  view->captureOrigTransforms();
  const size_t count = el("layer1")->children.size();
  view->commitRotate(true);
  EXPECT_EQ(model->undoLabel(), "Rotate");
  EXPECT_EQ(el("layer1")->children.size(), count + 1);
  EXPECT_EQ(el("sq")->attr("transform"), "translate(5,0)");
  const svgscene::Node* copy = view->scene()->root().find(view->selection().at(0));
  EXPECT_EQ(copy->attr("transform"), "rotate(30 50 20) translate(5,0)");
  undoToLoaded();
}

}  // namespace

// Placed and linked images take the handles shapes take: clicked, their
// cage shows its grips; a drag at a corner scales them, at a ring turns
// them, each one step; the shear tool skews them.
TEST_F(ResizeGestureTest, ImagesScaleAndTurnByTheirHandles) {
  for (const char* href : {"missing.png", "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="}) {
    SCOPED_TRACE(href);
    bindDrawing(std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )x"
                            R"x(xmlns:se="http://svg-edit.googlecode.com" width="400" height="200"><g id="layer1">)x"
                            R"x(<title>Layer 1</title><image id="img" x="100" y="50" width="100" height="60" )x"
                            R"x(preserveAspectRatio="none" se:link-href="/tmp/photo.png" xlink:href=")x") +
                    href + R"x("/></g></svg>)x",
                800, 400);
    view->setActiveTool("select");
    click(at(150, 80));
    ASSERT_EQ(view->selection().size(), 1u);
    view->renderNow();
    EXPECT_TRUE(view->selCageGripsVisible());
    const svgscene::Rect cage = view->selectionCageBoxWorld();
    EXPECT_DOUBLE_EQ(cage.xmin, 100);
    EXPECT_DOUBLE_EQ(cage.ymax, 110);
    std::string dir;
    EXPECT_EQ(view->gripHitAtView({at(200, 110).x(), at(200, 110).y()}, &dir), 1);
    EXPECT_EQ(dir, "se");
    drag(at(200, 110), at(250, 140));
    EXPECT_EQ(model->undoLabel(), "Scale");
    const svgscene::Rect scaled = view->selectionWorldBBox();
    EXPECT_NEAR(scaled.xmax, 250, 0.01);
    EXPECT_NEAR(scaled.ymax, 140, 0.01);
    // The ring beyond a corner turns it.
    const QPointF ring = at(250, 140) + QPointF(8, 8);
    EXPECT_EQ(view->gripHitAtView({ring.x(), ring.y()}, &dir), 2);
    drag(ring, ring + QPointF(-30, 30));
    EXPECT_EQ(model->undoLabel(), "transform");
    EXPECT_EQ(el("img")->attr("transform").rfind("rotate(", 0), 0u);
    // The shear tool skews it about its box's centre.
    const std::string turned = el("img")->attr("transform");
    view->setActiveTool("xshear");
    drag(at(175, 60), at(215, 60));
    EXPECT_NE(el("img")->attr("transform"), turned);
    view->setActiveTool("select");
  }
}

// Scaled unevenly by a handle, a group rewritten in part scales as a whole:
// its stroked member, which keeps the scale in its transform (its stroke
// would be misdrawn rewritten), takes it as well as the plain one's geometry.
TEST_F(ResizeGestureTest, AGroupRewrittenInPartScalesAsAWholeByTheHandle) {
  bindDrawing(R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)x"
              R"x(<title>Layer 1</title><g id="g"><rect id="plain" x="10" y="10" width="50" height="50"/>)x"
              R"x(<rect id="stroked" x="60" y="10" width="50" height="50" fill="none" stroke="#000"/></g></g></svg>)x",
              800, 400);
  loaded = *model->serializeMasterForSave();
  view->setActiveTool("select");
  select("g");
  const svgscene::Rect before = view->selectionWorldBBox();
  const QPointF from = grip("e");
  drag(from, {from.x() + (at(before.xmax + (before.xmax - before.xmin) / 2, 0).x() - at(before.xmax, 0).x()),
              from.y()});
  ASSERT_EQ(model->undoLabel(), "Scale");
  const svgscene::Mat3 t = svgscene::parse_transform(el("stroked")->attr("transform"));
  EXPECT_NEAR(t.a, 1.5, 1e-6);
  EXPECT_NEAR(t.d, 1, 1e-6);
  EXPECT_EQ(el("stroked")->attr("width"), "50");
  EXPECT_FALSE(el("plain")->find_attr("transform"));
  EXPECT_NEAR(num("plain", "width"), 75, 1e-6);
  // Both stand where the scale of the whole group puts them.
  EXPECT_NEAR(t.apply(110, 10).x, before.xmin + 1.5 * (110 - before.xmin), 1e-6);
  EXPECT_NEAR(num("plain", "x"), before.xmin + 1.5 * (10 - before.xmin), 1e-6);
  undoToLoaded();
}

namespace {

// The share of pixels of a 400 x 200 draw where two drawings differ.
double differingShare(const std::string& a, const std::string& b) { return test::differing_share(a, b, 400, 200); }

}  // namespace

// A text on a path resized with its path by a handle: the live preview
// while the handle is dragged draws what the drop commits, and both draw as
// the scale made by hand (the layer in a group of the scale): the glyphs
// scaled with the path, not laid along a path scaled twice. The rotate
// ring's and the shear tool's drops turn and shear it once too.
TEST_F(ResizeGestureTest, ATextOnAPathTakesTheHandlesTransformOnceInThePreviewAndTheDrop) {
  const std::string head =
      R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="400" )x"
      R"x(height="200">)x";
  const std::string layer =
      R"x(<g id="layer1"><title>Layer 1</title><path id="p" d="M20 120C60 60 120 60 180 120" fill="none" )x"
      R"x(stroke="gray"/><text id="t" font-size="30" font-family="DejaVu Sans"><textPath xlink:href="#p">WWWWWW)x"
      R"x(</textPath></text></g>)x";
  bindDrawing(head + layer + "</svg>", 800, 400);
  view->setActiveTool("select");
  view->applySelectionNids({el("p")->attr("data-vxm-nid"), el("t")->attr("data-vxm-nid")});
  const svgscene::Rect box = view->selectionWorldBBox();
  ASSERT_FALSE(box.empty());
  // Half as wide again and half as tall again, about the box's top left.
  const QPointF from = grip("se");
  const QPointF to = at(box.xmin + 1.5 * box.width(), box.ymin + 1.5 * box.height());
  mouse(QEvent::MouseButtonPress, from);
  view->holdLiveResizeArmed = true;  // held still: the drag previews live
  mouse(QEvent::MouseMove, to);
  ASSERT_TRUE(view->previewOpen());
  const std::string previewed = svgscene::serialize_document(view->scene()->root());
  mouse(QEvent::MouseButtonRelease, to);
  ASSERT_EQ(model->undoLabel(), "Scale");
  const std::string committed = *model->serializeMasterForSave();
  const svgscene::Mat3 m = svgscene::Mat3::translate(box.xmin, box.ymin) * svgscene::Mat3::scale(1.5, 1.5) *
                           svgscene::Mat3::translate(-box.xmin, -box.ymin);
  const std::string byHand = head + "<g transform=\"" + svgscene::matrix_to_attr(m) + "\">" + layer + "</g></svg>";
  EXPECT_LT(differingShare(previewed, committed), 0.002) << previewed << "\n" << committed;
  EXPECT_LT(differingShare(committed, byHand), 0.002) << committed << "\n" << byHand;
  // (The scale moves the text: the pictures compared are not the source's.)
  EXPECT_GT(differingShare(committed, head + layer + "</svg>"), 0.01);

  // The rotate ring's drop: a turn about the box's centre turns the text
  // with its path once.
  ASSERT_TRUE(model->undo());
  view->applySelectionNids({el("p")->attr("data-vxm-nid"), el("t")->attr("data-vxm-nid")});
  view->captureOrigTransforms();
  view->curAngle = 30;
  view->rotCx = 100;
  view->rotCy = 90;
  view->finishRotate();
  ASSERT_EQ(model->undoLabel(), "transform");
  const std::string turned = *model->serializeMasterForSave();
  const std::string turnedByHand = head + "<g transform=\"rotate(30 100 90)\">" + layer + "</g></svg>";
  EXPECT_LT(differingShare(turned, turnedByHand), 0.002) << turned << "\n" << turnedByHand;

  // The shear tool's drop, about (100, 90).
  ASSERT_TRUE(model->undo());
  view->applySelectionNids({el("p")->attr("data-vxm-nid"), el("t")->attr("data-vxm-nid")});
  view->captureOrigTransforms();
  view->xformShear = 20;
  view->xformPivotWorld = {100, 90};
  view->commitShear(false);
  const std::string sheared = *model->serializeMasterForSave();
  const std::string shearedByHand =
      head + "<g transform=\"translate(100 90) skewX(20) translate(-100 -90)\">" + layer + "</g></svg>";
  EXPECT_LT(differingShare(sheared, shearedByHand), 0.002) << sheared << "\n" << shearedByHand;
  EXPECT_GT(differingShare(sheared, head + layer + "</svg>"), 0.01);
  EXPECT_GT(differingShare(turned, head + layer + "</svg>"), 0.01);
}

// An element turning about a transform-origin (its own box's, a point in px,
// a style's transform) turns by the ring, and shears by the transform tools,
// as the same edit made by hand draws it: the world matrix it is drawn with
// becomes the edit's times the one it had.
TEST_F(ResizeGestureTest, TheRingAndTheToolsTransformAnElementWithATransformOriginAsDrawn) {
  const char* bodies[] = {
      R"x(<rect id="o" x="10" y="10" width="40" height="20" style="transform-origin:center;transform-box:fill-box" transform="rotate(45)"/>)x",
      R"x(<rect id="o" x="10" y="10" width="40" height="20" transform-origin="30 20" transform="scale(1.5)"/>)x",
      R"x(<rect id="o" x="10" y="10" width="40" height="20" style="transform:rotate(20deg);transform-origin:50px 0"/>)x",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    bindDrawing(std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200"><g id="layer1">)x") +
                    body + "</g></svg>",
                800, 400);
    const uint64_t nid = el("o")->nid;
    const svgscene::Mat3 before = svgscene::drawn_world_transform(*view->scene(), nid);
    auto drawnAs = [&](const svgscene::Mat3& edit) {
      const svgscene::Mat3 want = edit * before;
      const svgscene::Mat3 got = svgscene::drawn_world_transform(*view->scene(), nid);
      // (matrices are written to four places)
      for (const svgscene::Point p : {svgscene::Point{10, 10}, svgscene::Point{50, 30}}) {
        EXPECT_NEAR(got.apply(p).x, want.apply(p).x, 5e-3);
        EXPECT_NEAR(got.apply(p).y, want.apply(p).y, 5e-3);
      }
    };
    select("o");
    view->captureOrigTransforms();
    view->curAngle = 90;
    view->rotCx = 60;
    view->rotCy = 40;
    view->commitRotate(false);
    ASSERT_EQ(model->undoLabel(), "transform");
    drawnAs(svgscene::Mat3::rotate_about(90, 60, 40));
    ASSERT_TRUE(model->undo());

    view->captureOrigTransforms();
    const svgscene::Mat3 shear = svgscene::Mat3::translate(60, 40) * svgscene::Mat3::skew_x(20) *
                                 svgscene::Mat3::translate(-60, -40);
    view->commitPivotTransform(shear, false, "Shear", "Transform", "shear", 20);
    ASSERT_EQ(model->undoLabel(), "Transform");
    drawnAs(shear);
  }
}
