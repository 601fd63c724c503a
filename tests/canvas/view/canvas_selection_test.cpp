// The selection as a whole: its de-duplicated report (repeated while a
// selected element has no id), Select All of the current layer, Deselect All
// and selecting by a criterion the model interprets. None is an undo step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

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

// Past 400 elements the outline is drawn by boxes, and the outline and the
// cage share each shape's geometry box: an edit of a shape's geometry moves
// both, and the cage stays the ink box of the elements.
TEST_F(CanvasSelectionTest, ManyShapesOutlineAndCageFollowAnEditedGeometry) {
  std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="600" height="400">)"
                    R"(<g id="layer1" data-vxm-color="#0F0"><title>Layer 1</title>)";
  for (int i = 0; i < 450; ++i)
    doc += "<rect x=\"" + std::to_string(10 + (i % 30) * 12) + "\" y=\"" + std::to_string(10 + (i / 30) * 12) +
           R"(" width="8" height="8" fill="#ccc" stroke="#000" stroke-width="1"/>)";
  doc += R"(<rect id="big" x="390" y="250" width="20" height="20" fill="#ccc" stroke="#000" stroke-width="6"/>)";
  doc += "</g></svg>";
  bindDrawing(doc, 900, 600);
  install();
  auto green = [&](double x, double y) {
    const gfx::Point d = view->cameraMatrix().mapPoint({x, y});
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const uint32_t p = view->frameSurface()->getPixel(int(d.x) + dx, int(d.y) + dy);
        if (((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) > 0xB0 && (p & 0xFF) < 0x40) return true;
      }
    return false;
  };
  ASSERT_TRUE(view->menuSelectAll());
  ASSERT_EQ(view->selection().size(), 451u);
  view->renderNow();
  const svgscene::Rect before = view->selectionCageBoxWorld();
  EXPECT_EQ(before, view->worldInkBBoxOf(view->selection()));
  EXPECT_DOUBLE_EQ(before.xmax, 413);  // the big rect's right edge and half its stroke
  EXPECT_TRUE(green(410, 260));
  EXPECT_FALSE(green(560, 260));

  svgscene::Scene& scene = *model->masterScene();
  svgscene::Transaction tx = scene.begin("Edit");
  tx.set_attr(svgscene::find_element_by_id(scene, "big")->nid, "width", std::string("170"));
  scene.commit(tx);
  vxmDrainMainQueue();
  view->renderNow();
  ASSERT_EQ(view->selection().size(), 451u);
  const svgscene::Rect after = view->selectionCageBoxWorld();
  EXPECT_EQ(after, view->worldInkBBoxOf(view->selection()));
  EXPECT_DOUBLE_EQ(after.xmax, 563);
  EXPECT_TRUE(green(560, 260));
}

// A selection large enough to be outlined by boxes takes each element's world
// matrix from the outline's walk and measures its shapes on several threads:
// through groups, nested groups and the elements' own transforms, the cage
// stays the ink box of the elements, for the whole selection and for each
// element measured with it.
TEST_F(CanvasSelectionTest, ALargeSelectionsCageIsTheInkBoxOfItsElementsThroughTheirTransforms) {
  std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="900" height="700">)"
                    R"x(<g id="layer1" transform="translate(5 -7)"><title>Layer 1</title>)x";
  const char* groups[] = {"matrix(1.5 0.25 -0.5 1.25 20 10)", "rotate(30) scale(0.75 2)", "translate(400 300)"};
  for (int g = 0; g < 3; ++g) {
    doc += std::string("<g transform=\"") + groups[g] + "\">";
    for (int i = 0; i < 180; ++i) {
      if (i == 80) doc += R"x(<g transform="skewX(12) translate(-30 4)">)x";
      const std::string pos = std::to_string(10 + (i % 16) * 15) + "\" y=\"" + std::to_string(10 + (i / 16) * 15);
      doc += i % 3 == 0 ? "<rect x=\"" + pos + "\" width=\"9\" height=\"6\" transform=\"rotate(" + std::to_string(i) +
                              ")\" stroke=\"#000\" stroke-width=\"" + std::to_string(1 + i % 5) + "\"/>"
                        : "<rect x=\"" + pos + "\" width=\"7\" height=\"11\"/>";
    }
    doc += "</g></g>";
  }
  doc += "</g></svg>";
  bindDrawing(doc, 900, 700);
  install();
  ASSERT_TRUE(view->menuSelectAll());  // gives the elements their ids
  // Every rect, so that each has its own share of the cage.
  std::vector<std::string> texts;
  std::vector<const svgscene::Node*> stack{&view->scene()->root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && n->name == "rect" && n->has_attr("data-vxm-nid")) texts.push_back(n->attr("data-vxm-nid"));
    for (const auto& c : n->children) stack.push_back(&c);
  }
  ASSERT_EQ(texts.size(), 540u);
  view->applySelectionNids(texts);
  const std::vector<uint64_t> all = view->selection();
  ASSERT_EQ(all.size(), 540u);
  EXPECT_EQ(view->selectionCageBoxWorld(), view->worldInkBBoxOf(all));
  for (size_t i = 0; i < all.size(); i += 7) {
    view->applySelectionNids({texts[i]});
    EXPECT_EQ(view->selectionCageBoxWorld(), view->worldInkBBoxOf({all[i]})) << i;
  }
  view->applySelectionNids(texts);
  EXPECT_EQ(view->selectionCageBoxWorld(), view->worldInkBBoxOf(all));
}

// Selected groups are measured side by side on the tile threads: through
// their own and their parents' transforms, nested groups, strokes that reach
// past the geometry and a group holding a text (measured on the calling
// thread), the cage stays the ink box of the groups, whole and one by one.
TEST_F(CanvasSelectionTest, TheCageOfManySelectedGroupsIsTheirInkBox) {
  std::string doc = R"(<svg xmlns="http://www.w3.org/2000/svg" width="900" height="700">)"
                    R"x(<g id="layer1" transform="translate(5 -7)"><title>Layer 1</title>)x";
  const char* moves[] = {"matrix(1.5 0.25 -0.5 1.25 20 10)", "rotate(30) scale(0.75 2)", "translate(400 300)",
                         "skewX(12)", "scale(2)", "translate(-40 520) rotate(-15)"};
  for (int g = 0; g < 6; ++g) {
    doc += "<g id=\"g" + std::to_string(g) + "\" transform=\"" + moves[g] + "\">";
    for (int i = 0; i < 12; ++i) {
      const std::string pos = std::to_string(10 + (i % 4) * 25 + g) + "\" y=\"" + std::to_string(10 + (i / 4) * 20);
      doc += i % 3 == 0 ? "<rect x=\"" + pos + "\" width=\"9\" height=\"6\" stroke=\"#000\" stroke-width=\"" +
                              std::to_string(2 + g * 3) + "\"/>"
                        : "<rect x=\"" + pos + "\" width=\"7\" height=\"11\"/>";
    }
    if (g == 2) doc += R"x(<g transform="rotate(40)"><circle cx="150" cy="20" r="8" stroke="#f00" stroke-width="9"/></g>)x";
    if (g == 4) doc += R"x(<text x="120" y="90" font-size="30">A long line of text</text>)x";
    doc += "</g>";
  }
  doc += "</g></svg>";
  bindDrawing(doc, 900, 700);
  install();
  ASSERT_TRUE(view->menuSelectAll());
  const std::vector<uint64_t> all = view->selection();
  ASSERT_EQ(all.size(), 6u);
  view->renderNow();
  EXPECT_EQ(view->selectionCageBoxWorld(), view->worldInkBBoxOf(all));
  std::vector<std::string> texts;
  for (uint64_t nid : all) texts.push_back(view->scene()->find(nid)->attr("data-vxm-nid"));
  for (size_t i = 0; i < all.size(); ++i) {
    view->applySelectionNids({texts[i]});
    EXPECT_EQ(view->selectionCageBoxWorld(), view->worldInkBBoxOf({all[i]})) << i;
  }
}

// The selection's ink box is the cage kept by the last frame while the
// selection and the scene stay as they were, and measured again once
// either changes, before any frame.
TEST_F(CanvasSelectionTest, TheSelectionsInkBoxIsTheKeptCageOnlyWhileItHolds) {
  bindDrawing(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><g id="layer1"><title>Layer 1</title>)svg"
              R"svg(<g id="g" transform="rotate(10)"><rect id="a" x="10" y="10" width="20" height="20" stroke="#000" stroke-width="4"/></g>)svg"
              R"svg(<rect id="b" x="100" y="50" width="30" height="10"/></g></svg>)svg",
              800, 600);
  install();
  view->applySelectionNids({nidText("g"), nidText("b")});
  view->renderNow();
  ASSERT_TRUE(view->selectionCageBoxKept());
  EXPECT_EQ(view->selectionWorldInkBBox(), view->worldInkBBoxOf(view->selection()));
  svgscene::Scene& scene = *model->masterScene();
  svgscene::Transaction tx = scene.begin("Edit");
  tx.set_attr(svgscene::find_element_by_id(scene, "b")->nid, "width", std::string("170"));
  scene.commit(tx);
  EXPECT_FALSE(view->selectionCageBoxKept());
  EXPECT_DOUBLE_EQ(view->selectionWorldInkBBox().xmax, 270);
  vxmDrainMainQueue();
  view->renderNow();
  view->applySelectionNids({nidText("g")});
  EXPECT_EQ(view->selectionWorldInkBBox(), view->worldInkBBoxOf(view->selection()));
  EXPECT_LT(view->selectionWorldInkBBox().xmax, 100);
}

// Texts handed over select the first element carrying each, in the order
// given, a text given twice twice; empty and unknown texts select nothing.
TEST_F(CanvasSelectionTest, HandedTextsSelectTheFirstElementCarryingEach) {
  bindDrawing(kLayer, 400, 200);
  install();
  svgscene::Scene& scene = *model->masterScene();
  auto nidOf = [&](const char* id) { return svgscene::find_element_by_id(scene, id)->nid; };
  const std::string a = nidText("a"), b = nidText("b"), c = nidText("c");
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  struct Case {
    std::vector<std::string> texts;
    std::vector<const char*> selected;
  };
  const std::vector<Case> cases = {
      {{c, a, b}, {"c", "a", "b"}},
      {{b, "", "no such text", b, a}, {"b", "b", "a"}},
      {{"", "no such text"}, {}},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    std::vector<uint64_t> want;
    for (const char* id : cases[k].selected) want.push_back(nidOf(id));
    view->applySelectionNids(cases[k].texts);
    EXPECT_EQ(view->selection(), want);
    view->setSelectionByNids(cases[k].texts);
    EXPECT_EQ(view->selection(), want);
    view->applySelectionNids({});
  }
  // c given a's text too: a comes first in the document and keeps it.
  svgscene::Transaction tx = scene.begin("Edit");
  tx.set_attr(nidOf("c"), "data-vxm-nid", a);
  scene.commit(tx);
  vxmDrainMainQueue();
  view->applySelectionNids({c, a});
  EXPECT_EQ(view->selection(), (std::vector<uint64_t>{nidOf("a")}));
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

// Elements turned or scaled about a transform-origin are picked, caged and
// met by a marquee where they are drawn: a click where the element would
// stand about (0, 0) finds nothing. Percentages and keywords read the
// viewBox; a transform-box reads the element's own box.
struct OriginProbe {
  const char* name;
  const char* body;    // inside <svg viewBox="0 0 200 100">; the picked element has id "p"
  double drawn[2];     // a point the element is drawn over
  double undrawn[2];   // where it would be drawn without its origin
  double cage[4];      // xmin ymin xmax ymax of the drawn element (NAN: not checked)
  double marquee[4];   // a drag from empty canvas over the drawn element alone
};

const OriginProbe kOriginProbes[] = {
    {"fill-box centre",
     R"svg(<rect id="p" x="10" y="10" width="40" height="20" style="transform-origin:center;transform-box:fill-box" transform="rotate(45)"/>)svg",
     {30, 20}, {7.07, 35.36}, {8.79, -1.21, 51.21, 41.21}, {45, 45, 38, 30}},
    {"group percent",
     R"svg(<g id="p" style="transform-origin:50% 50%" transform="scale(0.5)"><rect x="0" y="0" width="80" height="40"/></g>)svg",
     {80, 40}, {10, 10}, {50, 25, 90, 45}, {100, 44, 85, 40}},
    {"group px",
     R"svg(<g id="p" style="transform-origin:100px 50px" transform="scale(0.5)"><rect x="0" y="0" width="80" height="40"/></g>)svg",
     {80, 40}, {10, 10}, {50, 25, 90, 45}, {100, 44, 85, 40}},
    {"group keyword attribute",
     R"svg(<g id="p" transform-origin="center" transform="scale(0.5)"><rect x="0" y="0" width="80" height="40"/></g>)svg",
     {80, 40}, {10, 10}, {50, 25, 90, 45}, {100, 44, 85, 40}},
    {"group fill-box keywords",
     R"svg(<g id="p" style="transform-box:fill-box;transform-origin:right bottom" transform="scale(0.5)"><rect x="20" y="20" width="40" height="20"/></g>)svg",
     {50, 35}, {15, 12}, {40, 30, 60, 40}, {65, 45, 55, 38}},
    {"text",
     R"svg(<text id="p" x="20" y="40" font-size="12" style="transform-origin:20px 40px" transform="scale(2)">Text</text>)svg",
     {30, 32}, {85, 74}, {20, NAN, NAN, NAN}, {10, 30, 24, 36}},
};

TEST_F(CanvasSelectionTest, ElementsDrawnAboutATransformOriginArePickedCagedAndMetWhereTheyAreDrawn) {
  for (const OriginProbe& p : kOriginProbes) {
    SCOPED_TRACE(p.name);
    bindDrawing(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">)") +
                    R"(<g id="layer1"><title>Layer 1</title>)" + p.body + "</g></svg>",
                800, 400);
    install();
    const uint64_t picked = svgscene::find_element_by_id(view->scene()->root(), "p")->nid;
    click(at(p.drawn[0], p.drawn[1]));
    EXPECT_EQ(view->selection(), std::vector<uint64_t>{picked});
    view->applySelectionNids({nidText("p")});  // the cage is measured even when the click missed
    const svgscene::Rect cage = view->selectionCageBoxWorld();
    const double want[4] = {p.cage[0], p.cage[1], p.cage[2], p.cage[3]};
    const double got[4] = {cage.xmin, cage.ymin, cage.xmax, cage.ymax};
    for (int i = 0; i < 4; ++i)
      if (!std::isnan(want[i])) {
        EXPECT_NEAR(got[i], want[i], 1.0) << "side " << i;
      }
    auto inCage = [&](const double* q) {
      return q[0] >= cage.xmin && q[0] <= cage.xmax && q[1] >= cage.ymin && q[1] <= cage.ymax;
    };
    EXPECT_TRUE(inCage(p.drawn));
    EXPECT_FALSE(inCage(p.undrawn));

    click(at(p.undrawn[0], p.undrawn[1]));
    EXPECT_TRUE(view->selection().empty());

    drag(at(p.marquee[0], p.marquee[1]), at(p.marquee[2], p.marquee[3]));
    EXPECT_EQ(view->selection(), std::vector<uint64_t>{picked});
  }
}
