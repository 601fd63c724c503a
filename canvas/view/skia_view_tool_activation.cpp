// Tool activation: the active tool is a string id; switching tears down what
// the leaving tool left half done (the pen's path, boxes, marquees, the
// transform tools' pivot and gestures, gradient edits, the scissor's hover
// and lock, path editing). The PDF page tools' share is
// skia_view_pdf_dispatch.cpp's; the teardown of text editing
// joins here as those tools arrive.
#include <QGuiApplication>

#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"

bool VXMSkiaView::toolIsCreation() const { return vxmToolIsCreation(activeTool); }

bool VXMSkiaView::toolIsDirectSelect() const {
  if (activeTool == "directselect") return true;
  // A hold borrowing another tool from "directselect" keeps its chrome, unless Command is down.
  return tempOwner != 0 && !leftMouseDown && tempPrevTool == "directselect" &&
         !(currentModifierFlags() & Qt::ControlModifier);
}

void VXMSkiaView::setActiveTool(const std::string& toolId) {
  const std::string next = toolId.empty() ? std::string("select") : toolId;
  if (next == activeTool) return;
  // A change from outside a hold drops the hold; it is not restored.
  if (tempOwner != 0 && !tempSwitching) {
    tempOwner = 0;
    tempPrevTool.clear();
    tempRestorePending = false;
  }
  exitThreadLoadMode();  // a tool change ends thread loading
  if (tpBrk.active) cancelTextPathHandle();
  const std::string old = activeTool;
  bool repaint = false;
  if (penActive && next != "path") penFinalizeClosed(false, false);
  stopSprayEmitTimer();
  vxm_pdfToolLeaving(next);
  activeTool = next;
  vxm_pdfToolArrived();
  if (tempOwner == 0 && vxmToolIsArrow(next)) lastArrowTool = next;
  // A pending box or armed line is dropped, nothing is created.
  if (creating || lineArmed) cancelCreate();
  if (zoomMarquee && next != "zoom") {
    zoomMarquee = false;
    repaint = true;
  }
  if (pdfAnnotDrag && !vxmToolIsPdfPlacement(next)) {
    pdfAnnotDrag = pdfAnnotMoved = false;
    repaint = true;
  }
  if (next != "eraser" && next != "spray" && pointer_.eraserHoverValid) {
    pointer_.eraserHoverValid = false;
    repaint = true;
  }
  if (next != "measure" && (measureActive || measureHasLine)) {
    measureActive = measureHasLine = false;
    repaint = true;
  }
  // The transform tools: a placed pivot is forgotten when one is left or
  // chosen (not by a temporary hold); an unfinished gesture ends, anchors
  // as they were at the press.
  if ((vxmToolIsXform(next) || vxmToolIsXform(old)) && !tempSwitching) xformPivotPlaced = false;
  cancelXformPointsPreview();
  if (xformTool) {
    gestureGhost = false;
    repaint = true;
  }
  xformPivotGrab = xformPlacing = xformMoved = xformTool = false;
  if (gradientTool_.gradActive && next != "gradienttool") cancelGradient();
  if (next == "gradienttool" || old == "gradienttool") repaint = true;
  if (next != "scissor") {
    if (scissorHoverValid || scissorCursorSet) clearScissorHover();
    clearScissorLock();
  }
  if (next == "scissor" || old == "scissor") repaint = true;
  // A convert-anchor drag ends without a step.
  if (penConvert) {
    rollbackPreview();
    penConvert = penConvertMoved = false;
    penConvertSeg = -1;
    if (pathEdit) {
      peDraft = peRaw;
      rebuildPEGripsFrom(peRaw);
    }
    repaint = true;
  }
  static constexpr const char* kBoxTools[] = {"rect", "ellipse", "roundedrect", "polygon", "star", "line"};
  for (const char* t : kBoxTools)
    if (old == t) repaint = true;
  if (vxmToolIsCreation(next)) repaint = true;
  // Anchor editing goes on with the anchor tools (and the transform tools
  // when anchors can be transformed); any other tool ends it.
  if (pathEdit) {
    if (vxmToolIsAnchorEditing(next) || (vxmToolIsXform(next) && xformPointsAvailable())) {
      if (vxmToolIsXform(next) || vxmToolIsArrow(old)) repaint = true;
    } else {
      exitPathEdit();
    }
  }
  if (!selection_.empty() && ((next == "directselect") != (old == "directselect"))) repaint = true;
  if (repaint) setNeedsRender();
  vxmApplyCursorNow();
}

void VXMSkiaView::selectCreatedNid(const std::string& nid) {
  pendingCreatedNid = nid;
  if (!sceneMode_ || !scene_ || nid.empty()) return;
  std::vector<uint64_t> found;
  resolveDataNids({nid}, &found, nullptr);
  if (found.empty()) return;
  selection_ = {found.front()};
  selReport_.noteReported({nid});
  scene_->set_selection(selection_);
  pendingCreatedNid.clear();
  renderNow();
}
