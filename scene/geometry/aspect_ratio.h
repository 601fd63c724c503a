#pragma once

#include <string_view>

namespace svgscene {

// A parsed "preserveAspectRatio": alignment 0 (Min), 0.5 (Mid), 1 (Max) on
// each axis, or "none"; "slice" covers the box instead of fitting inside it.
struct AspectRatio {
  double ax = 0.5, ay = 0.5;
  bool none = false, slice = false;
};

// "[defer] <align> [meet | slice]"; anything unread keeps the default
// (xMidYMid meet). Defined with the renderer, which draws by it.
AspectRatio parse_preserve_aspect_ratio(std::string_view value);

}  // namespace svgscene
