// Brush strokes edited by their spine as a user meets them: a direct-selection
// press inside a brush stroke opens its spine (not the stamped art); dragging
// a spine anchor, or the whole spine, re-stamps the art along the new spine
// in one labelled step, in a group that keeps the old one's id, place and
// transform; undo gives the loaded bytes back.
#include <gtest/gtest.h>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "scene/core/scene.h"
#include "scene/geometry/brush_expand.h"
#include "scene/structure/symbols.h"

namespace {

// Stamps of a 10-unit square along the spine from (100, 100) to (300, 100),
// as the brush tool left them.
const char* kSpineViewDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">)x"
    R"x(<g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="before" x="10" y="250" width="20" height="20"/>)x"
    R"x(<g id="br" class="vxm-brush-stroke" opacity="0.5" data-vxm-brush-spine="M100,100L300,100" data-vxm-brush-id="sq")x"
    R"x( data-vxm-brush-def="{&quot;markup&quot;:&quot;&lt;rect width='10' height='10' fill='#228'/&gt;&quot;,)x"
    R"x(&quot;x&quot;:0,&quot;y&quot;:0,&quot;w&quot;:10,&quot;h&quot;:10,&quot;spacing&quot;:0}">)x"
    R"x(<rect x="95" y="95" width="10" height="10" fill="#228"/>)x"
    R"x(<rect x="195" y="95" width="10" height="10" fill="#228"/>)x"
    R"x(<rect x="295" y="95" width="10" height="10" fill="#228"/></g>)x"
    R"x(<rect id="after" x="350" y="250" width="20" height="20"/></g></svg>)x";

class SpineEditViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kSpineViewDoc, 800, 600);
    loaded = *model->serializeMasterForSave();
    vxmHidePageChrome(*view);
    view->setActiveTool("directselect");
  }
  const svgscene::Node* el(const char* id) const { return svgscene::find_element_by_id(*view->scene(), id); }
  size_t steps() const { return model->masterScene()->history().cursor(); }
  void undoToLoaded() {
    while (model->canUndo()) ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    EXPECT_EQ(*model->serializeMasterForSave(), loaded);
  }
  // The group stays between its neighbours.
  void expectInPlace() {
    const svgscene::Node* layer = el("layer1");
    ASSERT_GE(layer->children.size(), 4u);
    EXPECT_EQ(layer->children[2].attr("id"), "br");
  }
  std::string loaded;
};

TEST_F(SpineEditViewTest, AnAnchorDragRestampsTheGroupKeepingItsId) {
  const uint64_t group = el("br")->nid;
  // A still press on the stamp over the spine's end opens the spine: no step.
  click(at(300, 100));
  ASSERT_TRUE(view->pathEdit);
  EXPECT_EQ(view->peSpineGroup, group);
  EXPECT_EQ(steps(), 0u);
  EXPECT_EQ(view->peGrips.size(), 2u) << "the spine's two anchors, not the art's corners";
  // The end anchor dragged 50 down.
  drag(at(300, 100), at(300, 150));
  EXPECT_EQ(model->undoLabel(), "Move path point");
  EXPECT_EQ(steps(), 1u);
  EXPECT_FALSE(view->previewOpen());
  const svgscene::Node* br = el("br");
  ASSERT_NE(br, nullptr) << "the id is kept";
  EXPECT_EQ(br->attr("data-vxm-brush-spine"), "M100,100L300,150");
  EXPECT_EQ(br->attr("data-vxm-brush-id"), "sq");
  EXPECT_EQ(br->attr("opacity"), "0.5") << "the group's own attributes stay";
  EXPECT_TRUE(svgscene::has_class_word(*br, "vxm-brush-stroke"));
  EXPECT_FALSE(br->attr("data-vxm-nid").empty());
  EXPECT_EQ(view->peSpineGroup, br->nid) << "the session follows the new group";
  // The art was stamped again along the turned spine (atan(50 / 200) is
  // 14.036°), from its start; none of the old stamps stays.
  ASSERT_FALSE(br->children.empty());
  const std::string saved = *model->serializeMasterForSave();
  EXPECT_NE(saved.find("translate(100,100) rotate(14.036)"), std::string::npos);
  EXPECT_EQ(saved.find(R"(x="295" y="95")"), std::string::npos);
  EXPECT_NE(saved, loaded);
  expectInPlace();
  undoToLoaded();
}

TEST_F(SpineEditViewTest, APressOnTheArtMovesTheWholeSpine) {
  // The middle stamp lies away from the spine's anchors: the press arms
  // moving the whole spine.
  drag(at(200, 100), at(200, 120));
  ASSERT_TRUE(view->pathEdit);
  EXPECT_EQ(model->undoLabel(), "Move path");
  EXPECT_EQ(el("br")->attr("data-vxm-brush-spine"), "M100,120L300,120");
  expectInPlace();
  undoToLoaded();
  // Escape leaves the session; the press without movement left no step.
  click(at(200, 100));
  EXPECT_EQ(steps(), 0u);
  key(Qt::Key_Escape);
  EXPECT_FALSE(view->pathEdit);
}

}  // namespace
