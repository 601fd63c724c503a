// Text on a path: measured geometry, the options of textPath elements,
// lengths, placement along the path, flipping, the end offset and brackets.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "scene/core/reader.h"
#include "scene/geometry/path_measure.h"
#include "scene/text/text_path.h"
#include "text_test_util.h"

using namespace svgscene;

namespace {

Node text_path_element(const std::string& svg) {
  Document doc = parse_svg(svg);
  for (const Node& n : doc.root.children)
    if (n.is_element()) return n;
  return {};
}

TextChunk text_path_chunk(const std::string& text, int anchor = 0, double size = 20) {
  TextChunk c;
  c.anchor = anchor;
  c.runs.resize(1);
  c.runs[0].text = text;
  c.runs[0].font = ttest::font("DejaVu Sans", size);
  c.runs[0].hasFill = true;
  return c;
}

}  // namespace

TEST(TextPathGeometry, MeasuresPathsUnderTheirOwnTransform) {
  TextPathGeom g = text_path_geom(text_path_element(R"x(<path d="M 0 0 L 100 0 M 0 10 L 0 40" transform="translate(10 0)"/>)x"));
  EXPECT_NEAR(g.length, 130, 1e-9);
  double x, y, a;
  ASSERT_TRUE(g.point_at(50, x, y, a));
  EXPECT_NEAR(x, 60, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);
  EXPECT_NEAR(a, 0, 1e-6);
  ASSERT_TRUE(g.point_at(110, x, y, a));  // 10 into the second contour
  EXPECT_NEAR(x, 10, 1e-9);
  EXPECT_NEAR(y, 20, 1e-9);
  EXPECT_NEAR(a, M_PI / 2, 1e-6);
  EXPECT_TRUE(g.point_at(-0.0, x, y, a));
  EXPECT_FALSE(g.point_at(-1, x, y, a));
  EXPECT_FALSE(g.point_at(130.5, x, y, a));
  EXPECT_FALSE(g.point_at(NAN, x, y, a));
  double d;
  ASSERT_TRUE(g.nearest_distance(45, 7, d, x, y, a));
  EXPECT_NEAR(d, 35, 1e-3);
  EXPECT_FALSE(g.nearest_distance(NAN, 0, d, x, y, a));
  EXPECT_EQ(text_path_geom(text_path_element(R"(<path d="M 5 5"/>)")).length, 0);
  EXPECT_EQ(text_path_geom(text_path_element(R"(<g/>)")).length, 0);
}

// Placed to within an accuracy, a point lies on the path itself, no farther
// along it than the accuracy from where its arc length is, and only a finer
// accuracy brings it closer; on curves and quadratics, while lines keep
// their points exact.
TEST(TextPathGeometry, ApproximatePlacesStayOnThePathWithinTheirAccuracy) {
  for (const auto& [d, curved] : std::initializer_list<std::pair<const char*, bool>>{
           {"M 20 100 C 35 135 85 135 100 100 C 115 65 165 65 180 100", true},
           {"M 10 10 L 150 60 L 150 160", false},
           {"M 10 80 Q 90 0 170 80 Z", true}}) {
    SCOPED_TRACE(d);
    const TextPathGeom exact = text_path_geom(text_path_element(std::string("<path d=\"") + d + "\"/>"));
    ASSERT_GT(exact.length, 0);
    TextPathGeom coarse = exact, fine = exact;
    coarse.approximate(0.5);
    fine.approximate(0.005);
    EXPECT_NEAR(coarse.length, exact.length, 1e-3);
    double worstCoarse = 0, worstFine = 0;
    for (double at = 1; at < exact.length - 1; at += 3.7) {
      double ex, ey, ea, cx, cy, ca, fx, fy, fa, od, ox, oy, oa;
      ASSERT_TRUE(exact.point_at(at, ex, ey, ea));
      ASSERT_TRUE(coarse.point_at(at, cx, cy, ca));
      ASSERT_TRUE(fine.point_at(at, fx, fy, fa));
      // On the path: the nearest point of the exact path is where it was put.
      ASSERT_TRUE(exact.nearest_distance(cx, cy, od, ox, oy, oa));
      EXPECT_LT(std::hypot(ox - cx, oy - cy), 1e-3) << at;
      EXPECT_LE(std::abs(od - at), 0.5 + 1e-3) << at;
      worstCoarse = std::max(worstCoarse, std::hypot(cx - ex, cy - ey));
      worstFine = std::max(worstFine, std::hypot(fx - ex, fy - ey));
    }
    if (curved) EXPECT_GT(worstCoarse, 0.05);
    else EXPECT_LT(worstCoarse, 1e-9);
    EXPECT_LT(worstFine, 0.01);
  }
}

TEST(TextPathGeometry, MeasuresAcrossZeroLengthSegments) {
  PathData d;
  d.cmds = {{PathOp::M, 0, 0}, {PathOp::L, 3, 4}, {PathOp::L, 3, 4}, {PathOp::L, 3, 10}};
  TextPathGeom g = TextPathGeom::from_path_data(d, 0);
  EXPECT_NEAR(g.length, 11, 1e-9);
  double x, y, a;
  ASSERT_TRUE(g.point_at(8, x, y, a));
  EXPECT_NEAR(y, 7, 1e-9);
}

TEST(TextPathOptions, AttributesAndLengths) {
  struct Case {
    const char* attrs;
    double start, end;
    int baseline;
    bool flip;
  } cases[] = {
      {R"(startOffset="50%")", 200, -1, 0, false},
      {R"(startOffset="1in")", 96, -1, 0, false},
      {R"(startOffset="12 mm")", 12 * 96 / 25.4, -1, 0, false},
      {R"(startOffset=" -5 " data-vxm-tp-end="30pt")", -5, 40, 0, false},
      {R"(startOffset="abc" data-vxm-tp-end="-5")", 0, -1, 0, false},
      {R"(data-vxm-tp-end="0")", 0, 0, 0, false},
      {R"(data-vxm-tp-align="ascender" dominant-baseline="central")", 0, -1, 1, false},
      {R"(dominant-baseline="CENTRAL")", 0, -1, 3, false},
      // hanging and middle sit where a span's style puts them
      {R"(dominant-baseline="hanging")", 0, -1, 0, false},
      {R"(dominant-baseline="middle")", 0, -1, 0, false},
      {R"(dominant-baseline="ideographic")", 0, -1, 2, false},
      {R"(side="right" data-vxm-tp-flip="0")", 0, -1, 0, true},
      {R"(data-vxm-tp-flip="true")", 0, -1, 0, false},
      {R"(data-vxm-tp-flip="1")", 0, -1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attrs);
    TextPathOpts o = text_path_opts(text_path_element(std::string("<textPath ") + c.attrs + "/>"), 2, 400);
    EXPECT_NEAR(o.startOffset, c.start, 1e-9);
    EXPECT_NEAR(o.endOffset, c.end, 1e-9);
    EXPECT_EQ(o.baseline, c.baseline);
    EXPECT_EQ(o.flip, c.flip);
    EXPECT_EQ(o.anchor, 2);
  }
  bool found = true;
  EXPECT_EQ(parse_text_path_length("  ", 10, found), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(parse_text_path_length("2pc", 10, found), 32);
  EXPECT_TRUE(found);
  // em and ex are of the text's font size (an ex half an em).
  EXPECT_EQ(parse_text_path_length("2em", 10, found, 20), 40);
  EXPECT_EQ(parse_text_path_length("3ex", 10, found, 20), 30);
  EXPECT_EQ(text_path_opts(text_path_element(R"(<textPath startOffset="1.5em"/>)"), 0, 400, 30).startOffset, 45);
  EXPECT_EQ(text_path_baseline_offset(3, -10, 4), std::make_pair(3.0, -4.0));
  EXPECT_EQ(text_path_baseline_offset(1, -10, 4).first, 10);
  EXPECT_EQ(text_path_baseline_offset(2, -10, 4).first, -4);
}

class TextOnPathTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ttest::have_system_fonts()) GTEST_SKIP() << "DejaVu or Liberation fonts missing";
  }
  std::vector<TextPathGlyph> lay(const TextChunk& c, const TextPathGeom& g, const TextPathOpts& o) {
    std::vector<TextPathGlyph> glyphs;
    engine.layout_on_path(nullptr, c, g, o, &glyphs, nullptr, false);
    return glyphs;
  }
  TextEngine engine;
  TextPathGeom line = text_path_geom(text_path_element(R"(<path d="M 0 0 L 100 0"/>)"));
};

TEST_F(TextOnPathTest, TheEndOffsetDropsGlyphsPastIt) {
  TextPathOpts o;
  o.endOffset = 50;
  std::vector<TextPathGlyph> glyphs = lay(text_path_chunk("iiiiiiiiiiiiiiiiiiii"), line, o);
  ASSERT_EQ(glyphs.size(), 20u);
  int placed = 0;
  for (const auto& g : glyphs) {
    const double middle = (g.x0 + g.x1) / 2;
    EXPECT_EQ(g.placed, middle <= 50) << middle;
    placed += g.placed;
  }
  EXPECT_GT(placed, 0);
  EXPECT_LT(placed, 20);
  std::vector<TextPathOutline> outlines;
  engine.layout_on_path(nullptr, text_path_chunk("iiiiiiiiiiiiiiiiiiii"), line, o, nullptr, &outlines, false);
  EXPECT_EQ(static_cast<int>(outlines.size()), placed);
  for (const auto& out : outlines) EXPECT_LE(path_bounds(out.outline).xmax, 51);
}

// On a closed path glyphs go once round from the start offset (a
// percentage of the length), right side up or, with side="right", back the
// other way turned halfway; those whose middles fall past the end are
// dropped, not wrapped round.
TEST_F(TextOnPathTest, OnAClosedPathGlyphsPastTheEndAreDropped) {
  const TextPathGeom square = text_path_geom(text_path_element(R"(<path d="M 0 0 H 40 V 40 H 0 Z"/>)"));
  ASSERT_NEAR(square.length, 160, 1e-6);
  struct Case {
    const char* attrs;
    double start;
    bool flip;
  } cases[] = {
      {"", 0, false},
      {R"(side="right")", 0, true},
      {R"(startOffset="50%")", 80, false},
      {R"(startOffset="25%" side="right")", 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    const TextPathOpts o = text_path_opts(text_path_element(std::string("<textPath ") + c.attrs + "/>"), 0, 160);
    EXPECT_EQ(o.flip, c.flip);
    EXPECT_NEAR(o.startOffset, c.start, 1e-9);
    std::vector<TextPathGlyph> glyphs = lay(text_path_chunk(std::string(80, 'i')), square, o);
    ASSERT_EQ(glyphs.size(), 80u);
    int placed = 0, dropped = 0;
    for (const TextPathGlyph& g : glyphs) {
      const double along = c.start + (g.x0 + g.x1) / 2;
      EXPECT_EQ(g.placed, along <= 160 + 1e-9) << along;
      placed += g.placed;
      dropped += !g.placed;
      if (g.placed) {
        EXPECT_NEAR(g.distance, c.flip ? 160 - along : along, 1e-6);
      }
    }
    EXPECT_GT(placed, 0);
    EXPECT_GT(dropped, 0);
    // The first glyph: on the top edge to the right, or, flipped, on the
    // closing edge (which runs up) turned halfway, so down.
    if (c.start == 0) {
      EXPECT_NEAR(glyphs[0].angle, c.flip ? M_PI / 2 : 0, 1e-6);
    }
  }
}

// A textLength fitted by stretching the glyphs stretches them on the path
// too: two glyphs fitted to more than twice their length come out more than
// twice as wide, and end at the length.
TEST_F(TextOnPathTest, StretchedGlyphsFitTheirLengthOnThePath) {
  TextChunk chunk = text_path_chunk("mm");
  auto outlines = [&] {
    std::vector<TextPathOutline> out;
    engine.layout_on_path(nullptr, chunk, line, TextPathOpts{}, nullptr, &out, false);
    return out;
  };
  const std::vector<TextPathOutline> natural = outlines();
  ASSERT_EQ(natural.size(), 2u);
  const Rect plain = path_bounds(natural[1].outline);
  ASSERT_LT(plain.xmax, 45);
  chunk.runs[0].lengthGroup = 1;
  chunk.runs[0].textLength = 95;
  chunk.runs[0].lengthGlyphs = true;
  const std::vector<TextPathOutline> fitted = outlines();
  ASSERT_EQ(fitted.size(), 2u);
  const Rect wide = path_bounds(fitted[1].outline);
  EXPECT_GT(wide.xmax - wide.xmin, 2 * (plain.xmax - plain.xmin));
  EXPECT_GT(wide.xmax, 88);
  EXPECT_LT(wide.xmax, 96);
}

TEST_F(TextOnPathTest, PlacesGlyphMiddlesAlongThePath) {
  TextPathOpts o;
  o.startOffset = 10;
  std::vector<TextPathGlyph> g = lay(text_path_chunk("ab"), line, o);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_NEAR(g[0].distance, 10 + g[0].x1 / 2, 1e-9);
  EXPECT_NEAR(g[0].x, g[0].distance, 1e-6);
  TextChunk spaced = text_path_chunk("ab");
  spaced.runs[0].letterSpacing = 2;
  std::vector<TextPathGlyph> s = lay(spaced, line, o);
  EXPECT_NEAR(s[1].x0, g[1].x0 + 2, 1e-9);
  EXPECT_NEAR(s[1].x1, g[1].x1 + 4, 1e-9);  // the trailing spacing counts in the total
  // Middle anchor at the path start: the first half falls before it.
  std::vector<TextPathGlyph> m = lay(text_path_chunk("abcd", 1), line, TextPathOpts{});
  EXPECT_FALSE(m[0].placed);
  EXPECT_TRUE(m[3].placed);
}

// In a vertical line on a path, characters set upright take an em each
// along it and stand with their tops towards its start, centred across it;
// characters on their sides lie along it as in a horizontal line.
TEST_F(TextOnPathTest, UprightCharactersOfAVerticalLineStandAcrossThePath) {
  auto laid = [&](bool upright) {
    TextChunk chunk = text_path_chunk("ll");
    chunk.vertical = true;
    chunk.runs[0].upright = upright;
    std::vector<TextPathGlyph> glyphs;
    std::vector<TextPathOutline> out;
    engine.layout_on_path(nullptr, chunk, line, TextPathOpts{}, &glyphs, &out, false);
    return std::pair{glyphs, out};
  };
  const auto [sideGlyphs, side] = laid(false);
  ASSERT_EQ(side.size(), 2u);
  const Rect lying = path_bounds(side[0].outline);
  EXPECT_GT(lying.ymax - lying.ymin, 2 * (lying.xmax - lying.xmin));  // tall: as drawn straight
  EXPECT_LT(lying.ymin, -10);                                          // above the path, on its baseline
  const auto [upGlyphs, up] = laid(true);
  ASSERT_EQ(up.size(), 2u);
  ASSERT_EQ(upGlyphs.size(), 2u);
  EXPECT_NEAR(upGlyphs[1].x0 - upGlyphs[0].x0, 20, 1e-6);  // an em each
  EXPECT_NEAR(upGlyphs[0].distance, 10, 1e-6);
  for (const TextPathOutline& o : up) {
    const Rect standing = path_bounds(o.outline);
    EXPECT_GT(standing.xmax - standing.xmin, 2 * (standing.ymax - standing.ymin));  // turned a quarter
    EXPECT_NEAR((standing.ymin + standing.ymax) / 2, 0, 2);                          // centred across the path
  }
  // The top of the first "l" (its ascender) points back to the path's start.
  const Rect first = path_bounds(up[0].outline);
  EXPECT_LT(first.xmin, 3);
  EXPECT_GT(first.xmax, 10);
  EXPECT_LT(first.xmax, 20);
}

// A rotate value turns each glyph about its origin on top of the tangent.
TEST_F(TextOnPathTest, RotatedGlyphsTurnAboutTheirOrigins) {
  TextChunk chunk = text_path_chunk("l");
  chunk.runs[0].rotate = 90;
  std::vector<TextPathOutline> out;
  engine.layout_on_path(nullptr, chunk, line, TextPathOpts{}, nullptr, &out, false);
  ASSERT_EQ(out.size(), 1u);
  const Rect turned = path_bounds(out[0].outline);
  EXPECT_GT(turned.xmax - turned.xmin, 2 * (turned.ymax - turned.ymin));
  // A quarter clockwise about the origin on the baseline: the ascender now
  // points along the path, the glyph's side rests on it.
  EXPECT_GT(turned.ymin, -1);
  EXPECT_GT(turned.xmax, 10);
}

TEST_F(TextOnPathTest, FlippedTextRunsBackwardsTurnedHalfway) {
  TextPathOpts o;
  std::vector<TextPathGlyph> plain = lay(text_path_chunk("ab"), line, o);
  o.flip = true;
  std::vector<TextPathGlyph> flipped = lay(text_path_chunk("ab"), line, o);
  EXPECT_NEAR(flipped[0].distance, 100 - plain[0].distance, 1e-9);
  EXPECT_NEAR(flipped[0].angle, M_PI, 1e-6);
  EXPECT_NEAR(flipped[0].x, 100 - plain[0].x, 1e-6);
}

TEST_F(TextOnPathTest, SmallCapitalsAndBaselines) {
  TextChunk c = text_path_chunk("Ab");
  c.runs[0].smallCaps = true;
  std::vector<TextPathOutline> outs = text_path_outlines(engine, c, line, TextPathOpts{});
  ASSERT_EQ(outs.size(), 2u);
  const Rect a = path_bounds(outs[0].outline), b = path_bounds(outs[1].outline);
  EXPECT_NEAR(b.height(), 0.7 * a.height(), 0.05);
  TextPathOpts hang;
  hang.baseline = 1;  // the top edge on the path: the text hangs below it
  EXPECT_GT(path_bounds(text_path_outlines(engine, c, line, hang)[0].outline).ymin, 0);
  EXPECT_LT(a.ymax, 1e-6);
}

TEST_F(TextOnPathTest, BracketsAndEmptyAnswers) {
  TextPathOpts o;
  o.startOffset = 20;
  o.endOffset = 60;
  TextPathBrackets b = text_path_brackets(engine, text_path_chunk("abc"), line, o);
  ASSERT_TRUE(b.ok);
  EXPECT_NEAR(b.anchorShift, 0, 1e-9);
  EXPECT_NEAR(b.startDistance, 20, 1e-9);
  EXPECT_NEAR(b.endDistance, std::min(60.0, 20 + b.contentLength), 1e-9);
  EXPECT_NEAR(b.startX, 20, 1e-6);
  TextPathGeom none;
  EXPECT_FALSE(text_path_brackets(engine, text_path_chunk("abc"), none, o).ok);
  EXPECT_TRUE(text_path_outlines(engine, text_path_chunk("abc"), none, o).empty());
  EXPECT_EQ(engine.layout_on_path(nullptr, text_path_chunk("   "), line, o, nullptr, nullptr, false), 0);
}

TEST_F(TextOnPathTest, PaintsPlacedGlyphs) {
  ttest::RecordingCanvas canvas;
  TextChunk c = text_path_chunk("abc");
  c.runs[0].hasStroke = true;
  EXPECT_EQ(engine.layout_on_path(&canvas, c, line, TextPathOpts{}, nullptr, nullptr, true), 3);
  EXPECT_EQ(canvas.calls.size(), 12u);  // fill and stroke, twice, per glyph
}
