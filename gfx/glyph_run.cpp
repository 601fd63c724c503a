/*
 * Turns a glyph run into one fillable path by scaling each em-sized outline, shearing it and
 * moving it to its position.
 */
#include "gfx/glyph_run.h"

#include <algorithm>

#include "gfx/typeface.h"

namespace gfx {

double fakeBoldEmbolden(double size) {
  const double s0 = 9, s1 = 36, v0 = 1.0 / 24, v1 = 1.0 / 32;
  if (!(size > s0)) return v0;
  if (size >= s1) return v1;
  // Halfway, at size 22.5, this gives 7/192, midway between 1/24 and 1/32.
  return v0 + (v1 - v0) * (size - s0) / (s1 - s0);
}

Path glyphRunPath(const GlyphRun& run) {
  Path out;
  if (!run.typeface || !(run.size > 0)) return out;
  const Typeface& tf = *run.typeface;
  const size_t n = std::min(run.glyphs.size(), run.positions.size());
  const double embolden = run.fakeBold ? fakeBoldEmbolden(run.size) : 0;
  const double s = run.size;
  for (size_t i = 0; i < n; ++i) {
    // Skipped because the cast below would wrap: 0x10001 would draw glyph 1.
    if (run.glyphs[i] > 0xFFFF) continue;
    auto outline = tf.glyphOutline(static_cast<uint16_t>(run.glyphs[i]), embolden);
    if (!outline || outline->isEmpty()) continue;
    const Point p = run.positions[i];
    out.addPath(*outline, Matrix{s * run.scaleX, 0, s * run.skewX, s, p.x, p.y});
  }
  out.setFillType(FillType::Winding);
  return out;
}

}  // namespace gfx
