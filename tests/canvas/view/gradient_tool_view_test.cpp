// The gradient tool as a user meets it on a drawing: a press on the centre of
// a radial gradient without a written focal point takes the focal point, the
// radius handle dropped on the centre stops at 0.001, a drag off the handles
// of a linear gradient draws a new axis from its first move, two plain rects
// get one user-space gradient; each release is one "Gradient Tool" step, a
// still press none, and undo gives the loaded bytes back. The handles are
// drawn in the tool's blue.
#include <gtest/gtest.h>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

const char* kGradientViewDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"><defs>)x"
    R"x(<radialGradient id="rad"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#000"/></radialGradient>)x"
    R"x(<linearGradient id="lin"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/></linearGradient>)x"
    R"x(</defs><g id="layer1"><title>Layer 1</title>)x"
    R"x(<rect id="rg" x="100" y="100" width="100" height="100" fill="url(#rad)"/>)x"
    R"x(<rect id="lg" x="250" y="100" width="100" height="100" fill="url(#lin)"/>)x"
    R"x(<rect id="a" x="20" y="20" width="40" height="40" fill="#336699"/>)x"
    R"x(<rect id="b" x="80" y="20" width="40" height="40" fill="#993366"/></g></svg>)x";

class GradientToolViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kGradientViewDoc, 800, 600);
    loaded = *model->serializeMasterForSave();
    vxmHidePageChrome(*view);
    view->setActiveTool("gradienttool");
  }
  const svgscene::Node* el(const char* id) const { return svgscene::find_element_by_id(*view->scene(), id); }
  void select(std::initializer_list<const char*> ids) {
    std::vector<std::string> nids;
    for (const char* id : ids) nids.push_back(el(id)->attr("data-vxm-nid"));
    view->applySelectionNids(nids);
  }
  size_t steps() const { return model->masterScene()->history().cursor(); }
  void undoToLoaded() {
    while (model->canUndo()) ASSERT_TRUE(model->undo());
    vxmDrainMainQueue();
    EXPECT_EQ(*model->serializeMasterForSave(), loaded);
  }
  std::string loaded;
};

TEST_F(GradientToolViewTest, RadialHandlesAndALinearAxis) {
  select({"rg"});
  // A still press on a handle changes nothing.
  click(at(150, 150));
  EXPECT_EQ(steps(), 0u);
  // The default focal point lies on the centre: the press takes "f", so only
  // the focal point moves.
  drag(at(150, 150), at(160, 150));
  EXPECT_EQ(model->undoLabel(), "Gradient Tool");
  EXPECT_EQ(steps(), 1u);
  EXPECT_FALSE(view->previewOpen());
  const svgscene::Node* rad = el("rad");
  EXPECT_NEAR(rad->attr_num("fx", 0), 0.6, 1e-6);
  EXPECT_NEAR(rad->attr_num("fy", 0), 0.5, 1e-6);
  EXPECT_FALSE(rad->has_attr("cx")) << "the centre stays where it was";
  const std::string saved = *model->serializeMasterForSave();
  EXPECT_NE(saved.find("fx=\"0.6"), std::string::npos);
  undoToLoaded();
  // The radius handle dropped on the centre stops at 0.001.
  select({"rg"});
  drag(at(200, 150), at(150, 150));
  EXPECT_EQ(model->undoLabel(), "Gradient Tool");
  EXPECT_NEAR(el("rad")->attr_num("r", 1), 0.001, 1e-9);
  undoToLoaded();
  // Off the handles of a linear gradient the drag draws a new axis, which
  // starts where the pointer first moves to: (320, 170), the box's 0.7.
  select({"lg"});
  drag(at(300, 150), at(340, 190));
  EXPECT_EQ(model->undoLabel(), "Gradient Tool");
  const svgscene::Node* lin = el("lin");
  EXPECT_NEAR(lin->attr_num("x1", 0), 0.7, 1e-3);
  EXPECT_NEAR(lin->attr_num("y1", 0), 0.7, 1e-3);
  EXPECT_NEAR(lin->attr_num("x2", 0), 0.9, 1e-3);
  EXPECT_NEAR(lin->attr_num("y2", 0), 0.9, 1e-3);
  EXPECT_EQ(steps(), 1u);
  undoToLoaded();
}

TEST_F(GradientToolViewTest, TwoPlainRectsShareOneUserSpaceGradientAndHandlesAreDrawn) {
  select({"a", "b"});
  drag(at(20, 40), at(120, 40));
  EXPECT_EQ(model->undoLabel(), "Gradient Tool");
  EXPECT_EQ(steps(), 1u);
  const std::string fill = el("a")->attr("fill");
  ASSERT_EQ(fill.rfind("url(#", 0), 0u) << fill;
  EXPECT_EQ(el("b")->attr("fill"), fill) << "one gradient for both";
  const svgscene::Node* g = el(fill.substr(5, fill.size() - 6).c_str());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->attr("gradientUnits"), "userSpaceOnUse");
  EXPECT_NEAR(g->attr_num("x1", -1), 20, 1e-3);
  EXPECT_NEAR(g->attr_num("x2", -1), 120, 1e-3);
  undoToLoaded();
  // The handles of the selected element's gradient: the focal point of the
  // radial one in amber over the white centre, the radius end beside it.
  select({"rg"});
  view->renderNow();
  auto amber = [&](gfx::Point w) {
    const gfx::Point d = view->cameraMatrix().mapPoint(w);
    const uint32_t px = view->frameSurface()->getPixel(int(d.x), int(d.y));
    const int r = (px >> 16) & 0xFF, gr = (px >> 8) & 0xFF, b = px & 0xFF;
    return r > 200 && gr > 120 && gr < 190 && b < 80;
  };
  EXPECT_TRUE(amber({150, 150}));
  EXPECT_FALSE(amber({170, 150}));
  view->setActiveTool("select");
  view->applySelectionNids({});
  view->renderNow();
  EXPECT_FALSE(amber({150, 150})) << "only the gradient tool shows them";
}

}  // namespace
