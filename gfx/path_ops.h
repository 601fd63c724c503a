// Boolean operations on paths: union, intersection, differences, exclusive or,
// and simplification into non-overlapping contours.
#pragma once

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

// Resolves self-intersections and overlapping contours of path under its fill
// rule into non-overlapping contours with the same coverage (fill type Winding,
// or InverseWinding for an inverse path). A curved path that is already clean
// keeps its curves. Returns false as Op does.
bool Simplify(const Path& path, Path* result);

}  // namespace gfx
