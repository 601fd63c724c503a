// The pen ("path" tool): each press adds an anchor, dragging from it pulls
// mirrored handles (Option breaks them), a press on the first anchor closes
// the path, a press on the last one (from the third anchor on) ends it open.
// The canvas keeps the anchors until the path is finished and then hands the
// path data to onNativeCreatePath; nothing reaches the scene before that.
#include <cmath>

#include "canvas/core/create_geometry.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "gfx/path.h"

namespace {

// Turns presses and drags into a list of anchors with optional in and out handles. A press closes
// onto the first anchor, ends at the last or appends a new one, and the drag that follows shapes
// the handles of the anchor pressed. Tolerances are divided or multiplied by the zoom so that they
// stay the same size on screen. penFinalizeClosed serialises the anchors, resets the pen and hands
// over the result, while drawPenPreview only reads the same state.
constexpr uint32_t kPenBlue = 0xFF4F80FF;

svgscene::Point sp(gfx::Point p) { return {p.x, p.y}; }
gfx::Point gp(svgscene::Point p) { return {p.x, p.y}; }

}  // namespace

static double penZoom(const VXMSkiaView& v) {
  double z = 0, ox = 0, oy = 0;
  // Falls back to 1 when there is no positive zoom, because callers divide by the result.
  return v.rulerZoom(&z, &ox, &oy) && z > 0 ? z : 1;
}

void VXMSkiaView::penMouseDownAtWorld(gfx::Point world, bool shift) {
  const VXMSnapGrid grid{snapGridEnabled, snapGridStep, snapGridOrigin};
  // Snapped before the hit tests; penWouldCloseAtView snaps the same way, so its answer agrees
  // with what a press does.
  svgscene::Point p{vxmSnapWithOrigin(world.x, grid), vxmSnapWithOrigin(world.y, grid)};
  // Six screen pixels in world units, 3 at zoom 2, used as a square around the anchor.
  const double t = 6 / penZoom(*this);
  if (penActive && penAnchors.size() >= 2) {
    const svgscene::Point first = penAnchors.front().pt, last = penAnchors.back().pt;
    if (std::fabs(p.x - first.x) <= t && std::fabs(p.y - first.y) <= t) {
      // Only marks the path as closing, so a drag can still shape the first anchor's handles
      // before it is finished.
      penClosing = true;
      penClosingDragged = penDragging = penHandleStarted = penHasCur = false;
      penDownContent = gp(first);
      renderNow();
      return;
    }
    if (penAnchors.size() >= 3 && std::fabs(p.x - last.x) <= t && std::fabs(p.y - last.y) <= t) {
      penFinalizeClosed(false, true);
      return;
    }
  }
  // Constrained after the hit tests, so holding Shift does not keep a press from closing or ending
  // the path. The constrained point may lie off the grid.
  if (shift && penActive && !penAnchors.empty()) p = vxmConstrain45(penAnchors.back().pt, p);
  penActive = true;
  penAnchors.push_back(VXMPenAnchor{p});
  penDragging = true;
  penHandleStarted = false;
  penDownContent = penCur = gp(p);
  penHasCur = false;
  renderNow();
}

bool VXMSkiaView::penMouseDragged(gfx::Point w, bool shift, bool alt) {
  if (!penActive) return false;
  const double z = penZoom(*this);
  auto within3 = [z](gfx::Point a, gfx::Point b) {
    const double dx = (a.x - b.x) * z, dy = (a.y - b.y) * z;
    // Compares squares: 1 world unit at zoom 2 is 2 pixels, and 4 is below 9, so the press still
    // counts as a click.
    return dx * dx + dy * dy < 9;
  };
  if (penClosing && !penAnchors.empty()) {
    VXMPenAnchor& first = penAnchors.front();
    if (!penClosingDragged) {
      if (within3(w, gp(first.pt))) return true;
      penClosingDragged = true;
    }
    svgscene::Point p = shift ? vxmConstrain45(first.pt, sp(w)) : sp(w);
    // The outgoing handle follows the drag only if the first segment is already curved; a straight
    // one stays straight.
    if (first.hasOut || (penAnchors.size() > 1 && penAnchors[1].hasIn)) {
      first.hasOut = true;
      first.outPt = p;
    }
    first.hasIn = true;
    // Mirrors the pointer through the anchor: an anchor at 10 with the pointer at 14 puts the
    // incoming handle at 6.
    first.inPt = first.pt * 2 - p;
    penCur = gp(p);
    penHasCur = true;
    renderNow();
    return true;
  }
  if (penDragging && !penAnchors.empty()) {
    if (!penHandleStarted) {
      if (within3(w, penDownContent)) return true;
      penHandleStarted = true;
    }
    VXMPenAnchor& last = penAnchors.back();
    last.hasOut = true;
    last.outPt = sp(w);
    // With alt held the incoming handle stays where it was, which is what breaks the pair.
    if (!alt) {
      last.hasIn = true;
      last.inPt = last.pt * 2 - sp(w);
    }
    renderNow();
    return true;
  }
  return false;
}

bool VXMSkiaView::penWouldCloseAtView(VXMViewPoint v) const {
  if (!sceneMode_ || !scene_ || !penActive || penAnchors.size() < 2) return false;
  const gfx::Point w = worldFromView(v);
  const VXMSnapGrid grid{snapGridEnabled, snapGridStep, snapGridOrigin};
  const double x = vxmSnapWithOrigin(w.x, grid), y = vxmSnapWithOrigin(w.y, grid);
  const double t = 6 / penZoom(*this);
  return std::fabs(x - penAnchors.front().pt.x) <= t && std::fabs(y - penAnchors.front().pt.y) <= t;
}

std::optional<std::string> VXMSkiaView::penSerializeClosed(bool closed) const {
  return vxmPenPathData(penAnchors, closed, penZoom(*this));
}

void VXMSkiaView::penFinalizeClosed(bool closed, bool select) {
  // Serialised before the anchors are cleared below, and the state is reset before the callback,
  // which therefore finds the pen idle.
  const std::optional<std::string> d = penSerializeClosed(closed);
  penActive = penDragging = penHandleStarted = penHasCur = penClosing = penClosingDragged = false;
  penAnchors.clear();
  // Missing or empty path data is dropped without a callback, though the pen is still reset.
  if (d && !d->empty() && onNativeCreatePath) onNativeCreatePath(*d, select);
  renderNow();
}

void VXMSkiaView::drawPenPreview(gfx::Canvas* c) {
  if (!penActive || penAnchors.empty()) return;
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  // Points are mapped one by one and the canvas is left untransformed, so line widths and handle
  // sizes do not grow with the zoom.
  auto dev = [&](svgscene::Point p) { return M.mapPoint({p.x, p.y}); };
  gfx::Paint stroke(kPenBlue);
  stroke.setStroke(true);
  stroke.setStrokeWidth(bs);
  stroke.setAntiAlias(true);
  gfx::Path path;
  path.moveTo(dev(penAnchors[0].pt));
  auto segment = [&](const VXMPenAnchor& a, const VXMPenAnchor& b) {
    // One handle is enough to make a curve; the end without one uses its anchor as the control
    // point.
    if (a.hasOut || b.hasIn)
      path.cubicTo(dev(a.hasOut ? a.outPt : a.pt), dev(b.hasIn ? b.inPt : b.pt), dev(b.pt));
    else
      path.lineTo(dev(b.pt));
  };
  for (size_t i = 1; i < penAnchors.size(); ++i) segment(penAnchors[i - 1], penAnchors[i]);
  if (penClosing && penAnchors.size() >= 2) segment(penAnchors.back(), penAnchors.front());
  c->drawPath(path, stroke);
  const VXMPenAnchor& last = penAnchors.back();
  // The band to the pointer shows only between presses. With no handle at the pointer yet, the
  // pointer serves as both second control point and end.
  if (penHasCur && !penDragging && !penClosing) {
    gfx::Path band;
    band.moveTo(dev(last.pt));
    if (last.hasOut)
      band.cubicTo(dev(last.outPt), dev(sp(penCur)), dev(sp(penCur)));
    else
      band.lineTo(dev(sp(penCur)));
    c->drawPath(band, stroke);
  }
  gfx::Paint dot(kPenBlue);
  dot.setAntiAlias(true);
  auto handles = [&](const VXMPenAnchor& a) {
    for (int k = 0; k < 2; ++k) {
      const bool has = k == 0 ? a.hasOut : a.hasIn;
      if (!has) continue;
      const svgscene::Point h = k == 0 ? a.outPt : a.inPt;
      c->drawLine(dev(a.pt), dev(h), stroke);
      c->drawCircle(dev(h), 2.5 * bs, dot);
    }
  };
  if (penDragging && penHandleStarted) handles(last);
  if (penClosing && penClosingDragged) handles(penAnchors.front());
  gfx::Paint white(0xFFFFFFFF);
  white.setAntiAlias(true);
  // Drawn last, so the white squares cover the lines and handles that meet at the anchors.
  for (const VXMPenAnchor& a : penAnchors) {
    const gfx::Point d = dev(a.pt);
    const gfx::Rect r = gfx::Rect::LTRB(d.x - 3 * bs, d.y - 3 * bs, d.x + 3 * bs, d.y + 3 * bs);
    c->drawRect(r, white);
    c->drawRect(r, stroke);
  }
}
