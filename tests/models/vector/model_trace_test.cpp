// Image trace and object mosaic.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_test_util.h"

using namespace vxmtest;

namespace {

// 16 × 16 pixels: the left half red, the right half blue.
const std::string kTwoColours =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAAHklEQVR4nGP4z8DwHx8mIP2foIpRA0YNGDVgqBg"
    "AADG1/hAAQOfMAAAAAElFTkSuQmCC";

// `extra` lands inside the image tag straight after the quote that closes its href, so it has to
// begin with a space, as in ` transform="scale(2)"`. The rect "r" is the object that is no image,
// for selections that mix the two or hold none.
std::string drawing_with_image(const std::string& extra = "") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><g><title>L</title>"
         "<rect id=\"r\" width=\"3\" height=\"3\"/>"
         "<image id=\"img\" x=\"0\" y=\"0\" width=\"40\" height=\"40\" xlink:href=\"" +
         kTwoColours + "\"" + extra + "/></g></svg>";
}

// Walks the tree with its own stack and leaves out the fill of `n` itself. Duplicates stay in the
// list, so callers can count tiles of one colour, and sorting makes the result independent of the
// order of the walk. Only fill attributes are seen, not fills set in a style.
std::vector<std::string> fills_below(const svgscene::Node& n) {
  std::vector<std::string> out;
  std::vector<const svgscene::Node*> stack{&n};
  while (!stack.empty()) {
    const svgscene::Node* c = stack.back();
    stack.pop_back();
    if (c->is_element() && c->has_attr("fill") && c != &n) out.push_back(c->attr("fill"));
    for (const svgscene::Node& k : c->children) stack.push_back(&k);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(ModelTrace, VectorTracerReplacesTheSelectedImage) {
  const std::string svg = drawing_with_image();
  auto m = loaded(svg);
  // The rect comes first in the selection, so the trace has to look past it to find the image.
  const VXMStrings out = m->masterTraceSelectedImage({nid_of(*m, "r"), nid_of(*m, "img")}, std::nullopt, 0, -1, -1,
                                                     0, -1, "hq", 0, -1, 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(m->undoLabel(), "Convert to Vector");
  EXPECT_EQ(by_id(*m, "img"), nullptr);
  const svgscene::Node* group = by_nid(*m, out[0]);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->name, "g");
  const std::vector<std::string> fills = fills_below(*group);
  ASSERT_FALSE(fills.empty());
  // The colours are compared as text: the tracer writes its hex digits in upper case, the mosaic
  // below in lower case.
  EXPECT_NE(std::find(fills.begin(), fills.end(), "#FF0000"), fills.end()) << ::testing::PrintToString(fills);
  EXPECT_NE(std::find(fills.begin(), fills.end(), "#0000FF"), fills.end()) << ::testing::PrintToString(fills);
  expect_undo_all_restores(*m, svg);
}

TEST(ModelTrace, RefusalsAnswerNothing) {
  auto m = loaded(drawing_with_image());
  const vxmtest::ResourceFolderGuard none("");
  // No image among the selection; the script tracer without resources.
  EXPECT_TRUE(m->masterTraceSelectedImage({nid_of(*m, "r")}, "color", 2, 0, 0, 1, 1, "hq", 6, 4, 60).empty());
  // Apart from the case of "HQ" these settings are those that trace a picture in the next test, so
  // the mode is matched by its exact spelling.
  EXPECT_TRUE(m->masterTraceSelectedImage({nid_of(*m, "img")}, "color", 2, 0, 0, 1, 1, "HQ", 6, 4, 60).empty());
  {
    const vxmtest::ResourceFolderGuard some("/nonexistent-resources");
    EXPECT_TRUE(m->masterTraceSelectedImage({nid_of(*m, "img")}, "color", 2, 0, 0, 1, 1, "js", 6, 4, 60).empty());
  }
  // Picture texts that are no data URI are never read as files.
  for (const char* bad : {"", "/etc/passwd", "file:///etc/hosts", "data:image/png,notbase64"})
    EXPECT_TRUE(m->masterTraceImage(std::string(bad), std::nullopt, 2, 0, 0, 1, 1, "hq", 6, 4, 60, std::nullopt)
                    .empty())
        << bad;
  // One model took all the calls above, so this covers each refusal at once.
  EXPECT_FALSE(m->canUndo());
}

TEST(ModelTrace, TracedPictureDataIsPastedCentred) {
  auto m = loaded(kLayered);
  const VXMStrings out =
      m->masterTraceImage(kTwoColours, "color", 2, 0, 0, 1, 1, "hq", 6, 4, 60, VXMPoint{100, 100});
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(m->undoLabel(), "Image Trace");
  expect_undo_all_restores(*m, kLayered);
}

TEST(ModelMosaic, FourByFourTilesInTheAverageColours) {
  const std::string svg = drawing_with_image(" transform=\"scale(2)\"");
  auto m = loaded(svg);
  const std::string img = nid_of(*m, "img");
  // The image is 40 wide and drawn at scale 2, hence 80: the size includes the transform. The
  // rect, first in the list and 3 wide, does not count.
  const nlohmann::json size = m->masterMosaicTarget({nid_of(*m, "r"), img});
  ASSERT_TRUE(size.is_object());
  EXPECT_DOUBLE_EQ(size["width"].get<double>(), 80);
  EXPECT_DOUBLE_EQ(size["height"].get<double>(), 80);

  const VXMStrings out = m->masterObjectMosaic({img}, 4, 4, 0, 0, false, true);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(m->undoLabel(), "Object Mosaic");
  EXPECT_EQ(by_id(*m, "img"), nullptr);
  const svgscene::Node* group = by_nid(*m, out[0]);
  ASSERT_NE(group, nullptr);
  std::vector<std::string> fills = fills_below(*group);
  ASSERT_EQ(fills.size(), 16u);
  // Each of the 4 x 4 tiles covers 4 x 4 of the 16 x 16 pixels, so the colour edge at pixel 8
  // falls between tiles: two columns of four are pure red, two pure blue.
  EXPECT_EQ(std::count(fills.begin(), fills.end(), "#ff0000"), 8);
  EXPECT_EQ(std::count(fills.begin(), fills.end(), "#0000ff"), 8);
  expect_undo_all_restores(*m, svg);

  // This relies on the undo above having brought the image back under the same nid. The last two
  // flags are now swapped: grey tiles, and the image stays.
  ASSERT_EQ(m->masterObjectMosaic({img}, 1, 1, 0, 0, true, false).size(), 1u);
  fills = fills_below(*by_nid(*m, m->masterSelectionNids().at(0)));
  ASSERT_EQ(fills.size(), 1u);
  // The single tile covers both halves. Averaged in colour it would have red but no green, so
  // equal red and green digits show the grey conversion.
  EXPECT_EQ(fills[0].substr(1, 2), fills[0].substr(3, 2));  // grey: equal channels
  EXPECT_NE(by_id(*m, "img"), nullptr);
}

TEST(ModelMosaic, Refusals) {
  auto m = loaded(drawing_with_image());
  const std::string img = nid_of(*m, "img");
  // Ten columns have nine gaps of 12, together 108, more than the 40 the image is wide.
  EXPECT_TRUE(m->masterObjectMosaic({img}, 10, 1, 12, 0, false, false).empty());  // tiles without width
  EXPECT_TRUE(m->masterObjectMosaic({nid_of(*m, "r")}, 2, 2, 0, 0, false, false).empty());
  EXPECT_TRUE(m->masterMosaicTarget({nid_of(*m, "r")}).is_null());
  auto bare = loaded("<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title>"
                     "<image id=\"i\" width=\"0\" height=\"5\" href=\"x.png\"/><image id=\"j\" width=\"5\" height=\"5\"/>"
                     "</g></svg>");
  // "i" has no width and "j" no picture, so neither can be a target.
  EXPECT_TRUE(bare->masterMosaicTarget({nid_of(*bare, "i"), nid_of(*bare, "j")}).is_null());
  EXPECT_FALSE(m->canUndo());
}
