// Measurements of path data: exact bounds, flattening into polylines and the
// point-in-path test.
#pragma once

#include <vector>

#include "scene/geometry/geom.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

// The path as cubic segments (lines and quadratics raised, arcs converted,
// closes drawn back to the subpath start).
std::vector<CubicSeg> path_cubics(const PathData& path);

// Exact box of the drawn curve plus every move point; empty for no commands.
Rect path_bounds(const PathData& path);

// One polyline per subpath with at least two points; a closed subpath ends
// at its start point. A tolerance <= 0 means 0.25.
std::vector<std::vector<Point>> flatten_path(const PathData& path, double tolerance);

// Point-in-path test; even_odd selects the even-odd rule, else non-zero.
bool path_contains(const PathData& path, Point p, bool even_odd);

}  // namespace svgscene
