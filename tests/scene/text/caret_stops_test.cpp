// Caret stops and their conversions, cluster stops, and per-character styles
// kept in step with edits and written as spans.
#include <gtest/gtest.h>

#include "scene/core/base64.h"
#include "scene/text/caret_stops.h"

using namespace svgscene;

namespace {

std::vector<uint64_t> v(std::initializer_list<uint64_t> l) { return l; }

}  // namespace

TEST(CaretStops, StopsAndParagraphs) {
  struct Case {
    std::string text;
    std::vector<uint64_t> stops, lines;
  };
  const Case cases[] = {
      {"hello", {0, 1, 2, 3, 4, 5}, {0}},
      {"a\nb", {0, 1, 2, 3}, {0, 2}},
      {"ab\n", {0, 1, 2, 3}, {0, 3}},
      {"", {0}, {0}},
      // A stray byte, a cut-short sequence, an encoded surrogate and an
      // overlong form: every byte its own character.
      {"\xFF" "a", {0, 1, 2}, {0}},
      {"\xE2\x82" "a", {0, 1, 2, 3}, {0}},
      {"\xED\xA0\x80", {0, 1, 2, 3}, {0}},
      {"\xC0\x8A", {0, 1, 2}, {0}},
      {"e\xCC\x81\xF0\x9F\x98\x80", {0, 1, 3, 7}, {0}},
  };
  for (const Case& c : cases) {
    CaretStops s;
    s.rebuild(c.text);
    EXPECT_EQ(s.stops(), c.stops) << c.text;
    EXPECT_EQ(s.lineStarts(), c.lines) << c.text;
  }
  CaretStops s;
  s.rebuild("a\nbc\n");
  EXPECT_EQ(s.lineRange(0), (std::pair<uint64_t, uint64_t>{0, 1}));
  EXPECT_EQ(s.lineRange(1), (std::pair<uint64_t, uint64_t>{2, 2}));
  EXPECT_EQ(s.lineRange(9), (std::pair<uint64_t, uint64_t>{5, 0}));
  EXPECT_EQ(s.lineOfCaret(3), 1u);
  EXPECT_EQ(s.lineOfCaret(99), 2u);
  EXPECT_EQ(s.columnOfCaret(4), 2u);
}

TEST(CaretStops, OffsetConversionsBeforeAndAfterClusters) {
  // "e" + combining acute, a ZWJ family emoji, "😀", a stray byte, "x".
  const std::string text =
      "e\xCC\x81" "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9" "\xF0\x9F\x98\x80" "\xFF" "x";
  CaretStops s;
  s.rebuild(text);
  EXPECT_EQ(s.count(), 8u);
  // UTF-16 offsets of the code point stops.
  std::vector<uint64_t> u16;
  for (uint64_t i = 0; i <= s.count(); ++i) u16.push_back(s.utf16OffsetOfCaret(i));
  EXPECT_EQ(u16, v({0, 1, 2, 4, 5, 7, 9, 10, 11}));
  EXPECT_EQ(s.caretOfByteOffset(2), 1u);  // inside the accent
  EXPECT_EQ(s.byteOffsetOfCaret(99), text.size());

  // Clusters: e+accent, the family, the emoji, the stray byte, x.
  EXPECT_FALSE(s.install(v({0, 3, 3, 14}), text));  // not rising
  EXPECT_FALSE(s.install(v({1, 14}), text));
  EXPECT_FALSE(s.install(v({0, 5}), text));         // not the whole text
  ASSERT_TRUE(s.install(v({0, 3, 14, 18, 19, 20}), text));
  EXPECT_EQ(s.count(), 5u);
  std::vector<uint64_t> after;
  for (uint64_t i = 0; i <= s.count(); ++i) after.push_back(s.utf16OffsetOfCaret(i));
  EXPECT_EQ(after, v({0, 2, 7, 9, 10, 11}));
  EXPECT_EQ(s.caretOfUtf16Offset(8), 2u);
  EXPECT_EQ(s.caretOfByteOffset(10), 1u);
}

TEST(CaretStops, StylesFollowEdits) {
  CharStyle bold{{"fw", "bold"}}, red{{"fill", "#f00"}};
  std::vector<CharStyle> styles{bold, {}, red};
  splice_char_styles(styles, 0, 0, 2);  // typed at the very start: the first character's style
  EXPECT_EQ(styles, (std::vector<CharStyle>{bold, bold, bold, {}, red}));
  splice_char_styles(styles, 5, 0, 1);  // typed at the end: the last character's style
  EXPECT_EQ(styles.back(), red);
  splice_char_styles(styles, 1, 2, 1);  // replaced: the style before the edit
  EXPECT_EQ(styles, (std::vector<CharStyle>{bold, bold, {}, red, red}));
  splice_char_styles(styles, 0, 5, 0);  // everything deleted: no styles at all
  EXPECT_TRUE(styles.empty());
  splice_char_styles(styles, 0, 0, 3);  // nothing styled stays unstyled
  EXPECT_TRUE(styles.empty());
}

TEST(CaretStops, SpansRoundTripOverWideCharacters) {
  CaretStops s;
  s.rebuild("a\xF0\x9F\x98\x80" "bc");
  CharStyle bold{{"fw", "bold"}};
  std::vector<CharStyle> styles{{}, bold, bold};
  std::string value = serialize_char_styles(styles, s);
  bool ok = false;
  EXPECT_EQ(base64_decode(value, ok), R"([{"s":1,"e":4,"st":{"fw":"bold"}}])");
  std::vector<CharStyle> back = char_styles_from_spans(parse_char_style_spans(value), s);
  EXPECT_EQ(back, (std::vector<CharStyle>{{}, bold, bold, {}}));
  // The first span in stored order wins; a span past the text names nothing.
  std::vector<CharStyleSpan> spans{{3, 5, {{"fw", "700"}}}, {0, 9, bold}, {40, 50, {{"fi", "italic"}}}};
  back = char_styles_from_spans(spans, s);
  EXPECT_EQ(back, (std::vector<CharStyle>{bold, bold, {{"fw", "700"}}, {{"fw", "700"}}}));
  EXPECT_TRUE(char_styles_from_spans({{40, 50, bold}}, s).empty());
  EXPECT_EQ(serialize_char_styles({}, s), "");
}

// Edits read only the characters near them again: the tables must equal a
// rebuild's after every edit, including edits that join or split UTF-8
// sequences (a lead byte meeting its continuation, a surrogate's bytes).
TEST(CaretStops, EditsMatchARebuild) {
  const char* pieces[] = {"a", " ", "\n", "\xC3", "\xA9", "\xC3\xA9", "\xE2\x82", "\xAC", "\xF0\x9F\x98\x80",
                          "\xED\xA0\x80", "\xFF", "\r\n", "xyz"};
  uint32_t seed = 11;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (uint32_t i = next(12); i > 0; --i) text += pieces[next(13)];
    CaretStops edited;
    edited.rebuild(text);
    for (int e = 0; e < 25; ++e) {
      const size_t start = text.empty() ? 0 : next(static_cast<uint32_t>(text.size() + 1));
      const size_t removed = next(3) == 0 ? std::min<size_t>(text.size() - start, next(5)) : 0;
      std::string ins;
      for (uint32_t i = next(3); i > 0; --i) ins += pieces[next(13)];
      text.replace(start, removed, ins);
      edited.edit(text, start, removed, ins.size());
      CaretStops fresh;
      fresh.rebuild(text);
      ASSERT_EQ(edited.stops(), fresh.stops()) << round << "/" << e;
      ASSERT_EQ(edited.lineStarts(), fresh.lineStarts()) << round << "/" << e;
      for (uint64_t c = 0; c <= fresh.count(); ++c)
        ASSERT_EQ(edited.utf16OffsetOfCaret(c), fresh.utf16OffsetOfCaret(c)) << round << "/" << e << " at " << c;
    }
  }
}
