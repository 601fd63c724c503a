// Straight chunks laid out, drawn and outlined: anchors, chunk scale,
// spacing, small capitals, baseline shift, decorations, paint order, and the
// conversion of drawing-layer paths into path data.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/geometry/path_measure.h"
#include "scene/text/shaper.h"
#include "scene/text/text_layout.h"
#include "text_test_util.h"

using namespace svgscene;

namespace {

TextRun run(const std::string& text, double size = 20) {
  TextRun r;
  r.text = text;
  r.font = ttest::font("DejaVu Sans", size);
  r.hasFill = true;
  r.fill.setColor(0xFF000000u);
  return r;
}

TextChunk chunk(std::vector<TextRun> runs, double x = 0, double y = 100, int anchor = 0) {
  TextChunk c;
  c.x = x;
  c.y = y;
  c.anchor = anchor;
  c.runs = std::move(runs);
  return c;
}

class TextLayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ttest::have_system_fonts()) GTEST_SKIP() << "DejaVu or Liberation fonts missing";
  }
  // Boxes of the outline pieces, one per piece.
  std::vector<Rect> boxes(const TextChunk& c) {
    std::vector<Rect> out;
    for (const TextOutlinePiece& p : engine.outline_chunks({c})) out.push_back(path_bounds(p.outline));
    return out;
  }
  double advance(const std::string& text, double size = 20) {
    return engine.measure(text, ttest::font("DejaVu Sans", size)).advance;
  }
  TextEngine engine;
};

}  // namespace

TEST_F(TextLayoutTest, AnchorsPlaceTheChunk) {
  const double w = advance("Hi");
  const Rect start = boxes(chunk({run("Hi")}, 300))[0];
  struct Case {
    int anchor;
    double shift;
  } cases[] = {{0, 0}, {1, -w / 2}, {2, -w}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.anchor);
    EXPECT_NEAR(boxes(chunk({run("Hi")}, 300, 100, c.anchor))[0].xmin, start.xmin + c.shift, 1e-6);
  }
}

TEST_F(TextLayoutTest, TheFirstRunsScaleScalesTheChunkAboutItsAnchor) {
  const Rect plain = boxes(chunk({run("H")}, 50, 100))[0];
  TextRun wide = run("H");
  wide.font.hScale = 2;
  const Rect scaled = boxes(chunk({wide}, 50, 100))[0];
  EXPECT_NEAR(scaled.xmin - 50, 2 * (plain.xmin - 50), 1e-6);
  EXPECT_NEAR(scaled.width(), 2 * plain.width(), 1e-6);
  EXPECT_NEAR(scaled.ymin, plain.ymin, 1e-6);
  TextRun second = run("H");
  second.font.hScale = 3;  // only the first run's scale counts
  EXPECT_NEAR(boxes(chunk({run("H"), second}, 50, 100))[1].width(), plain.width(), 1e-6);
  for (double bad : {0.0, double(NAN), double(INFINITY)}) {
    wide.font.hScale = bad;
    EXPECT_NEAR(boxes(chunk({wide}, 50, 100))[0].width(), plain.width(), 1e-6);
  }
}

TEST_F(TextLayoutTest, LetterAndWordSpacing) {
  const std::vector<Rect> plain = boxes(chunk({run("ab"), run("c")}));
  TextRun spaced = run("ab");
  spaced.letterSpacing = 1;
  const std::vector<Rect> s = boxes(chunk({spaced, run("c")}));
  EXPECT_NEAR(s[0].xmin, plain[0].xmin, 1e-6);
  EXPECT_NEAR(s[1].xmin, plain[1].xmin + 1, 1e-6);  // b after one spacing
  EXPECT_NEAR(s[2].xmin, plain[2].xmin + 2, 1e-6);  // the run ends after its last letter's spacing

  const std::vector<Rect> words = boxes(chunk({run("a b")}));
  TextRun ws = run("a b");
  ws.wordSpacing = 4;
  EXPECT_NEAR(boxes(chunk({ws}))[1].xmin, words[1].xmin + 4, 1e-6);
  TextRun endsInSpace = run("a ");
  endsInSpace.wordSpacing = 4;
  EXPECT_NEAR(boxes(chunk({endsInSpace, run("b")}))[1].xmin, words[1].xmin + 4, 1e-6);
  // A no-break space separates words as a space does; other letters do not.
  for (const char* separated : {"a\u00A0b", "a\u1361b", "axb"}) {
    SCOPED_TRACE(separated);
    const std::vector<Rect> unspaced = boxes(chunk({run(separated)}));
    TextRun sep = run(separated);
    sep.wordSpacing = 4;
    const std::vector<Rect> widened = boxes(chunk({sep}));
    ASSERT_EQ(widened.size(), unspaced.size());
    EXPECT_NEAR(widened.back().xmin, unspaced.back().xmin + (separated[1] == 'x' ? 0 : 4), 1e-6);
  }
}

TEST_F(TextLayoutTest, LetterSpacingStopsAtTheChunksLastCharacter) {
  // The chunk's length, what text-anchor places, ends with its last
  // character's advance: an end-anchored spaced line ends where the plain
  // one does, and a middle-anchored one is centred on its glyphs.
  TextRun spaced = run("ab");
  spaced.letterSpacing = 6;
  const std::vector<Rect> plainEnd = boxes(chunk({run("ab")}, 300, 100, 2));
  const std::vector<Rect> spacedEnd = boxes(chunk({spaced}, 300, 100, 2));
  ASSERT_EQ(spacedEnd.size(), 2u);
  EXPECT_NEAR(spacedEnd[1].xmax, plainEnd[1].xmax, 1e-6);
  EXPECT_NEAR(spacedEnd[0].xmin, plainEnd[0].xmin - 6, 1e-6);
  const std::vector<Rect> plainMid = boxes(chunk({run("ab")}, 300, 100, 1));
  const std::vector<Rect> spacedMid = boxes(chunk({spaced}, 300, 100, 1));
  EXPECT_NEAR(spacedMid[0].xmin, plainMid[0].xmin - 3, 1e-6);
  // Over two runs, only the last one's spacing is left out.
  TextRun tail = run("c");
  tail.letterSpacing = 6;
  const std::vector<Rect> plain3 = boxes(chunk({run("ab"), run("c")}, 300, 100, 2));
  const std::vector<Rect> spaced3 = boxes(chunk({spaced, tail}, 300, 100, 2));
  ASSERT_EQ(spaced3.size(), 3u);
  EXPECT_NEAR(spaced3[2].xmax, plain3[2].xmax, 1e-6);
  EXPECT_NEAR(spaced3[0].xmin, plain3[0].xmin - 12, 1e-6);
}

TEST_F(TextLayoutTest, SmallCapitals) {
  TextRun caps = run("Ab");
  caps.smallCaps = true;
  const std::vector<Rect> b = boxes(chunk({caps}));
  const std::vector<Rect> full = boxes(chunk({run("AB")}));
  ASSERT_EQ(b.size(), 2u);
  EXPECT_NEAR(b[0].height(), full[0].height(), 1e-6);
  EXPECT_NEAR(b[1].height(), 0.7 * full[1].height(), 1e-6);
  TextRun spaced = caps;  // a new piece starts a new cluster: the spacing still counts
  spaced.letterSpacing = 2;
  EXPECT_NEAR(boxes(chunk({spaced}))[1].xmin, b[1].xmin + 2, 1e-6);
  caps.textTransform = 2;  // lower case first: both letters become small capitals
  const std::vector<Rect> both = boxes(chunk({caps}));
  EXPECT_NEAR(both[0].height(), 0.7 * full[0].height(), 1e-6);
  EXPECT_NEAR(both[1].height(), 0.7 * full[1].height(), 1e-6);
  // All small capitals set the capitals small too, whatever the case transform.
  TextRun all = run("Ab");
  all.smallCaps = all.allSmallCaps = true;
  all.textTransform = 1;
  const std::vector<Rect> allSmall = boxes(chunk({all}));
  ASSERT_EQ(allSmall.size(), 2u);
  EXPECT_NEAR(allSmall[0].height(), 0.7 * full[0].height(), 1e-6);
  EXPECT_NEAR(allSmall[1].height(), 0.7 * full[1].height(), 1e-6);
}

TEST_F(TextLayoutTest, BaselineShiftMovesGlyphsAndDecorations) {
  // Super and sub move by the font's own offsets (its OS/2 table), which
  // lie between a fifth and three fifths of the em.
  const gfx::Font font = engine.make_font(ttest::font("DejaVu Sans", 20));
  double sup = 0, sub = 0;
  ASSERT_TRUE(font_script_offset(font, true, sup));
  ASSERT_TRUE(font_script_offset(font, false, sub));
  EXPECT_GT(sup, 4);
  EXPECT_LT(sup, 12);
  EXPECT_GT(sub, 2);
  EXPECT_LT(sub, 12);
  TextRun base = run("H");
  base.decoration = kUnderline;
  const std::vector<Rect> plain = boxes(chunk({base}));
  ASSERT_EQ(plain.size(), 2u);
  struct Case {
    int kind;
    double shift;
    double up;
  } cases[] = {{1, 0, sup}, {2, 0, -sub}, {3, -2, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TextRun r = base;
    r.baselineShiftKind = c.kind;
    r.baselineShift = c.shift;
    const std::vector<Rect> b = boxes(chunk({r}));
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NEAR(b[0].ymin, plain[0].ymin - c.up, 1e-6);
    EXPECT_NEAR(b[1].ymin, plain[1].ymin - c.up, 1e-6);
  }
}

TEST_F(TextLayoutTest, DecorationsUseTheFontsMetrics) {
  const gfx::FontMetrics m = engine.make_font(ttest::font("DejaVu Sans", 20)).metrics();
  ASSERT_TRUE(m.underlineDeclared);
  ASSERT_TRUE(m.strikeoutDeclared);
  TextRun r = run("Hi");
  r.decoration = kUnderline | kOverline | kLineThrough;
  const std::vector<Rect> b = boxes(chunk({r}, 10, 100));
  ASSERT_EQ(b.size(), 5u);  // two glyphs, then underline, line-through, overline
  const double w = advance("Hi");
  EXPECT_NEAR(b[2].xmin, 10, 1e-6);
  EXPECT_NEAR(b[2].xmax, 10 + w, 1e-6);
  // Each line is centred on the position the font gives for it.
  EXPECT_NEAR((b[2].ymin + b[2].ymax) / 2, 100 + m.underlinePosition, 1e-6);
  EXPECT_NEAR(b[2].height(), m.underlineThickness, 1e-6);
  EXPECT_NEAR((b[3].ymin + b[3].ymax) / 2, 100 + m.strikeoutPosition, 1e-6);
  EXPECT_NEAR(b[3].height(), m.strikeoutThickness, 1e-6);
  EXPECT_NEAR((b[4].ymin + b[4].ymax) / 2, 100 + m.ascent, 1e-6);
  EXPECT_NEAR(b[4].height(), m.underlineThickness, 1e-6);
}

TEST_F(TextLayoutTest, RunIndicesCountRunsWithoutVisibleText) {
  TextRun blank = run("   ");
  blank.decoration = kUnderline;  // no text left: no decoration either
  const std::vector<TextOutlinePiece> pieces = engine.outline_chunks({chunk({blank, run("x")}), chunk({run("y")})});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].chunk, 0);
  EXPECT_EQ(pieces[0].run, 1);
  EXPECT_EQ(pieces[1].chunk, 1);
  EXPECT_TRUE(pieces[0].fill.empty());
}

TEST_F(TextLayoutTest, PaintOrderAndCount) {
  TextRun r = run("Hi");
  r.hasStroke = true;
  r.stroke.setStroke(true);
  r.stroke.setColor(0xFFFF0000u);
  r.decoration = kUnderline;
  ttest::RecordingCanvas canvas;
  EXPECT_EQ(engine.draw_chunks(&canvas, {chunk({run("  "), r})}, true), 1);  // the blank run draws nothing
  std::string order;
  for (const auto& c : canvas.calls) order += c.kind;
  EXPECT_EQ(order, "ggggr");
  EXPECT_EQ(canvas.calls[0].style, gfx::PaintStyle::Fill);
  EXPECT_EQ(canvas.calls[1].style, gfx::PaintStyle::Stroke);
  EXPECT_EQ(canvas.calls[2].style, gfx::PaintStyle::Fill);
  EXPECT_EQ(canvas.calls[4].color, 0xFF000000u);  // the decoration takes the fill's colour
  EXPECT_EQ(canvas.getSaveCount(), 1);
  EXPECT_EQ(engine.draw_chunks(nullptr, {chunk({r})}, false), 0);
  EXPECT_EQ(engine.draw_chunks(&canvas, {}, false), 0);
}

TEST_F(TextLayoutTest, PlainAndStyledRoadsDrawTheSameGlyphs) {
  // Plain text is drawn from the shaped-run cache; a zero-effect style takes
  // the full layout. Both must put the glyphs in the same place.
  ttest::RecordingCanvas fast, full;
  TextRun plain = run("Wave"), styled = run("Wave");
  styled.decoration = 0;
  styled.letterSpacing = 1e-12;
  engine.draw_chunks(&fast, {chunk({plain}, 20, 50, 1)}, false);
  engine.draw_chunks(&full, {chunk({styled}, 20, 50, 1)}, false);
  ASSERT_EQ(fast.calls.size(), 1u);
  ASSERT_EQ(full.calls.size(), 1u);
  EXPECT_NEAR(fast.calls[0].rect.left, full.calls[0].rect.left, 1e-6);
  EXPECT_NEAR(fast.calls[0].rect.bottom, full.calls[0].rect.bottom, 1e-6);
  EXPECT_EQ(engine.caches->shapeCache.size(), 1u);
}

TEST(TextLayoutConversions, ConicsBecomeEightQuadratics) {
  gfx::Path p;
  p.moveTo(0, 0);
  p.conicTo({10, 0}, {10, 10}, std::sqrt(0.5));
  p.lineTo(0, 10);
  p.cubicTo(0, 5, 1, 2, 0, 0);
  p.close();
  PathData d = path_data_from_skpath(p);
  std::string ops;
  for (const PathCmd& c : d.cmds) ops += "MLQCAZ"[static_cast<int>(c.op)];
  EXPECT_EQ(ops, "MQQQQQQQQLCZ");
  EXPECT_DOUBLE_EQ(d.cmds[8].x2, 10);
  EXPECT_DOUBLE_EQ(d.cmds[8].y2, 10);
  TextChunk c;
  c.x = 10;
  c.y = 20;
  const gfx::Matrix m = chunk_scale_matrix(c, 2, 3);
  EXPECT_EQ(m.mapPoint({10, 20}), gfx::Point(10, 20));
  EXPECT_EQ(m.mapPoint({11, 21}), gfx::Point(12, 23));
}
