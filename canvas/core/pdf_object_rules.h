// The PDF page-object tool's geometry and messages, without a widget: the
// eight grips of a selection, the 45-degree constraint, the live resize
// preview and the texts of refused edits.
#pragma once

#include <string>
#include <string_view>

#include "gfx/geometry.h"

// The bounding box of a world rectangle's four corners through the matrix;
// the zero rectangle for an empty (inverted) one.
gfx::Rect device_bounds_of_rect(const gfx::Matrix& m, const gfx::Rect& world);

// The grip of a device rectangle under (x, y) within `tolerance` on both
// axes (a square test): rows top to bottom, left to right within a row, the
// centre skipped, the first hit winning. Names: "nw", "n", "ne", "w", "e",
// "sw", "s", "se". Midpoints are computed in double and kept as float.
bool grip_hit_test(float left, float top, float right, float bottom, std::string* grip, double x, double y,
                   double tolerance);
// The eight grip positions in that order.
void vxmPdfGripPositions(const gfx::Rect& r, gfx::Point out[8]);

// The point at the same distance from the origin on the nearest ray whose
// angle is a multiple of 45 degrees.
gfx::Point snap_to_45(gfx::Point origin, gfx::Point p);

// A grip drag's preview: the art box scaled about the edge opposite the
// grip (never below 1 unit), the display rectangle keeping its margins
// around the art box, the scales and the anchor in world units. False when
// the art box has no width or height.
struct VXMPdfResizePreview {
  gfx::Rect rect, art;
  double scaleX = 1, scaleY = 1, anchorX = 0, anchorY = 0;
};
bool vxmPdfObjectResizePreview(const gfx::Rect& rect, const gfx::Rect& art, const std::string& grip,
                               gfx::Point delta, VXMPdfResizePreview* out);

// The message of a refused object edit: the model's reason (matched by its
// beginning) and the verb ("moved", "resized", "deleted", "duplicated",
// "reordered"). *logLine, when given, receives the line a refusal that
// touches shared content writes to the log ("" for the others).
std::string vxmPdfObjectRefusalMessage(std::string_view reason, std::string_view verb, std::string* logLine = nullptr);
