// Text recognition and Word export as a user meets them: the reports of the
// model's answers, the accessory's page range, the choice of pages, and on
// real files through the window's menus a scanned page made searchable (a
// page with real text left alone, one Undo taking the layer off) and pages
// 2 and 3 written as a Word file that xmllint and python-docx read.
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>

#include <nlohmann/json.hpp>

#include "../pdfui_test_util.h"
#include "../scanned_pages.h"
#include "app/dialogs/export_progress_sheet.h"
#include "pdfui/recognition/docx_export_command.h"
#include "pdfui/recognition/ocr_command.h"

namespace {

using namespace pdfuitest;
using nlohmann::json;

// The report is built from the model's JSON answer and the number of pages asked for, so each row
// runs without a window or a model. Keys left out of a row count as zero or as absent text: the
// row with "ok" alone reads as "No text found".
TEST(RecognitionReport, AnswersReadAsTheAlertSaysThem) {
  const std::string closing =
      "Recognize Text writes its invisible layer only on pages without one \u2014 OCR over real text would add a "
      "lower-quality duplicate that pollutes copying, search and export. The document is unchanged.";
  const std::string layer =
      "The text is invisible: the pages look the same and are now searchable (Ctrl+F) and copyable. Undo (Ctrl+Z) "
      "removes the layer.";
  // `pages` is the number of pages asked for, and it decides the wording when no words were found.
  // One page with text out of 1 gives "This page already contains text", 5 out of 5 gives "These
  // pages", and 1 out of 3 gives "Some pages". Singular and plural follow each count separately,
  // so 1 skipped line "was" and 2 "were".
  const struct {
    json result;
    int64_t pages;
    std::string message, informative;
    // The default lets the successful rows leave the style out; the refusals name the warning
    // style themselves.
    CommandAlert::Style style = CommandAlert::Style::informational;
  } cases[] = {
      {{{"ok", true}, {"pages", 1}, {"lines", 1}, {"words", 1}}, 1, "Recognized 1 word on 1 page", layer},
      {{{"ok", true}, {"pages", 2}, {"lines", 3}, {"words", 7}, {"skipped", 1}, {"pagesWithText", 2}},
       4, "Recognized 7 words on 2 pages",
       layer + "\n\n1 line was skipped.\n\n2 pages already had an extractable text layer and were skipped \u2014 OCR "
               "never writes over real text."},
      {{{"ok", true}, {"pages", 1}, {"lines", 3}, {"words", 3}, {"skipped", 2}, {"firstSkip", "no glyph"},
        {"pagesWithText", 1}},
       2, "Recognized 3 words on 1 page",
       layer + "\n\n2 lines were skipped: no glyph.\n\n1 page already had an extractable text layer and was skipped "
               "\u2014 OCR never writes over real text."},
      {{{"ok", true}}, 3, "No text found",
       "Text recognition found no text on the pages that were scanned. The document is unchanged."},
      {{{"ok", true}, {"pagesWithText", 1}, {"firstTextWords", 12}}, 1, "This page already contains text",
       "The page already has an extractable text layer (12 words): search (Ctrl+F) and copy (Ctrl+C) work on it as "
       "it is. " + closing},
      {{{"ok", true}, {"pagesWithText", 1}}, 1, "This page already contains text",
       "The page already has an extractable text layer: search (Ctrl+F) and copy (Ctrl+C) work on it as it is. " +
           closing},
      {{{"ok", true}, {"pagesWithText", 5}}, 5, "These pages already contain text",
       "All 5 pages in the range already have an extractable text layer: search (Ctrl+F) and copy (Ctrl+C) work on "
       "real text as it is. " + closing},
      {{{"ok", true}, {"pagesWithText", 1}}, 3, "Some pages already contain text",
       "1 of 3 pages already has an extractable text layer and was skipped; text recognition found no text on the "
       "remaining ones: search (Ctrl+F) and copy (Ctrl+C) work on real text as it is. " + closing},
      {{{"ok", false}, {"error", "no page in range"}}, 1, "Recognize Text was not applied", "no page in range",
       CommandAlert::Style::warning},
      {{{"ok", false}}, 1, "Recognize Text was not applied", "the model refused the operation",
       CommandAlert::Style::warning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result.dump());
    const CommandAlert a = vxm::pdfui::recognitionReport(c.result, c.pages);
    EXPECT_EQ(a.message, c.message);
    EXPECT_EQ(a.informative, c.informative);
    EXPECT_EQ(a.style, c.style);
  }
}

// The expected pair is the first page and a count, not first and last. In a document of 10 pages,
// " 3 " to "4" gives {3, 2}. Numbers outside the document are clamped, so 12 to 15 becomes page 10
// alone, {10, 1}. An end before the start gives one page: 5 to 2 is {5, 1}. Text that is no whole
// number falls back to the first page in `from` and to the last in `to`, so "2.5" to "3" is {1,
// 3}.
TEST(DocxExport, TheAccessoryReadsItsRange) {
  const struct {
    bool all;
    const char* from;
    const char* to;
    std::pair<int64_t, int64_t> expected;
  } cases[] = {
      {true, "5", "2", {1, 10}},  {false, "abc", "", {1, 10}}, {false, "5", "2", {5, 1}},  {false, "0", "99", {1, 10}},
      {false, " 3 ", "4", {3, 2}}, {false, "12", "15", {10, 1}}, {false, "-2", "1", {1, 1}}, {false, "2.5", "3", {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    EXPECT_EQ(vxm::pdfui::docxPageRange(c.all, c.from, c.to, 10), c.expected);
  }
  // Qt allows widgets only once the application object exists, so this comes before the accessory
  // is made.
  ctltest::app();
  // Ten pages with page 14 as the current one: the number lies past the end, so both fields must
  // start at 10.
  vxm::pdfui::VXMDocxExportAccessory accessory(10, 14);
  EXPECT_EQ(accessory.view->size(), QSize(420, 104));
  EXPECT_EQ(accessory.from_field->text(), "10") << "the current page, clamped";
  EXPECT_EQ(accessory.to_field->text(), "10");
  EXPECT_FALSE(accessory.from_field->isEnabled());
  EXPECT_TRUE(accessory.detectHeadings());
  // "All pages" is the opening choice, so the 10 in both fields is ignored and the whole document
  // is the range.
  EXPECT_EQ(accessory.pageRange(), (std::pair<int64_t, int64_t>{1, 10}));
  // click() acts as a user's press and emits the button's signals, which is what has to switch the
  // fields on.
  accessory.range_radio->click();
  EXPECT_TRUE(accessory.from_field->isEnabled());
  accessory.from_field->setText("5");
  accessory.to_field->setText("2");
  EXPECT_EQ(accessory.pageRange(), (std::pair<int64_t, int64_t>{5, 1}));
  accessory.all_radio->click();
  EXPECT_FALSE(accessory.to_field->isEnabled());
}

TEST(DocxExport, TheReportCountsWhatWasWritten) {
  ctltest::app();
  // A default-constructed QLocale is a copy of the current default. The expected "1,234" needs the
  // grouping of US English, so that is set for the test and the copy put back at the end. The
  // checks between are EXPECTs, which go on after a failure, so the last line is still reached.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  // The last row has no "paragraphs" or "words" and must read "0 paragraphs, 0 words". The remark
  // on tables and lists closes each text, after whatever else was left out.
  const struct {
    json result;
    std::string informative;
  } cases[] = {
      {{{"ok", true}, {"pages", 3}, {"paragraphs", 42}, {"words", 1234}},
       "3 pages, 42 paragraphs, 1,234 words.\n\nNot exported: tables and lists are written as plain paragraphs."},
      {{{"ok", true}, {"pages", 1}, {"paragraphs", 1}, {"words", 1}, {"headings", 1}},
       "1 page, 1 paragraph, 1 word. 1 paragraph was written as a heading.\n\nNot exported: tables and lists are "
       "written as plain paragraphs."},
      {{{"ok", true}, {"pages", 2}, {"headings", 3}, {"imagesSkipped", 1}, {"pagesWithoutText", 2},
        {"glyphsWithoutText", 1}},
       "2 pages, 0 paragraphs, 0 words. 3 paragraphs were written as headings.\n\nNot exported: 1 image not exported; "
       "2 pages have no text and came out empty; 1 glyph the file gives no character for were left out; tables and "
       "lists are written as plain paragraphs."},
  };
  for (const auto& c : cases) {
    const CommandAlert a = vxm::pdfui::docxExportReport(c.result);
    EXPECT_EQ(a.message, "Exported to Word");
    EXPECT_EQ(a.informative, c.informative);
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"OK", "Show in File Manager"}));
  }
  // With no "error" in the answer the report falls back to its own reason. It offers only "OK", as
  // there is no file to show.
  EXPECT_EQ(vxm::pdfui::docxExportReport({{"ok", false}}),
            (CommandAlert{CommandAlert::Style::warning, "The Word file was not written", "the model refused the export",
                          {"OK"}}));
  QLocale::setDefault(saved);
}

// The page choice and the range the model is asked for, on a controller over a fake model.
TEST(RecognitionCommand, ThisPageOrAllPages) {
  // The fake model records each call as text and gives back `background_answer`, so the test sees
  // both what the command asked for and what it made of the answer.
  ctltest::Fixture f;
  auto model = std::make_shared<ctltest::FakePdfModel>();
  model->pages = 3;
  model->background_answer = {{"ok", true}, {"pages", 1}, {"lines", 2}, {"words", 4}};
  f.ctl->pdf_model = model;
  f.ctl->pageState().current_page_index = 7;  // stale: beyond the document
  Alerts alerts;
  // Only the question takes a named answer. The report that follows finds the queue empty and gets
  // its first button.
  alerts.answers = {"This Page"};
  // The mark is taken before the command, so the counts below cover only the lines logged from
  // here on.
  size_t mark = ctltest::logMark();
  vxm::pdfui::x_layout_recognize_text(*f.ctl);
  // The two numbers are the first and last page, not a page and a count. The stale index 7 is
  // clamped to the last of 3 pages, hence "3 3".
  EXPECT_EQ(model->calls.back(), "recognizeTextOnPagesFrom 3 3");
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-960: recognizing text on 1 page(s) (3\u20263)", mark), 1);
  EXPECT_EQ(alerts.messages(), (std::vector<std::string>{"Recognize Text (OCR)", "Recognized 4 words on 1 page"}));
  EXPECT_EQ(alerts.seen[0].buttons, (std::vector<std::string>{"This Page", "All Pages", "Cancel"}));
  // The answer holds no "skipped" or "pagesWithText", and the log line must then say 0 for both.
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-960: recognized 2 line(s) / 4 word(s) on 1 page(s), 0 line(s) skipped, 0 "
                                  "page(s) already textual (CO-1527)",
                                  mark),
            1);
  alerts.answers = {"All Pages"};
  vxm::pdfui::x_layout_recognize_text(*f.ctl);
  EXPECT_EQ(model->calls.back(), "recognizeTextOnPagesFrom 1 3");
  // Cancel: nothing asked of the model, nothing logged.
  model->calls.clear();
  alerts.answers = {"Cancel"};
  // A fresh mark is needed here: the two runs above logged lines with the same prefix, and they
  // would spoil the count of 0.
  mark = ctltest::logMark();
  vxm::pdfui::x_layout_recognize_text(*f.ctl);
  EXPECT_TRUE(model->calls.empty());
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-960", mark), 0);
  // A refusal is logged and shown.
  model->background_answer = {{"ok", false}, {"error", "no page in range"}};
  alerts.answers = {"All Pages"};
  mark = ctltest::logMark();
  vxm::pdfui::x_layout_recognize_text(*f.ctl);
  EXPECT_EQ(alerts.seen.back().message, "Recognize Text was not applied");
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-960: Recognize Text \u2014 no page in range; the document is unchanged", mark),
            1);
}

TEST(ExportProgressSheet, ShowsPagesDoneOnItsWindow) {
  ctltest::app();
  QWidget parent;
  parent.resize(400, 300);
  parent.show();
  // A total of 0 is raised to 1. Presented on no parent, the sheet makes no window, and update()
  // must still be harmless then.
  VXMExportProgressSheet none("Exporting", 0);
  EXPECT_EQ(none.total, 1);
  none.present(nullptr);
  EXPECT_FALSE(none.window);
  none.update(1);
  VXMExportProgressSheet sheet("Recognizing text\u2026", 5);
  sheet.present(&parent);
  ASSERT_TRUE(sheet.window);
  EXPECT_EQ(sheet.window->size(), QSize(360, 96));
  EXPECT_EQ(sheet.label->text(), "Page 0 of 5");
  sheet.update(3);
  EXPECT_EQ(sheet.bar->value(), 3);
  EXPECT_EQ(sheet.label->text(), "Page 3 of 5");
  // end() has to clear `window` at once, without a turn of the event loop, as the next line checks
  // it directly.
  sheet.end();
  EXPECT_FALSE(sheet.window);
  sheet.update(4);  // after the end: nothing
}

// One scanned page (a picture of words, no text) and one page of real text.
std::string recognition_fixture() {
  // The picture is page 1 and the real text page 2; the window test below reads them by these
  // numbers.
  return scannedPagesPDF(1, {QStringLiteral("QUICK ZEBRA")}, "Real text here");
}

// The words are looked for with pdftotext in the saved file, so the layer is judged by an outside
// reader. Page 1 must lack "ZEBRA" before the run, or finding it afterwards would prove nothing.
TEST(RecognitionWindow, AScannedPageBecomesSearchableAndOneUndoTakesItBack) {
  if (!havePeer("pdftotext")) GTEST_SKIP() << "no pdftotext";
  PdfWindow w("scan.pdf", recognition_fixture());
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  EXPECT_EQ(pageText(w.file, 1).find("ZEBRA"), std::string::npos) << "a picture only";
  Alerts alerts;
  alerts.answers = {"All Pages"};
  w.choose({"Layout", "Recognize Text (OCR)\u2026"});
  // Two pages: the progress shows on the window while the pages are read
  // (unless the run already ended), and goes before the report.
  auto sheet = [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QStringLiteral("vxm.sheet.progress") && top->isVisible()) return top;
    // The cast gives both returns the type QWidget*; a bare nullptr would stop the compiler from
    // deducing the lambda's return type.
    return static_cast<QWidget*>(nullptr);
  };
  // The first alert is the question and the second the report. With two already seen the run is
  // over and the sheet gone, so it is looked for only before that.
  if (alerts.seen.size() < 2) {
    QWidget* shown = sheet();
    ASSERT_TRUE(shown) << "no progress sheet";
    EXPECT_EQ(shown->windowTitle().toStdString(), "Recognizing text\u2026");
    EXPECT_EQ(shown->parentWidget(), w.doc->windowController()->window());
  }
  ASSERT_TRUE(waitFor([&] { return alerts.seen.size() >= 2; })) << "the run ends";
  EXPECT_FALSE(sheet());
  // This refers into the vector `seen`, so it must not be used once another alert has been added.
  const CommandAlert& report = alerts.seen[1];
  // rfind with position 0 tests the start of the text. The number of words depends on the
  // recognizer, so only the fixed parts of the message are compared.
  EXPECT_EQ(report.message.rfind("Recognized ", 0), 0u) << report.message;
  EXPECT_NE(report.message.find(" on 1 page"), std::string::npos) << report.message;
  EXPECT_NE(report.informative.find("1 page already had an extractable text layer and was skipped"), std::string::npos)
      << report.informative;
  EXPECT_TRUE(w.edited());
  // pdftotext reads the file on disk, so the layer must be saved first; the returned bytes are not
  // needed here.
  w.saved();
  const std::string scanned = pageText(w.file, 1);
  EXPECT_NE(scanned.find("QUICK"), std::string::npos) << scanned;
  EXPECT_NE(scanned.find("ZEBRA"), std::string::npos) << scanned;
  EXPECT_NE(pageText(w.file, 2).find("Real text here"), std::string::npos);
  w.trigger("undo:");
  EXPECT_FALSE(w.model()->canUndo()) << "the run was one step";
  // After the undo a second save must give back the opening file byte for byte.
  EXPECT_EQ(w.saved(), original);
}

TEST(DocxWindow, PagesTwoAndThreeBecomeAWordFile) {
  if (!havePeer("unzip") || !havePeer("xmllint")) GTEST_SKIP() << "no unzip or xmllint";
  PdfWindow w("Report.pdf", textPages(4, "Page"));
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  const path docx = w.dir.path / "Report.docx";
  // No answers are queued, so the report gets its first button, "OK", and not "Show in File
  // Manager".
  Alerts alerts;
  // The accessory is filled before the panel returns its path. The range button has to be clicked:
  // with "All pages" still chosen the two fields would be ignored and all four pages exported.
  SavePanels panels(docx.string(), [](QWidget& accessory) {
    accessory.findChild<QRadioButton*>(QStringLiteral("vxm.docx.range"))->click();
    accessory.findChild<QLineEdit*>(QStringLiteral("vxm.docx.from"))->setText(QStringLiteral("2"));
    accessory.findChild<QLineEdit*>(QStringLiteral("vxm.docx.to"))->setText(QStringLiteral("3"));
  });
  const size_t mark = ctltest::logMark();
  w.choose({"File", "Export Word (.docx)\u2026"});
  ASSERT_EQ(panels.seen.size(), 1u);
  EXPECT_EQ(panels.seen[0].proposedName, "Report.docx");
  EXPECT_EQ(panels.seen[0].message, "Export the document's text as a Word (.docx) file");
  // The export may end after the menu command returns, and its report is the sign that it is done.
  // The file is looked at only after that.
  ASSERT_TRUE(waitFor([&] { return !alerts.seen.empty(); }));
  // Pages 2 to 3 are logged as a count of 2; headings are true because the accessory's default was
  // left alone.
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-963: exporting 2 page(s) to Report.docx (headings: true)", mark), 1);
  EXPECT_EQ(alerts.seen[0].message, "Exported to Word");
  EXPECT_EQ(alerts.seen[0].informative.rfind("2 pages, ", 0), 0u) << alerts.seen[0].informative;
  ASSERT_TRUE(std::filesystem::exists(docx));
  // A .docx file is a zip archive, and "-p" writes the named part to standard output.
  const std::string xml = peer({"unzip", "-p", docx.string(), "word/document.xml"});
  ASSERT_FALSE(xml.empty());
  const path xmlFile = w.dir.path / "document.xml";
  docwin::spit(xmlFile, xml);
  EXPECT_TRUE(peerOK({"xmllint", "--noout", xmlFile.string()}));
  // peer() gives "" when the program fails, so a missing python-docx module ends in the failure
  // below rather than in four confusing ones.
  const std::string paragraphs =
      peer({"/usr/bin/python3", "-c",
            "import docx, sys\nprint('\\n'.join(p.text for p in docx.Document(sys.argv[1]).paragraphs))", docx.string()});
  if (!paragraphs.empty()) {
    // The numbers printed on the pages are expected to start at 0, so pages 2 and 3 read "Page 1"
    // and "Page 2", while "Page 0" and "Page 3" belong to the pages left out.
    EXPECT_NE(paragraphs.find("Page 1"), std::string::npos) << paragraphs;
    EXPECT_NE(paragraphs.find("Page 2"), std::string::npos) << paragraphs;
    EXPECT_EQ(paragraphs.find("Page 0"), std::string::npos) << paragraphs;
    EXPECT_EQ(paragraphs.find("Page 3"), std::string::npos) << paragraphs;
  } else {
    ADD_FAILURE() << "python-docx did not read the file (python3-docx installed?)";
  }
  // Nothing was saved here, so equal bytes alone would miss a change held in memory; the window's
  // modified flag covers that.
  EXPECT_EQ(docwin::slurp(w.file), original);
  EXPECT_FALSE(w.edited()) << "the document is not changed";
}

}  // namespace
