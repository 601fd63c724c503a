// Small plane geometry of the pointer queries: the distance from a point to
// a segment and to a set of polylines (the eraser's and hover's hit tests).
// Glyph boxes and the line boxes of a glyph range (the text markups') live
// with the glyph tables (pdf/text/glyph_table.h: glyph_highlight_boxes).
#pragma once

#include <vector>

namespace vxm_pdfgeom {

// The distance from (px, py) to the segment a-b (to a when it has no length).
double segment_distance(double px, double py, double ax, double ay, double bx, double by);

// The smallest distance from the point to any segment of the polylines (each
// a flat list of x, y pairs; a trailing odd coordinate is ignored, a polyline
// of fewer than two points contributes nothing); closed ones also join their
// last point to their first. 1e300 when no segment qualified.
double polyline_distance(const std::vector<std::vector<double>>& polylines, bool closed, double px, double py);

}  // namespace vxm_pdfgeom
