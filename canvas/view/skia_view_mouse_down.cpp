// The press of the primary button: one fixed order of tests, the first branch
// that takes the press ends it. View-level modes (the hand, the page
// organiser) come first, then the drawing tools on a bound scene. Each press
// arms at most one gesture for the drag and the release.
//
// A press with a tool that is not on the canvas yet changes nothing.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include "canvas/core/path_edit.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"
#include "scene/structure/hit_index.h"

void VXMSkiaView::mouseDown(QMouseEvent* e) {
  if (interactionDisabled || middlePanning) return;
  noteModifiers(e->modifiers());
  vxm_pdfClearFormHover();
  leftMouseDown = true;
  {
    const QStyleHints* hints = QGuiApplication::styleHints();
    pointer_.clickCount_ =
        pointer_.pressClicks_.press(double(e->timestamp()) / 1000.0, viewPoint(*e),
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
  if (display_.organizeMode_) return vxm_organizeMouseDown(e);
  const gfx::Point w = worldFromView(v);
  // The PDF page tools take the press first (skia_view_pdf_dispatch.cpp).
  if (vxm_pdfMouseDown(e, v, w)) return;
  if (!sceneMode_ || !scene_ || !hit_) return;
  sceneMouseDown(e, v, w);
}

void VXMSkiaView::sceneMouseDown(QMouseEvent* e, VXMViewPoint v, gfx::Point w) {
  // A press on a PDF page that is not projected yet has projected it first
  // (in the PDF tools' step, vxm_pdfMouseDown).
  downWorld = w;
  downView = v;
  rotating = resizing = marquee = dragMoved = pendingMove = resizeMoved = gestureGhost = false;
  cancelHoldLiveMove();
  clearMovePreviewPictures();
  xformTool = xformPivotGrab = xformPlacing = xformMoved = xformPts = false;
  sbMetaArmed = false;
  sbMetaPrev = narrowOnUp = shiftToggleOnUp = 0;

  // Link and note rectangles are placed on release.
  if (vxmToolIsPdfPlacement(activeTool)) {
    vxm_pdfScenePressPlacement(w);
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

  // Double clicks into text, presses of an open text session and the text tools.
  if (textPressAtWorld(e, v, w)) return;
  // Transform tools take a press on a selection, or on selected anchors.
  if (toolIsXform() && xformPress(e, w)) return;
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
  const bool alt = e->modifiers() & Qt::AltModifier;
  // The pen with Option: a handle of the edited path is dragged, else an
  // anchor under the pointer is converted.
  if (activeTool == "path" && alt) {
    if (pathEdit) {
      int seg = -1, num = 0;
      bool ctrl = false;
      if (peGripHitAtView(v, &seg, &ctrl, &num) && ctrl) {
        peDragging = peDragCtrl = true;
        peDragSeg = seg;
        peDragCtrlNum = num;
        const svgscene::Point l = peInv.apply({w.x, w.y});
        peDownLocal = {l.x, l.y};
        peDragDx = peDragDy = 0;
        peDraft = peRaw;
        pathEdit_.dropDraftTouch();
        peDownAlt = peDownPlainAnchor = false;
        peDownAnchorSeg = -1;
        peSelected = {seg};
        peSymmetric = vxm_pe_symmetric_handles(peRaw, seg, num);
        peLinked = false;
        renderNow();
        return;
      }
    }
    if (penConvertAnchorPressAtView(v, w)) return;
  }
  if (activeTool == "path") return penMouseDownAtWorld(w, e->modifiers() & Qt::ShiftModifier);
  if (activeTool == "measure") {
    measureActive = measureHasLine = true;
    gfx::Point snapped;
    measureStart = measureEnd = measureSnapWorld(w, &snapped) ? snapped : w;
    renderNow();
    return;
  }
  // The cage of what a creation tool made works under it: its grips resize
  // and rotate; any other press draws the next shape.
  if (toolIsCreation() && !lineArmed && pointer_.clickCount_ == 1 && selCageGripsVisible() &&
      beginCageGripGestureAtView(v))
    return;
  if (beginCreateAt(v, w, e) || beginGradientAt(w) || beginScissorAt(w)) return;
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
  // The anchor tools: Option swaps adding and deleting.
  if (activeTool == "addanchor" || activeTool == "delanchor" || activeTool == "convertanchor") {
    std::string mode = activeTool;
    if (alt && mode == "addanchor")
      mode = "delanchor";
    else if (alt && mode == "delanchor")
      mode = "addanchor";
    return anchorFlyoutClickAtWorld(w, mode);
  }
  selectionPress(e, v, w);
}
