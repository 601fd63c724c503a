// Font property readers and character-reference decoding of text content.
#include <gtest/gtest.h>

#include "scene/render/style.h"

using namespace svgscene;

TEST(FontProps, VariationSettings) {
  struct Case {
    const char* value;
    std::vector<std::pair<const char*, float>> axes;
  } cases[] = {
      {"'wght' 700, \"wdth\" 80", {{"wght", 700}, {"wdth", 80}}},
      {"'wght' 700, 'wdth' 80, 'wght' 300", {{"wght", 300}, {"wdth", 80}}},  // replaced in place
      {" None", {}},
      {"NORMAL", {}},
      {"wght,700", {}},  // an unquoted tag ends at the comma: no value
      {"'wgh' 1, 'wdthx' 2, 'slnt' abc, 'opsz' 12px", {{"opsz", 12}}},
      {"'WGHT' 5, 'wght' 6", {{"WGHT", 5}, {"wght", 6}}},  // tags are case-sensitive
      {"'wght", {}},  // no closing quote: no value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<FontVarAxis> got = parse_font_variation_settings(c.value);
    ASSERT_EQ(got.size(), c.axes.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(font_tag_to_string(got[i].tag), c.axes[i].first);
      EXPECT_FLOAT_EQ(got[i].value, c.axes[i].second);
    }
  }
}

TEST(FontProps, Stretch) {
  struct Case {
    const char* value;
    bool ok;
    int cls;
    double pct;
  } cases[] = {
      {"condensed", true, 3, 75},   {" ULTRA-expanded", true, 9, 200}, {"80%", true, 3, 80},
      {"56.25%", true, 1, 56.25},   // halfway between 50 and 62.5: the earlier row
      {"0%", false, 0, 0},          {"80", false, 0, 0},              {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    int cls = -1;
    double pct = -1;
    EXPECT_EQ(parse_font_stretch(c.value, cls, pct), c.ok);
    EXPECT_EQ(cls, c.ok ? c.cls : -1);  // unchanged on failure
    EXPECT_DOUBLE_EQ(pct, c.ok ? c.pct : -1);
  }
}

TEST(FontProps, Tags) {
  EXPECT_EQ(font_tag_from_string("wght"), 0x77676874u);
  EXPECT_EQ(font_tag_from_string("wgh"), 0u);
  EXPECT_EQ(font_tag_from_string("wg\x01t"), 0u);
  EXPECT_EQ(font_tag_to_string(0x77676874u), "wght");
  EXPECT_EQ(font_tag_to_string(0), "");
  EXPECT_EQ(font_tag_to_string(0x41420000u), "AB");
}

// References to no character stay as written, so that decoding never makes
// invalid UTF-8.
TEST(FontProps, CharacterReferences) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"&lt;", "<"},
      {"&LT;", "&LT;"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#X1f600;", "\xF0\x9F\x98\x80"},
      {"&#0;", "&#0;"},
      {"&nbsp;", "&nbsp;"},
      {"&amp;lt;", "&lt;"},  // one pass
      {"a & b", "a & b"},
      {"&#65;&#x;&#x4G;", "A&#x;&#x4G;"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#x110000;", "&#x110000;"},
      {"&#xD800;", "&#xD800;"},
      {"&#57343;", "&#57343;"},            // U+DFFF
      {"&#4294967361;", "&#4294967361;"},  // would wrap to 'A' in 32 bits
      {"&#x100000041;", "&#x100000041;"},
      {"&#0000000065;", "A"},
      {"&abcdefghijkl;", "&abcdefghijkl;"},  // the semicolon is more than 12 bytes away
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decode_xml_entities(c.in), c.out);
  }
}
