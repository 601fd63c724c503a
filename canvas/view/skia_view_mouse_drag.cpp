// Movement with the primary button down: the drag finds the gesture the press
// armed by testing the armed flags in a fixed order, advances it and asks for
// a frame. Click-versus-drag thresholds live here. Branches of tools that are
// not on the canvas yet are empty.
#include <QMouseEvent>
#include <cmath>

#include "canvas/core/create_geometry.h"
#include "canvas/view/skia_view.h"

namespace {
svgscene::Point sp(gfx::Point p) { return {p.x, p.y}; }
}  // namespace

void VXMSkiaView::mouseDragged(QMouseEvent* e) {
  if (interactionDisabled) return;
  noteModifiers(e->modifiers());
  if (organizeMode_ && !spacePanDragging && !middlePanning) return vxm_organizeMouseDragged(e);
  const VXMViewPoint v = viewPoint(*e);
  const gfx::Point w = worldFromView(v);
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (penMouseDragged(w, shift, e->modifiers() & Qt::AltModifier)) return;
  if (pencilActive) {
    if (activeTool == "spray") {
      sprayCursorWorld = w;
    } else {
      pencilPts.push_back(w);
      pencilTimes.push_back(double(e->timestamp()) / 1000.0);
      renderNow();
    }
    return;
  }
  if (measureActive) {
    measureEnd = shift ? gfx::Point{vxmConstrain45(sp(measureStart), sp(w)).x,
                                    vxmConstrain45(sp(measureStart), sp(w)).y}
                       : w;
    renderNow();
    return;
  }
  if (spacePanDragging) {
    const VXMViewPoint last = spacePanLast;
    spacePanLast = v;
    panByViewDelta({v.x - last.x, v.y - last.y});
    return;
  }
  if (pdfAnnotDrag) {
    if (std::fabs(v.x - downView.x) >= 3 || std::fabs(v.y - downView.y) >= 3) pdfAnnotMoved = true;
    pdfAnnotCur = w;
    setNeedsRender();
    return;
  }
  if (zoomMarquee) {
    marqCur = w;
    setNeedsRender();
    return;
  }
  if (sceneMode_ && scene_) sceneMouseDragged(e, v, w);
}

void VXMSkiaView::sceneMouseDragged(QMouseEvent* e, VXMViewPoint v, gfx::Point w) {
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const bool alt = e->modifiers() & Qt::AltModifier;
  if (creating) {
    if (!createMoved && std::fabs(v.x - downView.x) < 3 && std::fabs(v.y - downView.y) < 3) return;
    createMoved = true;
    updateCreateBoxToWorld(w, shift, alt);
    publishLiveInfoBox(createBox, 0, false);
    setNeedsRender();
    return;
  }
  if (lineArmed && activeTool == "line") {
    const VXMSnapGrid grid{snapGridEnabled, snapGridStep, snapGridOrigin};
    svgscene::Point p{vxmSnapWithOrigin(w.x, grid), vxmSnapWithOrigin(w.y, grid)};
    if (shift) p = vxmConstrain45(sp(lineFirst), p);
    lineCur = {p.x, p.y};
    if (std::fabs(v.x - downView.x) >= 3 || std::fabs(v.y - downView.y) >= 3) lineMoved = true;
    svgscene::Rect box;
    box.add(sp(lineFirst));
    box.add(sp(lineCur));
    publishLiveInfoBox(box, 0, false);
    setNeedsRender();
    return;
  }
}
