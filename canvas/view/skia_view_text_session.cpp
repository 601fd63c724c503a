// The text edit session: entering a drawing text element, the typed bursts
// and their undo steps, following changes made elsewhere (undo, redo, the
// document controller's attribute edits), reporting edits in the proxy
// configuration, the end of the session with the removal of abandoned new
// text, and the caret blink.
#include <QInputMethod>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas/core/scene_support.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/text_session_state.h"
#include "models/vector/text_measure.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/render/renderer.h"

namespace {

void text_session_log(const std::string& line) { tolvendi::ALog.log_info(line); }

// Accepts null, so the result of a scene lookup can be passed straight in.
bool text_session_is_text(const svgscene::Node* n) {
  return n && n->is_element() && svgscene::local_name(n->name) == "text";
}

// Width and height of "data-vxm-area"; zeros when it does not parse.
std::pair<double, double> text_session_area_size(const svgscene::Node& n) {
  const std::string& v = n.attr("data-vxm-area");
  double w = 0, h = 0;
  // Both numbers are needed: "120,40" gives 120 and 40, while "120" alone or a non-finite value
  // gives zeros, which exitTextEdit treats as having no real frame.
  if (std::sscanf(v.c_str(), "%lf,%lf", &w, &h) != 2 || !std::isfinite(w) || !std::isfinite(h)) return {0, 0};
  return {w, h};
}

}  // namespace

// Defined where VXMTextSessionState is a complete type, which delete needs in order to run its
// destructor.
void VXMSkiaView::TextSessionDeleter::operator()(VXMTextSessionState* s) const { delete s; }

// An editor that exists but can't edit its element counts as none, so callers need only one null
// check.
svgscene::TextEditor* VXMSkiaView::textSessionEditor() const {
  return te_ && te_->editor && te_->editor->editable() ? te_->editor.get() : nullptr;
}

// The session state outlives the session and keeps its last node, so textEdit has to be checked
// too.
uint64_t VXMSkiaView::textEditNode() const { return textEdit && te_ ? te_->node : 0; }

bool VXMSkiaView::caretVisible() const { return te_ && te_->caretVisible; }

// Empty has several causes: no session, a node that is gone, or an element without the attribute.
std::string VXMSkiaView::teNodeNidString() const {
  if (!textEdit || !te_ || !scene_) return "";
  const svgscene::Node* n = scene_->find(te_->node);
  return n ? n->attr("data-vxm-nid") : "";
}

std::optional<std::string> VXMSkiaView::textEditTargetNid() const {
  std::string nid = teNodeNidString();
  if (nid.empty()) return std::nullopt;
  return nid;
}

// Anchor and focus are equal for a plain caret; either may be the larger one in a range.
bool VXMSkiaView::textEditHasCharRange() const {
  const svgscene::TextEditor* ed = textSessionEditor();
  return textEdit && ed && ed->caret().anchor != ed->caret().focus;
}

// Starts a session on an existing text element. The transform, origin, font and metrics are set up
// before the caret is placed, and the host is told only once the state is complete. A node that is
// not editable text leaves textEdit unchanged.
void VXMSkiaView::enterTextEditNode(uint64_t nid, gfx::Point world, bool hasPoint) {
  if (!scene_) return;
  const svgscene::Node* n = scene_->find(nid);
  if (!text_session_is_text(n)) return;
  if (!te_) te_.reset(new VXMTextSessionState());
  te_->editor = std::make_unique<svgscene::TextEditor>(scene_, nid);
  if (!te_->editor->editable()) {
    te_->editor.reset();
    return;
  }
  te_->area = te_->editor->isArea();
  te_->textPath = te_->editor->isTextPath();
  if (te_->area) {
    te_->editor->setAreaMeasure(vxm_area_measure());
    te_->editor->setAreaClusterMeasure(vxm_area_cluster_measure());
  }
  teDiscardMarkedViewState();
  textEdit = true;
  te_->node = nid;
  // Zero marks the element as not newly created, so exitTextEdit judges it by its content. Any
  // value set before this call is lost.
  te_->createNode = 0;
  te_->typed = false;
  te_->abs = svgscene::world_transform(*scene_, nid);
  // A transform such as scale(1, 0) has determinant 0 and no inverse, so a default matrix stands
  // in for it.
  if (std::fabs(te_->abs.determinant()) < 1e-12 || !te_->abs.invert(te_->inv)) te_->inv = svgscene::Mat3();
  n = scene_->find(nid);
  te_->elemX = n->attr_num("x", 0);
  te_->elemY = n->attr_num("y", 0);
  if (!std::isfinite(te_->elemX)) te_->elemX = 0;
  if (!std::isfinite(te_->elemY)) te_->elemY = 0;
  resolveTextFontFor(nid, te_->font, te_->anchor);
  rebuildTextMetrics();
  te_->editor->setCaret(hasPoint ? teHitToCaretAtLocal(teLocalFromWorld(world)) : 0);
  te_->selDrag = te_->selSigValid = false;
  // With the signature marked invalid, teReportSelection below reports the first caret even if its
  // indexes match those of the previous session.
  te_->lastSelA = te_->lastSelF = UINT64_MAX;
  // History up to this point is not the session's; teSyncHistory reports only when the cursor
  // differs from this mark.
  te_->syncedCursor = scene_->history().cursor();
  te_->lastBox = svgscene::Rect{};
  // Only point and path text need the old box; area text is redrawn by its relaid bands in
  // teDropEditedTiles.
  if (!te_->area) textWorldBBoxFor(nid, &te_->lastBox);
  selection_.clear();
  scene_->set_selection({});
  dropDocument();
  emitSelectionChanged();
  setAttribute(Qt::WA_InputMethodEnabled, true);
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImQueryAll);
  startCaretBlink();
  const std::string dataNid = n->attr("data-vxm-nid");
  if (!dataNid.empty()) {
    if (onNativeTextEditBegin) onNativeTextEditBegin(dataNid, caretJSIndex());
  } else {
    text_session_log("[ZiveDudid][textedit] node not seeded (no data-vxm-nid) — session stays LOCAL");
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "[ZiveDudid][textedit] enter node=%llu len=%llu", static_cast<unsigned long long>(nid),
                static_cast<unsigned long long>(te_->editor->charCount()));
  text_session_log(buf);
  teReportSelection();
  renderNow();
}

bool VXMSkiaView::beginTextEditForDoubleClickAtWorld(gfx::Point world) {
  if (!scene_ || textEdit || pathEdit) return false;
  const uint64_t hit = textHitAtWorld(world);
  if (!hit) return false;
  // Inside an isolated group only its own text may be entered. If the chain of ancestors can't be
  // found, the hit counts as outside.
  if (isolationGroup) {
    std::vector<const svgscene::Node*> chain;
    bool inside = false;
    if (scene_->node_chain(hit, chain))
      for (const svgscene::Node* c : chain) inside = inside || c->nid == isolationGroup;
    if (!inside) return false;
  }
  enterTextEditNode(hit, world, true);
  // Entering can still be refused, so the answer is the actual state and not simply true.
  return textEdit;
}

// Turns a moved history cursor into one commit notice. The mark is updated before the notice, so a
// nested call sees nothing new. When Skia is not the master the mark still moves, but nothing is
// fired.
void VXMSkiaView::teSyncHistory() {
  if (!scene_ || !te_) return;
  const uint64_t cursor = scene_->history().cursor();
  if (cursor == te_->syncedCursor) return;
  te_->syncedCursor = cursor;
  if (isSkiaMaster()) fireMasterCommit();
}

// Flushes the pending typing first, so that it does not share an undo step with the attribute
// change that follows.
void VXMSkiaView::teSealBurstBeforeAttrEdit() {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!textEdit || !ed) return;
  ed->flushPending();
  teSyncHistory();
}

// True means that a session was live, not that there was anything pending to flush.
bool VXMSkiaView::sealLiveTextBurstForSave() {
  if (!textEdit || !textSessionEditor()) return false;
  teSealBurstBeforeAttrEdit();
  return true;
}

// The typed flag keeps a new element from being discarded on exit as long as it has content. When
// Skia is not the master, the content is sent out before the view is refreshed.
void VXMSkiaView::afterTextContentEdit() {
  if (!te_) return;
  te_->typed = true;
  if (!isSkiaMaster()) textEditWriteBack();
  teAfterTextChanged();
}

// The caret is lit at once, so it does not vanish while it moves in the dark half of a blink.
// Syncing here reports a burst that the move may have committed.
void VXMSkiaView::afterTextCaretMove() {
  if (!te_) return;
  te_->caretVisible = true;
  teSyncHistory();
  teReportSelection();
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImCursorRectangle | Qt::ImCursorPosition);
  renderNow();
}

void VXMSkiaView::teReportSelection() {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!ed || !onNativeTextEditSelChanged) return;
  const uint64_t a = ed->caret().anchor, f = ed->caret().focus;
  // Moves that change nothing are not reported. Anchor and focus are compared separately, so
  // turning a range round is reported although its bounds stay the same.
  if (te_->selSigValid && a == te_->lastSelA && f == te_->lastSelF) return;
  te_->selSigValid = true;
  te_->lastSelA = a;
  te_->lastSelF = f;
  // The caret counts graphemes while the callback takes UTF-16 indexes. In "a😀b", selecting the
  // emoji is graphemes 1 to 2 but units 1 to 3, so the reported length is 2.
  const uint64_t lo = utf16IndexForGrapheme(std::min(a, f)), hi = utf16IndexForGrapheme(std::max(a, f));
  onNativeTextEditSelChanged(lo != hi, hi - lo, lo, hi);
}

// Used when the element has gone or can no longer be edited. Unlike exitTextEdit it flushes
// nothing, removes nothing and sends no end notice; the state object itself stays for the next
// session.
void VXMSkiaView::tearDownTextSession() {
  if (!te_) return;
  te_->editor.reset();
  te_->charPreviewTx.reset();
  textEdit = false;
  te_->selDrag = te_->area = te_->textPath = false;
  stopCaretBlink();
  setAttribute(Qt::WA_InputMethodEnabled, false);
  dropDocument();
  renderNow();
}

// The caller must make sure that te_ exists. Point and path text must have its font resolved
// first, as the margin comes from the font size.
void VXMSkiaView::teDropEditedTiles() {
  // The scene hears of the session's edits only when a burst is committed:
  // the renderer forgets the edited text, and the tiles under the text as it
  // was and as it is are drawn again (area text, which may flow through
  // other frames, drops them all).
  docPic_.drop();
  outline_.drop();
  if (renderer_) renderer_->invalidate(te_->node);
  if (te_->area) {
    // Area text: the bands of the lines the relayout rewrote, in each frame.
    const svgscene::TextEditor* ed = textSessionEditor();
    if (!ed || !scene_) return tiles_.dropAll();
    for (const svgscene::TextEditor::AreaDirtyBand& b : ed->lastRelayoutBands()) {
      const svgscene::Mat3 m = svgscene::world_transform(*scene_, b.frame);
      svgscene::Rect w;
      // All four corners are mapped, since under a rotation two opposite corners alone would not
      // bound the band.
      for (auto [x, y] : {std::pair{b.band.x, b.band.y}, std::pair{b.band.x + b.band.w, b.band.y},
                          std::pair{b.band.x, b.band.y + b.band.h}, std::pair{b.band.x + b.band.w, b.band.y + b.band.h}})
        w.add(m.apply(x, y));
      if (w.empty() || !std::isfinite(w.xmin) || !std::isfinite(w.xmax) || !std::isfinite(w.ymin) ||
          !std::isfinite(w.ymax))
        return tiles_.dropAll();
      tiles_.dropWorldRect(gfx::Rect::LTRB(w.xmin, w.ymin, w.xmax, w.ymax));
    }
    return;
  }
  svgscene::Rect box;
  if (!textWorldBBoxFor(te_->node, &box) || box.empty()) {
    tiles_.dropAll();
    te_->lastBox = svgscene::Rect{};
    return;
  }
  // If the text shrinks from 0..100 to 0..60, the union is still 0..100, so the tiles of the
  // deleted glyphs are redrawn too.
  svgscene::Rect both = box;
  both.add_rect(te_->lastBox);
  te_->lastBox = box;
  // Glyphs reach past their boxes by their strokes and overhangs.
  const double grow = std::max(te_->font.size, 1.0);
  tiles_.dropWorldRect(gfx::Rect::LTRB(both.xmin - grow, both.ymin - grow, both.xmax + grow, both.ymax + grow));
}

// Ends the session without callbacks or drawing. An open style preview is rolled back while the
// scene is still at hand, so its changes don't stay in the model.
void VXMSkiaView::dropTextSessionForUnbind() {
  if (!te_) return;
  if (te_->charPreviewTx && scene_) scene_->rollback(*te_->charPreviewTx);
  te_->charPreviewTx.reset();
  te_->editor.reset();
  textEdit = false;
  stopCaretBlink();
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

// Brings the session in line with the model after a change. With reload the editor also rereads
// its content, for changes made outside it. If the element is gone or no longer editable, the
// session is torn down.
void VXMSkiaView::teAfterTextChangedResync(bool reload) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!textEdit || !ed || !scene_) return;
  textEditClearCharStylePreview();
  if (!text_session_is_text(scene_->find(te_->node))) return tearDownTextSession();
  // Reloading is held back while there is marked or pending text, which the model does not hold
  // yet and a reread could lose.
  if (reload && !te_->hasMarked && !ed->hasPending()) {
    const svgscene::TextEditor::Caret keep = ed->caret();
    ed->resyncFromModel();
    if (!ed->editable()) return tearDownTextSession();
    te_->area = ed->isArea();
    te_->textPath = ed->isTextPath();
    if (te_->area) {
      // The element may have become area text since the last read, so the measuring functions are
      // set again.
      ed->setAreaMeasure(vxm_area_measure());
      ed->setAreaClusterMeasure(vxm_area_cluster_measure());
    }
    // The caret is clamped to the new text: a focus at 12 in a text now 8 long goes to 8.
    ed->setSelection(std::min(keep.anchor, ed->charCount()), std::min(keep.focus, ed->charCount()));
  }
  te_->abs = svgscene::world_transform(*scene_, te_->node);
  if (std::fabs(te_->abs.determinant()) < 1e-12 || !te_->abs.invert(te_->inv)) te_->inv = svgscene::Mat3();
  const svgscene::Node* n = scene_->find(te_->node);
  te_->elemX = n->attr_num("x", 0);
  te_->elemY = n->attr_num("y", 0);
  if (!std::isfinite(te_->elemX)) te_->elemX = 0;
  if (!std::isfinite(te_->elemY)) te_->elemY = 0;
  resolveTextFontFor(te_->node, te_->font, te_->anchor);
  rebuildTextMetrics();
  te_->caretVisible = true;
  teDropEditedTiles();
  // Forces a report even when the indexes are the same, as the text or style under them may have
  // changed.
  te_->selSigValid = false;
  teReportSelection();
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImQueryAll);
  renderNow();
}

// Sends the whole content, not a difference. Without a nid the receiver could not tell which
// element is meant, so the edit stays in the scene.
void VXMSkiaView::textEditWriteBack() {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!ed || !scene_) return;
  const std::string nid = teNodeNidString();
  if (nid.empty()) {
    text_session_log("[ZiveDudid][textedit] node not seeded (no data-vxm-nid) — edit stays LOCAL");
    return;
  }
  if (!onNativeTextEdit) return;
  writeBack_.clearPending();
  onNativeTextEdit(nid, ed->content(), caretJSIndex());
  char buf[160];
  std::snprintf(buf, sizeof buf, "[ZiveDudid][write-back] textedit -> JS: nid=%s len=%zu caret=%lld", nid.c_str(),
                ed->content().size(), static_cast<long long>(caretJSIndex()));
  text_session_log(buf);
}

// Ends the session in a fixed order: settle preview and marked text, decide whether to keep the
// element, flush, clear the state, report the end, then remove or select the element. te_ is kept
// for reuse.
void VXMSkiaView::exitTextEdit() {
  if (!textEdit || !te_) return;
  selReport_.forceNext();
  textEditClearCharStylePreview();
  commitPendingMarkedText();
  // Read while textEdit is still true; after it is cleared teNodeNidString returns an empty
  // string.
  const std::string endNid = teNodeNidString();
  stopCaretBlink();
  const uint64_t node = te_->node;
  // Whether the element was abandoned: new text left without typing, or
  // text left empty (area text with a real frame stays).
  bool discard = false;
  if (te_->editor && te_->editor->editable() && scene_) {
    const svgscene::Node* n = scene_->find(node);
    const bool empty = te_->editor->content().empty();
    const auto [w, h] = n && te_->area ? text_session_area_size(*n) : std::pair<double, double>{0, 0};
    // The cases are tried in order. A frame of at least 4 by 4 stays even if new and empty.
    // Otherwise a new element goes if it is untyped or empty, older area text stays, and other
    // text goes only if empty.
    if (te_->area && w >= 4 && h >= 4) {
      discard = false;
    } else if (te_->createNode == node) {
      discard = !te_->typed || empty;
    } else if (te_->area) {
      discard = false;
    } else {
      discard = empty;
    }
  }
  // Taken just before the flush, so the comparison near the end can tell whether the flush added a
  // history step.
  const uint64_t cursorBefore = scene_ ? scene_->history().cursor() : 0;
  if (te_->editor) te_->editor->flushPending();
  te_->editor.reset();
  textEdit = false;
  te_->selDrag = te_->area = te_->textPath = te_->selSigValid = te_->multi = te_->typed = false;
  te_->createNode = 0;
  te_->line = {};
  te_->lines.clear();
  te_->baselines.clear();
  te_->tpCarets.clear();
  te_->graphemeBytes.clear();
  setAttribute(Qt::WA_InputMethodEnabled, false);
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->reset();
  selection_.clear();
  const bool present = scene_ && scene_->find(node);
  if (present && !discard) selection_.push_back(node);
  if (scene_) scene_->set_selection(selection_);
  if (!endNid.empty() && onNativeTextEditEnd) onNativeTextEditEnd(endNid);
  // Only a master scene removes the element. Otherwise discard merely keeps it out of the
  // selection.
  if (discard && isSkiaMaster() && present) {
    svgscene::Transaction tx = scene_->begin("Delete text");
    const svgscene::Node* n = scene_->find(node);
    // The text may name the shape that frames it: "#frame1" is looked up as "frame1". Both go in
    // one transaction, so a single undo brings them back together.
    std::string partnerRef = n ? n->attr("data-vxm-area-shape") : "";
    if (!partnerRef.empty() && partnerRef[0] == '#') partnerRef.erase(0, 1);
    uint64_t partner = 0;
    if (!partnerRef.empty()) partner = findMasterElementById(partnerRef);
    tx.remove_node(node);
    // The check against node avoids removing the same element twice when the reference points to
    // the text itself.
    if (partner && partner != node && scene_->find(partner)) tx.remove_node(partner);
    tx.set_selection_after({});
    scene_->commit(tx);
    selection_.clear();
    scene_->set_selection({});
    te_->syncedCursor = scene_->history().cursor();
    dropDocument();
    fireMasterCommit();
    emitSelectionChanged();
    char buf[96];
    std::snprintf(buf, sizeof buf, "[ZiveDudid][textedit] exit — discarded abandoned text node=%llu",
                  static_cast<unsigned long long>(node));
    text_session_log(buf);
    renderNow();
    return;
  }
  if (isSkiaMaster()) {
    if (scene_ && scene_->history().cursor() != cursorBefore) {
      fireMasterCommit();
      emitSelectionChanged();
    } else {
      emitSelectionChanged();
    }
    text_session_log("[ZiveDudid][textedit] exit (master)");
  } else {
    emitSelectionChanged();
    text_session_log("[ZiveDudid][textedit] exit");
  }
  dropDocument();
  renderNow();
}

void VXMSkiaView::commitTextEditAndSwitchToSelect() {
  // Remembered first because exitTextEdit clears textEdit; the tool is switched only if a session
  // was really open.
  const bool was = textEdit;
  exitTextEdit();
  if (was && onNativeRequestSelectTool) onNativeRequestSelectTool();
}

void VXMSkiaView::endTextEditSession() {
  if (textEdit && scene_) exitTextEdit();
}

void VXMSkiaView::startCaretBlink() {
  // Stopping first leaves no more than one timer running when a session starts over another.
  stopCaretBlink();
  if (!te_) return;
  te_->caretVisible = true;
  te_->blinkTimer = new QTimer(this);
  te_->blinkTimer->setInterval(600);
  QObject::connect(te_->blinkTimer, &QTimer::timeout, this, [this] { caretBlinkTick(); });
  te_->blinkTimer->start();
}

void VXMSkiaView::stopCaretBlink() {
  if (!te_) return;
  if (te_->blinkTimer) {
    te_->blinkTimer->stop();
    // This can run inside the timer's own timeout, through caretBlinkTick, so deletion waits for
    // the event loop.
    te_->blinkTimer->deleteLater();
    te_->blinkTimer = nullptr;
  }
  te_->caretVisible = true;
}

void VXMSkiaView::caretBlinkTick() {
  if (!te_) return;
  if (!textEdit) return stopCaretBlink();
  const svgscene::TextEditor* ed = textSessionEditor();
  if (ed && ed->caret().anchor != ed->caret().focus) return;  // a range stays lit
  // While the input method is composing, the caret stays lit instead of blinking.
  if (te_->hasMarked) {
    te_->caretVisible = true;
    return;
  }
  te_->caretVisible = !te_->caretVisible;
  setNeedsRender();
}
