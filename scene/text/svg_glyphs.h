// Colour glyphs in SVG form: the OpenType SVG table, whose documents draw
// glyphs as SVG content. The table comes from font programs that may be
// hostile, so every offset is checked against the copied table; a document
// that does not read, or names no element for a glyph, leaves that glyph to
// its outline. Each glyph's content is drawn once by the scene renderer into
// a picture (in font units, y down, the pen's origin on the baseline) and
// kept for the process; the pictures are immutable, so any thread draws them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/picture.h"
#include "gfx/typeface.h"

namespace svgscene {

// One document of an SVG table: the glyphs it draws and where its bytes lie
// in the table.
struct SvgGlyphDocument {
  uint16_t firstGlyph = 0, lastGlyph = 0;
  size_t offset = 0, length = 0;
};

// The documents of an SVG table, in table order; empty when the table is
// missing, of another version or damaged. Documents whose bytes lie outside
// the table or whose glyph range is reversed are left out.
std::vector<SvgGlyphDocument> svg_glyph_documents(const std::vector<uint8_t>& table);

// The text of a document: its bytes, inflated when they are gzip-compressed
// (up to kMaxSvgGlyphDocumentBytes); empty when they do not inflate.
inline constexpr size_t kMaxSvgGlyphDocumentBytes = size_t(16) << 20;
std::string svg_glyph_document_text(const std::vector<uint8_t>& table, const SvgGlyphDocument& doc);

// Whether the typeface holds an SVG table with at least one document (known
// once per typeface for the process).
bool has_svg_glyphs(const gfx::Typeface* typeface);

// The glyph's picture, in font units, with context-fill in the colour fill
// and context-stroke in the colour stroke (opaque 0xAARRGGBB; 0: none);
// null when the font has no SVG content for it. Drawn inside another glyph's
// content (an SVG glyph whose document sets text in an SVG font), glyphs
// have no picture.
gfx::PictureRef svg_glyph_picture(const gfx::Typeface& typeface, uint32_t glyph, uint32_t fill = 0xFF000000u,
                                  uint32_t stroke = 0);

// Draws the glyph's SVG content at `at` (the pen on the baseline) at a font
// size, its width times scaleX, by the opacity of paint, context-fill in
// its colour and context-stroke in the colour of stroke (none without it);
// false when it has none (the glyph then draws as its outline).
bool draw_svg_glyph(gfx::Canvas& canvas, const gfx::Typeface& typeface, uint32_t glyph, double size, double scaleX,
                    gfx::Point at, const gfx::Paint& paint, const gfx::Paint* stroke = nullptr);

}  // namespace svgscene
