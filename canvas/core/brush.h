// Brush arithmetic of the spray and the eraser: the ring's size as a cursor
// and the spray preview's dot pattern, which depends only on the points so
// that redraws do not flicker.
#pragma once

#include <cstddef>
#include <vector>

#include "gfx/geometry.h"

// The ring's diameter in view points (diameter × scale ÷ backingScale) when
// the cursor can show it: finite and within 3 ... 124; otherwise 0.
double vxmBrushRingCursorPoints(double diameter, double scale, double backingScale);

// Every k-th of n points is sampled, k = max(1, n / 400).
size_t vxmSprayPreviewStride(size_t n);
// The eight dot offsets (device pixels) around sampled point h, within
// backingScale × radius of it.
std::vector<gfx::Point> vxmSprayDotOffsets(size_t h, double radius, double backingScale);
