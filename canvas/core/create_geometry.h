// The arithmetic of the creation tools, in world units (y down): grid
// snapping, the 45-degree constraint, the box a drag spans for each box tool,
// the vertices of polygons and stars, and the end of a line.
//
// Every function is pure; nothing here sees the widget.
#pragma once

#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"

// The grid the tools snap to: on when enabled and the step is positive.
struct VXMSnapGrid {
  bool enabled = false;
  double step = 0;
  double origin = 0;  // one origin for both axes
  bool active() const { return enabled && step > 0; }
};

// A coordinate on the grid: origin + step·round((v − origin) ÷ step), halves
// away from zero (step·round(v ÷ step) when the origin is exactly 0). With the
// grid off the value is unchanged.
double vxmSnapWithOrigin(double v, const VXMSnapGrid& grid);
// The same rule with the origin taken as 0.
double vxmSnapNoOrigin(double v, const VXMSnapGrid& grid);

// p turned about anchor to the nearest multiple of 45°, its distance kept.
svgscene::Point vxmConstrain45(svgscene::Point anchor, svgscene::Point p);

// A box tool's drag from start to the pointer. box is empty for a polygon or
// star of radius 0; polyR and polyRot are the outer radius and the angle of
// the first vertex (radians) for "polygon" and "star", else 0.
struct VXMCreateGeometry {
  svgscene::Rect box;
  double polyR = 0;
  double polyRot = 0;
};
// tool is "rect", "roundedrect", "rectframe", "ellipse", "polygon" or "star"
// (any other id is measured as "rect").
VXMCreateGeometry vxmCreateGeometry(std::string_view tool, svgscene::Point start, svgscene::Point pointer, bool shift,
                                    bool alt, const VXMSnapGrid& grid);

// A hexagon (6 vertices, radius r) or a five-pointed star (10 vertices, inner
// radius r/2), first vertex at angle rot from the centre.
std::vector<svgscene::Point> vxmPolygonVertices(svgscene::Point centre, double r, double rot, bool star);

// The second click (or the release) of the line tool at point p with the
// first point first: p is snapped to the grid, then Shift-constrained about
// first; Option centres the line on first. created is false when both ends
// fall within 1e-4 of each other on both axes.
struct VXMLineEnds {
  bool created = false;
  svgscene::Point start, end;
};
VXMLineEnds vxmFinishLine(svgscene::Point first, svgscene::Point p, bool shift, bool alt, const VXMSnapGrid& grid);
