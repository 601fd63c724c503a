// The link tool on a real PDF window: a rectangle dragged on a page and a
// web link to https://example.org saved as a /Link annotation with that
// /URI; a click on it opens the dialog again with its values; a rectangle
// beside every page opens nothing. The note tool's click opens a new note's
// popup whose text is saved as a /Text annotation at that point.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <nlohmann/json.hpp>

#include "app/controller/pdf_model_calls.h"
#include "canvas/view/skia_view.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/annotations/note_popup.h"
#include "pages_test_util.h"

namespace {

using docwin::OpenWindow;
using pagestest::PageDialogAnswers;
using pagestest::press;
using pagestest::typeInto;

// The annotations of one subtype ("/Link", "/Text") of a saved file as qpdf reads them.
std::vector<nlohmann::json> link_window_annots(const std::string& pdf, const std::string& subtype = "/Link") {
  pdftest::TempFile file(pdf);
  pdftest::TempFile out("");
  if (pdftest::run({"qpdf", "--json", file.path()}, out.path()) != 0) return {};
  const nlohmann::json doc = nlohmann::json::parse(pdftest::read_file(out.path()), nullptr, false);
  std::vector<nlohmann::json> links;
  // Output that is not qpdf's JSON reads as no annotations (never a crash).
  if (!doc.is_object() || !doc.contains("qpdf") || !doc["qpdf"].is_array() || doc["qpdf"].size() < 2) return links;
  for (const auto& [key, object] : doc["qpdf"][1].items()) {
    const nlohmann::json value = object.is_object() ? object.value("value", nlohmann::json()) : nlohmann::json();
    if (value.is_object() && value.value("/Subtype", "") == subtype) links.push_back(value);
  }
  return links;
}

TEST(LinkWindow, ADraggedRectangleBecomesAWebLinkThatAClickOpensAgain) {
  if (!pdftest::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  pagestest::installPageTools();
  OpenWindow w("two.pdf", pagestest::numbered_pdf(2));
  VXMUndoGatedCanvasView* canvas = w.canvas();
  ASSERT_TRUE(canvas->onNativePdfAnnotRect);
  const std::vector<std::map<std::string, double>> chrome = w.doc->doc_gui->pdf_model->pageChromeList();
  ASSERT_EQ(chrome.size(), 2u);
  const double x = chrome[0].at("x"), y = chrome[0].at("y");

  PageDialogAnswers answers([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Link Properties");
    auto* action = dialog.findChild<QComboBox*>("vxm.dialog.link.action");
    action->setCurrentIndex(action->findData("web"));
    auto* ok = dialog.findChild<QPushButton*>("vxm.dialog.link.ok");
    EXPECT_FALSE(ok->isEnabled()) << "no address yet";
    typeInto(dialog, "vxm.dialog.link.uri", "https://example.org");
    press(dialog, "vxm.dialog.link.ok");
    return true;
  });
  // As the link tool reports a drag from (100, 100) to (300, 160) on page 1.
  canvas->onNativePdfAnnotRect("pdflink", x + 100, y + 100, 200, 60);
  docwin::settle();
  EXPECT_EQ(answers.shown, 1);
  const std::string json = w.doc->doc_gui->pdf_model->linksJSONForPageIndex(0);
  w.trigger("saveDocument:");
  const std::vector<nlohmann::json> links = link_window_annots(docwin::slurp(w.file));
  ASSERT_EQ(links.size(), 1u) << json;
  EXPECT_EQ(links[0]["/A"]["/URI"], "u:https://example.org");
  EXPECT_EQ(pdftest::qpdf_check(docwin::slurp(w.file)), 0);

  // A click inside it: the same dialog on the link's values.
  std::string shownAction, shownURI;
  PageDialogAnswers again([&](QDialog& dialog) {
    shownAction = dialog.findChild<QComboBox*>("vxm.dialog.link.action")->currentData().toString().toStdString();
    shownURI = dialog.findChild<QLineEdit*>("vxm.dialog.link.uri")->text().toStdString();
    press(dialog, "vxm.dialog.link.cancel");
    return false;
  });
  canvas->onNativePdfAnnotRect("pdflink", x + 150, y + 120, 0, 0);
  docwin::settle();
  EXPECT_EQ(again.shown, 1);
  EXPECT_EQ(shownAction, "web");
  EXPECT_EQ(shownURI, "https://example.org");

  // Beside every page, and on no link: no dialog.
  const size_t logs = ctltest::logMark();
  canvas->onNativePdfAnnotRect("pdflink", x - 500, y - 500, 10, 10);
  canvas->onNativePdfAnnotRect("pdflink", x + 400, y + 600, 0, 0);
  docwin::settle();
  EXPECT_EQ(again.shown, 1);
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-706: the gesture landed beside every page", logs), 1);
  EXPECT_EQ(ctltest::logLinesWith("PDF CO-706: no link under the click", logs), 1);
}

TEST(LinkWindow, TheNoteToolsClickOpensANewNoteThere) {
  if (!pdftest::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  pagestest::installPageTools();
  OpenWindow w("two.pdf", pagestest::numbered_pdf(2));
  VXMUndoGatedCanvasView* canvas = w.canvas();
  ASSERT_TRUE(canvas->onNativePdfAnnotRect);
  const std::vector<std::map<std::string, double>> chrome = w.doc->doc_gui->pdf_model->pageChromeList();
  ASSERT_EQ(chrome.size(), 2u);
  // As the note tool reports a click at (200, 300) of page 2.
  canvas->onNativePdfAnnotRect("pdfnote", chrome[1].at("x") + 200, chrome[1].at("y") + 300, 0, 0);
  docwin::settle();
  const auto& open = vxm::pdfui::VXMPdfNotePopup::openPopups();
  ASSERT_EQ(open.size(), 1u);
  std::shared_ptr<vxm::pdfui::VXMPdfNotePopup> popup = open.front();
  EXPECT_FALSE(popup->key()) << "no note until its text is committed";
  popup->textView()->setFocus();
  QTest::keyClicks(popup->textView(), "See page one");
  QTest::mouseClick(popup->doneButton(), Qt::LeftButton);
  docwin::settle();
  EXPECT_TRUE(vxm::pdfui::VXMPdfNotePopup::openPopups().empty());

  w.trigger("saveDocument:");
  const std::string saved = docwin::slurp(w.file);
  EXPECT_EQ(pdftest::qpdf_check(saved), 0);
  const std::vector<nlohmann::json> notes = link_window_annots(saved, "/Text");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]["/Contents"], "u:See page one");
  ASSERT_TRUE(notes[0]["/Rect"].is_array() && notes[0]["/Rect"].size() == 4);
  EXPECT_DOUBLE_EQ(notes[0]["/Rect"][0].get<double>(), 200) << "at the click, in page space";
  EXPECT_DOUBLE_EQ(notes[0]["/Rect"][3].get<double>(), 792 - 300);
}

}  // namespace
