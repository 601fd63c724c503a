// Export with Compression as a user meets it: the photo fixture open in its
// real window, File ▸ Export with Compression… chosen from the menu, the
// window's widgets driven with QTest, the save panel answered through its
// seam, and the written files read by qpdf, pdfimages and mutool.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <regex>
#include <sstream>
#include <vector>

#include "../pdfui_test_util.h"
#include "app/window/base_vc.h"
#include "pdf/render_util.h"
#include "pdfui/compression/export_command.h"
#include "pdfui/compression/export_dialog.h"
#include "photo_fixture.h"

namespace {

using vxm::pdfui::VXMPdfExportDialogController;
using vxm::pdfui::VXMPdfExportPreset;
using vxm::pdfui::VXMPdfExportSettings;

// Opens the photo fixture as a document window and adds the steps a user takes in its export
// window. The dialogs live in a list shared by the whole process, so one left open would show up
// in the next test.
struct ExportWindow : pdfuitest::PdfWindow {
  ExportWindow() : PdfWindow("photo.pdf", compresstest::photoFixture()) {}
  // This body runs before the base class destructor, so the dialogs are closed while their
  // document window still exists.
  ~ExportWindow() {
    // A window leaves the list as it closes: close a copy of it.
    std::vector<QPointer<VXMPdfExportDialogController>> open;
    // QPointer turns null if its window is destroyed, so closing one dialog cannot leave a
    // dangling pointer for a later round of the loop.
    for (auto& [key, window] : VXMPdfExportDialogController::openWindows()) open.push_back(window);
    for (const auto& window : open)
      if (window) window->close();
    // Gives the events set off by closing time to run before the document goes.
    settleFor();
  }
  // The same key function the command's list is looked up with, so window() finds this document's
  // dialog and no other's.
  std::string key() const { return vxm::pdfui::compressedExportKey(*doc->doc_gui); }
  // The document's export window as the command left it, or null.
  VXMPdfExportDialogController* window() const {
    const auto& windows = VXMPdfExportDialogController::openWindows();
    const auto it = windows.find(key());
    // Null in two cases: no entry for the key, or an entry whose window has already been
    // destroyed.
    return it == windows.end() ? nullptr : it->second.data();
  }
  VXMPdfExportDialogController* openExport() {
    // Takes the real menu path, so the menu item and its wiring are tested along with the dialog.
    choose({QStringLiteral("File"), QStringLiteral("Export with Compression\u2026")});
    return window();
  }
  // Waits for the result of the newest request.
  static bool measured(VXMPdfExportDialogController* w) {
    // isHidden is true when the spinner itself was hidden, whereas !isVisible would also hold if
    // its window were off screen. The spinner goes away after a failure as well, so callers check
    // result() afterwards.
    return pdfuitest::waitFor([w] { return w->spinner()->isHidden(); });
  }
  // The preset's raw value serves as the popup index. setCurrentIndex does not emit activated,
  // which Qt keeps for a user's choice, so the signal is sent by hand.
  static void pickPreset(VXMPdfExportDialogController* w, VXMPdfExportPreset preset) {
    w->presetPopup()->setCurrentIndex(int(preset));
    Q_EMIT w->presetPopup()->activated(int(preset));
  }
  // Selecting everything first makes the typed text replace the old number, and Return commits it.
  static void typePage(VXMPdfExportDialogController* w, const QString& text) {
    w->pageBox()->selectAll();
    QTest::keyClicks(w->pageBox(), text);
    QTest::keyClick(w->pageBox(), Qt::Key_Return);
  }
};

// The lines of `pdfimages -list` after its two header lines.
std::vector<std::vector<std::string>> export_image_list(const pdfuitest::path& file) {
  // pdfimages prints a table, which is split at white space into one row of words per image.
  std::istringstream in(pdfuitest::peer({"pdfimages", "-list", file.string()}));
  std::vector<std::vector<std::string>> rows;
  std::string line;
  for (int n = 0; std::getline(in, line); ++n) {
    // Skips the column names and the dashed rule below them.
    if (n < 2) continue;
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string w; words >> w;) row.push_back(w);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Follows one export from menu to disk. The central promise is that the file written is the very
// one that was measured, and that the open document and its file stay as they were.
TEST(CompressionWindow, WebExportWritesTheMeasuredBytes) {
  ExportWindow w;
  ASSERT_TRUE(w.doc);
  const std::string original = docwin::slurp(w.file);
  VXMPdfExportDialogController* dialog = w.openExport();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export with Compression \u2014 photo"));
  EXPECT_EQ(dialog->presetPopup()->currentIndex(), int(VXMPdfExportPreset::web));
  // Checked before the event loop gets to deliver a result: until there is a measurement there is
  // nothing to export.
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  ASSERT_TRUE(ExportWindow::measured(dialog));
  ASSERT_TRUE(dialog->result()) << dialog->lossLabel()->text().toStdString();
  EXPECT_TRUE(dialog->exportButton()->isEnabled());
  // Copied now, because a successful export closes the dialog and its result may go with it.
  const std::string measuredBytes = dialog->result()->bytes.str();
  const std::string ledger = dialog->ledgerLabel()->text().toStdString();
  EXPECT_NE(ledger.find("1 of 1 images re-encoded"), std::string::npos) << ledger;
  EXPECT_NE(ledger.find("0 left untouched."), std::string::npos) << ledger;
  // The first 29 characters end at "MAD"; the figures after that depend on the rendering and are
  // not pinned.
  EXPECT_EQ(dialog->lossLabel()->text().left(29), QStringLiteral("Page 1, before and after: MAD"));
  EXPECT_FALSE(dialog->beforeView()->image().isNull());

  const pdfuitest::path out = w.dir.path / "photo web.pdf";
  // Has to exist before the click, since it answers the save panel with this path and records what
  // the panel was asked.
  pdfuitest::SavePanels panels(out.string());
  // The dialog may be deleted when it closes. The guarded pointer lets the check below accept both
  // a deleted and a merely hidden window.
  const QPointer<VXMPdfExportDialogController> shown(dialog);
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  w.settleFor();
  EXPECT_TRUE(!shown || !shown->isVisible()) << "the window is still on screen";
  ASSERT_EQ(panels.seen.size(), 1u);
  // The proposed name is the document's own; the answer given to the panel is a different one, so
  // the source file is not overwritten.
  EXPECT_EQ(panels.seen[0].proposedName, "photo.pdf");
  EXPECT_EQ(panels.seen[0].message, "Export a compressed copy of this PDF");
  EXPECT_FALSE(w.window()) << "a written export closes the window";
  const std::string written = docwin::slurp(out);
  EXPECT_EQ(written, measuredBytes);
  EXPECT_LT(written.size(), original.size());
  // The open document is what it was.
  EXPECT_EQ(docwin::slurp(w.file), original);
  EXPECT_FALSE(w.edited());

  // qpdf judges the structure on its own, apart from the code that wrote the file.
  EXPECT_TRUE(pdfuitest::peerOK({"qpdf", "--check", out.string()}));
  const auto images = export_image_list(out);
  ASSERT_EQ(images.size(), 1u);
  // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
  ASSERT_GE(images[0].size(), 14u);
  // Counting from 0, column 8 is the encoding and columns 12 and 13 are the horizontal and
  // vertical resolution. The length check above keeps index 13 in range.
  EXPECT_EQ(images[0][8], "jpeg");
  // Web's target is 150 dpi. It is an upper bound, so a lower resolution passes too.
  EXPECT_LE(std::stoi(images[0][12]), 150);
  EXPECT_LE(std::stoi(images[0][13]), 150);
  const std::vector<pdftest::Raster> pages = pdftest::draw_pages(written, {1, 2, 3}, 36);
  ASSERT_EQ(pages.size(), 3u);
  for (const pdftest::Raster& page : pages) EXPECT_FALSE(page.empty());
}

TEST(CompressionWindow, SizeLineCountsTheMeasuredFile) {
  ExportWindow w;
  ASSERT_TRUE(w.doc);
  VXMPdfExportDialogController* dialog = w.openExport();
  ASSERT_TRUE(dialog && ExportWindow::measured(dialog));
  ASSERT_TRUE(dialog->result());
  const int64_t before = int64_t(docwin::slurp(w.file).size());
  const int64_t after = int64_t(dialog->result()->bytes.size());
  const std::string text = dialog->sizeLabel()->text().toStdString();
  // rfind from position 0 tests for a prefix. The text is pinned up to the minus sign, which rules
  // out a file that grew, and the percentage itself is left open.
  EXPECT_EQ(text.rfind(VXMPdfExportDialogController::byteCountText(before) + " \u2192 " +
                           VXMPdfExportDialogController::byteCountText(after) + "  (\u2212",
                       0),
            0u)
      << text;
}

// Checks the lossless preset twice: by the dialog's own comparison, then by drawing the exported
// file and the fixture and counting differing pixels.
TEST(CompressionWindow, MaximumQualityIsPixelIdentical) {
  ExportWindow w;
  ASSERT_TRUE(w.doc);
  VXMPdfExportDialogController* dialog = w.openExport();
  ASSERT_TRUE(dialog && ExportWindow::measured(dialog));
  ExportWindow::pickPreset(dialog, VXMPdfExportPreset::maximumQuality);
  // The controls follow the preset at once, so they are checked before waiting for the
  // measurement.
  EXPECT_FALSE(dialog->imagesCheck()->isChecked());
  EXPECT_FALSE(dialog->imagesCheck()->isEnabled());
  EXPECT_FALSE(dialog->dpiPopup()->isEnabled());
  // Quality still shows 75% although this preset re-encodes no image.
  EXPECT_EQ(dialog->qualityPopup()->currentText(), QStringLiteral("75%"));
  ASSERT_TRUE(ExportWindow::measured(dialog));
  ASSERT_TRUE(dialog->result());
  EXPECT_EQ(dialog->ledgerLabel()->text(), QStringLiteral("Exact size \u2014 this is the assembled file, not an estimate."));
  EXPECT_NE(dialog->lossLabel()->text().indexOf(QStringLiteral("MAD 0.000, 0.00% of pixels")), -1)
      << dialog->lossLabel()->text().toStdString();
  // The page with the photo measures pixel-identical too.
  ExportWindow::typePage(dialog, QStringLiteral("2"));
  ASSERT_TRUE(ExportWindow::measured(dialog));
  EXPECT_EQ(dialog->pageIndex(), 1);
  // The label rounds to three decimals, so a tiny difference could read 0.000 there; the raw value
  // has to be exactly 0.
  EXPECT_EQ(*dialog->result()->mad, 0);

  const pdfuitest::path out = w.dir.path / "lossless.pdf";
  pdfuitest::SavePanels panels(out.string());
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  w.settleFor();
  const std::string written = docwin::slurp(out);
  ASSERT_FALSE(written.empty());
  EXPECT_TRUE(pdfuitest::peerOK({"qpdf", "--check", out.string()}));
  // The reference is drawn from the fixture's bytes at the same resolution as the export, so any
  // differing pixel comes from the rebuild.
  const std::vector<pdftest::Raster> before = pdftest::draw_pages(compresstest::photoFixture(), {1, 2, 3}, 50);
  const std::vector<pdftest::Raster> after = pdftest::draw_pages(written, {1, 2, 3}, 50);
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(after.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(pdftest::differing_pixels(before[i], after[i]), 0u) << "page " << i + 1;
}

// Drives one dialog through a sequence in which each step starts from the page and preset the one
// before it left.
TEST(CompressionWindow, OnlyTheNewestResultAndThePageNumber) {
  ExportWindow w;
  ASSERT_TRUE(w.doc);
  VXMPdfExportDialogController* dialog = w.openExport();
  ASSERT_TRUE(dialog && ExportWindow::measured(dialog));
  // Two presets in a row: the first is never shown.
  ExportWindow::pickPreset(dialog, VXMPdfExportPreset::smallest);
  // The old result stops being exportable as soon as another preset is picked, before the new
  // measurement has begun to arrive. Otherwise a file with the previous settings could be written.
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  EXPECT_EQ(dialog->statusLabel()->text(), QStringLiteral("Assembling the file\u2026"));
  EXPECT_EQ(dialog->sizeLabel()->text(), QStringLiteral("Measuring\u2026"));
  ExportWindow::pickPreset(dialog, VXMPdfExportPreset::printQuality);
  ASSERT_TRUE(ExportWindow::measured(dialog));
  ASSERT_TRUE(dialog->result());
  EXPECT_EQ(dialog->result()->identity, (VXMPdfExportSettings{VXMPdfExportPreset::printQuality, {}}).identity());
  EXPECT_EQ(dialog->statusLabel()->text(), QString());
  // Leaves time for a late answer to the replaced request; the identity must still be that of the
  // print preset.
  w.settleFor(0.5);
  EXPECT_EQ(dialog->result()->identity, (VXMPdfExportSettings{VXMPdfExportPreset::printQuality, {}}).identity());

  // Page numbers: beyond the last is the last page; 0 and text are page 1.
  struct Typed {
    const char* text;
    int64_t page;
  };
  // Pages here count from 0, and the fixture has three. The order makes every entry change the
  // page, 0 to 2, 0, 2 and 0 again, so each one starts a new measurement.
  for (const Typed& t : {Typed{"99", 2}, Typed{"0", 0}, Typed{"3", 2}, Typed{"abc", 0}}) {
    ExportWindow::typePage(dialog, QString::fromUtf8(t.text));
    ASSERT_TRUE(ExportWindow::measured(dialog)) << t.text;
    EXPECT_EQ(dialog->pageIndex(), t.page) << t.text;
    // The box is rewritten with the page actually used, so after "99" it reads 3 and after "abc"
    // it reads 1.
    EXPECT_EQ(dialog->pageBox()->text(), QString::number(t.page + 1)) << t.text;
    ASSERT_TRUE(dialog->result()) << t.text;
    EXPECT_EQ(dialog->result()->pageIndex, t.page) << t.text;
  }
  // The page already shown measures nothing.
  ExportWindow::typePage(dialog, QStringLiteral("1"));
  // Checked without waiting: a request would have shown the spinner and disabled the export button
  // at once.
  EXPECT_TRUE(dialog->spinner()->isHidden());
  EXPECT_TRUE(dialog->exportButton()->isEnabled());
  // The stepper steps within the pages.
  dialog->pageBox()->stepUp();
  ASSERT_TRUE(ExportWindow::measured(dialog));
  EXPECT_EQ(dialog->pageIndex(), 1);

  // Custom: the controls are the knobs.
  ExportWindow::pickPreset(dialog, VXMPdfExportPreset::custom);
  EXPECT_TRUE(dialog->imagesCheck()->isEnabled());
  dialog->imagesCheck()->click();
  // With re-encoding off the resolution has no effect, so its popup is disabled although the
  // preset is custom.
  EXPECT_FALSE(dialog->dpiPopup()->isEnabled());
  ASSERT_TRUE(ExportWindow::measured(dialog));
  // The dpi and quality stay in the identity when img is false, even though the save options then
  // omit them.
  EXPECT_EQ(dialog->result()->identity, "s=recompress;o=generate;img=false;dpi=150.0;q=0.75");
  // Back to Web: on, 150 dpi, 75 %.
  ExportWindow::pickPreset(dialog, VXMPdfExportPreset::web);
  // The box was just unchecked under custom; choosing a preset puts its own values back in the
  // controls.
  EXPECT_TRUE(dialog->imagesCheck()->isChecked());
  EXPECT_EQ(dialog->dpiPopup()->currentText(), QStringLiteral("150 dpi"));
  EXPECT_EQ(dialog->qualityPopup()->currentText(), QStringLiteral("75%"));
  ASSERT_TRUE(ExportWindow::measured(dialog));
}

// The dialog measures a snapshot of the document, so an edit made afterwards is absent from the
// measured file. Export has to notice this before it asks for a place to save.
TEST(CompressionWindow, AnEditMeanwhileIsRefusedAndNothingIsWritten) {
  ExportWindow w;
  ASSERT_TRUE(w.doc);
  VXMPdfExportDialogController* dialog = w.openExport();
  ASSERT_TRUE(dialog && ExportWindow::measured(dialog));
  // Changes the model directly while the dialog is open. A result above 0 confirms that the note
  // was added, without which the test would prove nothing.
  ASSERT_GT(w.model()->addNoteAtPageIndex(0, 40, 40, std::string("changed meanwhile")), 0);
  w.settleFor();
  const pdfuitest::path out = w.dir.path / "stale.pdf";
  pdfuitest::SavePanels panels(out.string());
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  // The alert is found as a child of the dialog by its object name. The click above has already
  // returned, so the alert does not block the test.
  auto* alert = dialog->findChild<QMessageBox*>(QStringLiteral("vxm.export.stale"));
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->text(), QStringLiteral("The document changed while this preview was open."));
  EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("The measurement you are looking at was taken before")));
  const QPointer<VXMPdfExportDialogController> shown(dialog);
  // Dismissing the alert closes the export window too, as its measurement can no longer be used.
  QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
  w.settleFor();
  EXPECT_FALSE(w.window());
  EXPECT_TRUE(!shown || !shown->isVisible()) << "the window is still on screen";
  // The save panel was not even opened, which shows that the check for edits comes first.
  EXPECT_TRUE(panels.seen.empty());
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CompressionWindow, CancelledPanelAndTheCommandAgain) {
  ExportWindow w;
  ASSERT_TRUE(w.doc);
  VXMPdfExportDialogController* dialog = w.openExport();
  ASSERT_TRUE(dialog && ExportWindow::measured(dialog));
  {
    // An empty answer stands for Cancel. The block limits this answer to the one click.
    pdfuitest::SavePanels cancelled(std::nullopt);
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    w.settleFor();
    EXPECT_EQ(cancelled.seen.size(), 1u);
  }
  // Cancelling keeps the dialog and its measurement, so the user can export again without
  // measuring anew.
  ASSERT_EQ(w.window(), dialog);
  EXPECT_TRUE(dialog->exportButton()->isEnabled());
  // The command again brings this window forward: no second one.
  EXPECT_EQ(w.openExport(), dialog);
  EXPECT_EQ(VXMPdfExportDialogController::openWindows().size(), 1u);
  // Escape closes it, and its entry goes.
  const QPointer<VXMPdfExportDialogController> shown(dialog);
  QTest::keyClick(dialog, Qt::Key_Escape);
  w.settleFor();
  EXPECT_FALSE(w.window());
  EXPECT_TRUE(!shown || !shown->isVisible()) << "the window is still on screen";
}

// Builds the dialog directly from bytes that do not open, with no document window behind it, to
// follow a failure through the labels, the log and the export button.
TEST(CompressionWindow, AFailedMeasurementIsShownAndLogged) {
  ctltest::app();
  int beeps = 0;
  // The beeper is shared by the whole process. It is replaced by a counter here and put back at
  // the end, as the counter's lambda refers to a local variable.
  const std::function<void()> savedBeep = VXMDocManager::beeper();
  VXMDocManager::beeper() = [&beeps] { ++beeps; };
  VXMPdfExportDialogController* dialog = VXMPdfExportDialogController::create(
      "test:broken", "broken", std::string("%PDF-1.4 not a document"), 0, -3, {}, [] { return false; });
  // A page count of 0 is treated as 1 and the start page of -3 becomes index 0, so the page box
  // keeps a valid range.
  EXPECT_EQ(dialog->pageCountLabel()->text(), QStringLiteral("of 1"));
  EXPECT_EQ(dialog->pageBox()->maximum(), 1);
  EXPECT_EQ(dialog->pageIndex(), 0);
  dialog->show();
  dialog->remeasure();
  ASSERT_TRUE(ExportWindow::measured(dialog));
  EXPECT_EQ(dialog->sizeLabel()->text(), QStringLiteral("This document cannot be exported with these settings."));
  EXPECT_FALSE(dialog->lossLabel()->text().isEmpty());
  EXPECT_TRUE(dialog->beforeView()->image().isNull());
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  bool logged = false;
  // Searches all log entries, as other messages may surround this one. The reason logged has to be
  // the same text the dialog shows.
  for (const platform::LogEntry& e : tolvendi::ALog.retrieve_log_entries())
    logged |= e.message.find("CO-969: the export preview could not be produced \u2014 " +
                             dialog->lossLabel()->text().toStdString()) != std::string::npos;
  EXPECT_TRUE(logged);
  // Another preset fails at once with the same text; Export only beeps.
  const QString reason = dialog->lossLabel()->text();
  ExportWindow::pickPreset(dialog, VXMPdfExportPreset::smallest);
  ASSERT_TRUE(ExportWindow::measured(dialog));
  EXPECT_EQ(dialog->lossLabel()->text(), reason);
  // Two requests, one attempt to open: the job keeps the failure and answers the second request
  // from it.
  EXPECT_EQ(dialog->job().snapshotOpens(), 1);
  // The button is disabled after a failure, so it is enabled by force to reach the export handler
  // without a result. The count of 1 also shows that the failed measurements themselves did not
  // beep.
  dialog->exportButton()->setEnabled(true);
  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  EXPECT_EQ(beeps, 1);
  dialog->close();
  pdfuitest::PdfWindow::settleFor();
  VXMDocManager::beeper() = savedBeep;
}

TEST(CompressionWindow, RefusalsOfTheCommand) {
  // A drawing has no PDF model: the command says so and opens nothing.
  docwin::OpenWindow drawing("shapes.svg", docwin::kDrawing);
  ASSERT_TRUE(drawing.doc);
  vxm::pdfui::registerPdfUi();
  std::vector<std::string> presented;
  const auto savedPresenter = VXMBaseVC::errorPresenter();
  // Collects the error texts in place of showing them, so the refusal can be read and no message
  // box waits for a click.
  VXMBaseVC::errorPresenter() = [&presented](const std::string& text, QWidget*) { presented.push_back(text); };
  vxm::pdfui::x_export_compressed(*drawing.doc->doc_gui);
  // Restored before the assertions, since a failed ASSERT leaves the test at once and the lambda
  // refers to the local list.
  VXMBaseVC::errorPresenter() = savedPresenter;
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_NE(presented[0].find("Compressed export works on PDF documents only."), std::string::npos) << presented[0];
  // The list is shared between tests, so this also depends on earlier ones having closed their
  // dialogs.
  EXPECT_TRUE(VXMPdfExportDialogController::openWindows().empty());
}

}  // namespace
