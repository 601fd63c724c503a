// The release of the primary button finishes the gesture the press armed:
// the hand pan, freehand strokes and the measure line, the zoom marquee, a
// creation box or line, and the placement rectangle of PDF links and notes.
// Gestures of tools that are not on the canvas yet have nothing to finish.
#include <QMouseEvent>
#include <cmath>

#include "canvas/core/create_geometry.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"

void VXMSkiaView::mouseUp(QMouseEvent* e) {
  if (interactionDisabled) return;
  noteModifiers(e->modifiers());
  leftMouseDown = false;
  if (organizeMode_ && !spacePanDragging) return vxm_organizeMouseUp(e);
  const VXMViewPoint v = viewPoint(*e);
  const gfx::Point w = worldFromView(v);
  if (spacePanDragging) {
    spacePanDragging = false;
    if (spacePanning || activeTool == "xhand")
      setCursor(Qt::OpenHandCursor);
    else
      vxmApplyCursorNow();
    return;
  }
  endLiveInfo();
  if (penActive) {
    if (penClosing) return penFinalizeClosed(true, true);
    penDragging = penHandleStarted = false;
  }
  if (pencilActive) return finishFreehandStroke();
  if (measureActive) {
    measureActive = false;
    measureEnd = (e->modifiers() & Qt::ShiftModifier) ? [&] {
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
  if (creating) return commitCreate();
  if (lineArmed && activeTool == "line") {
    if (lineMoved) lineToolClickAt(w, e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::AltModifier);
    return;
  }
  if (pdfAnnotDrag) {
    pdfAnnotDrag = false;
    const bool moved = pdfAnnotMoved;
    pdfAnnotMoved = false;
    setNeedsRender();
    if (!moved || activeTool == "pdftextbox") return;  // the text box opens with its own tool
    const double x = std::min(pdfAnnotStart.x, pdfAnnotCur.x), y = std::min(pdfAnnotStart.y, pdfAnnotCur.y);
    const double rw = std::fabs(pdfAnnotCur.x - pdfAnnotStart.x), rh = std::fabs(pdfAnnotCur.y - pdfAnnotStart.y);
    if (onNativePdfAnnotRect) onNativePdfAnnotRect(activeTool, x, y, rw, rh);
    return;
  }
  selectionRelease(e);
}

void VXMSkiaView::finishFreehandStroke() {
  pencilActive = false;
  stopSprayEmitTimer();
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
    if (r.width() > 0 && r.height() > 0) return zoomToWorldRect(r);
  }
  zoomToolClickOut(e->modifiers() & Qt::AltModifier, v);
}
