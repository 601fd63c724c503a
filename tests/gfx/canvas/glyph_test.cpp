// Glyph runs drawn, stroked and used as a clip through the canvas.
#include <gtest/gtest.h>

#include "gfx/canvas.h"
#include "gfx/font_manager.h"
#include "gfx/surface.h"
#include "gfx/typeface.h"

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
