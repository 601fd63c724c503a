/*
 * Measures how far a point lies from segments and polylines, and maps page boxes into world space.
 * The functions keep no state; the polyline distance is the minimum over calls to the segment
 * distance.
 */
#include "models/pdf/pdf_page_geometry.h"

#include <algorithm>
#include <cmath>

namespace vxm_pdfgeom {

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double len2 = vx * vx + vy * vy;
  double u = 0;
  // Projects the point on the line and clamps to the ends: for (0,0)-(10,0) and the point (13,4),
  // u is 1.3, clamped to 1, and the distance is 5. A near-zero length keeps u at 0 and avoids the
  // division.
  if (len2 > 1e-12) u = std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0);
  return std::hypot(px - (ax + u * vx), py - (ay + u * vy));
}

double polyline_distance(const std::vector<std::vector<double>>& polylines, bool closed, double px, double py) {
  double best = 1e300;
  for (const std::vector<double>& line : polylines) {
    const size_t points = line.size() / 2;
    if (points < 2) continue;
    for (size_t i = 0; i + 1 < points; ++i)
      best = std::min(best, segment_distance(px, py, line[2 * i], line[2 * i + 1], line[2 * i + 2], line[2 * i + 3]));
    if (closed)
      best = std::min(best, segment_distance(px, py, line[2 * (points - 1)], line[2 * (points - 1) + 1], line[0],
                                             line[1]));
  }
  return best;
}

pdfp::LayoutRect user_rect_to_world(const std::array<double, 6>& m, const pdfp::PageBand& band,
                                    const std::array<double, 4>& box) {
  auto map = [&](double x, double y, double* wx, double* wy) {
    *wx = m[0] * x + m[2] * y + m[4] + band.page.x;
    *wy = m[1] * x + m[3] * y + m[5] + band.page.y;
  };
  double x0, y0, x1, y1;
  map(box[0], box[1], &x0, &y0);
  map(box[2], box[3], &x1, &y1);
  // A flipping matrix swaps the corners: y 0 and 10 mapped to 100 and 90 give top 90, height 10.
  return {std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
}

}  // namespace vxm_pdfgeom
