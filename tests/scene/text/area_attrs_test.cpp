// Area text attributes read from a text element: defaults, the font, the
// leading rules, insets and the frame rectangle.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/core/reader.h"
#include "scene/text/area_attrs.h"

using namespace svgscene;

namespace {

// Text nodes beside the element are skipped, and markup without an element gives a default Node.
// The node is returned by value because the parsed document dies with this call.
Node element(const std::string& markup) {
  Document doc = parse_svg(markup);
  for (Node& n : doc.root.children)
    if (n.is_element()) return n;
  return {};
}

// Attributes under test join a fixed area of 200 by 100. That height matters to the inset check at
// the end of InsetsAndFrame.
AreaAttrs resolve(const std::string& attrs) {
  Node n = element("<text data-vxm-area=\"200,100\" " + attrs + "/>");
  return resolve_area_attrs(&n);
}

}  // namespace

// A bare element and a null pointer must give the same defaults. The leading is automatic, 16 ×
// 1.2 = 19.2.
TEST(AreaAttrs, Defaults) {
  for (const AreaAttrs& a : {resolve(""), resolve_area_attrs(nullptr)}) {
    EXPECT_EQ(a.font.family, "sans-serif");
    EXPECT_EQ(a.font.size, 16);
    EXPECT_DOUBLE_EQ(a.leading, 19.2);
    EXPECT_EQ(a.align, "l");
    EXPECT_EQ(a.vAlign, "top");
    EXPECT_TRUE(a.font.kern);
    EXPECT_EQ(a.font.hScale, 1);
    EXPECT_FALSE(a.paragraphEngine);
  }
  EXPECT_TRUE(resolve("").leadingAuto);
}

// A size or leading that is zero, negative, not finite or not a number counts as absent. Automatic
// leading follows the resolved size, so 20 gives 24, while a bad size falls back to 16 and gives
// 19.2.
TEST(AreaAttrs, FontAndLeading) {
  struct Case {
    const char* attrs;
    double size, leading;
    bool autoLeading;
  };
  const Case cases[] = {
      {"font-size=\"20\"", 20, 24, true},
      {"font-size=\"0\"", 16, 19.2, true},
      {"font-size=\"big\"", 16, 19.2, true},
      {"font-size=\"-4\"", 16, 19.2, true},
      {"font-size=\"inf\"", 16, 19.2, true},
      {"font-size=\"nan\"", 16, 19.2, true},
      {"data-vxm-leading=\"30\"", 16, 30, false},
      {"data-vxm-leading=\"0\"", 16, 19.2, true},
      {"data-vxm-leading=\"-5\"", 16, 19.2, true},
      {"data-vxm-leading=\"1e999\"", 16, 19.2, true},
      {"data-vxm-leading=\"auto\"", 16, 19.2, true},
  };
  for (const Case& c : cases) {
    AreaAttrs a = resolve(c.attrs);
    EXPECT_EQ(a.font.size, c.size) << c.attrs;
    EXPECT_DOUBLE_EQ(a.leading, c.leading) << c.attrs;
    EXPECT_EQ(a.leadingAuto, c.autoLeading) << c.attrs;
  }
  // A family that is present but empty stays empty; only a missing one becomes sans-serif.
  EXPECT_EQ(resolve("font-family=\"\"").font.family, "");
  // The scale is a percentage, so 80 becomes 0.8, and unusable values leave it at 1.
  EXPECT_DOUBLE_EQ(resolve("data-vxm-hscale=\"80\"").font.hScale, 0.8);
  for (const char* bad : {"0", "-50", "x", "inf"})
    EXPECT_EQ(resolve(std::string("data-vxm-hscale=\"") + bad + "\"").font.hScale, 1) << bad;
  // data-vxm-kerning wins over font-kerning when both are present.
  EXPECT_TRUE(resolve("font-kerning=\"none\" data-vxm-kerning=\"1\"").font.kern);
  EXPECT_FALSE(resolve("data-vxm-kerning=\"off\"").font.kern);
  EXPECT_FALSE(resolve("font-kerning=\"none\"").font.kern);
  EXPECT_EQ(resolve("data-vxm-valign=\"middle\"").vAlign, "top");
  EXPECT_EQ(resolve("data-vxm-valign=\"justify\"").vAlign, "justify");
  EXPECT_TRUE(resolve("data-vxm-para-engine=\"skia\"").paragraphEngine);
  EXPECT_FALSE(resolve("data-vxm-para-engine=\"Skia\"").paragraphEngine);
  // Unlike leading, a first-line indent may be negative, which lets the line hang out to the left.
  AreaAttrs a = resolve("data-vxm-indent-left=\"nan\" data-vxm-indent-first=\"-3\" data-vxm-hyphenate=\"2\"");
  EXPECT_EQ(a.indentLeft, 0);
  EXPECT_EQ(a.indentFirst, -3);
  EXPECT_TRUE(a.hyphenate);
}

TEST(AreaAttrs, InsetsAndFrame) {
  struct Case {
    const char* value;
    double w;
    AreaInsets expect;
  };
  // Values run top, right, bottom, left. Without four of them the first serves all sides, and a
  // bad entry becomes 0 on its own. In the last row 20 + 20 exceeds the 20 units left once one is
  // kept for content, so both sides halve to 10.
  const Case cases[] = {
      {"", 100, {0, 0, 0, 0}},
      {"5", 100, {5, 5, 5, 5}},
      {"1,2", 100, {1, 1, 1, 1}},
      {"1,2,3,4", 100, {1, 2, 3, 4}},
      {"-1,x,inf,4", 100, {0, 0, 0, 4}},
      {"10,20,10,20", 21, {10, 10, 10, 10}},
  };
  for (const Case& c : cases) {
    AreaInsets in = parse_area_insets(c.value, c.w, 100);
    EXPECT_DOUBLE_EQ(in.t, c.expect.t) << c.value;
    EXPECT_DOUBLE_EQ(in.r, c.expect.r) << c.value;
    EXPECT_DOUBLE_EQ(in.b, c.expect.b) << c.value;
    EXPECT_DOUBLE_EQ(in.l, c.expect.l) << c.value;
  }
  struct FrameCase {
    const char* attrs;
    AreaFrame expect;
  };
  // Width and height never drop below 1, and a bad number spoils only its own field: "inf,50"
  // keeps the height of 50. A semicolon does not separate, so "20;30" yields a width of 20 and no
  // height.
  const FrameCase frames[] = {
      {"x=\"3\" y=\"4\" data-vxm-area=\"300\"", {3, 4, 300, 1}},
      {"data-vxm-area=\"0,0\"", {0, 0, 1, 1}},
      {"data-vxm-area=\"20;30\"", {0, 0, 20, 1}},
      {"x=\"nan\" data-vxm-area=\"inf,50\"", {0, 0, 1, 50}},
      {"", {0, 0, 1, 1}},
  };
  for (const FrameCase& c : frames) {
    Node n = element(std::string("<text ") + c.attrs + "/>");
    AreaFrame f = area_frame_of(&n);
    EXPECT_EQ(f.x, c.expect.x) << c.attrs;
    EXPECT_EQ(f.y, c.expect.y) << c.attrs;
    EXPECT_EQ(f.w, c.expect.w) << c.attrs;
    EXPECT_EQ(f.h, c.expect.h) << c.attrs;
  }
  AreaFrame none = area_frame_of(nullptr);
  EXPECT_EQ(none.w, 1);
  EXPECT_DOUBLE_EQ(resolve("data-vxm-inset=\"500\"").insets.t, 49.5);  // 99 shared by top and bottom
}
