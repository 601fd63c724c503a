// The display options the controller sets on the canvas
// (skia_view_controller_calls.cpp): what is hidden or shown, the grid, the
// page margin, the single-page and organise displays, the display quality.
// Every area reads them; the controller's calls set them.
#pragma once

#include <cstdint>

struct VXMDisplayOptions {
  bool artboardHidden_ = false, showGrid_ = false, tilingHidden_ = false, showTransparency_ = false;
  bool bboxHidden_ = false, guidesHidden_ = false, edgesHidden_ = false, wireframe_ = false;
  bool singlePage_ = false, organizeMode_ = false;
  int64_t displayQuality_ = 1;
  double pageMargin_ = 36, gridStep_ = 10, gridMargin_ = 36;
  int gridSubdivX_ = 1, gridSubdivY_ = 1;
  bool gridOriginMargin_ = false;
  bool pixelPreview_ = false;
};
