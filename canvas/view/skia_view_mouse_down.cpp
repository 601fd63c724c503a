// The press of the primary button: one fixed order of tests, the first branch
// that takes the press ends it. View-level modes (the hand, the page
// organiser) come first, then the drawing tools on a bound scene. Each press
// arms at most one gesture for the drag and the release.
//
// Branches of tools that are not on the canvas yet (PDF page tools, threaded
// text, text editing, transform tools, the pen's anchor conversion, path
// editing, the gradient and scissor tools, the anchor tools, the selection
// press) are empty: such a press changes nothing.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"
#include "scene/structure/hit_index.h"

void VXMSkiaView::mouseDown(QMouseEvent* e) {
  if (interactionDisabled || middlePanning) return;
  noteModifiers(e->modifiers());
  leftMouseDown = true;
  {
    const QStyleHints* hints = QGuiApplication::styleHints();
    clickCount_ = pressClicks_.press(double(e->timestamp()) / 1000.0, viewPoint(*e),
                                     hints->mouseDoubleClickInterval() / 1000.0, hints->mouseDoubleClickDistance());
  }
  if (sceneMode_ && window() && !hasFocus()) setFocus(Qt::MouseFocusReason);
  const VXMViewPoint v = viewPoint(*e);
  if (spacePanning || activeTool == "xhand") {
    spacePanDragging = true;
    spacePanLast = v;
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (organizeMode_) return vxm_organizeMouseDown(e);
  const gfx::Point w = worldFromView(v);
  if (!sceneMode_ || !scene_ || !hit_) return;
  sceneMouseDown(e, v, w);
}

void VXMSkiaView::sceneMouseDown(QMouseEvent* e, VXMViewPoint v, gfx::Point w) {
  // A press on a PDF page that is not projected yet projects it first.
  if (pdfModel()) {
    vxm_ensurePdfPagesInWorldRect({w.x - 0.5, w.y - 0.5, w.x + 0.5, w.y + 0.5}, false);
    if (!scene_ || !hit_) return;
  }
  downWorld = w;
  downView = v;
  rotating = resizing = marquee = dragMoved = pendingMove = resizeMoved = gestureGhost = false;
  cancelHoldLiveMove();
  clearMovePreviewPictures();
  xformTool = false;
  sbMetaArmed = false;
  sbMetaPrev = narrowOnUp = shiftToggleOnUp = 0;

  // Link and note rectangles are placed on release.
  if (vxmToolIsPdfPlacement(activeTool)) {
    pdfAnnotDrag = true;
    pdfAnnotMoved = false;
    pdfAnnotStart = pdfAnnotCur = w;
    return;
  }
  // On the CPU canvas the zoom tool always draws a marquee.
  if (activeTool == "zoom") {
    zoomMarquee = true;
    marqStart = marqCur = w;
    return;
  }
  if (tempOwner == 0 && vxmToolIsArrow(activeTool)) lastArrowTool = activeTool;

  // Transform tools take a press on a selection once they are on the canvas.
  if (vxmToolIsXform(activeTool) && !selection_.empty()) return;
  if (vxmToolIsFreehand(activeTool)) {
    pencilActive = true;
    pencilPts.assign(1, w);
    pencilTimes.assign(1, double(e->timestamp()) / 1000.0);
    if (activeTool == "spray") {
      sprayCursorWorld = w;
      startSprayEmitTimer();
    }
    renderNow();
    return;
  }
  if (activeTool == "path") return penMouseDownAtWorld(w, e->modifiers() & Qt::ShiftModifier);
  if (activeTool == "measure") {
    // Measure snapping joins with the path tools; until then the press point is the start.
    measureActive = measureHasLine = true;
    measureStart = measureEnd = w;
    renderNow();
    return;
  }
  if ( activeTool == "textpath" || activeTool == "text" ||
      activeTool == "textparagraph" || activeTool == "textparagraphskia")
    return;  // their tools take the press once they are on the canvas
  if (beginCreateAt(v, w, e)) return;
  if (activeTool == "eyedropper") {
    svgscene::HitQuery q;
    q.use_target = false;  // the leaf
    q.zoom = cameraMatrix().a;
    q.tolerance = 3.0;
    q.strokes = true;
    q.area = false;
    const svgscene::HitResult r = hit_->hit_test({w.x, w.y}, q);
    if (r.kind == svgscene::kHitNone) {
      if (onNativeEyedropperBackground) onNativeEyedropperBackground();
      return;
    }
    const svgscene::Node* leaf = scene_->find(r.nid);
    const svgscene::Attr* a = leaf ? leaf->find_attr("data-vxm-nid") : nullptr;
    if (a && !a->value.empty() && onNativeEyedropper) onNativeEyedropper(a->value);
    return;
  }
  // The anchor tools and the gradient and scissor tools take the press once
  // they are on the canvas.
  if (vxmToolIsAnchor(activeTool) || activeTool == "gradienttool" || activeTool == "scissor") return;
  selectionPress(e, v, w);
}
