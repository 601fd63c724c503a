// Colour-font layers read from COLR and CPAL tables built here, whole and
// cut short, and from a colour font of the corpus; colour bitmap glyphs of
// the corpus's CBDT and sbix fonts.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "gfx/data.h"
#include "gfx/surface.h"
#include "scene/text/color_glyphs.h"
#include "scene/text/text_layout.h"
#include "text_test_util.h"

using namespace svgscene;

namespace {

void put16(std::vector<uint8_t>& t, uint32_t v) {
  t.push_back(static_cast<uint8_t>(v >> 8));
  t.push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t>& t, uint32_t v) {
  put16(t, v >> 16);
  put16(t, v & 0xFFFF);
}

// Glyph 5 has layers 20 (palette entry 0) and 21 (the text's colour);
// glyph 9 has layer 22 (palette entry 1, half transparent).
std::vector<uint8_t> colr() {
  std::vector<uint8_t> t;
  put16(t, 0);   // version
  put16(t, 2);   // base glyph records
  put32(t, 14);  // their offset
  put32(t, 26);  // layer records' offset
  put16(t, 3);   // layer records
  for (uint32_t v : {5u, 0u, 2u, 9u, 2u, 1u}) put16(t, v);
  for (uint32_t v : {20u, 0u, 21u, 0xFFFFu, 22u, 1u}) put16(t, v);
  return t;
}

std::vector<uint8_t> cpal() {
  std::vector<uint8_t> t;
  put16(t, 0);   // version
  put16(t, 2);   // entries per palette
  put16(t, 1);   // palettes
  put16(t, 2);   // colour records
  put32(t, 14);  // their offset
  put16(t, 0);   // palette 0 starts at record 0
  for (uint8_t b : {0x30, 0x20, 0x10, 0xFF, 0x00, 0x00, 0xFF, 0x80}) t.push_back(b);  // BGRA
  return t;
}

ColorGlyphTables tables(std::vector<uint8_t> c, std::vector<uint8_t> p) {
  ColorGlyphTables t;
  t.hasColr = !c.empty();
  t.colr = std::move(c);
  t.cpal = std::move(p);
  return t;
}

std::string describe(const std::vector<ColorLayer>& layers) {
  std::string out;
  for (const ColorLayer& l : layers)
    out += std::to_string(l.glyph) + ":" + (l.ownColor ? "own" : layer_fill(l) + "/" + layer_opacity(l)) + " ";
  return out;
}

}  // namespace

TEST(ColorGlyphs, LayersAndPaletteColours) {
  const ColorGlyphTables t = tables(colr(), cpal());
  EXPECT_EQ(describe(color_layers(t, 5)), "20:#102030/ 21:own ");
  EXPECT_EQ(describe(color_layers(t, 9)), "22:#ff0000/0.502 ");
  EXPECT_EQ(describe(color_layers(t, 7)), "");
  EXPECT_EQ(describe(color_layers(t, 0)), "");
  EXPECT_EQ(describe(color_layers(tables({}, cpal()), 5)), "");
}

TEST(ColorGlyphs, CutTablesGiveFewerLayersNeverStrayReads) {
  const std::vector<uint8_t> c = colr(), p = cpal();
  for (size_t n = 0; n < c.size(); ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> cut(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(describe(color_layers(tables(cut, p), 5)), "");
  }
  // A palette cut short leaves the layers in the text's own colour.
  for (size_t n = 0; n < p.size(); ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> cut(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(describe(color_layers(tables(c, cut), 9)), "22:own ");
  }
  EXPECT_EQ(describe(color_layers(tables(c, std::vector<uint8_t>(p.begin(), p.end() - 4)), 5)), "20:#102030/ 21:own ");
}

TEST(ColorGlyphs, InconsistentCountsAndIndices) {
  struct Case {
    const char* what;
    size_t at;     // byte to overwrite (16-bit, big-endian)
    uint32_t value;
    bool inColr;
    uint16_t glyph;
    const char* want;
  } cases[] = {
      {"base records past the end", 2, 900, true, 5, ""},
      {"layer records past the end", 12, 900, true, 5, ""},
      {"a glyph's layers past the records", 22, 3, true, 9, ""},
      {"no layers", 24, 0, true, 9, ""},
      {"no palettes", 4, 0, false, 9, "22:own "},
      {"entry index beyond the entries", 2, 1, false, 9, "22:own "},
      {"first colour beyond the records", 12, 1, false, 9, "22:own "},
      {"records offset past the end", 10, 0xFFFF, false, 9, "22:own "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> cl = colr(), cp = cpal();
    std::vector<uint8_t>& t = c.inColr ? cl : cp;
    t[c.at] = static_cast<uint8_t>(c.value >> 8);
    t[c.at + 1] = static_cast<uint8_t>(c.value);
    EXPECT_EQ(describe(color_layers(tables(cl, cp), c.glyph)), c.want);
  }
}

// A glyph with an outline of its own outlines as that; drawn, it shows its
// layers in their palette colours.
TEST(ColorGlyphs, ColourFontGlyphsDrawInLayers) {
  gfx::TypefaceRef tf = ttest::register_corpus_font("test:colr", "NotoZnamennyMusicalNotation-Regular.ttf");
  if (!tf) GTEST_SKIP() << "corpus fonts not present";
  ASSERT_TRUE(color_tables(tf.get())->hasColr);
  EXPECT_FALSE(color_tables(nullptr)->hasColr);
  TextEngine engine;
  TextChunk chunk;
  chunk.runs.resize(1);
  chunk.runs[0].text = "\xF0\x9C\xBD\xB2\xF0\x9C\xBC\x86";  // U+1CF72 and its mark U+1CF06, red
  chunk.runs[0].font = ttest::font("test:colr", 32);
  chunk.runs[0].hasFill = true;
  chunk.runs[0].fill.setColor(0xFF000000u);
  std::vector<TextOutlinePiece> pieces = engine.outline_chunks({chunk});
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_TRUE(pieces[0].fill.empty());
  EXPECT_TRUE(pieces[1].fill.empty());
  ttest::RecordingCanvas canvas;
  EXPECT_EQ(engine.draw_chunks(&canvas, {chunk}, false), 1);
  TextEngine::unregister_typefaces("test:colr");
  int coloured = 0;
  for (const auto& c : canvas.calls) coloured += c.kind == 'p' && c.color == 0xFFFF0000u;
  EXPECT_EQ(coloured, 1);
}

// A glyph of a CBDT or sbix font shows the picture of the font's largest
// strike over the box the strike gives it (an sbix picture standing on its
// outline's lowest point), in place of any outline; the fill's opacity holds.
TEST(ColorGlyphs, BitmapGlyphsShowTheirLargestStrike) {
  gfx::TypefaceRef cbdt = ttest::register_corpus_font("test:cbdt", "NotoColorEmojiCBDT.subset.ttf");
  gfx::TypefaceRef sbix = ttest::register_corpus_font("test:sbix", "CFF-and-SBIX.otf");
  gfx::TypefaceRef colr = gfx::Typeface::MakeFromFile(ttest::corpus_font("NotoZnamennyMusicalNotation-Regular.ttf"));
  if (!cbdt || !sbix || !colr) GTEST_SKIP() << "corpus fonts not present";
  EXPECT_FALSE(has_bitmap_glyphs(colr.get()));
  EXPECT_FALSE(has_bitmap_glyphs(nullptr));
  struct Case {
    const char* family;
    const char* text;
    int width, height;       // the strike's picture
    gfx::Rect em;            // its box at size 1
  };
  const Case cases[] = {
      // U+1F600 in the 109 ppem strike: 136 x 128 pixels, 101 of them above the baseline.
      {"test:cbdt", "\xF0\x9F\x98\x80", 136, 128, gfx::Rect::LTRB(0, -101 / 109.0, 136 / 109.0, 27 / 109.0)},
      // "A" in the 512 ppem strike, one em square; its outline reaches 0.174 em below the baseline.
      {"test:sbix", "A", 512, 512, gfx::Rect::LTRB(0, -0.826, 1, 0.174)},
  };
  TextEngine engine;
  for (const Case& c : cases) {
    gfx::TypefaceRef tf = c.family == std::string("test:cbdt") ? cbdt : sbix;
    ASSERT_TRUE(has_bitmap_glyphs(tf.get())) << c.family;
    TextChunk chunk;
    chunk.x = 100;
    chunk.y = 200;
    chunk.runs.resize(1);
    chunk.runs[0].text = c.text;
    chunk.runs[0].font = ttest::font(c.family, 64);
    chunk.runs[0].hasFill = true;
    chunk.runs[0].fill.setColor(0xFF000000u);
    chunk.runs[0].fill.setAlphaf(0.5);
    ttest::RecordingCanvas canvas;
    EXPECT_EQ(engine.draw_chunks(&canvas, {chunk}, false), 1) << c.family;
    ASSERT_EQ(canvas.calls.size(), 1u) << c.family;
    const ttest::RecordingCanvas::Call& drawn = canvas.calls[0];
    EXPECT_EQ(drawn.kind, 'i') << c.family;
    EXPECT_EQ(gfx::ColorGetA(drawn.color), 128) << c.family;
    BitmapGlyph glyph;
    ASSERT_TRUE(bitmap_glyph(tf.get(), tf->charToGlyph(c.family == std::string("test:sbix") ? 'A' : 0x1F600), glyph));
    EXPECT_EQ(glyph.image->width(), c.width) << c.family;
    EXPECT_EQ(glyph.image->height(), c.height) << c.family;
    EXPECT_NEAR(drawn.rect.width(), c.em.width() * 64, 0.5) << c.family;
    EXPECT_NEAR(drawn.rect.height(), c.em.height() * 64, 0.5) << c.family;
    EXPECT_NEAR(drawn.rect.bottom, 200 + c.em.bottom * 64, 0.5) << c.family;
    EXPECT_NEAR(drawn.rect.left, 100 + c.em.left * 64, 0.5) << c.family;
  }
  // A glyph the strikes do not hold draws as its outline.
  BitmapGlyph none;
  EXPECT_FALSE(bitmap_glyph(sbix.get(), sbix->charToGlyph(' '), none));
  TextEngine::unregister_typefaces("test:cbdt");
  TextEngine::unregister_typefaces("test:sbix");
}

namespace {

// Draws text in a registered family at a size onto a transparent raster
// w x h, the pen at (x, y).
std::vector<uint32_t> color_glyphs_draw(const std::string& family, const std::string& text, double size, double x,
                                        double y, int w, int h, double opacity = 1) {
  TextEngine engine;
  TextChunk chunk;
  chunk.x = x;
  chunk.y = y;
  chunk.runs.resize(1);
  chunk.runs[0].text = text;
  chunk.runs[0].font = ttest::font(family, size);
  chunk.runs[0].hasFill = true;
  chunk.runs[0].fill.setColor(0xFF000000u);
  chunk.runs[0].fill.setAlphaf(opacity);
  auto surface = gfx::Surface::MakeRaster(w, h);
  surface->getCanvas()->clear(0);
  engine.draw_chunks(surface->getCanvas(), {chunk}, false);
  std::vector<uint32_t> px(size_t(w) * h);
  surface->readPixels(px.data(), size_t(w) * 4, 0, 0, w, h);
  return px;
}

}  // namespace

// A COLR version 1 glyph paints its graph: the first quarter moon (U+1F313)
// is lit on its right, dark on its left, in the font's palette colours and
// the fill's opacity, upright (the font's y axis points up).
TEST(ColorGlyphs, ColrV1GlyphsPaintTheirGraph) {
  gfx::TypefaceRef tf = ttest::register_corpus_font("test:colrv1", "NotoColorEmojiCOLR.subset.ttf");
  if (!tf) GTEST_SKIP() << "corpus fonts not present";
  const std::string moon = "\xF0\x9F\x8C\x93";
  const std::vector<uint32_t> px = color_glyphs_draw("test:colrv1", moon, 100, 0, 100, 120, 120);
  auto at = [&](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * 120 + x]; };
  auto lum = [](uint32_t c) { return 0.3 * ((c >> 16) & 255) + 0.59 * ((c >> 8) & 255) + 0.11 * (c & 255); };
  // Middle of the left and right halves of the disc (about an em wide, its
  // centre near (62, 64)).
  const uint32_t left = at(px, 30, 60), right = at(px, 75, 60);
  EXPECT_EQ(left >> 24, 255u);
  EXPECT_EQ(right >> 24, 255u);
  EXPECT_LT(lum(left), 100) << std::hex << left;
  EXPECT_GT(lum(right), 180) << std::hex << right;
  EXPECT_GT((right >> 16) & 255, right & 255) << std::hex << right;  // yellowish, not grey
  // The disc reaches 0.9 em above the baseline and 0.2 below it.
  EXPECT_EQ(at(px, 62, 20) >> 24, 255u);
  EXPECT_EQ(at(px, 62, 4) >> 24, 0u);
  const std::vector<uint32_t> faint = color_glyphs_draw("test:colrv1", moon, 100, 0, 100, 120, 120, 0.5);
  EXPECT_NEAR(double(at(faint, 75, 60) >> 24), 128, 2);
  TextEngine::unregister_typefaces("test:colrv1");
}

// A damaged COLR version 1 table draws less, never reads outside it: the
// corpus font with bytes of its COLR table changed at random.
TEST(ColorGlyphs, DamagedColrV1TablesDrawWithinThemselves) {
  std::ifstream in(ttest::corpus_font("NotoColorEmojiCOLR.subset.ttf"), std::ios::binary);
  if (!in) GTEST_SKIP() << "corpus fonts not present";
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string font = ss.str();
  // The table directory: the COLR table's offset and length.
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(font[at])) << 24 | uint32_t(uint8_t(font[at + 1])) << 16 |
           uint32_t(uint8_t(font[at + 2])) << 8 | uint8_t(font[at + 3]);
  };
  const size_t tables = size_t(uint8_t(font[4])) << 8 | uint8_t(font[5]);
  size_t colrAt = 0, colrLength = 0;
  for (size_t i = 0; i < tables; ++i)
    if (font.compare(12 + 16 * i, 4, "COLR") == 0) {
      colrAt = be32(12 + 16 * i + 8);
      colrLength = be32(12 + 16 * i + 12);
    }
  ASSERT_GT(colrLength, 34u);
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    std::string damaged = font;
    const int changes = 1 + int(rng() % 12);
    for (int k = 0; k < changes; ++k) damaged[colrAt + rng() % colrLength] = char(rng() % 256);
    gfx::TypefaceRef tf = gfx::Typeface::MakeFromData(gfx::Data::MakeWithCopy(damaged.data(), damaged.size()));
    ASSERT_TRUE(tf);
    TextEngine::register_typeface("test:colrv1-damaged", tf);
    color_glyphs_draw("test:colrv1-damaged", "\xF0\x9F\x90\xB6\xF0\x9F\x90\x9D\xF0\x9F\x8C\x93", 40, 0,
                      50, 160, 64);
    TextEngine::unregister_typefaces("test:colrv1-damaged");
  }
}
