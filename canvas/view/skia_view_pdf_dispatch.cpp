// Where the PDF page tools meet the canvas's dispatchers: the PDF steps of a
// press, a drag and a release in their fixed order, the keys the PDF tools
// take first, hover routing, the pointer leaving, focus loss, the PDF share
// of a tool change, the PDF cursor rules with the hover snapshot they read,
// and the PDF overlays of a frame in their drawing order.
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "canvas/core/pdf_annot_rules.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/skia_view_pdf_support.h"
#include "scene/core/scene.h"

// ---- Press ----------------------------------------------------------------------

bool VXMSkiaView::vxm_pdfMouseDown(QMouseEvent* e, VXMViewPoint v, gfx::Point w) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  const bool shift = mods & Qt::ShiftModifier, option = mods & Qt::AltModifier;
  const int clicks = pointer_.clickCount_;
  if (pdfTextBoxSession) {
    // While redaction is armed the text box is not offered the press. The box is closed instead,
    // and the press goes on to start the redaction mark.
    if (!pdfMarkup_.pdfRedactArmed && vxm_pdfTextBoxMouseDown(w, clicks, shift)) return true;
    // The click that closes the box does nothing else (it starts no new box).
    vxm_pdfTextBoxClose();
    if (!pdfMarkup_.pdfRedactArmed) return true;
  }
  // Armed redaction comes before annotations, fields, links and text, so a mark can start on top
  // of any of them.
  if (pdfMarkup_.pdfRedactArmed && vxm_pdfMarkupMouseDown(w)) return true;
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m) return false;
  // A press on a page that is not projected yet projects it first (the text
  // tools read the model's text, not the projected page).
  if (!vxm_pdfTextSelectModel()) {
    // The rectangle is 1 world unit square around the press, enough to name the page under it.
    vxm_ensurePdfPagesInWorldRect({w.x - 0.5, w.y - 0.5, w.x + 0.5, w.y + 0.5}, false);
    if (!pdfModel()) return false;
  }
  // A double click on a placed text box reopens it. The caret drag flag then sends the rest of
  // this gesture to the text box, and the drag values are reset so that nothing from an earlier
  // drag extends the selection.
  if (clicks == 2 && !pdfTextBoxSession && (vxmToolIsPdfSelection(activeTool) || is_arrow_tool(activeTool)) &&
      vxm_pdfReopenTextBoxAtWorld(w)) {
    pdfTextBoxCaretDrag = true;
    pdfTextBoxDragGran = 0;
    pdfTextBoxDragHi = pdfTextBoxDragLo = -1;
    return true;
  }
  // The first handler that returns true keeps the press, so the order is the priority: an
  // annotation lying over a link or a field wins. All of them come before text selection, which
  // could otherwise start underneath them.
  if (vxm_pdfAnnotMoveMouseDownAtWorld(w) || vxm_pdfSigSpotMouseDownAtWorld(w) || vxm_pdfFormMouseDownAtWorld(w) ||
      vxm_pdfLinkMouseDownAtWorld(w))
    return true;
  if (VXMPdfCanvasCalls* text = vxm_pdfTextGestureModelAtWorld(w)) {
    vxm_pdfTextMouseDown(text, w, clicks, shift, option);
    return true;
  }
  // Reaching this point means the press was not for text, so an existing text selection ends here.
  if (m->hasTextSelection()) vxm_pdfTextClearSelection();
  if (vxm_pdfMarkupModel() && vxm_pdfMarkupMouseDown(w)) return true;
  // Entering an object by double click is tried before the plain object press, which could
  // otherwise take the second click as a new press.
  if (clicks == 2 && vxm_pdfObjectEnterEditAtWorld(w)) return true;
  if (vxm_pdfObjectModel() && vxm_pdfObjectMouseDown(w)) return true;
  if (vxm_pdfEraserMouseDown(w)) {
    vxm_pdfUpdateEraserHoverAtView(v);
    return true;
  }
  // With a PDF selection tool, a press that hit nothing deselects the annotation and the scene
  // items. It is taken even if nothing was selected, so it goes no further.
  if (vxmToolIsPdfSelection(activeTool)) {
    vxm_pdfAnnotSelectionClear();
    if (scene_ && !selection_.empty()) {
      selection_.clear();
      scene_->set_selection(selection_);
      emitSelectionChanged();
      dropDocument();
      setNeedsRender();
    }
    return true;
  }
  return false;
}

// Closes an open text box before a scene press and always returns false, so the press itself is
// left to the caller.
bool VXMSkiaView::vxm_pdfScenePressPlacement(gfx::Point) {
  vxm_pdfTextBoxClose();
  return false;
}

// ---- Drag -----------------------------------------------------------------------

bool VXMSkiaView::vxm_pdfMouseDragged(QMouseEvent* e, VXMViewPoint v, gfx::Point w) {
  if (pdfTextBoxCaretDrag && vxm_pdfTextBoxMouseDragged(w)) return true;
  if (pdfTextDragging) {
    if (!pdfTextDidDrag) {
      const double s = std::fabs(cameraMatrix().a);
      // The threshold is 4 units on screen: 2 world units at scale 2, and 8 at scale 0.5. A
      // shorter drag is taken but changes nothing, so a shaky click stays a click.
      const double threshold = s > 1e-9 ? 4 / s : 4;
      if (std::hypot(w.x - pdfTextPressWorld.x, w.y - pdfTextPressWorld.y) < threshold) return true;
    }
    pdfTextDidDrag = true;
    if (VXMPdfCanvasCalls* m = vxm_pdfTextLiveModel()) {
      int64_t page = -1, glyph = -1;
      // If no glyph is found, the focus stays at the last one and the selection keeps its extent.
      // The drag is still taken.
      if (m->textGlyphAtWorldX(w.x, w.y, &page, &glyph, true)) {
        pdfText.focusPage = page;
        pdfText.focus = glyph;
        vxm_pdfTextExtendByUnitToPage(page, glyph);
        vxm_pdfTextPushRange();
      }
      return true;
    }
    // The text model has gone during the drag, so the text gesture ends and the event is offered
    // to the steps below.
    pdfTextDragging = false;
  }
  if (pdfAnnots_.pdfNoteMoveActive && vxm_pdfAnnotMoveMouseDragged(w)) return true;
  if (pdfLinks_.pdfLinkClickActive && vxm_pdfLinkMouseDragged(w)) return true;
  if (pdfMarkup_.pdfMarkupDragging && vxm_pdfMarkupMouseDragged(w)) return true;
  // With an object model present, each drag that gets this far is taken whatever the object
  // handler did, so the eraser step below is not reached.
  if (vxm_pdfObjectModel()) {
    vxm_pdfObjectMouseDragged(w, e->modifiers() & Qt::ShiftModifier);
    return true;
  }
  if (pdfEraser_.pdfEraserDragging) {
    vxm_pdfEraserMouseDragged(w);
    vxm_pdfUpdateEraserHoverAtView(v);
    return true;
  }
  return false;
}

// ---- Release --------------------------------------------------------------------

bool VXMSkiaView::vxm_pdfMouseUp(QMouseEvent* e, gfx::Point w) {
  // Follows a different order from the drag, with the annotation and link steps before text. Each
  // step is guarded by the flag set at its press, so a release goes to the gesture that began it.
  if (pdfTextBoxCaretDrag && vxm_pdfTextBoxMouseUp()) return true;
  if (pdfAnnots_.pdfNoteMoveActive && vxm_pdfAnnotMoveMouseUp(w)) return true;
  if (pdfLinks_.pdfLinkClickActive && vxm_pdfLinkMouseUp(w)) return true;
  if (pdfTextDragging) {
    pdfTextDragging = false;
    // A click that was not exact and never became a drag starts new text at the press point, and
    // if that is refused the text selection is cleared. Any other release goes to the markup
    // commit.
    if (!pdfTextPressWasExact && !pdfTextDidDrag) {
      if (!vxm_pdfTextBeginNewAtWorld(pdfTextPressWorld)) vxm_pdfTextClearSelection();
    } else {
      vxm_pdfTextMarkupCommit();
    }
    return true;
  }
  if (pdfMarkup_.pdfMarkupDragging) {
    vxm_pdfMarkupMouseUp(w);
    return true;
  }
  if (vxm_pdfObjectModel()) {
    vxm_pdfObjectMouseUp(w, e->modifiers() & Qt::ShiftModifier);
    return true;
  }
  if (pdfEraser_.pdfEraserDragging) {
    vxm_pdfEraserMouseUp();
    return true;
  }
  return false;
}

// Finishes a placement drag or click. Text boxes are opened here; the other tools report their
// rectangle through onNativePdfAnnotRect, and a click is reported as the press point with zero
// size.
bool VXMSkiaView::vxm_pdfAnnotPlacementMouseUp(bool moved) {
  // Sorting the corners lets a drag run in any direction and still give a positive width and
  // height.
  const gfx::Rect r = gfx::Rect::LTRB(pdfAnnotStart.x, pdfAnnotStart.y, pdfAnnotCur.x, pdfAnnotCur.y).sorted();
  if (activeTool == "pdftextbox") {
    // A box stands on a page: a press beside every page opens none.
    const std::vector<VXMPageChrome>& pages = pageModel_.pages;
    // Page edges count as inside. When there is no page list at all, the test is skipped and the
    // box may open.
    if (!pages.empty() && std::none_of(pages.begin(), pages.end(), [this](const VXMPageChrome& p) {
          return pdfAnnotStart.x >= p.x && pdfAnnotStart.x <= p.x + p.w && pdfAnnotStart.y >= p.y &&
                 pdfAnnotStart.y <= p.y + p.h;
        }))
      return true;
    // A drag must exceed 4 world units both ways to set the box's size. A 30 by 3 drag opens the
    // standard 220 by 60 box at the press point instead. A plain click first tries to reopen a box
    // already there.
    if (moved && r.width() > 4 && r.height() > 4)
      vxm_pdfTextBoxOpen(r);
    else if (moved || !vxm_pdfReopenTextBoxAtWorld(pdfAnnotStart))
      vxm_pdfTextBoxOpen(gfx::Rect::XYWH(pdfAnnotStart.x, pdfAnnotStart.y, 220, 60));
    return true;
  }
  if (!onNativePdfAnnotRect) return true;
  if (moved)
    onNativePdfAnnotRect(activeTool, r.left, r.top, r.width(), r.height());
  else
    onNativePdfAnnotRect(activeTool, pdfAnnotStart.x, pdfAnnotStart.y, 0, 0);
  return true;
}

// ---- Keys -----------------------------------------------------------------------

bool VXMSkiaView::vxm_pdfKeyDown(QKeyEvent* e) {
  if (!pdfModel()) return false;
  const QKeyEvent& k = *e;
  // An open form field gets the key before any text box or text handler.
  if (pdfForms_.pdfFormSession && vxm_pdfFormSessionKeyDown(k)) return true;
  if (vxm_pdfTextBoxKeyDown(k) || vxm_pdfTextBoxEnterOnSelection(k) || vxm_pdfTextSessionKeyDown(k) ||
      vxm_pdfFormSessionKeyDown(k))
    return true;
  const int key = k.key();
  // Keys on the number pad carry an extra modifier. Without removing it, Delete from the pad would
  // fail the test for no modifiers below.
  const Qt::KeyboardModifiers mods = k.modifiers() & ~Qt::KeypadModifier;
  // Each Escape undoes one layer: first the find session, then the text selection or caret, then a
  // running markup drag or armed redaction. With none of these active, the key is left to the
  // caller.
  if (key == Qt::Key_Escape) {
    if (pdfFindSessionActive && sendAction) {
      sendAction("x_find_close");
      return true;
    }
    VXMPdfCanvasCalls* m = pdfModel();
    if (m->hasTextSelection() || m->textCaretIndex() >= 0) {
      vxm_pdfTextClearSelection();
      return true;
    }
    if (pdfMarkup_.pdfMarkupDragging || pdfMarkup_.pdfRedactArmed) {
      pdfMarkup_.pdfRedactArmed = false;
      vxm_pdfMarkupClear();
      return true;
    }
    return false;
  }
  const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
  if (arrow && !(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
    // The step is 1 unit, 10 with Shift, 10 with Alt and 100 with both. Up is negative because y
    // grows downwards.
    double step = mods & Qt::ShiftModifier ? 10 : 1;
    if (mods & Qt::AltModifier) step *= 10;
    const double dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
    const double dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
    return vxm_pdfObjectNudgeDx(dx, dy);
  }
  // The selected page object, else the selected annotation.
  if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && mods == Qt::NoModifier)
    return vxm_pdfObjectDeleteSelected() || vxm_pdfAnnotDeleteSelected();
  return false;
}

// ---- Hover, leaving and focus ------------------------------------------------------

void VXMSkiaView::vxm_pdfHoverAtView(VXMViewPoint v) {
  // While a hover retry is pending the work is left to its timer, which updates the link hover
  // itself.
  if (pdfHoverRetryPending) return;
  // With a pen path or a line half drawn, hover feedback is held back.
  if ((penActive && activeTool == "path") || (lineArmed && activeTool == "line")) return;
  if (activeTool == "eraser" || activeTool == "spray") return;
  // The eraser's hover replaces the link, field and signature hovers.
  if (vxm_pdfEraserModel()) return vxm_pdfUpdateEraserHoverAtView(v);
  vxm_pdfUpdateLinkHoverAtView(v);
  vxm_pdfUpdateFormHoverAtView(v);
  vxm_pdfUpdateSigSpotHoverAtView(v);
}

void VXMSkiaView::vxm_pdfPointerLeft() {
  vxm_pdfClearFormHover();
  vxm_pdfClearSigSpotHover();
  // The pointer may leave the view in the middle of an erase stroke, so the hover is kept until
  // the drag is over. Losing the focus clears it in any case.
  if (!pdfEraser_.pdfEraserDragging) vxm_pdfClearEraserHover();
}

void VXMSkiaView::vxm_pdfFocusLost() {
  // A combo box's open list takes the keys from the canvas: its field keeps
  // the focus.
  if (pdfFormChoiceList()) return;
  vxm_pdfTextSessionCommitOrDrop();
  vxm_pdfFormSessionCommitIfOpen();
  vxm_pdfClearFormHover();
  vxm_pdfClearSigSpotHover();
  vxm_pdfClearEraserHover();
}

// ---- Tool changes -------------------------------------------------------------------

void VXMSkiaView::vxm_pdfToolLeaving(const std::string& next) {
  // Open text and form edits are committed before the other gesture state is dropped.
  if (pdfTextSession) vxm_pdfTextSessionCommitOrDrop();
  if (pdfForms_.pdfFormSession) vxm_pdfFormSessionCommitIfOpen();
  pdfMarkup_.pdfRedactArmed = false;
  if (pdfMarkup_.pdfMarkupDragging) vxm_pdfMarkupClear();
  // The object selection survives only a change to "pdfobject" itself.
  if (next != "pdfobject") vxm_pdfObjectClear();
  pdfEraser_.pdfEraserDragging = false;
  vxm_pdfClearFormHover();
  vxm_pdfClearSigSpots();
  vxm_pdfClearEraserHover();
}

void VXMSkiaView::vxm_pdfToolArrived() {
  const std::string& t = activeTool;
  VXMPdfCanvasCalls* m = pdfModel();
  // A held modifier's switch keeps the text selection: Ctrl, held for Ctrl+C,
  // would otherwise clear what the chord is to copy.
  if (m && !tempSwitching && t != "text" && !vxmToolIsPdfTextMarkup(t) &&
      (m->hasTextSelection() || m->textCaretIndex() >= 0))
    vxm_pdfTextClearSelection();
  // This stands before the test for a temporary switch, so even a held modifier that changes the
  // tool closes the text box.
  if (pdfTextBoxSession && t != "pdftextbox") vxm_pdfTextBoxClose();
  // From here on a temporary switch changes nothing, so annotation and scene selections are still
  // there when the modifier is released.
  if (tempSwitching) return;
  if (!vxmToolIsPdfSelection(t) && !is_arrow_tool(t)) vxm_pdfAnnotSelectionClear();
  if (!is_arrow_tool(t) && !selection_.empty() && scene_ && m) {
    selection_.clear();
    scene_->set_selection(selection_);
    dropDocument();
    emitSelectionChanged();
    setNeedsRender();
  }
  // Text that was selected before a markup tool was chosen is marked at once. That works because
  // the clearing step above spares the markup tools.
  if (vxm_pdfTextMarkupModel() && m->hasTextSelection()) vxm_pdfTextMarkupCommitAnnouncingFailure(true);
}

// Signature spots are cleared on both entering and leaving the mode, but text editing is ended
// only on entering. A session for new text is left open.
void VXMSkiaView::setPdfFillSignMode(bool on) {
  if (on == pdfFillSignMode) return;
  pdfFillSignMode = on;
  vxm_pdfClearSigSpots();
  if (!on) return;
  if (pdfTextSession && !pdfTextSessionIsNew) vxm_pdfTextSessionCommitOrDrop();
  if (VXMPdfCanvasCalls* m = pdfModel(); m && m->textCaretIndex() >= 0) {
    // An index of -1 removes the caret, since the code here counts only 0 and above as a caret.
    m->setTextCaretPageIndex(0, -1);
    vxm_pdfEmitTextSelTick(m);
  }
}

// ---- Cursors --------------------------------------------------------------------------

bool VXMSkiaView::vxm_pdfRefreshHoverProbeAtView(VXMViewPoint v) {
  // Returns true when the answer is final, including when there is no model or the tool has no
  // link hover. False means that the snapshot was not ready and a retry is pending; the probe
  // stays empty until then.
  pdfHoverProbe.reset();
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m || !is_link_hover_tool(activeTool)) return true;
  const gfx::Point w = worldFromView(v);
  pdfHoverProbe = m->hoverSnapshotAtWorldX(w.x, w.y);
  if (pdfHoverProbe) return true;
  if (pdfHoverRetryPending) return false;
  pdfHoverRetryPending = true;
  // The flag keeps retries to one at a time. It is cleared before the cursor is applied, so
  // another retry can be scheduled if the snapshot is still not ready. With the view as context,
  // Qt drops the call if the view is destroyed first.
  QTimer::singleShot(16, this, [this] {
    pdfHoverRetryPending = false;
    vxmApplyCursorNow();
    if (rect().contains(QPoint(int(pointer_.lastPointerView_.x), int(pointer_.lastPointerView_.y))))
      vxm_pdfUpdateLinkHoverAtView(pointer_.lastPointerView_);
  });
  return false;
}

// Goes from the most specific rule to the most general, and the first match wins. None means that
// no PDF rule applies. The hover probe should be refreshed beforehand, because the test for
// movable annotations reads it.
VXMSkiaView::PdfCursor VXMSkiaView::vxm_pdfCursorAtView(VXMViewPoint v, Qt::KeyboardModifiers flags,
                                                        std::string* gripDir) const {
  const gfx::Point w = worldFromView(v);
  const bool shift = flags & Qt::ShiftModifier, option = flags & Qt::AltModifier;
  const std::string t = activeTool.empty() ? std::string("select") : activeTool;
  if (pdfTextBoxSession && !pdfMarkup_.pdfRedactArmed && vxm_pdfTextBoxPointInside(w)) return PdfCursor::IBeam;
  VXMPdfCanvasCalls* m = pdfModel();
  if (!m) return PdfCursor::None;
  if (vxmToolIsPdfPlacement(t) || t == "pdferaser") return PdfCursor::Crosshair;
  // Shift, Alt or armed redaction switches off both the link hand and the text beam.
  if (is_link_hover_tool(t) && !option && !shift && !pdfMarkup_.pdfRedactArmed && vxm_pdfFollowableLinkAtWorld(w))
    return PdfCursor::PointingHand;
  if (t == "pdfobject") return vxm_pdfObjectGripHitAtWorld(w, gripDir) ? PdfCursor::Grip : PdfCursor::DirectSelect;
  // Over selectable text, unless a note, a field or a movable annotation is there.
  auto overText = [&] {
    VXMPdfCanvasCalls* text = vxm_pdfTextGestureModelAtWorld(w);
    return text && !text->noteAtWorldX(w.x, w.y) && !text->formFieldAtWorldX(w.x, w.y) &&
           !vxm_pdfAnnotMovableAtWorld(w);
  };
  if (vxmToolIsPdfSelection(t)) {
    // "pdfannotselect" never shows the text beam, not even over text.
    if (!option && !shift && !pdfMarkup_.pdfRedactArmed && t != "pdfannotselect" && overText()) return PdfCursor::IBeam;
    return PdfCursor::Select;
  }
  if ((t == "select" || t == "multiselect") && !option && !shift && !pdfMarkup_.pdfRedactArmed && overText())
    return PdfCursor::IBeam;
  return PdfCursor::None;
}

// ---- Frames ---------------------------------------------------------------------------

void VXMSkiaView::drawPdfOverlays(gfx::Canvas* c, const gfx::Matrix& M) {
  // Later calls paint over earlier ones, so the order decides what stays visible: search
  // highlights and text lie lowest, and the open form field is on top.
  if (!pdfModel()) return;
  drawPdfFindHighlights(c, M);
  drawPdfTextFrame(c, M);
  drawPdfTextSelection(c, M);
  drawPdfTextCaret(c, M);
  drawPdfTextSession(c, M);
  drawPdfMarkupPreview(c, M);
  drawPdfFormHover(c, M);
  // The signature spots are brought up to date just before they are drawn.
  vxm_pdfRefreshSigSpots(false);
  drawPdfSigSpots(c, M);
  drawPdfEraserHover(c, M);
  drawPdfObjectSelection(c, M);
  drawPdfTextBoxSession(c, M);
  drawPdfAnnotSelection(c, M);
  drawPdfAnnotMoveGhost(c, M);
  drawPdfFormSession(c, M);
}
