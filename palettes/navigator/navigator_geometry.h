// Where the page and the canvas's visible area lie inside the navigator's
// thumbnail box (box points, origin top-left, y down), and what a movement in
// the box means as a canvas pan. A plain value, computed afresh on every
// redraw: from the canvas's own page and visible rectangles, else from what
// the status bar's model publishes. Plain C++.
#pragma once

#include <optional>
#include <utility>

#include "gfx/geometry.h"

struct VXMWorkareaScroll;

struct VXMNavigatorGeometry {
  double scale = 0;     // box points per document unit
  gfx::Rect pageRect;   // the page, in box points
  gfx::Rect viewRect;   // the visible area, in box points
  double zoom = 0;      // canvas view points per document unit
  bool hasCamera = false;

  // The page of size (cw, ch) fitted in a box of (w, h) inside a margin of
  // min(min(w, h) / 5, 6), centred: (scale, page rectangle).
  static std::optional<std::pair<double, gfx::Rect>> fitPage(double boxW, double boxH, double cw, double ch);
  // From the canvas: its page P and visible V in document units, and its zoom.
  static std::optional<VXMNavigatorGeometry> fromCanvas(double boxW, double boxH, const gfx::Rect& page,
                                                        const gfx::Rect& visible, double pointsPerUnit);
  // From the status bar: canvas size, zoom in percent and the work area's scroll.
  static std::optional<VXMNavigatorGeometry> fromStatus(double boxW, double boxH, double canvasW, double canvasH,
                                                        double zoomPercent,
                                                        const std::optional<VXMWorkareaScroll>& scroll);

  // A movement of the view rectangle (box points) as a canvas pan (view points).
  gfx::Point panDelta(double dx, double dy) const { return {zoom * (-dx / scale), zoom * (-dy / scale)}; }
  // The point held inside the page rectangle.
  gfx::Point clampToPage(gfx::Point p) const;
};
