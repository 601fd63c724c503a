// The selection as a whole: its de-duplicated report (repeated while a
// selected element has no id), Select All of the current layer, Deselect All
// and selecting by a criterion the model interprets. None is an undo step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "scene/core/scene.h"

namespace {

const char* kLayer =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g id="layer1"><title>Layer 1</title>)"
    R"(<rect id="a" x="10" y="10" width="20" height="20" fill="#f00"/>)"
    R"(<rect id="b" x="40" y="10" width="20" height="20" fill="#0f0"/>)"
    R"(<rect id="c" x="70" y="10" width="20" height="20" fill="#f00"/></g></svg>)";

class CanvasSelectionTest : public VXMToolViewTest {
 protected:
  void install() {
    view->setActiveTool("select");
    view->onNativeSelectionChanged = [this](const std::vector<std::string>& nids) { reports.push_back(nids); };
  }
  std::string nidText(const char* id) const {
    std::vector<const svgscene::Node*> stack{&view->scene()->root()};
    while (!stack.empty()) {
      const svgscene::Node* n = stack.back();
      stack.pop_back();
      const svgscene::Attr* a = n->is_element() ? n->find_attr("id") : nullptr;
      if (a && a->value == id) {
        const svgscene::Attr* t = n->find_attr("data-vxm-nid");
        return t ? t->value : "";
      }
      for (const auto& c : n->children) stack.push_back(&c);
    }
    return "";
  }
  size_t undoDepth() const { return view->scene()->history().cursor(); }
  std::vector<std::vector<std::string>> reports;
};

TEST_F(CanvasSelectionTest, AReportThatLeftOutAnUnmarkedElementIsRepeatedUntilItHasAnId) {
  bindNewView(kLayer, 400, 200);  // no element carries an id yet
  install();
  click(at(20, 20));
  ASSERT_EQ(view->selection().size(), 1u);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].empty());
  EXPECT_TRUE(view->lastEmitDroppedNid());
  view->emitSelectionChanged();  // dropped before: sent again
  EXPECT_EQ(reports.size(), 2u);

  model->masterSeedUnmarkedNids();
  vxmDrainMainQueue();
  reports.clear();
  view->emitSelectionChanged();
  view->emitSelectionChanged();  // now complete and unchanged: once
  EXPECT_EQ(reports, (std::vector<std::vector<std::string>>{{nidText("a")}}));
  EXPECT_FALSE(view->lastEmitDroppedNid());
}

TEST_F(CanvasSelectionTest, SelectAllTakesTheLayerAndDeselectAllEmptiesItOnce) {
  bindDrawing(kLayer, 400, 200);
  install();
  const size_t depth = undoDepth();
  EXPECT_TRUE(view->menuSelectAll());
  EXPECT_EQ(view->selection().size(), 3u);
  EXPECT_EQ(view->scene()->selection(), view->selection());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (std::vector<std::string>{nidText("a"), nidText("b"), nidText("c")}));

  view->deselectAllSelection();
  EXPECT_TRUE(view->selection().empty());
  EXPECT_TRUE(view->scene()->selection().empty());
  view->deselectAllSelection();  // already empty: no report
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[1].empty());
  EXPECT_EQ(undoDepth(), depth);
}

// The cage of a selection is the ink box of its elements, measured element
// by element: siblings in differently transformed groups taken in turns,
// nested groups, strokes (which reach past the geometry) and a text.
TEST_F(CanvasSelectionTest, TheCageOfASelectionIsTheInkBoxOfItsElements) {
  bindDrawing(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">)svg"
              R"svg(<g id="layer1" transform="translate(5 7)"><title>Layer 1</title>)svg"
              R"svg(<g id="g1" transform="matrix(1.5 0.25 -0.5 1.25 20 10)">)svg"
              R"svg(<rect id="a" x="10" y="10" width="20" height="20" stroke="#000" stroke-width="3"/>)svg"
              R"svg(<circle id="c" cx="60" cy="40" r="9"/></g>)svg"
              R"svg(<g id="g2" transform="rotate(30) scale(0.75 2)">)svg"
              R"svg(<rect id="b" x="100" y="5" width="30" height="10"/>)svg"
              R"svg(<g id="inner" transform="translate(-3 4)"><ellipse id="e" cx="150" cy="30" rx="12" ry="5" stroke="#f00" stroke-width="4"/></g>)svg"
              R"svg(<text id="t" x="120" y="60" font-size="14">Text</text></g>)svg"
              R"svg(<rect id="d" x="300" y="200" width="40" height="30"/></g></svg>)svg",
              800, 600);
  install();
  std::vector<std::string> texts;
  for (const char* id : {"a", "b", "c", "inner", "d", "t", "g1"}) texts.push_back(nidText(id));
  view->applySelectionNids(texts);
  ASSERT_EQ(view->selection().size(), texts.size());
  const svgscene::Rect cage = view->selectionCageBoxWorld();
  ASSERT_FALSE(cage.empty());
  EXPECT_EQ(cage, view->worldInkBBoxOf(view->selection()));
  // Each element alone too, measured while the rest stay kept.
  for (uint64_t nid : std::vector<uint64_t>(view->selection())) {
    view->applySelectionNids({view->scene()->find(nid)->attr("data-vxm-nid")});
    EXPECT_EQ(view->selectionCageBoxWorld(), view->worldInkBBoxOf({nid})) << nid;
  }
}

TEST_F(CanvasSelectionTest, SelectAllOfAnEmptyLayerKeepsTheSelection) {
  bindDrawing(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
              R"(<g id="l1"><title>One</title><rect x="10" y="10" width="20" height="20"/><rect x="40" y="10" width="20" height="20"/></g>)"
              R"(<g id="l2"><title>Two</title></g></svg>)",
              400, 200);
  install();
  click(at(20, 20));
  ASSERT_EQ(view->selection().size(), 1u);
  const size_t before = reports.size();
  view->selectAllInLayer();  // the current layer is the empty top one
  EXPECT_EQ(view->selection().size(), 1u);
  EXPECT_EQ(reports.size(), before);
}

TEST_F(CanvasSelectionTest, SelectByCriterionStartsFromTheSelectionAndAnswersTheCount) {
  bindNewView(kLayer, 400, 200);  // unmarked: the criterion gives ids first
  install();
  EXPECT_EQ(view->selectByCriterion(""), -1);
  EXPECT_EQ(view->selectByCriterion("fill"), -1);  // no reference element
  EXPECT_TRUE(view->selection().empty());

  click(at(20, 20));
  EXPECT_EQ(view->selectByCriterion("fill"), 2);
  EXPECT_EQ(reports.back(), (std::vector<std::string>{nidText("a"), nidText("c")}));
  EXPECT_EQ(view->selectByCriterion("inverse"), 1);
  EXPECT_EQ(reports.back(), std::vector<std::string>{nidText("b")});
  EXPECT_EQ(view->selectByCriterion("no such criterion"), -1);
  EXPECT_EQ(view->selection().size(), 1u);  // a refused criterion changes nothing
}

TEST_F(CanvasSelectionTest, OutsideSceneModeNothingIsSelected) {
  bindDrawing(kLayer, 400, 200);
  install();
  view->setSceneMode(false);
  EXPECT_FALSE(view->menuSelectAll());
  EXPECT_EQ(view->selectByCriterion("fill"), -1);
  EXPECT_TRUE(view->selection().empty());
  EXPECT_TRUE(reports.empty());
}

}  // namespace
