// The drawing model's text commands on whole text elements.
#include <gtest/gtest.h>

#include "model_test_util.h"
#include "scene/text/text_editor.h"

using namespace vxmtest;

TEST(ModelText, ChangeCase) {
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"><g id=\"layer1\"><title>L</title>"
      "<text id=\"a\" x=\"1\" y=\"20\">caf\xC3\xA9</text>"
      "<text id=\"b\" data-vxm-area=\"200,40\" data-vxm-text=\"\xC3\xA9lan vital\">"
      "<tspan x=\"0\" y=\"12.8\" xml:space=\"preserve\">\xC3\xA9lan vital</tspan></text>"
      "<rect id=\"r\" width=\"5\" height=\"5\"/></g></svg>";
  auto m = loaded(text);
  const std::string a = nid_of(*m, "a"), b = nid_of(*m, "b"), r = nid_of(*m, "r");
  EXPECT_FALSE(m->masterSetTextCase({a}, std::string("UPPER")));
  EXPECT_FALSE(m->masterSetTextCase({a}, std::nullopt));
  EXPECT_FALSE(m->masterSetTextCase({r}, std::string("upper")));
  EXPECT_FALSE(m->canUndo());
  ASSERT_TRUE(m->masterSetTextCase({a, r}, std::string("upper")));
  EXPECT_EQ(svgscene::text_content_of(*by_id(*m, "a")), "CAF\xC3\x89");
  EXPECT_EQ(m->undoLabel(), "Change Case");
  ASSERT_TRUE(m->masterSetTextCase({b}, std::string("title")));
  EXPECT_EQ(by_id(*m, "b")->attr("data-vxm-text"), "\xC3\x89lan Vital");
  EXPECT_EQ(svgscene::text_content_of(*by_id(*m, "b")), "\xC3\x89lan Vital");
  EXPECT_FALSE(m->masterSetTextCase({b}, std::string("title")));  // nothing more to change
  expect_undo_all_restores(*m, text);
}
