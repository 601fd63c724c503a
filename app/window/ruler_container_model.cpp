/*
 * Computes the ruler geometry and runs the drag that starts in a ruler band. mouseDown picks the
 * kind from the place pressed, mouseDragged only previews, and mouseUp calls at most one of the
 * controller's callbacks. dragKind_ stays set until endDrag, even after Escape, and tells the
 * container that moves and releases belong to the drag.
 */
#include "app/window/ruler_container_model.h"

#include <algorithm>
#include <cmath>

// A 900 x 640 container with rulers gives a canvas of 884 x 624 at (16, 16); sides shorter than
// the band give 0 instead of a negative length.
VXMRulerContainerLayout vxmRulerContainerLayout(double W, double H, bool visible) {
  W = std::max(W, 0.0);
  H = std::max(H, 0.0);
  const double B = kVXMRulerBand;
  VXMRulerContainerLayout l;
  l.ghost = gfx::Rect::WH(W, H);
  if (!visible) {
    l.canvas = gfx::Rect::WH(W, H);
    return l;
  }
  l.corner = gfx::Rect::XYWH(0, 0, B, B);
  l.hRuler = gfx::Rect::XYWH(B, 0, std::max(W - B, 0.0), B);
  l.vRuler = gfx::Rect::XYWH(0, B, B, std::max(H - B, 0.0));
  l.topBackdrop = gfx::Rect::XYWH(0, 0, W, B);
  l.leftBackdrop = gfx::Rect::XYWH(0, B, B, std::max(H - B, 0.0));
  l.canvas = gfx::Rect::XYWH(B, B, std::max(W - B, 0.0), std::max(H - B, 0.0));
  return l;
}

VXMRulerFeed vxmRulerFeed(bool answered, double zoom, double ox, double oy, gfx::Point origin,
                          const std::vector<VXMSpreadRun>& runs) {
  VXMRulerFeed f;
  // The negated comparison also turns away a NaN zoom.
  if (!answered || !(zoom > 0) || !std::isfinite(zoom)) return f;
  f.zoom = zoom;
  // The view position of the ruler's zero: ox 20, zoom 2 and origin x 50 give 120.
  f.hBase = ox + zoom * origin.x;
  f.vBase = oy + zoom * origin.y;
  for (const VXMSpreadRun& r : runs) f.vRuns.push_back({r.from - origin.y, r.to - origin.y, r.zero - origin.y});
  return f;
}

// Exactly 3 points is still a click.
bool vxmRulerDragMoved(gfx::Point start, gfx::Point p) {
  return std::fabs(p.x - start.x) > 3 || std::fabs(p.y - start.y) > 3;
}

double vxmGuideSuggestion(double value) {
  // 2.5 becomes 3; negative values and NaN become 0.
  const double r = std::round(value);
  return r > 0 ? r : 0;
}

namespace {
bool in(const gfx::Rect& r, gfx::Point p) { return !r.isEmpty() && r.contains(p); }
}  // namespace

bool VXMRulerContainerModel::mouseDown(gfx::Point p, int clickCount) {
  if (!rulersVisible) return false;
  const VXMRulerContainerLayout l = layout();
  std::string kind;
  if (in(l.corner, p)) {
    // The reset starts no drag, so the release that follows is not the model's.
    if (clickCount > 1) {
      endDrag();
      hideGhost();
      if (onRulerOriginSet) onRulerOriginSet(0, 0);
      return true;
    }
    kind = "origin";
  } else if (in(l.hRuler, p)) {
    kind = "h";
  } else if (in(l.vRuler, p)) {
    kind = "v";
  } else {
    return false;
  }
  dragKind_ = kind;
  dragStart_ = p;
  draggedOut_ = false;
  dragCancelled_ = false;
  // Removing first means a press whose release never came leaves no second monitor behind.
  if (views.removeEscapeMonitor) views.removeEscapeMonitor();
  if (views.installEscapeMonitor) views.installEscapeMonitor();
  return true;
}

void VXMRulerContainerModel::mouseDragged(gfx::Point p) {
  if (!dragKind_ || dragCancelled_) return;
  const VXMRulerContainerLayout l = layout();
  if (*dragKind_ == "origin") {
    draggedOut_ = true;
    if (views.showCross) views.showCross(p, gfx::Rect::WH(width, height));
    return;
  }
  if (in(l.canvas, p)) {
    // Stays true when the pointer returns to the band, so a release there creates nothing and asks
    // nothing.
    draggedOut_ = true;
    if (views.showGuide) views.showGuide(*dragKind_, p, l.canvas);
  } else {
    hideGhost();
  }
}

void VXMRulerContainerModel::mouseUp(gfx::Point p) {
  if (!dragKind_) {
    endDrag();
    return;
  }
  hideGhost();
  if (dragCancelled_) {
    endDrag();
    return;
  }
  const std::string kind = *dragKind_;
  const bool moved = vxmRulerDragMoved(dragStart_, p);
  const VXMRulerContainerLayout l = layout();
  if (kind == "origin") {
    if (moved && onRulerOriginSet) {
      const gfx::Point c = content(p);
      onRulerOriginSet(c.x, c.y);
    }
  } else if (moved || draggedOut_) {
    // A horizontal guide is placed by its y, a vertical one by its x; a release outside the canvas
    // creates none.
    if (in(l.canvas, p) && onGuideCreateContent) {
      const gfx::Point c = content(p);
      onGuideCreateContent(kind, kind == "h" ? c.y : c.x);
    }
  } else if (onGuideDialog) {
    // A plain click on a ruler suggests the middle of the visible canvas, so a content y of 311.6
    // is offered as 312.
    const gfx::Point c = content(l.canvas.center());
    onGuideDialog("guide:new-" + kind, vxmGuideSuggestion(kind == "h" ? c.y : c.x));
  }
  endDrag();
}

bool VXMRulerContainerModel::escapePressed() {
  if (!dragKind_) return false;
  // The kind is kept, so later moves are ignored and the release still comes to mouseUp, which
  // ends the drag.
  dragCancelled_ = true;
  hideGhost();
  return true;
}

void VXMRulerContainerModel::endDrag() {
  if (views.removeEscapeMonitor) views.removeEscapeMonitor();
  dragKind_.reset();
  draggedOut_ = false;
  dragCancelled_ = false;
}
