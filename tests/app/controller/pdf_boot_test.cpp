// The PDF boot and the resync after a model change: a PDF document opens into
// the PDF model and engine (asking for its password until it is right),
// failures close the document after one alert, and every model change brings
// the edited mark and Undo into step with the model.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/controller/palette_manager.h"
#include "app/controller/pdf_model_calls.h"
#include "canvas/view/skia_view.h"
#include "controller_test_util.h"
#include "engines/core/editor_engine.h"
#include "engines/core/text_edit_state.h"
#include "engines/pdf/pdf_engine.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_tools.h"

namespace ctltest {
namespace {

std::string pdf_boot_one_page() {
  auto doc = gfx::PdfDocument::Make();
  gfx::Canvas* c = doc->beginPage(300, 200);
  c->drawRect(gfx::Rect::XYWH(50, 50, 200, 100), gfx::Paint(0xFF00A000u));
  doc->endPage();
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

std::string pdf_boot_three_pages() {
  auto doc = gfx::PdfDocument::Make();
  for (int i = 0; i < 3; ++i) {
    doc->beginPage(300, 200);
    doc->endPage();
  }
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

std::string pdf_boot_corpus_file(const std::string& name) {
  std::ifstream in(std::string(VXM_SHARED_DIR) + "/corpora/pdf/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Answers the modal alerts that come up, in order: each is recorded as
// "text | informative text" and handed to the next answer (none left:
// rejected).
struct PdfBootAlerts {
  std::vector<std::string> seen;
  std::deque<std::function<void(QMessageBox&)>> answers;
  QTimer timer;

  PdfBootAlerts() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
    timer.start();
  }
  void poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->property("pdfBootSeen").toBool()) return;
    box->setProperty("pdfBootSeen", true);
    seen.push_back(box->text().toStdString() + " | " + box->informativeText().toStdString());
    if (answers.empty()) return box->reject();
    std::function<void(QMessageBox&)> answer = std::move(answers.front());
    answers.pop_front();
    answer(*box);
  }
};

// Types the password into the alert's field and presses Return.
std::function<void(QMessageBox&)> pdf_boot_type(const std::string& password) {
  return [password](QMessageBox& box) {
    QLineEdit* field = box.findChild<QLineEdit*>(QStringLiteral("pdfPassword"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Password"));
    // QTest types ASCII only; other passwords are entered as one insertion.
    const bool ascii = std::all_of(password.begin(), password.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
      QTest::keyClicks(field, QString::fromStdString(password));
    } else {
      field->insert(QString::fromStdString(password));
    }
    QTest::keyClick(field, Qt::Key_Return);
  };
}

std::function<void(QMessageBox&)> pdf_boot_press_escape() {
  return [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); };
}

// The engine's Undo and Redo titles, once its answer came.
VXMUndoNames pdf_boot_undo_names(VXMEditorEngine& engine) {
  VXMUndoNames names{"(no answer)", "(no answer)"};
  engine.js_get_undo_names_a([&](VXMResult<VXMUndoNames> r) {
    if (r.ok()) names = std::move(r).value();
  });
  drain();
  return names;
}

struct PdfBootFixture : Fixture {
  explicit PdfBootFixture(std::optional<std::string> bytes) {
    doc->pdf = true;
    doc->pdf_bytes = std::move(bytes);
  }
  std::shared_ptr<VXMPdfModel> model() const {
    auto* calls = dynamic_cast<VXMPdfModelCalls*>(ctl->pdf_model.get());
    return calls ? calls->model() : nullptr;
  }
};

TEST(PdfBoot, OpensTheDocumentIntoTheModelAndThePdfEngineOnce) {
  PdfBootFixture f(pdf_boot_one_page());
  f.ctl->current_tool = vxm_tool::tool_rect;
  f.ctl->bootPdf(nullptr);
  ASSERT_TRUE(f.ctl->pdf_model);
  ASSERT_TRUE(f.model());
  EXPECT_EQ(f.model()->pageCount(), 1);
  ASSERT_TRUE(f.ctl->current_pdf_engine);
  EXPECT_EQ(f.ctl->activeEngine(), f.ctl->current_pdf_engine);
  EXPECT_TRUE(f.ctl->activeEngine()->isPdfDocument());
  EXPECT_EQ(f.ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock(), f.ctl->current_pdf_engine);
  // The model holds the document now; the document's own copy is gone.
  EXPECT_FALSE(f.doc->pdf_bytes);
  EXPECT_EQ(f.doc->closes, 0);
  // A drawing tool gives way to the selection tool.
  EXPECT_EQ(f.ctl->current_tool, vxm_tool::tool_selection);

  const std::shared_ptr<VXMPdfControllerCalls> first = f.ctl->pdf_model;
  f.doc->pdf_bytes = pdf_boot_one_page();
  f.ctl->bootPdf(nullptr);
  EXPECT_EQ(f.ctl->pdf_model, first);
  EXPECT_TRUE(f.doc->pdf_bytes) << "a second boot takes nothing";
}

TEST(PdfBoot, TheTextZoomHandAndPdfToolsAreKept) {
  for (vxm_tool tool : {vxm_tool::tool_text, vxm_tool::tool_zoom, vxm_tool::tool_hand, vxm_tool::tool_pdf_highlight,
                        vxm_tool::tool_pdf_read_select}) {
    PdfBootFixture f(pdf_boot_one_page());
    f.ctl->current_tool = tool;
    f.ctl->bootPdf(nullptr);
    ASSERT_TRUE(f.ctl->current_pdf_engine);
    EXPECT_EQ(f.ctl->current_tool, tool) << vxm_tool_raw_value(tool);
  }
}

TEST(PdfBoot, TheStoredPageDisplayAppliesToTheNewPages) {
  PdfBootFixture f(pdf_boot_three_pages());
  f.defaults.set_string("VXMPdfPageDisplay", "facing");
  f.ctl->bootPdf(nullptr);
  ASSERT_TRUE(f.model());
  EXPECT_TRUE(f.model()->facingPageLayout());
  // The palettes learn that a document finished booting.
  const int64_t generation = VXMPaletteManager::shared().doc_ready_generation;
  PdfBootFixture g(pdf_boot_one_page());
  g.ctl->bootPdf(nullptr);
  EXPECT_EQ(VXMPaletteManager::shared().doc_ready_generation, generation + 1);
  EXPECT_EQ(g.ctl->bootState().pdf_badges.pageCount, 1);
  EXPECT_NE(g.ctl->bootState().pdf_badges.substitutedFontsJSON.find("\"count\""), std::string::npos);
}

// A boot onto a canvas leaves the colour mode and the fonts' census for its
// first frame; a canvas that never shows one gets them two seconds on.
TEST(PdfBoot, TheFirstFrameReportsOfAWindowThatNeverPaintsRunTwoSecondsOn) {
  PdfBootFixture f(pdf_boot_one_page());
  VXMSkiaView canvas;
  int badgeChanges = 0;
  QObject::connect(f.ctl.get(), &VXMDocManager::pdfBadgesChanged, [&] { ++badgeChanges; });
  f.ctl->bootPdf(&canvas);
  ASSERT_TRUE(f.ctl->pdf_model);
  const int atBoot = badgeChanges;
  EXPECT_TRUE(f.ctl->pdfFirstFrameReportsDue());
  EXPECT_TRUE(f.ctl->bootState().pdf_badges.substitutedFontsJSON.empty());
  advance(1.9);
  EXPECT_TRUE(f.ctl->pdfFirstFrameReportsDue());
  advance(0.2);
  EXPECT_FALSE(f.ctl->pdfFirstFrameReportsDue());
  EXPECT_EQ(f.ctl->document_color_mode, VXMColorMode::rgb) << "the green rectangle is RGB";
  EXPECT_NE(f.ctl->bootState().pdf_badges.substitutedFontsJSON.find("\"count\""), std::string::npos);
  EXPECT_EQ(badgeChanges, atBoot + 1) << "the badges hear of the census";
  f.ctl->runPdfFirstFrameReports();
  EXPECT_EQ(badgeChanges, atBoot + 1) << "once a boot";
}

// The model opened on a worker while the window is made: the boot takes it
// whether the worker finished, is still opening or never started it (the boot
// opens it itself then), and a prepared document that does not open fails the
// boot as a direct open would.
TEST(PdfBoot, TheModelOpenedAheadIsTheOneTheBootShows) {
  for (const bool waitForTheWorker : {false, true}) {
    for (int round = 0; round < (waitForTheWorker ? 1 : 8); ++round) {
      PdfBootFixture f(std::nullopt);
      VXMPdfModelError error;
      f.doc->prepared_pdf = VXMPdfModel::preparePDFData(pdf_boot_three_pages(), &error);
      ASSERT_TRUE(f.doc->prepared_pdf);
      f.ctl->openPdfModelAhead();
      EXPECT_FALSE(f.doc->prepared_pdf) << "the worker's open holds the document";
      if (waitForTheWorker) QTest::qWait(300);
      f.ctl->bootPdf(nullptr);
      drain();
      ASSERT_TRUE(f.model()) << waitForTheWorker << " " << round;
      EXPECT_EQ(f.model()->pageCount(), 3);
      EXPECT_TRUE(f.ctl->current_pdf_engine);
      EXPECT_EQ(f.doc->closes, 0);
    }
  }
  // Released before the boot took it (a revert): the boot opens what the
  // document holds then.
  PdfBootFixture reverted(std::nullopt);
  VXMPdfModelError error;
  reverted.doc->prepared_pdf = VXMPdfModel::preparePDFData(pdf_boot_three_pages(), &error);
  reverted.ctl->openPdfModelAhead();
  reverted.ctl->releasePdfDocument();
  reverted.doc->prepared_pdf = VXMPdfModel::preparePDFData(pdf_boot_one_page(), &error);
  reverted.ctl->bootPdf(nullptr);
  ASSERT_TRUE(reverted.model());
  EXPECT_EQ(reverted.model()->pageCount(), 1);
  // Nothing prepared: nothing starts ahead, the boot opens the bytes.
  PdfBootFixture bytes(pdf_boot_one_page());
  bytes.ctl->openPdfModelAhead();
  bytes.ctl->bootPdf(nullptr);
  ASSERT_TRUE(bytes.model());
  EXPECT_EQ(bytes.model()->pageCount(), 1);
  // A prepared document with nothing in it fails on the worker; the boot
  // reports it, asks for no password and closes the document.
  PdfBootFixture empty(std::nullopt);
  empty.doc->prepared_pdf = std::make_shared<VXMPdfPreparedDocument>();
  PdfBootAlerts alerts;
  empty.ctl->openPdfModelAhead();
  QTest::qWait(100);
  empty.ctl->bootPdf(nullptr);
  drain();
  EXPECT_FALSE(empty.ctl->pdf_model);
  ASSERT_EQ(alerts.seen.size(), 1u);
  EXPECT_EQ(alerts.seen[0].rfind("Could not open this PDF | ", 0), 0u) << alerts.seen[0];
  EXPECT_EQ(empty.doc->closes, 1);
}

TEST(PdfBoot, ADrawingIsLeftAlone) {
  Fixture f;
  f.ctl->bootPdf(nullptr);
  EXPECT_FALSE(f.ctl->pdf_model);
  EXPECT_FALSE(f.ctl->current_pdf_engine);
}

TEST(PdfBoot, AFileThatDoesNotOpenClosesAfterOneAlert) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no bytes", std::nullopt, "The document carries no PDF data."},
      {"empty bytes", std::string(), "The document carries no PDF data."},
      {"not a PDF", std::string("%PDF-1.4\nnothing else here at all"),
       "The document carries no readable PDF data. The file may not be a PDF, or it may be too damaged to open."},
  };
  for (const Case& c : cases) {
    PdfBootFixture f(c.bytes);
    PdfBootAlerts alerts;
    const size_t mark = logMark();
    f.ctl->bootPdf(nullptr);
    drain();
    EXPECT_EQ(alerts.seen, std::vector<std::string>{"Could not open this PDF | " + c.message}) << c.name;
    EXPECT_FALSE(f.ctl->pdf_model) << c.name;
    EXPECT_FALSE(f.ctl->current_pdf_engine) << c.name;
    EXPECT_EQ(f.doc->closes, 1) << c.name;
    ASSERT_FALSE(f.doc->updates.empty());
    EXPECT_EQ(f.doc->updates.back(), "cleared") << c.name;
    EXPECT_EQ(logLinesWith(c.bytes && !c.bytes->empty() ? "PDF P2: open failed (decode)"
                                                         : "PDF P2: the document reports PDF but carries no bytes",
                           mark),
              1)
        << c.name;
  }
}

TEST(PdfBoot, ThePasswordIsAskedForUntilItIsRight) {
  const std::string locked = pdf_boot_corpus_file("popplertest__PasswordEncrypted.pdf");
  if (locked.empty()) GTEST_SKIP() << "no PDF corpus";
  PdfBootFixture f(locked);
  ASSERT_FALSE(f.doc->pdf_bytes->empty());
  PdfBootAlerts alerts;
  alerts.answers = {pdf_boot_type("wrong"), pdf_boot_type(""), pdf_boot_type("password")};
  f.ctl->bootPdf(nullptr);
  EXPECT_EQ(alerts.seen, (std::vector<std::string>{
                             "This document is password protected. | Enter the password to open it.",
                             "This document is password protected. | Incorrect password. Try again.",
                             "This document is password protected. | Incorrect password. Try again.",
                         }));
  ASSERT_TRUE(f.model());
  EXPECT_EQ(f.model()->pageCount(), 1);
  EXPECT_EQ(f.doc->closes, 0);
}

TEST(PdfBoot, CancellingThePasswordClosesWithoutAnAlert) {
  const std::string locked = pdf_boot_corpus_file("popplertest__PasswordEncrypted.pdf");
  if (locked.empty()) GTEST_SKIP() << "no PDF corpus";
  PdfBootFixture f(locked);
  PdfBootAlerts alerts;
  alerts.answers = {pdf_boot_type("wrong"), pdf_boot_press_escape()};
  const size_t mark = logMark();
  f.ctl->bootPdf(nullptr);
  drain();
  EXPECT_EQ(alerts.seen.size(), 2u) << "the two prompts and nothing more";
  EXPECT_FALSE(f.ctl->pdf_model);
  EXPECT_EQ(f.doc->closes, 1);
  EXPECT_EQ(f.doc->updates, std::vector<std::string>{"cleared"});
  EXPECT_EQ(logLinesWith("PDF P2: encrypted open cancelled by the user", mark), 1);
}

// Every file of the shared corpus the model opens (with its password) boots
// into the model and engine; one it does not open closes after its alert.
TEST(PdfBoot, EveryCorpusFileTheModelOpensBoots) {
  const std::vector<pdftest::CorpusEntry> entries = pdftest::read_corpus_manifest();
  if (entries.empty()) GTEST_SKIP() << "no PDF corpus";
  int booted = 0, refused = 0, files = 0, signedFiles = 0, warned = 0;
  for (const auto& [file, password, features] : entries) {
    ++files;
    const std::string bytes = pdf_boot_corpus_file(file);
    VXMPdfModelError error;
    const bool opens = bool(password.empty() ? VXMPdfModel::initWithData(bytes, &error)
                                             : VXMPdfModel::initWithData(bytes, password, &error));
    PdfBootFixture f(bytes);
    PdfBootAlerts alerts;
    if (!password.empty()) alerts.answers = {pdf_boot_type(password)};
    f.ctl->bootPdf(nullptr);
    drain();
    EXPECT_EQ(bool(f.ctl->current_pdf_engine), opens) << file;
    EXPECT_EQ(f.doc->closes, opens ? 0 : 1) << file;
    (opens ? booted : refused) += 1;
    // Signed files: a copy is warned about only once it would break
    // document-level signatures, never for Save, never untouched.
    if (opens && features.find("signature") != std::string::npos) {
      ++signedFiles;
      std::shared_ptr<VXMPdfModel> model = f.model();
      EXPECT_FALSE(f.ctl->signatureWarningInfo(VXMSaveOperation::saveAs)) << file << ": untouched";
      if (model->addNoteAtPageIndex(0, 20, 20, std::string("edit")) > 0) {
        drain();
        const std::optional<VXMPdfSignatureInfo> info = vxm_pdf_signature_info(model->documentSignaturesJSON());
        const bool breaks = info && info->count > 0 && info->documentLevel;
        EXPECT_EQ(bool(f.ctl->signatureWarningInfo(VXMSaveOperation::saveAs)), breaks) << file;
        EXPECT_EQ(bool(f.ctl->signatureWarningInfo(VXMSaveOperation::saveTo)), breaks) << file;
        EXPECT_FALSE(f.ctl->signatureWarningInfo(VXMSaveOperation::save)) << file;
        warned += breaks ? 1 : 0;
      }
    }
  }
  std::cout << "corpus: " << files << " files, " << booted << " booted, " << refused << " refused; " << signedFiles
            << " signed, " << warned << " warned about after an edit\n";
  EXPECT_GT(booted, 0);
}

// ---- resync ----------------------------------------------------------------------------

TEST(PdfResync, EveryModelChangeBringsTheMarkAndUndoIntoStep) {
  PdfBootFixture f(pdf_boot_one_page());
  f.doc->boot_window = false;
  f.ctl->bootPdf(nullptr);
  std::shared_ptr<VXMPdfModel> model = f.model();
  ASSERT_TRUE(model);
  std::shared_ptr<VXMEditorEngine> engine = f.ctl->activeEngine();

  // A note added through the model reports its step: edited, Undo on.
  ASSERT_GT(model->addNoteAtPageIndex(0, 40, 40, std::string("hello")), 0);
  drain();
  EXPECT_TRUE(f.doc->edited);
  EXPECT_EQ(f.ctl->panelState().svg_bottom_panel_sui_vm.svg_undo_stack(), 1);
  EXPECT_TRUE(engine->canUndo());
  EXPECT_EQ(pdf_boot_undo_names(*engine),
            (VXMUndoNames{"Add Note", ""}));

  // Undoing back to the opened state clears the mark; redo edits again.
  const int64_t tick = VXMTextEditState::shared().text_sel_tick();
  f.ctl->documentUndo();
  drain();
  EXPECT_FALSE(f.doc->edited);
  EXPECT_EQ(f.ctl->panelState().svg_bottom_panel_sui_vm.svg_undo_stack(), 0);
  EXPECT_EQ(pdf_boot_undo_names(*engine),
            (VXMUndoNames{"", "Add Note"}));
  EXPECT_EQ(VXMTextEditState::shared().text_sel_tick(), tick + 1);
  f.ctl->documentRedo();
  drain();
  EXPECT_TRUE(f.doc->edited);
  EXPECT_EQ(VXMTextEditState::shared().text_sel_tick(), tick + 2);
}

TEST(PdfResync, ARefusedStepIsLoggedAndStillResyncs) {
  struct CleanModel : FakePdfModel {
    bool canUndo() const override { return true; }
    std::string writeBackStats() const override { return "wb 3/1"; }
  };
  Fixture f;
  f.doc->pdf = true;
  f.doc->boot_window = false;
  auto model = std::make_shared<CleanModel>();
  model->dirty = false;
  f.ctl->pdf_model = model;
  const size_t mark = logMark();
  f.ctl->onPdfModelChanged("Move", true);
  EXPECT_EQ(logLinesWith("PDF P4: 'Move' is not expressible in PDF yet \u2014 the document was left unchanged (wb 3/1)",
                         mark),
            1);
  EXPECT_EQ(logLinesWith("PDF: step 'Move' refused=true \u2014 dirty=false", mark), 1);
  EXPECT_EQ(f.doc->updates, std::vector<std::string>{"cleared"});
  EXPECT_EQ(f.ctl->panelState().svg_bottom_panel_sui_vm.svg_undo_stack(), 1);
}

TEST(PdfResync, PagesCannotBeScrolledToWithoutAModelCanvasOrPage) {
  Fixture f;
  EXPECT_FALSE(f.ctl->scrollToPage(0)) << "a drawing";
  PdfBootFixture pdf(pdf_boot_one_page());
  pdf.ctl->bootPdf(nullptr);
  EXPECT_FALSE(pdf.ctl->scrollToPage(0)) << "no canvas";
  EXPECT_FALSE(pdf.ctl->centerWorldRect(gfx::Rect::XYWH(0, 0, 10, 10))) << "no canvas";
}

}  // namespace
}  // namespace ctltest
