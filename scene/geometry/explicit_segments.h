// Explicit segments: the segment list with every control point spelled out
// (S as C, T as Q), the centre form of arcs, and Subdivide, which halves
// every segment of a path without changing its shape.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"
#include "scene/geometry/path_segments.h"

namespace svgscene {

// One segment with explicit controls. letter is M, L, C, Q, A or Z; a Z's end
// point is its subpath's start. Fields a letter does not use are 0.
struct ExplicitSeg {
  char letter = 'M';
  double x = 0, y = 0;
  double c1x = 0, c1y = 0;
  double c2x = 0, c2y = 0;
  double rx = 0, ry = 0;
  double rotation = 0;  // degrees, as written
  int32_t large_arc = 0;
  int32_t sweep = 0;

  Point end() const { return {x, y}; }
  bool operator==(const ExplicitSeg&) const = default;
};

// The centre form of an arc from a start point.
struct ArcCenter {
  double cx = 0, cy = 0;
  double rx = 0, ry = 0;  // absolute, scaled up when too small for the chord
  double phi = 0;         // rotation in radians
  double rotation = 0;    // rotation in degrees, as written
  double theta1 = 0;      // start angle
  double delta = 0;       // signed sweep
  bool sweep = false;
  bool ok = false;        // false for a zero radius or coincident ends

  // The point of the ellipse at angle theta.
  Point point_at(double theta) const;
};

// Converts an absolute segment list (absolute_segments); false, with out
// untouched, when a drawing command comes before the first M or a letter is
// unknown.
bool explicit_segments(const std::vector<PathSeg>& segs, std::vector<ExplicitSeg>& out);

// The centre form of the arc seg (letter A) starting at (sx, sy).
ArcCenter arc_center(const ExplicitSeg& seg, double sx, double sy);

// Splits the arc at parameter t of its sweep into two arcs meeting at (x, y);
// false when the arc has no centre form.
bool split_arc(const ExplicitSeg& seg, double& x, double& y, ExplicitSeg& first, ExplicitSeg& second, double sx,
               double sy, double t);

// Every segment halved (the closing line of a subpath too); "" for no
// commands, an unconvertible list or non-finite numbers.
std::string subdivide_path(std::string_view d);

// The explicit segments as an absolute segment list (arcs with 0/1 flags).
std::vector<PathSeg> explicit_to_segments(const std::vector<ExplicitSeg>& segs);

}  // namespace svgscene
