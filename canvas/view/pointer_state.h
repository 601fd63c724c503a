// The pointer as the canvas last saw it (the mouse entry points in
// skia_view_mouse_*.cpp and skia_view_hover.cpp): where it was, where a
// middle-button pan last was, whether it is inside, and the press count.
#pragma once

#include "canvas/core/camera.h"
#include "canvas/core/organize.h"

struct VXMPointerState {
  // Where the brush ring follows the pointer while hovering (view points).
  bool eraserHoverValid = false;
  VXMViewPoint eraserHoverView;
  // The pointer as the view last saw it.
  VXMViewPoint lastPointerView_;
  VXMViewPoint middlePanLast_;
  bool pointerInside_ = false;
  VXMClickCounter pressClicks_;
  int clickCount_ = 1;  // of the last press, from the events' time stamps
};
