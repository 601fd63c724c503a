// Smart guides and point snapping of the running move drag
// (skia_view_snapping.cpp): candidate lines and points (world units), the
// active guides and the point hit. Tolerances: sgTol drawable pixels, spTol
// points. The candidates are also kept sorted (the indexes) for the per-event
// lookups. Main thread only.
#pragma once

#include <vector>

#include "canvas/core/snapping.h"
#include "gfx/geometry.h"
#include "scene/geometry/geom.h"

struct VXMMoveSnapState {
  double sgTol = 8, spTol = 6;
  std::vector<double> sgXs, sgYs;
  VXMSnapAxisIndex sgXIndex, sgYIndex;
  VXMPointSnapIndex spIndex;
  std::vector<svgscene::Point> spCandPts, spSelWorldPts;
  bool sgPrepared = false, sgHasGuideX = false, sgHasGuideY = false;
  double sgGuideX = 0, sgGuideY = 0;
  std::vector<gfx::Point> spCand, spSelPts;
  bool spPrepared = false, spHasHit = false;
  gfx::Point spHit{0, 0};

  // No smart guide is shown (the grid or a point hit took the drag).
  void dropGuides() { sgHasGuideX = sgHasGuideY = false; }
  // No point is hit.
  void dropPointHit() { spHasHit = false; }
};
