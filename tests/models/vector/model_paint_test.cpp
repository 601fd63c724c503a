// Switch paint and the eyedropper.
#include <gtest/gtest.h>

#include "model_test_util.h"

using namespace vxmtest;

namespace {

constexpr const char* kPaint =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title>"
    "<path id=\"p\" d=\"M0 0H5V5Z\" fill=\"#ff0000\" fill-opacity=\"0.5\" se:fill-swatch=\"s1\"/>"
    "<path id=\"bare\" d=\"M0 0H5V5Z\"/>"
    "<rect id=\"src\" width=\"1\" height=\"1\" fill=\"#00ff00\" stroke-width=\"3\" opacity=\"0.25\"/>"
    "<g id=\"grp\"><rect id=\"g1\" width=\"1\" height=\"1\" stroke=\"blue\"/><line id=\"ln\" x2=\"4\" stroke=\"red\"/></g>"
    "</g></svg>";

}  // namespace

TEST(ModelPaint, SwitchSwapsOwnPaintsAndOpacities) {
  auto m = loaded(kPaint);
  ASSERT_TRUE(m->masterSwitchPaint({nid_of(*m, "p")}));
  EXPECT_EQ(m->undoLabel(), "Switch fill and stroke");
  const svgscene::Node* p = by_id(*m, "p");
  EXPECT_EQ(p->attr("fill"), "none");
  EXPECT_EQ(p->attr("stroke"), "#ff0000");
  EXPECT_EQ(p->attr("stroke-opacity"), "0.5");
  EXPECT_FALSE(p->has_attr("fill-opacity"));
  EXPECT_FALSE(p->has_attr("fill-swatch"));
  EXPECT_FALSE(m->masterSwitchPaint({nid_of(*m, "bare")}));
  expect_undo_all_restores(*m, kPaint);
}

TEST(ModelPaint, EyedropperCopiesEnabledPropertiesToLeavesAndOpacityToTheTarget) {
  auto m = loaded(kPaint);
  const std::string src = nid_of(*m, "src"), grp = nid_of(*m, "grp");
  ASSERT_TRUE(m->masterEyedropperApply(src, {grp}));
  EXPECT_EQ(m->undoLabel(), "Eyedropper");
  EXPECT_EQ(by_id(*m, "g1")->attr("fill"), "#00ff00");
  EXPECT_EQ(by_id(*m, "g1")->attr("stroke"), "none");
  EXPECT_EQ(by_id(*m, "g1")->attr("stroke-width"), "3");
  EXPECT_FALSE(by_id(*m, "ln")->has_attr("fill"));  // lines take no fill
  EXPECT_EQ(by_id(*m, "grp")->attr("opacity"), "0.25");
  EXPECT_FALSE(by_id(*m, "g1")->has_attr("opacity"));
  ASSERT_TRUE(m->undo());

  m->masterSetEyedropperOptionsFill(true, false, false, false);
  ASSERT_TRUE(m->masterEyedropperApply(src, {grp}));
  EXPECT_EQ(by_id(*m, "g1")->attr("stroke"), "blue");
  EXPECT_FALSE(by_id(*m, "grp")->has_attr("opacity"));
  EXPECT_FALSE(m->masterEyedropperApply("no-such", {grp}));
  EXPECT_FALSE(m->masterEyedropperApply(std::nullopt, {grp}));
  expect_undo_all_restores(*m, kPaint);
}

TEST(ModelPaint, BackgroundFillHonoursTheOptions) {
  auto m = loaded(kPaint);
  const std::string grp = nid_of(*m, "grp");
  ASSERT_TRUE(m->masterEyedropperApplyBackgroundFill(std::nullopt, {grp}));
  EXPECT_EQ(by_id(*m, "g1")->attr("fill"), "#ffffff");
  EXPECT_EQ(by_id(*m, "ln")->attr("stroke"), "none");
  m->masterSetEyedropperOptionsFill(false, false, true, true);
  EXPECT_FALSE(m->masterEyedropperApplyBackgroundFill("#123456", {grp}));
  expect_undo_all_restores(*m, kPaint);
}
