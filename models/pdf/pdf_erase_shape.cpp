/*
 * Builds an annotation's outline for hit testing and decides whether a point touches it.
 * erasable_shape finds the row's details by object number and maps their points through the matrix
 * and offset; erasable_hit then needs its rectangle (x, y, width, height), point and tolerance in
 * that same mapped space. Annotations without usable geometry keep the shape's initial kind. No
 * state is held between calls.
 */
#include "models/pdf/pdf_erase_shape.h"

#include <algorithm>
#include <cmath>

#include "models/pdf/pdf_page_geometry.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/text_markups.h"

namespace vxm_pdferase {

namespace {

// Lower and left edges in, upper and right edges out.
bool inside(double x0, double y0, double x1, double y1, double px, double py) {
  return x0 <= px && px < x1 && y0 <= py && py < y1;
}

bool inside_widened(const std::array<double, 4>& r, double by, double px, double py) {
  return inside(r[0] - by, r[1] - by, r[0] + r[2] + by, r[1] + r[3] + by, px, py);
}

// Even-odd rule over one polygon of flat x, y pairs.
bool inside_polygon(const std::vector<double>& poly, double px, double py) {
  const size_t n = poly.size() / 2;
  if (n < 3) return false;
  bool in = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = poly[2 * i], yi = poly[2 * i + 1], xj = poly[2 * j], yj = poly[2 * j + 1];
    // Only an edge whose ends lie on different sides of py counts. An end exactly at py counts as
    // not above, so a ray through a shared corner is not counted twice, and level edges drop out
    // here.
    if ((yi > py) == (yj > py)) continue;
    const double dy = yj == yi ? 1e-12 : yj - yi;
    if (px < xi + (py - yi) * (xj - xi) / dy) in = !in;
  }
  return in;
}

}  // namespace

// The names stand in the order of the kind constants, with kQuads last, so a new kind needs its
// name at the matching place. Values outside the table give "rect".
const char* shape_name(int kind) {
  static const char* const names[] = {"rect", "ink", "line", "square", "circle", "quads"};
  return kind >= 0 && kind <= kQuads ? names[kind] : "rect";
}

// The scale applies to the stroke width alone; points get their scaling from the matrix.
ErasableShape erasable_shape(const pdfm::AnnotRow& row, const std::vector<pdfm::MarkupRow>& markups,
                             const std::vector<pdfm::TextMarkupRow>& textMarkups, const std::array<double, 6>& m,
                             double ox, double oy, double scale) {
  ErasableShape shape;
  const auto place = [&](double x, double y, std::vector<double>& out) {
    out.push_back(m[0] * x + m[2] * y + m[4] + ox);
    out.push_back(m[1] * x + m[3] * y + m[5] + oy);
  };
  if (row.cls == pdfm::AnnotClass::text_markup) {
    auto it = std::find_if(textMarkups.begin(), textMarkups.end(),
                           [&](const pdfm::TextMarkupRow& t) { return t.obj_num == row.obj_num; });
    if (it == textMarkups.end() || it->quads.size() < 8) return shape;
    const std::vector<double>& q = it->quads;
    // Eight numbers make one quad, and an incomplete group at the end is ignored: 20 numbers give
    // two quads.
    for (size_t i = 0; i + 8 <= q.size(); i += 8) {
      std::vector<double> poly;
      place(q[i], q[i + 1], poly);
      place(q[i + 2], q[i + 3], poly);
      // The fourth point goes before the third, because the quad lists its corners in zigzag
      // order. Taken as stored, the polygon would cross itself and the even-odd test would miss
      // parts of it.
      place(q[i + 6], q[i + 7], poly);
      place(q[i + 4], q[i + 5], poly);
      shape.polylines.push_back(std::move(poly));
    }
    if (!shape.polylines.empty()) {
      shape.kind = kQuads;
      shape.filled = true;
    }
    return shape;
  }
  if (row.cls != pdfm::AnnotClass::markup) return shape;
  auto it = std::find_if(markups.begin(), markups.end(),
                         [&](const pdfm::MarkupRow& r) { return r.obj_num == row.obj_num; });
  if (it == markups.end()) return shape;
  shape.width = scale * std::max(it->width, 0.0);
  shape.filled = it->filled;
  switch (it->kind) {
    case pdfm::MarkupKind::ink:
      for (const std::vector<double>& stroke : it->ink) {
        std::vector<double> line;
        for (size_t i = 0; i + 1 < stroke.size(); i += 2) place(stroke[i], stroke[i + 1], line);
        // A stroke needs two points, that is four numbers; a single dot is dropped.
        if (line.size() >= 4) shape.polylines.push_back(std::move(line));
      }
      if (!shape.polylines.empty()) shape.kind = kInk;
      break;
    case pdfm::MarkupKind::square:
      shape.kind = kSquare;
      break;
    case pdfm::MarkupKind::circle:
      shape.kind = kCircle;
      break;
    case pdfm::MarkupKind::line:
      if (it->has_line) {
        std::vector<double> line;
        place(it->line[0], it->line[1], line);
        place(it->line[2], it->line[3], line);
        shape.polylines.push_back(std::move(line));
        shape.kind = kLine;
      }
      break;
  }
  return shape;
}

bool erasable_hit(const ErasableShape& shape, const std::array<double, 4>& rect, double px, double py,
                  double tolerance) {
  const double tol = std::max(tolerance, 0.0);
  const double half = std::max(shape.width, 0.0) / 2;
  // Quick rejection that also bounds every test below: geometry reaching past the widened
  // rectangle cannot be hit there.
  if (!inside_widened(rect, half + tol, px, py)) return false;
  const auto rect_rule = [&] { return inside_widened(rect, tol, px, py); };
  switch (shape.kind) {
    case kInk:
    case kLine:
      return vxm_pdfgeom::polyline_distance(shape.polylines, false, px, py) <= tol + half;
    case kSquare: {
      // The stroke's centre line runs half a width inside the rectangle. With a 100 by 50
      // rectangle at the origin, width 4 and tolerance 3, the line starts at (2, 2) and measures
      // 96 by 46. The point (6, 25) is 4 away, within 5, and hits; (50, 25) hits only when filled.
      const double x = rect[0] + half, y = rect[1] + half, w = rect[2] - 2 * half, h = rect[3] - 2 * half;
      // The stroke leaves no room for an inner outline, so the whole rectangle counts.
      if (w <= 0 || h <= 0) return rect_rule();
      const std::vector<std::vector<double>> outline{{x, y, x + w, y, x + w, y + h, x, y + h}};
      if (vxm_pdfgeom::polyline_distance(outline, true, px, py) <= tol + half) return true;
      return shape.filled && inside(x, y, x + w, y + h, px, py);
    }
    case kCircle: {
      const double rx = rect[2] / 2 - half, ry = rect[3] / 2 - half;
      if (rx <= 1e-9 || ry <= 1e-9) return rect_rule();
      const double dx = px - (rect[0] + rect[2] / 2), dy = py - (rect[1] + rect[3] / 2);
      // q is 1 on the ellipse, less inside and more outside.
      const double q = (dx / rx) * (dx / rx) + (dy / ry) * (dy / ry);
      if (shape.filled && q <= 1) return true;
      // Dividing |q - 1| by the gradient's length estimates the distance to the ellipse. For radii
      // of 10 and a point 12 from the centre, 0.44 / 0.24 gives about 1.83, where the true
      // distance is 2.
      const double g = std::hypot(2 * dx / (rx * rx), 2 * dy / (ry * ry));
      // The gradient vanishes at the centre, where the division would fail.
      if (g < 1e-12) return shape.filled;
      return std::fabs(q - 1) / g <= tol + half;
    }
    case kQuads:
      for (const std::vector<double>& poly : shape.polylines)
        if (inside_polygon(poly, px, py)) return true;
      return vxm_pdfgeom::polyline_distance(shape.polylines, true, px, py) <= tol;
    default:
      return rect_rule();
  }
}

}  // namespace vxm_pdferase
