// Conversion between gfx paths and Clipper's integer polygons. Private to the
// .cpp files of gfx/ (it pulls in the Clipper header).
#pragma once

#include <clipper.hpp>

#include <vector>

#include "gfx/path.h"
#include "gfx/path_internal.h"

namespace gfx::detail {

// Maps coordinates to Clipper's integers: centred on the shape and scaled by a
// power of two so that the largest coordinate stays inside Clipper's fast
// 30-bit range (about nine significant digits whatever the magnitude).
//
// Clipper sweeps along y and slows down with the number of edges crossing one
// scanline (a long horizontal zigzag is quadratic), so shapes wider than tall
// are handed over with x and y exchanged. That mirrors every polygon, which
// neither fill rule notices.
struct ClipperScale {
  double cx = 0, cy = 0, scale = 1;
  bool swapXY = false;

  // False when the bounds are not finite or too large to represent. With a
  // resolution, the scale grows (into Clipper's slower 62-bit range if need
  // be) until one integer step is at most that size.
  bool init(const Rect& bounds, double resolution = 0);
  ClipperLib::IntPoint to(Point p) const {
    const auto x = static_cast<ClipperLib::cInt>(std::llround((p.x - cx) * scale));
    const auto y = static_cast<ClipperLib::cInt>(std::llround((p.y - cy) * scale));
    return swapXY ? ClipperLib::IntPoint{y, x} : ClipperLib::IntPoint{x, y};
  }
  Point from(const ClipperLib::IntPoint& p) const {
    const double a = static_cast<double>(p.X) / scale, b = static_cast<double>(p.Y) / scale;
    return swapXY ? Point{b + cx, a + cy} : Point{a + cx, b + cy};
  }
};

// Appends each flattened contour as a closed polygon (open contours close as a fill does).
void toClipper(const std::vector<FlatContour>& flat, const ClipperScale& s, ClipperLib::Paths* out);

// Appends the polygons to dst as closed line contours.
void fromClipper(const ClipperLib::Paths& polys, const ClipperScale& s, Path* dst);

inline ClipperLib::PolyFillType clipperFill(const Path& p) {
  return p.isEvenOdd() ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

}  // namespace gfx::detail
