// Helpers shared by the path operations, the stroker, contour measuring and
// the path effects. Private to gfx/: nothing outside gfx includes this.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/path.h"

namespace gfx::detail {

// One drawing segment with its start point: p[0] start, then the verb's points.
struct Segment {
  Verb verb = Verb::Line;  // Line, Quad, Conic or Cubic
  Point p[4];
  double weight = 1;  // conics only

  Point end() const { return p[verb == Verb::Line ? 1 : verb == Verb::Cubic ? 3 : 2]; }
  Point position(double t) const;
  Point derivative(double t) const;
  // Appends the part of this segment between parameters t0 <= t1 to dst,
  // which must already stand at position(t0).
  void appendRange(double t0, double t1, Path* dst) const;
};

// A contour in walking order. A closed contour whose last point differs from
// its start carries an explicit closing line as its last segment.
struct Contour {
  Point start;
  std::vector<Segment> segs;
  bool closed = false;
};

// Grows r to hold the segment's curve (its end point and the extremes
// between; the start point is the caller's).
void joinTightBounds(const Segment& s, Rect* r);

// Splits a path into contours. A contour without drawing verbs (a lone move)
// is kept with no segments, so callers can tell it apart from a dot.
// With forceClosed every contour is treated as closed.
void extractContours(const Path& path, bool forceClosed, std::vector<Contour>* out);

// A contour flattened to a polyline. Consecutive duplicate points are merged.
struct FlatContour {
  std::vector<Point> pts;
  // Per point: true when the point lies inside a curve, where the outline is
  // smooth (the stroker joins there with round joins whatever the style).
  std::vector<uint8_t> smooth;
  bool closed = false;
  bool drawn = false;  // had a drawing verb or a close, even of zero length
};

// Flattens every contour so that no point of a curve is farther than
// tolerance from the polyline. Curves are split into at most 4096 pieces.
void flatten(const Path& path, double tolerance, std::vector<FlatContour>* out);

// A flattening tolerance suited to boolean operations on a shape with these
// bounds: fine enough to be invisible at any sensible zoom.
double booleanTolerance(const Rect& bounds);

// Pieces that keep a uniformly subdivided curve, whose second difference has
// the size `deviation`, within `tolerance` of it: 1 to 4096, and 1 when the
// ratio is not a number.
int piecesFor(double deviation, double tolerance);

// Signed area (positive when clockwise in y-down space) of a closed polyline.
double polygonArea(const std::vector<Point>& pts);

// Area enclosed by a path under its fill rule, by flattening with the
// tolerance; for tests and sanity checks. Inverse fills answer the area of
// the path's own region.
double pathArea(const Path& path, double tolerance);

}  // namespace gfx::detail
