// Read-outs and reading navigation built on the camera and the page list: the
// navigator's rectangles, the vertical extent of the pages, and the scroll
// arithmetic of the PDF reading keys (a screenful or a step, kept within the
// content). Plain functions; the view supplies the state and moves the camera.
#pragma once

#include <vector>

#include "canvas/core/camera.h"
#include "canvas/core/page_chrome.h"

// The page rect, the world rect the view shows and the view points per world
// unit; false (outs untouched) unless the camera's ruler zoom is positive, the
// view has a size and the page rect has one.
bool vxmNavigatorPageRect(const VXMCamera& camera, gfx::Rect* pageRect, gfx::Rect* visibleRect,
                          double* pointsPerUnit);

// The smallest page top and the distance from it to the largest page bottom;
// false without pages.
bool vxmPagesVerticalExtent(const std::vector<VXMPageChrome>& pages, double* top, double* height);

struct VXMPdfScrollMetrics {
  gfx::Rect visible;  // world units
  double pointsPerUnit = 0;
  double contentTop = 0, contentHeight = 0;
};

// A screenful is 0.9 of the visible height; a step is 48 view points.
double vxmPdfScreenfulAmount(const VXMPdfScrollMetrics& m);
double vxmPdfStepAmount(const VXMPdfScrollMetrics& m);

// The world delta that moves the visible top by direction (+1 down, −1 up) ×
// amount, the top kept within the content; 0 when the amount, the direction
// or the metrics do not allow a scroll (content no taller than the view).
double vxmPdfScrollDelta(const VXMPdfScrollMetrics& m, int direction, double amount);

// Only normal numbers are scrolled: zero, subnormal and non-finite deltas are not.
bool vxmPdfDeltaScrolls(double delta);

// What a reading arrow key does, from its hardware key code (123 left, 124
// right, 125 down, 126 up) and Option; Shift and the document's state are the
// caller's to check.
enum class VXMPdfArrowAction { None, PrevPage, NextPage, StepDown, StepUp, ScreenDown, ScreenUp };
VXMPdfArrowAction vxmPdfArrowAction(int keyCode, bool option);
