// The selection cage's grips in device pixels: eight resize grips at the
// corners and edge midpoints, rotate rings outside the corners (a single
// selected object only) and the centre grip. The cage is the world box mapped
// through the camera and bounded, rounded to single precision.
#pragma once

#include <string>

#include "gfx/geometry.h"
#include "scene/geometry/geom.h"

struct VXMCageBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The cage in device pixels of a world box; false for an empty box.
bool vxmCageBoxPixels(const svgscene::Rect& world, const gfx::Matrix& cameraMatrix, VXMCageBox* out);

enum class VXMCageHitKind { None = 0, Resize = 1, Rotate = 2 };
struct VXMCageHit {
  VXMCageHitKind kind = VXMCageHitKind::None;
  std::string dir;  // "nw", "n", "ne", "w", "e", "sw", "s", "se"
};

// The grip under a point (device pixels): resize grips within 6.5 view points
// on both axes, tested row by row ("nw" first); then, with rings on, a point
// more than 1 pixel outside the box between 6.5 and 14 view points from a
// corner ("nw", "ne", "sw", "se" in that order).
VXMCageHit vxmCageGripHit(const VXMCageBox& box, gfx::Point px, double backingScale, bool rings);
// Within 5.5 view points of the box centre on both axes.
bool vxmCageCentreHit(const VXMCageBox& box, gfx::Point px, double backingScale);
