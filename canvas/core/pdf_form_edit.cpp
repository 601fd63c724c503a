/*
 * Edits a string through two byte offsets, caret and anchor, which are equal when nothing is
 * selected. Steps look up grapheme boundaries computed afresh from the current text, so no cached
 * list can go stale, and erasing selects a grapheme and then replaces the selection with nothing.
 */
#include "canvas/core/pdf_form_edit.h"

#include <algorithm>
#include <vector>

#include "scene/text/shaper.h"

namespace {

std::vector<size_t> field_edit_boundaries(const std::string& text) {
  std::vector<size_t> b = svgscene::grapheme_boundaries(text.data(), text.size());
  // Both ends are forced into the list, so it is never empty; empty text gives just 0.
  if (b.empty() || b.front() != 0) b.insert(b.begin(), 0);
  if (b.back() != text.size()) b.push_back(text.size());
  return b;
}

// The boundary before (direction -1) or after (+1) the offset.
size_t field_edit_step(const std::string& text, size_t at, int direction) {
  const std::vector<size_t> b = field_edit_boundaries(text);
  if (direction < 0) {
    // lower_bound here and upper_bound below make the step strict. With boundaries 0, 1, 3, going
    // back from 3 gives 1 and going forward from 1 gives 3.
    auto it = std::lower_bound(b.begin(), b.end(), at);
    return it == b.begin() ? 0 : *std::prev(it);
  }
  auto it = std::upper_bound(b.begin(), b.end(), at);
  return it == b.end() ? text.size() : *it;
}

}  // namespace

VXMPdfFieldEdit VXMPdfFieldEdit::selecting(std::string value) {
  VXMPdfFieldEdit e;
  e.text = std::move(value);
  e.selectAll();
  return e;
}

void VXMPdfFieldEdit::selectAll() {
  anchor = 0;
  caret = text.size();
}

void VXMPdfFieldEdit::replaceSelection(std::string_view typed) {
  const size_t from = selectionStart(), to = selectionEnd();
  text.replace(from, to - from, typed);
  caret = anchor = from + typed.size();
}

void VXMPdfFieldEdit::erase(bool forward) {
  if (!hasSelection()) {
    const size_t other = field_edit_step(text, caret, forward ? 1 : -1);
    // At either end of the text the step returns the caret itself, and there is nothing to erase.
    if (other == caret) return;
    anchor = other;
  }
  replaceSelection({});
}

void VXMPdfFieldEdit::moveBy(int direction, bool extend) {
  if (!extend && hasSelection()) {
    caret = anchor = direction < 0 ? selectionStart() : selectionEnd();
    return;
  }
  caret = field_edit_step(text, caret, direction);
  if (!extend) anchor = caret;
}

void VXMPdfFieldEdit::moveToEnd(bool end, bool extend) {
  caret = end ? text.size() : 0;
  if (!extend) anchor = caret;
}

double vxmPdfFieldScroll(double scroll, double caretX, double textWidth, double inner) {
  // The negated tests also send a NaN width to 0, and past them the clamp's upper limit is
  // positive. With inner 100, width 250 and scroll 0, a caret at 130 scrolls to 30.
  if (!(textWidth > inner) || !(inner > 0)) return 0;
  if (caretX - scroll > inner) scroll = caretX - inner;
  if (caretX - scroll < 0) scroll = caretX;
  return std::clamp(scroll, 0.0, textWidth - inner);
}
