// The PDF text tools on the widget, bound to the fake model: selections by
// drag, double, Option-double and triple click, Shift with the arrows, the
// markup tools and their alerts, typing sessions with their coalesced steps,
// Delete at the start, refused insertions, and the overlays they draw.
#include <gtest/gtest.h>

#include "canvas/view/pdf_tool_test_support.h"
#include "canvas/view/skia_view_pdf_support.h"
#include "canvas/pixel_diff.h"

namespace {

// "Hello world" then "foo bar" on the next row, from (100, 100); glyphs are
// 10 wide and 12 high, so glyph i of the first row spans x 100 + 10 i.
class PdfTextToolTest : public VXMPdfToolTest {
 protected:
  void SetUp() override {
    VXMPdfToolTest::SetUp();
    pdf->setPageText(0, {100, 100}, "Hello world\nfoo bar");
    view->pdfTypingClock = [this] { return typingNow; };
  }
  QPointF glyph(int i) const { return at(105 + 10 * i, 106); }
  std::pair<int64_t, int64_t> selLo() const { return pdf->selA; }
  std::pair<int64_t, int64_t> selHi() const { return pdf->selB; }
  double typingNow = 100;
};

TEST_F(PdfTextToolTest, DragsAndMultiClicksSelectGlyphsWordsBlocksAndParagraphs) {
  tool("text");
  struct Case {
    const char* what;
    int clicks;
    Qt::KeyboardModifiers mods;
    int64_t lo, hi;
  } cases[] = {
      {"a double click selects the word", 2, Qt::NoModifier, 6, 10},
      {"an Option double click selects the block", 2, Qt::AltModifier, 0, 18},
      {"a triple click selects the paragraph", 3, Qt::NoModifier, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->vxm_pdfTextClearSelection();
    for (int i = 0; i < c.clicks; ++i) {
      mouse(QEvent::MouseButtonPress, glyph(7), c.mods, i == 0 ? clock + 1000 : clock + 50);
      mouse(QEvent::MouseButtonRelease, glyph(7), c.mods);
    }
    EXPECT_EQ(selLo(), (std::pair<int64_t, int64_t>{0, c.lo}));
    EXPECT_EQ(selHi(), (std::pair<int64_t, int64_t>{0, c.hi}));
  }
  // A drag from glyph 1 to glyph 8 selects them all, anchored at the press.
  view->vxm_pdfTextClearSelection();
  drag(glyph(1), glyph(8));
  EXPECT_EQ(selLo(), (std::pair<int64_t, int64_t>{0, 1}));
  EXPECT_EQ(selHi(), (std::pair<int64_t, int64_t>{0, 8}));
  // Double click on "world" and drag left: word by word, "world" kept.
  view->vxm_pdfTextClearSelection();
  click(glyph(7));
  mouse(QEvent::MouseButtonPress, glyph(7), Qt::NoModifier, clock + 50);
  mouse(QEvent::MouseMove, glyph(2));
  mouse(QEvent::MouseButtonRelease, glyph(2));
  EXPECT_EQ(selLo(), (std::pair<int64_t, int64_t>{0, 0}));
  EXPECT_EQ(selHi(), (std::pair<int64_t, int64_t>{0, 10}));
  EXPECT_GE(logged("[pdftext] mouseDown clicks=2 shift=0"), 1);
  EXPECT_GE(logged("[pdftext]   multi-click armed page=0 range=6..10 gran=1"), 1);
}

TEST_F(PdfTextToolTest, ShiftArrowsSelectAndComeBackToACaret) {
  tool("text");
  click(at(127, 106));  // the right half of glyph 2: the caret goes after it
  EXPECT_EQ(pdf->caret, 3);
  EXPECT_FALSE(pdf->hasTextSelection());
  key(Qt::Key_Right, QEvent::KeyPress, Qt::ShiftModifier);
  key(Qt::Key_Right, QEvent::KeyPress, Qt::ShiftModifier);
  EXPECT_EQ(selLo(), (std::pair<int64_t, int64_t>{0, 3}));
  EXPECT_EQ(selHi(), (std::pair<int64_t, int64_t>{0, 4}));
  EXPECT_EQ(pdf->caret, -1);
  key(Qt::Key_Left, QEvent::KeyPress, Qt::ShiftModifier);
  key(Qt::Key_Left, QEvent::KeyPress, Qt::ShiftModifier);
  EXPECT_FALSE(pdf->hasTextSelection());
  EXPECT_EQ(pdf->caret, 3) << "back at the anchor: a caret, not an empty selection";
  key(Qt::Key_Left, QEvent::KeyPress, Qt::AltModifier);
  EXPECT_EQ(pdf->caret, 0) << "Option+Left goes to the start of the word";
}

TEST_F(PdfTextToolTest, MarkupToolsMarkDragsAndStaySilentOnClicks) {
  tool("pdfhighlight");
  click(glyph(7));
  EXPECT_TRUE(callsOf("markup").empty()) << "a click selects nothing to mark";
  EXPECT_TRUE(alerts().empty());
  // While the drag is held the selection shows in highlight yellow.
  mouse(QEvent::MouseButtonPress, glyph(6));
  mouse(QEvent::MouseMove, glyph(10));
  const uint32_t shown = shownAt(175, 106);
  EXPECT_GT(gfx::ColorGetR(shown), 240u);
  EXPECT_GT(gfx::ColorGetG(shown), 240u);
  EXPECT_LT(gfx::ColorGetB(shown), 170u) << std::hex << shown;
  EXPECT_EQ(shownAt(250, 106), 0xFFFFFFFF) << "outside the glyphs nothing is drawn";
  mouse(QEvent::MouseButtonRelease, glyph(10));
  EXPECT_EQ(callsOf("markup"), (std::vector<std::string>{"markup 0 1 1 0 0 6 5"}));
  EXPECT_FALSE(pdf->hasTextSelection()) << "the selection is cleared after marking";
  tool("pdfstrikeout");
  drag(glyph(0), glyph(4));
  EXPECT_EQ(callsOf("markup").back(), "markup 1 0.85 0.1 0.1 0 0 5");
}

TEST_F(PdfTextToolTest, MarkupAlertsOneSheetAtATime) {
  tool("pdfunderline");
  pdf->markupResult = 0;
  pdf->markupReason = "The selection does not cover any of this page's text, so there is nothing to mark.";
  drag(glyph(0), glyph(4));
  drag(glyph(6), glyph(9));
  ASSERT_EQ(alerts().size(), 1u) << "the second refusal is only logged";
  EXPECT_EQ(alerts()[0].first, "Underline Text could not mark this text");
  EXPECT_EQ(alerts()[0].second, pdf->markupReason);
  EXPECT_EQ(logged("PDF alert (CO-1209): Underline Text could not mark this text"), 2);
  closeAlerts();
  // A drag after which the model holds no selection (it took none).
  pdf->markupResult = 1;
  pdf->acceptSelections = false;
  tool("pdfhighlight");
  drag(glyph(0), glyph(4));
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].first, "Highlight Text found no text here");
  EXPECT_NE(alerts()[0].second.find("The drag did not cross any of the page's text"), std::string::npos);
  closeAlerts();
  // A press on a page that has no text at all.
  pdf->pageRects.push_back(gfx::Rect::XYWH(0, 800, 600, 800));
  click(at(300, 790));
  EXPECT_TRUE(alerts().empty()) << "still the first page";
  pdf->pageRects[0] = gfx::Rect::XYWH(0, 0, 600, 400);
  pdf->pageRects[1] = gfx::Rect::XYWH(0, 400, 600, 400);
  click(at(300, 600));
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].first, "Highlight Text found no text on this page");
  EXPECT_TRUE(callsOf("markup").size() == 2) << "only the two refused drags asked to mark";
}

TEST_F(PdfTextToolTest, TypingMakesOneCoalescedStepPerBurst) {
  tool("text");
  doubleClick(glyph(7));  // "world"
  type("a");
  typingNow += 0.5;
  type("b");
  typingNow += 0.5;
  type("c");
  typingNow += 2.5;
  type("d");
  EXPECT_EQ(callsOf("edit"), (std::vector<std::string>{"edit 0 6 5 'a'", "edit 0 7 0 'b' merged",
                                                        "edit 0 8 0 'c' merged", "edit 0 9 0 'd'"}));
  EXPECT_EQ(pdf->coalescedLabel, "Typing");
  EXPECT_TRUE(pdf->anchorsBack);
  EXPECT_EQ(pdf->pageText(0).substr(0, 11), "Hello abcd\n");
  EXPECT_EQ(pdf->caret, 10);
  key(Qt::Key_Return);
  EXPECT_FALSE(view->pdfTextSession);
  EXPECT_FALSE(pdf->anchorsBack);
}

TEST_F(PdfTextToolTest, TypedTextLandsAfterTheGlyphsItMade) {
  tool("text");
  click(at(127, 106));  // caret 3
  type(QString::fromUtf8("\U0001F600"));
  type("b");
  // The emoji is one glyph (two UTF-16 units): the next key goes right after it.
  EXPECT_EQ(callsOf("edit"), (std::vector<std::string>{"edit 0 3 0 '\U0001F600'", "edit 0 4 0 'b' merged"}));
}

TEST_F(PdfTextToolTest, DeleteAtTheStartIsConsumedAndDeletesNothing) {
  tool("text");
  click(at(101, 106));  // caret 0
  ASSERT_EQ(pdf->caret, 0);
  QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QCoreApplication::sendEvent(view.get(), &back);
  EXPECT_TRUE(back.isAccepted());
  EXPECT_TRUE(callsOf("edit").empty());
  // Forward Delete removes the glyph at the caret.
  key(Qt::Key_Delete);
  EXPECT_EQ(callsOf("edit"), (std::vector<std::string>{"edit 0 0 1 ''"}));
  EXPECT_EQ(pdf->pageText(0).substr(0, 4), "ello");
}

TEST_F(PdfTextToolTest, NewTextOffTheGlyphsAndARefusedInsertion) {
  tool("text");
  std::vector<std::string> begins, ends;
  view->onNativeTextEditBegin = [&](const std::string& id, int64_t) { begins.push_back(id); };
  view->onNativeTextEditEnd = [&](const std::string& id) { ends.push_back(id); };
  click(at(300, 500));  // off the text: a new-text session at the press
  ASSERT_TRUE(view->pdfTextSession);
  EXPECT_TRUE(view->pdfTextSessionIsNew);
  pdf->insertResult = 2;
  pdf->editReason = "font-mint-unavailable";
  pdf->editCharacter = "\u03A9";
  type(QString::fromUtf8("\u03A9"));
  key(Qt::Key_Return);
  ASSERT_EQ(alerts().size(), 1u);
  EXPECT_EQ(alerts()[0].first, "Text cannot be inserted here");
  EXPECT_NE(alerts()[0].second.find("\u201C\u03A9\u201D"), std::string::npos);
  EXPECT_TRUE(view->pdfTextSession) << "the session stays so the text can be changed";
  EXPECT_EQ(view->pdfTextSessionBuffer, "\u03A9");
  closeAlerts();
  pdf->insertResult = 1;
  key(Qt::Key_Backspace);
  typeEach("Hi");
  key(Qt::Key_Return);
  EXPECT_EQ(callsOf("insert").back(), "insert 0 300 500 'Hi' 12");
  EXPECT_FALSE(view->pdfTextSession);
  EXPECT_EQ(begins, (std::vector<std::string>{"pdf-page-0"}));
  EXPECT_EQ(ends, (std::vector<std::string>{"pdf-page-0"}));
}

TEST_F(PdfTextToolTest, ChoosingAMarkupToolMarksTheSelectionAndOthersClearIt) {
  tool("text");
  doubleClick(glyph(1));
  ASSERT_TRUE(pdf->hasTextSelection());
  tool("pdfhighlight");
  EXPECT_EQ(callsOf("markup"), (std::vector<std::string>{"markup 0 1 1 0 0 0 5"}));
  tool("text");
  doubleClick(glyph(1));
  tool("pdfobject");
  EXPECT_FALSE(pdf->hasTextSelection());
  EXPECT_EQ(callsOf("markup").size(), 1u);
}

}  // namespace

namespace {

// Pixels of the block frame's blue in the ring 1 to 6 device pixels outside
// a world rectangle (the frame is drawn 3 pixels out from the block).
int pdfTextFrameBlueAround(VXMSkiaView& view, const gfx::Rect& world) {
  view.renderNow();
  gfx::Surface* s = view.frameSurface();
  const gfx::Rect d = view.cameraMatrix().mapRect(world);
  const gfx::Rect outer = d.outset(6, 6), inner = d.outset(1, 1);
  int n = 0;
  for (int y = std::max(0, int(outer.top)); y < std::min(s->height(), int(outer.bottom) + 1); ++y)
    for (int x = std::max(0, int(outer.left)); x < std::min(s->width(), int(outer.right) + 1); ++x) {
      if (x > inner.left && x < inner.right && y > inner.top && y < inner.bottom) continue;
      const uint32_t p = s->getPixel(x, y);
      const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
      n += b > 200 && b - r > 90 && g < 200;
    }
  return n;
}

}  // namespace

// The frame of the block being selected is drawn on every frame of a drag:
// when the page's text changes under the drag it moves with it, and when the
// block runs out of the view its edges in view keep their dashes.
TEST_F(PdfTextToolTest, TheBlockFrameFollowsTheTextThroughADrag) {
  tool("text");
  auto frameRect = [&] { return vxmRectOf(pdf->textFrameRectInWorldForPageIndex(0, 0)); };
  const gfx::Rect first = frameRect();
  mouse(QEvent::MouseButtonPress, glyph(1));
  mouse(QEvent::MouseMove, glyph(5));
  EXPECT_GT(pdfTextFrameBlueAround(*view, first), 40);
  mouse(QEvent::MouseMove, glyph(6));
  EXPECT_GT(pdfTextFrameBlueAround(*view, first), 40);

  pdf->setPageText(0, {300, 400}, "Hello world\nfoo bar");
  ++pdf->revision;
  const gfx::Rect moved = frameRect();
  ASSERT_FALSE(moved.intersects(first.outset(10, 10)));
  mouse(QEvent::MouseMove, at(305 + 10 * 6, 406));
  EXPECT_GT(pdfTextFrameBlueAround(*view, moved), 40);
  EXPECT_EQ(pdfTextFrameBlueAround(*view, first), 0);
  mouse(QEvent::MouseButtonRelease, at(305 + 10 * 6, 406));

  // Eight view points per unit: the block is wider than the view.
  view->zoomToWorldRect({moved.left - 20, moved.top - 20, moved.left + 55, moved.top + 80});
  ASSERT_GT(view->cameraMatrix().mapRect(moved).right, view->frameSurface()->width());
  mouse(QEvent::MouseButtonPress, at(305 + 10 * 1, 406));
  mouse(QEvent::MouseMove, at(305 + 10 * 4, 406));
  const double u = 1 / view->cameraMatrix().a;
  // The top edge in view, from the block's left to the view's right side.
  const gfx::Rect top = gfx::Rect::LTRB(moved.left, moved.top, moved.left + 50, moved.top + 6 * u);
  EXPECT_GT(pdfTextFrameBlueAround(*view, top), 60);
  mouse(QEvent::MouseButtonRelease, at(305 + 10 * 4, 406));
}

// Through a drag the frame's dashes are laid from images drawn once; the
// frames then are those drawn directly once the drag ends, also after the
// camera moves in the middle of the drag.
TEST_F(PdfTextToolTest, TheFrameLaidThroughADragIsTheFrameDrawnAfterIt) {
  tool("text");
  pdf->setPageText(0, {100, 100}, "Hello world and more words\nfoo bar baz\nthird line here\nfourth line\nfifth");
  ++pdf->revision;
  auto pixels = [&] {
    view->renderNow();
    gfx::Surface* s = view->frameSurface();
    const VXMSurfacePixels at = vxmSurfacePixels(s);
    std::vector<uint32_t> out;
    for (int y = 0; y < s->height(); ++y)
      for (int x = 0; x < s->width(); ++x) out.push_back(at(x, y));
    return out;
  };
  auto compare = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    const int w = view->frameSurface()->width(), h = view->frameSurface()->height();
    return vxmComparePixelsWith(w, h, [&](int x, int y) { return a[size_t(y * w + x)]; },
                                [&](int x, int y) { return b[size_t(y * w + x)]; });
  };
  for (const bool pan : {false, true}) {
    SCOPED_TRACE(pan ? "panned in the drag" : "still camera");
    mouse(QEvent::MouseButtonPress, glyph(1));
    mouse(QEvent::MouseMove, glyph(4));
    if (pan) view->panByViewDelta({7.5, 3.25});
    mouse(QEvent::MouseMove, glyph(5));
    const std::vector<uint32_t> during = pixels();
    ASSERT_GT(pdfTextFrameBlueAround(*view, vxmRectOf(pdf->textFrameRectInWorldForPageIndex(0, 0))), 40);
    mouse(QEvent::MouseButtonRelease, glyph(5));
    ASSERT_FALSE(view->pdfTextDragging);
    const VXMPixelDiff d = compare(during, pixels());
    EXPECT_LE(d.worst, 1) << d.describe();
  }
}
