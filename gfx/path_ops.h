// Boolean operations on paths: union, intersection, differences, exclusive or,
// and simplification into non-overlapping contours.
//
// With curved operands Op asks the curve engine (lib2geom) first and keeps
// its answer only when its contours do not cross and its coverage is the
// operation's on the flattened operands, within the slivers flattening
// leaves (path_ops.cpp: noCrossings, sampledAgrees, areaAgrees); otherwise
// the polygon answer at full resolution is taken. The curve engine alone
// misreads some operands without any crossing (nested contours wound alike).
#pragma once

#include <cstddef>
#include <vector>

#include "gfx/path.h"

namespace gfx {

enum class PathOp {
  Difference,         // one minus two
  Intersect,          // the overlap of one and two
  Union,              // one or two
  XOR,                // one or two but not both
  ReverseDifference,  // two minus one
};

// Combines one and two, each filled by its own fill rule (inverse rules
// included), and writes the outline of the result to result. The result's
// contours do not overlap; its fill type is Winding, or InverseWinding when
// the result covers the outside (e.g. the union of an inverse-filled path with
// another). Curves are kept where the curve engine succeeds; otherwise the
// result is made of straight segments within a fraction of a unit of the curves.
// Returns false, leaving result unchanged, when no result can be made
// (non-finite coordinates, coordinates too large to compute with).
// An empty result (e.g. a shape minus a shape covering it) answers true.
// result may be one of the operands.
bool Op(const Path& one, const Path& two, PathOp op, Path* result);

// The union of paths, each filled by its own rule, made in balanced passes:
// the first with the second, the third with the fourth and so on, then the
// results of a pass in the same way. Where the contours of one operand of a
// step cannot reach the other's (their bounds do not meet) they are carried
// into the step's result as they are, and Op combines only the contours that
// can; a step of operands that do not reach each other at all runs no Op. This
// holds for operands known to be clean: results of earlier steps, and paths of
// one convex contour. Others go to Op whole. The result is filled Winding (an
// inverse-filled path gives an inverse result, as Op does); no paths give an
// empty path. booleans, when given, is set to the number of Op calls made.
// Returns false, leaving result unchanged, when a step fails.
bool UnionAll(const std::vector<Path>& paths, Path* result, size_t* booleans = nullptr);

// Resolves self-intersections and overlapping contours of path under its fill
// rule into non-overlapping contours with the same coverage (fill type Winding,
// or InverseWinding for an inverse path). A curved path that is already clean
// keeps its curves. Returns false as Op does.
bool Simplify(const Path& path, Path* result);

}  // namespace gfx
