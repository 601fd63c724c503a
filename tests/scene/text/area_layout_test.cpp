// Area text line layout with a fixed-advance measure: every character is
// 10 units wide whatever the font, so breaks and positions are exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scene/core/writer.h"
#include "scene/text/area_layout.h"
#include "scene/text/area_nodes.h"
#include "scene/text/styled_span.h"

using namespace svgscene;

namespace {

// The loop ends because utf8_step moves at least one byte while i is inside the string. An invalid
// byte steps by 1 and so counts as one character.
double char_count(std::string_view s) {
  double n = 0;
  for (size_t i = 0; i < s.size(); i += utf8_step(s, i)) ++n;
  return n;
}

// The hyphen added at a break is measured too and takes 10 units like any other character.
const AreaMeasureFn kTen = [](std::string_view s, const AreaFont&) { return 10 * char_count(s); };

// The explicit leading puts baselines 20 apart whatever the font size. Tests that want automatic
// leading switch leadingAuto on themselves.
AreaAttrs attrs() {
  AreaAttrs a;
  a.leading = 20;
  return a;
}

std::vector<std::string> texts(const AreaReflow& r) {
  std::vector<std::string> out;
  for (const AreaTspan& t : r.lines) out.push_back(t.text);
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace

// In 75 units seven characters fit, so "aaa bbb" fills the first line at 70. Its end of 8 covers
// the space at offset 7, though the text drops that space. The empty paragraph takes a line and a
// full leading, which puts "dd" at 3 × 20 below the first baseline.
TEST(AreaLayout, BreaksWordsAndPlacesLines) {
  AreaReflow r = layout_area("aaa bbb ccc\n\ndd", {5, 10, 75, 200}, attrs(), kTen, nullptr);
  EXPECT_EQ(texts(r), (Lines{"aaa bbb", "ccc", "", "dd"}));
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0].start, 0u);
  EXPECT_EQ(r.lines[0].end, 8u);  // the next line starts at "ccc"
  EXPECT_EQ(r.lines[1].end, 11u);
  EXPECT_EQ(r.lines[3].start, 13u);
  EXPECT_DOUBLE_EQ(r.lines[0].x, 5);
  EXPECT_DOUBLE_EQ(r.lines[0].y, 10 + 12.8);  // ascent 0.8 × 16
  EXPECT_DOUBLE_EQ(r.lines[3].y, 10 + 12.8 + 60);
  EXPECT_EQ(r.consumed, 15u);
  EXPECT_FALSE(r.overflow);
  EXPECT_FALSE(r.empty);
}

TEST(AreaLayout, EmptyStoryAndTooShortFrame) {
  AreaReflow r = layout_area("", {0, 0, 100, 100}, attrs(), kTen, nullptr);
  ASSERT_EQ(r.lines.size(), 1u);
  // The empty flag means that no text could be placed, not that the story has none. An empty story
  // still gets its one line, with a proper baseline.
  EXPECT_FALSE(r.empty);
  EXPECT_DOUBLE_EQ(r.lines[0].y, 12.8);

  AreaAttrs a = attrs();
  a.indentFirst = 4;
  a.baseline = 2;
  // The first baseline needs 12.8 units and the frame has 12.7, so nothing is consumed. One blank
  // line still comes back, with the first indent in x and the baseline shift taken off y, so
  // callers can rely on a position even here.
  r = layout_area("words here", {0, 0, 100, 12.7}, a, kTen, nullptr);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_TRUE(r.empty);
  EXPECT_TRUE(r.overflow);
  EXPECT_EQ(r.consumed, 0u);
  EXPECT_EQ(r.lines[0].text, "");
  EXPECT_DOUBLE_EQ(r.lines[0].x, 4);
  EXPECT_DOUBLE_EQ(r.lines[0].y, 12.8 - 2);
  EXPECT_DOUBLE_EQ(r.lines[0].lineHeight, 20);
}

TEST(AreaLayout, OverflowReportsTheFirstLineLeftOut) {
  // Baselines 12.8, 32.8, 52.8: a frame 40 high holds two lines.
  AreaReflow r = layout_area("aa bb cc", {0, 0, 25, 40}, attrs(), kTen, nullptr);
  EXPECT_EQ(texts(r), (Lines{"aa", "bb"}));
  EXPECT_TRUE(r.overflow);
  // Offset 6 is where "cc" starts, so the rest of the story can continue from there without a
  // leading space.
  EXPECT_EQ(r.consumed, 6u);
}

// A word is cut only when it is too wide for a line of its own. "x abcdefg" shows this: "x a"
// would fit in 35, yet the word first moves to a new line and is cut there.
TEST(AreaLayout, ForcedBreaksCutWordsAtCharacters) {
  struct Case {
    std::string text;
    double width;
    Lines lines;
  };
  // Cuts fall between characters, never inside the bytes of one. The last literal is split after
  // \xFF because a hex escape would otherwise swallow the following "a" as another digit.
  const Case cases[] = {
      {"abcdefghij", 35, {"abc", "def", "ghi", "j"}},
      {"x abcdefg", 35, {"x", "abc", "def", "g"}},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 25, {"\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
      // Emoji and a stray byte count one character each; a frame narrower
      // than one character still takes one per line.
      {"\xF0\x9F\x98\x80\xFF" "a", 5, {"\xF0\x9F\x98\x80", "\xFF", "a"}},
  };
  for (const Case& c : cases) {
    AreaReflow r = layout_area(c.text, {0, 0, c.width, 1000}, attrs(), kTen, nullptr);
    EXPECT_EQ(texts(r), c.lines) << c.text;
  }
}

TEST(AreaLayout, Hyphenation) {
  struct Case {
    std::string text;
    double width;
    bool hyphenate;
    Lines lines;
  };
  // The hyphen has to fit as well: "aa abc-" is seven characters and fills 70 exactly. Without
  // hyphenation, or where no allowed break exists, the whole word moves to the next line.
  const Case cases[] = {
      {"aa abcdefgh", 70, true, {"aa abc-", "defgh"}},
      {"aa abcdefgh", 80, false, {"aa", "abcdefgh"}},
      {"aa abcd", 50, true, {"aa", "abcd"}},        // four letters never break
      {"aa ab1defg", 80, true, {"aa ab1d-", "efg"}},  // not beside the digit
      {"aa 12345678", 80, true, {"aa", "12345678"}},
  };
  for (const Case& c : cases) {
    AreaAttrs a = attrs();
    a.hyphenate = c.hyphenate;
    AreaReflow r = layout_area(c.text, {0, 0, c.width, 1000}, a, kTen, nullptr);
    EXPECT_EQ(texts(r), c.lines) << c.text;
    // The hyphen exists only in the line's text and not in the story. No byte is skipped at such a
    // break: "aa abc-" ends at offset 6 and "defgh" starts there.
    if (c.hyphenate && c.lines[0].back() == '-') {
      EXPECT_TRUE(r.lines[0].hyphen);
      EXPECT_EQ(r.lines[0].end, r.lines[1].start);
    }
  }
}

// An anchored line gets the x of its anchor point: the middle, 10 + 70 / 2 = 45, or the right edge
// at 80. Centred and right-aligned lines also lose their trailing spaces, which would shift the
// visible text. Justified modes start full lines at the left and apply their second letter to the
// last line.
TEST(AreaLayout, HorizontalAlignment) {
  struct Case {
    const char* align;
    Lines lines;
    std::vector<std::string> anchors;
    std::vector<double> xs;
  };
  // Content box 10..80; "aa bb cc  " breaks after "aa bb".
  const Case cases[] = {
      {"l", {"aa bb", "cc  "}, {"", ""}, {10, 10}},
      {"c", {"aa bb", "cc"}, {"middle", "middle"}, {45, 45}},
      {"r", {"aa bb", "cc"}, {"end", "end"}, {80, 80}},
      {"jc", {"aa bb", "cc"}, {"", "middle"}, {10, 45}},
      {"jr", {"aa bb", "cc"}, {"", "end"}, {10, 80}},
      {"ja", {"aa bb", "cc  "}, {"", ""}, {10, 10}},
  };
  for (const Case& c : cases) {
    AreaAttrs a = attrs();
    a.align = c.align;
    AreaReflow r = layout_area("aa bb cc  ", {10, 0, 70, 1000}, a, kTen, nullptr);
    EXPECT_EQ(texts(r), c.lines) << c.align;
    // The texts check above does not stop the test on failure, so the loop is bounded by both
    // lists.
    for (size_t i = 0; i < r.lines.size() && i < c.xs.size(); ++i) {
      EXPECT_EQ(r.lines[i].anchor, c.anchors[i]) << c.align;
      EXPECT_DOUBLE_EQ(r.lines[i].x, c.xs[i]) << c.align;
    }
  }
}

TEST(AreaLayout, ParagraphStylesAndVerticalAlignment) {
  AreaAttrs a = attrs();
  a.spaceBefore = 5;
  a.spaceAfter = 3;
  a.indentLeft = 2;
  a.indentFirst = 10;
  AreaParaOverride second;
  second.leadingAuto = true;
  second.indentLeft = 0;
  // Overrides are matched to paragraphs by index, and the empty first entry leaves paragraph 0 as
  // it is. Fields that are not set fall through to the attributes: the second paragraph drops the
  // left indent of 2 but keeps the first indent of 10, so x is 10 and not 12.
  a.paraOverrides = {AreaParaOverride{}, second};
  AreaReflow r = layout_area("aaa bbb\nccc", {0, 0, 100, 200}, a, kTen, nullptr);
  ASSERT_EQ(texts(r), (Lines{"aaa bbb", "ccc"}));
  EXPECT_DOUBLE_EQ(r.lines[0].x, 12);
  EXPECT_DOUBLE_EQ(r.lines[1].x, 10);
  // Automatic leading of the second paragraph: 16 × 1.2, plus 3 after and 5 before.
  EXPECT_DOUBLE_EQ(r.lines[1].y - r.lines[0].y, 19.2 + 8);
  EXPECT_DOUBLE_EQ(r.lines[1].lineHeight, 19.2);

  // Vertical alignment over two lines 20 apart in a frame 100 high: slack
  // = 100 − (0 + 20 + 20) = 60.
  struct Case {
    const char* v;
    double first, second;
  };
  // Center moves both lines down by half the slack, 30, and bottom by all 60. Justify leaves the
  // first line in place and puts the whole slack between the lines, so the second lands at 32.8 +
  // 60 = 92.8.
  for (const Case& c : {Case{"top", 12.8, 32.8}, Case{"center", 42.8, 62.8}, Case{"bottom", 72.8, 92.8},
                        Case{"justify", 12.8, 92.8}}) {
    AreaAttrs b = attrs();
    b.vAlign = c.v;
    AreaReflow v = layout_area("aa\nbb", {0, 0, 100, 100}, b, kTen, nullptr);
    ASSERT_EQ(v.lines.size(), 2u);
    EXPECT_NEAR(v.lines[0].y, c.first, 1e-9) << c.v;
    EXPECT_NEAR(v.lines[1].y, c.second, 1e-9) << c.v;
  }
}

TEST(AreaLayout, StyleHooksSizeLinesAndMeasureRanges) {
  AreaStyleHooks hooks;
  // The hooks work in offsets of a larger story, so the layout adds 100 to its own. "bb" starts at
  // 3 here and reaches maxFontSize as 103, which is what the threshold there tests.
  hooks.offset = 100;
  std::vector<std::pair<size_t, size_t>> asked;
  hooks.measureRange = [&](size_t a, size_t b, const AreaFont&) {
    asked.push_back({a, b});
    return 5.0 * static_cast<double>(b - a);
  };
  hooks.maxFontSize = [](size_t a, size_t, const AreaFont&) { return a >= 103 ? 30.0 : 0.0; };
  AreaAttrs a = attrs();
  a.leadingAuto = true;
  // The width of 12 shows which measure is in use. At 5 units a byte "aa" takes 10 and fits, while
  // kTen would make it 20 and force a cut inside the word.
  AreaReflow r = layout_area("aa bb", {0, 0, 12, 200}, a, kTen, &hooks);
  ASSERT_EQ(texts(r), (Lines{"aa", "bb"}));
  EXPECT_GE(asked.front().first, 100u);
  EXPECT_DOUBLE_EQ(r.lines[0].fontSize, 16);  // 0 from the hook: the base size
  EXPECT_DOUBLE_EQ(r.lines[1].fontSize, 30);
  // Automatic leading follows the largest size on the line itself: 30 × 1.2 = 36, and the leading
  // of 20 in the attributes is ignored.
  EXPECT_DOUBLE_EQ(r.lines[1].y - r.lines[0].y, 36);
}

TEST(AreaLayout, Exclusions) {
  AreaAttrs a = attrs();
  a.vAlign = "bottom";  // has no effect with exclusions
  // The right of the first band is taken: "aa bb" does not fit 45.
  a.exclusions = {{45, 0, 100, 15}};
  // The first line has 45 units, enough for four characters. The second lies below the exclusion's
  // end at 15, has the full 100 again and takes "bb cc".
  AreaReflow r = layout_area("aa bb cc", {0, 0, 100, 200}, a, kTen, nullptr);
  EXPECT_EQ(texts(r), (Lines{"aa", "bb cc"}));
  EXPECT_DOUBLE_EQ(r.lines[0].y, 12.8);
  EXPECT_DOUBLE_EQ(r.lines[1].y, 32.8);

  // A full-width exclusion pushes the first line down one line height at a
  // time; then the wider side of a narrow exclusion takes the lines.
  a.exclusions = {{-10, 0, 200, 30}, {60, 40, 10, 100}};
  r = layout_area("aa bb cc", {0, 0, 100, 200}, a, kTen, nullptr);
  ASSERT_EQ(texts(r), (Lines{"aa bb", "cc"}));
  EXPECT_DOUBLE_EQ(r.lines[0].y, 52.8);
  EXPECT_DOUBLE_EQ(r.lines[0].x, 0);

  // Nowhere to go: the text overflows without placing anything.
  a.exclusions = {{-10, -10, 200, 1000}};
  r = layout_area("aa", {0, 0, 100, 200}, a, kTen, nullptr);
  EXPECT_TRUE(r.overflow);
  EXPECT_TRUE(r.empty);
  EXPECT_EQ(r.consumed, 0u);
}

TEST(AreaLayout, HostileNumbersStayFinite) {
  struct Case {
    double size, leading;
    AreaExclusion ex;
  };
  // The row with leading 1e-300 also guards against an endless loop. Adding so small a step to a
  // baseline of 12.8 leaves the double unchanged, so a search that moved down by the raw leading
  // would never get past the exclusion.
  const Case cases[] = {
      {NAN, 20, {}},
      {-5, -3, {-10, 0, 200, 50}},
      {16, -3, {-10, 0, 200, 50}},
      {16, 1e-300, {-10, 0, 200, 1e6}},
      {16, INFINITY, {}},
      {1e-300, NAN, {-10, 0, 200, 50}},
  };
  for (const Case& c : cases) {
    AreaAttrs a = attrs();
    a.font.size = c.size;
    a.leading = c.leading;
    // With automatic leading the bad leading values would not be used at all.
    a.leadingAuto = false;
    if (c.ex.w > 0) a.exclusions = {c.ex};
    AreaReflow r = layout_area("aa bb cc\ndd", {0, 0, 40, 2e6}, a, kTen, nullptr);
    for (const AreaTspan& t : r.lines) {
      EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.lineHeight)) << c.size;
      // The story is 11 bytes long, so no line may point beyond it.
      EXPECT_LE(t.start, 11u);
      EXPECT_LE(t.end, 11u);
    }
  }
}

// Each frame holds two one-word lines. The second frame's text is everything the first did not
// consume, from offset 6 on, including the "ee" that does not fit either. Overflow on the chain
// reports what is left after the last frame.
TEST(AreaLayout, ChainsCarryOverflow) {
  std::vector<AreaFrame> frames = {{0, 0, 25, 40}, {100, 0, 25, 40}};
  AreaChainLayout c = layout_area_chain("aa bb cc dd ee", frames, {attrs(), attrs()}, kTen, nullptr);
  ASSERT_EQ(c.frames.size(), 2u);
  EXPECT_EQ(texts(c.frames[0].reflow), (Lines{"aa", "bb"}));
  EXPECT_EQ(c.frames[1].text, "cc dd ee");
  EXPECT_EQ(texts(c.frames[1].reflow), (Lines{"cc", "dd"}));
  EXPECT_DOUBLE_EQ(c.frames[1].reflow.lines[0].x, 100);
  EXPECT_TRUE(c.overflow);

  c = layout_area_chain("aa bb cc", frames, {attrs(), attrs()}, kTen, nullptr);
  EXPECT_FALSE(c.overflow);
  EXPECT_EQ(texts(c.frames[1].reflow), (Lines{"cc"}));
  // Two frames with no attributes give a result without frames.
  EXPECT_TRUE(layout_area_chain("aa", frames, {}, kTen, nullptr).frames.empty());
}

TEST(AreaLayout, ParagraphEngineSlot) {
  AreaAttrs a = attrs();
  int calls = 0;
  bool accept = true;
  // The engine sits in a slot that outlives this call and captures local variables by reference.
  // It has to be cleared before the test returns, or a later layout could call into dead locals.
  set_area_paragraph_engine([&](std::string_view, const AreaFrame&, const AreaAttrs&, const AreaMeasureFn&,
                                const AreaStyleHooks*, AreaReflow* out) {
    ++calls;
    out->lines.push_back({});
    out->lines.back().text = "engine";
    return accept;
  });
  EXPECT_EQ(texts(layout_area("aa", {0, 0, 100, 100}, a, kTen, nullptr)), (Lines{"aa"}));  // not marked
  a.paragraphEngine = true;
  EXPECT_EQ(texts(layout_area("aa", {0, 0, 100, 100}, a, kTen, nullptr)), (Lines{"engine"}));
  // An engine that returns false has its output dropped, even the line it already added, and the
  // built-in layout answers instead.
  accept = false;
  EXPECT_EQ(texts(layout_area("aa", {0, 0, 100, 100}, a, kTen, nullptr)), (Lines{"aa"}));
  // Only the two calls with paragraphEngine set reach the engine; the unmarked one does not.
  EXPECT_EQ(calls, 2);
  set_area_paragraph_engine({});
  EXPECT_EQ(texts(layout_area("aa", {0, 0, 100, 100}, a, kTen, nullptr)), (Lines{"aa"}));
}

TEST(AreaLayout, SpacingAndParagraphStyle) {
  struct Case {
    const char* text;
    double size, expect;
  };
  // An em is taken from the font size, 0.1 × 20 = 2, and a point is 4/3 of a unit, so 3pt is 4.
  // Text without a usable number gives 0. In "5e" the lone "e" is no exponent, so the 5 before it
  // still counts.
  for (const Case& c : {Case{"0.1em", 20, 2}, Case{"3pt", 20, 4}, Case{" 2px\t", 20, 2}, Case{"normal", 20, 0},
                        Case{"", 20, 0}, Case{"em", 20, 0}, Case{"1e999", 20, 0}, Case{"5e", 20, 5}}) {
    AreaFont f;
    f.size = c.size;
    f.letterSpacing = c.text;
    f.wordSpacing = c.text;
    EXPECT_DOUBLE_EQ(area_letter_spacing(f), c.expect) << c.text;
    EXPECT_DOUBLE_EQ(area_word_spacing(f), c.expect) << c.text;
  }
  AreaAttrs a = attrs();
  a.leadingAuto = true;
  AreaParaOverride o;
  // An explicit leading in an override turns automatic leading off for that paragraph, though the
  // attributes ask for it. Paragraph 5 has no entry and gets the plain attributes.
  o.leading = 30;
  o.align = "r";
  a.paraOverrides = {AreaParaOverride{}, o};
  AreaParaStyle s1 = area_para_style(a, 1);
  EXPECT_EQ(s1.align, "r");
  EXPECT_FALSE(s1.leadingAuto);
  EXPECT_EQ(s1.leading, 30.0);
  AreaParaStyle s5 = area_para_style(a, 5);
  EXPECT_EQ(s5.align, "l");
  EXPECT_TRUE(s5.leadingAuto);
}

// Anything invalid steps by exactly one byte, so a scan resumes at the next byte and cannot jump
// over a valid character. At the end of the string the step is 0, so loops must test the offset
// before they advance.
TEST(AreaLayout, Utf8StepRejectsInvalidSequences) {
  struct Case {
    std::string bytes;
    size_t step;
  };
  const Case cases[] = {
      {"a", 1},
      {"\xC3\xA9", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80", 4},
      {"\xC3", 1},              // cut short
      {"\xE2\x82" "a", 1},      // not a continuation
      {"\xC0\x80", 1},          // overlong
      {"\xE0\x80\xAF", 1},      // overlong
      {"\xED\xA0\x80", 1},      // a surrogate
      {"\xF4\x90\x80\x80", 1},  // above U+10FFFF
      {"\x80", 1},
      {"\xF8\x88\x80\x80\x80", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_step(c.bytes, 0), c.step) << c.bytes.size();
  EXPECT_EQ(utf8_step("a", 1), 0u);
}

TEST(AreaLayout, LineNodes) {
  AreaTspan plain;
  plain.x = 10.504;
  plain.y = 20;
  // The content is markup that is already escaped and passes through untouched; escaping it again
  // would turn &amp; into &amp;amp;. Numbers are rounded to two decimals without trailing zeros.
  EXPECT_EQ(serialize(area_line_node(plain, "a &amp; b")),
            R"(<tspan x="10.5" y="20" xml:space="preserve">a &amp; b</tspan>)");
  AreaTspan centred = plain;
  centred.anchor = "middle";
  // textLength and lengthAdjust appear only with a justify width, and text-anchor only with a
  // non-empty anchor.
  centred.justifyWidth = 80.126;
  EXPECT_EQ(serialize(area_line_node(centred, "")),
            R"(<tspan x="10.5" y="20" xml:space="preserve" text-anchor="middle" textLength="80.13" lengthAdjust="spacing"></tspan>)");
}

TEST(AreaLayout, StyledSpans) {
  struct Case {
    CharStyle style;
    SpanOrder order;
    const char* markup;
  };
  // Super and sub scale the size by 0.583: 20 gives 11.66, and without an own size the base of 16
  // gives 9.33. A shift of "0" writes nothing, and other numbers become points. Tracking counts
  // thousandths of an em, so 50 is 0.05em.
  const Case cases[] = {
      {{{"bs", "super"}, {"fs", "20"}}, SpanOrder::A,
       R"(<tspan style="baseline-shift:super;font-size:11.66px;" xml:space="preserve">t</tspan>)"},
      {{{"bs", "sub"}}, SpanOrder::A, R"(<tspan style="baseline-shift:sub;font-size:9.33px;" xml:space="preserve">t</tspan>)"},
      {{{"bs", "0"}, {"fill", "#f00"}}, SpanOrder::A, R"(<tspan fill="#f00" xml:space="preserve">t</tspan>)"},
      {{{"ts", "50"}, {"fw", "bold"}, {"ff", "Serif"}, {"td", "underline"}}, SpanOrder::B,
       R"(<tspan style="font-family:Serif;font-weight:bold;text-decoration:underline;letter-spacing:0.05em;" xml:space="preserve">t</tspan>)"},
      {{{"bs", "2"}, {"fsw", "sw1"}, {"fill", "red"}}, SpanOrder::B,
       R"(<tspan fill="red" se:fill-swatch="sw1" style="baseline-shift:2pt;" xml:space="preserve">t</tspan>)"},
  };
  for (const Case& c : cases) EXPECT_EQ(serialize(make_styled_tspan(c.style, "t", c.order, 16)), c.markup);
  AreaFont base;
  // The font used for measuring shrinks for sub just as the written span does, so that line breaks
  // match what is drawn. A negative size is ignored and the base of 16 stays.
  AreaFont f = styled_area_font(base, {{"fs", "20"}, {"bs", "sub"}, {"ff", "Mono"}, {"ts", "100"}});
  EXPECT_DOUBLE_EQ(f.size, 20 * 0.583);
  EXPECT_EQ(f.family, "Mono");
  EXPECT_EQ(f.letterSpacing, "0.1em");
  EXPECT_EQ(styled_area_font(base, {{"fs", "-3"}}).size, 16);
  EXPECT_EQ(tracking_to_em(""), "");
}

// A relayout after an edit lays out only the lines near it, yet answers
// exactly what a full layout of the edited story answers, and the lines it
// reports unchanged are the ones before it, unchanged. Random stories and
// edits (and style edits, through the style hooks of the first frame) over
// chains of frames with alignments, indents, hyphenation, paragraph
// overrides, vertical alignment and exclusions.
TEST(AreaLayout, RelayoutAfterAnEditEqualsAFullLayout) {
  // The fixed seed makes a failure repeatable from the round and edit numbers in its message. An
  // added or moved draw changes all the stories after it.
  uint32_t seed = 39;
  auto R = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after very few steps, so the lowest eight are
    // dropped before the remainder is taken.
    return (seed >> 8) % n;
  };
  // The count must match the 12 in R(12). Multi-byte pieces matter because edits pick byte offsets
  // and can cut a character in half, leaving invalid bytes to lay out.
  static const char* kPieces[] = {"a", "bb", "ccc", "dddddd", "eeeeeeeeeeeeeeeeeee", " ", " ", "  ", "\n", "é",
                                  "日本", "x"};
  auto story = [&](uint32_t n) {
    std::string s;
    for (uint32_t i = 0; i < n; ++i) s += kPieces[R(12)];
    return s;
  };
  std::string text;
  std::vector<int> sizes;  // a font size per byte, read by the style hooks
  const AreaMeasureFn measure = [](std::string_view s, const AreaFont& f) {
    double w = 0;
    // Widths differ from byte to byte, from 3 to 9 at size 16, so an edit that swaps characters
    // can move a break even when the length stays the same.
    for (unsigned char c : s) w += (c % 7) + 3;
    return w * f.size / 16;
  };
  AreaStyleHooks hooks;
  // The hooks read text and sizes at call time, so after an edit they describe the new story. That
  // works only while sizes holds one entry per byte of text.
  hooks.measureRange = [&](size_t a, size_t b, const AreaFont& f) {
    double w = 0;
    for (size_t i = a; i < b && i < text.size(); ++i) w += ((static_cast<unsigned char>(text[i]) % 7) + 3) * sizes[i] / 16.0;
    return w * f.size / 16;
  };
  hooks.maxFontSize = [&](size_t a, size_t b, const AreaFont& f) {
    double m = f.size;
    for (size_t i = a; i < b && i < text.size(); ++i) m = std::max(m, static_cast<double>(sizes[i]));
    return m;
  };
  // Values are compared exactly, without tolerance: the relayout has to end in the same doubles as
  // a full layout, not merely close ones.
  auto same = [](const AreaReflow& a, const AreaReflow& b) {
    if (a.consumed != b.consumed || a.overflow != b.overflow || a.empty != b.empty || a.lines.size() != b.lines.size())
      return false;
    for (size_t i = 0; i < a.lines.size(); ++i) {
      const AreaTspan &x = a.lines[i], &y = b.lines[i];
      if (x.x != y.x || x.y != y.y || x.anchor != y.anchor || x.text != y.text || x.start != y.start ||
          x.end != y.end || x.fontSize != y.fontSize || x.lineHeight != y.lineHeight)
        return false;
    }
    return true;
  };
  size_t laid = 0, edits = 0;
  for (int round = 0; round < 400; ++round) {
    const bool styled = round % 2 == 1;
    AreaAttrs a = attrs();
    static const char* kAlign[] = {"l", "c", "r", "jl", "jc", "jr", "ja"};
    static const char* kVAlign[] = {"top", "top", "center", "bottom", "justify"};
    a.align = kAlign[R(7)];
    a.vAlign = kVAlign[R(5)];
    // About one round in three has a first indent, between -10 and 29, so hanging first lines
    // occur too.
    a.indentFirst = R(3) ? 0 : static_cast<double>(R(40)) - 10;
    a.hyphenate = R(2) == 1;
    a.spaceAfter = R(2) ? 0 : R(10);
    if (R(3) == 0) {
      AreaParaOverride o;
      o.align = "r";
      o.indentFirst = 15;
      a.paraOverrides = {AreaParaOverride{}, o, AreaParaOverride{}, o};
    }
    if (R(3) == 0) a.exclusions.push_back({static_cast<double>(R(100)), static_cast<double>(R(100)), 40, 30});
    std::vector<AreaFrame> frames;
    const uint32_t count = 1 + R(4);
    // Widths run from 20 to 169 and frames start 300 apart, so they never overlap. Values in a
    // brace list are evaluated left to right, which keeps the order of the draws the same on all
    // compilers.
    for (uint32_t f = 0; f < count; ++f)
      frames.push_back({f * 300.0, 0, static_cast<double>(R(150) + 20), static_cast<double>(R(200) + 20)});
    const std::vector<AreaAttrs> as(count, a);
    text = story(R(120));
    sizes.assign(text.size(), 16);
    AreaChainMemo memo;
    AreaChainLayout before = layout_area_chain(text, frames, as, measure, styled ? &hooks : nullptr, &memo);
    // The layout's texts are views of the story, which the edits change.
    std::vector<std::string> beforeTexts;
    for (const AreaFrameLayout& fl : before.frames) beforeTexts.emplace_back(fl.text);
    for (int e = 0; e < 20; ++e) {
      const size_t n = text.size();
      // The upper bound n is included, so edits can also append at the very end.
      const size_t at = n ? R(static_cast<uint32_t>(n + 1)) : 0;
      AreaStoryEdit edit;
      if (styled && n && R(5) == 0) {
        const size_t len = std::min<size_t>(n - at, R(10));
        for (size_t i = at; i < at + len; ++i) sizes[i] = 10 + static_cast<int>(R(20));
        // A style edit replaces a range with one of the same length, so the old and new ends are
        // equal. The range may be empty.
        edit = {at, at + len, at + len};
      } else {
        const size_t removed = R(3) ? 0 : std::min<size_t>(n - at, R(8));
        const std::string ins = R(4) ? std::string(kPieces[R(12)]) : story(R(5));
        text.replace(at, removed, ins);
        // Sizes are erased and inserted at the same place as the text, which keeps one entry per
        // byte.
        sizes.erase(sizes.begin() + static_cast<ptrdiff_t>(at), sizes.begin() + static_cast<ptrdiff_t>(at + removed));
        sizes.insert(sizes.begin() + static_cast<ptrdiff_t>(at), ins.size(), R(4) ? 16 : 10 + static_cast<int>(R(20)));
        // Start, old end and new end: replacing 2 bytes at 5 with "ccc" gives 5, 7, 8. Start and
        // old end refer to the story before the edit, the new end to the story after it.
        edit = {at, at + removed, at + ins.size()};
      }
      AreaChainMemo next;
      std::vector<AreaFrameChange> changes;
      AreaRelayoutStats stats;
      AreaChainLayout inc = relayout_area_chain(text, frames, as, measure, styled ? &hooks : nullptr, memo, edit, &next,
                                                &changes, &stats);
      AreaChainLayout full = layout_area_chain(text, frames, as, measure, styled ? &hooks : nullptr);
      // If the relayout fell back to a full layout, the comparisons below would hold trivially and
      // prove nothing.
      ASSERT_FALSE(stats.full);
      ASSERT_EQ(inc.overflow, full.overflow) << round << "/" << e;
      for (uint32_t f = 0; f < count; ++f) {
        ASSERT_EQ(inc.frames[f].text, full.frames[f].text) << round << "/" << e << " frame " << f;
        ASSERT_TRUE(same(inc.frames[f].reflow, full.frames[f].reflow)) << round << "/" << e << " frame " << f;
        const AreaFrameChange& c = changes[f];
        const auto& nl = inc.frames[f].reflow.lines;
        const auto& ol = before.frames[f].reflow.lines;
        // Lines from..toOld of the old frame were replaced by lines from..toNew of the new one, so
        // equally many lines must follow both ranges.
        ASSERT_TRUE(c.from <= c.toNew && c.from <= c.toOld && c.toNew <= nl.size() && c.toOld <= ol.size() &&
                    nl.size() - c.toNew == ol.size() - c.toOld)
            << round << "/" << e << " frame " << f;
        for (size_t j = 0; j < nl.size(); ++j) {
          if (j >= c.from && j < c.toNew) continue;
          const AreaTspan& o = ol[j < c.from ? j : j - c.toNew + c.toOld];
          ASSERT_TRUE(nl[j].text == o.text && nl[j].x == o.x && nl[j].y == o.y && nl[j].anchor == o.anchor)
              << round << "/" << e << " frame " << f << " line " << j;
        }
        // The saved copies are needed here because the old views now look into the edited story.
        if (!c.textChanged) { EXPECT_EQ(inc.frames[f].text, beforeTexts[f]); }
      }
      laid += stats.linesLaid;
      ++edits;
      // The next edit builds on this relayout's own memo and not on a fresh one, so a wrong entry
      // would carry on and show up in later edits.
      memo = std::move(next);
      before = std::move(inc);
      beforeTexts.clear();
      for (const AreaFrameLayout& fl : before.frames) beforeTexts.emplace_back(fl.text);
    }
  }
  // Far fewer lines than the stories hold are laid out again.
  EXPECT_LT(static_cast<double>(laid) / static_cast<double>(edits), 6.0);
}
