// The PDF text box typed on the canvas, without a widget: its colour texts,
// the wrapping of its lines, and where the caret goes. The buffer is UTF-8;
// indices are byte offsets that lie on grapheme cluster boundaries (a
// composed character sequence is one step of the caret). The box has an
// inset of 2 world units on the left and top and wraps at its width less 4.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// "#RRGGBB" (a "#" and at least six more characters, the first six read)
// or "#RGB" (a "#" and three to five more, the first three read, each
// doubled) as an opaque ARGB colour; anything else, or a non-hex digit among
// those read, gives the fallback.
uint32_t parse_hex_argb(std::string_view utf8, uint32_t fallback);

// The advance of one code point in the box's font (world units). A run's
// width is the sum of its code points' advances taken in order, as the font
// measures text, so each line is measured once, in one pass.
using VXMTextBoxAdvance = std::function<double(uint32_t codePoint)>;

// One laid-out line: its first byte in the buffer, its length (the space
// or newline that ends it excluded), its text, and its caret stops (buffer
// indices: the start, then one after each grapheme cluster) with the
// advance from the start to each.
struct TextBoxLine {
  int64_t start = 0;
  int64_t length = 0;
  std::string text;
  std::vector<int64_t> stops;
  std::vector<double> stopX;
};

// Appends the line [start, end) of the buffer.
void append_text_box_line(std::vector<TextBoxLine>& lines, const std::string& buffer, int64_t start, int64_t end,
                          const VXMTextBoxAdvance& advance);
// The lines of the buffer wrapped at max(boxWidth - 4, 1): paragraphs end at
// "\n", lines break after the last space (U+0020) that keeps the line within
// the limit, and a line always holds at least one word. An empty buffer
// gives one empty line; a final "\n" an empty last line.
std::vector<TextBoxLine> vxmTextBoxLayout(const std::string& buffer, double boxWidth, const VXMTextBoxAdvance& advance);

// The line holding an index (the first whose end reaches it, else the last)
// and the last stop at or before it (the first stop when none).
void text_box_locate_index(const std::vector<TextBoxLine>& lines, int64_t index, size_t* line, size_t* stop);
// The index nearest a point given relative to the box's top-left corner,
// with the line height `leading`.
int64_t vxmTextBoxIndexAtPoint(const std::vector<TextBoxLine>& lines, double x, double y, double leading,
                               int64_t bufferLength);
// One line up (delta -1) or down (+1): before the first line 0, past the
// last the buffer's length, else the stop nearest in x on the target line.
int64_t vxmTextBoxVertical(const std::vector<TextBoxLine>& lines, int64_t index, int delta, int64_t bufferLength);

// The selected range (location, length) of a caret and an anchor (-1: none).
struct VXMTextRange {
  int64_t location = 0, length = 0;
  int64_t end() const { return location + length; }
  bool operator==(const VXMTextRange&) const = default;
};
VXMTextRange vxmTextBoxSelection(int64_t caret, int64_t anchor, int64_t bufferLength);
// The word (or run of spaces, or of other characters) at an index; a
// double click just after a word takes the word.
VXMTextRange vxmTextBoxWordAt(const std::string& buffer, int64_t index);
// The paragraph holding the index, its newline left out.
VXMTextRange vxmTextBoxParagraphAt(const std::string& buffer, int64_t index);
// One step from the index: a grapheme cluster, or with `word` to the next
// word's end (right) or the previous word's start (left).
int64_t vxmTextBoxStep(const std::string& buffer, int64_t index, bool right, bool word);

// The font request a family name makes: weight 700 when the lower-cased
// name holds "bold", "black", "heavy" or "semibold", else 400; italic when
// it holds "italic" or "oblique"; and the fallback pair tried when nothing
// is installed by that name ("Times New Roman" / "Times", "Courier New" /
// "Courier", else "Helvetica" / "Arial").
struct VXMTextBoxFontRequest {
  int weight = 400;
  bool italic = false;
  std::string fallback1, fallback2;
};
VXMTextBoxFontRequest vxmTextBoxFontRequest(std::string_view family);
// The line height of a font size (a size of 0 or less counts as 12).
double vxmTextBoxLeading(double fontSize);
