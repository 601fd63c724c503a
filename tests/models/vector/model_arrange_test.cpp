// Align, advanced selection and guides.
#include <gtest/gtest.h>

#include <cmath>

#include "model_test_util.h"

using namespace vxmtest;

namespace {

// Elements differ in just what the tests ask about: big and small share a red fill but only small
// has a stroke, stray is a lone moveto that draws nothing, clipped has a clip path, and locked is
// red as well but must never be picked.
constexpr const char* kRow =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\"><g><title>L</title>"
    "<rect id=\"big\" x=\"50\" y=\"0\" width=\"100\" height=\"100\" fill=\"red\"/>"
    "<rect id=\"small\" x=\"10\" y=\"150\" width=\"10\" height=\"10\" fill=\"red\" stroke=\"blue\"/>"
    "<rect id=\"other\" x=\"200\" y=\"20\" width=\"20\" height=\"20\" fill=\"green\"/>"
    "<path id=\"stray\" d=\"M 5 5\"/>"
    "<rect id=\"clipped\" width=\"1\" height=\"1\" fill=\"green\" clip-path=\"url(#c)\"/>"
    "</g><g><title>Locked</title><rect id=\"locked\" fill=\"red\" data-vxm-locked=\"true\"/></g>"
    "</svg>";

}  // namespace

TEST(ModelAlign, ToPageAndToTheSmallest) {
  auto m = loaded(kRow);
  const std::string big = nid_of(*m, "big"), small = nid_of(*m, "small");
  ASSERT_TRUE(m->masterAlign({big, small}, "r", "page"));
  EXPECT_EQ(m->undoLabel(), "Align");
  // The right edge goes to the page's 300, and big is 100 wide: 300 - 100 = 200.
  EXPECT_EQ(by_id(*m, "big")->attr("x"), "200");
  ASSERT_TRUE(m->masterAlign({big, small}, "t", "smallest"));
  // The top of small is y 150 less half of its default stroke width of 1, so 149.5. The element
  // big has no stroke, so its y is its top.
  EXPECT_EQ(by_id(*m, "big")->attr("y"), "149.5");  // the stroke counts
  // An unknown edge letter and a missing one are both refused.
  EXPECT_FALSE(m->masterAlign({big}, "x", "page"));
  EXPECT_FALSE(m->masterAlign({big}, std::nullopt, "page"));
  expect_undo_all_restores(*m, kRow);
}

TEST(ModelSelect, ByCriterion) {
  auto m = loaded(kRow);
  const std::string big = nid_of(*m, "big");
  // Translates nids back to the ids written in the drawing. A missing answer also becomes an empty
  // list here, which is why refusals are tested with has_value instead.
  auto ids = [&](const std::optional<VXMStrings>& nids) {
    std::vector<std::string> out;
    if (nids)
      for (const std::string& n : *nids) out.push_back(by_nid(*m, n)->attr("id"));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(m->masterSelectAdvanced("fill", {big})), (V{"big", "small"}));  // the locked layer is out
  // Here the stroke counts too, so small drops out although its fill matches.
  EXPECT_EQ(ids(m->masterSelectAdvanced("paint", {big})), (V{"big"}));
  // "stray" and "mask" look at each element by itself and need no reference, unlike "fill" further
  // down.
  EXPECT_EQ(ids(m->masterSelectAdvanced("stray", {})), (V{"stray"}));
  EXPECT_EQ(ids(m->masterSelectAdvanced("mask", {})), (V{"clipped"}));
  // Everything selectable that was not given, in document order; the locked element stays out.
  EXPECT_EQ(ids(m->masterSelectAdvanced("inverse", {big})), (V{"small", "other", "stray", "clipped"}));
  EXPECT_FALSE(m->masterSelectAdvanced("colour of the wind", {big}).has_value());
  EXPECT_FALSE(m->masterSelectAdvanced("fill", {}).has_value());  // nothing to compare with
  // Selecting is not an edit, so it leaves no undo step.
  EXPECT_FALSE(m->canUndo());
}

TEST(ModelGuides, CreateMoveMakeAndClear) {
  auto m = loaded(kRow);
  ASSERT_TRUE(m->masterCreateGuide("v", 40));
  EXPECT_EQ(m->undoLabel(), "Create Guide");
  EXPECT_FALSE(m->masterCreateGuide("diagonal", 40));
  const svgscene::Node* layer = by_id(*m, "vxm_guides_layer");
  ASSERT_NE(layer, nullptr);
  // The guide gets its id from the model, so it is found by its marker attribute; the layer may
  // hold other children too.
  std::string guide_id;
  for (const svgscene::Node& c : layer->children)
    if (c.has_attr("data-vxm-guide")) guide_id = c.attr("id");
  ASSERT_FALSE(guide_id.empty());
  // Offsets are kept as whole numbers: 60.4 becomes 60, and so the move to 60 below changes
  // nothing and is refused.
  ASSERT_TRUE(m->masterMoveGuideId(guide_id, 60.4));
  EXPECT_EQ(m->undoLabel(), "Move Guide");
  EXPECT_FALSE(m->masterMoveGuideId(guide_id, 60));
  EXPECT_FALSE(m->masterMoveGuideId("nope", 1));
  // The answer is the number of shapes turned into guides. The shape is used up, so its id is gone
  // from the drawing.
  EXPECT_EQ(m->masterMakeGuidesFromSelection({nid_of(*m, "other")}), 1);
  EXPECT_EQ(m->undoLabel(), "Make Guides");
  EXPECT_EQ(by_id(*m, "other"), nullptr);
  // Guides are not layers users see, and select-all leaves them out.
  EXPECT_EQ(m->masterLayersJSONWithCurrentLayer("").value().find("Guides"), std::string::npos);
  ASSERT_TRUE(m->masterClearGuides());
  EXPECT_EQ(m->undoLabel(), "Clear Guides");
  EXPECT_FALSE(m->masterClearGuides());
  expect_undo_all_restores(*m, kRow);
}

// Offsets and coordinates that are not finite would be written into the
// drawing as "nan" or "inf": the commands refuse them and record nothing.
TEST(ModelGuides, NumbersThatAreNotFiniteAreRefused) {
  auto m = loaded(kRow);
  ASSERT_TRUE(m->masterCreateGuide("h", 10));
  std::string guide_id;
  for (const svgscene::Node& c : by_id(*m, "vxm_guides_layer")->children)
    if (c.has_attr("data-vxm-guide")) guide_id = c.attr("id");
  ASSERT_FALSE(guide_id.empty());
  const std::string other = nid_of(*m, "other");
  // Both are taken after the guide exists. The cursor would reveal a step that changed no text,
  // and the text a change that recorded no step.
  const int64_t cursor = m->undoCursor();
  const std::string before = m->serializeMaster().value();
  // Each bad value is tried in one coordinate while the other is finite, so one bad number must be
  // enough for a refusal.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(m->masterCreateGuide("v", bad));
    EXPECT_FALSE(m->masterMoveGuideId(guide_id, bad));
    EXPECT_FALSE(m->masterNudgeSelection({other}, bad, 1));
    EXPECT_FALSE(m->masterNudgeSelection({other}, 1, bad));
    // Duplicating answers with a list of new nids, so its refusal is an empty list and not false.
    EXPECT_TRUE(m->masterDuplicateSelection({other}, bad, 0).empty());
    EXPECT_TRUE(m->masterDuplicateSelection({other}, 0, bad).empty());
  }
  EXPECT_EQ(m->undoCursor(), cursor);
  EXPECT_EQ(m->serializeMaster().value(), before);
}
