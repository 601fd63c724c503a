// Dragging selected objects: below three view points nothing moves; a move is
// one "Move" step that rewrites geometry (or prepends a translate in the
// parent's units where geometry cannot be rewritten) and undo gives the bytes
// back; Option-drag makes "Duplicate" copies with their links remapped;
// Command snaps the selection's corner to a 10-unit grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "scene/core/attr_batch.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

const char* kMoveCommitDrawing =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="r" x="10" y="10" width="20" height="20" fill="#f00"/>)x"
    R"x(<g id="grp" transform="scale(2)"><rect id="s" x="50" y="5" width="10" height="10" fill="#0f0"/>)x"
    R"x(<rect id="o" data-pdf-oid="7" transform="rotate(30)" x="40" y="0" width="5" height="5"/></g>)x"
    R"x(<rect id="fr" x="10" y="60" width="40" height="30" fill="none" stroke="#000" data-vxm-area-text="#tx"/>)x"
    R"x(<text id="tx" x="12" y="75" data-vxm-area-shape="#fr">A</text></g></svg>)x";

class MoveCommitTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kMoveCommitDrawing, 400, 200);
    loaded = *model->serializeMasterForSave();
    view->setActiveTool("select");
    // These check the commit's arithmetic; snapping has its own tests.
    view->setSmartGuides(false);
    view->setSnapToPoint(false);
    view->onRecordGestureMove = [this](bool copy, double dx, double dy) {
      recorded.push_back((copy ? "copy " : "move ") + std::to_string(std::lround(dx)) + " " + std::to_string(std::lround(dy)));
    };
  }
  // A number attribute; drags go through view points, so the last bits may differ.
  double num(const std::string& id, const char* name) const { return std::stod(attr(id, name)); }
  const svgscene::Node* el(const std::string& id) const { return svgscene::find_element_by_id(*view->scene(), id); }
  std::string attr(const std::string& id, const char* name) const { return el(id)->attr(name); }
  void undoToLoaded() {
    ASSERT_TRUE(model->undo());
    EXPECT_FALSE(model->canUndo());
    EXPECT_EQ(*model->serializeMasterForSave(), loaded);
  }

  std::string loaded;
  std::vector<std::string> recorded;
};

TEST_F(MoveCommitTest, ThresholdThenOneMoveStep) {
  const QPointF p = at(20, 20);
  mouse(QEvent::MouseButtonPress, p);
  mouse(QEvent::MouseMove, p + QPointF(2.9, 0));
  mouse(QEvent::MouseButtonRelease, p + QPointF(2.9, 0));
  EXPECT_FALSE(view->dragMoved);
  EXPECT_FALSE(model->canUndo());
  EXPECT_EQ(view->selection().size(), 1u);

  drag(at(20, 20), at(30, 25));
  EXPECT_NEAR(num("r", "x"), 20, 1e-9);
  EXPECT_NEAR(num("r", "y"), 15, 1e-9);
  EXPECT_EQ(model->undoLabel(), "Move");
  EXPECT_EQ(recorded, std::vector<std::string>{"move 10 5"});
  EXPECT_NE(model->serializeMasterForSave()->find("x=\"" + attr("r", "x") + "\""), std::string::npos);
  undoToLoaded();
}

TEST_F(MoveCommitTest, TransformedParentsAndTransformOnlyElements) {
  // s sits under scale(2): a world move of (10, 0) is 5 of its own units.
  drag(at(110, 20), at(120, 20));
  EXPECT_NEAR(num("s", "x"), 55, 1e-9);
  undoToLoaded();
  // o is moved through its transform only: translate in the parent's units, before rotate(30).
  // (A press there picks its group, the object in the layer.)
  view->applySelectionNids({attr("o", "data-vxm-nid")});
  ASSERT_EQ(view->selection().size(), 1u);
  view->ghostDelta = {10, 4};
  view->captureOrigTransforms();
  view->commitMove();
  EXPECT_EQ(attr("o", "transform"), "translate(5,2) rotate(30)");
  EXPECT_EQ(attr("o", "x"), "40");
  // Moved again, the translate the first move wrote takes the second: one
  // translate, however many moves, each its own step.
  view->ghostDelta = {-4, 6};
  view->captureOrigTransforms();
  view->commitMove();
  EXPECT_EQ(attr("o", "transform"), "translate(3,5) rotate(30)");
  ASSERT_TRUE(model->undo());
  EXPECT_EQ(attr("o", "transform"), "translate(5,2) rotate(30)");
  undoToLoaded();
}

TEST_F(MoveCommitTest, AGroupTakesItsTransformOnlyChildrenAlong) {
  // The group's rect moves by geometry, its transform-only rect by a
  // translate in the group's units: both land (10, 4) further in the world.
  view->applySelectionNids({attr("grp", "data-vxm-nid")});
  ASSERT_EQ(view->selection().size(), 1u);
  view->ghostDelta = {10, 4};
  view->captureOrigTransforms();
  view->commitMove();
  EXPECT_EQ(model->undoLabel(), "Move");
  EXPECT_NEAR(num("s", "x"), 55, 1e-9);
  EXPECT_NEAR(num("s", "y"), 7, 1e-9);
  EXPECT_EQ(attr("o", "transform"), "translate(5,2) rotate(30)");
  EXPECT_EQ(attr("grp", "transform"), "scale(2)");
  undoToLoaded();
}

TEST_F(MoveCommitTest, AreaTextBringsItsFrame) {
  drag(at(30, 62), at(40, 72));  // the frame's stroke
  EXPECT_NEAR(num("fr", "x"), 20, 1e-9);
  EXPECT_NEAR(num("tx", "x"), 22, 1e-9);
  undoToLoaded();
}

TEST_F(MoveCommitTest, OptionDragDuplicatesWithRemappedLinks) {
  click(at(40, 80));  // inside the unfilled frame, away from its grips
  ASSERT_EQ(view->selection().size(), 1u);
  const size_t before = el("layer1")->children.size();
  drag(at(40, 80), at(50, 80), Qt::AltModifier);
  EXPECT_EQ(model->undoLabel(), "Duplicate");
  EXPECT_EQ(recorded, std::vector<std::string>{"copy 10 0"});
  const svgscene::Node* layer = el("layer1");
  // The frame and its text are both copied; only the frame's copy is selected.
  EXPECT_EQ(layer->children.size(), before + 2);
  ASSERT_EQ(view->selection().size(), 1u);
  const svgscene::Node* copy = view->scene()->root().find(view->selection()[0]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->attr("transform"), "translate(10,0)");
  EXPECT_EQ(copy->attr("x"), "10");
  EXPECT_NE(copy->attr("id"), "fr");
  EXPECT_FALSE(copy->attr("data-vxm-nid").empty());  // seeded after the commit
  const svgscene::Node* textCopy = svgscene::find_element_by_id(*view->scene(), copy->attr("data-vxm-area-text").substr(1));
  ASSERT_NE(textCopy, nullptr);
  EXPECT_EQ(textCopy->attr("data-vxm-area-shape"), "#" + copy->attr("id"));
  EXPECT_EQ(attr("fr", "x"), "10");  // the source stays
  undoToLoaded();
}

TEST_F(MoveCommitTest, CommandSnapsTheCornerToTenUnits) {
  // r's corner at (10, 10) dragged by (13, 4) lands on (20, 10).
  drag(at(20, 20), at(33, 24), Qt::ControlModifier);
  EXPECT_NEAR(num("r", "x"), 20, 1e-9);
  EXPECT_NEAR(num("r", "y"), 10, 1e-9);
  undoToLoaded();
}

// The box the grid snaps is measured once per drag, and again for a
// selection that changes under the drag: the rotated "o" then lands on the
// grid, not where r's box would put it.
TEST_F(MoveCommitTest, CommandSnapsTheSelectionOfTheMomentDuringTheDrag) {
  click(at(20, 20));
  mouse(QEvent::MouseButtonPress, at(20, 20), Qt::ControlModifier);
  mouse(QEvent::MouseMove, at(26, 22), Qt::ControlModifier);
  mouse(QEvent::MouseMove, at(33, 24), Qt::ControlModifier);
  ASSERT_TRUE(view->pendingMove && view->dragMoved);
  EXPECT_NEAR(view->ghostDelta.x, 10, 1e-9);
  view->applySelectionNids({el("o")->attr("data-vxm-nid")});
  ASSERT_TRUE(view->pendingMove && view->dragMoved);
  const svgscene::Rect b = view->selectionWorldBBox();
  ASSERT_GT(std::fabs(b.xmin - std::round(b.xmin / 10) * 10), 1);
  mouse(QEvent::MouseMove, at(33, 24), Qt::ControlModifier);
  EXPECT_NEAR(view->ghostDelta.x, 10 * std::round((b.xmin + 13) / 10) - b.xmin, 1e-6);
  EXPECT_NEAR(view->ghostDelta.y, 10 * std::round((b.ymin + 4) / 10) - b.ymin, 1e-6);
  view->pendingMove = view->dragMoved = false;
  mouse(QEvent::MouseButtonRelease, at(33, 24), Qt::ControlModifier);
}

}  // namespace

namespace {

const char* kGuides =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
    R"(<g id="layer1"><title>Layer 1</title><rect x="10" y="10" width="20" height="20"/></g>)"
    R"(<g id="vxm_guides_layer" data-vxm-guides-layer="1"><title>Guides</title>)"
    R"(<line id="gv" data-vxm-guide="v" x1="100" y1="-100000" x2="100" y2="100100"/></g></svg>)";

class GuideDragTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kGuides, 400, 200);
    loaded = *model->serializeMasterForSave();
    view->setActiveTool("select");
    view->onMasterCommit = [this] { ++commits; };
  }
  std::string guideX() const { return svgscene::find_element_by_id(*view->scene(), "gv")->attr("x1"); }
  std::string loaded;
  int commits = 0;
};

TEST_F(GuideDragTest, AGuideDraggedToAnotherWholeCoordinateIsOneMoveGuideStep) {
  drag(at(100, 50), at(130.4, 50));
  EXPECT_EQ(guideX(), "130");
  EXPECT_EQ(model->undoLabel(), "Move Guide");
  EXPECT_EQ(commits, 1);
  EXPECT_FALSE(view->guides().overrides());
  EXPECT_TRUE(view->selection().empty());  // the press took the guide, not the objects
  ASSERT_TRUE(model->undo());
  EXPECT_FALSE(model->canUndo());
  EXPECT_EQ(*model->serializeMasterForSave(), loaded);
}

TEST_F(GuideDragTest, AGuideLetGoOnItsOwnCoordinateWritesNothing) {
  // Past the click distance but back where it started: the same whole number.
  mouse(QEvent::MouseButtonPress, at(100, 50));
  mouse(QEvent::MouseMove, at(140, 50));
  mouse(QEvent::MouseMove, at(100.3, 50));
  mouse(QEvent::MouseButtonRelease, at(100.3, 50));
  EXPECT_EQ(guideX(), "100");
  EXPECT_FALSE(model->canUndo());
  EXPECT_EQ(commits, 0);
  EXPECT_FALSE(view->guides().overrides());
}

}  // namespace

namespace {

// Every road of a move: geometry of each kind, a text with tspans, a use, a
// group under a transform with a transform-only child, a clipped element
// (transform only), an area text with its frame and a user-space gradient
// the moved shape fills with.
const char* kMoveKindsDrawing =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="300" height="200">)x"
    R"x(<defs><linearGradient id="lg" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="50" y2="0">)x"
    R"x(<stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/></linearGradient>)x"
    R"x(<clipPath id="cp"><rect x="0" y="0" width="300" height="200"/></clipPath></defs>)x"
    R"x(<g id="layer1"><title>Layer 1</title>)x"
    R"x(<path id="p" d="M10 10 L40 10 C50 20 50 30 40 40 Z" fill="url(#lg)"/>)x"
    R"x(<rect id="r" x="60" y="10" width="20" height="20" rx="3"/>)x"
    R"x(<circle id="c" cx="100" cy="20" r="8"/><ellipse id="e" cx="130" cy="20" rx="9" ry="5"/>)x"
    R"x(<line id="l" x1="150" y1="10" x2="170" y2="30" stroke="#000"/>)x"
    R"x(<polygon id="pg" points="180,10 200,30 180,30"/>)x"
    R"x(<text id="t" x="10 14" y="60">AB<tspan id="ts" x="30" y="60">C</tspan></text>)x"
    R"x(<use id="u" xlink:href="#r" x="5"/>)x"
    R"x(<g id="grp" transform="scale(2)"><rect id="s" x="50" y="40" width="10" height="10"/>)x"
    R"x(<rect id="o" data-pdf-oid="7" transform="rotate(30)" x="40" y="0" width="5" height="5"/></g>)x"
    R"x(<rect id="k" clip-path="url(#cp)" x="200" y="100" width="10" height="10"/>)x"
    R"x(<rect id="fr" x="10" y="120" width="40" height="30" fill="none" stroke="#000" data-vxm-area-text="#tx"/>)x"
    R"x(<text id="tx" x="12" y="135" data-vxm-area-shape="#fr">A</text></g></svg>)x";

class MoveBatchTest : public VXMToolViewTest {
 protected:
  void SetUp() override { bindDrawing(kMoveKindsDrawing, 600, 400); }
  void TearDown() override { svgscene::detail::g_attr_batching = true; }
  // Commits a move of every object of the layer but the area text (its frame
  // brings it) and answers the saved bytes after it, after undo and after redo.
  std::vector<std::string> moveAll(bool batching) {
    svgscene::detail::g_attr_batching = batching;
    std::vector<std::string> nids;
    for (const char* id : {"p", "r", "c", "e", "l", "pg", "t", "u", "grp", "k", "fr"})
      nids.push_back(svgscene::find_element_by_id(*view->scene(), id)->attr("data-vxm-nid"));
    view->applySelectionNids(nids);
    EXPECT_EQ(view->selection().size(), nids.size());
    view->ghostDelta = {7.25, -3.5};
    view->captureOrigTransforms();
    view->commitMove();
    EXPECT_EQ(model->undoLabel(), "Move");
    const auto& entries = view->scene()->history().entries();
    changesOfMove = entries.empty() ? 0 : entries.back().size();
    std::vector<std::string> out{*model->serializeMasterForSave()};
    EXPECT_TRUE(model->undo());
    out.push_back(*model->serializeMasterForSave());
    EXPECT_TRUE(model->redo());
    out.push_back(*model->serializeMasterForSave());
    EXPECT_TRUE(model->undo());
    return out;
  }
  size_t changesOfMove = 0;
};

TEST_F(MoveBatchTest, OneRecordForTheEditsAndTheBytesOfSingleEdits) {
  const std::string loaded = *model->serializeMasterForSave();
  const std::vector<std::string> single = moveAll(false);
  const size_t singleChanges = changesOfMove;
  const std::vector<std::string> batched = moveAll(true);
  ASSERT_EQ(batched.size(), 3u);
  EXPECT_NE(batched[0], loaded);
  EXPECT_EQ(batched[1], loaded);
  EXPECT_EQ(batched[0], batched[2]);
  EXPECT_EQ(batched, single);
  // The geometry edits are one change; the gradient's copy or shift adds its own.
  EXPECT_GT(singleChanges, 20u);
  EXPECT_LE(changesOfMove, 3u);
  EXPECT_EQ(*model->serializeMasterForSave(), loaded);
}

}  // namespace
