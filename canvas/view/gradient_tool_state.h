// The gradient tool's gesture (skia_view_gradient.cpp): the element and its
// gradient, the handle dragged ("p1", "p2", "c", "r", "f"), coordinates (world
// in user space, else fractions of the element's box), and a new gradient to
// create on release (over several shape leaves in user space). The mouse
// handlers hand the tool its drags and releases while gradActive. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/geometry.h"

struct VXMGradientToolState {
  bool gradActive = false, gradUserSpace = false, gradDefHadFocal = false, gradFreshAxis = false;
  bool gradHaveP1 = false, gradPendingCreate = false, gradMoved = false;
  uint64_t gradElem = 0, gradDef = 0;
  int gradType = 0;
  std::string gradTarget, gradKey, gradStartColor;
  std::vector<uint64_t> gradTargets;
  gfx::Point gradP1Frac{0, 0}, gradStartFrac{0, 0}, gradCurFrac{0, 0};
};
