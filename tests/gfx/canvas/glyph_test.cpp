// Glyph runs drawn, stroked and used as a clip through the canvas.
#include <gtest/gtest.h>

#include <string>

#include "gfx/canvas.h"
#include "gfx/font_manager.h"
#include "gfx/glyph_run.h"
#include "gfx/surface.h"
#include "gfx/typeface.h"
#include "golden.h"

using namespace gfx;

namespace {

GlyphRun runOf(const TypefaceRef& tf, const char* text, double size, Point origin) {
  GlyphRun run;
  run.typeface = tf;
  run.size = size;
  double x = origin.x;
  for (const char* p = text; *p; ++p) {
    run.glyphs.push_back(tf->charToGlyph(static_cast<unsigned char>(*p)));
    run.positions.push_back({x, origin.y});
    x += size * 0.6;
  }
  return run;
}

int inkedPixels(Surface& s) {
  int n = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.getPixel(x, y) >> 24) ++n;
  return n;
}

}  // namespace

TEST(GlyphRunDrawing, FillStrokeAndClip) {
  TypefaceRef tf = FontManager::Default().matchFamilyStyle("DejaVu Sans", FontStyle::Normal());
  if (!tf || tf->charToGlyph('H') == 0) GTEST_SKIP() << "no DejaVu Sans";
  GlyphRun run = runOf(tf, "HI", 24, {4, 26});

  auto filled = Surface::MakeRaster(40, 32);
  Paint p(kColorBlack);
  p.setAntiAlias(true);
  filled->getCanvas()->drawGlyphRun(run, p);
  int fillInk = inkedPixels(*filled);
  EXPECT_GT(fillInk, 60);
  int solidX = -1;  // a pixel inside the H's left stem
  for (int x = 0; x < 12 && solidX < 0; ++x)
    if (filled->getPixel(x, 16) == 0xFF000000u) solidX = x;
  ASSERT_GE(solidX, 3);
  EXPECT_EQ(filled->getPixel(1, 1), 0u);

  auto stroked = Surface::MakeRaster(40, 32);
  p.setStyle(PaintStyle::Stroke);
  p.setStrokeWidth(1);
  stroked->getCanvas()->drawGlyphRun(run, p);
  EXPECT_GT(inkedPixels(*stroked), 30);

  // Clipping by the glyphs' outlines: only the glyph shapes take the fill.
  auto clipped = Surface::MakeRaster(40, 32);
  Canvas* c = clipped->getCanvas();
  c->clipPath(glyphRunPath(run), ClipOp::Intersect, true);
  c->drawPaint(Paint(kColorRed));
  EXPECT_EQ(inkedPixels(*clipped), fillInk);
  EXPECT_EQ(clipped->getPixel(solidX, 16), 0xFFFF0000u);
  EXPECT_EQ(clipped->getPixel(1, 1), 0u);
}

// Glyph runs filled, stroked, as hairlines, under a rotation and with a
// gradient, against a golden image.
TEST(GlyphRunDrawing, Golden) {
  TypefaceRef tf = Typeface::MakeFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!tf) GTEST_SKIP() << "no DejaVu Sans";
  auto s = Surface::MakeRaster(96, 64);
  Canvas* c = s->getCanvas();
  Paint p(0xFF202060);
  p.setAntiAlias(true);
  c->drawGlyphRun(runOf(tf, "Ag", 22, {2, 22}), p);
  Paint stroke = p;
  stroke.setStyle(PaintStyle::Stroke);
  stroke.setStrokeWidth(1.5);
  stroke.setColor(0xFFC03020);
  c->drawGlyphRun(runOf(tf, "Ag", 22, {34, 22}), stroke);
  Paint hair = stroke;
  hair.setStrokeWidth(0);
  hair.setColor(0xFF008040);
  c->drawGlyphRun(runOf(tf, "Ag", 22, {64, 22}), hair);
  Paint grad = p;
  grad.setShader(Shader::MakeLinearGradient({0, 34}, {0, 60}, {Color4f{1, 0.5f, 0, 1}, Color4f{0.2f, 0, 0.8f, 1}}, {},
                                            TileMode::Clamp));
  c->drawGlyphRun(runOf(tf, "Wy", 26, {4, 56}), grad);
  c->save();
  c->rotate(-20, 60, 50);
  c->drawGlyphRun(runOf(tf, "R", 24, {56, 58}), p);
  c->restore();
  EXPECT_TRUE(gfxtest::matchesGolden(*s, "glyph_runs"));
  EXPECT_GT(inkedPixels(*s), 600);
}

// A long run drawn through a small clip (a tile of a long line of text)
// leaves out the glyphs that cannot reach the clip, and draws exactly what
// the whole run's outlines draw, filled, stroked wide and under a turn.
TEST(GlyphRunDrawing, LongRunsInASmallClipDrawAsWhole) {
  TypefaceRef tf = FontManager::Default().matchFamilyStyle("DejaVu Sans", FontStyle::Normal());
  if (!tf || tf->charToGlyph('H') == 0) GTEST_SKIP() << "no DejaVu Sans";
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Wow gly ";
  const GlyphRun run = runOf(tf, text.c_str(), 20, {-300, 40});
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    Paint p(kColorBlack);
    p.setAntiAlias(true);
    if (variant == 1) {
      p.setStyle(PaintStyle::Stroke);
      p.setStrokeWidth(9);
    }
    auto whole = Surface::MakeRaster(64, 64), culled = Surface::MakeRaster(64, 64);
    for (Surface* s : {whole.get(), culled.get()}) {
      Canvas* c = s->getCanvas();
      c->clipRect(Rect::LTRB(8, 8, 56, 56), true);
      if (variant == 2) c->concat(Matrix::RotateDeg(20, {32, 32}));
    }
    whole->getCanvas()->drawPath(glyphRunPath(run), p);
    culled->getCanvas()->drawGlyphRun(run, p);
    EXPECT_GT(inkedPixels(*culled), 100);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) ASSERT_EQ(culled->getPixel(x, y), whole->getPixel(x, y)) << x << "," << y;
  }
}
