// Pointer movement without a button: the rubber bands of the pen and the
// line tool follow the pointer (45° steps about their last point with Shift,
// not snapped).
#include <QMouseEvent>

#include "canvas/core/create_geometry.h"
#include "canvas/view/skia_view.h"

void VXMSkiaView::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  vxm_pdfPointerLeft();
  if (eraserHoverValid && !pencilActive) {
    eraserHoverValid = false;
    setNeedsRender();
  }
}

void VXMSkiaView::mouseMoved(QMouseEvent* e) {
  if (interactionDisabled || !sceneMode_ || !scene_) return;
  if (pdfModel()) vxm_pdfApplyCursorAtView(viewPoint(*e), e->modifiers());
  const gfx::Point w = worldFromView(viewPoint(*e));
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  auto constrained = [&](gfx::Point anchor) {
    if (!shift) return w;
    const svgscene::Point p = vxmConstrain45({anchor.x, anchor.y}, {w.x, w.y});
    return gfx::Point{p.x, p.y};
  };
  if (activeTool == "eraser" || activeTool == "spray") {
    eraserHoverView = viewPoint(*e);
    eraserHoverValid = true;
    setNeedsRender();
  }
  if (penActive && activeTool == "path" && !penAnchors.empty()) {
    penCur = constrained({penAnchors.back().pt.x, penAnchors.back().pt.y});
    penHasCur = true;
    setNeedsRender();
  }
  if (lineArmed && activeTool == "line") {
    lineCur = constrained(lineFirst);
    setNeedsRender();
  }
  // The PDF hovers: eraser, links, form fields and signing spots.
  if (pdfModel()) vxm_pdfHoverAtView(viewPoint(*e));
}
