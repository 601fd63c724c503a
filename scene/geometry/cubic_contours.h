// The uniform form the distortions work on: every contour of a path as a
// chain of cubic Bézier segments, its conversions from and to path data, and
// the warp that pushes contours through a point mapping after subdividing
// them.
#pragma once

#include <functional>
#include <vector>

#include "scene/geometry/curve_fit.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

// One cubic segment: p0 (start), c1, c2 (controls), p3 (end).
using CubicSegment = Cubic;

struct CubicContour {
  std::vector<CubicSegment> segments;  // each starts where the previous ends; never empty when stored
  bool closed = false;
};

// Lines (longer than 1e-9) and quadratics raised to cubics, arcs converted,
// a close drawn back to the start when it lies farther than 1e-9; contours
// without segments are dropped.
std::vector<CubicContour> to_cubic_contours(const PathData& path);

// M, then L for every straight segment (controls within 1e-6 of the chord,
// projecting inside it) and C for the rest, Z for a closed contour; a
// closed contour's last straight segment that ends on its start is left to
// the Z.
PathData from_cubic_contours(const std::vector<CubicContour>& contours);

// The point at t (Bernstein form).
Point cubic_point_at(const CubicSegment& seg, double t);

// Each segment split into n = ceil(control polygon length / step) (at most
// 64) pieces of equal parameter length, every point of every piece mapped;
// segments stay whole when n < 2 or the step is not above 1e-9.
std::vector<CubicContour> warp_cubic_contours(const std::vector<CubicContour>& contours,
                                              const std::function<Point(Point)>& map, double step);

// Pieces one segment may be split into by the warp.
inline constexpr int kMaxWarpPieces = 64;

}  // namespace svgscene
