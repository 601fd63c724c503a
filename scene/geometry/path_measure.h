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

// The points each curve of a path flattened to, by command, kept from one
// flattening of a path to the next: a command that is the same and starts
// from the same point as in the last call takes its points from here. The
// result is the plain flattening's, point for point.
struct FlattenMemo {
  struct Entry {
    PathCmd cmd;
    Point from;
    size_t first = 0, count = 0;  // its points in `points`
  };
  double tolerance = 0;
  std::vector<Entry> entries;
  std::vector<Point> points;
  size_t reused = 0;  // curves the last call took from the memo
  // The storage of the call before, written again by the next call (a long
  // path's entries and points are not taken from the system every time).
  std::vector<Entry> spareEntries;
  std::vector<Point> sparePoints;
};
std::vector<std::vector<Point>> flatten_path(const PathData& path, double tolerance, FlattenMemo* memo);

// Point-in-path test; even_odd selects the even-odd rule, else non-zero.
bool path_contains(const PathData& path, Point p, bool even_odd);

}  // namespace svgscene
