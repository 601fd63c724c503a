// Fonts of drawing text as the canvas measures it: properties along the
// ancestors (style over attribute, nearer wins, spacing in em after the
// size), a grapheme's character style, chunk gathering and the run on a path.
#include "canvas/core/text_fonts.h"

#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/render/text_runs.h"
#include "scene/structure/symbols.h"
#include "scene/text/text_engine.h"

namespace {

// The parsed document lives in the fixture, so nodes from el() point into doc and hold good only
// until the next load().
class TextFonts : public ::testing::Test {
 protected:
  // The wrapper declares the xlink prefix, so a body may use xlink:href as well as plain href.
  void load(const std::string& body) {
    doc = svgscene::parse_svg(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)" +
                              body + "</svg>");
  }
  // The lookup's result is dereferenced unchecked: the id has to exist in the loaded body.
  const svgscene::Node& el(const char* id) const { return *svgscene::find_element_by_id(doc.root, id); }
  // Starts from a default font and anchor 0, so whatever no ancestor or the element itself sets
  // shows up as the default.
  svgscene::TextFont fontOf(const char* id, int32_t* anchor = nullptr) const {
    svgscene::TextFont f;
    int32_t a = 0;
    vxm_resolve_text_font(doc.root, el(id).nid, f, a);
    if (anchor) *anchor = a;
    return f;
  }
  svgscene::Document doc;
};

TEST_F(TextFonts, PropertiesResolveAlongTheAncestors) {
  // "t" and "k" inherit from the group, while "plain" stands outside it and so has to resolve to
  // an untouched default font.
  load(R"(<g font-family="Serif" font-weight="bold" text-anchor="middle">)"
       R"(<text id="t" style="font-size: 20" font-size="40" letter-spacing="0.5em" word-spacing="3pt">)"
       R"(<tspan id="s" font-size="30" font-style="oblique" text-anchor="end" letter-spacing="0.1em">x</tspan></text>)"
       R"(<text id="k" font-kerning="auto" data-vxm-kerning="off" font-weight="Bold" data-vxm-hscale="50")"
       R"( data-vxm-vscale="-3" font-stretch="condensed">y</text></g>)"
       R"(<text id="plain">z</text>)");
  int32_t anchor = -1;
  const svgscene::TextFont t = fontOf("t", &anchor);
  EXPECT_EQ(t.familyList, "Serif");
  EXPECT_EQ(t.size, 20);  // the style declaration wins over the attribute
  EXPECT_EQ(t.cssWeight, 700);
  EXPECT_EQ(anchor, 1);
  // 0.5 × 20 = 10; taking the overridden font-size attribute of 40 would give 20.
  EXPECT_DOUBLE_EQ(t.letterSpacing, 10);  // 0.5em of the size set on the same element
  // A point is 96/72 of a user unit, so 3pt becomes 4.
  EXPECT_DOUBLE_EQ(t.wordSpacing, 4);
  const svgscene::TextFont s = fontOf("s", &anchor);
  EXPECT_EQ(s.size, 30);
  EXPECT_EQ(s.slant, 2);
  EXPECT_EQ(anchor, 2);
  // The nearer 0.1em replaces the inherited spacing and uses this tspan's own size: 0.1 × 30 = 3.
  EXPECT_DOUBLE_EQ(s.letterSpacing, 3);
  const svgscene::TextFont k = fontOf("k");
  EXPECT_FALSE(k.kern);            // data-vxm-kerning is read last
  EXPECT_EQ(k.cssWeight, 700);     // "Bold" is no keyword and no number: the group's bold stays
  EXPECT_DOUBLE_EQ(k.hScale, 0.5);
  EXPECT_EQ(k.vScale, 1);          // not positive: ignored
  EXPECT_LT(k.width, 5);
  EXPECT_TRUE(vxm_text_font_equal(fontOf("plain"), svgscene::TextFont()));
  EXPECT_FALSE(vxm_text_font_equal(k, svgscene::TextFont()));
  // A node that is not found leaves the defaults.
  svgscene::TextFont none;
  int32_t a = 0;
  vxm_resolve_text_font(doc.root, 987654, none, a);
  EXPECT_TRUE(vxm_text_font_equal(none, svgscene::TextFont()));
}

TEST_F(TextFonts, CharacterStyleOfAGrapheme) {
  svgscene::TextFont base;
  base.size = 10;
  // "ts" is listed before "fs", yet its spacing has to use the new size: 100/1000 × 20 = 2, where
  // the base size of 10 would give 1.
  const svgscene::TextFont f = vxm_font_for_char_style(
      base, {{"ts", "100"}, {"fs", "20"}, {"fw", "lighter"}, {"fi", "italic"}, {"ff", "Mono"}, {"zz", "1"}});
  EXPECT_DOUBLE_EQ(f.letterSpacing, 2);  // 100/1000 em of the new size
  EXPECT_EQ(f.size, 20);
  // "lighter" is relative to the base's weight: the default 400 goes down to 300.
  EXPECT_EQ(f.cssWeight, 300);
  EXPECT_EQ(f.slant, 1);
  EXPECT_EQ(f.familyList, "Mono");
  // None of these values is usable (negative size, zero weight, empty family, unknown style), so
  // each property keeps what the base had.
  const svgscene::TextFont g = vxm_font_for_char_style(base, {{"fs", "-4"}, {"fw", "0"}, {"ff", ""}, {"fi", "x"}});
  EXPECT_EQ(g.size, 10);
  EXPECT_EQ(g.cssWeight, 400);
  EXPECT_EQ(g.familyList, "Sans");
  EXPECT_EQ(g.slant, 0);
}

TEST_F(TextFonts, ChunksStartAtEveryPositionAndRefuseReferences) {
  // Only the tspan with its own x opens a second chunk; "cd" merely changes the font, and the desc
  // adds no run.
  load(R"(<text id="t" x="5" y="7" font-size="10">ab<tspan font-size="20">cd</tspan><desc>no</desc>)"
       R"(<tspan x="50" text-anchor="end">ef</tspan>&amp;</text>)"
       R"(<text id="r" x="1" y="1">a<tref href="#t"/></text>)");
  svgscene::TextFont f;
  int32_t anchor = 0;
  vxm_resolve_text_font(doc.root, el("t").nid, f, anchor);
  std::vector<svgscene::TextChunk> chunks;
  // An index of -1 goes with an empty chunk list, which is why it is set back before the second
  // gathering below.
  int64_t cur = -1;
  double x = 0, y = 0;
  ASSERT_TRUE(vxm_gather_text_chunks(el("t"), f, anchor, chunks, cur, x, y));
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].x, 5);
  EXPECT_EQ(chunks[0].y, 7);
  ASSERT_EQ(chunks[0].runs.size(), 2u);
  EXPECT_EQ(chunks[0].runs[1].font.size, 20);
  EXPECT_EQ(chunks[1].x, 50);
  // The tspan gives no y, so the 7 of the text carries over.
  EXPECT_EQ(chunks[1].y, 7);
  EXPECT_EQ(chunks[1].anchor, 2);
  ASSERT_EQ(chunks[1].runs.size(), 2u);  // the tail after the tspan stays in its chunk
  EXPECT_EQ(chunks[1].runs[1].text, "&");
  // The tail keeps the chunk's end anchor but returns to the font of the text element, size 10.
  EXPECT_EQ(chunks[1].runs[1].font.size, 10);
  std::vector<svgscene::TextChunk> refused;
  cur = -1;
  // One tref is enough to refuse the whole text, even though plain characters come before it.
  EXPECT_FALSE(vxm_gather_text_chunks(el("r"), f, 0, refused, cur, x, y));
}

TEST_F(TextFonts, RunAlongATextPath) {
  svgscene::TextEngine* engine = svgscene::shared_usable_text_engine();
  if (!engine) GTEST_SKIP() << "no usable font";
  // "dot" is a lone moveto, so its path has no length to set text on.
  load(R"(<path id="p" d="M0 0 L100 0"/>)"
       R"(<text id="t" font-size="12"><textPath id="tp" xlink:href="#p" font-size="16">ab<tspan font-size="8">c</tspan></textPath></text>)"
       R"(<text id="missing"><textPath href="#nothing">x</textPath></text>)"
       R"(<text id="empty"><textPath href="#p"></textPath></text>)"
       R"(<text id="flat"><textPath href="#dot">x</textPath></text><path id="dot" d="M5 5"/>)");
  VXMTextPathRun run;
  ASSERT_TRUE(vxm_text_path_run(doc.root, el("t"), *engine, run));
  // Compares addresses: the run refers to the document's own node, not to a copy.
  EXPECT_EQ(run.textPath, &el("tp"));
  EXPECT_EQ(run.content, "abc");
  EXPECT_DOUBLE_EQ(run.geom.length, 100);
  // The run's font is the textPath's, not the 12 of the text around it; the nested tspan's 8 shows
  // only in its own run.
  EXPECT_EQ(run.font.size, 16);
  ASSERT_EQ(run.chunk.runs.size(), 2u);
  EXPECT_EQ(run.chunk.runs[1].font.size, 8);
  // Refused in turn for a reference that finds nothing, a textPath without characters and a path
  // of zero length.
  for (const char* id : {"missing", "empty", "flat"}) EXPECT_FALSE(vxm_text_path_run(doc.root, el(id), *engine, run)) << id;
}

}  // namespace
