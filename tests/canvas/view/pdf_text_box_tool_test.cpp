// PDF text boxes on the widget, bound to the fake model: opening by click
// and by drag, reopening a box with its text and style, typing and the keys,
// the commit report, cancelling, the preview font and what is drawn.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "canvas/view/pdf_tool_test_support.h"
#include "gfx/typeface.h"

namespace {

// One call of the commit callback. SetUp fills it by position, so the order of the fields must
// match that braced list. The defaults differ from what a new box reports (object 0, page -1), so
// an unset record can't pass for one.
struct PdfTextBoxCommitRecord {
  std::string text, colour, outline, family;
  int align = -1;
  int64_t obj = -1;
  int page = -2;
  gfx::Rect box;
  double size = 0;
};

// Records what the view reports while a text box is open: finished boxes go to commits, session
// starts and ends to reports. A test can thus tell a box that closed without sending anything from
// one that was committed.
class PdfTextBoxToolTest : public VXMPdfToolTest {
 protected:
  void SetUp() override {
    // Has to come first, because the lines below already use the view and the fake model it leaves
    // ready.
    VXMPdfToolTest::SetUp();
    view->onNativePdfTextBoxCommit = [this](const std::string& text, const std::string& colour,
                                            const std::string& outline, const std::string& family, int align,
                                            int64_t obj, int page, double x, double y, double w, double h,
                                            double size) {
      commits.push_back({text, colour, outline, family, align, obj, page, gfx::Rect::XYWH(x, y, w, h), size});
    };
    view->onNativeTextEditBegin = [this](const std::string& id, int64_t) { reports.push_back("begin " + id); };
    view->onNativeTextEditEnd = [this](const std::string& id) { reports.push_back("end " + id); };
    VXMPdfTextBoxStyle style;
    style.sizePt = 18, style.fontFamily = "Times", style.align = 2, style.fillHex = "#FF0000";
    // The one existing box, object 9 on page 0, covers x 300 to 450 and y 400 to 460, so clicks at
    // (320, 420) land in it. It is listed both as a text box and as an annotation, with the same
    // rectangle and text.
    pdf->textBoxes = {VXMPdfTextBoxInfo{0, 9, {300, 400, 150, 60}, "Old text", style}};
    pdf->annotations = {VXMPdfPointerAnnotation{0, 9, "textBox", false, {300, 400, 150, 60}, "Old text"}};
  }
  std::vector<PdfTextBoxCommitRecord> commits;
  std::vector<std::string> reports;
};

TEST_F(PdfTextBoxToolTest, ClicksAndDragsOpenBoxesOfTheirSize) {
  tool("pdftextbox");
  struct Case {
    const char* what;
    gfx::Point from, to;
    // The expected box. A drag counts only from 5 units on: 4 x 50 is too narrow and falls back to
    // 220 x 60. Dragging leftwards from x 100 to 95 gives a left edge of 95, so the corners are
    // put in order.
    gfx::Rect box;
  } cases[] = {
      {"a click opens 220 x 60 at the press", {100, 100}, {100, 100}, gfx::Rect::XYWH(100, 100, 220, 60)},
      {"a drag of 4 x 50 does the same", {100, 100}, {104, 150}, gfx::Rect::XYWH(100, 100, 220, 60)},
      {"a drag of 5 x 5 opens that box", {100, 100}, {95, 105}, gfx::Rect::XYWH(95, 100, 5, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Closes the box of the previous case without committing it; otherwise the next press would
    // only close that box and open none. In the first case nothing is open, and the check of the
    // first report below also shows that this cancel reports no end.
    view->vxm_pdfTextBoxCancel();
    drag(at(c.from.x, c.from.y), at(c.to.x, c.to.y));
    ASSERT_TRUE(view->pdfTextBoxSession);
    EXPECT_NEAR(view->pdfTextBoxRect.left, c.box.left, 1e-9);
    EXPECT_NEAR(view->pdfTextBoxRect.width(), c.box.width(), 1e-9);
    EXPECT_NEAR(view->pdfTextBoxRect.height(), c.box.height(), 1e-9);
  }
  // The id is the prefix "pdf-textbox-" followed by the page, hence the double dash for -1.
  EXPECT_EQ(reports.front(), "begin pdf-textbox--1") << "a new box reports page -1";
}

TEST_F(PdfTextBoxToolTest, TypedTextIsCommittedWithTheStyleAndAnEmptyBoxSendsNothing) {
  tool("pdftextbox");
  click(at(100, 100));
  key(Qt::Key_Return, QEvent::KeyPress, Qt::ControlModifier);
  EXPECT_FALSE(view->pdfTextBoxSession);
  EXPECT_TRUE(commits.empty()) << "Command-Return on an empty box sends nothing";
  click(at(100, 100));
  typeEach("Hi there");
  // The typed text shows in the box in its colour.
  bool inked = false;
  view->renderNow();
  // The start of the first line, in page units, mapped to device pixels because getPixel reads the
  // frame in those. One dark pixel is enough: glyph edges are blended with the background, but
  // #1A1A1A has 26 in each channel, well under 100.
  const gfx::Point lo = view->cameraMatrix().mapPoint({102, 102}), hi = view->cameraMatrix().mapPoint({140, 116});
  for (int x = int(lo.x); x < int(hi.x) && !inked; ++x)
    for (int y = int(lo.y); y < int(hi.y) && !inked; ++y) {
      const uint32_t c = view->frameSurface()->getPixel(x, y);
      inked = gfx::ColorGetR(c) < 100 && gfx::ColorGetG(c) < 100;
    }
  EXPECT_TRUE(inked) << "dark text inside the box";
  key(Qt::Key_Return, QEvent::KeyPress, Qt::ControlModifier);
  ASSERT_EQ(commits.size(), 1u);
  const PdfTextBoxCommitRecord& c = commits[0];
  EXPECT_EQ(c.text, "Hi there");
  EXPECT_EQ(c.colour, "#1A1A1A");
  // Object 0 with page -1 marks a new box; a reopened one reports its own object and page.
  EXPECT_EQ(c.obj, 0);
  EXPECT_EQ(c.page, -1);
  EXPECT_EQ(c.size, 12);
  EXPECT_NEAR(c.box.width(), 220, 1e-9);
  // The empty box reports its begin and end as well, although it committed nothing.
  EXPECT_EQ(reports, (std::vector<std::string>{"begin pdf-textbox--1", "end pdf-textbox--1", "begin pdf-textbox--1",
                                               "end pdf-textbox--1"}));
}

TEST_F(PdfTextBoxToolTest, AReopenedBoxCarriesItsStyleAndEscapeLeavesIt) {
  tool("pdftextbox");
  click(at(320, 420));
  ASSERT_TRUE(view->pdfTextBoxSession);
  EXPECT_EQ(view->pdfTextBoxBuffer, "Old text");
  EXPECT_EQ(view->pdfTextBoxFontSize, 18);
  EXPECT_EQ(view->pdfTextBoxColorHex, "#FF0000");
  EXPECT_EQ(view->pdfTextBoxAlign, 2);
  key(Qt::Key_Escape);
  EXPECT_FALSE(view->pdfTextBoxSession);
  EXPECT_TRUE(commits.empty());
  // A double click with a selection tool reopens it too.
  tool("pdfannotselect");
  doubleClick(at(320, 420));
  ASSERT_TRUE(view->pdfTextBoxSession);
  // Moves the caret behind the old text, so the "!" is appended wherever reopening put the caret.
  key(Qt::Key_End);
  typeEach("!");
  // The keypad's Enter arrives as another key code and with an extra modifier, and must commit
  // just as Control-Return does.
  key(Qt::Key_Enter, QEvent::KeyPress, Qt::ControlModifier | Qt::KeypadModifier);
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].text, "Old text!");
  EXPECT_EQ(commits[0].obj, 9);
  EXPECT_EQ(commits[0].page, 0);
  EXPECT_EQ(commits[0].colour, "#FF0000");
  EXPECT_EQ(commits[0].family, "Times");
  EXPECT_EQ(commits[0].size, 18);
  EXPECT_EQ(reports.back(), "end pdf-textbox-0");
}

// Leaving a box keeps what was typed: Escape and a click beside the box commit
// a box with text (an empty one is dropped), and the click that closes a box
// opens no other; a click beside the page opens none.
TEST_F(PdfTextBoxToolTest, LeavingABoxKeepsItsTextAndTheClosingClickStartsNothing) {
  // Gives the view a page 600 wide, so that x 700 further down lies beside it.
  VXMPageChromeInput page;
  page.x = 0, page.y = 0, page.w = 600, page.h = 800;
  view->setPageChrome({page});
  tool("pdftextbox");
  click(at(100, 100));
  typeEach("Kept");
  key(Qt::Key_Escape);
  EXPECT_FALSE(view->pdfTextBoxSession);
  ASSERT_EQ(commits.size(), 1u) << "Escape commits the typed text";
  EXPECT_EQ(commits[0].text, "Kept");

  click(at(100, 100));
  typeEach("Two");
  // On the page but clear of both boxes: the new one ends at y 160, the existing one at y 460.
  // Only the rule about closing clicks keeps a box from opening here.
  click(at(400, 600));
  EXPECT_FALSE(view->pdfTextBoxSession) << "the click beside the box opens no new one";
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[1].text, "Two");

  click(at(100, 100));
  ASSERT_TRUE(view->pdfTextBoxSession);
  key(Qt::Key_Escape);
  EXPECT_FALSE(view->pdfTextBoxSession);
  EXPECT_EQ(commits.size(), 2u) << "an empty box is dropped";

  click(at(700, 100));
  EXPECT_FALSE(view->pdfTextBoxSession) << "no box beside the page";

  // A reopened box: left untouched it changes nothing, edited it is kept.
  click(at(320, 420));
  ASSERT_EQ(view->pdfTextBoxBuffer, "Old text");
  key(Qt::Key_Escape);
  EXPECT_EQ(commits.size(), 2u);
  click(at(320, 420));
  key(Qt::Key_End);
  typeEach("!");
  key(Qt::Key_Escape);
  ASSERT_EQ(commits.size(), 3u);
  EXPECT_EQ(commits[2].text, "Old text!");
  EXPECT_EQ(commits[2].obj, 9);
}

TEST_F(PdfTextBoxToolTest, KeysEditByGraphemeWordAndSelection) {
  tool("pdftextbox");
  click(at(100, 100));
  // This emoji is two UTF-16 units, or four bytes in UTF-8, so removing a single unit would leave
  // a broken character behind.
  type(QString::fromUtf8("ab\U0001F600"));
  key(Qt::Key_Backspace);
  EXPECT_EQ(view->pdfTextBoxBuffer, "ab") << "Backspace after an emoji removes all of it";
  typeEach(" cd");
  key(Qt::Key_Left, QEvent::KeyPress, Qt::AltModifier);
  // In "ab cd" the c has index 3, after a, b and the space.
  EXPECT_EQ(view->pdfTextBoxCaret, 3) << "Option-Left goes to the word's start";
  key(Qt::Key_Right, QEvent::KeyPress, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(view->pdfTextBoxSelAnchor, 3);
  EXPECT_EQ(view->pdfTextBoxCaret, 5);
  key(Qt::Key_C, QEvent::KeyPress, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "cd");
  key(Qt::Key_Left);
  // The caret lands on 3, the selection's start, and not on 4, one step left of where it stood. An
  // anchor of -1 means no selection.
  EXPECT_EQ(view->pdfTextBoxCaret, 3) << "Left with a selection goes to its start";
  EXPECT_EQ(view->pdfTextBoxSelAnchor, -1);
  key(Qt::Key_A, QEvent::KeyPress, Qt::ControlModifier);
  key(Qt::Key_X, QEvent::KeyPress, Qt::ControlModifier);
  EXPECT_EQ(view->pdfTextBoxBuffer, "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ab cd");
  key(Qt::Key_V, QEvent::KeyPress, Qt::ControlModifier);
  key(Qt::Key_V, QEvent::KeyPress, Qt::ControlModifier);
  EXPECT_EQ(view->pdfTextBoxBuffer, "ab cdab cd");
  key(Qt::Key_Return);
  key(Qt::Key_Home);
  // Return without Control adds a line break instead of committing. Home then goes to the start of
  // the whole text, not to that of the empty last line.
  EXPECT_EQ(view->pdfTextBoxBuffer, "ab cdab cd\n");
  EXPECT_EQ(view->pdfTextBoxCaret, 0);
  // The event carries text, a private-use character such as macOS sends for function keys, so
  // having text is not enough for a key to count as typing.
  type(QString(QChar(0xF704)), Qt::Key_F5);
  EXPECT_EQ(view->pdfTextBoxBuffer, "ab cdab cd\n") << "a function key types nothing";
}

TEST_F(PdfTextBoxToolTest, TheBoxFontFollowsTheFamilyName) {
  gfx::TypefaceRef face;
  double size = 0;
  // The font is worked out from these fields alone, so no box has to be open.
  view->pdfTextBoxFontFamily = "Helvetica Bold";
  view->pdfTextBoxFontSize = 0;
  ASSERT_TRUE(view->vxm_pdfTextBoxFont(&face, &size));
  EXPECT_EQ(size, 12) << "a size of 0 counts as 12";
  EXPECT_TRUE(face->isBold()) << "asks for weight 700: " << face->familyName() << " " << face->styleName();
  // Names that match no installed font fall back by what they hold: a
  // "times" name to a serif, any other name to the Helvetica stand-in.
  view->pdfTextBoxFontFamily = "No Such Family";
  ASSERT_TRUE(view->vxm_pdfTextBoxFont(&face, &size));
  const std::string plain = face->familyName();
  view->pdfTextBoxFontFamily = "No Such Times Family";
  ASSERT_TRUE(view->vxm_pdfTextBoxFont(&face, &size));
  // Compares the two fallbacks with each other rather than with fixed names, since the installed
  // fonts differ between machines.
  EXPECT_NE(face->familyName(), plain);
  // The size is still 0 and counts as 12, and 12 x 1.2 gives 14.4.
  EXPECT_DOUBLE_EQ(view->vxm_pdfTextBoxLeading(), 14.4);
}

}  // namespace
