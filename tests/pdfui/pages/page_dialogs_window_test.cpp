// The Layout menu's page dialogs in a real window on a five-page PDF, their
// results checked in the saved or written files by qpdf and pdftotext: a
// crop typed in millimetres, pages inserted from an encrypted file after a
// wrong and then the right password, pages 2 to 3 extracted into a new file,
// and a merge that stops at a file it cannot use.
#include <QComboBox>
#include <QLabel>
#include <nlohmann/json.hpp>

#include "app/controller/pdf_model_calls.h"
#include "app/window/base_vc.h"
#include "models/pdf/pdf_model.h"
#include "pdfui/pages/page_dialogs.h"
#include "pages_test_util.h"

namespace {

using docwin::OpenWindow;
using pagestest::PageDialogAnswers;
using pagestest::press;
using pagestest::typeInto;
using pagestest::waitUntil;

// Opens the five-page document these tests share. Each test makes its own, so edits and undo steps
// do not carry over from one test to the next.
struct DialogsWindow {
  OpenWindow w;
  // The comma operator runs installPageTools before the window's constructor is entered and then
  // passes on the file name. Calling it in the constructor body would be too late, since w is
  // built before the body runs.
  DialogsWindow() : w((pagestest::installPageTools(), "five.pdf"), pagestest::numbered_pdf(5)) {}
  VXMPdfModel* model() const {
    auto* calls = dynamic_cast<VXMPdfModelCalls*>(w.doc->doc_gui->pdf_model.get());
    return calls ? calls->model().get() : nullptr;
  }
  // Reads the file straight after triggering the command, so it relies on the save being complete
  // when trigger returns.
  std::string save() {
    w.trigger("saveDocument:");
    return docwin::slurp(w.file);
  }
};

// The page objects' dictionaries of a file, as qpdf reads them.
std::vector<nlohmann::json> dialogs_window_pages(const std::string& pdf) {
  pdftest::TempFile file(pdf);
  pdftest::TempFile out("");
  // A non-zero result gives an empty list, so callers check the page count before they look at a
  // page.
  if (pdftest::run({"qpdf", "--json", file.path()}, out.path()) != 0) return {};
  const nlohmann::json doc = nlohmann::json::parse(pdftest::read_file(out.path()), nullptr, false);
  std::vector<nlohmann::json> pages;
  // An entry under "pages" holds a reference such as "3 0 R". The object itself stands in the
  // second element of "qpdf" under the key "obj:3 0 R", with its dictionary in "value".
  for (const nlohmann::json& page : doc["pages"])
    pages.push_back(doc["qpdf"][1]["obj:" + page["object"].get<std::string>()]["value"]);
  return pages;
}

TEST(PageDialogsWindow, PageNumberFieldsTakeTwelveDigitsAtMost) {
  // Twelve digits fit well within a 64-bit integer. A thirteenth is Invalid and not Intermediate,
  // so a line edit refuses the keystroke. The Arabic-Indic digit three is refused as well: being a
  // Unicode digit is not enough.
  VXMDigitsValidator digits(12, nullptr);
  struct Case {
    QString text;
    QValidator::State state;
  } const cases[] = {
      {"", QValidator::Acceptable},          {"0", QValidator::Acceptable},
      {"123456789012", QValidator::Acceptable}, {"1234567890123", QValidator::Invalid},
      {"-1", QValidator::Invalid},           {"1,000", QValidator::Invalid},
      {"\u0663", QValidator::Invalid},        {QString(1 << 20, u'9'), QValidator::Invalid},
  };
  for (const Case& c : cases) {
    // validate takes its arguments by non-const reference, so it needs a copy of the constant
    // text. The failure message is cut to 20 characters because one case is about a million digits
    // long.
    QString text = c.text;
    int at = 0;
    EXPECT_EQ(digits.validate(text, at), c.state) << c.text.left(20).toStdString();
  }
}

TEST(PageDialogsWindow, CropPagesInMillimetresSetsTheCropBox) {
  if (!pdftest::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  // The unit is set before the window and its dialog exist, and holds to the end of the test
  // because the scope object lives that long.
  docwin::DisplayUnitScope mm(vxm::KDPrefUIObj::shared(), "mm");
  DialogsWindow d;
  std::string size;
  // The answerer has to be in place before the menu command, which shows the dialog and waits for
  // its result. The size label is read before OK is pressed, while the dialog is still open.
  PageDialogAnswers answers([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Crop Pages");
    typeInto(dialog, "vxm.dialog.croppages.left", "10");
    typeInto(dialog, "vxm.dialog.croppages.right", "10");
    typeInto(dialog, "vxm.dialog.croppages.top", "20");
    typeInto(dialog, "vxm.dialog.croppages.bottom", "20");
    size = dialog.findChild<QLabel*>("vxm.dialog.croppages.size")->text().toStdString();
    press(dialog, "vxm.dialog.croppages.ok");
    return true;
  });
  d.w.choose({"Layout", "Crop Pages\u2026"});
  EXPECT_EQ(answers.shown, 1);
  // Letter is 215.9 mm by 279.4 mm. Taking off 10 + 10 and 20 + 20 leaves 195.9 by 239.4, which
  // the label rounds to whole millimetres.
  EXPECT_EQ(size, "Cropped page size: 196 mm x 239 mm");
  const std::string saved = d.save();
  EXPECT_EQ(pdftest::qpdf_check(saved), 0);
  const std::vector<nlohmann::json> pages = dialogs_window_pages(saved);
  ASSERT_EQ(pages.size(), 5u);
  // An inch is 25.4 mm or 72 points, so 10 mm are 720 / 25.4 = 28.35 points and 20 mm are 56.69.
  const double mm10 = 720.0 / 25.4, mm20 = 1440.0 / 25.4;
  for (const nlohmann::json& page : pages) {
    // The box is expected on each page's own dictionary, and on all five pages, as the dialog's
    // range was left alone. Its numbers run left, bottom, right, top: about 28.35, 56.69, 583.65,
    // 735.31.
    ASSERT_TRUE(page.contains("/CropBox")) << page.dump();
    const nlohmann::json& box = page["/CropBox"];
    EXPECT_NEAR(box[0].get<double>(), mm10, 0.01);
    EXPECT_NEAR(box[1].get<double>(), mm20, 0.01);
    EXPECT_NEAR(box[2].get<double>(), 612 - mm10, 0.01);
    EXPECT_NEAR(box[3].get<double>(), 792 - mm20, 0.01);
  }
}

TEST(PageDialogsWindow, InsertPagesFromAnEncryptedFileAsksAgainAfterAWrongPassword) {
  if (!pdftest::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  DialogsWindow d;
  pdftest::Options o;
  o.pages = 2;
  // The page number put into the text counts from 0, so the source's pages read "Source 0" and
  // "Source 1" and cannot be confused with "Page 1" to "Page 5".
  o.content = "BT /F1 72 Tf 100 500 Td (Source %d) Tj ET";
  o.encrypted = true;
  o.encryption.user = "secret";
  o.encryption.owner = "owner";
  const docwin::fs::path source = d.w.dir.path / "locked.pdf";
  docwin::spit(source, pdftest::make_pdf(o));
  auto chooser = VXMDocManager::pdfFileChooser();
  VXMDocManager::pdfFileChooser() = [&](const std::string& message, QWidget*) {
    EXPECT_EQ(message, "Choose a PDF to insert pages from");
    return std::optional<std::string>(source.string());
  };
  pagestest::ModalAlerts alerts;
  // The answers are used in this order: the first prompt gets the wrong password, the second the
  // right one. A third prompt would show up in the count of alerts seen.
  alerts.passwords = {"wrong", "secret"};
  std::string description;
  PageDialogAnswers answers([&](QDialog& dialog) {
    description = dialog.findChild<QLabel*>("vxm.dialog.insertpages.description")->text().toStdString();
    auto* placement = dialog.findChild<QComboBox*>("vxm.dialog.insertpages.placement");
    // The entry is found by its text, so a change in the order of the placements does not break
    // the test. The anchor typed below is a page number counted from 1.
    placement->setCurrentIndex(placement->findText("After Page"));
    typeInto(dialog, "vxm.dialog.insertpages.anchor", "2");
    press(dialog, "vxm.dialog.insertpages.ok");
    return true;
  });
  d.w.choose({"Layout", "Insert Pages from File\u2026"});
  // Five pages and the source's two make seven. The chooser stays replaced until then, because the
  // insertion asks it for the file.
  ASSERT_TRUE(waitUntil([&] { return d.model()->pageCount() == 7; }));
  VXMDocManager::pdfFileChooser() = chooser;
  ASSERT_EQ(alerts.seen.size(), 2u);
  EXPECT_EQ(alerts.seen[0], "This document is password protected. | Enter the password to open it.");
  EXPECT_EQ(alerts.seen[1], "This document is password protected. | Incorrect password. Try again.");
  EXPECT_EQ(description, "2 pages \u00B7 encrypted (opened with its password)");
  const std::string text = pdftest::pdftotext(d.save());
  const std::vector<size_t> at = {text.find("Page 2"), text.find("Source 0"), text.find("Source 1"), text.find("Page 3")};
  // A missing text gives npos, the largest size_t. Without this check a lost "Page 3" would sort
  // last and pass the order test below.
  for (size_t p : at) ASSERT_NE(p, std::string::npos) << text;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << "the source's pages come after page 2: " << text;
}

TEST(PageDialogsWindow, ExtractPagesTwoToThreeWritesAFileOfThosePages) {
  if (!pdftest::have_tool("qpdf") || !pdftest::have_tool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
  DialogsWindow d;
  const docwin::fs::path target = d.w.dir.path / "out.pdf";
  // The target already exists with other content, so the test also shows that the extraction
  // replaces a file and does not add to it.
  docwin::spit(target, "the file that was here before");
  std::string proposed;
  auto saver = VXMDocManager::pdfSaveChooser();
  VXMDocManager::pdfSaveChooser() = [&](const std::string& message, const std::string& name, QWidget*) {
    EXPECT_EQ(message, "Save the extracted pages as a new PDF");
    proposed = name;
    return std::optional<std::string>(target.string());
  };
  PageDialogAnswers answers([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Extract Pages");
    typeInto(dialog, "vxm.dialog.extractpages.from", "2");
    typeInto(dialog, "vxm.dialog.extractpages.to", "3");
    EXPECT_EQ(dialog.findChild<QLabel*>("vxm.dialog.extractpages.count")->text(), "2 pages");
    press(dialog, "vxm.dialog.extractpages.ok");
    return true;
  });
  d.w.choose({"Layout", "Extract Pages\u2026"});
  VXMDocManager::pdfSaveChooser() = saver;
  // The proposed name joins the document's name without its extension and the range chosen in the
  // dialog.
  EXPECT_EQ(proposed, "five pages 2-3.pdf");
  const std::string written = docwin::slurp(target);
  EXPECT_EQ(pdftest::qpdf_check(written), 0);
  EXPECT_EQ(dialogs_window_pages(written).size(), 2u);
  EXPECT_EQ(pagestest::page_texts(written), (std::vector<std::string>{"Page 2", "Page 3"}));
  // The open document keeps its five pages and gains no undo step, since extracting copies pages
  // out of it.
  EXPECT_EQ(d.model()->pageCount(), 5) << "extracting is not cutting";
  EXPECT_FALSE(d.model()->canUndo());
}

TEST(PageDialogsWindow, AMergeStopsAtTheFileItCannotUseAndSaysHowFarItGot) {
  DialogsWindow d;
  const docwin::fs::path good = d.w.dir.path / "good.pdf", bad = d.w.dir.path / "bad.pdf",
                         later = d.w.dir.path / "later.pdf";
  // The unusable file stands between two good ones. Two pages are appended before the stop, giving
  // 5 + 2 = 7; had the merge gone on to the last file there would be 10.
  docwin::spit(good, pagestest::numbered_pdf(2));
  docwin::spit(bad, "this is no PDF");
  docwin::spit(later, pagestest::numbered_pdf(3));
  std::vector<std::string> errors, alerts;
  auto presenter = VXMBaseVC::errorPresenter();
  VXMBaseVC::errorPresenter() = [&](const std::string& text, QWidget*) { errors.push_back(text); };
  auto alerter = VXMDocManager::pageAlertPresenter();
  VXMDocManager::pageAlertPresenter() = [&](VXMDocManager&, bool warning, const std::string& text,
                                            const std::string& info) {
    alerts.push_back(std::string(warning ? "warning: " : "note: ") + text + " | " + info);
  };
  d.w.doc->doc_gui->mergePDFs({good.string(), bad.string(), later.string()});
  // Both presenters are put back before the first ASSERT, which returns from the test on failure
  // and would leave behind lambdas that refer to dead local vectors.
  VXMBaseVC::errorPresenter() = presenter;
  VXMDocManager::pageAlertPresenter() = alerter;
  ASSERT_EQ(errors.size(), 1u);
  // rfind from position 0 is a starts-with test. The reason after the colon is left open, while
  // the file name and wording are fixed.
  EXPECT_EQ(errors[0].rfind("bad.pdf cannot be used: ", 0), 0u) << errors[0];
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0],
            "warning: The merge stopped at bad.pdf. | 1 file was already appended (2 pages). Each appended file is its "
            "own undo step.");
  EXPECT_EQ(d.model()->pageCount(), 7) << "the file before the stop stays appended";
}

}  // namespace
