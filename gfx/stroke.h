// The stroker: turns a path and a stroke style into the outline that, filled
// with the non-zero rule, covers exactly what the stroke would paint.
#pragma once

#include "gfx/path.h"
#include "gfx/stroke_style.h"

namespace gfx {

// Writes the fill outline of src stroked with style into dst (fill type
// Winding; its contours never overlap, holes wind against their outer
// contour, so the even-odd rule reads it alike) and returns true. resScale is the device scale the outline will be
// drawn at (curves are flattened finely enough for it): 1 for user units
// drawn unscaled, the matrix's maxScale() when drawn through a matrix.
//
// Returns false, leaving dst empty, when no outline can be made: a hairline
// (width 0), a negative or non-finite width or miter limit, a non-finite point
// in src, a non-positive or non-finite resScale, or coordinates spread so far
// apart that the width cannot be resolved (a point at 1e300 on a path stroked
// one unit wide). An empty src gives true
// with an empty dst. A zero-length contour draws a dot with round caps and a
// square with square caps (as SVG does) and nothing with butt caps.
// src and dst may be the same path.
bool strokeToPath(const Path& src, const StrokeStyle& style, Path* dst, double resScale = 1.0);

}  // namespace gfx
