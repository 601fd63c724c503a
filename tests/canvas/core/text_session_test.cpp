// The widget-free parts of a canvas text session: caret metrics and hits,
// stops and UTF-16 indices, mixed-direction carets and highlights, word and
// paragraph picks, pasted and typed text, samples, the composing colour and
// the session's key table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/core/text_caret.h"
#include "canvas/core/text_keys.h"
#include "canvas/core/text_words.h"

namespace {

svgscene::TextMeasure text_session_measure(std::vector<svgscene::TextCluster> clusters, double advance) {
  svgscene::TextMeasure m;
  m.clusters = std::move(clusters);
  m.advance = advance;
  m.ascent = -8;
  m.descent = 2;
  return m;
}

}  // namespace

TEST(TextSessionCarets, AnchoredLineAndHits) {
  const svgscene::TextMeasure space = text_session_measure({{0, 1, 0, 4}}, 4);
  const svgscene::TextMeasure m = text_session_measure({{0, 1, 0, 10}, {1, 2, 10, 22}}, 22);
  const VXMLineCarets c = vxm_line_carets("ab", m, 100, 50, kVXMAnchorMiddle, space);
  EXPECT_EQ(c.metrics.caretX, (std::vector<double>{89, 99, 111}));
  EXPECT_DOUBLE_EQ(c.metrics.top, 42);
  EXPECT_DOUBLE_EQ(c.metrics.height, 10);
  EXPECT_TRUE(c.lefts.empty());
  struct Hit {
    double x;
    uint64_t stop;
  };
  for (const Hit& h : {Hit{94, 0}, Hit{94.5, 1}, Hit{500, 2}, Hit{-5, 0}, Hit{105, 1}, Hit{105.5, 2}})
    EXPECT_EQ(vxm_hit_in_line(c.metrics.caretX, h.x), h.stop) << h.x;
  EXPECT_EQ(vxm_hit_in_line({7}, 100), 0u);

  // An empty line: one stop at the anchored origin, a space high.
  const VXMLineCarets e = vxm_line_carets("", text_session_measure({}, 0), 100, 50, kVXMAnchorEnd, space);
  EXPECT_EQ(e.metrics.caretX, (std::vector<double>{100}));
  EXPECT_DOUBLE_EQ(e.metrics.height, 10);
  EXPECT_EQ(vxm_line_carets("ab", m, 100, 0, kVXMAnchorEnd, space).metrics.caretX.front(), 78);
}

// Latin "ab" then Hebrew alef, bet (two bytes each): the Hebrew glyphs are
// drawn right to left, alef rightmost. The clusters are as the engine
// measures them: each one's x0 is its first glyph's x, its x1 the next
// cluster's x0 (the advance at the end). Stops lie on visual edges, a click
// finds the nearest caret, and a selection across the direction change
// gives one rectangle per visual run.
TEST(TextSessionCarets, MixedDirectionLine) {
  const std::string text = "ab\xD7\x90\xD7\x91";
  const svgscene::TextMeasure m =
      text_session_measure({{0, 1, 0, 10}, {1, 2, 10, 30}, {2, 4, 30, 20}, {4, 6, 20, 40}}, 40);
  const VXMLineCarets c = vxm_line_carets(text, m, 0, 0, kVXMAnchorStart, m);
  EXPECT_EQ(c.metrics.caretX, (std::vector<double>{0, 10, 40, 30, 20}));
  EXPECT_EQ(vxm_hit_in_line(c.metrics.caretX, 38), 2u);  // just left of alef's right edge: before alef
  EXPECT_EQ(vxm_hit_in_line(c.metrics.caretX, 22), 4u);  // bet's left edge: the end of the text
  const std::vector<svgscene::SelRect> two = vxm_line_selection(c, 1, 3);  // b and alef
  ASSERT_EQ(two.size(), 2u);
  EXPECT_DOUBLE_EQ(two[0].x, 10);
  EXPECT_DOUBLE_EQ(two[0].w, 10);
  EXPECT_DOUBLE_EQ(two[1].x, 30);
  EXPECT_DOUBLE_EQ(two[1].w, 10);
  const std::vector<svgscene::SelRect> one = vxm_line_selection(c, 1, 4);  // b, alef and bet touch
  ASSERT_EQ(one.size(), 1u);
  EXPECT_DOUBLE_EQ(one[0].w, 30);
  EXPECT_TRUE(vxm_line_selection(c, 2, 2).empty());
}

TEST(TextSessionCarets, StopsLinesAndUtf16) {
  // Clusters that leave out a byte, or do not end at the text's end, fall
  // back to one stop per character; a stray byte is a character of its own.
  const svgscene::TextMeasure good = text_session_measure({{0, 1, 0, 5}, {1, 4, 5, 9}}, 9);
  EXPECT_EQ(vxm_cluster_stops("a\xE2\x82\xAC", good), (std::vector<uint64_t>{0, 1, 4}));
  const svgscene::TextMeasure cut = text_session_measure({{0, 1, 0, 5}}, 5);
  EXPECT_EQ(vxm_cluster_stops("a\xFFz", cut), (std::vector<uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(vxm_code_point_stops("\xE2\x82"), (std::vector<uint64_t>{0, 1, 2}));

  const std::string text = "\xC3\xA9\xF0\x9F\x98\x80x";  // é, an emoji above U+FFFF, x
  EXPECT_EQ(vxm_utf16_units(text, 6), 3u);
  EXPECT_EQ(vxm_utf16_units(text, 99), 4u);
  EXPECT_EQ(vxm_stop_byte({0, 2, 6, 7}, 2, 7), 6u);
  EXPECT_EQ(vxm_stop_byte({0, 2, 6, 7}, 9, 5), 5u);
  EXPECT_EQ(vxm_stop_byte({}, 1, 7), 0u);

  std::vector<svgscene::TextMetrics> lines(2);
  lines[0].top = 0;
  lines[0].height = 10;
  lines[1].top = 20;
  lines[1].height = 10;
  EXPECT_EQ(vxm_line_at_y(lines, 5), 0);
  EXPECT_EQ(vxm_line_at_y(lines, 16), 1);  // nearer the second band
  EXPECT_EQ(vxm_line_at_y(lines, 900), 1);
  EXPECT_EQ(vxm_line_at_y({}, 0), -1);
}

TEST(TextSessionWords, DoubleAndTripleClicks) {
  struct Case {
    std::string text;
    uint64_t stop;
    std::optional<uint64_t> under;
    VXMWordPick want;
  };
  const Case cases[] = {
      {"foo  bar", 4, 4, {true, 3, 5}},        // the second space: both spaces
      {"foo  bar", 5, 5, {true, 5, 8}},        // on the b: bar
      {",;", 1, std::nullopt, {true, 1, 2}},   // between marks: the one after
      {"hi!", 3, std::nullopt, {true, 2, 3}},  // at the end: the mark before
      {"ab\ncd", 2, std::nullopt, {true, 0, 2}},  // before a line feed: the word before
      {"", 0, std::nullopt, {false, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<uint64_t> stops = vxm_code_point_stops(c.text);
    const VXMWordPick p = vxm_pick_word(vxm_grapheme_classes(c.text, stops), c.stop, c.under);
    EXPECT_EQ(p.select, c.want.select) << c.text;
    EXPECT_EQ(p.anchor, c.want.anchor) << c.text;
    EXPECT_EQ(p.focus, c.want.focus) << c.text;
  }
  // Accented letters written with combining marks form one word, as do
  // letters of other scripts; a broken byte is a mark of its own.
  const std::string accented = "cafe\xCC\x81 x";
  const std::vector<uint64_t> as = vxm_code_point_stops(accented);
  const VXMWordPick w = vxm_pick_word(vxm_grapheme_classes(accented, as), 1, 1);
  EXPECT_EQ(w.anchor, 0u);
  EXPECT_EQ(w.focus, 5u);
  EXPECT_EQ(vxm_char_class_at("\xD7\x90", 0), kVXMClassWord);
  EXPECT_EQ(vxm_char_class_at("\xE3\x80\x80", 0), kVXMClassSpace);  // ideographic space
  EXPECT_EQ(vxm_char_class_at("\xFF", 0), kVXMClassOther);

  const std::string paras = "one\ntwo words\nthree";
  const std::vector<uint64_t> ps = vxm_code_point_stops(paras);
  EXPECT_EQ(vxm_paragraph_range(paras, ps, 6), (std::pair<uint64_t, uint64_t>{4, 13}));
  EXPECT_EQ(vxm_paragraph_range(paras, ps, 0), (std::pair<uint64_t, uint64_t>{0, 3}));
  EXPECT_EQ(vxm_paragraph_range(paras, ps, 99), (std::pair<uint64_t, uint64_t>{14, 19}));
}

TEST(TextSessionWords, PastedTypedAndSampledText) {
  EXPECT_EQ(vxm_clean_pasted_text("a\tb\r\nc"), "a b\nc");
  EXPECT_EQ(vxm_clean_pasted_text("x\ry\x01z\x7F\xC3\xA9"), "x\nyz\xC3\xA9");
  EXPECT_EQ(vxm_filter_typed_text("a\tb", true), "ab");
  EXPECT_EQ(vxm_filter_typed_text("a\nb", true), "a\nb");
  EXPECT_EQ(vxm_filter_typed_text("a\nb", false), "ab");

  std::string two, three;
  for (int i = 0; i < 300; ++i) two += "\xC3\xA9";
  for (int i = 0; i < 200; ++i) three += "\xE2\x82\xAC";
  EXPECT_EQ(vxm_text_sample(two, 0, two.size())->size(), 512u);
  EXPECT_EQ(vxm_text_sample(three, 0, three.size())->size(), 510u);
  EXPECT_EQ(*vxm_text_sample("abc", 1, 99), "bc");
  EXPECT_FALSE(vxm_text_sample("abc", 2, 2));
  EXPECT_FALSE(vxm_text_sample("abc", 5, 9));
  EXPECT_FALSE(vxm_text_sample("\xE2\x82\xAC", 1, 2));  // only a piece of one character
}

TEST(TextSessionWords, ComposingColour) {
  EXPECT_EQ(vxm_text_fill_argb("#0f0", ""), 0xFF00FF00u);
  EXPECT_EQ(vxm_text_fill_argb("#12AbCd80", ""), 0xFF12ABCDu);
  EXPECT_EQ(vxm_text_fill_argb("green", ""), 0xFF000000u);
  EXPECT_EQ(vxm_text_fill_argb("url(#g)", ""), 0xFF000000u);
  EXPECT_EQ(vxm_text_fill_argb("#00f", "stroke: red; fill : #f00 "), 0xFFFF0000u);
  EXPECT_EQ(vxm_text_fill_argb("#xyz", ""), 0xFF000000u);  // not hexadecimal: 0
}

TEST(TextSessionKeys, Table) {
  constexpr int S = kVXMModShift, C = kVXMModCommand, O = kVXMModOption, M = kVXMModControl;
  struct Case {
    VXMTextKey key;
    bool onPath;
    VXMTextKeyKind kind;
    const char* what;  // metric or code
    double amount;
  };
  const Case cases[] = {
      {{VXMKey::Other, C, '.'}, false, VXMTextKeyKind::Metric, "size", 3},
      {{VXMKey::Other, C | S, '>'}, false, VXMTextKeyKind::Metric, "size", 1},
      {{VXMKey::Other, C | O, '.'}, false, VXMTextKeyKind::Metric, "size", 5},
      {{VXMKey::Other, C, ','}, false, VXMTextKeyKind::Metric, "size", -3},
      {{VXMKey::Left, O, 0}, false, VXMTextKeyKind::Metric, "tracking", -20},
      {{VXMKey::Left, C | O, 0}, false, VXMTextKeyKind::Metric, "tracking", -100},
      {{VXMKey::Down, O, 0}, false, VXMTextKeyKind::Metric, "leading", 2},
      {{VXMKey::Up, C | O, 0}, false, VXMTextKeyKind::Metric, "leading", -10},
      {{VXMKey::Other, C | S, 'j'}, false, VXMTextKeyKind::ParaAlign, "jl", 0},
      {{VXMKey::Other, C | S, 'f'}, false, VXMTextKeyKind::ParaAlign, "ja", 0},
      {{VXMKey::Other, C | S, 'x'}, false, VXMTextKeyKind::Pass, "", 0},
      {{VXMKey::Other, C | O, 'q'}, false, VXMTextKeyKind::ResetTracking, "", 0},
      {{VXMKey::Return, 0, 0}, false, VXMTextKeyKind::InsertLineFeed, "", 0},
      {{VXMKey::Return, S, 0}, false, VXMTextKeyKind::InsertLineFeed, "", 0},
      {{VXMKey::Return, C, 0}, false, VXMTextKeyKind::EndSession, "", 0},
      {{VXMKey::Enter, M, 0}, false, VXMTextKeyKind::EndSession, "", 0},
      {{VXMKey::Return, 0, 0}, true, VXMTextKeyKind::EndSession, "", 0},
      {{VXMKey::Escape, S, 0}, false, VXMTextKeyKind::EndSession, "", 0},
      {{VXMKey::Tab, 0, 0}, false, VXMTextKeyKind::NextCell, "", 0},
      {{VXMKey::Backspace, C, 0}, false, VXMTextKeyKind::DeleteBackward, "", 0},
      {{VXMKey::Delete, 0, 0}, false, VXMTextKeyKind::DeleteForward, "", 0},
      {{VXMKey::Other, C, 'a'}, false, VXMTextKeyKind::SelectAll, "", 0},
      {{VXMKey::Other, C, 'v'}, false, VXMTextKeyKind::Paste, "", 0},
      {{VXMKey::Other, C, 'b'}, false, VXMTextKeyKind::Style, "bold", 0},
      {{VXMKey::Other, C, 'z'}, false, VXMTextKeyKind::Pass, "", 0},
      {{VXMKey::Other, M, 'a'}, false, VXMTextKeyKind::Pass, "", 0},
      {{VXMKey::Other, 0, 'a'}, false, VXMTextKeyKind::Type, "", 0},
      {{VXMKey::Other, S, 'a'}, false, VXMTextKeyKind::Type, "", 0},
  };
  for (const Case& c : cases) {
    const VXMTextKeyAction a = vxm_text_session_key(c.key, c.onPath);
    SCOPED_TRACE(std::to_string(static_cast<int>(c.key.key)) + "/" + std::to_string(c.key.mods) + "/" + c.key.ch);
    EXPECT_EQ(a.kind, c.kind);
    if (c.kind == VXMTextKeyKind::Metric) {
      EXPECT_EQ(a.metric, c.what);
      EXPECT_DOUBLE_EQ(a.amount, c.amount);
    } else if (*c.what) {
      EXPECT_EQ(a.code, c.what);
    }
  }
  const VXMTextKeyAction left = vxm_text_session_key({VXMKey::Left, C | S, 0}, false);
  EXPECT_EQ(left.direction, 2);  // to the line start, extending
  EXPECT_EQ(left.flags, 1);
  EXPECT_EQ(vxm_text_session_key({VXMKey::Right, S | O, 0}, false).flags, 3);  // by word, extending
  // Without a nid to report, Option-Left moves by a word and Command-"." is
  // no session key.
  EXPECT_EQ(vxm_text_session_key({VXMKey::Left, O, 0}, false, false).kind, VXMTextKeyKind::MoveCaret);
  EXPECT_EQ(vxm_text_session_key({VXMKey::Other, C, '.'}, false, false).kind, VXMTextKeyKind::Pass);
  EXPECT_TRUE(vxm_text_session_claims({VXMKey::Other, C, 'c'}, false));
  EXPECT_FALSE(vxm_text_session_claims({VXMKey::Other, C, 'z'}, false));
}
