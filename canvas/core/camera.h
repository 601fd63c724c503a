// The canvas camera: a zoom relative to the page's fit scale and a pan in view
// points. The camera matrix maps world units to drawable (device) pixels with
// y downwards; worldFromView maps view points back.
//
// Inputs that are not finite (zoom, pan, factor, percent, rectangles) change
// nothing. Every setter answers whether the camera changed, so the view can
// follow with its notifications and a render.
#pragma once

#include "gfx/geometry.h"

struct VXMViewPoint {
  double x = 0, y = 0;
};

class VXMCamera {
 public:
  // The zoom's range: a tenth to 256 times the fitting zoom, widened so that
  // every zoom from 6 % to 1600 % can be reached (a small page fits at
  // several times its size, a huge one at a fraction of a percent).
  static constexpr double kMinZoom = 0.1;
  static constexpr double kMaxZoom = 256;
  static constexpr double kMinZoomPercent = 6;
  static constexpr double kMaxZoomPercent = 1600;
  static constexpr double kZoomGestureSeconds = 0.25;
  static constexpr double kPanMarginPoints = 48;

  // State read and written by the view.
  double zoom = 1;
  VXMViewPoint pan;
  double drawableW = 1, drawableH = 1;  // device pixels
  double backingScale = 2;
  double boundsW = 0, boundsH = 0;      // view points
  double wx = 0, wy = 0, ww = 0, wh = 0;  // the page rect, world units
  double zoomGestureUntil = 0;          // seconds on the caller's clock

  double fitPixelsPerUnit() const;  // F
  double scale() const { return zoom * fitPixelsPerUnit(); }
  gfx::Point pageCentre() const;
  gfx::Matrix cameraMatrix() const;
  gfx::Point worldFromView(VXMViewPoint view) const;
  // View points per world unit at zoom 1; 0 when undefined.
  double fitPointsPerUnit() const;
  VXMViewPoint viewCentrePoint() const { return {boundsW / 2, boundsH / 2}; }
  // The world rectangle the drawable shows.
  gfx::Rect visibleWorldRect() const;
  // View points per world unit and the view position of world (0, 0); false
  // unless the page has a size and the scale is positive.
  bool rulerZoom(double* zoomOut, double* originX, double* originY) const;
  double zoomPercent() const;

  // The zoom clamped into the range above.
  double clampedZoom(double z) const;
  // setZoom:pan: — the zoom is clamped, the pan kept; a changed zoom opens a
  // zoom gesture until now + 0.25 s.
  bool setZoom(double newZoom, VXMViewPoint newPan, double now);
  bool zoomAroundView(VXMViewPoint view, double factor, double now);
  bool setZoomAnchored(double newZoom, gfx::Point world, VXMViewPoint view, double now);
  bool fitPage(double now) { return setZoom(0.9, {0, 0}, now); }
  bool zoomActualSize(double now);
  bool zoomInStep(double now) { return zoomAroundView(viewCentrePoint(), 1.25, now); }
  bool zoomOutStep(double now) { return zoomAroundView(viewCentrePoint(), 0.75, now); }
  bool setZoomPercent(double percent, double now);
  // Fits a world box to the view: k = 0.9 for a selection, 0.85 for a rectangle.
  // A side below 1e-6 counts as 10 % of the page's side when smallSidesFromPage,
  // else the call does nothing.
  bool fitBox(const gfx::Rect& box, double k, bool smallSidesFromPage, double now);
  bool zoomToWorldRect(const gfx::Rect& box, double now) { return fitBox(box, 0.85, false, now); }

  // The pan limited so the content (scrollBounds, or the page rect when empty)
  // stays within 48 view points of the view's opposite edge.
  VXMViewPoint clampedPan(VXMViewPoint candidate, const gfx::Rect& scrollBounds) const;
  bool panByViewDelta(VXMViewPoint delta, const gfx::Rect& scrollBounds);

  bool inZoomGesture(double now) const { return now < zoomGestureUntil; }

 private:
  double pageW() const { return ww > 0 ? ww : 1; }
  double pageH() const { return wh > 0 ? wh : 1; }
};
