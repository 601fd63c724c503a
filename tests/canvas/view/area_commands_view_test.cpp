// The canvas's area text commands on the selection: fitting the frame,
// the type options (a value that is not a finite number is left alone),
// threads and wrap, each one undo step, and what the menus may offer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

namespace {

const char* kAreaCommandsDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">)"
    R"(<g id="layer1">)"
    R"(<text id="a" x="10" y="10" font-family="sans-serif" font-size="12" data-vxm-area="120,200" )"
    R"(data-vxm-text="one two three four five six"/>)"
    R"(<text id="b" x="200" y="10" font-family="sans-serif" font-size="12" data-vxm-area="120,60" data-vxm-text=""/>)"
    R"(<rect id="r" x="20" y="20" width="30" height="30"/></g></svg>)";

class AreaCommandsViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override {
    bindDrawing(kAreaCommandsDrawing, 400, 300);
    loaded = *model->serializeMasterForSave();
    view->onMasterCommit = [this] { ++commits; };
  }
  svgscene::Scene& scene() { return *model->masterScene(); }
  void select(std::vector<const char*> ids) {
    std::vector<uint64_t> nids;
    for (const char* id : ids) nids.push_back(view->findMasterElementById(id));
    scene().set_selection(nids);
  }
  std::string label() { return scene().undo_label(); }

  std::string loaded;
  int commits = 0;
};

TEST_F(AreaCommandsViewTest, FitOptionsThreadsAndWrap) {
  select({"a"});
  ASSERT_TRUE(view->canFitAreaTextToContent());
  EXPECT_EQ(view->textThreadCaps(), (std::map<std::string, double>{{"create", 0}, {"release", 0}, {"remove", 0}}));
  ASSERT_TRUE(view->fitAreaTextToContent());
  EXPECT_EQ(label(), "Text");
  EXPECT_EQ(commits, 1);
  EXPECT_FALSE(view->fitAreaTextToContent());  // fits already: no step, no commit
  EXPECT_EQ(commits, 1);

  using Options = VXMSkiaView::AreaTypeOptions;
  auto number = [&](const char* key) { return std::get<double>(view->areaTypeOptions()->at(key)); };
  const std::optional<Options> o = view->areaTypeOptions();
  ASSERT_TRUE(o);
  EXPECT_EQ(o->at("inset"), o->at("insetTop"));
  EXPECT_EQ(std::get<std::string>(o->at("vAlign")), "top");
  const std::string before = *model->serializeMasterForSave();
  EXPECT_FALSE(view->setAreaTypeOptions(Options{{"insetTop", std::numeric_limits<double>::quiet_NaN()},
                                                {"width", std::numeric_limits<double>::infinity()}}));
  EXPECT_FALSE(view->setAreaTypeOptions(Options{{"insetTop", std::string("5")}}));  // a text is no number
  EXPECT_EQ(*model->serializeMasterForSave(), before);  // "nan" or "inf" never reach the frame
  ASSERT_TRUE(view->setAreaTypeOptions(Options{{"insetTop", 5.0}, {"width", std::nan("")}}));
  EXPECT_EQ(number("insetTop"), 5);
  EXPECT_EQ(number("width"), 120);
  EXPECT_EQ(commits, 2);
  ASSERT_TRUE(view->setAreaTypeOptions(Options{{"vAlign", std::string("bottom")}}));
  EXPECT_EQ(std::get<std::string>(view->areaTypeOptions()->at("vAlign")), "bottom");

  // Two area texts: no fitting, but a thread.
  select({"a", "b"});
  EXPECT_FALSE(view->canFitAreaTextToContent());
  EXPECT_EQ(view->textThreadCaps().at("create"), 1);
  view->textThreadCreate();
  EXPECT_EQ(label(), "Create Threaded Text");
  select({"b"});
  EXPECT_EQ(view->textThreadCaps().at("release"), 1);

  // A wrap around the rectangle, and its release.
  select({"a", "r"});
  EXPECT_EQ(view->textWrapCaps().at("make"), 1);
  ASSERT_TRUE(view->textWrapMake());
  EXPECT_EQ(label(), "Make Text Wrap");
  EXPECT_EQ(view->textWrapCaps().at("release"), 1);
  ASSERT_TRUE(view->textWrapRelease());
  EXPECT_EQ(label(), "Release Text Wrap");

  while (scene().can_undo()) scene().undo();
  EXPECT_EQ(*model->serializeMasterForSave(), loaded);
}

}  // namespace
