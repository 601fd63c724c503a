// The text pencil: slices of a text along a stroke, sizes and colours from
// the drawing speed, and the commit into the drawing as one undo step.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "scene/text/text_pencil.h"

using namespace svgscene;

namespace {

// Graphemes of equal width 10, one per byte of ASCII text.
struct Text {
  std::string text;
  std::vector<double> advances;
  std::vector<size_t> bounds;
  // The loop reads the member, since the parameter has been moved from.
  explicit Text(std::string t) : text(std::move(t)) {
    for (size_t i = 0; i < text.size(); ++i) {
      advances.push_back(10);
      bounds.push_back(i);
    }
    // The end of the last grapheme: n advances go with n + 1 boundaries, and a list without the
    // end gives an empty slice, as the "ab" check in Slices shows.
    bounds.push_back(text.size());
  }
};

TextPencilSlice slice(const Text& t, uint32_t cursor, const TextPencilOptions& o, double length) {
  return text_pencil_slice(t.text, t.advances, t.bounds, cursor, o, length);
}

}  // namespace

TEST(TextPencil, Slices) {
  const Text hello("hello world");
  // At 10 a grapheme, a length of 85 holds eight, "hello wo"; per word the slice falls back to
  // "hello" and next is 6, past the space. At 65 the six that fit end in a space: the text loses
  // it, but next still counts it.
  struct Case {
    const char* what;
    uint32_t cursor, startIndex;
    bool perWord;
    double length;
    const char* text;
    uint32_t start, next;
  } cases[] = {
      {"per word: the word that does not fit waits", 0, 0, true, 85, "hello", 0, 6},
      {"without: cut inside the word", 0, 0, false, 85, "hello wo", 0, 8},
      {"a space at the cut is dropped, not skipped", 0, 0, false, 65, "hello", 0, 6},
      {"a cursor past the end restarts at startIndex", 40, 6, false, 200, "world", 6, 11},
      {"...or at 0", 40, 40, false, 30, "hel", 0, 3},
      {"spaces at the cursor are skipped", 5, 0, false, 30, "wor", 6, 9},
      {"one word longer than the stroke is cut", 0, 0, true, 35, "hel", 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextPencilOptions o;
    o.perWord = c.perWord;
    o.startIndex = c.startIndex;
    TextPencilSlice s = slice(hello, c.cursor, o, c.length);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.start, c.start);
    EXPECT_EQ(s.next, c.next);
    EXPECT_EQ(s.count, std::string(c.text).size());
    // The width covers only what is written: 50 for "hello" at length 65, without the dropped
    // space.
    EXPECT_DOUBLE_EQ(s.width, 10.0 * s.count);
    ASSERT_EQ(s.runs.size(), 1u);
    EXPECT_EQ(s.runs[0].text, c.text);
  }
  TextPencilOptions o;
  EXPECT_EQ(slice(hello, 0, o, 5).count, 0u);  // the first grapheme does not fit
  EXPECT_EQ(slice(hello, 0, o, 0).count, 0u);
  EXPECT_EQ(text_pencil_slice("ab", {10, 10}, {0, 1}, 0, o, 100).count, 0u);  // boundaries do not match
  EXPECT_EQ(text_pencil_slice("", {}, {0}, 0, o, 100).count, 0u);
  // Spaces at the cursor are skipped, and here nothing is left after them.
  EXPECT_EQ(slice(Text("   "), 0, o, 100).count, 0u);
  o.spread = true;
  TextPencilSlice s = slice(Text("abcde"), 0, o, 100);
  EXPECT_DOUBLE_EQ(s.letterSpacing, 12.5);  // (100 - 50) / 4
}

TEST(TextPencil, SpeedGivesSizesAndColours) {
  TextPencilSpeed p;
  struct Case {
    // With the default options 400 is the middle, scale 1 and an even mix. Three times that
    // reaches the upper ends 2.5 and 1, a third of it the lower ends 0.6 and 0; speeds beyond,
    // zero and negative ones included, stay at those ends.
    double speed, scale, mix;
  } cases[] = {{400, 1, 0.5}, {1200, 2.5, 1}, {5000, 2.5, 1}, {400.0 / 3, 0.6, 0}, {0, 0.6, 0}, {-3, 0.6, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    EXPECT_NEAR(text_pencil_size_factor(p, c.speed), c.scale, 1e-9);
    EXPECT_NEAR(text_pencil_color_mix(p, c.speed), c.mix, 1e-9);
  }
  // Each channel is mixed on its own and halves round up: 0xFF gives 127.5, written as 80, and
  // 0x3B gives 29.5, written as 1e.
  EXPECT_EQ(mix_hex_colors("#000", "#FF3B30", 0.5), "#801e18");
  // Blanks around a colour and a missing # are accepted, the last two of eight digits are ignored,
  // and a share above 1 gives the second colour.
  EXPECT_EQ(mix_hex_colors(" #fff ", "000000aa", 2), "#000000");
  EXPECT_EQ(mix_hex_colors("#ff", "#000", 0.5), "");
  int r, g, b;
  EXPECT_TRUE(parse_hex_color("\t#AbC", r, g, b));
  EXPECT_EQ(r, 0xAA);
  EXPECT_FALSE(parse_hex_color("#abcd", r, g, b));
  EXPECT_FALSE(parse_hex_color("##abc", r, g, b));
}

TEST(TextPencil, SizeAndColourBySpeedWithHostileSmoothing) {
  const Text t("abcdef");
  TextPencilOptions o;
  o.speed.sizeBySpeed = o.speed.colorBySpeed = true;
  o.speed.distances = {0, 20, 40, 60};
  o.speed.speeds = {1200, 1200, 400, 400};
  // Negative and huge smoothing values must still give one scale and one fill per grapheme, within
  // the same limits.
  for (int32_t smoothing : {-5, 0, 2, 1000000000}) {
    SCOPED_TRACE(smoothing);
    o.speed.smoothing = smoothing;
    TextPencilSlice s = slice(t, 0, o, 1e6);
    ASSERT_EQ(s.count, 6u);
    for (double f : s.scales) {
      EXPECT_GE(f, 0.6);
      EXPECT_LE(f, 2.5);
      EXPECT_NEAR(f * 20, std::round(f * 20), 1e-9);  // steps of 0.05
    }
    for (const std::string& fill : s.fills) EXPECT_EQ(fill.size(), 7u);
  }
  o.speed.smoothing = 0;
  TextPencilSlice s = slice(t, 0, o, 1e6);
  EXPECT_DOUBLE_EQ(s.scales[0], 2.5);  // fast at the start
  EXPECT_EQ(s.fills[0], "#ff3b30");
  // Even at plain widths the sixth letter starts at 50, past distance 40 where the speed has
  // dropped to 400.
  EXPECT_LT(s.scales[5], 2.5);
  o.speed.speeds.pop_back();  // counts differ: no speed profile
  // The scales keep one entry per grapheme, all 1, rather than becoming empty.
  EXPECT_EQ(slice(t, 0, o, 1e6).scales, std::vector<double>(6, 1));
}

TEST(TextPencil, CommitsAGuidePathAndATextAsOneUndoStep) {
  Scene scene(parse_svg(R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="layer"/></svg>)"));
  const std::string before = serialize_document(scene.root());
  uint64_t layer = scene.svg_root()->children[0].nid;
  int n = 0;
  // Hands out p1, then p2; the path must ask first, as the text refers to its id.
  auto ids = [&] { return "p" + std::to_string(++n); };
  TextPencilStyle style;
  style.size = 24;
  style.stroke = "none";
  // One run of each kind: a scale of 1.5 on size 24 is written as font-size 36, a run with neither
  // scale nor colour goes in without a tspan, and a colour alone gives a tspan with only a fill.
  std::vector<vxm_text_run> runs{{"a<b", 1.5, ""}, {"&c", 1, ""}, {"d", 1, "#ff0000"}};
  TextPencilResult r = text_pencil_commit(scene, layer, 0, "M 0 0 L 100 0", runs, style, ids, true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pathId, "p1");
  EXPECT_EQ(r.textId, "p2");
  EXPECT_EQ(scene.undo_label(), "Text Pencil");
  EXPECT_EQ(scene.selection(), std::vector<uint64_t>{r.textNid});
  const std::string written = serialize(*scene.find(layer));
  EXPECT_NE(written.find(R"(<path id="p1" d="M 0 0 L 100 0" fill="none" stroke="none"/>)"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find(R"(<text id="p2" fill="#000000" font-size="24" font-family="Helvetica" xml:space="preserve">)"
                         R"(<textPath xlink:href="#p1"><tspan font-size="36">a&lt;b</tspan>&amp;c)"
                         R"(<tspan fill="#ff0000">d</tspan></textPath></text>)"),
            std::string::npos)
      << written;
  // The textPath uses the xlink prefix, so the commit has to declare it; the declaration lies
  // outside the layer, hence the whole document is written here.
  EXPECT_NE(serialize_document(scene.root()).find("xmlns:xlink="), std::string::npos);
  scene.undo();
  // The undo takes back the path, the text and the namespace declaration together.
  EXPECT_EQ(serialize_document(scene.root()), before);

  // Nothing to write: no step.
  EXPECT_FALSE(text_pencil_commit(scene, layer, 0, "", runs, style, ids, false).ok);
  EXPECT_FALSE(text_pencil_commit(scene, 999, 0, "M 0 0 L 1 1", runs, style, ids, false).ok);
  EXPECT_FALSE(text_pencil_commit(scene, layer, 0, "M 0 0 L 1 1", {{"", 2, ""}}, style, ids, false).ok);
  EXPECT_FALSE(text_pencil_commit(scene, layer, 0, "M 0 0 L 1 1", runs, style, [] { return std::string(); }, false).ok);
  // The first commit was undone above, so a step here could only come from one of the refused
  // calls.
  EXPECT_FALSE(scene.can_undo());
}
