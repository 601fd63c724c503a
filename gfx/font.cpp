/*
 * Forwards metric and outline requests for sized text to its typeface, with zero or empty results
 * without one.
 */
#include "gfx/font.h"

namespace gfx {

FontMetrics Font::metrics() const { return typeface ? typeface->metrics(size) : FontMetrics{}; }

bool Font::glyphPath(uint16_t glyph, Path* out) const {
  if (!typeface) {
    if (out) out->reset();
    return false;
  }
  return typeface->glyphPath(glyph, size, out);
}

}  // namespace gfx
