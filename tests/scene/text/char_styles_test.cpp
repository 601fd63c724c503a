// Character styles: the stored spans format, the swatch update, styles read
// from tspans, and the shared text helpers.
#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/text/char_styles.h"

using namespace svgscene;

namespace {

std::string spans_value(const std::string& json) { return base64_encode(json); }

// Parses one tspan standing alone and returns a copy of the first element under the document's
// root, which outlives the local document. An empty Node comes back if the markup gave no element.
Node tspan(const std::string& attrs, const std::string& content = "x") {
  Document doc = parse_svg("<tspan " + attrs + ">" + content + "</tspan>");
  for (Node& n : doc.root.children)
    if (n.is_element()) return n;
  return {};
}

}  // namespace

TEST(CharStyles, ReadsSpans) {
  // "a😀b": the emoji counts two UTF-16 units, so a bold b is [3, 4).
  const std::string json =
      R"([{"s":0,"e":1,"st":{"fill":"#000000","fs":"24"}}, {"s":3,"e":4,"x":"skip","st":{"fw":"bold","ff":"A\"B\\C"}},)"
      R"({"s":-4,"e":2,"st":{}},{"s":5,"e":5,"st":{"fw":"bold"}}] trailing)";
  std::vector<CharStyleSpan> spans = parse_char_style_spans(spans_value(json));
  // Four spans are stored and three are kept: [5, 5) covers no text and is dropped, while the one
  // from -4 to 2 stays although its style is empty. The unknown string member "x" and the text
  // after the closing bracket do no harm.
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].style, (CharStyle{{"fill", "#000000"}, {"fs", "24"}}));
  EXPECT_EQ(spans[1].start, 3u);
  EXPECT_EQ(spans[1].style.at("ff"), "A\"B\\C");
  EXPECT_EQ(spans[2].start, 0u);  // negative offsets read as 0
  EXPECT_TRUE(spans[2].style.empty());
  // Keys come out in sorted order, ff before fw, although fw is stored first; values go in
  // unescaped.
  EXPECT_EQ(char_style_signature(spans[1].style), "ff=A\"B\\C;fw=bold;");
  // One fault discards the whole value, not just the span it is in: the fourth case holds a
  // complete span and lacks only the closing bracket.
  const char* malformed[] = {
      "[]",
      R"([{"s":0,"e":1,"x":2}])",  // a member other than s, e and st must be a string
      R"([{"s":0,"e":1,"st":"x"}])",
      R"([{"s":0,"e":1,"st":{"fw":"bold"}})",
      R"({"s":0})",
      R"([{"s":0,"e":1,"st":{"fw":"bold}}])",
  };
  for (const char* m : malformed) {
    SCOPED_TRACE(m);
    EXPECT_TRUE(parse_char_style_spans(spans_value(m)).empty());
  }
  EXPECT_TRUE(parse_char_style_spans("!!notbase64").empty());
  EXPECT_TRUE(parse_char_style_spans("").empty());
}

TEST(CharStyles, RetintedSwatchesReadBackEqual) {
  const std::string json =
      R"([{"s":0,"e":1,"st":{"fsw":"sw1","fill":"#111111"}},{"s":1,"e":3,"st":{"fill":"#222222","ff":"Noto \"😀\""}},)"
      R"({"s":3,"e":5,"st":{"fsw":"sw1"}},{"s":6,"e":7,"st":{"fw":""}}])";
  std::string out;
  ASSERT_TRUE(retint_swatch_in_char_styles(spans_value(json), "sw1", "#abcdef", out));
  std::vector<CharStyleSpan> before = parse_char_style_spans(spans_value(json));
  std::vector<CharStyleSpan> after = parse_char_style_spans(out);
  ASSERT_EQ(after.size(), before.size());
  // The first and third spans name sw1, so both must end with the new fill, including the third,
  // which had none before.
  for (auto* s : {&before[0], &before[2]}) s->style["fill"] = "#abcdef";
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].start, before[i].start);
    EXPECT_EQ(after[i].end, before[i].end);
    EXPECT_EQ(after[i].style, before[i].style);
  }
  bool ok = false;
  // The rewrite sorts each style's keys and leaves the emoji unescaped. The empty "fw" is gone
  // because reading already drops empty values, which is also why the last span compares equal
  // above.
  EXPECT_EQ(base64_decode(out, ok),
            R"([{"s":0,"e":1,"st":{"fill":"#abcdef","fsw":"sw1"}},{"s":1,"e":3,"st":{"fill":"#222222","ff":"Noto \"😀\""}},)"
            R"({"s":3,"e":5,"st":{"fill":"#abcdef","fsw":"sw1"}},{"s":6,"e":7,"st":{}}])");
  std::string again;
  EXPECT_FALSE(retint_swatch_in_char_styles(out, "sw1", "#abcdef", again));  // nothing changes
  EXPECT_FALSE(retint_swatch_in_char_styles(out, "", "#abcdef", again));
  EXPECT_FALSE(retint_swatch_in_char_styles("", "sw1", "#abcdef", again));
  EXPECT_TRUE(again.empty());
}

TEST(CharStyles, PlainStyleTspans) {
  struct Case {
    const char* attrs;
    bool plain;
  } cases[] = {
      {R"(fill="red" font-size="12" xml:space="preserve" se:fill-swatch="s")", true},
      {R"(style="font-size: 12px; font-weight:bold")", true},
      {R"(style="fill:red")", false},
      {R"(x="3")", false},
      {R"(dy="3")", false},
      // Names are not styles: what loading gives every tspan keeps it plain.
      {R"(fill="red" id="svg_1" data-vxm-nid="3")", true},
      {R"(id="a" x="3")", false},
      {R"(data-vxm-other="1")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attrs);
    EXPECT_EQ(is_plain_style_tspan(tspan(c.attrs)), c.plain);
  }
  // An element inside the tspan is enough to make it not plain, even with no attributes at all.
  EXPECT_FALSE(is_plain_style_tspan(tspan("", "<tspan>x</tspan>")));
}

// A declaration in style wins over the attribute, so the weight is 300. Superscript text is stored
// at its nominal size, the drawn size divided by 0.583: 14 gives 24.01, while 9.33 gives 16.0,
// which equals the base and is left out. Letter spacing becomes thousandths of the tspan's own
// font size, or of the base if it sets none: 2px at 20 is 100, and 1.5pt is 2px, so 100 at a base
// of 20. With a base of 0 there is nothing to divide by and no spacing is stored.
TEST(CharStyles, StylesReadFromTspans) {
  struct Case {
    const char* attrs;
    double base;
    CharStyle style;
  } cases[] = {
      {R"(fill="red" se:fill-swatch="s1" font-weight="bold" style="font-weight: 300; font-size:14px")", 16,
       {{"fill", "red"}, {"fsw", "s1"}, {"fw", "300"}, {"fs", "14"}}},
      {R"(baseline-shift="super" font-size="9.33")", 16, {{"bs", "super"}}},  // nominal 16.0
      {R"(baseline-shift="super" font-size="14")", 16, {{"bs", "super"}, {"fs", "24.01"}}},
      {R"(baseline-shift="3px")", 16, {{"bs", "3"}}},
      {R"(baseline-shift="baseline")", 16, {{"bs", "0"}}},
      {R"(letter-spacing="0.1em")", 16, {{"ts", "100"}}},
      {R"(letter-spacing="2px" font-size="20")", 16, {{"fs", "20"}, {"ts", "100"}}},
      {R"(letter-spacing="1.5pt")", 20, {{"ts", "100"}}},
      {R"(letter-spacing="normal")", 16, {{"ts", "0"}}},
      {R"(letter-spacing="2")", 0, {}},
      {R"(font-size="abc")", 16, {{"fs", "0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attrs);
    EXPECT_EQ(read_tspan_char_style(tspan(c.attrs), c.base), c.style);
  }
}

TEST(CharStyles, TextHelpers) {
  // Trailing zeros are trimmed, the tie 0.125 rounds away from zero to 0.13, and a negative value
  // that rounds to nothing prints as 0, without a sign.
  struct Num {
    double v;
    const char* two, *six;
  } nums[] = {{12, "12", "12"},         {12.5, "12.5", "12.5"},    {0.125, "0.13", "0.125"},
              {-0.001, "0", "-0.001"},  {99.999, "100", "99.999"}, {-2.50, "-2.5", "-2.5"},
              {0, "0", "0"},            {1e-7, "0", "0"}};
  for (const auto& n : nums) {
    SCOPED_TRACE(n.v);
    EXPECT_EQ(format_2dp(n.v), n.two);
    EXPECT_EQ(format_6dp(n.v), n.six);
  }
  // Lengths 0 to 3 cover an empty input, both amounts of padding and a full group without padding.
  for (const char* s : {"", "a", "ab", "abc", "\xF0\x9F\x98\x80 \x00\xFF"}) {
    bool ok = false;
    EXPECT_EQ(base64_decode(base64_encode(s), ok), s);
    EXPECT_TRUE(ok);
  }
  EXPECT_EQ(base64_encode("ab"), "YWI=");
  bool ok = true;
  // Whitespace between the characters is skipped, even just before the padding.
  EXPECT_EQ(base64_decode(" Y W\nI= ", ok), "ab");
  EXPECT_TRUE(ok);
  // The hyphen belongs to the URL-safe alphabet, which this decoder rejects.
  base64_decode("YW-I", ok);
  EXPECT_FALSE(ok);
  // Control characters other than tab, newline and carriage return pass through as they are, such
  // as the final 0x01.
  EXPECT_EQ(escape_json_string("a\"b\\c\td\ne\rf\x01"), "a\\\"b\\\\c\\td\\ne\\rf\x01");
  // Quotes stay unescaped, so the result suits element content but not a quoted attribute value.
  EXPECT_EQ(escape_xml_text("a<b&c>\"'"), "a&lt;b&amp;c&gt;\"'");
}
