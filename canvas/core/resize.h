// A resize handle's drag as numbers: the scale factors and the fixed point
// for a pointer position, and the matrix text a scale writes.
#pragma once

#include <string>

#include "canvas/core/create_geometry.h"
#include "scene/geometry/geom.h"

// What a resize step reads: the selection's boxes when the drag began, the
// press point, the grabbed handle (letters of "nsew"), the modifier keys
// and the snapping and stroke options in force.
struct VXMResizeStart {
  svgscene::Rect base;  // geometric box
  svgscene::Rect ink;   // with strokes; empty when unknown
  svgscene::Point down;
  std::string dir;
  VXMSnapGrid grid;
  bool rotated = false;       // a rotated selection is never grid-snapped
  bool scaleStrokes = false;  // strokes scale with the objects
};

struct VXMResizeScale {
  double sx = 1, sy = 1;  // may be 0 or negative (a mirror)
  double ax = 0, ay = 0;  // world fixed point
};

// The scale for the pointer at (x, y): the moved edges follow the pointer
// (snapped to the grid when it is on and the selection is not rotated), the
// opposite side stays, or the centre with Option; Shift makes both factors
// one. Without Option and snapping, with strokes scaling, the fixed point
// moves so that the outer stroke edge on its side stays. False, leaving out
// alone, for a base box without width or height.
bool vxmResizeStep(const VXMResizeStart& start, double x, double y, bool shift, bool alt, VXMResizeScale* out);

// T(ax, ay) · scale(sx, sy) · T(−ax, −ay).
svgscene::Mat3 vxmScaleMatrix(const VXMResizeScale& s);
// "matrix(a,b,c,d,e,f)" of a matrix in the transform number format.
std::string vxmMatrixText(const svgscene::Mat3& m);

// Both factors within 1e-9 of 1: the resize ends where it began.
bool vxmResizeIsIdentity(const VXMResizeScale& s);
// A factor of 0 or one that is not finite: committing it would flatten the
// selection for good or write a singular matrix.
bool vxmResizeIsDegenerate(const VXMResizeScale& s);
