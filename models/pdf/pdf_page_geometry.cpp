#include "models/pdf/pdf_page_geometry.h"

#include <algorithm>
#include <cmath>

namespace vxm_pdfgeom {

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double len2 = vx * vx + vy * vy;
  double u = 0;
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

}  // namespace vxm_pdfgeom
