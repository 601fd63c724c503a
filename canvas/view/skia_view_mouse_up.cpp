// The release of the primary button finishes the gesture the press armed:
// the hand pan, freehand strokes and the measure line, the zoom marquee, a
// creation box or line, the placement rectangle of PDF links and notes, the
// convert-anchor gesture, gradient edits, path edits, the transform tools,
// resizes, rotations, moves and marquees. Gestures of tools that are not on
// the canvas yet have nothing to finish.
#include <QMouseEvent>
#include <cmath>

#include "canvas/core/create_geometry.h"
#include "canvas/core/resize.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"
#include "scene/structure/guides.h"
#include "scene/structure/symbols.h"

// Ends whatever gesture the press armed, by the first matching branch of a fixed chain of early
// returns. mouseUp first clears the state tied to the held button, then lets organize mode, the
// PDF handler and a hand pan claim the release before the drawing tools are asked. Short gestures
// are finished in place; longer ones go to the finish functions, which read the gesture's state,
// commit or call back, and clear their flags. The order of the tests matters because several flags
// may be set together, as penActive and peDragging can be.
void VXMSkiaView::mouseUp(QMouseEvent* e) {
  if (interactionDisabled) return;
  noteModifiers(e->modifiers());
  leftMouseDown = false;
  invalidateHoldLiveTimer();
  finishDeferredHoldRestore();
  if (display_.organizeMode_ && !spacePanDragging) return vxm_organizeMouseUp(e);
  const VXMViewPoint v = viewPoint(*e);
  const gfx::Point w = worldFromView(v);
  if (vxm_pdfMouseUp(e, w)) return;
  if (spacePanDragging) {
    spacePanDragging = false;
    // The open hand stays while the space pan is still on or the hand tool is active; otherwise
    // the cursor is worked out afresh for the current tool.
    if (spacePanning || activeTool == "xhand")
      setCursor(Qt::OpenHandCursor);
    else
      vxmApplyCursorNow();
    return;
  }
  endLiveInfo();
  if (penConvert) return finishPenConvertDrag();
  // An anchor drag of the edited path (an Option handle grab) ends below.
  if (penActive && !peDragging) {
    if (penClosing) return penFinalizeClosed(true, true);
    // The pen path itself stays active after the release; only the handle drag of the last press
    // ends, so the next press can go on with the same path.
    penDragging = penHandleStarted = false;
    setNeedsRender();
    return;
  }
  if (pencilActive) return finishFreehandStroke();
  if (measureActive) {
    measureActive = false;
    gfx::Point snapped;
    measureEnd = measureSnapWorld(w, &snapped) ? snapped
                 : (e->modifiers() & Qt::ShiftModifier) ? [&] {
      const svgscene::Point p = vxmConstrain45({measureStart.x, measureStart.y}, {w.x, w.y});
      return gfx::Point{p.x, p.y};
    }() : w;
    const double dx = measureEnd.x - measureStart.x, dy = measureEnd.y - measureStart.y;
    if (onNativeMeasure)
      onNativeMeasure(measureStart.x, measureStart.y, measureEnd.x, measureEnd.y, dx, dy, std::hypot(dx, dy),
                      std::atan2(-dy, dx) * 180 / 3.14159265358979323846);
    return;
  }
  if (zoomMarquee) return finishZoomMarquee(e);
  if (textReleaseAtWorld()) return;
  if (creating) return commitCreate();
  if (lineArmed && activeTool == "line") {
    // A release without movement places nothing and leaves lineArmed set.
    if (lineMoved) lineToolClickAt(w, e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::AltModifier);
    return;
  }
  if (pdfAnnotDrag) {
    pdfAnnotDrag = false;
    // The flag is copied and both members are reset before the handler runs, so the handler sees
    // the placement drag as already over.
    const bool moved = pdfAnnotMoved;
    pdfAnnotMoved = false;
    setNeedsRender();
    vxm_pdfAnnotPlacementMouseUp(moved);
    return;
  }
  if (toolIsGradient() && isSkiaMaster()) {
    if (gradientTool_.gradActive) commitGradient(w);
    return;
  }
  if (guides_.dragging()) return finishGuideDrag();
  if (pathEditReleased(e, v, w)) return;
  if (xformTool) return finishXformGesture(e);
  if (resizing) return finishResize();
  if (rotating) return finishRotate();
  selectionRelease(e);
}

// Commits first, then records the gesture for replay as percentages with the anchor both in world
// units and as a fraction of the starting box. A degenerate scale, or one that differs from 1 by
// no more than 1e-9 on both axes, is not recorded. The resize flags are cleared last, after
// everything that reads the gesture.
void VXMSkiaView::finishResize() {
  commitResize(false);
  const VXMResizeScale s = currentResizeScale();
  if (onRecordGestureTransform && !vxmResizeIsDegenerate(s) &&
      (std::fabs(s.sx - 1) > 1e-9 || std::fabs(s.sy - 1) > 1e-9)) {
    const svgscene::Rect& b = gestureBaseBox;
    double fx = 0.5, fy = 0.5;
    if (!b.empty()) {
      // With xmin 100, width 50 and the anchor at 150, fx is 1, the right edge. A box with no
      // extent on an axis keeps 0.5, which avoids dividing by zero.
      if (b.width() > 1e-9) fx = (s.ax - b.xmin) / b.width();
      if (b.height() > 1e-9) fy = (s.ay - b.ymin) / b.height();
    }
    onRecordGestureTransform("scale", "", false, s.sx * 100, s.sy * 100, 0, s.ax, s.ay, fx, fy);
  }
  resizing = resizeMoved = holdLiveResizeArmed = false;
  renderNow();
}

// Writes a dragged guide back only if it moved: a PDF document gets the id and coordinate through
// a callback, a scene gets guide_move and, when it is the master, a commit. The override ends
// after the write, and it ends for an unmoved guide too.
void VXMSkiaView::finishGuideDrag() {
  guides_.stopDragging();
  if (guides_.moved()) {
    if (pdfModel()) {
      if (!guides_.id().empty() && onNativeGuideMove) onNativeGuideMove(guides_.id(), guides_.coord());
    } else if (scene_) {
      const uint64_t guide = findMasterElementById(guides_.id());
      if (guide && svgscene::guide_move(*scene_, guide, guides_.coord()) && isSkiaMaster()) fireMasterCommit();
    }
  }
  guides_.endOverride();
  setNeedsRender();
}

// Gives 0 when there is no scene, no id or no match, so callers can test the result directly.
uint64_t VXMSkiaView::findMasterElementById(const std::string& id) const {
  if (!scene_ || id.empty()) return 0;
  const svgscene::Node* n = svgscene::find_element_by_id(*scene_, id);
  return n ? n->nid : 0;
}

void VXMSkiaView::finishFreehandStroke() {
  pencilActive = false;
  stopSprayEmitTimer();
  if (activeTool == "textpencil") {
    double zoom = 1, ox = 0, oy = 0;
    // An unknown or non-positive zoom falls back to 1, since the stroke is handed over together
    // with it.
    if (!rulerZoom(&zoom, &ox, &oy) || zoom <= 0) zoom = 1;
    textPencilCommitStrokeWithZoom(zoom);
  }
  // The points are taken out of the members before a callback runs, and the clear calls leave the
  // members definitely empty, which a moved-from vector does not promise.
  std::vector<gfx::Point> pts = std::move(pencilPts);
  std::vector<double> times = std::move(pencilTimes);
  pencilPts.clear();
  pencilTimes.clear();
  if (activeTool == "eraser") {
    if (pts.size() >= 2 && onNativeEraseStroke) onNativeEraseStroke(pts);
  } else if (activeTool == "spray") {
    if (!pts.empty() && onNativeSprayStroke) onNativeSprayStroke(pts);
  } else if (activeTool == "fhpath") {
    double zoom = 1, ox = 0, oy = 0;
    if (!rulerZoom(&zoom, &ox, &oy) || zoom <= 0) zoom = 1;
    if (pts.size() >= 2 && onNativePencilStroke) onNativePencilStroke(pts, times, zoom);
  }
  setNeedsRender();
}

void VXMSkiaView::finishZoomMarquee(QMouseEvent* e) {
  zoomMarquee = false;
  const VXMViewPoint v = viewPoint(*e);
  setNeedsRender();
  // A marquee of 3 view points or more zooms onto it; a click steps in (out with Option).
  if (std::hypot(v.x - downView.x, v.y - downView.y) >= 3) {
    svgscene::Rect r;
    r.add_point(marqStart.x, marqStart.y);
    r.add_point(marqCur.x, marqCur.y);
    // A drag straight along one axis gives a rectangle without area, which cannot be zoomed onto,
    // so it falls through and acts as a click.
    if (r.width() > 0 && r.height() > 0) return zoomToWorldRect(r);
  }
  zoomToolClickOut(e->modifiers() & Qt::AltModifier, v);
}
