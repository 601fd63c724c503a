// Colour-font layers: OpenType COLR version 0 with CPAL palette 0, COLR
// version 1 paint graphs, and colour bitmap glyphs (the PNG pictures of CBDT and sbix strikes). The
// tables come from font programs that may be hostile (fonts embedded in PDF
// pages reach the engine), so every read is bounds-checked against the
// copied table and a check that fails gives fewer layers, never a read
// outside it; bitmaps are read through HarfBuzz's checked tables and the
// image decoders, and pictures over kMaxBitmapGlyphSide a side are left out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/geometry.h"
#include "gfx/image.h"
#include "gfx/paint.h"
#include "gfx/typeface.h"

namespace svgscene {

struct ColorLayer {
  uint16_t glyph = 0;
  bool ownColor = true;  // true: painted with the text's own paint
  uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// Copies of a typeface's COLR and CPAL tables (CPAL only with a COLR).
struct ColorGlyphTables {
  std::vector<uint8_t> colr, cpal;
  bool hasColr = false;  // a non-empty COLR table
};

// The layers of a glyph, bottom first; empty when the tables give none.
std::vector<ColorLayer> color_layers(const ColorGlyphTables& tables, uint16_t glyph);

// The tables of a typeface, read on its first use and kept for the process;
// an empty record for a null typeface.
std::shared_ptr<const ColorGlyphTables> color_tables(const gfx::Typeface* typeface);

// A layer's palette colour as a "fill" value ("#rrggbb", lower case) and its
// alpha as a "fill-opacity" value ("%.3g", empty when opaque); both empty
// for a layer in the text's own colour.
std::string layer_fill(const ColorLayer& layer);
std::string layer_opacity(const ColorLayer& layer);

// Fills a COLR version 1 glyph at `at` (the pen on the baseline) at a font
// size, its width times scaleX: the glyph's paint graph (layers, solid
// colours and gradients of palette 0, outlines as clips, transforms and
// composites; the default instance of a variable font), with the foreground
// colour and the opacity of paint. False
// when the font gives the glyph no such paint (it then draws as before).
bool draw_colr_v1_glyph(gfx::Canvas& canvas, const gfx::Typeface& typeface, uint32_t glyph, double size,
                        double scaleX, gfx::Point at, const gfx::Paint& paint);

// A colour bitmap glyph: its picture and the box it fills at a font size of
// 1, in the glyph's space (y down, the pen's origin on the baseline).
struct BitmapGlyph {
  gfx::ImageRef image;
  gfx::Rect box;
};
inline constexpr int kMaxBitmapGlyphSide = 2048;

// Whether the typeface holds colour bitmap glyphs in PNG (known once per
// typeface for the process).
bool has_bitmap_glyphs(const gfx::Typeface* typeface);
// The glyph's picture from the font's largest strike that has one; false
// when it has none (the glyph then draws as its outline, if any).
bool bitmap_glyph(const gfx::Typeface* typeface, uint32_t glyph, BitmapGlyph& out);

}  // namespace svgscene
