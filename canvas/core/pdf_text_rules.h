// The rules of the PDF text tools on the canvas that need no widget: how a
// multi-click selection grows by whole units, the left and right arrows over
// a page's glyphs, when typing steps merge into one, the markup tools' kinds
// and colours, and the texts of their alerts. Glyph positions are (page,
// glyph) pairs of the model's glyph tables; -1 means none.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/geometry.h"

namespace gfx {
class Canvas;
class Paint;
}  // namespace gfx

namespace gfx {
class Path;
}

// Where a text gesture is anchored and where its moving end is.
// granularity: 0 glyph, 1 word, 3 block, 4 paragraph; anchorLo and
// anchorHi bound the unit first clicked.
struct VXMPdfTextGesture {
  int64_t page = -1, anchor = -1;
  int64_t focusPage = -1, focus = -1;
  int64_t anchorLo = -1, anchorHi = -1;
  int64_t granularity = 0;
};

// Moves the focus by whole units: `unitLocation`/`unitLength` is the unit
// (of the gesture's granularity) holding the glyph the pointer is at on
// `page`. The unit first clicked stays selected whichever way the drag goes.
// Nothing for granularity 0, an empty unit or a gesture without its unit.
void vxmPdfExtendByUnit(VXMPdfTextGesture& g, int64_t page, uint64_t unitLocation, uint64_t unitLength);

// The left and right arrows over one page's glyphs. The state is the
// model's selection [selStart, selEnd) on selPage, else its caret; the
// keyboard's own anchor and focus are kept while they still describe it.
struct VXMPdfArrowState {
  bool hasSelection = false;
  int64_t selPage = -1;
  int64_t selStart = 0, selEnd = 0;
  int64_t caretPage = -1, caret = -1;  // caret -1: none
  int64_t glyphCount = 0;              // of the page the state is on
  int64_t navPage = -1, navAnchor = -1, navFocus = -1;
};
struct VXMPdfArrowResult {
  bool handled = false;
  int64_t page = -1;
  // The new state: a selection [selStart, selEnd) or a caret (-1: none).
  bool selection = false;
  int64_t selStart = 0, selEnd = 0;
  int64_t caret = -1;
  int64_t navAnchor = -1, navFocus = -1;
};
// wordCaret(page, from, direction) answers the next word boundary.
VXMPdfArrowResult vxmPdfTextArrow(const VXMPdfArrowState& state, bool right, bool shift, bool option,
                                  const std::function<int64_t(int64_t, int64_t, int64_t)>& wordCaret);

// The keys that move the caret through the text of the page being edited,
// never to another page: Home and End to the ends of the caret's line,
// Ctrl+Home and Ctrl+End to the ends of its text block, Up and Down to the
// line before or after, at the glyph nearest the caret's place along the
// lines (so also on turned pages); Up on the first line goes to the start of
// the text, Down on the last to its end. Shift extends the selection from its
// anchor (as the arrows do); without it a selection collapses first, to its
// start for Home and Up, to its end for End and Down.
enum class VXMPdfCaretKey { lineStart, lineEnd, blockStart, blockEnd, lineUp, lineDown };
// What the rule reads of the page: [location, length) of the line and of
// the block holding a glyph, and a glyph's box in world space.
struct VXMPdfCaretText {
  std::function<std::pair<int64_t, int64_t>(int64_t glyph)> line, block;
  std::function<gfx::Rect(int64_t glyph)> glyphBox;
};
struct VXMPdfCaretKeyResult {
  VXMPdfArrowResult move;
  // The caret lands after the last glyph of a line: typing goes on there
  // (the edit anchors to the glyph before it).
  bool atLineEnd = false;
};
// `anchoredBack`: the caret stands after the glyph before it (a caret at a
// line's end), which names the line it is on.
VXMPdfCaretKeyResult vxmPdfCaretKeyMove(const VXMPdfArrowState& state, VXMPdfCaretKey key, bool shift,
                                        bool anchoredBack, const VXMPdfCaretText& text);

// Keystrokes merge into the running typing step when the run is live and
// at most 2 seconds passed since its last step.
constexpr double kVXMPdfTypingRunPause = 2.0;
bool vxmPdfTypingStepMerges(bool runLive, double lastStepAt, double now);
constexpr const char* kVXMPdfTypingLabel = "Typing";

// The text markup tools: kind (0 highlight, 1 strike-out, 2 underline),
// colour (0..1) and title; "pdfhighlight" and any other id are highlights.
struct VXMPdfMarkupStyle {
  int64_t kind = 0;
  double red = 1, green = 1, blue = 0;
  const char* title = "Highlight Text";
};
VXMPdfMarkupStyle vxmPdfMarkupStyleForTool(std::string_view tool);

// Alert texts of the markup tools.
std::string vxmPdfNoTextOnPageTitle(std::string_view tool);
extern const char* const kVXMPdfNoTextOnPageMessage;
std::string vxmPdfNoTextHereTitle(std::string_view tool);
extern const char* const kVXMPdfNoTextHereMessage;
std::string vxmPdfCannotMarkTitle(std::string_view tool);
constexpr const char* kVXMPdfCannotMarkFallback = "This text cannot be marked.";

// The user's message for a refused insertion or edit of page text: the
// model's reason word, the character it named ("" when none) and, for an
// edit, the content editor's detail (its message after the reason word; ""
// when none), which decides among the messages of a reason: each says why
// the page refused and what to do instead.
std::string vxmPdfInsertRefusalMessage(std::string_view reason, std::string_view character);
std::string vxmPdfEditRefusalMessage(std::string_view reason, std::string_view character,
                                     std::string_view detail = {});

// A typed key's text is typing when it is not empty and its first code
// point is neither a control character (below 32 or 127) nor a function
// key's private code (U+F700 ... U+F8FF).
bool vxmPdfIsTypedText(std::string_view utf8);
// The text without its last grapheme cluster (empty stays empty).
std::string vxmDropLastGrapheme(const std::string& utf8);

// Find hits as few rectangles with the same union: hits on one line (the
// same top and bottom) that touch or overlap become one rectangle, so a frame
// of many hits hands the renderer fewer edges. Empty, reversed and
// non-finite rectangles are kept as they are. The order is not kept.
std::vector<gfx::Rect> vxmPdfJoinLineRects(const std::vector<gfx::Rect>& rects);

// The dashes of an outline made of lines along the axes (a dashed
// rectangle) as the boxes a butt-capped, mitred stroke of half width `h`
// covers: each line widened by `h` on both sides and lengthened by `h` where
// it meets the next line of its dash. Filled together (winding), they draw
// the stroke, at a fraction of its cost. Empty when a piece of the outline
// is not such a line.
std::vector<gfx::Rect> vxmPdfDashBoxes(const gfx::Path& dashed, double h);

// Dash boxes of the rectangle `outlined` (vxmPdfDashBoxes of its outline,
// half width `h`) filled with `paint` side by side: the top and bottom rows
// (each with the corners' pieces) and the left and right columns. A fill's
// cost follows the area its shape spans, so four thin fills cost far less
// than one fill spanning the whole frame. Pieces of one dash stay in one
// fill, so no pixel is blended twice; an outline shorter than two dash
// periods (`period`) on a side is filled at once.
void vxmPdfFillDashBoxes(gfx::Canvas* c, const std::vector<gfx::Rect>& boxes, const gfx::Rect& outlined, double h,
                         double period, const gfx::Paint& paint);
// The boxes of each of those fills: top, bottom, left, right.
std::array<std::vector<gfx::Rect>, 4> vxmPdfDashBoxSides(const std::vector<gfx::Rect>& boxes, const gfx::Rect& outlined,
                                                         double h, double period);

// Rectangles filled together (winding) with `paint`, those out of the clip
// left out: the renderer unites every rectangle of a path before it fills,
// out of view or not.
void vxmPdfFillRects(gfx::Canvas* c, const std::vector<gfx::Rect>& rects, const gfx::Paint& paint);
// The rectangles whose device box under M reaches into `clip` (device
// pixels); all of them when M is not finite.
std::vector<gfx::Rect> vxmPdfRectsInClip(const std::vector<gfx::Rect>& rects, const gfx::Matrix& M,
                                         const gfx::Rect& clip);
