// Stroke outlines of straight contours: each side offset by half the width
// with mitred vertices, the sides closed into one outline with the line caps,
// and the result written as compact "d" text ("x,y" thousandths, no blanks)
// to be filled with the even-odd rule: a closed contour gives an outer and an
// inner ring, an open one a single band.
//
// A band that would overlap itself (an open polyline crossing itself, an
// inner offset folding back where the half width exceeds a turn's reach) has
// holes under the even-odd rule where the stroke paints. Such a contour's
// outline is written instead as the non-overlapping union of its stroke
// (gfx's stroker, mitre joins cut off beyond kBandMiterLimit, the same cap),
// so the outline always covers what the stroke covers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"
#include "scene/geometry/presentation.h"

namespace svgscene {

// The mitre length (over the width) at which the band's offset stops
// mitring: a turn sharper than about 148 degrees (one plus the cosine of the
// turn below 0.15).
inline constexpr double kBandMiterLimit = 3.65;

// Every point moved sideways by d: to the left of travel (smaller y for a
// segment running towards +x) for an open polyline, away from the enclosed
// area for a closed one whatever its direction. Vertices sit at the mitre
// point at distance d from both segments, or, past the cut-off, on the
// incoming segment's normal. Unchanged for d = 0 or fewer than two points.
std::vector<Point> offset_polyline(const std::vector<Point>& points, bool closed, double d);

// The points as "M" x,y "L" x,y … ("Z" when closed), simplified (Douglas–
// Peucker, tolerance 0.6, first and last points kept); "" for fewer than two
// points.
std::string ring_to_d(const std::vector<Point>& points, bool closed);

// The outline of the polyline stroked with half width h: two rings for a
// closed polyline, a band with caps ("round", "square", else butt; compared
// exactly) for an open one. "" for fewer than two points, a half width that is
// not a positive finite number, or coordinates that are not finite.
std::string stroke_outline_d(const Polyline& line, std::string_view cap, double h);

}  // namespace svgscene
