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

class ArcShapeMemo;

// Exact box of the drawn curve plus every move point; empty for no commands.
Rect path_bounds(const PathData& path);
// The same box, the arcs made through arcs (arc_shapes.h) when not null.
Rect path_bounds(const PathData& path, ArcShapeMemo* arcs);
// The box path_bounds gives for the data of a move to from and c, an L, Q
// or C, worked out without that data (a long path's box is kept command by
// command); false for other commands.
bool segment_bounds(Point from, const PathCmd& c, Rect* out);

// One polyline per subpath with at least two points; a closed subpath ends
// at its start point. A tolerance <= 0 means 0.25.
std::vector<std::vector<Point>> flatten_path(const PathData& path, double tolerance);

// A path's flattening kept from one call to the next, for a path edited a
// little at a time (a dragged anchor of a long path): a call compares the
// path with the last one from both ends and flattens again only the
// commands between what they share (taking there the points of a curve
// that is the same command from the same start when the command count
// stayed), moving the rest of the points along. The result is the plain
// flattening's, point for point.
struct FlattenMemo {
  double tolerance = 0;
  // The last path's commands, and every point its flattening added in order
  // (the polylines one after another), with where each command's points
  // begin (at[i]; at[n] is their end) and where each move's point lies.
  std::vector<PathCmd> cmds;
  std::vector<Point> points;
  std::vector<uint32_t> at, moves;
  size_t reused = 0;     // curves the last call did not flatten again
  size_t walked = 0;     // commands the last call walked again
  std::vector<Point> middle;     // the points of the commands walked again
  std::vector<uint32_t> middleAt, middleMoves;
  // What the last call mapped its result by (none: mapped false).
  Mat3 map;
  bool mapped = false;
  // The indices of the moves and closes among cmds, for flatten_path_touched
  // (made when it first needs them; indexed false after any other call).
  std::vector<uint32_t> moveCmds, closeCmds;
  bool indexed = false;
  std::vector<uint32_t> touched;  // flatten_path_touched's commands flattened again
  std::vector<Point> touchedPoints;
};
// With memo (null: the plain flattening); with map, every point of the
// result is mapped by it (as mapping the plain result gives).
std::vector<std::vector<Point>> flatten_path(const PathData& path, double tolerance, FlattenMemo* memo,
                                             const Mat3* map = nullptr);

// The memo brought up to path, which differs from the path it holds at most
// in the listed commands (any order, repeats allowed), with as many commands
// of the same kinds: only those and the ones they start (the next command,
// and for a move the closes of its subpath and the commands after them) are
// flattened again, in place. changed gets the indices into memo->points of
// the points that changed (ascending); the memo's points are then the plain
// flattening's, point for point, as flatten_path would leave them. False,
// with the memo as it was, when that cannot be done so (another count or
// kind of command, an index out of range, a path not starting with a move,
// or a command that now gives another count of points): flatten_path then
// takes it.
bool flatten_path_touched(const PathData& path, const std::vector<int>& touched, FlattenMemo* memo,
                          std::vector<uint32_t>* changed);

// Point-in-path test; even_odd selects the even-odd rule, else non-zero.
bool path_contains(const PathData& path, Point p, bool even_odd);

}  // namespace svgscene
