// Small plane geometry of the pointer queries: the distance from a point to
// a segment and to a set of polylines (the eraser's and hover's hit tests).
// Glyph boxes and the line boxes of a glyph range (the text markups') live
// with the glyph tables (pdf/text/glyph_table.h: glyph_highlight_boxes).
#pragma once

#include <array>
#include <vector>

#include "pdf/project/layout.h"

namespace vxm_pdfgeom {

// The distance from (px, py) to the segment a-b (to a when it has no length).
double segment_distance(double px, double py, double ax, double ay, double bx, double by);

// The smallest distance from the point to any segment of the polylines (each
// a flat list of x, y pairs; a trailing odd coordinate is ignored, a polyline
// of fewer than two points contributes nothing); closed ones also join their
// last point to their first. 1e300 when no segment qualified.
double polyline_distance(const std::vector<std::vector<double>>& polylines, bool closed, double px, double py);

// A user-space box (two corners) of the band's page as a world rectangle,
// with the page's display matrix `m` (user to display) at hand.
pdfp::LayoutRect user_rect_to_world(const std::array<double, 6>& m, const pdfp::PageBand& band,
                                    const std::array<double, 4>& box);

}  // namespace vxm_pdfgeom
