// PDF page objects ("pdfobject"): one content object of a page is picked,
// moved by a drag or the arrows, resized with eight grips, deleted,
// duplicated or restacked from its menu. Every change is one model call;
// a selection taken before the content changed is dropped, never edited. A
// pick is marked fresh before it is reported: what the report brings up (the
// Edit palette) may repaint the canvas at once.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <cmath>

#include "canvas/core/pdf_object_rules.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/skia_view_pdf_support.h"

namespace {

const char* const kPdfObjectPageChanged =
    "The page changed while that object was selected, so the selection no longer names it. Nothing was moved \u2014 "
    "click the object again and repeat the drag.";

gfx::Rect objectRect(const VXMPdfObjectInfo& o) { return vxmRectOf(o.rect); }

}  // namespace

// The gate for the object handlers: with another tool active they get null, even though a PDF is
// open.
VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfObjectModel() const { return activeTool == "pdfobject" ? pdfModel() : nullptr; }

// Compares the revision stored at the pick with the model's present one. On a mismatch, or with a
// null model, it drops the selection and ends any drag, so callers must copy beforehand whatever
// they still need. True guarantees that pdfObjInfo holds a value, which is why callers dereference
// it unchecked.
bool VXMSkiaView::vxm_pdfObjectSelectionFresh(VXMPdfCanvasCalls* m) {
  if (!pdfObjects_.pdfObjInfo) return false;
  if (m && m->contentRevision() == pdfObjects_.pdfObjRevision) return true;
  vxm_setPdfObjectSelection(std::nullopt);
  pdfObjDragging = pdfObjResizing = false;
  return false;
}

// Moves the stored revision up to the model's, so a selection picked at revision 7 stays usable at
// 8. During a drag it does nothing, so a change made meanwhile is still caught at release.
void VXMSkiaView::vxm_pdfObjectRepainted() {
  VXMPdfCanvasCalls* m = vxm_pdfObjectModel();
  if (!m || !pdfObjects_.pdfObjInfo || pdfObjDragging || pdfObjResizing) return;
  pdfObjects_.pdfObjRevision = m->contentRevision();
  setNeedsRender();
}

void VXMSkiaView::vxm_setPdfObjectSelection(const std::optional<VXMPdfObjectInfo>& o) {
  // Only a different oid, or going between something and nothing, counts as a change. Picking the
  // same object again refreshes the stored info without a report.
  const bool changed =
      pdfObjects_.pdfObjInfo.has_value() != o.has_value() || (o && pdfObjects_.pdfObjInfo->oid != o->oid);
  pdfObjects_.pdfObjInfo = o;
  pdfObjSel = o ? o->oid : std::string();
  pdfObjects_.pdfObjNudgeRefused = false;
  // Uses pdfModel() and not the tool gate, so the model's oid is also cleared once another tool is
  // active.
  if (VXMPdfCanvasCalls* m = pdfModel()) m->setObjectToolOid(o ? o->oid : std::string());
  if (!changed || !onPdfObjectSelectionChanged) return;
  // An empty map tells the listener that nothing is selected any more.
  if (!o) return onPdfObjectSelectionChanged(QVariantMap());
  QVariantMap dict = vxmPdfObjectMap(*o);
  dict["screenRect"] = vxmPdfRectMap(screenRectFromWorldRect(objectRect(*o)));
  onPdfObjectSelectionChanged(dict);
}

void VXMSkiaView::vxm_pdfObjectClear() {
  if (!pdfObjects_.pdfObjInfo && !pdfObjDragging && !pdfObjResizing) return;
  vxm_setPdfObjectSelection(std::nullopt);
  pdfObjDragging = pdfObjResizing = false;
  setNeedsRender();
}

bool VXMSkiaView::selectPdfObjectAtWorldX(double x, double y) {
  if (!pdfModel()) return false;
  if (activeTool != "pdfobject" && onSelectTool) onSelectTool("pdfobject");
  // Asked again after the callback, because the switch is up to whoever handles onSelectTool. If
  // the tool did not change, this gives null and nothing is picked.
  VXMPdfCanvasCalls* m = vxm_pdfObjectModel();
  if (!m) return false;
  const std::optional<VXMPdfObjectInfo> o = m->objectAtWorldX(x, y);
  // A miss keeps the earlier selection, unlike a miss in vxm_pdfObjectMouseDown, which clears it.
  if (!o) return false;
  pdfObjects_.pdfObjRevision = m->contentRevision();
  vxm_setPdfObjectSelection(o);
  pdfObjDragging = pdfObjResizing = false;
  pdfObjects_.pdfObjResizeDir.clear();
  setNeedsRender();
  return true;
}

// While the tool is active each press is consumed, including one on an empty spot, which
// deselects.
bool VXMSkiaView::vxm_pdfObjectMouseDown(gfx::Point w) {
  VXMPdfCanvasCalls* m = vxm_pdfObjectModel();
  if (!m) return false;
  std::string dir;
  // The grips come before the pick, because they reach past the object's edge and another object
  // may lie under them. Freshness is tested first so that a grip of an outdated rectangle cannot
  // be caught.
  if (vxm_pdfObjectSelectionFresh(m) && vxm_pdfObjectGripHitAtWorld(w, &dir)) {
    pdfObjResizing = true;
    pdfObjects_.pdfObjResizeDir = dir;
    pdfObjDragging = false;
    pdfObjects_.pdfObjAnchor = pdfObjects_.pdfObjCur = w;
    setNeedsRender();
    return true;
  }
  const std::optional<VXMPdfObjectInfo> o = m->objectAtWorldX(w.x, w.y);
  pdfObjects_.pdfObjRevision = m->contentRevision();
  vxm_setPdfObjectSelection(o);
  pdfObjDragging = o.has_value();
  pdfObjResizing = false;
  pdfObjects_.pdfObjResizeDir.clear();
  // Anchor and current point start out equal, so the offset is zero until the pointer moves.
  pdfObjects_.pdfObjAnchor = pdfObjects_.pdfObjCur = w;
  if (o && !o->resizable)
    vxm_logDiagnostic(o->clipped ? "This object is clipped: it can be moved here, but not resized."
                                 : "This object can be moved here, but not resized.");
  setNeedsRender();
  return true;
}

bool VXMSkiaView::vxm_pdfObjectGripHitAtWorld(gfx::Point w, std::string* dir) const {
  if (!pdfObjects_.pdfObjInfo || pdfObjDragging || pdfObjResizing || !pdfObjects_.pdfObjInfo->resizable) return false;
  const gfx::Matrix M = cameraMatrix();
  const gfx::Rect d = device_bounds_of_rect(M, objectRect(*pdfObjects_.pdfObjInfo));
  const gfx::Point p = M.mapPoint(w);
  // The test runs in device pixels, with box and pointer both mapped through the camera, so the
  // reach does not change with the zoom. It is 6.5 times the backing scale, thus 13 pixels at
  // scale 2.
  return grip_hit_test(float(d.left), float(d.top), float(d.right), float(d.bottom), dir, p.x, p.y,
                       6.5 * backingScale());
}

// Shift snaps the direction of a move only; a resize takes the pointer as it is.
gfx::Point VXMSkiaView::vxm_pdfObjectConstrain(gfx::Point w, bool shift) const {
  return shift && pdfObjDragging ? snap_to_45(pdfObjects_.pdfObjAnchor, w) : w;
}

bool VXMSkiaView::vxm_pdfObjectMouseDragged(gfx::Point w, bool shift) {
  if (!(pdfObjDragging || pdfObjResizing) || !pdfObjects_.pdfObjInfo) return false;
  // Only the current point changes while dragging; the model hears of it at release.
  pdfObjects_.pdfObjCur = vxm_pdfObjectConstrain(w, shift);
  setNeedsRender();
  return true;
}

// Works out the rectangle to show from the stored one and the whole offset since the press, so
// rounding does not add up over many drag events. With the anchor at (100, 100) and the pointer at
// (130, 90), a move shifts it by (30, -10). If no resize preview can be made, the stored rectangle
// is returned.
bool VXMSkiaView::vxm_pdfObjectRect(gfx::Rect* out) const {
  if (!pdfObjects_.pdfObjInfo) return false;
  gfx::Rect r = objectRect(*pdfObjects_.pdfObjInfo);
  if (pdfObjResizing) {
    VXMPdfResizePreview p;
    if (vxmPdfObjectResizePreview(r, vxmRectOf(pdfObjects_.pdfObjInfo->art), pdfObjects_.pdfObjResizeDir,
                                  {pdfObjects_.pdfObjCur.x - pdfObjects_.pdfObjAnchor.x,
                                   pdfObjects_.pdfObjCur.y - pdfObjects_.pdfObjAnchor.y},
                                  &p))
      r = p.rect;
  } else if (pdfObjDragging) {
    r = r.offset(pdfObjects_.pdfObjCur.x - pdfObjects_.pdfObjAnchor.x,
                 pdfObjects_.pdfObjCur.y - pdfObjects_.pdfObjAnchor.y);
  }
  if (out) *out = r;
  return true;
}

bool VXMSkiaView::vxm_pdfObjectMouseUp(gfx::Point w, bool shift) {
  if (!pdfObjDragging && !pdfObjResizing) return true;
  const bool resize = pdfObjResizing;
  // Must run before the flags are cleared below: the snapping looks at pdfObjDragging, and without
  // it a Shift drag would end off its line.
  pdfObjects_.pdfObjCur = vxm_pdfObjectConstrain(w, shift);
  VXMPdfResizePreview preview;
  bool previewOK = false;
  // Worked out before the freshness test, which may drop the selection and with it the rectangles
  // used here.
  if (resize && pdfObjects_.pdfObjInfo)
    previewOK = vxmPdfObjectResizePreview(
        objectRect(*pdfObjects_.pdfObjInfo), vxmRectOf(pdfObjects_.pdfObjInfo->art), pdfObjects_.pdfObjResizeDir,
        {pdfObjects_.pdfObjCur.x - pdfObjects_.pdfObjAnchor.x, pdfObjects_.pdfObjCur.y - pdfObjects_.pdfObjAnchor.y},
        &preview);
  if (!previewOK) preview = {};
  // Cleared before the model call and the alerts, so a repaint they cause does not draw the drag
  // as still running.
  pdfObjDragging = pdfObjResizing = false;
  const double dx = pdfObjects_.pdfObjCur.x - pdfObjects_.pdfObjAnchor.x,
               dy = pdfObjects_.pdfObjCur.y - pdfObjects_.pdfObjAnchor.y;
  VXMPdfCanvasCalls* m = vxm_pdfObjectModel();
  // The content changed during the drag. The user is told only if an edit was intended: for a
  // resize, or a move of at least 0.5 in one direction.
  if (!vxm_pdfObjectSelectionFresh(m)) {
    setNeedsRender();
    if (resize || std::fabs(dx) >= 0.5 || std::fabs(dy) >= 0.5)
      vxm_presentAlertTitled("Object cannot be changed", kPdfObjectPageChanged);
    return true;
  }
  const VXMPdfObjectInfo o = *pdfObjects_.pdfObjInfo;
  std::optional<VXMPdfObjectInfo> result;
  std::string refusal;
  bool ok = false;
  const char* verb = resize ? "resized" : "moved";
  if (resize) {
    if (!previewOK) {
      setNeedsRender();
      vxm_presentAlertTitled("Object cannot be resized",
                             "This object states no width or height of its own, so there is no scale to apply to it. "
                             "Nothing was changed \u2014 it can still be moved.");
      return true;
    }
    // Back at its original size, within a millionth, the object is left alone and the model is not
    // called.
    if (std::fabs(preview.scaleX - 1) < 1e-6 && std::fabs(preview.scaleY - 1) < 1e-6) {
      setNeedsRender();
      return true;
    }
    ok = m->resizeObjectWithOid(o.oid, o.ord, o.page, preview.scaleX, preview.scaleY, preview.anchorX,
                                preview.anchorY, &result, &refusal);
  } else {
    // A press that barely moved is a click. An offset of (0.4, 0.3) is dropped, while (0.4, 0.6)
    // is sent in full, since one direction reaching 0.5 is enough.
    if (std::fabs(dx) < 0.5 && std::fabs(dy) < 0.5) {
      setNeedsRender();
      return true;
    }
    ok = m->moveObjectWithOid(o.oid, o.ord, o.page, dx, dy, &result, &refusal);
  }
  if (ok && result) {
    // The model's answer replaces the selection, and the revision is read after the edit. With the
    // old revision, the next freshness test would take this edit for a foreign change and deselect
    // the object. The fields are set directly, so no selection change is reported.
    pdfObjects_.pdfObjInfo = result;
    pdfObjSel = result->oid;
    pdfObjects_.pdfObjRevision = m->contentRevision();
  } else if (!ok) {
    std::string line;
    // The refusal gives a message for the user and sometimes an extra line, which goes to the
    // diagnostics only.
    const std::string message = vxmPdfObjectRefusalMessage(refusal, verb, &line);
    if (!line.empty()) vxm_logDiagnostic(line);
    vxm_presentAlertTitled("Object cannot be changed", message);
  }
  setNeedsRender();
  return true;
}

// Moves the selection by one step. False means there was no usable selection; a refused move still
// returns true, because the step was dealt with.
bool VXMSkiaView::vxm_pdfObjectNudgeDx(double dx, double dy) {
  VXMPdfCanvasCalls* m = vxm_pdfObjectModel();
  if (!m || !vxm_pdfObjectSelectionFresh(m)) return false;
  // A zero step counts as done without a model call.
  if (dx == 0 && dy == 0) return true;
  const VXMPdfObjectInfo o = *pdfObjects_.pdfObjInfo;
  std::optional<VXMPdfObjectInfo> moved;
  std::string refusal;
  if (m->moveObjectWithOid(o.oid, o.ord, o.page, dx, dy, &moved, &refusal)) {
    if (moved) {
      pdfObjects_.pdfObjInfo = moved;
      pdfObjSel = moved->oid;
      pdfObjects_.pdfObjRevision = m->contentRevision();
      pdfObjects_.pdfObjNudgeRefused = false;
    }
  } else if (!pdfObjects_.pdfObjNudgeRefused) {
    // Repeated steps against an object that cannot move would raise an alert each time, so only
    // the first refusal is shown. A successful move or a newly set selection resets the flag.
    pdfObjects_.pdfObjNudgeRefused = true;
    std::string line;
    const std::string message = vxmPdfObjectRefusalMessage(refusal, "moved", &line);
    if (!line.empty()) vxm_logDiagnostic(line);
    vxm_presentAlertTitled("Object cannot be changed", message);
  }
  setNeedsRender();
  return true;
}

bool VXMSkiaView::vxm_pdfObjectDeleteSelected() {
  VXMPdfCanvasCalls* m = vxm_pdfObjectModel();
  if (!m || !vxm_pdfObjectSelectionFresh(m)) return false;
  std::string refusal;
  // On success the selection goes through vxm_setPdfObjectSelection, so the listener and the model
  // learn of it; on a refusal the object stays selected.
  if (m->deleteObjectWithOid(pdfObjects_.pdfObjInfo->oid, pdfObjects_.pdfObjInfo->page, &refusal))
    vxm_setPdfObjectSelection(std::nullopt);
  else
    vxm_presentAlertTitled("Object cannot be changed", vxmPdfObjectRefusalMessage(refusal, "deleted"));
  setNeedsRender();
  return true;
}

bool VXMSkiaView::vxm_pdfObjectShowMenuForEvent(QContextMenuEvent* e) {
  VXMPdfCanvasCalls* m = vxm_pdfObjectModel();
  if (!m) return false;
  const gfx::Point w = worldFromView({double(e->pos().x()), double(e->pos().y())});
  const std::optional<VXMPdfObjectInfo> o = m->objectAtWorldX(w.x, w.y);
  // The menu acts on what lies under the pointer now, not on the earlier selection. A miss
  // deselects and shows no menu, but the event is still consumed.
  pdfObjects_.pdfObjRevision = m->contentRevision();
  vxm_setPdfObjectSelection(o);
  pdfObjDragging = pdfObjResizing = false;
  pdfObjects_.pdfObjResizeDir.clear();
  setNeedsRender();
  if (!o) return true;
  // The previous menu is deleted when the next one is built, since popup() returns at once and the
  // menu has to outlive this call.
  delete pdfObjects_.menu;
  pdfObjects_.menu = new QMenu(QStringLiteral("Object"), this);
  struct Item {
    const char* title;
    const char* command;
    bool enabled;
  };
  // A null title stands for the separator. Both raising commands depend on canRaise and both
  // lowering ones on canLower.
  const Item items[] = {{"Delete", "obj_delete", true},         {"Duplicate", "obj_duplicate", true},
                        {nullptr, nullptr, false},              {"Bring to Front", "obj_front", o->canRaise},
                        {"Bring Forward", "obj_forward", o->canRaise}, {"Send Backward", "obj_backward", o->canLower},
                        {"Send to Back", "obj_back", o->canLower}};
  for (const Item& it : items) {
    if (!it.title) {
      pdfObjects_.menu->addSeparator();
      continue;
    }
    QAction* a = pdfObjects_.menu->addAction(QString::fromUtf8(it.title));
    a->setData(QString::fromUtf8(it.command));
    a->setEnabled(it.enabled);
    // The choice comes later, when the page may have changed, so the command goes through the
    // freshness test again instead of using the object captured here.
    connect(a, &QAction::triggered, this, [this, a] { vxm_pdfObjectCommand(a); });
  }
  pdfObjects_.menu->popup(e->globalPos());
  return true;
}

bool VXMSkiaView::vxm_pdfObjectCommand(QAction* item) {
  // An action without a string command is ignored.
  if (!item || item->data().typeId() != QMetaType::QString) return false;
  return vxm_pdfObjectCommandNamed(item->data().toString().toStdString());
}

bool VXMSkiaView::vxm_pdfObjectCommandNamed(const std::string& cmd) {
  VXMPdfCanvasCalls* m = vxm_pdfObjectModel();
  if (!m || !vxm_pdfObjectSelectionFresh(m)) {
    vxm_presentAlertTitled("Object not found",
                           "That object is no longer there \u2014 the page changed underneath. Pick it again.");
    setNeedsRender();
    return false;
  }
  const VXMPdfObjectInfo o = *pdfObjects_.pdfObjInfo;
  std::optional<VXMPdfObjectInfo> result;
  std::string refusal;
  // Stays null until a command is recognised; an unknown one thus ends below with false and no
  // alert.
  const char* verb = nullptr;
  bool ok = false;
  if (cmd == "obj_delete") {
    verb = "deleted";
    ok = m->deleteObjectWithOid(o.oid, o.page, &refusal);
    if (ok) vxm_setPdfObjectSelection(std::nullopt);
  } else if (cmd == "obj_duplicate") {
    verb = "duplicated";
    // The copy is placed 20 units off in x and y, so it does not cover the original exactly.
    ok = m->duplicateObjectWithOid(o.oid, o.ord, o.page, 20, 20, &result, &refusal);
  } else {
    static const std::pair<const char*, const char*> kDirections[] = {
        {"obj_front", "front"}, {"obj_forward", "forward"}, {"obj_backward", "backward"}, {"obj_back", "back"}};
    for (const auto& [id, direction] : kDirections)
      if (cmd == id) {
        verb = "reordered";
        ok = m->reorderObjectWithOid(o.oid, o.page, direction, &result, &refusal);
      }
    if (!verb) return false;
  }
  // Deleting is left out because it has already cleared the selection and has no result to adopt.
  // After a duplicate or a reorder the returned object becomes the selection, with the new
  // revision.
  if (ok && cmd != "obj_delete") {
    pdfObjects_.pdfObjInfo = result;
    pdfObjSel = result ? result->oid : std::string();
    pdfObjects_.pdfObjRevision = m->contentRevision();
  } else if (!ok) {
    vxm_presentAlertTitled("Object cannot be changed", vxmPdfObjectRefusalMessage(refusal, verb));
  }
  setNeedsRender();
  return ok;
}

bool VXMSkiaView::vxm_pdfObjectEnterEditAtWorld(gfx::Point w) {
  VXMPdfCanvasCalls* m = vxm_pdfObjectModel();
  return m && vxm_pdfEnterTextEditAtWorld(w, m);
}

// Goes from a point to text editing: finds the glyph, switches the tool, then selects the word
// there or sets a caret. The model is a parameter, so this does not itself depend on the object
// tool.
bool VXMSkiaView::vxm_pdfEnterTextEditAtWorld(gfx::Point w, VXMPdfCanvasCalls* m) {
  if (pdfFillSignMode || !m) return false;
  int64_t page = -1, glyph = -1;
  // Looked up before the switch, so a point with no text nearby leaves the tool as it is.
  if (!m->textGlyphNearWorldX(w.x, w.y, &page, &glyph)) return false;
  if (onSelectTool) onSelectTool("text");
  // The switch is made by the callback; without it the text state below is left untouched.
  if (activeTool != "text") return false;
  pdfTextPressWasExact = true;
  pdfTextDidDrag = false;
  pdfTextPressWorld = w;
  const VXMGlyphRange word = m->wordRangeForPageIndex(page, glyph);
  if (word.length > 0) {
    pdfText.focusPage = pdfText.page = page;
    pdfText.anchorLo = pdfText.anchor = int64_t(word.location);
    // The high end is inclusive: a word at location 12 with length 5 gives anchorLo 12 and
    // anchorHi 16.
    pdfText.anchorHi = pdfText.focus = int64_t(word.location + word.length) - 1;
    pdfText.granularity = 1;
    pdfTextDragging = true;
    vxm_pdfTextPushRange();
    return true;
  }
  // The glyph belongs to no word, so a caret is tried instead, with an empty text selection. If
  // that fails too, the result is still true because the tool has already changed.
  int64_t caretPage = -1, caret = -1;
  if (m->textCaretAtWorldX(w.x, w.y, &caretPage, &caret)) {
    pdfText.focusPage = pdfText.page = page;
    pdfText.focus = pdfText.anchor = glyph;
    pdfText.granularity = 0;
    pdfTextDragging = true;
    m->setTextSelectionPageIndex(0, {0, 0});
    m->setTextCaretPageIndex(caretPage, caret);
    vxm_pdfEmitTextSelTick(m);
  }
  renderNow();
  return true;
}

void VXMSkiaView::drawPdfObjectSelection(gfx::Canvas* c, const gfx::Matrix& M) {
  // The freshness test also runs while painting, so an outdated frame is never drawn; the
  // selection may therefore be dropped, and reported, from here.
  if (!pdfObjects_.pdfObjInfo || !pdfModel() || !vxm_pdfObjectSelectionFresh(pdfModel())) return;
  gfx::Rect r;
  vxm_pdfObjectRect(&r);
  const double px = vxmPdfPixelWorld(M, 1);
  const bool live = pdfObjDragging || pdfObjResizing;
  c->drawRect(r, vxmPdfFill(0.30, 0.55, 1.0, live ? 0.18 : 0.10));
  const gfx::Paint frame = vxmPdfStroke(0.20, 0.48, 0.95, 0.95, 1.5 * px);
  c->drawRect(r, frame);
  // Grips are drawn only when vxm_pdfObjectGripHitAtWorld would accept them: not during a drag and
  // not on an object that cannot be resized.
  if (live || !pdfObjects_.pdfObjInfo->resizable) return;
  gfx::Point grips[8];
  vxmPdfGripPositions(r, grips);
  for (const gfx::Point& g : grips) {
    // Centred on the grip by half its side, 4.5 pixels; with a pixel of 0.5 world units the square
    // is 4.5 units wide.
    const gfx::Rect sq = gfx::Rect::XYWH(g.x - 4.5 * px, g.y - 4.5 * px, 9 * px, 9 * px);
    c->drawRect(sq, vxmPdfFill(1, 1, 1, 1));
    c->drawRect(sq, frame);
  }
}
