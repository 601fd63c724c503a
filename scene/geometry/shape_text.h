// Outlines of shape elements as compact "d" text.
#pragma once

#include <string>

#include "scene/core/node.h"
#include "scene/geometry/geom.h"

namespace svgscene {

// The element's outline as "d" text: a path's own "d"; rect, circle, ellipse,
// polyline and polygon from their attributes; "" for lines, anything else and
// shapes without an outline.
std::string shape_to_d(const Node& node);

// As shape_to_d, but a line with distinct ends gives "M x1,y1 L x2,y2".
std::string leaf_to_d(const Node& node);

}  // namespace svgscene
