// Font: a typeface at a size with the rendering flags of text drawn from it.
#pragma once

#include <cstdint>

#include "gfx/path.h"
#include "gfx/typeface.h"

namespace gfx {

enum class FontEdging : uint8_t { Alias = 0, AntiAlias = 1, SubpixelAntiAlias = 2 };

struct Font {
  TypefaceRef typeface;  // null: the font draws and measures nothing
  float size = 12;       // em size in user units
  bool hinting = false;
  bool subpixel = true;
  bool linearMetrics = true;
  bool baselineSnap = false;
  FontEdging edging = FontEdging::AntiAlias;

  // The typeface's metrics at the size; all zero without a typeface.
  FontMetrics metrics() const;
  // The glyph's outline at the size, y-down with its origin on the baseline.
  // False (out emptied) without a typeface or an outline for the glyph.
  bool glyphPath(uint16_t glyph, Path* out) const;
};

}  // namespace gfx
