// The tspan elements that hold the laid-out lines of area text.
#pragma once

#include <string_view>

#include "scene/core/node.h"
#include "scene/text/area_layout.h"

namespace svgscene {

// A detached "tspan" for one line: x, y, xml:space="preserve", text-anchor
// (only for a non-empty anchor), textLength and lengthAdjust="spacing" (only
// for a positive justify width); numbers by the two-decimal rule; the
// escaped text, when not empty, as its one text child.
Node area_line_node(const AreaTspan& line, std::string_view escapedText);

}  // namespace svgscene
