// Character and paragraph styles of the text session: reports of the
// selected characters and paragraphs, applying a style as one step, a live
// character-style preview that never reaches the history, and Change Case.
#include <QString>

#include "canvas/view/skia_view.h"
#include "canvas/view/text_session_state.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"

namespace {

// Runs the style commands against the open session's TextEditor, sorting the caret's anchor and
// focus into a range first. An apply seals the current burst, edits, flushes, and then refreshes
// the view and syncs the history, in that order. A preview instead edits inside a scene
// transaction held in te_->charPreviewTx, which is rolled back when the next preview starts or the
// preview is cleared. The filter below drops entries with broken UTF-8 from the reports and from
// the maps of the combined paragraph style.
VXMSkiaView::StyleMap text_styles_valid_utf8(const VXMSkiaView::StyleMap& in) {
  VXMSkiaView::StyleMap out;
  for (const auto& [k, v] : in) {
    const QByteArray kb(k.data(), static_cast<qsizetype>(k.size())), vb(v.data(), static_cast<qsizetype>(v.size()));
    // Decoding puts U+FFFD in place of invalid bytes, so a broken string encodes back differently:
    // a lone FF byte returns as EF BF BD. One bad half drops the whole entry.
    if (QString::fromUtf8(kb).toUtf8() == kb && QString::fromUtf8(vb).toUtf8() == vb) out.emplace(k, v);
  }
  return out;
}

}  // namespace

VXMSkiaView::StyleMap VXMSkiaView::textEditCharStyleReport() const {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!textEditHasCharRange()) return {};
  // The focus lies before the anchor after a backward selection: anchor 9 and focus 4 must still
  // report 4 to 9.
  const uint64_t a = ed->caret().anchor, f = ed->caret().focus;
  return text_styles_valid_utf8(ed->charStyleReport(std::min(a, f), std::max(a, f)));
}

VXMSkiaView::StyleMap VXMSkiaView::textEditParaStyleReport() const {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!textEdit || !ed || !te_->area) return {};
  const uint64_t a = ed->caret().anchor, f = ed->caret().focus;
  return text_styles_valid_utf8(ed->paraStyleReport(std::min(a, f), std::max(a, f)));
}

bool VXMSkiaView::textEditApplyCharStyle(const StyleMap& style) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!isSkiaMaster() || !textEditHasCharRange() || style.empty()) return false;
  // The preview's changes sit in the scene, so they are rolled back before the real edit;
  // otherwise the edit would build on them.
  textEditClearCharStylePreview();
  teSealBurstBeforeAttrEdit();
  const uint64_t a = ed->caret().anchor, f = ed->caret().focus;
  ed->applyCharStyle(std::min(a, f), std::max(a, f), style);
  ed->flushPending();
  teAfterTextChanged();
  teSyncHistory();
  tolvendi::ALog.log_info("[ZiveDudid][textedit] char style applied to range [" + std::to_string(std::min(a, f)) +
                          "," + std::to_string(std::max(a, f)) + ")");
  return true;
}

bool VXMSkiaView::textEditPreviewCharStyle(const StyleMap& style) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!isSkiaMaster() || !scene_ || !textEditHasCharRange() || style.empty() || ed->hasPending()) return false;
  // Previews replace each other: the earlier one is undone first, so style B is tried on the real
  // text and not on top of style A.
  if (te_->charPreviewTx) {
    scene_->rollback(*te_->charPreviewTx);
    te_->charPreviewTx.reset();
  }
  svgscene::Transaction tx = scene_->begin("char-style-preview", true);
  const uint64_t a = ed->caret().anchor, f = ed->caret().focus;
  const bool changed = ed->previewCharStyle(std::min(a, f), std::max(a, f), style, tx);
  if (!changed) {
    scene_->rollback(tx);
    return false;
  }
  // The transaction stays open in the session for as long as the preview shows; nothing here
  // commits it.
  te_->charPreviewTx.emplace(std::move(tx));
  resolveTextFontFor(te_->node, te_->font, te_->anchor);
  rebuildTextMetrics();
  te_->caretVisible = true;
  dropDocument();
  renderNow();
  return true;
}

void VXMSkiaView::textEditClearCharStylePreview() {
  if (!te_ || !te_->charPreviewTx || !scene_) return;
  scene_->rollback(*te_->charPreviewTx);
  te_->charPreviewTx.reset();
  // Without an editor only this part is skipped; the rollback above and the redraw below still
  // happen.
  if (svgscene::TextEditor* ed = textSessionEditor()) {
    ed->endCharStylePreview();
    resolveTextFontFor(te_->node, te_->font, te_->anchor);
    rebuildTextMetrics();
    te_->caretVisible = true;
  }
  dropDocument();
  renderNow();
}

bool VXMSkiaView::textEditApplyParaStyle(const StyleMap& style) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!isSkiaMaster() || !textEdit || !ed || style.empty() || !te_->area) return false;
  teSealBurstBeforeAttrEdit();
  const uint64_t a = ed->caret().anchor, f = ed->caret().focus;
  const bool changed = ed->applyParaStyle(std::min(a, f), std::max(a, f), style);
  ed->flushPending();
  // The flush has already run by now, but an edit that changed nothing adds no history step.
  if (!changed) return false;
  teAfterTextChanged();
  teSyncHistory();
  tolvendi::ALog.log_info("[ZiveDudid][textedit] paragraph style applied to the paragraphs of [" +
                          std::to_string(std::min(a, f)) + "," + std::to_string(std::max(a, f)) + ")");
  return true;
}

bool VXMSkiaView::textEditHasParagraph() const { return textEdit && textSessionEditor() && te_->area; }

bool VXMSkiaView::textEditApplyParagraphStyle(const StyleMap& para, const StyleMap& chars) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!isSkiaMaster() || !textEditHasParagraph()) return false;
  const StyleMap paraMap = text_styles_valid_utf8(para), charMap = text_styles_valid_utf8(chars);
  if (paraMap.empty() && charMap.empty()) return false;
  textEditClearCharStylePreview();
  teSealBurstBeforeAttrEdit();
  // Whole paragraphs: from the first stop of the paragraph holding the
  // selection's start to the last stop inside the one holding its end (its
  // closing line feed left out).
  const uint64_t n = ed->charCount();
  const uint64_t a = std::min(n, std::min(ed->caret().anchor, ed->caret().focus));
  const uint64_t b = std::min(n, std::max(ed->caret().anchor, ed->caret().focus));
  const size_t firstPara = ed->paragraphOfCaret(a), lastPara = ed->paragraphOfCaret(b);
  // Binary search for the first stop of firstPara; it relies on paragraph numbers never falling as
  // stops rise. In "ab", line feed, "cd" with a = 4, mid 2 gives lo = 3, then mid 3 gives hi = 3,
  // the stop before "c".
  uint64_t lo = 0, hi = a;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (ed->paragraphOfCaret(mid) < firstPara) lo = mid + 1;
    else hi = mid;
  }
  // In the same text b = 1 grows to 2 and halts, since stop 3 is in the next paragraph; the range
  // [0,2) leaves out the line feed.
  uint64_t end = b;
  while (end < n && ed->paragraphOfCaret(end + 1) <= lastPara) ++end;
  bool changed = false;
  if (lo < end && !charMap.empty()) {
    // The styles are compared in serialized form, so putting on a style the text already has
    // counts as no change.
    const std::string before = ed->serializeCharStyles();
    ed->applyCharStyle(lo, end, charMap);
    changed = ed->serializeCharStyles() != before;
  }
  // This runs even when lo equals end, so an empty paragraph still takes the paragraph attributes.
  if (!paraMap.empty() && ed->applyParaStyle(a, b, paraMap)) changed = true;
  ed->flushPending();
  if (!changed) return false;
  teAfterTextChanged();
  teSyncHistory();
  tolvendi::ALog.log_info("[ZiveDudid][textedit] paragraph STYLE applied: paras of [" + std::to_string(a) + "," +
                          std::to_string(b) + "), chars [" + std::to_string(lo) + "," + std::to_string(end) + ")");
  return true;
}

bool VXMSkiaView::textEditChangeCase(const std::string& mode) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!isSkiaMaster() || !textEdit || !ed) return false;
  teSealBurstBeforeAttrEdit();
  const bool changed = ed->changeCase(mode);
  ed->flushPending();
  if (changed) {
    te_->typed = true;
    teAfterTextChanged();
    teSyncHistory();
    tolvendi::ALog.log_info("[ZiveDudid][textedit] change case '" + mode + "' applied to the live session");
  }
  // True means the session took the command, even if no letter changed.
  return true;
}
