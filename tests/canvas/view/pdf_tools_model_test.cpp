// The PDF page tools on a view bound to a real PDF model, driven with the
// mouse and keys: after each gesture the model's save (tier 2) begins with
// the opened bytes and passes qpdf's check, the peer renderers and text
// extractors show the change, and undoing to the start saves the opened
// bytes again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "canvas/core/pdf_text_box.h"
#include "canvas/view/tool_test_support.h"
#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"

namespace {

// One letter page: "Hello world Zebra" in 24-point Helvetica at (72, 700), a
// blue rectangle at (300, 300) 100 x 80, a note at (450, 600) and a link.
std::string pdfToolsModelFile() {
  const std::string content =
      "BT /F1 24 Tf 72 700 Td (Hello world Zebra) Tj ET\n0 0 1 rg 300 300 100 80 re f\n";
  return pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
      ">> /Annots [6 0 R] >>",
      pdftest::stream_obj("", content),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /Annot /Subtype /Text /Rect [450 600 470 620] /Contents (A note) /Name /Note /C [1 1 0] >>",
  });
}

struct PdfToolsModelPixel {
  unsigned r = 0, g = 0, b = 0;
};

class PdfToolsOnModel : public VXMToolViewTest {
 protected:
  void SetUp() override {
    vxmTestApp();
    if (!pdftest::have_tool("qpdf") || !pdftest::have_tool("pdftoppm") || !pdftest::have_tool("pdftotext"))
      GTEST_SKIP() << "needs qpdf and poppler's tools";
    original = file();
    VXMPdfModelError error;
    pdf = VXMPdfModel::initWithData(original, &error);
    ASSERT_TRUE(pdf) << error.debugDescription;
    view = std::make_unique<VXMSkiaView>();
    vxmShowProxied(*view, pdf, 700, 900);
    std::vector<VXMPageChromeInput> chrome;
    for (const VXMPdfPageChromeEntry& e : *pdf->pageChromeList()) {
      VXMPageChromeInput in;
      in.x = e.x, in.y = e.y, in.w = e.w, in.h = e.h;
      in.spreadIndex = e.spreadIndex;
      in.pageSelf = e.pageSelf;
      in.spreadX = e.spreadX, in.spreadY = e.spreadY, in.spreadW = e.spreadW, in.spreadH = e.spreadH;
      chrome.push_back(in);
    }
    view->setPageChrome(chrome);
    view->onDocumentUndo = [this] { pdf->undo(); };
    vxmDrainMainQueue();
    const pdfp::PageBand& band = pdf->bands()[0];
    ox = band.page.x, oy = band.page.y;
  }
  // The opened file.
  virtual std::string file() const { return pdfToolsModelFile(); }
  void TearDown() override {
    if (view) {
      view->hide();
      view.reset();
    }
    pdf.reset();
    vxmDrainMainQueue();
  }
  // The view point of a page point (PDF coordinates, y up).
  QPointF page(double x, double y) const { return at(ox + x, oy + 792 - y); }
  // The world rectangle of a glyph of the page's text.
  gfx::Rect glyphBox(uint64_t i) const {
    const std::vector<pdfp::LayoutRect> r = pdf->highlightRectsForPageIndex(0, {i, 1});
    return r.empty() ? gfx::Rect{} : gfx::Rect::XYWH(r[0].x, r[0].y, r[0].width, r[0].height);
  }
  QPointF glyphCentre(uint64_t i) const {
    const gfx::Rect b = glyphBox(i);
    return at(b.center().x, b.center().y);
  }
  std::string saved() {
    VXMPdfModelError error;
    const std::optional<std::string> bytes = pdf->assembleDataWithError(&error);
    EXPECT_TRUE(bytes) << error.description;
    return bytes.value_or("");
  }
  // The saved file: an incremental update of the opened one, clean by qpdf.
  std::string savedClean() {
    const std::string bytes = saved();
    EXPECT_GT(bytes.size(), original.size());
    EXPECT_EQ(bytes.compare(0, original.size(), original), 0) << "not an update of the opened file";
    EXPECT_EQ(pdftest::qpdf_check(bytes), 0);
    return bytes;
  }
  // Undo through the canvas until the model has nothing left: the opened bytes.
  void undoToStart() {
    for (int i = 0; i < 20 && pdf->canUndo(); ++i) view->undo();
    EXPECT_EQ(saved(), original) << "undo to the start gives the opened file";
  }
  void typeText(const std::string& text) {
    for (char ch : text) {
      QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(ch)));
      QCoreApplication::sendEvent(view.get(), &e);
    }
  }
  static PdfToolsModelPixel pixel(const pdftest::Picture& p, double x, double y) {
    const unsigned char* c = p.at(int(x), int(792 - y));
    return {c[0], c[1], c[2]};
  }

  std::string original;
  std::shared_ptr<VXMPdfModel> pdf;
  double ox = 0, oy = 0;
};

TEST_F(PdfToolsOnModel, AHighlightDragMarksTheWordInsideItsGlyphBoxes) {
  view->setActiveTool("pdfhighlight");
  // "world": glyphs 6 to 10.
  drag(glyphCentre(6), glyphCentre(10));
  EXPECT_TRUE(pdf->canUndo());
  const std::string bytes = savedClean();
  for (const char* tool : {"pdftoppm", "mutool"}) {
    SCOPED_TRACE(tool);
    if (!pdftest::have_tool(tool)) continue;
    const pdftest::Picture p = pdftest::render_page(tool, bytes, 72);
    ASSERT_TRUE(p.ok());
    const gfx::Rect box = glyphBox(8);
    int yellow = 0;
    for (double x = box.left + 1; x < box.right - 1; x += 1)
      for (double y = box.top + 1; y < box.bottom - 1; y += 1) {
        const unsigned char* c = p.at(int(x - ox), int(y - oy));
        if (c[0] > 200 && c[1] > 200 && c[2] < 120) ++yellow;
      }
    EXPECT_GT(yellow, 10) << "highlight colour inside the word's glyph box";
  }
  undoToStart();
}

TEST_F(PdfToolsOnModel, TypingOverAWordAndNewTextOffTheText) {
  view->setActiveTool("text");
  doubleClick(glyphCentre(7));  // "world"
  typeText("Zebra");
  key(Qt::Key_Return);
  EXPECT_EQ(pdf->undoLabel(), "Typing") << "five keystrokes, one step";
  std::string bytes = savedClean();
  EXPECT_NE(pdftest::pdftotext(bytes).find("Hello Zebra Zebra"), std::string::npos) << pdftest::pdftotext(bytes);
  // New text where the page has none.
  click(page(72, 400));
  typeText("Hello");
  key(Qt::Key_Return);
  bytes = savedClean();
  const std::string text = pdftest::pdftotext(bytes);
  EXPECT_NE(text.find("Hello Zebra Zebra"), std::string::npos);
  EXPECT_NE(text.rfind("Hello"), text.find("Hello")) << "the inserted Hello: " << text;
  if (pdftest::have_tool("mutool")) {
    pdftest::TempFile in(bytes), out("", ".txt");
    ASSERT_EQ(pdftest::run({"mutool", "draw", "-q", "-F", "txt", "-o", out.path(), in.path()}), 0);
    EXPECT_NE(pdftest::read_file(out.path()).find("Zebra Zebra"), std::string::npos);
  }
  undoToStart();
}

// A keystroke the font cannot spell over a selected word is refused, and
// nothing that ends the typing afterwards (the alert taking the focus, a
// click elsewhere, another tool) removes the word.
TEST_F(PdfToolsOnModel, ARefusedKeystrokeOverASelectionLeavesTheText) {
  struct Case {
    const char* what;
    std::function<void()> end;
  };
  const std::vector<Case> cases = {
      {"focus lost", [&] {
         QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
         QCoreApplication::sendEvent(view.get(), &out);
       }},
      {"a click elsewhere", [&] { click(page(300, 200)); }},
      {"another tool", [&] { view->setActiveTool("pdfannotselect"); }},
      {"Return", [&] { key(Qt::Key_Return); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view->setActiveTool("text");
    doubleClick(glyphCentre(7));  // "world"
    QKeyEvent han(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xE4\xB8\xAD"));
    QCoreApplication::sendEvent(view.get(), &han);
    EXPECT_FALSE(view->pdfTextSession) << "the refused keystroke ends the typing";
    c.end();
    vxmDrainMainQueue();
    EXPECT_FALSE(pdf->canUndo()) << pdf->undoLabel();
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
    undoToStart();
  }
}

TEST_F(PdfToolsOnModel, AnObjectDragMovesTheRectangle) {
  view->setActiveTool("pdfobject");
  drag(page(350, 340), page(360, 340));
  const std::string bytes = savedClean();
  const pdftest::Picture p = pdftest::render_page("pdftoppm", bytes, 72);
  ASSERT_TRUE(p.ok());
  EXPECT_GT(pixel(p, 305, 340).r, 200u) << "the left strip is uncovered";
  EXPECT_LT(pixel(p, 405, 340).r, 60u) << "the rectangle now reaches past its old right edge";
  EXPECT_GT(pixel(p, 405, 340).b, 200u);
  undoToStart();
}

TEST_F(PdfToolsOnModel, APencilStrokeAndASquareAreDrawn) {
  view->setActiveTool("pdfpencil");
  mouse(QEvent::MouseButtonPress, page(100, 200));
  for (double x = 110; x <= 200; x += 10) mouse(QEvent::MouseMove, page(x, 200));
  mouse(QEvent::MouseButtonRelease, page(200, 200));
  view->setActiveTool("pdfsquare");
  drag(page(100, 100), page(200, 150));
  const std::string bytes = savedClean();
  for (const char* tool : {"pdftoppm", "mutool"}) {
    SCOPED_TRACE(tool);
    if (!pdftest::have_tool(tool)) continue;
    const pdftest::Picture p = pdftest::render_page(tool, bytes, 72);
    ASSERT_TRUE(p.ok());
    const PdfToolsModelPixel ink = pixel(p, 150, 200), edge = pixel(p, 100, 125), inside = pixel(p, 150, 125);
    EXPECT_GT(ink.r, 150u);
    EXPECT_LT(ink.g, 100u) << "the pencil's red line";
    EXPECT_GT(edge.r, 150u);
    EXPECT_LT(edge.g, 100u) << "the square's red edge";
    EXPECT_GT(inside.g, 200u) << "an unfilled square";
  }
  undoToStart();
}

TEST_F(PdfToolsOnModel, TheEraserRemovesTheNoteAndADragMovesAnAnnotation) {
  const std::string annotsBefore = pdf->annotationsJSON();
  ASSERT_NE(annotsBefore.find("\"cls\":\"note\""), std::string::npos) << annotsBefore;
  view->setActiveTool("pdfannotselect");
  drag(page(460, 610), page(510, 610));
  EXPECT_NE(pdf->annotationsJSON(), annotsBefore);
  std::string bytes = savedClean();
  undoToStart();
  view->setActiveTool("pdferaser");
  click(page(460, 610));
  EXPECT_TRUE(pdf->canUndo()) << "one step, labelled by the model";
  bytes = savedClean();
  EXPECT_EQ(pdf->annotationsJSON().find("\"cls\":\"note\""), std::string::npos);
  const pdftest::Picture p = pdftest::render_page("pdftoppm", bytes, 72);
  ASSERT_TRUE(p.ok());
  const PdfToolsModelPixel where = pixel(p, 460, 610);
  EXPECT_TRUE(where.r > 240 && where.g > 240 && where.b > 240) << "the note is gone";
  undoToStart();
}

TEST_F(PdfToolsOnModel, ATypedTextBoxIsCommittedAsAnAnnotation) {
  // The controller's commit, as the document window installs it: the box's
  // world rectangle becomes page-local on its page.
  view->onNativePdfTextBoxCommit = [this](const std::string& text, const std::string& colour, const std::string&,
                                          const std::string& family, int align, int64_t, int, double x, double y,
                                          double w, double h, double size) {
    const int page = pdf->pageIndexAtWorldX(x + w / 2, y + h / 2);
    const pdfp::PageBand& band = pdf->bands()[size_t(page)];
    const uint32_t argb = parse_hex_argb(colour, 0xFF000000);
    std::string refusal;
    EXPECT_GT(pdf->addTextBoxAtPageIndex(page, {x - band.page.x, y - band.page.y, w, h}, text, size,
                                         ((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0,
                                         (argb & 255) / 255.0, false, 0, 0, 0,
                                         family.empty() ? std::nullopt : std::optional<std::string>(family), align,
                                         &refusal),
              0)
        << refusal;
  };
  view->setActiveTool("pdftextbox");
  drag(page(100, 560), page(300, 500));
  ASSERT_TRUE(view->pdfTextBoxSession);
  typeText("Boxed");
  key(Qt::Key_Return, QEvent::KeyPress, Qt::ControlModifier);
  EXPECT_FALSE(view->pdfTextBoxSession);
  const std::string bytes = savedClean();
  const pdftest::Picture p = pdftest::render_page("pdftoppm", bytes, 72);
  ASSERT_TRUE(p.ok());
  int dark = 0;
  for (int x = 100; x < 300; ++x)
    for (int y = 500; y < 560; ++y)
      if (pixel(p, x, y).r < 90) ++dark;
  EXPECT_GT(dark, 20) << "the box's text is drawn";
  undoToStart();
}

// The fixture form of the PDF tests: "name" (text, "Ann"), "zip" next in tab
// order, the checkbox "agree" (off).
class PdfToolsOnFormModel : public PdfToolsOnModel {
 protected:
  std::string file() const override { return pdftest::fixture_form(); }
};

TEST_F(PdfToolsOnFormModel, TextTypedIntoAFieldTabAndACheckboxClick) {
  view->setActiveTool("select");
  click(page(150, 710));
  ASSERT_TRUE(view->pdfFormSessionActive());
  key(Qt::Key_End);  // the value is selected: End keeps it and types after it
  typeText("e");
  key(Qt::Key_Tab, QEvent::KeyPress);
  EXPECT_EQ(pdf->formFieldNamed("name")->value, "Anne");
  EXPECT_EQ(view->pdfForms().pdfFormSessionField, "zip") << "Tab went on to the next field";
  std::string bytes = savedClean();
  EXPECT_NE(bytes.find("(Anne)"), std::string::npos) << "the field's value is written";
  // The checkbox: the click commits the (unchanged) zip field and toggles it.
  const int64_t before = pdf->contentRevision();
  click(page(58, 578));
  EXPECT_TRUE(pdf->formFieldNamed("agree")->checked);
  EXPECT_NE(pdf->contentRevision(), before);
  bytes = savedClean();
  EXPECT_NE(bytes.find("/V /Yes"), std::string::npos);
  undoToStart();
}

// The fixture asks viewers to make the fields' appearances and gives its
// text fields none: "name" shows its value all the same. A click opens the
// combo box "pick"; Up and Return choose "x", written with a fresh
// appearance that the peers draw; Tab from "name" reaches the combo box.
TEST_F(PdfToolsOnFormModel, ValuesShowAndAComboBoxTakesAChoice) {
  view->setActiveTool("select");
  view->renderNow();
  auto inkIn = [this](double x0, double y0, double x1, double y1) {
    int n = 0;
    for (double y = y0 + 1; y < y1 - 1; y += 0.5)
      for (double x = x0 + 1; x < x1 - 1; x += 0.5) {
        const QPointF v = page(x, y);
        const double bs = view->backingScale();
        const uint32_t c = view->frameSurface()->getPixel(int(v.x() * bs), int(v.y() * bs));
        n += gfx::ColorGetR(c) < 200 && gfx::ColorGetG(c) < 200 && gfx::ColorGetB(c) < 200;
      }
    return n;
  };
  int ink = 0;
  for (int i = 0; i < 200 && (ink = inkIn(50, 700, 250, 720)) <= 3; ++i) {
    vxmDrainMainQueue();
    view->renderNow();
  }
  EXPECT_GT(ink, 3) << "Ann, from the field's value";

  click(page(210, 520));
  QListWidget* list = view->pdfFormChoiceList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), 1);
  QTest::keyClick(list, Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(pdf->formFieldNamed("pick")->value, "x");
  const std::string bytes = savedClean();
  VXMPdfModelError error;
  std::shared_ptr<VXMPdfModel> reread = VXMPdfModel::initWithData(bytes, &error);
  ASSERT_TRUE(reread) << error.description;
  EXPECT_EQ(reread->formFieldNamed("pick")->value, "x");
  const pdftest::Picture p = pdftest::render_page("pdftoppm", bytes, 72);
  ASSERT_TRUE(p.ok());
  int dark = 0;
  for (int x = 161; x < 259; ++x)
    for (int y = 511; y < 529; ++y) dark += pixel(p, x, y).r < 100;
  EXPECT_GT(dark, 5) << "the peer draws the chosen option";

  // Tab from "name" goes through every field that is not read-only.
  key(Qt::Key_Escape);
  click(page(150, 710));
  std::vector<std::string> reached;
  for (int i = 0; i < 12 && view->pdfFormSessionActive(); ++i) {
    reached.push_back(view->pdfForms().pdfFormSessionField);
    key(Qt::Key_Tab);
    if (view->pdfForms().pdfFormSessionField == "name") break;
  }
  EXPECT_NE(std::find(reached.begin(), reached.end(), "pick"), reached.end());
  EXPECT_EQ(std::find(reached.begin(), reached.end(), "ro"), reached.end());
  undoToStart();
}

// Two lines in two text objects: "Hello world" over "Zebra".
class PdfToolsOnTwoLines : public PdfToolsOnModel {
 protected:
  std::string file() const override {
    const std::string content =
        "BT /F1 24 Tf 72 700 Td (Hello world) Tj ET\nBT /F1 24 Tf 72 650 Td (Zebra) Tj ET\n";
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" + std::string(rotation()) +
            " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        pdftest::stream_obj("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
  }
  virtual const char* rotation() const { return ""; }
  void caretKeys();
};

// A click on the trailing half of a line's last glyph puts the caret after
// it, and what is typed there ends that line: the caret's index is also the
// next line's start, where the text would otherwise go. A click on the
// leading half of the next line's first glyph still types before it.
TEST_F(PdfToolsOnTwoLines, TypingAtTheEndOfALineEndsThatLine) {
  uint64_t last = 0;
  while (glyphBox(last + 1).top == glyphBox(0).top) ++last;
  ASSERT_GT(last, 5u);
  view->setActiveTool("text");
  const gfx::Rect d = glyphBox(last);
  click(at(d.right - d.width() / 5, d.center().y));
  typeText("!");
  const pdfp::LayoutRect caret = pdf->textCaretRectInWorld();
  EXPECT_NEAR(caret.y + caret.height / 2, d.center().y, d.height() / 2) << "the caret stays on the first line";
  EXPECT_GT(caret.x, d.right) << "after the typed glyph";
  key(Qt::Key_Return);
  std::string text = pdftest::pdftotext(savedClean());
  EXPECT_NE(text.find("Hello world!"), std::string::npos) << text;
  EXPECT_EQ(text.find("!Zebra"), std::string::npos) << text;
  undoToStart();

  const gfx::Rect z = glyphBox(last + 1);
  click(at(z.left + z.width() / 5, z.center().y));
  typeText("A");
  key(Qt::Key_Return);
  text = pdftest::pdftotext(savedClean());
  EXPECT_NE(text.find("AZebra"), std::string::npos) << text;
  undoToStart();
}

// The same two lines on a page turned a quarter.
class PdfToolsOnTurnedLines : public PdfToolsOnTwoLines {
 protected:
  const char* rotation() const override { return " /Rotate 90"; }
};

// Home, End, Up and Down on a caret placed with the text tool (no typing
// yet) move it through the lines, never the view to another page: End
// then typing ends the line, Home goes back to its start, Down lands in the
// line below, Ctrl+End at the end of the text, Up back on the first line.
void PdfToolsOnTwoLines::caretKeys() {
  std::vector<std::string> actions;
  view->sendAction = [&](const std::string& a) {
    actions.push_back(a);
    return true;
  };
  view->setActiveTool("text");
  const gfx::Matrix camera = view->cameraMatrix();
  // The caret before "l" of "Hello" (its leading fifth, along the line).
  const gfx::Rect l = glyphBox(2), next = glyphBox(3);
  const bool across = std::fabs(next.top - l.top) < 0.5;
  click(across ? at(l.left + l.width() / 5, l.center().y)
               : at(l.center().x, next.top > l.top ? l.top + l.height() / 5 : l.bottom - l.height() / 5));
  ASSERT_EQ(pdf->textCaretIndex(), 2);
  key(Qt::Key_End);
  EXPECT_EQ(pdf->textCaretIndex(), 11) << "the end of Hello world";
  typeText("!");
  key(Qt::Key_Home);
  EXPECT_EQ(pdf->textCaretIndex(), 0);
  typeText("<");
  key(Qt::Key_Down);
  EXPECT_GE(pdf->textCaretIndex(), 13) << "on the line of Zebra";
  key(Qt::Key_End, QEvent::KeyPress, Qt::ControlModifier);
  EXPECT_EQ(pdf->textCaretIndex(), pdf->glyphCountForPageIndex(0)) << "the end of the text";
  typeText(">");
  key(Qt::Key_Up);
  EXPECT_LT(pdf->textCaretIndex(), 13) << "back on the first line";
  key(Qt::Key_Return);
  EXPECT_TRUE(actions.empty()) << actions.front();
  EXPECT_EQ(view->cameraMatrix(), camera) << "the view stayed";
  const std::string text = pdftest::pdftotext(savedClean());
  EXPECT_NE(text.find("<Hello world!"), std::string::npos) << text;
  EXPECT_NE(text.find("Zebra>"), std::string::npos) << text;
  undoToStart();
}

TEST_F(PdfToolsOnTwoLines, CaretKeysMoveInsideTheTextAndNeverThePage) { caretKeys(); }
TEST_F(PdfToolsOnTurnedLines, CaretKeysMoveInsideTheTextAndNeverThePage) { caretKeys(); }

}  // namespace

// Holding Ctrl (as for Ctrl+C) lends the text tool the selection arrow; the
// text selected with the text tool stays selected through the hold and after
// it, so the chord has something to copy.
TEST_F(PdfToolsOnModel, HoldingCtrlKeepsTheSelectedText) {
  view->setActiveTool("text");
  drag(glyphCentre(0), glyphCentre(4));  // "Hello"
  ASSERT_TRUE(pdf->hasTextSelection());
  const VXMGlyphRange before = pdf->textSelectionGlyphRange();
  // A modifier key's event carries the state before it, as X sends it (Qt
  // turns the key's own modifier over).
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
  QCoreApplication::sendEvent(view.get(), &down);
  EXPECT_NE(view->activeTool, "text") << "the hold lends another tool";
  EXPECT_TRUE(pdf->hasTextSelection()) << "the text stays selected while Ctrl is held";
  QAction copy;
  copy.setObjectName("copy:");
  EXPECT_TRUE(view->validateMenuItem(&copy));
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
  QCoreApplication::sendEvent(view.get(), &up);
  EXPECT_EQ(view->activeTool, "text");
  ASSERT_TRUE(pdf->hasTextSelection());
  EXPECT_EQ(pdf->textSelectionGlyphRange().location, before.location);
  EXPECT_EQ(pdf->textSelectionGlyphRange().length, before.length);
  // A real change of tool still clears it.
  view->setActiveTool("pdfannotselect");
  EXPECT_FALSE(pdf->hasTextSelection());
}
