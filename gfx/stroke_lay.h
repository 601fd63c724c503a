// A stroke of one opaque colour drawn onto clear pixels, laid over other
// pixels afterwards, as drawing the stroke over those pixels sets them. Lets
// a stroke be rasterised somewhere else (another thread, while the pixels
// under it are still being drawn) and put in its place later.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

// layer: the stroke of colour (opaque: its top byte 0xFF) drawn by the raster
// canvas onto fully clear pixels, under a clip that is one rectangle of whole
// pixels; each pixel's alpha is then the stroke's coverage there. Lays rows
// [top, bottom) and columns [0, width) of it over dst (premultiplied ARGB32,
// native order) the way the raster canvas composites such a stroke directly:
// fully covered pixels take the colour, partly covered ones are blended with
// the canvas's rounding ((x * a + 0x7F) with its carry, per channel),
// uncovered ones are left alone. Strides are in pixels.
void layOpaqueStrokeRows(const uint32_t* layer, size_t layerStride, uint32_t* dst, size_t dstStride, int width,
                         int top, int bottom, uint32_t colour);

}  // namespace gfx
