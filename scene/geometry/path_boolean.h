// Area operations on path data through the drawing layer: the boolean
// combination of two paths, the offset of a path by a distance, and the
// outline of a stroke. Each converts to a gfx path, lets gfx combine or stroke
// it, and converts back (from_skpath: explicit closing lines, conics as
// quadratics, never an arc).
//
// None of them throws. Refused input and failed operations give the empty
// result (no commands, ok true), which callers read as "no result".
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/stroke_style.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

// Operation indices of path_boolean.
enum BooleanOp : int { kBooleanUnion = 0, kBooleanDifference = 1, kBooleanIntersect = 2, kBooleanXor = 3 };

// a combined with b, each filled by its own rule: 1 a minus b, 2 their
// overlap, 3 either but not both, any other index their union. An empty
// answer is either an empty area (a square minus a square covering it) or a
// failure (non-finite coordinates, coordinates beyond what gfx can compute
// with); failed, when given, tells them apart: it is set true only for a
// failure.
PathData path_boolean(const PathData& a, const PathData& b, int op, bool a_even_odd, bool b_even_odd,
                      bool* failed = nullptr);

// The union of the paths, each filled by its rule (true: even-odd), made in
// balanced passes by gfx::UnionAll: the first with the second, the third with
// the fourth, and so on; contours of one operand of a step that cannot reach
// the other's are carried into its result as they are. The result is
// non-zero. booleans counts the pairwise booleans computed; failed as
// path_boolean's.
PathData path_union_all(const std::vector<std::pair<const PathData*, bool>>& paths, size_t* booleans,
                        bool* failed);

// Join of a keyword, compared exactly: "round", "bevel", and a miter join for
// any other text ("square" and "miter" included).
gfx::StrokeJoin join_from_keyword(std::string_view keyword);
// Cap of a keyword, compared exactly: "round", "square", and a butt cap for
// any other text ("bevel" and "butt" included; "Round" is butt).
gfx::StrokeCap cap_from_keyword(std::string_view keyword);

// The path grown (distance > 0) or shrunk (< 0) by |distance| on every side:
// the source united with, or less, its stroke of width 2·|distance| with the
// join, butt caps and the miter limit (4 when not positive). A path of open
// subpaths only gives the band of that stroke whatever the sign. Empty for a
// zero or non-finite distance, an empty path, a shape that vanishes, or a
// failure.
PathData offset_outline(const PathData& path, std::string_view join, bool even_odd, double distance,
                        double miter_limit);

// The area a stroke of the width covers (cap and join by the keyword tables,
// miter limit 4 when not positive), without overlaps. Empty for a width that
// is not a positive finite number, an empty path or a failure.
PathData stroke_outline(const PathData& path, std::string_view cap, std::string_view join, double width,
                        double miter_limit);

}  // namespace svgscene
