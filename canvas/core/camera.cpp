/*
 * Keeps the canvas's zoom and pan and converts between view points, device pixels and world units.
 * The effective scale is the zoom times the page's fit scale, so it follows the drawable and the
 * page size. The zooming methods work out a clamped zoom and a matching pan and hand both to
 * setZoom, which stores them; panByViewDelta writes the pan itself after clampedPan has limited
 * it.
 */
#include "canvas/core/camera.h"

#include <algorithm>
#include <cmath>

namespace {

bool isFin(double v) { return std::isfinite(v); }

}  // namespace

double VXMCamera::clampedZoom(double z) const {
  double lo = kMinZoom, hi = kMaxZoom;
  // Zoom 1 shows fp view points per world unit: a percent p is zoom p / 100 / fp.
  if (const double fp = fitPointsPerUnit(); fp > 0 && isFin(fp)) {
    // The percent limits can widen the range but never narrow it. With fp 8 the lower limit drops
    // to 6 / 100 / 8 = 0.0075; with fp 0.01 the upper one rises to 1600.
    lo = std::min(lo, kMinZoomPercent / 100 / fp);
    hi = std::max(hi, kMaxZoomPercent / 100 / fp);
  }
  return std::clamp(z, lo, hi);
}

double VXMCamera::fitPixelsPerUnit() const { return std::min(drawableW / pageW(), drawableH / pageH()); }

gfx::Point VXMCamera::pageCentre() const { return {wx + pageW() / 2, wy + pageH() / 2}; }

gfx::Matrix VXMCamera::cameraMatrix() const {
  const double s = scale();
  const gfx::Point c = pageCentre();
  // The page centre lands on the drawable's centre, shifted by the pan. The anchoring code below
  // solves this same equation for the pan, so the two must change together.
  return {s, 0, 0, s, drawableW / 2 + pan.x * backingScale - s * c.x, drawableH / 2 + pan.y * backingScale - s * c.y};
}

gfx::Point VXMCamera::worldFromView(VXMViewPoint view) const {
  gfx::Matrix m = cameraMatrix(), inv;
  const gfx::Point device{view.x * backingScale, view.y * backingScale};
  // The determinant is the scale squared, so a scale below 1e-6 counts as not invertible and the
  // device point comes back unmapped.
  if (std::fabs(m.determinant()) < 1e-12 || !m.invert(&inv)) return device;
  return inv.mapPoint(device);
}

double VXMCamera::fitPointsPerUnit() const {
  if (!(backingScale > 0) || !(drawableW > 0) || !(drawableH > 0)) return 0;
  return fitPixelsPerUnit() / backingScale;
}

gfx::Rect VXMCamera::visibleWorldRect() const {
  gfx::Matrix inv;
  if (!cameraMatrix().invert(&inv)) return {};
  return inv.mapRect(gfx::Rect::WH(drawableW, drawableH));
}

// On failure the outputs stay untouched, and a null output is skipped; zoomPercent relies on both
// and falls back to 100.
bool VXMCamera::rulerZoom(double* zoomOut, double* originX, double* originY) const {
  if (!(ww > 0) || !(wh > 0) || !(backingScale > 0)) return false;
  const gfx::Matrix m = cameraMatrix();
  if (!(m.a > 0) || !isFin(m.a)) return false;
  if (zoomOut) *zoomOut = m.a / backingScale;
  if (originX) *originX = m.e / backingScale;
  if (originY) *originY = m.f / backingScale;
  return true;
}

double VXMCamera::zoomPercent() const {
  double z = 0;
  return rulerZoom(&z, nullptr, nullptr) && z > 0 ? z * 100 : 100;
}

bool VXMCamera::setZoom(double newZoom, VXMViewPoint newPan, double now) {
  if (!isFin(newZoom) || !isFin(newPan.x) || !isFin(newPan.y)) return false;
  const double z = clampedZoom(newZoom);
  // Compared after clamping, so pushing against a zoom limit with the same pan reports no change.
  if (z == zoom && newPan.x == pan.x && newPan.y == pan.y) return false;
  if (z != zoom) zoomGestureUntil = now + kZoomGestureSeconds;
  zoom = z;
  pan = newPan;
  return true;
}

bool VXMCamera::zoomAroundView(VXMViewPoint view, double factor, double now) {
  if (!isFin(factor) || !isFin(view.x) || !isFin(view.y)) return false;
  const double z = clampedZoom(zoom * factor);
  // At a limit the pan must stay as well, or the canvas would drift while the zoom stands still.
  if (z == zoom) return false;
  VXMViewPoint p = pan;
  const double f = fitPixelsPerUnit();
  if (f > 0 && backingScale > 0) {
    const gfx::Point w = worldFromView(view), c = pageCentre();
    const double oldS = zoom * f, newS = z * f;
    // Moves the pan by what the scale change would shift w. Going from scale 2 to 4 with w 10
    // units right of the centre and a backing scale of 2 gives (2 - 4) * 10 / 2 = -10 view points.
    p.x += (oldS - newS) * (w.x - c.x) / backingScale;
    p.y += (oldS - newS) * (w.y - c.y) / backingScale;
  }
  return setZoom(z, p, now);
}

bool VXMCamera::setZoomAnchored(double newZoom, gfx::Point world, VXMViewPoint view, double now) {
  const double f = fitPixelsPerUnit();
  if (!(f > 0) || !(backingScale > 0) || !(drawableW > 0) || !(drawableH > 0) || !isFin(newZoom)) return false;
  if (!isFin(world.x) || !isFin(world.y) || !isFin(view.x) || !isFin(view.y)) return false;
  const double z = clampedZoom(newZoom);
  const gfx::Point c = pageCentre();
  // Unlike zoomAroundView, this ignores the current pan: the given world point is placed under the
  // view point wherever it was before.
  VXMViewPoint p{(-z * f * (world.x - c.x) + view.x * backingScale - drawableW / 2) / backingScale,
                 (-z * f * (world.y - c.y) + view.y * backingScale - drawableH / 2) / backingScale};
  return setZoom(z, p, now);
}

bool VXMCamera::zoomActualSize(double now) {
  const double fp = fitPointsPerUnit();
  return setZoom(fp > 0 ? 1 / fp : 1, {0, 0}, now);
}

bool VXMCamera::setZoomPercent(double percent, double now) {
  const double fp = fitPointsPerUnit();
  if (!isFin(percent) || !(percent > 0) || !(fp > 0)) return false;
  const double target = percent / 100 / fp;
  // A zoom of 0 can't be expressed as a factor, so that case sets the target directly and keeps
  // the pan.
  if (zoom > 0) return zoomAroundView(viewCentrePoint(), target / zoom, now);
  return setZoom(target, pan, now);
}

bool VXMCamera::fitBox(const gfx::Rect& box, double k, bool smallSidesFromPage, double now) {
  if (!box.isFinite()) return false;
  double w = box.width(), h = box.height();
  if (smallSidesFromPage) {
    if (w < 1e-6) w = 0.1 * pageW();
    if (h < 1e-6) h = 0.1 * pageH();
  } else if (w < 1e-6 || h < 1e-6) {
    return false;
  }
  const double f = fitPixelsPerUnit();
  if (!(f > 0) || !(backingScale > 0)) return false;
  // The tighter side decides. A 100 by 100 box in a 1000 by 800 drawable with k 0.9 and f 2 gives
  // 8 * 0.9 / 2 = 3.6. The clamp comes before the pan, which needs the final zoom to centre the
  // box.
  const double z = clampedZoom(std::min(drawableH / h, drawableW / w) * k / f);
  const gfx::Point bc = box.center(), c = pageCentre();
  return setZoom(z, {-z * f * (bc.x - c.x) / backingScale, -z * f * (bc.y - c.y) / backingScale}, now);
}

VXMViewPoint VXMCamera::clampedPan(VXMViewPoint candidate, const gfx::Rect& scrollBounds) const {
  gfx::Rect b = scrollBounds;
  if (b.isEmpty()) {
    if (!(ww > 0) || !(wh > 0)) return candidate;
    b = gfx::Rect::XYWH(wx, wy, ww, wh);
  }
  if (!b.isFinite()) return candidate;
  const double s = scale();
  if (!(s > 0) || !isFin(s) || !(backingScale > 0)) return candidate;
  const double m = kPanMarginPoints * backingScale;
  const gfx::Point c = pageCentre();
  auto axis = [&](double v, double lo_edge, double hi_edge, double centre, double drawable) {
    // At lo the far edge sits one margin inside the drawable's far side; at hi the near edge sits
    // one margin inside the near side.
    const double lo = (drawable / 2 - s * (hi_edge - centre) - m) / backingScale;
    const double hi = (m - s * (lo_edge - centre) - drawable / 2) / backingScale;
    if (!isFin(lo) || !isFin(hi)) return v;
    // Content narrower than the drawable less both margins can't meet both limits; the midpoint
    // centres it, and std::clamp would be undefined with lo above hi.
    if (lo > hi) return (lo + hi) / 2;
    return std::clamp(v, lo, hi);
  };
  return {axis(candidate.x, b.left, b.right, c.x, drawableW), axis(candidate.y, b.top, b.bottom, c.y, drawableH)};
}

bool VXMCamera::panByViewDelta(VXMViewPoint delta, const gfx::Rect& scrollBounds) {
  if (!isFin(delta.x) || !isFin(delta.y)) return false;
  const VXMViewPoint p = clampedPan({pan.x + delta.x, pan.y + delta.y}, scrollBounds);
  if (p.x == pan.x && p.y == pan.y) return false;
  pan = p;
  return true;
}
