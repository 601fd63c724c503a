#include "gfx/clipper_bridge.h"

#include <cmath>

namespace gfx::detail {

bool ClipperScale::init(const Rect& b, double resolution) {
  if (!b.isFinite()) return false;
  swapXY = b.width() > b.height();
  cx = (b.left + b.right) / 2;
  cy = (b.top + b.bottom) / 2;
  const double half = std::max({b.right - cx, cx - b.left, b.bottom - cy, cy - b.top});
  if (!std::isfinite(half)) return false;
  // 2^29 leaves room below Clipper's 2^30 fast range for rounding and offsets.
  const double limit = 536870912.0;
  if (half <= 0) {
    scale = 1;
  } else {
    int e = 0;
    std::frexp(limit / half, &e);
    scale = std::ldexp(1.0, std::clamp(e - 1, -1000, 1000));
    if (resolution > 0 && scale * resolution < 1) {
      // 2^60 stays below Clipper's 62-bit limit with the same margin.
      int fine = 0, most = 0;
      std::frexp(1 / resolution, &fine);
      std::frexp(1152921504606846976.0 / half, &most);
      scale = std::ldexp(1.0, std::clamp(std::min(fine, most - 1), -1000, 1000));
    }
  }
  return std::isfinite(scale) && scale > 0;
}

void toClipper(const std::vector<FlatContour>& flat, const ClipperScale& s, ClipperLib::Paths* out) {
  for (const FlatContour& f : flat) {
    if (f.pts.size() < 3) continue;  // no area
    ClipperLib::Path poly;
    poly.reserve(f.pts.size());
    for (const Point& p : f.pts) {
      ClipperLib::IntPoint ip = s.to(p);
      if (poly.empty() || !(poly.back() == ip)) poly.push_back(ip);
    }
    // Collinear runs and spikes (a curve folding back along itself) add
    // nothing to the area but make Clipper join coincident edges, which costs
    // time in proportion to the polygon's size for each one.
    ClipperLib::CleanPolygon(poly, 1.415);
    if (poly.size() >= 3) out->push_back(std::move(poly));
  }
}

void fromClipper(const ClipperLib::Paths& polys, const ClipperScale& s, Path* dst) {
  for (const ClipperLib::Path& poly : polys) {
    if (poly.size() < 3) continue;
    dst->moveTo(s.from(poly[0]));
    for (size_t i = 1; i < poly.size(); ++i) dst->lineTo(s.from(poly[i]));
    dst->close();
  }
}

}  // namespace gfx::detail
