// Eraser geometry: the eraser's width, the footprint a round brush sweeps
// along a freehand stroke, and the cut of that footprint out of one shape.
// The eraser command of the document model maps the footprint into each
// shape's coordinates and applies the answers.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/geometry/geom.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

struct EraseResult {
  // 0: the shape is untouched (the eraser misses it, or an area operation
  // failed); 1: cut, path holds the new geometry in the shape's own
  // coordinates; 2: nothing of the shape is left.
  int32_t status = 0;
  PathData path;
};

// w when positive, else max(10·scale, 20).
double eraser_width(double width, double scale);

// The stroke resampled and fitted with corners (tolerance 0.04·radius within
// 0.15 … 1, corners beyond 30 degrees) as M and C commands; the stroke's own
// points as a polyline when the fit fails; a lone M for one point.
PathData smooth_stroke(const std::vector<Point>& points, double radius);

// The area a round brush of the radius sweeps along the smoothed stroke; a
// disc for a stroke that does not move. Empty for a radius that is not
// positive, no points, or a stroke gfx cannot outline.
PathData eraser_footprint(const std::vector<Point>& points, double radius);

// The subpaths (each M to the next) whose flattened area is at least
// smallest; the path unchanged when smallest is not positive or it has at
// most one M.
PathData drop_small_subpaths(const PathData& path, double smallest);

// The footprint cut out of the shape (its own rule: even-odd when set, the
// footprint non-zero), slivers below 0.001·radius² dropped and the remainder
// refitted. A radius that is not a positive finite number is derived from
// the footprint's box. A failed area operation leaves the shape untouched
// (status 0): a failure never reads as "nothing left".
EraseResult erase_from_shape(const PathData& shape, const PathData& footprint, bool even_odd, double radius);

}  // namespace svgscene
