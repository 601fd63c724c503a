// The text of a PDF form field while it is typed into on the canvas: its
// value with a caret and a selection, edited as a viewer's field is (a
// field that takes the focus holds its value selected, so typing replaces
// it; the arrows, Home and End move the caret, Shift extends the
// selection), and the scroll that keeps the caret inside a field too
// narrow for its text. Offsets are bytes of the UTF-8 text, always on
// grapheme boundaries. Plain C++, no widget.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct VXMPdfFieldEdit {
  std::string text;
  size_t caret = 0, anchor = 0;

  // The value, all of it selected (the caret at its end).
  static VXMPdfFieldEdit selecting(std::string value);
  bool hasSelection() const { return caret != anchor; }
  size_t selectionStart() const { return caret < anchor ? caret : anchor; }
  size_t selectionEnd() const { return caret < anchor ? anchor : caret; }

  void selectAll();
  // Typing: the selection (or nothing, at the caret) becomes `typed`.
  void replaceSelection(std::string_view typed);
  // Delete (backward) and Forward Delete: the selection, else one grapheme.
  void erase(bool forward);
  // One grapheme left (-1) or right (+1); without `extend` a selection
  // collapses to that side first.
  void moveBy(int direction, bool extend);
  // To the start (false) or the end (true) of the text.
  void moveToEnd(bool end, bool extend);
};

// The scroll (world units the text is moved left) that keeps the caret, at
// `caretX` from the text's start, inside a field showing `inner` units of a
// text `textWidth` long: no scroll while the text fits; otherwise the
// smallest change of `scroll` that brings the caret in view, never past
// either end of the text.
double vxmPdfFieldScroll(double scroll, double caretX, double textWidth, double inner);
