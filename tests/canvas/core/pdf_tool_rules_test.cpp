// The PDF page tools' rules without a widget, as tables of their edge cases:
// unit extension, the arrows over a page's glyphs, typing runs, refusal
// messages, grips and the 45-degree constraint, the resize preview, text-box
// layout and caret positions, colour texts, the pen, the eraser's reach,
// signing-spot keys, links, annotation corners and the Tab hop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "canvas/core/pdf_annot_rules.h"
#include "canvas/core/pdf_object_rules.h"
#include "canvas/core/pdf_text_box.h"
#include "canvas/core/pdf_form_edit.h"
#include "canvas/core/pdf_text_rules.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/path_effects.h"
#include "gfx/surface.h"
#include "canvas/pixel_diff.h"

namespace {

// Glyph indexes are inclusive: a unit at 20 of length 5 ends at 20 + 5 - 1 = 24. When the drag
// reaches a unit before the first, the anchor jumps to the first unit's last glyph, 14, and the
// focus to the new unit's start, 2, so both units stay whole. The page decides the direction
// before the glyph index does: glyph 0 on page 2 still counts as later than glyph 10 on page 1,
// giving anchor 10 and focus 3.
TEST(PdfTextRules, UnitExtensionKeepsTheFirstUnitWhicheverWayTheDragGoes) {
  // A word [10, 14] was double-clicked on page 1.
  const VXMPdfTextGesture start{1, 10, 1, 14, 10, 14, 1};
  struct Case {
    const char* what;
    int64_t page;
    uint64_t loc, len;
    int64_t anchor, focus, focusPage;
  } cases[] = {
      {"a later word on the page", 1, 20, 5, 10, 24, 1},
      {"an earlier word on the page", 1, 2, 3, 14, 2, 1},
      {"the first word itself", 1, 10, 5, 10, 14, 1},
      {"a later page", 2, 0, 4, 10, 3, 2},
      {"an earlier page: the start of its word", 0, 7, 4, 14, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The call rewrites the gesture in place, so each row extends a fresh copy of the double
    // click. The page the gesture began on stays 1 even when the focus moves to another page.
    VXMPdfTextGesture g = start;
    vxmPdfExtendByUnit(g, c.page, c.loc, c.len);
    EXPECT_EQ(g.anchor, c.anchor);
    EXPECT_EQ(g.focus, c.focus);
    EXPECT_EQ(g.focusPage, c.focusPage);
    EXPECT_EQ(g.page, 1);
  }
  VXMPdfTextGesture glyphs = start;
  // Granularity 0 turns unit extension off. A zero length, tried next, must be caught before the
  // end is worked out, since 20 + 0 - 1 would put the focus on glyph 19, outside the unit.
  glyphs.granularity = 0;
  vxmPdfExtendByUnit(glyphs, 1, 20, 5);
  EXPECT_EQ(glyphs.focus, 14) << "a glyph gesture has no units";
  VXMPdfTextGesture empty = start;
  vxmPdfExtendByUnit(empty, 1, 20, 0);
  EXPECT_EQ(empty.focus, 14) << "an empty unit changes nothing";
}

TEST(PdfTextRules, ArrowsWalkOnePageAndCollapseOrExtendSelections) {
  // The word-boundary callback the arrows ask when Option is held: five positions onward, or five
  // back but not below 0. From caret 4 going right it answers 9, which is the position the
  // Option+Right row expects.
  const auto word = [](int64_t, int64_t from, int64_t dir) { return dir > 0 ? from + 5 : std::max<int64_t>(from - 5, 0); };
  VXMPdfArrowState caretAt = {};
  caretAt.caretPage = 0, caretAt.glyphCount = 20;
  // Carets sit between glyphs, so 20 glyphs give positions 0 to 20, and a selection from 4 to 5
  // holds one glyph. A caretAfter of -1 marks rows that end in a selection, where the caret is not
  // compared; rows that end in a caret leave selStart and selEnd unchecked in the same way.
  struct Case {
    const char* what;
    int64_t caret;
    bool hasSelection;
    int64_t s, e;
    bool right, shift, option;
    bool selection;
    int64_t caretAfter, selStart, selEnd;
  } cases[] = {
      {"Left from 0 stays at 0", 0, false, 0, 0, false, false, false, false, 0, 0, 0},
      {"Right steps one glyph", 4, false, 0, 0, true, false, false, false, 5, 0, 0},
      {"Shift+Right at the last position stays a caret", 20, false, 0, 0, true, true, false, false, 20, 0, 0},
      {"Shift+Right from a caret selects", 4, false, 0, 0, true, true, false, true, -1, 4, 5},
      {"Option+Right goes to the word boundary", 4, false, 0, 0, true, false, true, false, 9, 0, 0},
      {"Left collapses a selection to its start", -1, true, 3, 8, false, false, false, false, 3, 0, 0},
      {"Right collapses it to its end", -1, true, 3, 8, true, false, false, false, 8, 0, 0},
      {"Shift+Left shrinks from the focus", -1, true, 3, 8, false, true, false, true, -1, 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VXMPdfArrowState st = caretAt;
    st.caret = c.caret;
    st.hasSelection = c.hasSelection;
    st.selPage = c.hasSelection ? 0 : -1;
    st.selStart = c.s, st.selEnd = c.e;
    const VXMPdfArrowResult r = vxmPdfTextArrow(st, c.right, c.shift, c.option, word);
    // A key that cannot move the caret, such as Left at 0, still counts as handled; an unhandled
    // result is kept for states with nothing to walk, as at the end of this test.
    ASSERT_TRUE(r.handled);
    EXPECT_EQ(r.selection, c.selection);
    if (c.selection) {
      EXPECT_EQ(r.selStart, c.selStart);
      EXPECT_EQ(r.selEnd, c.selEnd);
    } else {
      EXPECT_EQ(r.caret, c.caretAfter);
    }
  }
  // Shift+Left, then Shift+Right back to the anchor leaves a caret.
  VXMPdfArrowState st = caretAt;
  st.caret = 6;
  // From caret 6 this selects 5 to 6, with the anchor at 6 and the focus at 5.
  VXMPdfArrowResult a = vxmPdfTextArrow(st, false, true, false, word);
  ASSERT_TRUE(a.selection);
  // The state is rebuilt with the anchor and focus the first key returned, because the range 5 to
  // 6 alone does not tell which end moves. Without them the end would move, as in the row where 3
  // to 8 shrinks to 3 to 7, and Shift+Right would grow the selection to 7 instead of closing it at
  // 6.
  st = caretAt;
  st.hasSelection = true, st.selPage = 0, st.selStart = a.selStart, st.selEnd = a.selEnd;
  st.navPage = 0, st.navAnchor = a.navAnchor, st.navFocus = a.navFocus;
  const VXMPdfArrowResult b = vxmPdfTextArrow(st, true, true, false, word);
  EXPECT_FALSE(b.selection);
  EXPECT_EQ(b.caret, 6);
  // Nothing to walk: no caret, or a page without glyphs.
  st = caretAt;
  EXPECT_FALSE(vxmPdfTextArrow(st, true, false, false, word).handled);
  st.caret = 0, st.glyphCount = 0;
  EXPECT_FALSE(vxmPdfTextArrow(st, true, false, false, word).handled);
}

// Three lines of one block: "abcd" (glyphs 0-3), "efghij" (4-9), "kl" (10-11),
// each glyph 10 wide, the lines 20 apart. Turned by a quarter turn the lines
// run down the world and follow each other leftwards: the keys land on the
// same glyphs.
TEST(PdfTextRules, CaretKeysStayInTheTextBeingEdited) {
  const std::vector<std::pair<int64_t, int64_t>> lines = {{0, 4}, {4, 6}, {10, 2}};
  // Maps a glyph to its line as a first glyph and a count, so glyph 7 gives {4, 6}. A glyph in
  // none of the lines, such as position 12 after the last one, gives an empty line {0, 0}.
  auto lineOf = [lines](int64_t g) {
    for (const auto& l : lines)
      if (g >= l.first && g < l.first + l.second) return l;
    return std::pair<int64_t, int64_t>{0, 0};
  };
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned page" : "upright page");
    VXMPdfCaretText text;
    text.line = lineOf;
    text.block = [](int64_t) { return std::pair<int64_t, int64_t>{0, 12}; };
    // Glyph 6 is the third of its line, so along is 20 and across is 20. Upright its box is at
    // (20, 20), 10 wide and 12 high; turned it is at (-32, 20), 12 wide and 10 high. The extra -12
    // puts the turned box's right edge at -across, so the lines follow each other leftwards
    // without overlapping.
    text.glyphBox = [lineOf, turned](int64_t g) {
      const auto [loc, len] = lineOf(g);
      const double along = double(g - loc) * 10, across = loc == 0 ? 0 : loc == 4 ? 20 : 40;
      return turned ? gfx::Rect::XYWH(-across - 12, along, 12, 10) : gfx::Rect::XYWH(along, across, 10, 12);
    };
    // Position 10 is both the end of the second line and the start of the third, and the back flag
    // says which is meant. With it set, Home goes to 4; without it, Home stays at 10. The result's
    // atLineEnd carries the same distinction on to the next key. Moving down keeps the distance
    // along the line: the end of "abcd" is 40 along, which is position 4 + 4 = 8 below, while 50
    // along is past the 20 of "kl" and lands at its end, 12.
    const struct {
      const char* what;
      int64_t caret;
      bool back;
      VXMPdfCaretKey key;
      int64_t to;
      bool atEnd;
    } cases[] = {
        {"End goes to the line's end", 5, false, VXMPdfCaretKey::lineEnd, 10, true},
        {"End at a line's end stays there", 10, true, VXMPdfCaretKey::lineEnd, 10, true},
        {"Home from the line's end goes to its start", 10, true, VXMPdfCaretKey::lineStart, 4, false},
        {"Home at the start of the next line stays", 10, false, VXMPdfCaretKey::lineStart, 10, false},
        {"Ctrl+End goes to the block's end", 1, false, VXMPdfCaretKey::blockEnd, 12, true},
        {"Ctrl+Home to its start", 11, false, VXMPdfCaretKey::blockStart, 0, false},
        {"Down keeps the place along the line", 2, false, VXMPdfCaretKey::lineDown, 6, false},
        {"Down from a line's end lands at the next one's place", 4, true, VXMPdfCaretKey::lineDown, 8, false},
        {"Down past a short line's end lands at its end", 9, false, VXMPdfCaretKey::lineDown, 12, true},
        {"Up from the middle", 7, false, VXMPdfCaretKey::lineUp, 3, false},
        {"Up on the first line goes to the text's start", 2, false, VXMPdfCaretKey::lineUp, 0, false},
        {"Down on the last line goes to the text's end", 11, false, VXMPdfCaretKey::lineDown, 12, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      VXMPdfArrowState st;
      st.caretPage = 0, st.caret = c.caret, st.glyphCount = 12;
      // The third argument is Shift, which would extend a selection instead of moving the caret.
      // The same expected positions must come out for the upright and the turned page, so up, down
      // and the line ends have to follow the direction of the glyph boxes, not the world axes.
      const VXMPdfCaretKeyResult r = vxmPdfCaretKeyMove(st, c.key, false, c.back, text);
      ASSERT_TRUE(r.move.handled);
      EXPECT_FALSE(r.move.selection);
      EXPECT_EQ(r.move.page, 0);
      EXPECT_EQ(r.move.caret, c.to);
      EXPECT_EQ(r.atLineEnd, c.atEnd);
    }
    // Shift+End selects to the line's end; End then collapses to it.
    VXMPdfArrowState st;
    st.caretPage = 0, st.caret = 6, st.glyphCount = 12;
    const VXMPdfCaretKeyResult sel = vxmPdfCaretKeyMove(st, VXMPdfCaretKey::lineEnd, true, false, text);
    ASSERT_TRUE(sel.move.selection);
    EXPECT_EQ(sel.move.selStart, 6);
    EXPECT_EQ(sel.move.selEnd, 10);
    // The state now holds the selection 6 to 10 and no caret. Home works from the line of its
    // start, glyph 6, and gives 4; taken from its end, 10, it could land on the next line.
    st = {};
    st.hasSelection = true, st.selPage = 0, st.selStart = 6, st.selEnd = 10, st.glyphCount = 12;
    EXPECT_EQ(vxmPdfCaretKeyMove(st, VXMPdfCaretKey::lineStart, false, false, text).move.caret, 4)
        << "Home from a selection goes to the start of its line";
    // No caret, or no text: nothing to move.
    st = {};
    st.glyphCount = 12;
    EXPECT_FALSE(vxmPdfCaretKeyMove(st, VXMPdfCaretKey::lineEnd, false, false, text).move.handled);
  }
}

// The arguments are whether a run may be continued, the time of the last step and the time of this
// one. The limit is inclusive: 12 - 10 = 2 seconds still merges and 2.01 does not. A false first
// argument starts a new step however short the gap.
TEST(PdfTextRules, TypingRunsMergeWithinTwoSeconds) {
  EXPECT_TRUE(vxmPdfTypingStepMerges(true, 10, 11.5));
  EXPECT_TRUE(vxmPdfTypingStepMerges(true, 10, 12));
  EXPECT_FALSE(vxmPdfTypingStepMerges(true, 10, 12.01));
  EXPECT_FALSE(vxmPdfTypingStepMerges(false, 10, 10.1));
}

TEST(PdfTextRules, MarkupToolsAndRefusalTexts) {
  EXPECT_EQ(vxmPdfMarkupStyleForTool("pdfstrikeout").kind, 1);
  EXPECT_EQ(vxmPdfMarkupStyleForTool("pdfunderline").green, 0.55);
  EXPECT_EQ(vxmPdfNoTextHereTitle("pdfhighlight"), "Highlight Text found no text here");
  EXPECT_EQ(vxmPdfNoTextOnPageTitle("pdfunderline"), "Underline Text found no text on this page");
  // The insert flag picks which of the two functions a row asks, since one reason reads
  // differently for each: font-mint-unavailable speaks of the standard font when text is added and
  // of the page's embedded fonts when it is edited. With an empty character the message must not
  // quote one, so text-unsupported turns to the general sentence, as does a reason with no text of
  // its own.
  struct Case {
    bool insert;
    const char* reason;
    const char* character;
    const char* message;
  } cases[] = {
      {true, "font-mint-unavailable", "\u03A9",
       "\u201C\u03A9\u201D isn\u2019t in the standard font this editor can add to a PDF. Latin text works; this "
       "character needs font embedding, which isn\u2019t supported yet."},
      {true, "glyph-missing", "", "That character is not available in this page\u2019s embedded fonts."},
      {true, "page-invalid", "x", "Text can\u2019t be added to this page \u2014 save the file first, then reopen it."},
      {true, "", "", "Text can\u2019t be added here."},
      {false, "font-mint-unavailable", "\u00E9", "The character \u201C\u00E9\u201D is not available in this page\u2019s embedded fonts."},
      {false, "selection-not-editable", "",
       "This selection can\u2019t be edited here \u2014 it spans text the editor can\u2019t rewrite."},
      {false, "text-unsupported", "x", "The character \u201Cx\u201D is not available in this page\u2019s embedded fonts."},
      {false, "text-unsupported", "", "This text can\u2019t be edited here."},
      {false, "other", "", "This text can\u2019t be edited here."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.insert ? vxmPdfInsertRefusalMessage(c.reason, c.character)
                       : vxmPdfEditRefusalMessage(c.reason, c.character),
              c.message)
        << c.reason << " / " << c.character;
  // Key events can carry text that nobody typed: Escape and Delete arrive as control characters,
  // and macOS reports function keys as private-use code points, U+F704 among them. These must be
  // turned away, or they would end up in the page's text.
  EXPECT_FALSE(vxmPdfIsTypedText(""));
  EXPECT_FALSE(vxmPdfIsTypedText("\x1b"));
  EXPECT_FALSE(vxmPdfIsTypedText("\x7f"));
  EXPECT_FALSE(vxmPdfIsTypedText("\uF704")) << "a function key";
  EXPECT_TRUE(vxmPdfIsTypedText("\u00E9"));
  // The emoji is four UTF-8 bytes and the accented letter is two code points. Dropping a byte
  // would leave broken text, and dropping a code point would leave "ae", so the cut has to fall on
  // a grapheme boundary.
  EXPECT_EQ(vxmDropLastGrapheme("ab\U0001F600"), "ab") << "an emoji is one step";
  EXPECT_EQ(vxmDropLastGrapheme("ae\u0301"), "a") << "a letter with its combining accent";
}

TEST(PdfObjectRules, GripsDeviceBoundsAndTheFortyFiveDegreeConstraint) {
  std::string grip;
  struct Case {
    double x, y;
    const char* grip;
  } cases[] = {{0, 0, "nw"},   {50, -6, "n"},  {100, 0, "ne"}, {-6.5, 25, "w"}, {106, 25, "e"},
               {0, 50, "sw"},  {50, 50, "s"},  {100, 56, "se"}, {50, 25, nullptr}, {107, 25, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // The eight grips sit on the corners and the middles of the sides, with a reach of 6.5. The
    // point (-6.5, 25) is exactly at the limit and still takes "w"; (107, 25) is 7 away and takes
    // none, like the centre.
    EXPECT_EQ(grip_hit_test(0, 0, 100, 50, &grip, c.x, c.y, 6.5), c.grip != nullptr);
    // The rows share one grip string, so its content means something just after a hit.
    if (c.grip) { EXPECT_EQ(grip, c.grip); }
  }
  EXPECT_EQ(device_bounds_of_rect(gfx::Matrix::Scale(2, 2), gfx::Rect::LTRB(1, 2, 3, 4)), gfx::Rect::LTRB(2, 4, 6, 8));
  EXPECT_EQ(device_bounds_of_rect(gfx::Matrix(), gfx::Rect::LTRB(3, 0, 1, 4)), gfx::Rect{}) << "an inverted rect";
  // The nearest multiple of 45 degrees is taken and the drag's length is kept. (10, 1) lies at
  // about 6 degrees and turns to 0, with x = hypot(10, 1), about 10.05; (10, 9) lies at about 42
  // degrees and turns to 45, where x equals y.
  const gfx::Point p = snap_to_45({0, 0}, {10, 1});
  EXPECT_NEAR(p.x, std::hypot(10, 1), 1e-9);
  EXPECT_NEAR(p.y, 0, 1e-9);
  const gfx::Point d = snap_to_45({0, 0}, {10, 9});
  EXPECT_NEAR(d.x, d.y, 1e-9);
}

TEST(PdfObjectRules, ResizePreviewKeepsTheOppositeEdgeAndTheMargins) {
  // The display rectangle lies 2 units outside the art box on each side. The preview scales the
  // art box and must carry this margin along unscaled.
  const gfx::Rect rect = gfx::Rect::LTRB(8, 18, 112, 72), art = gfx::Rect::LTRB(10, 20, 110, 70);
  // The scale is the new size over the old, and the anchor is the point that stays put. Dragging
  // "e" by 50 gives 150 / 100 = 1.5; dragging it by -300 would give a width of -200, so it stops
  // at 1 unit, a scale of 0.01. For "nw" the width is 110 and the height 40, so 1.1 and 0.8 about
  // (110, 70). A side grip ignores movement along its side: "n" drops the 5 and doubles the height
  // of 50.
  struct Case {
    const char* what;
    const char* grip;
    gfx::Point d;
    gfx::Rect artAfter;
    double sx, sy, ax, ay;
  } cases[] = {
      {"e by +50", "e", {50, 0}, gfx::Rect::LTRB(10, 20, 160, 70), 1.5, 1, 10, 20},
      {"e dragged past the left edge: 1 unit wide at the left edge", "e", {-300, 0},
       gfx::Rect::LTRB(10, 20, 11, 70), 0.01, 1, 10, 20},
      {"nw fixes the bottom-right corner", "nw", {-10, 10}, gfx::Rect::LTRB(0, 30, 110, 70), 1.1, 0.8, 110, 70},
      {"n only changes the height", "n", {5, -50}, gfx::Rect::LTRB(10, -30, 110, 70), 1, 2, 10, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VXMPdfResizePreview p;
    ASSERT_TRUE(vxmPdfObjectResizePreview(rect, art, c.grip, c.d, &p));
    EXPECT_NEAR(p.art.left, c.artAfter.left, 1e-9);
    EXPECT_NEAR(p.art.top, c.artAfter.top, 1e-9);
    EXPECT_NEAR(p.art.right, c.artAfter.right, 1e-9);
    EXPECT_NEAR(p.art.bottom, c.artAfter.bottom, 1e-9);
    EXPECT_NEAR(p.scaleX, c.sx, 1e-9);
    EXPECT_NEAR(p.scaleY, c.sy, 1e-9);
    EXPECT_EQ(p.anchorX, c.ax);
    EXPECT_EQ(p.anchorY, c.ay);
    // The margins between the art box and the display rectangle stay.
    EXPECT_NEAR(p.art.left - p.rect.left, 2, 1e-9);
    EXPECT_NEAR(p.rect.bottom - p.art.bottom, 2, 1e-9);
  }
  VXMPdfResizePreview p;
  // The scale divides by the art box's width, which is 0 here, so the call has to report failure
  // instead of a preview.
  EXPECT_FALSE(vxmPdfObjectResizePreview(rect, gfx::Rect::LTRB(10, 20, 10, 70), "e", {5, 0}, &p))
      << "an art box without width has no scale";
}

TEST(PdfObjectRules, RefusalMessagesByReasonAndVerb) {
  std::string line;
  // A reason can carry details after its name, such as "at 3" here or "q" below, and must still be
  // recognised. The verb is passed as a participle and worked into the sentence.
  EXPECT_EQ(vxmPdfObjectRefusalMessage("clip-installer at 3", "moved"),
            "This object can\u2019t be moved: it sets a clip the rest of the page paints through.");
  EXPECT_EQ(vxmPdfObjectRefusalMessage("not-selectable", "deleted"),
            "That object is no longer there \u2014 the page changed underneath. Pick it again.");
  EXPECT_EQ(vxmPdfObjectRefusalMessage("verify-failed", "reordered"),
            "This object can\u2019t change its stacking order here: somewhere else on the page it would be drawn "
            "with a different transform, colour or clip, so nothing was written.");
  // This message also needs the plain verb, "resize", beside the "resized" it was given. The
  // optional third argument receives a log line that keeps the raw reason with its details, which
  // the message leaves out.
  const std::string shared = vxmPdfObjectRefusalMessage("gstate-mismatch q", "resized", &line);
  EXPECT_NE(shared.find("can\u2019t be resized on its own"), std::string::npos);
  EXPECT_NE(shared.find("and resize them together."), std::string::npos);
  EXPECT_EQ(line, "[pdfobj] refused (resized): gstate-mismatch q");
  EXPECT_EQ(vxmPdfObjectRefusalMessage("already at the front", "reordered"),
            "This object is already in front of everything else on the page.");
  EXPECT_EQ(vxmPdfObjectRefusalMessage("", "duplicated"), "This object can\u2019t be duplicated here.");
}

// Text measured at 10 per character: positions are exact.
double pdfRulesMeasure(uint32_t) { return 10.0; }

TEST(PdfTextBox, LinesBreakAfterTheLastSpaceThatFits) {
  // At 10 per character "aa bb" takes 50 of the 54 available, and adding " cc" would need 80, so
  // the line breaks at the space between them. A word of 80 in a box of 24 has no space to break
  // at and overflows.
  struct Case {
    const char* what;
    const char* text;
    double width;
    std::vector<std::string> lines;
  } cases[] = {
      {"the first two words fit", "aa bb cc", 54, {"aa bb", "cc"}},
      {"a word wider than the box stays whole", "abcdefgh", 24, {"abcdefgh"}},
      {"an empty buffer is one empty line", "", 100, {""}},
      {"a final newline gives an empty last line", "ab\n", 100, {"ab", ""}},
      {"other spaces stay in the line", "a  b", 100, {"a  b"}},
      {"one word per line", "aa bb cc dd", 24, {"aa", "bb", "cc", "dd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TextBoxLine> lines = vxmTextBoxLayout(c.text, c.width, pdfRulesMeasure);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].text, c.lines[i]);
  }
  const std::vector<TextBoxLine> two = vxmTextBoxLayout("aa bb cc", 54, pdfRulesMeasure);
  EXPECT_EQ(two[1].start, 6) << "the space at the break belongs to neither line";
  // Stops are the caret indexes of a line, one more than its characters: five characters give 0 to
  // 5, the last at x = 5 * 10 = 50. Index 5 lies before the dropped space and 6 starts the next
  // line, so no caret index appears on both lines.
  EXPECT_EQ(two[0].stops, (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(two[0].stopX.back(), 50);
}

TEST(PdfTextBox, CaretPositionsAndUnits) {
  // The lines are "ab cd", from 0, and "ef", from 6 after the newline, and the text's length is 8.
  const std::string text = "ab cd\nef";
  const std::vector<TextBoxLine> lines = vxmTextBoxLayout(text, 200, pdfRulesMeasure);
  ASSERT_EQ(lines.size(), 2u);
  const int64_t L = int64_t(text.size());
  EXPECT_EQ(vxmTextBoxVertical(lines, 3, -1, L), 0) << "Up from the first line goes to 0";
  EXPECT_EQ(vxmTextBoxVertical(lines, 7, +1, L), L) << "Down from the last line goes to the end";
  EXPECT_EQ(vxmTextBoxVertical(lines, 2, +1, L), 8) << "the nearest stop of the next line";
  // Points are measured from the box, whose text begins 2 units in. Here y is 18 below the text's
  // top, past one leading of 14.4, so the second line is meant; x = 24 is nearest to the stop at
  // 20, index 6 + 2 = 8. In the next check x = 15 is midway between the stops at 10 and 20, and
  // the earlier one wins.
  EXPECT_EQ(vxmTextBoxIndexAtPoint(lines, 2 + 24, 2 + 15 + 3, 14.4, L), 8);
  EXPECT_EQ(vxmTextBoxIndexAtPoint(lines, 2 + 15, 2, 14.4, L), 1) << "the first stop on a tie";
  // Both outputs start at 9, an index neither line has, so a call that left the line index
  // unwritten would fail the check.
  size_t li = 9, si = 9;
  text_box_locate_index(vxmTextBoxLayout("ab\n", 100, pdfRulesMeasure), 3, &li, &si);
  EXPECT_EQ(li, 1u) << "text ending in a newline puts the caret on the empty last line";
  // Ranges are a start and a length. Index 5 is the space after "hello", yet the word that ends
  // there is preferred; inside a run of spaces the whole run is taken. The paragraph's range
  // leaves out its newline.
  EXPECT_EQ(vxmTextBoxWordAt("hello world", 5), (VXMTextRange{0, 5})) << "just after a word takes the word";
  EXPECT_EQ(vxmTextBoxWordAt("a   b", 2), (VXMTextRange{1, 3})) << "a run of spaces";
  EXPECT_EQ(vxmTextBoxParagraphAt("one\ntwo\nthree", 5), (VXMTextRange{4, 3}));
  // The last two arguments are forward and by word. Forward stops at the end of the word, 2, not
  // at the start of the next; backward from 5 stops at the word's start, 3.
  EXPECT_EQ(vxmTextBoxStep("ab cd", 0, true, true), 2);
  EXPECT_EQ(vxmTextBoxStep("ab cd", 5, false, true), 3);
  // Indexes count UTF-8 bytes: the text is 5 bytes long, and one step back crosses the emoji's
  // four at once to 1.
  const std::string emoji = "a\U0001F600";
  EXPECT_EQ(vxmTextBoxStep(emoji, int64_t(emoji.size()), false, false), 1) << "one grapheme back";
  // The two ends may come in either order: 4 and 1 give start 1 and length 3. A second end of -1
  // means that there is none, so the range is empty at the first end, which is limited to the
  // text's length: 12 becomes 10.
  EXPECT_EQ(vxmTextBoxSelection(4, 1, 10), (VXMTextRange{1, 3}));
  EXPECT_EQ(vxmTextBoxSelection(12, -1, 10), (VXMTextRange{10, 0}));
}

TEST(PdfTextBox, ColoursFontRequestsAndLeading) {
  // Three digits are doubled, so "#abc" reads as AABBCC, and a fourth is ignored, as is a seventh.
  // Too few digits, a letter outside the hex range or a missing "#" gives the fallback, whose
  // value matches none of the parsed rows and so cannot hide a wrong parse.
  struct Case {
    const char* text;
    uint32_t want;
  } cases[] = {{"#1A2B3C", 0xFF1A2B3C}, {"#abc", 0xFFAABBCC}, {"#abcd", 0xFFAABBCC}, {"#ab", 0xFF000001},
               {"red", 0xFF000001},     {"#12345G", 0xFF000001}, {"#1234567", 0xFF123456}};
  for (const Case& c : cases) EXPECT_EQ(parse_hex_argb(c.text, 0xFF000001), c.want) << c.text;
  // Weight and slant are read from words in the name, with Oblique counted as italic, and the
  // family word picks the fallback: "Times" anywhere in the name is enough for Times New Roman.
  const VXMTextBoxFontRequest bold = vxmTextBoxFontRequest("Helvetica Bold");
  EXPECT_EQ(bold.weight, 700);
  EXPECT_FALSE(bold.italic);
  EXPECT_EQ(bold.fallback1, "Helvetica");
  const VXMTextBoxFontRequest times = vxmTextBoxFontRequest("My Times Oblique");
  EXPECT_EQ(times.fallback1, "Times New Roman");
  EXPECT_TRUE(times.italic);
  EXPECT_EQ(vxmTextBoxFontRequest("Courier").fallback2, "Courier");
  // Leading is 1.2 times the size, so 20 gives 24. Zero and negative sizes are treated as 12,
  // which gives 14.4.
  EXPECT_DOUBLE_EQ(vxmTextBoxLeading(0), 14.4);
  EXPECT_DOUBLE_EQ(vxmTextBoxLeading(-3), 14.4);
  EXPECT_DOUBLE_EQ(vxmTextBoxLeading(20), 24);
}

TEST(PdfAnnotRules, PenSmoothingStyleAndEraserReach) {
  const std::vector<gfx::Point> two = {{0, 0}, {8, 0}};
  EXPECT_EQ(smooth_ink_points(two).size(), 2u) << "two points stay as they are";
  // The corner is cut by taking points at a quarter and three quarters of each segment: x = 2 and
  // 6 on the first, y = 2 and 6 on the second. The original ends are kept, so the stroke still
  // starts and stops where the pen did.
  const std::vector<gfx::Point> s = smooth_ink_points({{0, 0}, {8, 0}, {8, 8}});
  ASSERT_EQ(s.size(), 6u) << "two points per segment and both ends";
  EXPECT_EQ(s[1].x, 2);
  EXPECT_EQ(s[2].x, 6);
  EXPECT_EQ(s[3].y, 2);
  EXPECT_EQ(s.back().y, 8);
  // A colour needs "#" and exactly six hex digits; otherwise red is the default 0.10, also for the
  // eight-digit form with alpha. Widths of 0, 0.05 and 100 are out of range and give 1.5, while
  // 99.9 is kept as it is.
  struct Case {
    std::optional<std::string> colour;
    double width;
    double r, w;
  } cases[] = {{"#ff0000", 3, 1, 3},   {"#FF0000", 0.05, 1, 1.5}, {"ff0000", 100, 0.10, 1.5},
               {"#ff000080", 2, 0.10, 2}, {std::nullopt, 0, 0.10, 1.5}, {"#zz0000", 99.9, 0.10, 99.9}};
  for (const Case& c : cases) {
    const VXMPenMarkupStyle st = pen_markup_style(c.colour, c.width);
    EXPECT_DOUBLE_EQ(st.red, c.r) << c.colour.value_or("(none)");
    EXPECT_DOUBLE_EQ(st.width, c.w);
  }
  // The argument is 6 view points turned into world units, so at 4 points per unit it is 6 / 4 =
  // 1.5, which passes through unchanged. Zero and NaN give no usable reach and fall back to 6.
  EXPECT_DOUBLE_EQ(vxmPdfEraserTolerance(6.0 / 4), 1.5) << "one world unit spans 4 view points";
  EXPECT_DOUBLE_EQ(vxmPdfEraserTolerance(12), 12) << "one unit spans half a view point";
  EXPECT_DOUBLE_EQ(vxmPdfEraserTolerance(NAN), 6);
  EXPECT_DOUBLE_EQ(vxmPdfEraserTolerance(0), 6);
}

TEST(PdfAnnotRules, SpotKeysLinksCornersAndTabHops) {
  // The position is rounded down, not towards zero: -3.2 and -3.9 both give -4. The size loses its
  // fraction too, so the two rectangles share one key although each of their four numbers differs.
  EXPECT_EQ(vxmPdfSigSpotKey(gfx::Rect::XYWH(10.7, -3.2, 100.9, 50.2), 7), "10/-4/100/50/7");
  EXPECT_EQ(vxmPdfSigSpotKey(gfx::Rect::XYWH(10.2, -3.9, 100.4, 50.9), 7), "10/-4/100/50/7")
      << "under one unit of scroll the key stays";
  // The page index counts from 0 and the tooltip from 1. A link without an address, or of kind
  // "none", has no tooltip at all, even if an address or a page comes with it.
  EXPECT_EQ(vxmPdfLinkTooltip("goto", std::nullopt, 0), "Go to page 1");
  EXPECT_EQ(vxmPdfLinkTooltip("web", "http://a.example", std::nullopt), "http://a.example");
  EXPECT_EQ(vxmPdfLinkTooltip("web", "", std::nullopt), std::nullopt);
  EXPECT_EQ(vxmPdfLinkTooltip("none", "x", 3), std::nullopt);
  EXPECT_TRUE(vxmPdfLinkFollowable("web"));
  EXPECT_FALSE(vxmPdfLinkFollowable("none"));
  // The scheme is compared without regard to case, and something must follow it, so "http:" alone
  // is refused. A leading space is not trimmed, and a relative name has no scheme to match.
  for (const char* safe : {"http://a.example/", "HTTPS://a.example", "mailto:someone@example.org"})
    EXPECT_TRUE(vxmPdfLinkSchemeSafe(safe)) << safe;
  for (const char* unsafe : {"file:///etc/passwd", "javascript:alert(1)", "vxm-app://x", "page.html", "", "http:",
                             " http://a.example"})
    EXPECT_FALSE(vxmPdfLinkSchemeSafe(unsafe)) << unsafe;
  // The rectangle spans 10 to 50 across and 10 to 30 down. Corner 0 is the top left and 3 the
  // bottom right, and -1 means that no corner is within reach.
  const gfx::Rect r = gfx::Rect::XYWH(10, 10, 40, 20);
  EXPECT_EQ(vxmPdfAnnotCornerAt(r, {12, 11}, 3), 0);
  EXPECT_EQ(vxmPdfAnnotCornerAt(r, {50, 30}, 3), 3);
  EXPECT_EQ(vxmPdfAnnotCornerAt(r, {30, 20}, 3), -1);
  // The opposite corner (50, 30) stays put while the dragged one goes to (60, 40). The edges are
  // then put back in order, giving 50 to 60 by 30 to 40 instead of a rectangle of negative size.
  EXPECT_EQ(vxmPdfAnnotResizedRect(r, 0, {60, 40}), gfx::Rect::XYWH(50, 30, 10, 10))
      << "the top-left corner dragged past the bottom-right flips";
  EXPECT_EQ(vxmPdfAnnotResizedRect(r, -1, {60, 40}), r);
  const std::vector<std::string> order = {"a", "b", "c"};
  EXPECT_EQ(vxmPdfFormHopTarget(order, "c", 1), "a") << "Tab from the last wraps to the first";
  EXPECT_EQ(vxmPdfFormHopTarget(order, "a", -1), "c") << "Shift-Tab from the first goes to the last";
  EXPECT_EQ(vxmPdfFormHopTarget(order, "z", -1), "a") << "an unlisted field starts at the first";
  EXPECT_EQ(vxmPdfFormHopTarget({}, "a", 1), std::nullopt);
}

}  // namespace

namespace {

gfx::Rect pdfToolRulesHit(double l, double t, double r, double b) { return gfx::Rect::LTRB(l, t, r, b); }

// Orders rectangles by line and then from left to right, so that comparing two lists does not
// depend on the order they came in. Its input must be free of NaN, which breaks the strict
// ordering std::sort needs.
std::vector<gfx::Rect> pdfToolRulesSorted(std::vector<gfx::Rect> v) {
  std::sort(v.begin(), v.end(), [](const gfx::Rect& a, const gfx::Rect& b) {
    return std::tie(a.top, a.bottom, a.left, a.right) < std::tie(b.top, b.bottom, b.left, b.right);
  });
  return v;
}

}  // namespace

TEST(PdfFindHits, HitsOnOneLineThatTouchOrOverlapJoin) {
  const double nan = std::nan("");
  // Two hits join when top and bottom are equal and their sides touch or overlap; a gap of 0.001
  // or a bottom of 11 against 10 keeps them apart. Reversed and empty rectangles pass through
  // unjoined even where they touch a good one, as 5 to 5 touches 0 to 5.
  struct Case {
    const char* what;
    std::vector<gfx::Rect> in, out;
  } cases[] = {
      {"touching", {pdfToolRulesHit(0, 0, 5, 10), pdfToolRulesHit(5, 0, 9, 10)}, {pdfToolRulesHit(0, 0, 9, 10)}},
      {"out of order, overlapping and inside",
       {pdfToolRulesHit(8, 0, 12, 10), pdfToolRulesHit(0, 0, 9, 10), pdfToolRulesHit(1, 0, 2, 10)},
       {pdfToolRulesHit(0, 0, 12, 10)}},
      {"a gap stays", {pdfToolRulesHit(0, 0, 5, 10), pdfToolRulesHit(5.001, 0, 9, 10)},
       {pdfToolRulesHit(0, 0, 5, 10), pdfToolRulesHit(5.001, 0, 9, 10)}},
      {"another bottom stays", {pdfToolRulesHit(0, 0, 5, 10), pdfToolRulesHit(5, 0, 9, 11)},
       {pdfToolRulesHit(0, 0, 5, 10), pdfToolRulesHit(5, 0, 9, 11)}},
      {"two lines", {pdfToolRulesHit(0, 20, 5, 30), pdfToolRulesHit(0, 0, 5, 10), pdfToolRulesHit(5, 20, 8, 30)},
       {pdfToolRulesHit(0, 0, 5, 10), pdfToolRulesHit(0, 20, 8, 30)}},
      {"reversed, empty and non-finite are kept",
       {pdfToolRulesHit(5, 0, 0, 10), pdfToolRulesHit(0, 0, 5, 10), pdfToolRulesHit(5, 0, 5, 10),
        pdfToolRulesHit(5, 0, nan, 10)},
       {pdfToolRulesHit(5, 0, 0, 10), pdfToolRulesHit(5, 0, 5, 10), pdfToolRulesHit(0, 0, 5, 10)}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<gfx::Rect> got = vxmPdfJoinLineRects(c.in);
    // The NaN rectangle compares unequal to itself: count it apart.
    const auto nonFinite = [](const gfx::Rect& r) { return !r.isFinite(); };
    // Non-finite rectangles must survive in the same number. They are then removed, since the out
    // lists hold just the finite ones and the sort below cannot take NaN.
    EXPECT_EQ(std::count_if(got.begin(), got.end(), nonFinite), std::count_if(c.in.begin(), c.in.end(), nonFinite));
    got.erase(std::remove_if(got.begin(), got.end(), nonFinite), got.end());
    EXPECT_EQ(pdfToolRulesSorted(got), pdfToolRulesSorted(c.out));
  }
}

// The joined hits tint exactly the pixels the hits one by one tint, at a
// scale and offset that put their edges inside pixels.
TEST(PdfFindHits, JoinedHitsDrawAsTheHits) {
  // There are 6 * 30 = 180 hits. They start 2.7 apart and are at least 2.7 wide, so most
  // neighbours touch or overlap. Fewer than 45 rectangles must be left after the join, otherwise
  // the drawings would be alike simply because little was joined.
  std::vector<gfx::Rect> hits;
  for (int line = 0; line < 6; ++line)
    for (int i = 0; i < 30; ++i) {
      const double x = 3.3 + i * 2.7 + (i % 7 == 6 ? 0.4 : 0);  // a gap after every seventh
      hits.push_back(gfx::Rect::XYWH(x, 2.2 + line * 7.9, 2.7 + (i % 5 == 0 ? 0.9 : 0), 5.15));
    }
  const std::vector<gfx::Rect> joined = vxmPdfJoinLineRects(hits);
  ASSERT_LT(joined.size(), hits.size() / 4);
  // The rectangles go into one path with a winding fill, so a spot covered twice is tinted once.
  // Filled one by one, the translucent paint would darken the overlaps and the comparison would
  // fail for reasons unrelated to the join.
  auto draw = [](const std::vector<gfx::Rect>& rects) {
    std::unique_ptr<gfx::Surface> s = gfx::Surface::MakeRaster(180, 120);
    gfx::Canvas* c = s->getCanvas();
    c->clear(gfx::Color(0xffffffff));
    c->translate(0.37, 0.61);
    c->scale(1.73, 1.91);
    gfx::Path p;
    p.setFillType(gfx::FillType::Winding);
    for (const gfx::Rect& r : rects) p.addRect(r);
    gfx::Paint paint(gfx::Color4f{1.0f, 0.86f, 0.2f, 0.38f});
    paint.setAntiAlias(true);
    c->drawPath(p, paint);
    return s;
  };
  std::unique_ptr<gfx::Surface> one = draw(hits), both = draw(joined);
  const VXMPixelDiff d = vxmComparePixels(one.get(), both.get());
  EXPECT_LE(d.worst, 1) << d.describe();
}

// The boxes of a dashed rectangle fill what stroking its dashes draws, at
// the selection frame's sizes, at fractional zooms and offsets, and filled a
// side at a time what one fill of them draws; an outline with a curve or a
// slanted line gives none.
TEST(PdfTextFrame, DashBoxesDrawTheDashedStroke) {
  struct Case {
    gfx::Rect rect;
    double scale, dx, dy;
  } const cases[] = {
      {gfx::Rect::LTRB(10, 8, 150, 90), 1, 0, 0},
      {gfx::Rect::LTRB(10.3, 7.6, 60.9, 41.2), 2.37, 0.41, 0.77},
      {gfx::Rect::LTRB(4, 4, 9, 70), 1.5, 0.25, 0.5},  // narrower than a dash period
      {gfx::Rect::LTRB(20, 20, 21, 21), 3, 0.1, 0.1},  // smaller than a dash
      {gfx::Rect::LTRB(6, 5, 30, 22), 3.14, 0.3, 0.6},  // shorter than two dash periods
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << " x" << c.scale);
    // One surface pixel in the rectangle's own units, so the stroke of 1.5, the dash of 5 and the
    // gap of 3.5 keep their size on the surface at each scale. At scale 1.5 the period is 8.5 /
    // 1.5, about 5.7, which is more than the third rectangle's width of 5.
    const double u = 1 / c.scale;
    gfx::Path outline;
    outline.addRect(c.rect);
    gfx::Paint stroke(gfx::Color4f{0.2f, 0.48f, 0.95f, 0.95f});
    stroke.setAntiAlias(true);
    stroke.setStyle(gfx::PaintStyle::Stroke);
    stroke.setStrokeWidth(1.5 * u);
    gfx::Path dashed;
    gfx::StrokeRec rec = gfx::StrokeRec::Stroke(stroke.strokeStyle());
    ASSERT_TRUE(gfx::makeDashPathEffect({5 * u, 3.5 * u}, 0)->filterPath(outline, &dashed, &rec));
    // The boxes are made from the same dashed path that is stroked, so both drawings begin with
    // the same dashes. The 0.75 * u is half the stroke's width, the distance a stroke reaches to
    // either side of its line.
    const std::vector<gfx::Rect> boxes = vxmPdfDashBoxes(dashed, 0.75 * u);
    ASSERT_FALSE(boxes.empty());
    auto surface = [&](auto&& draw) {
      std::unique_ptr<gfx::Surface> s = gfx::Surface::MakeRaster(400, 260);
      gfx::Canvas* cv = s->getCanvas();
      cv->clear(gfx::Color(0xffffffff));
      cv->translate(c.dx, c.dy);
      cv->scale(c.scale, c.scale);
      draw(cv);
      return s;
    };
    auto stroked = surface([&](gfx::Canvas* cv) { cv->drawPath(dashed, stroke); });
    auto filled = surface([&](gfx::Canvas* cv) {
      gfx::Path p;
      p.setFillType(gfx::FillType::Winding);
      for (const gfx::Rect& b : boxes) p.addRect(b);
      gfx::Paint fill = stroke;
      fill.setStyle(gfx::PaintStyle::Fill);
      cv->drawPath(p, fill);
    });
    const VXMPixelDiff d = vxmComparePixels(stroked.get(), filled.get());
    EXPECT_LE(d.worst, 3) << d.describe();
    // Filled a side at a time, they tint what one fill of them tints.
    gfx::Paint fill = stroke;
    fill.setStyle(gfx::PaintStyle::Fill);
    // The 8.5 * u is one dash period, 5 + 3.5. The paint is slightly translucent, so with separate
    // fills for the sides any spot filled twice, as where two sides meet at a corner, would come
    // out darker than in the single fill.
    auto sides = surface([&](gfx::Canvas* cv) { vxmPdfFillDashBoxes(cv, boxes, c.rect, 0.75 * u, 8.5 * u, fill); });
    const VXMPixelDiff s = vxmComparePixels(filled.get(), sides.get());
    EXPECT_LE(s.worst, 1) << s.describe();
  }
  gfx::Path curved;
  curved.moveTo({0, 0});
  curved.quadTo({5, 5}, {10, 0});
  EXPECT_TRUE(vxmPdfDashBoxes(curved, 1).empty());
  gfx::Path slanted;
  slanted.moveTo({0, 0});
  slanted.lineTo({10, 3});
  EXPECT_TRUE(vxmPdfDashBoxes(slanted, 1).empty());
}

// Rectangles out of the clip are left out of the fill, and the fill tints
// what one path of all of them tints: selection lines running off the
// surface at a fractional zoom, flipped and turned, and a rectangle that
// only touches the clip's edge.
TEST(PdfSelectionFill, RectsOutOfTheClipAreLeftOut) {
  // The lines are 7 apart and 5.5 high, start about 30 left of the origin and run down to nearly
  // 398, so unturned they cross the surface's sides and some lie wholly above or below it.
  std::vector<gfx::Rect> lines;
  for (int i = 0; i < 60; ++i) lines.push_back(gfx::Rect::XYWH(-30.3 + (i % 3) * 0.37, -20.6 + i * 7, 700 - i, 5.5));
  struct Case {
    const char* name;
    std::vector<gfx::Rect> rects;
    gfx::Matrix matrix;
    size_t kept;
  } const cases[] = {
      {"lines at 1.37", lines, gfx::Matrix::Translate(0.5, 0.25) * gfx::Matrix::Scale(1.37, 1.37), 28},
      {"flipped", lines, gfx::Matrix::Translate(3.3, 250.6) * gfx::Matrix::Scale(2.21, -2.21), 18},
      {"turned", lines, gfx::Matrix::Translate(60, 5) * gfx::Matrix::RotateDeg(20), 44},
      {"touching the edge", {gfx::Rect::LTRB(-20, 10, -0.5, 30), gfx::Rect::LTRB(-20, 10, -1.5, 30)}, gfx::Matrix(), 1},
      {"not finite", lines, gfx::Matrix::Scale(std::nan(""), 1), 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clip is one unit larger than the surface on each side. A rectangle ending at -0.5 is
    // therefore kept and one ending at -1.5 is dropped.
    const gfx::Rect clip = gfx::Rect::LTRB(0, 0, 400, 260).outset(1, 1);
    EXPECT_EQ(vxmPdfRectsInClip(c.rects, c.matrix, clip).size(), c.kept);
    // With a NaN in the matrix there is no drawing to compare, so that row checks just the count.
    if (!c.matrix.isFinite()) continue;
    auto surface = [&](auto&& draw) {
      std::unique_ptr<gfx::Surface> s = gfx::Surface::MakeRaster(400, 260);
      gfx::Canvas* cv = s->getCanvas();
      cv->clear(gfx::Color(0xfff4f0e8));
      cv->concat(c.matrix);
      gfx::Paint paint(gfx::Color4f{0.2f, 0.45f, 0.95f, 0.33f});
      paint.setAntiAlias(true);
      draw(cv, paint);
      return s;
    };
    auto all = surface([&](gfx::Canvas* cv, const gfx::Paint& paint) {
      gfx::Path p;
      p.setFillType(gfx::FillType::Winding);
      for (const gfx::Rect& r : c.rects) p.addRect(r);
      cv->drawPath(p, paint);
    });
    // This call gets no clip, so it has to find the visible area from the canvas and its matrix.
    // That is why the matrix is applied before either drawing is made.
    auto culled = surface([&](gfx::Canvas* cv, const gfx::Paint& paint) { vxmPdfFillRects(cv, c.rects, paint); });
    const VXMPixelDiff d = vxmComparePixels(all.get(), culled.get());
    EXPECT_LE(d.worst, 1) << d.describe();
  }
}

// A field's text while it is typed into: the value selected on focus, the
// caret by whole characters (a combining accent and an emoji with its
// modifier are one each), and the scroll that keeps the caret in view.
TEST(PdfFormEdit, TypingOverTheSelectionAndCaretStepsByCharacter) {
  // The edit begins with the whole value selected, so the first text put in replaces "Alice"
  // instead of being added to it.
  VXMPdfFieldEdit e = VXMPdfFieldEdit::selecting("Alice");
  e.replaceSelection("Carol");
  EXPECT_EQ(e.text, "Carol");
  e = VXMPdfFieldEdit::selecting("e\u0301t\U0001F44D\U0001F3FD");  // é, t, thumbs up with a skin tone
  // Moving to the end without extending drops the selection first; otherwise the erase would
  // remove the whole value. The backward erase then takes the thumb and its skin tone together.
  e.moveToEnd(true, false);
  e.erase(false);
  EXPECT_EQ(e.text, "e\u0301t");
  e.moveBy(-1, false);
  // The first step back passes "t", and this one extends over the accented letter. Offsets count
  // bytes, so the selection runs from 0 to 3: one byte for the letter and two for its accent.
  e.moveBy(-1, true);
  EXPECT_EQ(e.selectionStart(), 0u);
  EXPECT_EQ(e.selectionEnd(), std::string("e\u0301").size());
  e.erase(true);
  EXPECT_EQ(e.text, "t");
  e.erase(false);
  EXPECT_EQ(e.text, "t") << "nothing before the caret";
  e.moveBy(1, false);
  e.erase(true);
  EXPECT_EQ(e.text, "t") << "nothing after it";
  // Scrolling: none while the text fits; else the least change.
  EXPECT_EQ(vxmPdfFieldScroll(30, 50, 90, 100), 0);
  // The arguments are the current scroll, the caret, the text's width and the view's width. A
  // caret at 150 needs 150 - 100 = 50 to reach the right edge, and one at 20, left of a scroll of
  // 50, pulls it back to 20. The largest scroll is 200 - 100 = 100, so 150 is brought down to
  // that.
  EXPECT_EQ(vxmPdfFieldScroll(0, 150, 200, 100), 50);
  EXPECT_EQ(vxmPdfFieldScroll(50, 120, 200, 100), 50) << "the caret is in view";
  EXPECT_EQ(vxmPdfFieldScroll(50, 20, 200, 100), 20);
  EXPECT_EQ(vxmPdfFieldScroll(150, 200, 200, 100), 100) << "never past the end";
}
