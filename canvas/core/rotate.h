// A rotate ring's drag as an angle about the selection box's centre, and the
// rotate(...) text a rotation writes.
#pragma once

#include <string>

#include "scene/geometry/geom.h"

// Degrees, clockwise on screen (y points down), 0 at the start of the drag:
// the pointer's angle about the box's centre less the grabbed corner's
// ("nw", "ne", "se", "sw"); with Shift rounded to 45°; folded into [−180, 180].
double vxmRotateAngle(const svgscene::Rect& box, const std::string& dir, svgscene::Point pointer, bool shift);

// "rotate(angle cx cy)" in the transform number format.
std::string vxmRotateText(double angle, double cx, double cy);
