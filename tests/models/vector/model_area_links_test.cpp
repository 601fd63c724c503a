// Area-text partners, paint targets, the area box, and image links.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model_test_util.h"

using namespace vxmtest;

namespace {

// The frame and txt name each other, which makes them a pair. The element lone names #other, an id
// that nothing here has, so it stands for a broken link.
constexpr const char* kArea =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><g><title>L</title>"
    "<rect id=\"frame\" x=\"0\" y=\"0\" width=\"50\" height=\"20\" data-vxm-area-text=\"#txt\"/>"
    "<text id=\"txt\" x=\"10\" y=\"20\" data-vxm-area=\"120,40\" data-vxm-area-shape=\"#frame\">hi</text>"
    "<rect id=\"lone\" width=\"5\" height=\"5\" data-vxm-area-text=\"#other\"/>"
    "<image id=\"img\" width=\"5\" height=\"5\" xlink:href=\"a.png\" se:link-href=\"/x/a.png\"/>"
    "</g></svg>";

}  // namespace

TEST(ModelArea, PaintTargetsFollowThePairAndTheBoxComesFromTheText) {
  auto m = loaded(kArea);
  const std::string frame = nid_of(*m, "frame"), txt = nid_of(*m, "txt"), lone = nid_of(*m, "lone");
  // Asking for "text" swaps the frame for its partner txt. Entries without a partner, lone and the
  // unknown "x", come back as they are and in their places.
  EXPECT_EQ(m->masterPaintTargetNids({frame, lone, "x"}, "text"), (VXMStrings{txt, lone, "x"}));
  EXPECT_EQ(m->masterPaintTargetNids({txt}, "shape"), VXMStrings{frame});
  EXPECT_EQ(m->masterPaintTargetNids({txt}, "text"), VXMStrings{txt});
  // The same answers given only where they differ from the list asked.
  EXPECT_EQ(m->masterPaintTargetNidsIfOther({frame, lone, "x"}, "text"), (VXMStrings{txt, lone, "x"}));
  EXPECT_EQ(m->masterPaintTargetNidsIfOther({txt}, "shape"), VXMStrings{frame});
  // txt is already the text side and lone has no partner, so the list would come back unchanged
  // and there is no value.
  EXPECT_EQ(m->masterPaintTargetNidsIfOther({txt, lone}, "text"), std::nullopt);
  EXPECT_EQ(m->masterPaintTargetNidsIfOther({frame}, "shape"), std::nullopt);
  EXPECT_TRUE(m->masterIsAreaTextWithFrame(txt));
  EXPECT_FALSE(m->masterIsAreaTextWithFrame(frame));
  EXPECT_FALSE(m->masterIsAreaTextWithFrame(lone));
  const auto box = m->masterAreaTextBox(txt);
  ASSERT_TRUE(box);
  // Position is the text's own 10, 20 and size is its data-vxm-area of 120,40; the frame's 50 by
  // 20 plays no part. Parsing first makes the order of keys irrelevant.
  EXPECT_EQ(nlohmann::json::parse(*box),
            (nlohmann::json{{"x", 10}, {"y", 20}, {"w", 120}, {"h", 40}, {"identity", 1}}));
  EXPECT_FALSE(m->masterAreaTextBox(frame).has_value());
}

// The steps build on each other: embedding removes the link, updating sets a new one, extracting
// renames it. Their order cannot be changed without changing the expected values.
TEST(ModelImageLinks, EmbedUpdateAndExtract) {
  auto m = loaded(kArea);
  ASSERT_TRUE(m->masterEmbedImageWithElementId("img"));
  EXPECT_EQ(m->undoLabel(), "Embed Image");
  EXPECT_FALSE(by_id(*m, "img")->has_attr("link-href"));
  EXPECT_FALSE(m->masterEmbedImageWithElementId("img"));  // nothing left to change

  ASSERT_TRUE(m->masterUpdateImageWithElementId("img", "b.png", "/y/b.png", "b", true, false, std::nullopt, true));
  EXPECT_EQ(m->undoLabel(), "Update Link");
  const svgscene::Node* img = by_id(*m, "img");
  EXPECT_EQ(img->href(), "b.png");
  // The drawing's first href is kept here while href itself moves on to b.png.
  EXPECT_EQ(img->attr("orig-href"), "a.png");
  EXPECT_EQ(img->attr("link-href"), "/y/b.png");
  EXPECT_EQ(img->attr("preview-scaled"), "1");
  // An empty href is refused.
  EXPECT_FALSE(m->masterUpdateImageWithElementId("img", "", std::nullopt, std::nullopt, false, false, std::nullopt,
                                                 std::nullopt));

  ASSERT_TRUE(m->masterExtractImageWithElementId("img", "/z/c.png", "c"));
  EXPECT_EQ(m->undoLabel(), "Extract Image");
  EXPECT_EQ(by_id(*m, "img")->attr("link-name"), "c");
  EXPECT_FALSE(m->masterExtractImageWithElementId("missing", "/z/c.png", "c"));
  // The refused calls in between must have left no steps, so only the three labelled ones are
  // unwound.
  expect_undo_all_restores(*m, kArea);
}
