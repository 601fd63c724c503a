// What the eraser touches of an annotation: its drawn shape in world space
// (the stroke of ink and lines, the outline or inside of squares and
// circles, the quads of text markups, the rectangle of everything else)
// and the hit test of a world point against it.
#pragma once

#include <array>
#include <vector>

namespace pdfm {
struct AnnotRow;
struct MarkupRow;
struct TextMarkupRow;
}  // namespace pdfm

namespace vxm_pdferase {

enum ShapeKind : int { kRect = 0, kInk = 1, kLine = 2, kSquare = 3, kCircle = 4, kQuads = 5 };

struct ErasableShape {
  int kind = kRect;
  // World points x0, y0, x1, y1, ... per polyline (ink strokes, the line,
  // one closed polygon per quad).
  std::vector<std::vector<double>> polylines;
  // Stroke width in world units.
  double width = 0;
  bool filled = false;
};

// "rect", "ink", "line", "square", "circle" or "quads".
const char* shape_name(int kind);

// The shape of the annotation `row` of a page placed by the display matrix
// `m` (user to display) and the band origin (ox, oy); `scale` turns user
// widths into world widths. Rows come from the same page's lists.
ErasableShape erasable_shape(const pdfm::AnnotRow& row, const std::vector<pdfm::MarkupRow>& markups,
                             const std::vector<pdfm::TextMarkupRow>& textMarkups, const std::array<double, 6>& m,
                             double ox, double oy, double scale);

// Whether the world point (px, py) touches the shape whose annotation has
// the world rectangle (x, y, w, h) `rect`, within `tolerance` (negative
// counts as 0) beyond half the stroke width.
bool erasable_hit(const ErasableShape& shape, const std::array<double, 4>& rect, double px, double py,
                  double tolerance);

}  // namespace vxm_pdferase
