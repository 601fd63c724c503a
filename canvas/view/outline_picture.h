// The outline (wireframe) picture of the document (skia_view_edits.cpp and
// the base layer): recorded for the picture's epoch and the outline width it
// was drawn with.
#pragma once

#include <cstdint>

#include "gfx/shader.h"

struct VXMOutlinePicture {
  gfx::PictureRef outlinePic_;
  uint64_t outlinePicEpoch_ = 0;
  double outlinePicOW_ = 0;

  // The picture goes: the next frame that shows outlines records it again.
  void drop() { outlinePic_.reset(); }
};
