/*
 * Turns a range of glyphs on a page into byte positions inside the page's text operators, then has
 * the document's content edited there: replaced, inserted or restyled. Replace and restyle resolve
 * the target and record a history mark under the hold's mutex, release it to build the request,
 * then lock again and go on only if the mark still matches. After a successful edit the caches are
 * reconciled and invalidated before the host is told. The edit methods return 1 for a change made,
 * 2 for a refusal and 0 when nothing was attempted.
 */
#include "models/pdf/pdf_model_text_edit.h"

#include <cstdio>
#include <mutex>
#include <tuple>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/colour/color_spec.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/insert_text.h"
#include "pdf/edit/replace_text.h"
#include "pdf/edit/restyle_text.h"
#include "pdf/text/to_unicode.h"
#include "platform/core/perf_trace.h"
#include "platform/tolvendi/logger.h"

namespace {

using vxm_pdftext::Glyph;
using vxm_pdftext::GlyphTable;

// Tuples compare left to right, so operator 3, element 0, byte 5 comes before operator 3, element
// 1, byte 0.
auto position(const Glyph& g) { return std::make_tuple(g.op, g.element, g.byte_offset); }

bool placed(const Glyph& g) { return g.op >= 0 && g.byte_offset >= 0; }

// An index past the block list gives an empty key, which the target builders treat as not
// editable.
std::string block_key(const GlyphTable& table, uint64_t block) {
  return block < table.blocks.size() ? table.blocks[size_t(block)].key : std::string();
}

// Glyphs [first, end) of one block, in content order.
VXMTextEditTarget range_target(const GlyphTable& table, uint64_t first, uint64_t end) {
  // Needs first < end and end within the table, which both callers check; an empty range would
  // make end - 1 name the wrong glyph. Every early return hands back a target that is not ok.
  VXMTextEditTarget t;
  const Glyph& f = table.glyphs[size_t(first)];
  const Glyph& l = table.glyphs[size_t(end - 1)];
  if (!placed(f)) return t;
  for (uint64_t i = first; i < end; ++i) {
    const Glyph& g = table.glyphs[size_t(i)];
    // A target carries a single block key, so one glyph from another block, or one without a
    // position, rejects the whole range.
    if (g.block != f.block || !placed(g)) return t;
  }
  // The span is written as begin to end in content order, so a last glyph that lies ahead of the
  // first cannot be expressed. Equal positions pass, which lets a one-glyph range through.
  if (position(l) < position(f)) return t;
  t.key = block_key(table, f.block);
  if (t.key.empty()) return t;
  t.ok = true;
  t.show_op = f.op;
  t.element = f.element;
  t.byte_begin = f.byte_offset;
  t.end_op = l.op;
  t.end_element = l.element;
  // The end is exclusive: a single glyph at byte offset 4 gives the span 4 to 5.
  t.byte_end = l.byte_offset + 1;
  return t;
}

void set_out(std::string* out, const std::string& value) {
  if (out) *out = value;
}

}  // namespace

// An empty range is an insertion point and borrows the position of a neighbouring glyph. With 10
// glyphs and first = end = 4, anchorsBack picks glyph 3 and the byte after it, otherwise glyph 4
// and the byte before it. At either end of the table only one neighbour exists, so anchorsBack has
// no say there.
VXMTextEditTarget text_replace_target(const GlyphTable& table, uint64_t first, uint64_t end, bool anchorsBack) {
  const uint64_t n = table.glyphs.size();
  if (end < first || end > n) return {};
  if (first < end) return range_target(table, first, end);
  if (n == 0) return {};
  uint64_t anchor = 0;
  bool before = false;
  if (first >= n) {
    anchor = n - 1;
    before = true;
  } else if (first == 0) {
    anchor = 0;
  } else if (anchorsBack) {
    anchor = first - 1;
    before = true;
  } else {
    anchor = first;
  }
  const Glyph& g = table.glyphs[size_t(anchor)];
  VXMTextEditTarget t;
  if (!placed(g)) return t;
  t.key = block_key(table, g.block);
  if (t.key.empty()) return t;
  t.ok = true;
  t.show_op = g.op;
  t.element = g.element;
  // Equal begin and end mark a place with nothing to remove. For an anchor at byte offset 6 both
  // are 6 when inserting before it and 7 when inserting after it.
  t.byte_begin = t.byte_end = g.byte_offset + (before ? 1 : 0);
  return t;
}

// Unlike replacing, restyling has no meaning at a bare caret, so an empty range is rejected.
VXMTextEditTarget text_restyle_target(const GlyphTable& table, uint64_t first, uint64_t end) {
  if (!(first < end) || end > table.glyphs.size()) return {};
  return range_target(table, first, end);
}

// Reads the hex digits after the first "U+" in the message, so "U+0041" yields "A". Stopping at
// eight digits keeps the value within 32 bits.
std::optional<std::string> refusal_character(const std::string& message) {
  const size_t at = message.find("U+");
  if (at == std::string::npos || at + 2 >= message.size()) return std::nullopt;
  uint32_t value = 0;
  int digits = 0;
  for (size_t i = at + 2; i < message.size() && digits < 8; ++i, ++digits) {
    const char c = message[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) break;
    value = value * 16 + uint32_t(d);
  }
  // Surrogates and values above 0x10FFFF have no valid UTF-8 form, and zero would put a NUL into
  // the string.
  if (digits == 0 || value < 1 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  std::string out;
  pdft::append_utf8(out, value);
  return out;
}

namespace {

// What a background writer would change between the two holds of the lock.
struct DocMark {
  int32_t cursor = 0;
  size_t steps = 0;
  bool operator==(const DocMark&) const = default;
};

// Reads live history, so both users call it with the hold's mutex locked.
DocMark mark_of(pdfm::Doc& doc) {
  const pdfm::History& h = pdfm::Doc::history(doc);
  return {h.cursor, h.steps.size()};
}

}  // namespace

int64_t VXMPdfModel::commitTextEditOnPageIndex(int64_t pageIndex, VXMGlyphRange glyphRange,
                                               const std::string& replacementText, std::string* refusalReason,
                                               std::string* refusalCharacter, std::string* refusalDetail) {
  // Cleared first, so that a return without a reason does not leave the text of an earlier call.
  set_out(refusalReason, "");
  set_out(refusalCharacter, "");
  set_out(refusalDetail, "");
  if (!_doc || !_hold) return 0;
  VXMTextEditTarget target;
  int32_t row = 0;
  DocMark mark;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    if (pageIndex < 0 || pageIndex >= int64_t(_bands.size())) return 0;
    row = _bands[size_t(pageIndex)].page_id;
    // The table pointer is used only within this hold; what goes on past it is the target, the row
    // and the mark.
    const vxm_pdftext::GlyphTable* table = vxm_glyphTableLocked(pageIndex);
    if (!table || table->glyphs.empty() || table->glyphs.size() < glyphRange.location + glyphRange.length) return 0;
    target = text_replace_target(*table, glyphRange.location, glyphRange.location + glyphRange.length,
                                 textEditAnchorsBack);
    mark = mark_of(*_doc);
  }
  if (!target.ok) {
    set_out(refusalReason, "selection-not-editable");
    return 2;
  }
  // Empty text over a non-empty range is not a no-op: it goes on and removes the glyphs.
  if (replacementText.empty() && glyphRange.length == 0) return 0;

  pdfw::TextReplace request;
  request.show_op = target.show_op;
  request.element = target.element;
  request.byte_begin = target.byte_begin;
  request.byte_end = target.byte_end;
  request.end_op = target.end_op;
  request.end_element = target.end_element;
  request.text = replacementText;
  // Runs with the mutex released, so the hook may change the document, which the mark comparison
  // below then detects.
  if (vxm_textEditBetweenHolds) vxm_textEditBetweenHolds();
  pdfw::WbResult result;
  {
    VXMPerfScope scope("text commit: replace_text");
    std::snprintf(scope.detailBuffer(), VXMPerfScope::kDetailCapacity, "page %ld, %zu byte", long(pageIndex),
                  replacementText.size());
    std::lock_guard<std::mutex> lock(_hold->mutex);
    // The page may have changed since the target was read (a background
    // writer between the two holds): the positions would be stale.
    if (!(mark_of(*_doc) == mark)) {
      set_out(refusalReason, "stale-selection");
      return 2;
    }
    result = pdfw::replace_text(*_doc, row, target.key, request);
  }
  if (!result.ok) {
    const char* kind = pdfw::wb_kind_name(result.kind);
    set_out(refusalReason, kind);
    set_out(refusalCharacter, refusal_character(result.message).value_or(""));
    // The message is the kind's name, ": " and the detail.
    const std::string prefix = std::string(kind) + ": ";
    // The prefix is cut only when the message starts with it: kind "k" and message "k: no glyph"
    // leave "no glyph". Any other message is passed on whole.
    set_out(refusalDetail, result.message.rfind(prefix, 0) == 0 ? result.message.substr(prefix.size()) : result.message);
    tolvendi::ALog.log_warn(std::string("[pdf] replace_text refused: ") + kind + " \u2014 " + result.message);
    return 2;
  }
  std::string label = result.label;
  // Folds the newest history step into the one before it, so two steps must exist. If the merge
  // does not happen, the edit still stands and keeps its own label.
  if (textEditCoalescesWithPreviousStep) {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const std::string wanted = textEditCoalescedLabel.empty() ? result.label : textEditCoalescedLabel;
    pdfm::History& h = pdfm::Doc::history(*_doc);
    if (h.steps.size() >= 2 && h.merge_top(2, wanted)) label = wanted;
  }
  if (_wb) {
    VXMPerfScope scope("text commit: wb reconcile");
    vxm_reconcileCurrentContentPages();
  }
  {
    VXMPerfScope scope("text commit: invalidate + reproject");
    vxm_invalidateAfterContentStep();
  }
  if (onModelChanged) {
    VXMPerfScope scope("text commit: host resync (onModelChanged)");
    onModelChanged(label, false);
  }
  return 1;
}

int64_t VXMPdfModel::insertTextOnPageIndex(int64_t pageIndex, double worldX, double worldY, const std::string& text,
                                           double sizeInPt, std::string* refusalReason,
                                           std::string* refusalCharacter) {
  set_out(refusalReason, "");
  set_out(refusalCharacter, "");
  if (!_doc || !_hold || text.empty()) return 0;
  pdfw::WbResult result;
  {
    // Converting the point and inserting share one hold, so no mark is needed here.
    std::lock_guard<std::mutex> lock(_hold->mutex);
    double ux = 0, uy = 0;
    // The range check comes first because the conversion and the later _bands lookup both rely on
    // a valid index.
    if (pageIndex < 0 || pageIndex >= int64_t(_bands.size()) ||
        !vxm_worldToUserLocked(pageIndex, worldX, worldY, &ux, &uy))
      return 0;
    pdfw::InsertTextSpec spec;
    spec.text = text;
    spec.size = sizeInPt;
    spec.colour.kind = colr::ColorKind::DeviceGray;
    // Zero in DeviceGray is black.
    spec.colour.components = {0};
    spec.x = ux;
    spec.y = uy;
    result = pdfw::insert_text_object(*_doc, _bands[size_t(pageIndex)].page_id, spec);
  }
  if (!result.ok) {
    set_out(refusalReason, pdfw::wb_kind_name(result.kind));
    set_out(refusalCharacter, refusal_character(result.message).value_or(""));
    return 2;
  }
  vxm_reconcileCurrentContentPages();
  vxm_invalidateAfterContentStep();
  if (onModelChanged) onModelChanged(result.label, false);
  return 1;
}

int64_t VXMPdfModel::restyleTextSelectionSetSize(bool setSize, double sizePt, bool setColor, double red,
                                                 double green, double blue, std::string* refusalReason) {
  colr::ColorSpec fill;
  fill.kind = colr::ColorKind::DeviceRGB;
  fill.components = {red, green, blue};
  // A null fill means the colour stays as it is; the red, green and blue values are then ignored.
  return vxm_restyleTextSelectionSetSize(setSize, sizePt, setColor ? &fill : nullptr, nullptr, refusalReason);
}

int64_t VXMPdfModel::restyleTextSelectionSetFace(const std::string& face, std::string* refusalReason) {
  return vxm_restyleTextSelectionSetSize(false, 0, nullptr, &face, refusalReason);
}

// Works on the selection if there is one, otherwise on the word at the caret. With no size, fill
// or non-empty face to set, it returns 0 and gives no reason.
int64_t VXMPdfModel::vxm_restyleTextSelectionSetSize(bool setSize, double sizePt, const colr::ColorSpec* fill,
                                                     const std::string* face, std::string* refusalReason) {
  set_out(refusalReason, "");
  const bool setFace = face && !face->empty();
  if (!_doc || !_hold || (!setSize && !fill && !setFace)) return 0;
  const bool selection = hasTextSelection();
  int64_t band = 0;
  VXMGlyphRange range;
  if (selection) {
    // The request addresses one block on one page, so a selection across pages is refused.
    if (textSelectionFirstPage() != textSelectionLastPage()) {
      set_out(refusalReason, "selection-not-editable");
      return 2;
    }
    band = textSelectionPageIndex();
    range = textSelectionGlyphRange();
  } else {
    if (textCaretIndex() < 0) {
      set_out(refusalReason, "no-text-marked");
      return 0;
    }
    band = textCaretPageIndex();
    range = vxm_wordRangeAtCaret();
  }
  if (range.length == 0) {
    set_out(refusalReason, "no-text-marked");
    return 0;
  }
  // Read before the edit, because the caret is put back from these values afterwards.
  const int64_t caretBand = textCaretPageIndex(), caretIndex = textCaretIndex();
  VXMTextEditTarget target;
  int32_t row = 0;
  DocMark mark;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    if (band < 0 || band >= int64_t(_bands.size())) {
      set_out(refusalReason, "no-text-marked");
      return 0;
    }
    row = _bands[size_t(band)].page_id;
    const vxm_pdftext::GlyphTable* table = vxm_glyphTableLocked(band);
    if (!table || table->glyphs.empty()) {
      set_out(refusalReason, "page-has-no-text");
      return 0;
    }
    // The range was taken before the lock, so it is checked against the table as it is now.
    if (table->glyphs.size() < range.location + range.length) {
      set_out(refusalReason, "stale-selection");
      return 0;
    }
    target = text_restyle_target(*table, range.location, range.location + range.length);
    mark = mark_of(*_doc);
  }
  if (!target.ok) {
    set_out(refusalReason, "selection-not-editable");
    return 2;
  }
  pdfw::TextRestyle request;
  request.first_op = target.show_op;
  request.first_element = target.element;
  request.start_byte = target.byte_begin;
  request.end_byte = target.byte_end;
  request.last_op = target.end_op;
  request.last_element = target.end_element;
  request.set_size = setSize;
  request.size = sizePt;
  request.set_fill = fill != nullptr;
  if (fill) request.fill = *fill;
  request.set_face = setFace;
  if (setFace) request.face_key = *face;
  if (vxm_textEditBetweenHolds) vxm_textEditBetweenHolds();
  pdfw::WbResult result;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    if (!(mark_of(*_doc) == mark)) {
      set_out(refusalReason, "stale-selection");
      return 2;
    }
    result = pdfw::restyle_text(*_doc, row, target.key, request);
  }
  if (!result.ok) {
    // The full message is preferred here, with the kind's name as fallback, whereas a text commit
    // reports kind and detail separately.
    set_out(refusalReason, result.message.empty() ? pdfw::wb_kind_name(result.kind) : result.message);
    return 2;
  }
  vxm_reconcileCurrentContentPages();
  vxm_invalidateAfterContentStep();
  // The selection or caret is set again after the invalidation and before the host callback, so
  // the callback runs with it already restored.
  if (selection)
    setTextSelectionPageIndex(band, range);
  else
    setTextCaretPageIndex(caretBand, caretIndex);
  if (onModelChanged) onModelChanged(result.label, false);
  return 1;
}
