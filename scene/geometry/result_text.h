// Path text of computed geometry (effect, offset, eraser and baked results).
#pragma once

#include <string>

#include "scene/geometry/path_data.h"

namespace svgscene {

// The commands in path_to_d's layout ("M 0 0 L 10 0 Z"). Numbers are written
// with six significant digits, unless that would move some point by more
// than a thousandth of the size of the result's box (the larger side; any
// move at all for a box of no size): then every number is written exactly
// (fmt_num) in the same layout, so shapes far from the origin keep their form.
// "" when a number is not finite, so "nan" and "inf" never reach a document.
std::string result_path_d(const PathData& path);

}  // namespace svgscene
