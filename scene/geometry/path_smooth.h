// Path smoothing: refits the many short segments that boolean operations and
// outlines produce. Degenerate segments are dropped, each run of segments
// that join without a visible corner (a turn of 5 degrees or less) is sampled
// and refitted with as few cubics as the tolerance allows, and the result is
// written back as compact path text. Corners and straight runs survive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"

namespace svgscene {

// One segment of a subpath; it starts where the previous one ends.
struct SmoothSegment {
  bool is_line = true;
  Point c1;  // (0, 0) for a line
  Point c2;
  Point end;
};

struct SmoothSubpath {
  Point start;
  std::vector<SmoothSegment> segments;
  bool closed = false;
};

// Reads absolute "M", "L", "C", "Q" and "Z" text (the form path_to_d writes),
// smooths it at the tolerance (a distance; 10⁻⁹ when not positive) and writes
// "M x,y L x,y C x,y x,y x,y Z" with fmt_milli numbers, subpaths separated by
// one blank. Text it cannot read (other commands, lower case, numbers that are
// missing or not finite) comes back unchanged; a run that cannot be refitted
// within the tolerance keeps its segments.
std::string smooth_path_d(std::string_view d, double tolerance);

// Appends the refit of one run from a to b (or its segments unchanged).
void refit_run(Point a, const std::vector<SmoothSegment>& run, Point b, std::vector<SmoothSegment>& out,
               double tolerance);

// The unit direction in which a segment arrives at its end, and the length of
// that direction before normalising (zero vector below 10⁻¹²).
Point segment_end_tangent(const SmoothSegment& seg, Point start, double* length = nullptr);
// The unit direction in which a segment leaves its start, and its length.
Point segment_start_tangent(const SmoothSegment& seg, Point start, double* length = nullptr);

}  // namespace svgscene
