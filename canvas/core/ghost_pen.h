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

// A pixel of the pen: colour (opaque) at coverage a (0-255) over dst, each
// channel rounded to the nearest of colour * a + dst * (255 - a) over 255.
uint32_t vxm_ghost_pen_blend(uint32_t dst, uint32_t colour, uint32_t a);
