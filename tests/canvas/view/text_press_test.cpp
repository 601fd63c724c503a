// Presses and marquees on drawing text: a text painted over a shape takes
// the click (its object in the layer is selected), a text in a hidden layer
// never does, a marquee collects texts by their measured boxes, and the cage
// of a selected text spans its glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "scene/core/scene.h"
#include "scene/render/text_runs.h"
#include "scene/structure/symbols.h"

namespace {

const char* kTextPressDoc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200">)"
    R"(<g id="L1"><title>Layer 1</title><rect id="r" x="0" y="0" width="150" height="150" fill="#ccc"/>)"
    R"(<g id="tg"><text id="t" x="10" y="40" font-size="20">Hello</text></g>)"
    R"(<text id="free" x="200" y="150" font-size="20">Far</text></g>)"
    R"(<g id="L2" display="none"><title>Layer 2</title><text id="h" x="10" y="110" font-size="20">Hidden</text></g>)"
    R"(</svg>)";

class TextPressTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    if (!svgscene::shared_usable_text_engine()) GTEST_SKIP() << "no usable font";
    bindDrawing(kTextPressDoc, 600, 400);
    view->setActiveTool("select");
  }
  uint64_t nid(const char* id) const { return svgscene::find_element_by_id(view->scene()->root(), id)->nid; }
  svgscene::Rect worldBox(const char* id) const {
    svgscene::Rect b;
    EXPECT_TRUE(view->textWorldBBoxFor(nid(id), &b)) << id;
    return b;
  }
};

TEST_F(TextPressTest, TextOverAShapeTakesTheClickHiddenTextNever) {
  const svgscene::Rect t = worldBox("t");
  click(at((t.xmin + t.xmax) / 2, (t.ymin + t.ymax) / 2));
  EXPECT_EQ(view->selection(), std::vector<uint64_t>{nid("tg")});  // the object in the layer
  // The hidden layer's text lies over the rect there: the rect is selected.
  const svgscene::Rect h = worldBox("h");
  click(at((h.xmin + h.xmax) / 2, (h.ymin + h.ymax) / 2));
  EXPECT_EQ(view->selection(), std::vector<uint64_t>{nid("r")});
  EXPECT_EQ(view->textHitAtWorld({(h.xmin + h.xmax) / 2, (h.ymin + h.ymax) / 2}), 0u);
}

TEST_F(TextPressTest, MarqueeCollectsTextsAndTheCageSpansThem) {
  const svgscene::Rect f = worldBox("free");
  drag(at(f.xmin - 5, f.ymin - 5), at(f.xmin + 2, f.ymin + 2));  // only a corner of the text
  EXPECT_EQ(view->selection(), std::vector<uint64_t>{nid("free")});
  const svgscene::Rect cage = view->selectionCageBoxWorld();
  EXPECT_NEAR(cage.xmin, f.xmin, 1e-9);
  EXPECT_NEAR(cage.xmax, f.xmax, 1e-9);
  EXPECT_NEAR(cage.ymin, f.ymin, 1e-9);
  EXPECT_NEAR(cage.ymax, f.ymax, 1e-9);
  EXPECT_EQ(view->worldBBoxForNode(nid("free")), view->selectionWorldBBox());
}


TEST_F(TextPressTest, AMarqueeMeasuresTextsOnceAndAgainAfterAnEdit) {
  // The marquee grows over "free" in steps, shrinks off it, and after the
  // text moves away (an edit during the marquee) no longer finds it.
  const svgscene::Rect f = worldBox("free");
  mouse(QEvent::MouseButtonPress, at(f.xmax + 20, f.ymax + 20));
  mouse(QEvent::MouseMove, at(f.xmax + 10, f.ymax + 10));
  EXPECT_TRUE(view->selection().empty());
  mouse(QEvent::MouseMove, at(f.xmax - 2, f.ymax - 2));
  EXPECT_EQ(view->selection(), std::vector<uint64_t>{nid("free")});
  mouse(QEvent::MouseMove, at(f.xmax + 5, f.ymax + 5));
  EXPECT_TRUE(view->selection().empty());
  mouse(QEvent::MouseMove, at(f.xmin + 1, f.ymin + 1));
  EXPECT_EQ(view->selection(), std::vector<uint64_t>{nid("free")});
  // Over the text and the rect too: the cage spans both, as measured afresh.
  mouse(QEvent::MouseMove, at(100, 100));
  ASSERT_EQ(view->selection().size(), 2u);
  EXPECT_EQ(view->selectionCageBoxWorld(), view->selectionWorldInkBBox());
  svgscene::Scene& scene0 = *model->masterScene();
  svgscene::Transaction tx0 = scene0.begin("Edit");
  tx0.set_attr(nid("r"), "stroke", std::string("black"));
  tx0.set_attr(nid("r"), "stroke-width", std::string("30"));
  scene0.commit(tx0);
  view->renderNow();
  EXPECT_EQ(view->selectionCageBoxWorld(), view->selectionWorldInkBBox());
  EXPECT_LT(view->selectionCageBoxWorld().xmin, -10);  // the wide stroke counts
  mouse(QEvent::MouseMove, at(f.xmin + 1, f.ymin + 1));
  EXPECT_EQ(view->selection(), std::vector<uint64_t>{nid("free")});
  EXPECT_EQ(view->selectionCageBoxWorld(), view->selectionWorldInkBBox());
  svgscene::Scene& scene = *model->masterScene();
  svgscene::Transaction tx = scene.begin("Edit");
  tx.set_attr(nid("free"), "x", std::string("20"));
  tx.set_attr(nid("free"), "y", std::string("190"));
  scene.commit(tx);
  mouse(QEvent::MouseMove, at(f.xmin, f.ymin));
  EXPECT_TRUE(view->selection().empty());
  mouse(QEvent::MouseButtonRelease, at(f.xmin, f.ymin));
  // A new marquee over the text's new place finds it.
  drag(at(10, 199), at(22, 185));
  EXPECT_EQ(view->selection(), std::vector<uint64_t>{nid("free")});
}

}  // namespace
