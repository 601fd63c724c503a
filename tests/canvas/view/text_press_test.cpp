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

}  // namespace
