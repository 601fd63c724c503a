// Path data of the basic shapes, from their geometry values.
#pragma once

#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

// Each also into out, whose storage it reuses (what out held is replaced).

// Rectangle, clockwise from the top edge, corners as arcs when both radii end
// up positive. A radius <= 0 counts as absent; one present radius serves both.
// Empty for a non-positive width or height.
PathData rect_path(double x, double y, double w, double h, double rx, double ry);
void rect_path(double x, double y, double w, double h, double rx, double ry, PathData& out);
// Two half arcs from the rightmost point; empty for a non-positive radius.
PathData ellipse_path(double cx, double cy, double rx, double ry);
void ellipse_path(double cx, double cy, double rx, double ry, PathData& out);
// M and L, whatever the length.
PathData line_path(double x1, double y1, double x2, double y2);
void line_path(double x1, double y1, double x2, double y2, PathData& out);
// M, L to each further point, Z when closed; empty for no points.
PathData poly_path(const std::vector<Point>& points, bool closed);
// The same of the points attribute's text (parse_points' points).
void poly_path(std::string_view points, bool closed, PathData& out);

}  // namespace svgscene
