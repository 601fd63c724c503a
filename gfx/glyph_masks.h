// Coverage masks of small glyphs, rasterised once per typeface, glyph,
// device scale, emboldening and subpixel phase, and composited where the
// glyph lands instead of filling its outline again. Private to gfx (the
// Cairo canvas draws cacheable runs through it).
//
// The cache is process-wide, bounded in bytes (least recently used masks go
// first) and safe to use from any thread. A mask is keyed by the typeface's
// unique id (never reused), so a typeface gone never has its masks mistaken
// for another's.
//
// A run is drawn from masks only on an image drawn one to one, with a solid
// anti-aliased source-over fill and an em-to-device matrix that is a scale of
// at most kGlyphMaskMaxEm pixels, without turn or shear; anything else fills
// the outlines. Masks come at 4 x 4 quarter-pixel phases, so an origin moves
// by at most an eighth of a pixel (edges up to 32 levels off the outlines);
// a run's masks are added into one coverage buffer, so overlapping glyphs
// come out darker than their union.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gfx {

class Typeface;

namespace detail {

// Subpixel positions a glyph is rasterised at, per axis.
inline constexpr int kGlyphMaskPhases = 4;
// Glyphs whose em is larger than this many device pixels are filled as outlines.
inline constexpr double kGlyphMaskMaxEm = 64;
// What the cache holds at most, in bytes (coverage and bookkeeping).
inline constexpr size_t kGlyphMaskBudget = size_t(8) << 20;

// One rasterised glyph: `width` x `height` bytes of coverage, row by row,
// whose first byte lies (left, top) device pixels from the whole pixel the
// glyph's origin falls in. A glyph without ink is empty (width 0).
struct GlyphMask {
  std::vector<uint8_t> coverage;
  int left = 0, top = 0, width = 0, height = 0;
};

// The mask of `glyph` of `face` drawn with the device matrix
// (scaleX, 0, 0, scaleY) from em units, emboldened by `emboldenEm`, with its
// origin at the subpixel phase (phaseX, phaseY), in kGlyphMaskPhases-ths of a
// pixel. The coverage is what the Cairo canvas gives filling the glyph's
// outline alone there. Null when the glyph has no outline or the scale is
// out of the cache's range (the caller fills the outline instead).
std::shared_ptr<const GlyphMask> glyphMask(const Typeface& face, uint16_t glyph, double scaleX, double scaleY,
                                           double emboldenEm, int phaseX, int phaseY);

// Whether cacheable runs are drawn from masks (on unless turned off); off,
// every run fills its outlines. For comparing the two ways of drawing.
void setGlyphMasksEnabled(bool on);
bool glyphMasksEnabled();

// Drops every mask.
void clearGlyphMasks();
// Bytes the cache holds now, and masks made since the start.
size_t glyphMaskBytes();
uint64_t glyphMasksMade();

}  // namespace detail
}  // namespace gfx
