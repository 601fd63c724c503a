// A run of positioned glyphs of one typeface at one size, ready to draw.
// Shaping belongs to the text engine above gfx; a run only places glyph ids.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/path.h"

namespace gfx {

class Typeface;
using TypefaceRef = std::shared_ptr<const Typeface>;

struct GlyphRun {
  TypefaceRef typeface;
  double size = 12;               // em size in user units
  std::vector<uint32_t> glyphs;   // glyph ids in the typeface
  std::vector<Point> positions;   // baseline origin of each glyph, one per glyph
  double skewX = 0;               // synthetic oblique: x shear applied to outlines
  double scaleX = 1;              // horizontal scale applied to outlines
  bool fakeBold = false;          // synthetic bold: outlines grow with the size
  // The drawer may composite each glyph from a cached coverage mask made at
  // the nearest quarter pixel of its device position (raster targets, plain
  // solid fills under a scale-and-translate matrix only). Off: the outlines
  // are filled where they lie.
  bool maskCacheable = false;
};

// The outlines of every glyph in the run, placed at their positions (y-down),
// as one path with the winding fill rule. Glyphs without outlines add nothing;
// glyphs past the end of `positions` are ignored. A glyph's outline point
// (x, y) at the run's size lands at (scaleX*x + skewX*y, y) + position.
Path glyphRunPath(const GlyphRun& run);

// How much synthetic bold grows outlines, in ems, at a text size: 1/24 up to
// size 9, 1/32 from size 36, linear in between.
double fakeBoldEmbolden(double size);

}  // namespace gfx
