// Document settings, selection queries, the rasterize plan and image links.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_test_util.h"

using namespace vxmtest;
using nlohmann::json;

namespace {

// The numbers here feed the expectations below. r has no stroke while s has one 4 wide, so
// geometry and painted area differ only for s. The group grp holds a single 5 by 5 rect, and the
// second layer is hidden, so a change to any of these values has to be carried into the tests.
constexpr const char* kPage =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"500\" height=\"400\">"
    "<g><title>L</title><rect id=\"r\" x=\"100\" y=\"50\" width=\"200\" height=\"80\"/>"
    "<rect id=\"s\" x=\"400\" y=\"300\" width=\"10\" height=\"10\" stroke=\"black\" stroke-width=\"4\"/>"
    "<g id=\"grp\"><rect id=\"in\" x=\"0\" y=\"0\" width=\"5\" height=\"5\"/></g></g>"
    "<g display=\"none\"><title>Off</title><rect id=\"off\" x=\"7\" y=\"7\" width=\"1\" height=\"1\"/></g>"
    "</svg>";

}  // namespace

TEST(ModelSettings, ColourModeResolutionAndRulerOrigin) {
  auto m = loaded(kPage);
  ASSERT_TRUE(m->masterSetColorMode("CMYK"));
  // The mode is not stored as given: asking for CMYK succeeds but leaves rgb on the root.
  EXPECT_EQ(m->masterScene()->svg_root()->attr("data-vxm-color-mode"), "rgb");
  EXPECT_FALSE(m->canUndo());
  // A change outside the history: the loaded text is no longer what is saved.
  EXPECT_NE(m->serializeMasterForSave().value().find("data-vxm-color-mode=\"rgb\""), std::string::npos);

  ASSERT_TRUE(m->masterSetResolution(800, 600));
  EXPECT_EQ(m->undoLabel(), "Change Image Dimensions");
  const svgscene::Node* root = m->masterScene()->svg_root();
  // Sizes are written in exponent form here, so text comparisons must expect 8e+02 and not 800.
  EXPECT_EQ(root->attr("width"), "8e+02");
  EXPECT_EQ(root->attr("viewBox"), "0 0 8e+02 6e+02");
  // Asking for the size already set answers false, even though the attribute's text is 8e+02.
  EXPECT_FALSE(m->masterSetResolution(800, 600));

  ASSERT_TRUE(m->masterSetRulerOrigin(10.5, -3));
  EXPECT_EQ(m->undoLabel(), "Ruler Origin");
  EXPECT_EQ(m->masterRulerOrigin().x, 10.5);
  EXPECT_EQ(m->masterRulerOrigin().y, -3);
  EXPECT_FALSE(m->masterSetRulerOrigin(10.5, -3));
  // A ruler origin must be finite.
  EXPECT_FALSE(m->masterSetRulerOrigin(std::numeric_limits<double>::infinity(), 0));
  auto odd = loaded("<svg xmlns=\"http://www.w3.org/2000/svg\" data-vxm-ruler-origin=\"7 ; 8\"/>");
  // The malformed pair is dropped as a whole: x reads 0, not the 7 that stands before the
  // semicolon.
  EXPECT_EQ(odd->masterRulerOrigin().x, 0);
}

TEST(ModelSettings, PageToSelectionMovesVisibleArtwork) {
  auto m = loaded(kPage);
  EXPECT_FALSE(m->masterPageToSelection({nid_of(*m, "grp")}).has_value());  // a group has no box of its own
  // The answer is the corner of r, 100,50, which becomes the page's new origin.
  EXPECT_EQ(m->masterPageToSelection({nid_of(*m, "r")}), "1e+02,5e+01");
  EXPECT_EQ(m->undoLabel(), "Set Page to Selection");
  const svgscene::Node* root = m->masterScene()->svg_root();
  EXPECT_EQ(root->attr("width"), "2e+02");
  EXPECT_EQ(root->attr("viewBox"), "0 0 2e+02 8e+01");
  EXPECT_EQ(by_id(*m, "r")->attr("x"), "0");
  // Artwork outside the selection shifts by the same offset: 400 - 100 = 300.
  EXPECT_EQ(by_id(*m, "s")->attr("x"), "300");
  EXPECT_EQ(by_id(*m, "off")->attr("x"), "7");  // hidden layers stay
  expect_undo_all_restores(*m, kPage);
}

TEST(ModelQueries, BoxesHaloAndIds) {
  auto m = loaded(kPage);
  const std::string s = nid_of(*m, "s");
  // Half of the 4 wide stroke lies outside each edge: 400 - 2 = 398, 300 - 2 = 298, and 10 + 2 + 2
  // = 14 each way.
  EXPECT_EQ(json::parse(m->masterSelectionPageBox({s}).value()), (json{{"x", 398}, {"y", 298}, {"w", 14}, {"h", 14}}));
  EXPECT_EQ(json::parse(m->masterSelectionInkHalo({s}).value()), (json{{"l", 2}, {"t", 2}, {"r", 2}, {"b", 2}}));
  EXPECT_FALSE(m->masterSelectionPageBox({"nope"}).has_value());
  const json boxes = json::parse(m->masterLayerBBoxesJSON().value());
  // Boxes are keyed by element id and listed as x, y, width, height.
  EXPECT_EQ(boxes["r"], (json{100, 50, 200, 80}));
  // Unknown ids are skipped without failing the rest.
  EXPECT_EQ(m->masterNodeIdsForNids({s, "nope"}), std::vector<uint64_t>{by_id(*m, "s")->nid});
  ASSERT_TRUE(m->masterNudgeSelection({s}, 1, 0));
  // The nudge is what selects s; the queries above take their ids as arguments.
  EXPECT_EQ(m->masterSelectionNids(), VXMStrings{s});
}

TEST(ModelRaster, PlanCoversTheSelectionAndReplaceSwapsInTheImage) {
  auto m = loaded(kPage);
  const std::string r = nid_of(*m, "r"), grp = nid_of(*m, "grp");
  const json plan = m->masterRasterizePlan({r});
  ASSERT_TRUE(plan.is_object());
  // The plan adds one unit on every side of r: 100 - 1 = 99, 50 - 1 = 49, 200 + 2 = 202, 80 + 2 =
  // 82.
  EXPECT_EQ(plan["x"], 99);
  EXPECT_EQ(plan["y"], 49);
  EXPECT_EQ(plan["width"], 202);
  EXPECT_EQ(plan["height"], 82);
  const std::string svg = plan["svg"];
  EXPECT_NE(svg.find("id=\"r\""), std::string::npos);
  EXPECT_EQ(svg.find("id=\"s\""), std::string::npos);
  // A group rasterises its own area, its children's boxes included.
  const json group_plan = m->masterRasterizePlan({grp});
  ASSERT_TRUE(group_plan.is_object());
  // The child's width of 5 plus the same margin on both sides.
  EXPECT_EQ(group_plan["width"], 7);
  // Planning only reads the drawing, so there is nothing to undo yet.
  EXPECT_FALSE(m->canUndo());

  // The plan's rectangle is passed back unchanged, so the image lies where the margin was counted
  // in.
  const VXMStrings image = m->masterReplaceSelectionWithImage({r}, "data:image/png;base64,AAAA", 99, 49, 202, 82);
  ASSERT_EQ(image.size(), 1u);
  EXPECT_EQ(m->undoLabel(), "Rasterize");
  EXPECT_EQ(by_id(*m, "r"), nullptr);
  const svgscene::Node* img = by_nid(*m, image[0]);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->name, "image");
  EXPECT_EQ(img->href(), "data:image/png;base64,AAAA");
  EXPECT_TRUE(m->masterReplaceSelectionWithImage({"nope"}, "x.png", 0, 0, 1, 1).empty());
  expect_undo_all_restores(*m, kPage);
}
