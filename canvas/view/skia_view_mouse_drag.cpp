// Movement with the primary button down: the drag finds the gesture the press
// armed by testing the armed flags in a fixed order, advances it and asks for
// a frame. Click-versus-drag thresholds live here. Branches of tools that are
// not on the canvas yet are empty.
#include <QMouseEvent>
#include <cmath>

#include "canvas/core/create_geometry.h"
#include "canvas/view/skia_view.h"

namespace {
// Turns pointer movement with the button held into progress of a single gesture. mouseDragged
// notes the modifiers, converts the event to a view and a world position, and runs down a chain of
// early returns in which the first gesture that claims the move ends the walk. What is left goes
// to sceneMouseDragged, which hands a move of the selection on to moveDragged. The branches
// measure from downView and downWorld, and the moved flags they set stay set for the release to
// read.
svgscene::Point sp(gfx::Point p) { return {p.x, p.y}; }
}  // namespace

void VXMSkiaView::mouseDragged(QMouseEvent* e) {
  if (interactionDisabled) return;
  noteModifiers(e->modifiers());
  // Organize mode takes the move before any position is converted, but a hand or middle-button pan
  // already under way still passes through to the branches below.
  if (display_.organizeMode_ && !spacePanDragging && !middlePanning) return vxm_organizeMouseDragged(e);
  const VXMViewPoint v = viewPoint(*e);
  const gfx::Point w = worldFromView(v);
  if (vxm_pdfMouseDragged(e, v, w)) return;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (penMouseDragged(w, shift, e->modifiers() & Qt::AltModifier)) return;
  if (pencilActive) {
    if (activeTool == "spray") {
      // The spray only records where the pointer is; unlike the other freehand tools, this branch
      // adds no point to pencilPts.
      sprayCursorWorld = w;
    } else {
      pencilPts.push_back(w);
      // Qt stamps events in milliseconds and the stroke keeps seconds, so 1500 is stored as 1.5. A
      // time is pushed with each point, which keeps the two vectors the same length.
      pencilTimes.push_back(double(e->timestamp()) / 1000.0);
      renderNow();
    }
    return;
  }
  if (measureActive) {
    gfx::Point snapped;
    if (measureSnapWorld(w, &snapped))
      measureEnd = snapped;
    else
      measureEnd = shift ? gfx::Point{vxmConstrain45(sp(measureStart), sp(w)).x,
                                      vxmConstrain45(sp(measureStart), sp(w)).y}
                         : w;
    renderNow();
    return;
  }
  if (spacePanDragging) {
    const VXMViewPoint last = spacePanLast;
    // The last position is replaced on each event, so a pan covers only the distance since the
    // previous one: going from x 100 to 104 pans by 4, not by the whole drag so far.
    spacePanLast = v;
    panByViewDelta({v.x - last.x, v.y - last.y});
    return;
  }
  if (pdfAnnotDrag) {
    // The flag is only ever raised here, so a drag that comes back to its start still counts as
    // moved. The test is per axis: 2 points right and 2 down is still a click.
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
  if (textDragAtWorld(v, w)) return;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const bool alt = e->modifiers() & Qt::AltModifier;
  if (toolIsGradient() && isSkiaMaster()) {
    if (gradientTool_.gradActive) gradientMoveTo(w);
    return;
  }
  if (creating) {
    // Nothing is drawn until the pointer has moved 3 points on one axis. Once createMoved is set
    // the test is skipped, so the box can shrink back towards the press point without freezing.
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
    // Shift is applied after the grid, so the 45 degree direction wins and the end may lie off the
    // grid.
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
  if (guides_.dragging()) {
    guides_.moveTo(w);
    setNeedsRender();
    return;
  }
  if (penConvert) return updatePenConvertDragToWorld(w, shift);
  if (pathEditDragged(e, w)) return;
  if (xformTool) {
    updateXformToWorld(w, e->modifiers());
    if (!xformPlacing && xformMoved) publishLiveInfoBox(liveResizeBoxWorld(), curAngle, xformKind == "rotate");
    return;
  }
  if (resizing) {
    resizeMoved = true;
    invalidateHoldLiveTimer();
    updateResizeToWorld(w.x, w.y, shift, alt);
    return;
  }
  if (rotating) {
    updateRotateToWorld(w.x, w.y, shift);
    return;
  }
  if (pendingMove) return moveDragged(e, v, w);
  if (marquee && hit_) return selectionMarqueeDragged(v, w);
}

// Over a thousand elements each box is a walk of several milliseconds: once
// per drag, not per event.
void VXMSkiaView::moveDragged(QMouseEvent* e, VXMViewPoint v, gfx::Point w) {
  if (!dragMoved) {
    // The distance is measured along the diagonal: 2.5 points on both axes is about 3.54 and
    // starts the move, where the per-axis tests above would still see a click.
    if (std::hypot(v.x - downView.x, v.y - downView.y) < 3) return;
    dragMoved = true;
    invalidateHoldLiveTimer();
    sgPrepare();
    spPrepare();
  }
  const Qt::KeyboardModifiers mods = e->modifiers();
  moveDuplicating = mods & Qt::AltModifier;
  gfx::Point to = w;
  if (mods & Qt::ShiftModifier) {
    const svgscene::Point c = vxmConstrain45(sp(downWorld), sp(w));
    to = {c.x, c.y};
  }
  ghostDelta = {to.x - downWorld.x, to.y - downWorld.y};
  // The grid: 10 units under Command, else the document's grid when it is on.
  const bool cmd = mods & Qt::ControlModifier;
  if (cmd || snapGridEnabled) {
    const double step = cmd ? 10 : snapGridStep, origin = cmd ? 0 : snapGridOrigin;
    const svgscene::Rect box = moveDragBoxes().box;
    if (!box.empty() && step > 0 && std::isfinite(step) && std::isfinite(origin)) {
      // The edge of the box is rounded, not the delta, so an object that starts off the grid lands
      // on it. With step 10, origin 0, xmin 13 and a delta of 4, 17 rounds to 20 and the delta
      // becomes 7.
      ghostDelta.x = origin + step * std::round((box.xmin + ghostDelta.x - origin) / step) - box.xmin;
      ghostDelta.y = origin + step * std::round((box.ymin + ghostDelta.y - origin) / step) - box.ymin;
    }
    snap_.dropGuides();
  } else if (smartGuides && !(mods & Qt::ShiftModifier)) {
    sgApplySnap();
  } else {
    snap_.dropGuides();
  }
  // Point snapping has the last word; a hit hides the smart guides.
  if (snapToPoint) {
    if ((mods & Qt::ShiftModifier) || cmd || snapGridEnabled) {
      snap_.dropPointHit();
    } else {
      spApplySnap();
      if (snap_.spHasHit) snap_.dropGuides();
    }
  }
  // Snapping used the box member; the readout uses ink, shifted by the delta as the snaps left it,
  // so this must follow them.
  svgscene::Rect ink = moveDragBoxes().ink;
  if (!ink.empty()) {
    ink = {ink.xmin + ghostDelta.x, ink.ymin + ghostDelta.y, ink.xmax + ghostDelta.x, ink.ymax + ghostDelta.y};
    publishLiveInfoBox(ink, 0, false);
  }
  setNeedsRender();
}
