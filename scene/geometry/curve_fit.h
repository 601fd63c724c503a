// Curve fitting: chains of cubic Bézier segments through sampled points
// (least squares along fixed end tangents, Newton-Raphson reparameterisation,
// splitting at the worst point), the corner-aware form that keeps sharp turns,
// and the distance between polylines used to accept a fit.
//
// All functions are pure, never throw, and answer degenerate or non-finite
// input with no result (no cubics, ok false, empty text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {

// One cubic segment: start, first control, second control, end.
struct Cubic {
  Point p0, c1, c2, p3;
  bool operator==(const Cubic&) const = default;
};

// One on-curve point of a chain being built; handles are point + in and
// point + out.
struct CurveAnchor {
  Point point;
  Point in;
  Point out;
};

// The state of one fit.
struct CurveFitter {
  double iteration_factor = -1;  // iteration threshold: e·factor when > 0, else max(e, e²)
  const std::vector<Point>* points = nullptr;
  std::vector<CurveAnchor> anchors;
  double max_error = 0;  // largest squared error of an accepted least-squares segment
};

struct CurveFitResult {
  bool ok = false;
  bool closed = false;
  std::vector<Cubic> cubics;
  double max_error = 0;  // largest deviation (a distance) of an accepted least-squares segment
};

// Splits deeper than this write the stretch as straight segments.
inline constexpr int kMaxFitDepth = 95;

// Fits points first..last (first < last) of the fitter's points, appending
// segments to its chain. error is compared with squared distances; tangents
// point into the curve and may be zero.
void fit_cubic(CurveFitter& fitter, int first, int last, int depth, double error, Point t1, Point t2);

// The point at t of a Bézier of degree 1, 2 or 3 by de Casteljau.
Point bezier_point(int degree, const Point* ctrl, double t);

// An open point list to cubics; error compared with squared distances
// (10⁻⁹ when not positive). No cubics for fewer than two distinct points.
std::vector<Cubic> fit_points(const std::vector<Point>& points, double error);

// Points more than 10⁻⁹ from the last one kept; for a closed list, trailing
// points on the first are dropped too (at least one point stays).
std::vector<Point> dedupe_points(const std::vector<Point>& points, bool closed);

// An open or closed polyline to cubics within a tolerance (a distance); a
// closed chain ends exactly on its start.
CurveFitResult fit_polyline(const std::vector<Point>& points, bool closed, double tolerance);

// fit_points written as path text: "M" x,y then " C" c1 " " c2 " " p3 per
// cubic, numbers in fmt_milli form; "" when nothing was fitted.
std::string fitted_path_d(const std::vector<Point>& points, double error);

// Points thinned (closer than smallest to the last kept one are skipped, the
// final point always kept) and gaps longer than spacing filled with evenly
// spaced points, at most 4096 per gap. spacing <= 0 fills nothing. Empty for
// points that are not finite.
std::vector<Point> resample_polyline(const std::vector<Point>& points, double spacing, double smallest);

// Indices of the points where the direction of travel, measured over about
// window on each side, turns by more than angle_deg; the sharpest of nearby
// candidates wins. Linear in the points for windows of bounded point count.
std::vector<int32_t> detect_corners(const std::vector<Point>& points, bool closed, double window, double angle_deg);

// fit_polyline run separately between detected corners (window 8·tolerance),
// so the chain keeps a sharp join wherever the input turns by more than
// angle_deg. A closed result starts and ends on its first corner.
CurveFitResult fit_with_corners(const std::vector<Point>& points, bool closed, double tolerance, double angle_deg);

// Directed distance from polyline a to polyline b: the largest, over the
// points of a, of the smallest distance to a segment of b. 0 when a is empty,
// 1e300 when b has fewer than two points. Searches boxes over runs of b's
// segments, so it does not compare every point with every segment.
double polyline_distance(const std::vector<Point>& a, const std::vector<Point>& b);

}  // namespace svgscene
