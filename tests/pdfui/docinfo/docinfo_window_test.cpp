// Document Info as a user meets it: Window ▸ Document Info chosen in the real
// window, its rows and copied report on generated files and on corpus files,
// the empty state of a drawing, and the permissions sheet typed with QTest,
// applied, saved with Ctrl+S and read back by qpdf.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "../pdfui_test_util.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "pdf/pdf_test_tools.h"
#include "pdfui/docinfo/docinfo_view.h"
#include "pdfui/docinfo/permissions_sheet.h"
#include "platform/core/local_time.h"
#include "platform/core/pasteboard.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace {

using vxm::pdfui::VXMDocInfoRow;
using vxm::pdfui::VXMDocInfoRowView;
using vxm::pdfui::VXMDocumentInfoPaletteRoot;
using vxm::pdfui::VXMDocumentInfoPaletteView;
using vxm::pdfui::VXMPdfPermissionsSheet;

struct InfoWindow : pdfuitest::PdfWindow {
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;
  std::shared_ptr<VXMMemoryPasteboard> pasteboard = std::make_shared<VXMMemoryPasteboard>();
  InfoWindow(const std::string& name, const std::string& bytes) : PdfWindow(name, bytes) {
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    if (doc) manager->setActiveDoc(doc->doc_gui);
    settleFor();
  }
  ~InfoWindow() {
    if (manager) manager->hidePalette(vxm::pdfui::kDocumentInfoPalette);
    settleFor();
    VXMPaletteManager::setShared(nullptr);
  }
  // Window ▸ Document Info chosen; the palette's root once its read is shown.
  VXMDocumentInfoPaletteRoot* show() {
    choose({QStringLiteral("Window"), QStringLiteral("Document Info")});
    settleFor();
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel(vxm::pdfui::kDocumentInfoPalette);
    if (!panel) return nullptr;
    auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body());
    auto* root = chrome ? qobject_cast<VXMDocumentInfoPaletteRoot*>(chrome->body()) : nullptr;
    if (root && root->palette() && doc->doc_gui->pdf_model) {
      root->palette()->model().pasteboard = pasteboard;
      pdfuitest::waitFor([root] { return root->palette()->model().loaded(); });
      settleFor();
    }
    return root;
  }
  std::string copied() const { return pasteboard->stringForType(kVXMPlainStringPasteboardType).value_or(""); }
};

// The rows the palette shows, by label.
std::map<std::string, const VXMDocInfoRow*> docinfo_window_rows(VXMDocumentInfoPaletteView* view) {
  std::map<std::string, const VXMDocInfoRow*> out;
  for (VXMDocInfoRowView* row : view->sections()->findChildren<VXMDocInfoRowView*>())
    out[row->row().label] = &row->row();
  return out;
}

TEST(DocInfoWindow, RowsFooterAndTheCopiedReport) {
  InfoWindow w("letter.pdf", pdfuitest::textPages(2, "Hello"));
  ASSERT_TRUE(w.doc);
  VXMDocumentInfoPaletteRoot* root = w.show();
  ASSERT_TRUE(root && root->palette());
  VXMDocumentInfoPaletteView* view = root->palette();
  EXPECT_EQ(view->emptyMessage(), QString());
  const auto rows = docinfo_window_rows(view);
  ASSERT_TRUE(rows.count("Pages"));
  EXPECT_EQ(rows.at("Pages")->value, "2");
  EXPECT_EQ(rows.at("Encrypted")->value, "No");
  EXPECT_EQ(view->footerLine()->text().toStdString(), "2 pages \u00b7 1 fonts, 1 NOT embedded.");
  ASSERT_TRUE(root->copyAction());
  EXPECT_TRUE(root->copyAction()->isEnabled());
  root->copyAction()->trigger();
  const std::string report = w.copied();
  EXPECT_EQ(report, view->model().copyInfoText());
  const size_t bytes = docwin::slurp(w.file).size();
  ASSERT_LT(bytes, 1024u);
  // The substitute for Helvetica is the machine's.
  ASSERT_EQ(view->model().fonts().size(), 1u);
  const std::string shownAs = view->model().fonts()[0].shownAs;
  ASSERT_FALSE(shownAs.empty());
  EXPECT_EQ(report, "DOCUMENT\n  Version: PDF 1.7\n  Pages: 2\n  Page Size: 612 \u00d7 792 pt  (215.9 \u00d7 279.4 mm)\n"
                    "  File Size: " + std::to_string(bytes) + " bytes\n  Objects: 7\n  Fast Web View: No\n"
                    "  Tagged PDF: \u2014\n  PDF/A: \u2014\n  XMP Metadata: None\n  Bookmarks: None\n"
                    "  Form Fields: None\n  Attachments: None\n\n"
                    "SECURITY\n  Encrypted: No\n\n"
                    "FONTS\n  Helvetica \u2014 NOT embedded, Type 1, shown as " + shownAs + " (2 pages)\n\n"
                    "IMAGES & TRANSPARENCY\n  Images: 0\n  Transparency: No\n\n");
  // Reload reads again.
  const int64_t reads = view->model().reads();
  root->reloadAction()->trigger();
  pdfuitest::waitFor([view] { return view->model().loaded() && !view->model().loading(); });
  EXPECT_GT(view->model().reads(), reads);
}

TEST(DocInfoWindow, ADrawingShowsItsEmptyState) {
  InfoWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  VXMDocumentInfoPaletteRoot* root = w.show();
  ASSERT_TRUE(root);
  const QString message = root->palette() ? root->palette()->emptyMessage() : root->emptyMessage();
  EXPECT_EQ(message, QStringLiteral("Document properties are read from PDF documents."));
}

// The corpus files with the feature that open without a password.
std::vector<std::string> docinfo_window_corpus_files(const std::string& feature) {
  std::vector<std::string> out;
  for (const pdftest::CorpusEntry& e : pdftest::read_corpus_manifest()) {
    if (!e.password.empty() || (',' + e.features + ',').find(',' + feature + ',') == std::string::npos) continue;
    const std::string path = pdftest::corpus_dir() + e.file;
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) < 2'000'000) out.push_back(path);
  }
  return out;
}

// The signed signature fields qpdf finds in the file's form.
int docinfo_window_signed_fields(const std::string& file) {
  const std::string text = pdfuitest::peer({"qpdf", "--json", "--json-key=acroform", file});
  if (text.empty()) return -1;
  const nlohmann::json report = nlohmann::json::parse(text);
  int count = 0;
  for (const nlohmann::json& field : report.at("acroform").at("fields"))
    if (field.value("fieldtype", "") == "/Sig" && !field.value("value", nlohmann::json()).is_null()) ++count;
  return count;
}

TEST(DocInfoWindow, CorpusSeparationFileListsItsSpotInk) {
  const std::vector<std::string> files = docinfo_window_corpus_files("cs_separation");
  const auto small = std::find_if(files.begin(), files.end(), [](const std::string& f) {
    return std::filesystem::file_size(f) < 400'000 && pdftest::qpdf_check(pdftest::read_file(f)) == 0;
  });
  if (small == files.end()) GTEST_SKIP() << "no corpus";
  InfoWindow w("separation.pdf", pdftest::read_file(*small));
  ASSERT_TRUE(w.doc);
  VXMDocumentInfoPaletteRoot* root = w.show();
  ASSERT_TRUE(root && root->palette()) << *small;
  // Its separation is a spot ink, whether a page names it or a shading uses it.
  const std::vector<std::string>& inks = root->palette()->model().spot_inks();
  ASSERT_FALSE(inks.empty()) << *small;
  root->copyAction()->trigger();
  const std::string report = w.copied();
  EXPECT_EQ(report, root->palette()->model().copyInfoText());
  EXPECT_NE(report.find("COLOUR\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  Spot inks: " + inks[0]), std::string::npos) << report;
}

TEST(DocInfoWindow, CorpusSignatureFilesCountTheirSignatures) {
  const std::vector<std::string> files = docinfo_window_corpus_files("signature");
  if (files.empty()) GTEST_SKIP() << "no corpus";
  int signedFiles = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const int expected = docinfo_window_signed_fields(file);
    if (expected < 0) continue;
    InfoWindow w("signed.pdf", pdftest::read_file(file));
    ASSERT_TRUE(w.doc);
    VXMDocumentInfoPaletteRoot* root = w.show();
    ASSERT_TRUE(root && root->palette());
    const auto rows = docinfo_window_rows(root->palette());
    if (expected == 0) {
      EXPECT_FALSE(rows.count("Digital Signatures"));
      continue;
    }
    ++signedFiles;
    ASSERT_TRUE(rows.count("Digital Signatures"));
    const std::string value = rows.at("Digital Signatures")->value;
    EXPECT_EQ(value.substr(0, value.find(" \u2014")),
              std::to_string(expected) + (expected == 1 ? " signature" : " signatures"));
    root->copyAction()->trigger();
    EXPECT_NE(w.copied().find("  Digital Signatures: " + value + "\n"), std::string::npos) << w.copied();
  }
  EXPECT_GT(signedFiles, 0);
}

// The sheet the Edit… button presents.
VXMPdfPermissionsSheet* docinfo_window_sheet(VXMDocumentInfoPaletteView* view) {
  QTest::mouseClick(view->editButton(), Qt::LeftButton);
  pdfuitest::PdfWindow::settleFor(0.2);
  return view->permissionsSheet();
}

void docinfo_window_type(QLineEdit* field, const char* text) {
  field->setFocus();
  QTest::keyClicks(field, QString::fromUtf8(text));
}

constexpr const char* kDocInfoOwner = "0wner-Secret-7431";
constexpr const char* kDocInfoOpen = "open-Secret-2718";

TEST(DocInfoWindow, PermissionsAppliedSavedAndReadByQpdf) {
  InfoWindow w("protect.pdf", pdfuitest::textPages(2, "Secret"));
  ASSERT_TRUE(w.doc);
  const platform::TimePoint start = platform::Clock::now();
  VXMDocumentInfoPaletteRoot* root = w.show();
  ASSERT_TRUE(root && root->palette());
  VXMDocumentInfoPaletteView* view = root->palette();
  VXMPdfPermissionsSheet* sheet = docinfo_window_sheet(view);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->ownerPasswordField()->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(sheet->applyButton()->isEnabled());

  QTest::mouseClick(sheet->requireOpenCheck(), Qt::LeftButton);
  docinfo_window_type(sheet->userPasswordField(), kDocInfoOpen);
  docinfo_window_type(sheet->userVerifyField(), "open-Secret-27");
  EXPECT_TRUE(sheet->openMismatchLabel()->isVisible());
  docinfo_window_type(sheet->userVerifyField(), "18");
  EXPECT_FALSE(sheet->openMismatchLabel()->isVisible());
  docinfo_window_type(sheet->ownerPasswordField(), kDocInfoOwner);
  docinfo_window_type(sheet->ownerVerifyField(), "0wner");
  EXPECT_EQ(sheet->ownerNoteLabel()->text(), QStringLiteral("The owner passwords do not match."));
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
  docinfo_window_type(sheet->ownerVerifyField(), "-Secret-7431");
  EXPECT_TRUE(sheet->applyButton()->isEnabled());
  // Printing and annotating allowed, copying, assembling and forms not.
  for (int i : {1, 2, 4}) {
    sheet->permissionCheck(i)->setFocus();
    QTest::keyClick(sheet->permissionCheck(i), Qt::Key_Space);
    EXPECT_FALSE(sheet->permissionCheck(i)->isChecked()) << i;
  }
  QPointer<QLineEdit> owner = sheet->ownerPasswordField();
  QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
  pdfuitest::PdfWindow::settleFor(0.2);
  EXPECT_FALSE(view->showingPermissions());
  EXPECT_TRUE(!owner || owner->text().isEmpty()) << "the fields are emptied when the sheet closes";
  ASSERT_TRUE(pdfuitest::waitFor([view] { return view->model().loaded() && !view->model().loading(); }));
  w.settleFor();
  EXPECT_TRUE(w.edited());
  view = root->palette();
  auto rows = docinfo_window_rows(view);
  ASSERT_TRUE(rows.count("Encrypted"));
  EXPECT_EQ(rows.at("Encrypted")->value.substr(0, 3), "Yes");
  EXPECT_EQ(rows.at("Encrypted")->help, "This change is not saved yet \u2014 Ctrl+S writes it, Ctrl+Z undoes it.");

  // Ctrl+S writes it.
  QTest::keyClick(w.doc->windowController(), Qt::Key_S, Qt::ControlModifier);
  w.settleFor();
  const std::string file = w.file.string();
  EXPECT_EQ(pdfuitest::peer({"sh", "-c", "qpdf --requires-password '" + file + "'; echo $?"}), "0\n");
  const std::string shown = pdfuitest::peer({"qpdf", "--show-encryption", std::string("--password=") + kDocInfoOwner, file});
  for (const char* line : {"print low resolution: allowed", "print high resolution: allowed",
                           "extract for any purpose: not allowed", "modify document assembly: not allowed",
                           "modify annotations: allowed", "modify forms: not allowed"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
  EXPECT_EQ(pdftest::qpdf_check(docwin::slurp(w.file), kDocInfoOpen), 0);
  std::shared_ptr<VXMPdfModel> reopened =
      VXMPdfModel::initWithData(docwin::slurp(w.file), std::string(kDocInfoOpen), nullptr);
  EXPECT_TRUE(reopened) << "the file reopens with its open password";

  // No password anywhere the app writes.
  root->copyAction()->trigger();
  std::string traces = w.copied() + view->model().copyInfoText();
  for (const platform::LogEntry& e : tolvendi::ALog.retrieve_log_entries(start)) traces += e.message + "\n";
  const std::string& ini = platform::UserDefaults::standard().path();
  if (!ini.empty() && std::filesystem::exists(ini)) traces += docwin::slurp(ini);
  for (const char* secret : {kDocInfoOwner, kDocInfoOpen})
    EXPECT_EQ(traces.find(secret), std::string::npos) << secret;
}

TEST(DocInfoWindow, ApplyThenUndoSavesTheOriginalBytes) {
  InfoWindow w("undo.pdf", pdfuitest::textPages(1, "Keep"));
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  VXMDocumentInfoPaletteRoot* root = w.show();
  ASSERT_TRUE(root && root->palette());
  VXMPdfPermissionsSheet* sheet = docinfo_window_sheet(root->palette());
  ASSERT_TRUE(sheet);
  docinfo_window_type(sheet->ownerPasswordField(), kDocInfoOwner);
  docinfo_window_type(sheet->ownerVerifyField(), kDocInfoOwner);
  QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
  w.settleFor();
  EXPECT_TRUE(w.edited());
  QTest::keyClick(w.doc->windowController(), Qt::Key_Z, Qt::ControlModifier);
  w.settleFor();
  EXPECT_EQ(w.saved(), original);
}

// File Size follows the file: after a save the palette on screen reads again
// and shows the size of the file written, not the one opened.
TEST(DocInfoWindow, FileSizeFollowsASave) {
  InfoWindow w("grow.pdf", pdfuitest::textPages(2, "Grow"));
  ASSERT_TRUE(w.doc);
  VXMDocumentInfoPaletteRoot* root = w.show();
  ASSERT_TRUE(root && root->palette());
  const int64_t opened = int64_t(docwin::slurp(w.file).size());
  EXPECT_EQ(docinfo_window_rows(root->palette()).at("File Size")->value, vxm::pdfui::byteSizeText(opened));
  ASSERT_TRUE(w.doc->doc_gui->pdf_model->pageRotateAtIndexes({1}, 90));
  w.doc->doc_gui->resyncAfterModelChange(true);
  w.settleFor();
  const int64_t written = int64_t(w.saved().size());
  ASSERT_GT(written, opened);
  VXMDocumentInfoPaletteView* view = root->palette();
  ASSERT_TRUE(pdfuitest::waitFor([&] {
    w.settleFor();
    const auto rows = docinfo_window_rows(root->palette());
    return rows.count("File Size") && rows.at("File Size")->value == vxm::pdfui::byteSizeText(written);
  })) << docinfo_window_rows(root->palette()).at("File Size")->value;
  EXPECT_NE(view->model().copyInfoText().find("File Size: " + vxm::pdfui::byteSizeText(written)), std::string::npos);
}

}  // namespace
