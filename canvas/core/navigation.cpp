/*
 * Turns camera state, page lists and key codes into rectangles, distances and actions, and keeps
 * no state between calls. For a reading key, vxmPdfArrowAction names the move, the screenful or
 * step function gives its length in world units, and vxmPdfScrollDelta limits it to the content.
 * The lengths are not checked where they are made; the delta function answers 0 for unusable ones.
 */
#include "canvas/core/navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kStepPoints = 48;
constexpr double kScreenfulFraction = 0.9;

bool fin(double v) { return std::isfinite(v); }

}  // namespace

bool vxmNavigatorPageRect(const VXMCamera& cam, gfx::Rect* pageRect, gfx::Rect* visibleRect, double* pointsPerUnit) {
  double z = 0, ox = 0, oy = 0;
  if (!cam.rulerZoom(&z, &ox, &oy) || !(z > 0)) return false;
  if (!(cam.boundsW > 0) || !(cam.boundsH > 0) || !(cam.ww > 0) || !(cam.wh > 0)) return false;
  if (pageRect) *pageRect = gfx::Rect::XYWH(cam.wx, cam.wy, cam.ww, cam.wh);
  // The world origin lies at (ox, oy) in the view, so the view's own corner is at −ox / z: with ox
  // = 100 and z = 2 the left edge is world x −50.
  if (visibleRect) *visibleRect = gfx::Rect::XYWH(-ox / z, -oy / z, cam.boundsW / z, cam.boundsH / z);
  if (pointsPerUnit) *pointsPerUnit = z;
  return true;
}

bool vxmPagesVerticalExtent(const std::vector<VXMPageChrome>& pages, double* top, double* height) {
  if (pages.empty()) return false;
  double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
  for (const VXMPageChrome& p : pages) {
    lo = std::min(lo, p.y);
    hi = std::max(hi, p.y + p.h);
  }
  if (top) *top = lo;
  if (height) *height = hi - lo;
  return true;
}

double vxmPdfScreenfulAmount(const VXMPdfScrollMetrics& m) { return kScreenfulFraction * m.visible.height(); }

// At 2 points per unit a step is 24 world units. A zero pointsPerUnit gives infinity, which
// vxmPdfScrollDelta refuses.
double vxmPdfStepAmount(const VXMPdfScrollMetrics& m) { return kStepPoints / m.pointsPerUnit; }

double vxmPdfScrollDelta(const VXMPdfScrollMetrics& m, int direction, double amount) {
  const double visTop = m.visible.top, visH = m.visible.height();
  if (!(amount > 0) || !fin(amount) || (direction != 1 && direction != -1)) return 0;
  if (!fin(visTop) || !fin(visH) || !fin(m.contentTop) || !fin(m.contentHeight)) return 0;
  // Content taller than the view also keeps maxTop from falling below contentTop, which std::clamp
  // needs.
  if (!(visH > 0) || !(m.contentHeight > 0) || !(visH < m.contentHeight)) return 0;
  const double maxTop = m.contentTop + m.contentHeight - visH;
  const double from = std::clamp(visTop, m.contentTop, maxTop);
  // With content 0 to 1000, a view 400 high and its top at 500, a request for 360 down stops at
  // 600 and yields 100.
  const double newTop = std::clamp(from + direction * amount, m.contentTop, maxTop);
  // A view showing space beyond the content's near edge stays where it is:
  // a key never moves the view against its own direction.
  const double delta = newTop - visTop;
  return delta * direction > 0 ? delta : 0;
}

bool vxmPdfDeltaScrolls(double delta) { return std::isnormal(delta); }

VXMPdfArrowAction vxmPdfArrowAction(int keyCode, bool option) {
  switch (keyCode) {
    case 123:
      return option ? VXMPdfArrowAction::None : VXMPdfArrowAction::PrevPage;
    case 124:
      return option ? VXMPdfArrowAction::None : VXMPdfArrowAction::NextPage;
    case 125:
      return option ? VXMPdfArrowAction::ScreenDown : VXMPdfArrowAction::StepDown;
    case 126:
      return option ? VXMPdfArrowAction::ScreenUp : VXMPdfArrowAction::StepUp;
    default:
      return VXMPdfArrowAction::None;
  }
}
