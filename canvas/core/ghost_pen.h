// The transform ghost's pen: outlines in device pixels laid straight into a
// frame's pixels as anti-aliased lines of one opaque colour. Each pixel takes
// the colour at its coverage, the most any segment gives it (so crossing and
// joining lines blend once), and the coverage of a pixel is a function of the
// pixel and the segments alone: rows drawn apart, in any order or on any
// thread, come out as the rows of drawing them all at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/geometry/geom.h"

// Lays the polylines (each point to the next) width pixels wide in colour
// (opaque ARGB) over rows [top, bottom) of premultiplied ARGB32 pixels w wide
// (stride: pixels from one row to the next; pixels points at row 0). A pixel
// whose centre lies d from the nearest segment is covered min(1, max(0,
// width/2 + 1/2 - d)): a line along the middle of a row of pixels fills that
// row, one along the edge between two rows covers each half. A polyline with
// a point that is not a finite number draws nothing.
void vxm_ghost_pen(const std::vector<std::vector<svgscene::Point>>& lines, double width, uint32_t colour,
                   uint32_t* pixels, size_t stride, int w, int top, int bottom);

// The least and greatest y of a polyline's points; both NaN when one of its
// points is not a finite number (it draws nothing).
struct VXMGhostPenSpan {
  double top = 0, bottom = 0;
};
std::vector<VXMGhostPenSpan> vxm_ghost_pen_spans(const std::vector<std::vector<svgscene::Point>>& lines);

// What a frame's pen touched, so that the next frame can put it back. bits
// holds one bit a pixel, row y's words starting at bits + y * words (bit
// x % 64 of word x / 64), words at least (w + 63) / 64. under, when given,
// is the frame as it was before the ghost was laid (rows underStride
// pixels apart).
struct VXMGhostPenTrace {
  uint64_t* bits = nullptr;
  size_t words = 0;
  const uint32_t* under = nullptr;
  size_t underStride = 0;
  // Optional: each line's rows as vxm_ghost_pen_spans gives them, so that
  // calls for bands of rows do not read every line's points again.
  const VXMGhostPenSpan* spans = nullptr;
};
// vxm_ghost_pen with a trace. With under, on entry the bits of rows [top,
// bottom) name the pixels an earlier call touched: each of them this call
// does not cover is set back to under's pixel, and every pixel it covers is
// laid over under's pixel rather than the frame's, so that the frame comes
// out as laying these lines over under does. On return the bits of those
// rows name the pixels this call covered (with or without under).
void vxm_ghost_pen(const std::vector<std::vector<svgscene::Point>>& lines, double width, uint32_t colour,
                   uint32_t* pixels, size_t stride, int w, int top, int bottom, const VXMGhostPenTrace& trace);

// A pixel of the pen: colour (opaque) at coverage a (0-255) over dst, each
// channel rounded to the nearest of colour * a + dst * (255 - a) over 255.
uint32_t vxm_ghost_pen_blend(uint32_t dst, uint32_t colour, uint32_t a);
// vxm_ghost_pen_blend of n pixels: dst[i] takes colour at the coverage held
// in the alpha of cover[i] (a layer the pen drew over nothing), four at a
// time where SSE2 is there, with the same rounding.
void vxm_ghost_pen_lay(const uint32_t* cover, uint32_t colour, uint32_t* dst, size_t n);
