// Runs drawn from cached glyph masks against the same runs filled as
// outlines: the pixels, the runs that must be filled as outlines, the bound
// on the cache and drawing from several threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/font_manager.h"
#include "gfx/glyph_masks.h"
#include "gfx/glyph_run.h"
#include "gfx/shader.h"
#include "gfx/surface.h"
#include "gfx/typeface.h"

using namespace gfx;

namespace {

TypefaceRef glyphMaskTestFace() {
  TypefaceRef tf = FontManager::Default().matchFamilyStyle("DejaVu Sans", FontStyle::Normal());
  return tf && tf->charToGlyph('H') ? tf : nullptr;
}

// Glyphs of `text` from `origin`, `advance` apart (user units).
GlyphRun glyphMaskTestRun(const TypefaceRef& tf, const std::string& text, double size, Point origin,
                          double advance) {
  GlyphRun run;
  run.typeface = tf;
  run.size = size;
  run.maskCacheable = true;
  for (size_t i = 0; i < text.size(); ++i) {
    run.glyphs.push_back(tf->charToGlyph(static_cast<unsigned char>(text[i])));
    run.positions.push_back({origin.x + advance * double(i), origin.y});
  }
  return run;
}

// What one drawing puts on a white surface, with masks on or off.
template <typename Draw>
std::unique_ptr<Surface> glyphMaskTestDraw(int w, int h, bool masks, Draw&& draw) {
  detail::setGlyphMasksEnabled(masks);
  auto s = Surface::MakeRaster(w, h);
  s->getCanvas()->clear(kColorWhite);
  draw(*s->getCanvas());
  detail::setGlyphMasksEnabled(true);
  return s;
}

struct GlyphMaskDiff {
  int maxChannel = 0;    // the largest difference of one channel
  double meanInk = 0;    // mean difference of all channels, in levels
  double inkRatio = 1;   // ink (darkness) of the masks' drawing over the outlines'
};

GlyphMaskDiff glyphMaskTestCompare(Surface& outlines, Surface& masks) {
  GlyphMaskDiff d;
  double sum = 0, inkA = 0, inkB = 0;
  for (int y = 0; y < outlines.height(); ++y)
    for (int x = 0; x < outlines.width(); ++x) {
      const uint32_t a = outlines.getPixel(x, y), b = masks.getPixel(x, y);
      for (int shift = 0; shift < 32; shift += 8) {
        const int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF);
        d.maxChannel = std::max(d.maxChannel, std::abs(ca - cb));
        sum += std::abs(ca - cb);
        if (shift < 24) inkA += 255 - ca, inkB += 255 - cb;
      }
    }
  d.meanInk = sum / (4.0 * outlines.width() * outlines.height());
  d.inkRatio = inkA > 0 ? inkB / inkA : (inkB > 0 ? 0 : 1);
  return d;
}

const char kGlyphMaskTestText[] = "Hamburgefonstiv WAVE 0123 &@%";

}  // namespace

// Plain fills under scale-and-translate matrices come from masks. Where each
// glyph's origin lies on a quarter pixel the pixels are the outlines' own up
// to the rasteriser's own noise (it covers a pixel row exactly or by samples
// depending on every edge in the row, so a glyph alone and in its run differ
// by a few levels); elsewhere an origin moves by at most an eighth of a
// pixel, so edges differ a little and the ink stays the same. The glyphs are
// set apart: where outlines overlap, masks add up to more than their union.
TEST(GlyphMasks, PlainRunsDrawAsTheirOutlines) {
  TypefaceRef tf = glyphMaskTestFace();
  if (!tf) GTEST_SKIP() << "no DejaVu Sans";
  struct Case {
    const char* name;
    double size, scaleX, scaleY, advance, originX;
    Color colour;
    bool bold;
    bool quarter;  // every origin on a quarter pixel
  };
  const Case cases[] = {
      {"quarter pixels", 11, 1, 1, 12.25, 3.5, kColorBlack, false, true},
      {"quarter pixels, scaled", 5, 2, 2, 5.625, 2.25, kColorBlack, false, true},
      {"flipped vertically", 11, 1, -1, 12.25, 3.75, kColorBlack, false, true},
      {"any position", 10.3, 1, 1, 11.37, 3.13, kColorBlack, false, false},
      {"thumbnail size", 12, 0.32, 0.32, 12.9, 7.7, kColorBlack, false, false},
      {"stretched", 9, 1.7, 0.8, 9.3, 2.2, kColorBlack, false, false},
      {"translucent colour", 11, 1, 1, 11.9, 3.3, ColorSetARGB(0x80, 0x20, 0x60, 0xC0), false, false},
      {"synthetic bold", 11, 1, 1, 12.25, 3.5, kColorBlack, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphRun run = glyphMaskTestRun(tf, kGlyphMaskTestText, c.size, {c.originX, 20}, c.advance);
    run.fakeBold = c.bold;
    Paint paint(c.colour);
    paint.setAntiAlias(true);
    auto draw = [&](Canvas& canvas) {
      canvas.translate(0, c.scaleY < 0 ? 40 * std::fabs(c.scaleY) + 4 : 2);
      canvas.scale(c.scaleX, c.scaleY);
      canvas.drawGlyphRun(run, paint);
    };
    const int w = int(std::ceil((c.originX + c.advance * 30 + c.size) * c.scaleX)) + 4;
    const int h = int(std::ceil(30 * std::fabs(c.scaleY))) + 10;
    detail::clearGlyphMasks();
    const uint64_t before = detail::glyphMasksMade();
    auto outlines = glyphMaskTestDraw(w, h, false, draw);
    EXPECT_EQ(detail::glyphMasksMade(), before);
    auto masks = glyphMaskTestDraw(w, h, true, draw);
    EXPECT_GT(detail::glyphMasksMade(), before) << "the masks were not used";
    const GlyphMaskDiff d = glyphMaskTestCompare(*outlines, *masks);
    if (c.quarter) {
      EXPECT_LE(d.maxChannel, 12);
    } else {
      EXPECT_LE(d.maxChannel, 64);
      EXPECT_LT(d.meanInk, 1.5);
    }
    EXPECT_NEAR(d.inkRatio, 1, 0.02);
  }
}

// Everything but a plain fill of an upright or stretched run fills the
// outlines as before: the same pixels exactly, and no mask made.
TEST(GlyphMasks, OtherRunsFillTheirOutlines) {
  TypefaceRef tf = glyphMaskTestFace();
  if (!tf) GTEST_SKIP() << "no DejaVu Sans";
  struct Case {
    const char* name;
    Matrix matrix;
    void (*paint)(Paint&);
    void (*run)(GlyphRun&);
  };
  auto none = [](Paint&) {};
  auto same = [](GlyphRun&) {};
  const Case cases[] = {
      {"turned", Matrix::RotateDeg(20, {40, 30}), none, same},
      {"a quarter turn", Matrix::RotateDeg(90, {40, 40}), none, same},
      {"sheared matrix", Matrix::SkewDeg(15, 0), none, same},
      {"oblique run", Matrix(), none, [](GlyphRun& r) { r.skewX = -0.25; }},
      {"large em", Matrix::Scale(7, 7), none, same},
      {"not cacheable", Matrix(), none, [](GlyphRun& r) { r.maskCacheable = false; }},
      {"stroked", Matrix(), [](Paint& p) { p.setStyle(PaintStyle::Stroke); }, same},
      {"filled and stroked", Matrix(), [](Paint& p) { p.setStyle(PaintStyle::StrokeAndFill); }, same},
      {"aliased", Matrix(), [](Paint& p) { p.setAntiAlias(false); }, same},
      {"multiply", Matrix(), [](Paint& p) { p.setBlendMode(BlendMode::Multiply); }, same},
      {"gradient",
       Matrix(),
       [](Paint& p) {
         p.setShader(Shader::MakeLinearGradient({0, 0}, {200, 0}, {Color4f::FromColor(kColorBlack),
                                                                   Color4f::FromColor(0xFF0000FF)},
                                                {}, TileMode::Clamp));
       },
       same},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphRun run = glyphMaskTestRun(tf, kGlyphMaskTestText, 11, {3.3, 20}, 6.9);
    c.run(run);
    Paint paint(kColorBlack);
    paint.setAntiAlias(true);
    c.paint(paint);
    auto draw = [&](Canvas& canvas) {
      canvas.concat(c.matrix);
      canvas.drawGlyphRun(run, paint);
    };
    detail::clearGlyphMasks();
    const uint64_t before = detail::glyphMasksMade();
    auto outlines = glyphMaskTestDraw(240, 160, false, draw);
    auto masks = glyphMaskTestDraw(240, 160, true, draw);
    EXPECT_EQ(detail::glyphMasksMade(), before);
    EXPECT_EQ(glyphMaskTestCompare(*outlines, *masks).maxChannel, 0);
  }
}

// Under a round clip, inside a translucent layer, half off the surface and
// as a long run in a small clip, masks draw what the outlines draw. Where a
// glyph's edge and an anti-aliased clip's edge share a pixel, the mask's
// coverage is multiplied by the clip's, where the outline would have been cut
// by it: those few pixels differ more.
TEST(GlyphMasks, ClipsLayersAndEdges) {
  TypefaceRef tf = glyphMaskTestFace();
  if (!tf) GTEST_SKIP() << "no DejaVu Sans";
  struct Case {
    const char* name;
    int tolerance;
    void (*draw)(Canvas&, const GlyphRun&, const Paint&);
  };
  const Case cases[] = {
      {"round clip", 64,
       [](Canvas& c, const GlyphRun& r, const Paint& p) {
         Path circle;
         circle.addOval(Rect::LTRB(20, 2, 90, 40));
         c.clipPath(circle, ClipOp::Intersect, true);
         c.drawGlyphRun(r, p);
       }},
      {"translucent layer", 12,
       [](Canvas& c, const GlyphRun& r, const Paint& p) {
         Paint layer;
         layer.setAlphaf(0.5);
         c.saveLayer(nullptr, &layer);
         c.drawGlyphRun(r, p);
         c.restore();
       }},
      {"off the edges", 12,
       [](Canvas& c, const GlyphRun& r, const Paint& p) {
         c.translate(-30, -12);
         c.drawGlyphRun(r, p);
       }},
      {"small clip", 12,
       [](Canvas& c, const GlyphRun& r, const Paint& p) {
         c.clipRect(Rect::LTRB(50.5, 5, 71.5, 27), ClipOp::Intersect, true);
         c.drawGlyphRun(r, p);
       }},
  };
  std::string text;
  for (int i = 0; i < 6; ++i) text += kGlyphMaskTestText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphRun run = glyphMaskTestRun(tf, text, 11, {3.25, 20}, 12.25);
    Paint paint(kColorBlack);
    paint.setAntiAlias(true);
    auto draw = [&](Canvas& canvas) { c.draw(canvas, run, paint); };
    const uint64_t before = detail::glyphMasksMade();
    detail::clearGlyphMasks();
    auto outlines = glyphMaskTestDraw(160, 40, false, draw);
    auto masks = glyphMaskTestDraw(160, 40, true, draw);
    EXPECT_GT(detail::glyphMasksMade(), before);
    const GlyphMaskDiff d = glyphMaskTestCompare(*outlines, *masks);
    EXPECT_LE(d.maxChannel, c.tolerance);
    EXPECT_NEAR(d.inkRatio, 1, 0.01);
  }
}

// A run drawn again makes no mask; many sizes keep the cache within its
// budget, and what it evicted is made again and drawn the same.
TEST(GlyphMasks, CacheIsReusedAndBounded) {
  TypefaceRef tf = glyphMaskTestFace();
  if (!tf) GTEST_SKIP() << "no DejaVu Sans";
  std::string text;
  for (char ch = 33; ch < 127; ++ch) text += ch;
  Paint paint(kColorBlack);
  paint.setAntiAlias(true);
  GlyphRun first = glyphMaskTestRun(tf, text, 12, {2.25, 20}, 8.5);
  auto drawFirst = [&](Canvas& canvas) { canvas.drawGlyphRun(first, paint); };
  detail::clearGlyphMasks();
  EXPECT_EQ(detail::glyphMaskBytes(), 0u);
  auto reference = glyphMaskTestDraw(820, 30, true, drawFirst);
  const uint64_t made = detail::glyphMasksMade();
  EXPECT_GT(detail::glyphMaskBytes(), 0u);
  auto again = glyphMaskTestDraw(820, 30, true, drawFirst);
  EXPECT_EQ(detail::glyphMasksMade(), made) << "the second drawing made masks";
  EXPECT_EQ(glyphMaskTestCompare(*reference, *again).maxChannel, 0);

  size_t most = 0;
  for (double em = 16; em <= 64; em += 1) {
    for (double phase : {0.0, 0.25, 0.5, 0.75}) {
      GlyphRun big = glyphMaskTestRun(tf, text, em, {phase, em}, em);
      auto s = Surface::MakeRaster(int(em * 95) + 8, int(em * 1.5));
      s->getCanvas()->drawGlyphRun(big, paint);
      most = std::max(most, detail::glyphMaskBytes());
    }
  }
  EXPECT_GT(detail::glyphMasksMade() - made, 4000u);
  EXPECT_LE(most, detail::kGlyphMaskBudget);
  EXPECT_GT(most, detail::kGlyphMaskBudget / 2);
  const uint64_t beforeRedraw = detail::glyphMasksMade();
  auto redrawn = glyphMaskTestDraw(820, 30, true, drawFirst);
  EXPECT_GT(detail::glyphMasksMade(), beforeRedraw) << "the first masks were never evicted";
  EXPECT_EQ(glyphMaskTestCompare(*reference, *redrawn).maxChannel, 0);
}

// Threads drawing at once, with masks missing at the start, draw what one
// thread draws.
TEST(GlyphMasks, ThreadsDrawAsOneThread) {
  TypefaceRef tf = glyphMaskTestFace();
  if (!tf) GTEST_SKIP() << "no DejaVu Sans";
  Paint paint(kColorBlack);
  paint.setAntiAlias(true);
  auto page = [&](Canvas& canvas) {
    for (int line = 0; line < 24; ++line) {
      GlyphRun run = glyphMaskTestRun(tf, kGlyphMaskTestText, 6 + line % 5, {1.0 + 0.17 * line, 8.0 + 9 * line},
                                      4.3 + 0.11 * line);
      canvas.drawGlyphRun(run, paint);
    }
  };
  detail::clearGlyphMasks();
  auto reference = glyphMaskTestDraw(200, 230, true, page);
  std::vector<std::unique_ptr<Surface>> drawn(6);
  for (int round = 0; round < 3; ++round) {
    detail::clearGlyphMasks();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < drawn.size(); ++i)
      threads.emplace_back([&, i] {
        drawn[i] = Surface::MakeRaster(200, 230);
        drawn[i]->getCanvas()->clear(kColorWhite);
        page(*drawn[i]->getCanvas());
      });
    for (std::thread& t : threads) t.join();
    for (auto& s : drawn) EXPECT_EQ(glyphMaskTestCompare(*reference, *s).maxChannel, 0);
  }
}
