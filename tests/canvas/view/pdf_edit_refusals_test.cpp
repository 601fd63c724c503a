// Typing over page text the page cannot take, as a user meets it: the text
// tool on a view bound to a real PDF model, a keystroke over a selection or
// at the caret, and the alert that says why the page refused and what to do
// instead (one row of the refusal messages for each way the content editor
// refuses a keystroke). The document is left as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <string>
#include <vector>

#include "canvas/core/pdf_text_rules.h"
#include "canvas/view/tool_test_support.h"
#include "models/pdf/pdf_model.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/pdf_test_util.h"
#include "platform/tolvendi/logger.h"

namespace {

// A letter page with `content` and the font resources F1 (objects 5 on).
std::string pdf_edit_refusals_file(const std::string& content, const std::vector<std::string>& fonts) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      pdftest::stream_obj("", content),
  };
  objects.insert(objects.end(), fonts.begin(), fonts.end());
  return pdftest::raw_pdf(objects);
}

const char* const kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// "AB" as a Type 3 font of two boxes.
std::vector<std::string> pdf_edit_refusals_type3() {
  return {
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs 6 0 R "
      "/Encoding << /Type /Encoding /Differences [65 /A /B] >> /FirstChar 65 /LastChar 66 /Widths [600 600] "
      "/Resources << >> >>",
      "<< /A 7 0 R /B 7 0 R >>",
      pdftest::stream_obj("", "600 0 0 0 500 700 d1 0 0 500 700 re f"),
  };
}

// A Type 0 font (Identity-H over a TrueType face the page does not carry)
// whose text maps back through a ToUnicode cmap.
std::vector<std::string> pdf_edit_refusals_cid() {
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange <0000> "
      "<FFFF> endcodespacerange 2 beginbfchar <0024> <0041> <0025> <0042> endbfchar endcmap CMapName currentdict "
      "/CMap defineresource pop end end";
  return {
      "<< /Type /Font /Subtype /Type0 /BaseFont /SomeSans /Encoding /Identity-H /DescendantFonts [6 0 R] "
      "/ToUnicode 7 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SomeSans /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /FontDescriptor 8 0 R /DW 600 /CIDToGIDMap /Identity >>",
      pdftest::stream_obj("", cmap),
      "<< /Type /FontDescriptor /FontName /SomeSans /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 "
      "/Descent -200 /CapHeight 700 /StemV 80 >>",
  };
}

// A TrueType font the page names but does not carry, and no standard face.
std::vector<std::string> pdf_edit_refusals_unembedded() {
  std::string widths;
  for (int c = 32; c <= 126; ++c) widths += " 600";
  return {"<< /Type /Font /Subtype /TrueType /BaseFont /QuirkyGrotesk /Encoding /WinAnsiEncoding /FirstChar 32 "
          "/LastChar 126 /Widths [" + widths + "] /FontDescriptor 6 0 R >>",
          "<< /Type /FontDescriptor /FontName /QuirkyGrotesk /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
          "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"};
}

class PdfEditRefusals : public VXMToolViewTest {
 protected:
  void SetUp() override { vxmTestApp(); }
  void TearDown() override {
    closeAlert();
    if (view) view->hide();
    view.reset();
    pdf.reset();
    vxmDrainMainQueue();
  }
  bool open(const std::string& file) {
    closeAlert();
    if (view) view->hide();
    view.reset();
    VXMPdfModelError error;
    pdf = VXMPdfModel::initWithData(file, &error);
    if (!pdf) return false;
    view = std::make_unique<VXMSkiaView>();
    vxmShowProxied(*view, pdf, 700, 900);
    vxmDrainMainQueue();
    view->setActiveTool("text");
    return true;
  }
  // The message of the alert the canvas showed last ("" for none).
  std::string alertMessage(size_t mark) const {
    std::string message;
    const std::vector<platform::LogEntry> entries = tolvendi::ALog.retrieve_log_entries();
    const std::string head = "PDF alert (CO-1209): Text cannot be edited \u2014 ";
    for (size_t i = mark; i < entries.size(); ++i)
      if (entries[i].message.rfind(head, 0) == 0) message = entries[i].message.substr(head.size());
    return message;
  }
  static void closeAlert() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
  }
  void type(const std::string& text) {
    QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromStdString(text));
    QCoreApplication::sendEvent(view.get(), &e);
  }

  std::shared_ptr<VXMPdfModel> pdf;
};

TEST_F(PdfEditRefusals, EachRefusalSaysWhyAndWhatToDoInstead) {
  const std::vector<std::string> helvetica = {kHelvetica};
  const struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> fonts;
    VXMGlyphRange range;  // length 0: the caret
    const char* typed;
    const char* message;
  } cases[] = {
      {"wider text mid-line, the next word placed on its own",
       "BT /F1 24 Tf 72 700 Td (Hello) Tj 58 0 Td (world) Tj ET", helvetica, {2, 0}, "W",
       "The typed text would print over the text after it on the same line, which the page places on its own "
       "\u2014 a PDF page has no paragraph model to re-wrap. Type at the end of the line, or in place of text as "
       "wide."},
      {"a character the standard font lacks", "BT /F1 24 Tf 72 700 Td (Hello) Tj ET", helvetica, {0, 5},
       "\xE4\xB8\xAD", "The character \u201C\xE4\xB8\xAD\u201D is not available in this page\u2019s embedded fonts."},
      {"a selection over two text objects", "BT /F1 24 Tf 72 700 Td (Hello) Tj ET BT /F1 24 Tf 72 650 Td (world) Tj ET",
       helvetica, {3, 4}, "x",
       "This selection can\u2019t be edited here \u2014 it spans text the editor can\u2019t rewrite."},
      {"a selection over two placed lines", "BT /F1 24 Tf 72 700 Td (Hello) Tj 0 -30 Td (world) Tj ET", helvetica,
       {3, 4}, "x",
       "This selection runs across pieces of text the page places one by one, so it can\u2019t be rewritten as one "
       "stretch. Edit one piece at a time."},
      {"clipping text", "BT /F1 24 Tf 7 Tr 72 700 Td (Hello) Tj ET n", helvetica, {1, 1}, "a",
       "This text also clips what the page draws after it, so changing it would change more than the text. It "
       "can\u2019t be edited in place; cover it with a text box instead."},
      {"a Type 3 font", "BT /F1 24 Tf 72 700 Td (AB) Tj ET", pdf_edit_refusals_type3(), {0, 1}, "B",
       "This text is drawn with a Type 3 font, whose letters are small drawings rather than a font, so it can\u2019t "
       "be respelled. Cover it with a text box instead."},
      {"a CID font", "BT /F1 24 Tf 72 700 Td <00240025> Tj ET", pdf_edit_refusals_cid(), {0, 1}, "B",
       "This text is set in a CID or vertical font, whose characters the editor can\u2019t re-encode, so it "
       "can\u2019t be typed over in place. Cover it with a text box, or edit it where the PDF was made."},
      {"a font the page does not carry", "BT /F1 24 Tf 72 700 Td (Hello) Tj ET", pdf_edit_refusals_unembedded(),
       {1, 1}, "a",
       "The page doesn\u2019t carry this font\u2019s letters or their widths, so an edit couldn\u2019t be checked and "
       "isn\u2019t made. Cover the text with a text box instead."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = pdf_edit_refusals_file(c.content, c.fonts);
    ASSERT_TRUE(open(file));
    ASSERT_GE(pdf->glyphCountForPageIndex(0), int64_t(c.range.location + c.range.length) + (c.range.length == 0)) << "the page's text is read";
    if (c.range.length > 0)
      pdf->setTextSelectionPageIndex(0, c.range);
    else
      pdf->setTextCaretPageIndex(0, int64_t(c.range.location));
    const size_t mark = tolvendi::ALog.retrieve_log_entries().size();
    type(c.typed);
    vxmDrainMainQueue();
    EXPECT_EQ(alertMessage(mark), c.message);
    EXPECT_FALSE(pdf->canUndo()) << "the page is as it was";
  }
  // The page changed between reading its text and the edit (a writer in the
  // background): the edit is not made, and the user is told to retype.
  ASSERT_TRUE(open(pdf_edit_refusals_file("BT /F1 24 Tf 72 700 Td (Hello) Tj ET", helvetica)));
  pdf->vxm_textEditBetweenHolds = [&] {
    pdf->vxm_withDoc([](pdfm::Doc& doc) { pdfm::Doc::history(doc).steps.emplace_back(); });
  };
  pdf->setTextSelectionPageIndex(0, {0, 5});
  const size_t mark = tolvendi::ALog.retrieve_log_entries().size();
  type("J");
  EXPECT_EQ(alertMessage(mark),
            "The page changed while you were typing, so this edit was not made. Click into the text again and retype "
            "it.");
  pdf->vxm_withDoc([](pdfm::Doc& doc) { pdfm::Doc::history(doc).steps.pop_back(); });
}

}  // namespace
