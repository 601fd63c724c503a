// Area operations on path data through the drawing layer: the boolean
// combination of two paths, the offset of a path by a distance, and the
// outline of a stroke. Each converts to a gfx path, lets gfx combine or stroke
// it, and converts back (from_skpath: explicit closing lines, conics as
// quadratics, never an arc).
//
// None of them throws. Refused input and failed operations give the empty
// result (no commands, ok true), which callers read as "no result".
#pragma once

#include <string_view>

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
