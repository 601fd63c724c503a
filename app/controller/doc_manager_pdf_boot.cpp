// The PDF boot (the document's PDF opened as the PDF model, driven by the PDF
// engine) and the resync that follows every change of that model.
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/page_tools.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/palette_manager.h"
#include "app/controller/palette_models.h"
#include "app/controller/pdf_model_calls.h"
#include "app/controller/pdf_page_gesture_slots.h"
#include "app/controller/pdf_text_box_commit.h"
#include "app/controller/sheet_alerts.h"
#include "app/pdfui/pdf_find_bar.h"
#include "app/pasteboard/qt_pasteboard.h"
#include "canvas/view/skia_view.h"
#include "engines/core/pdf_engine_canvas.h"
#include "engines/core/reporting.h"
#include "engines/pdf/pdf_engine.h"
#include "models/pdf/pdf_model.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

using tolvendi::ALog;
using tolvendi::tlog_level;

namespace {

// Opens the document's PDF as a model, connects the window to it, and brings the window back in
// step whenever that model changes. bootPdf takes the model from an open started ahead, a prepared
// document or the raw bytes, then wires up the canvas, the engine, the panels and the delayed
// reports. Model changes come back through onPdfModelChanged to resyncAfterModelChange. Callbacks
// hold the manager weakly and do nothing once it is gone. A set pdf_model blocks a second boot, so
// releasePdfDocument has to run before the document can be booted again.
constexpr const char* kPdfOpenFailureTitle = "Could not open this PDF";
// Seconds after the boot at which a deferred open is reported: page 1 is on
// screen by then.
constexpr double kPdfDeferredOpenReportDelay = 0.25;
// Seconds after the boot by which the first-frame reports run when no frame came.
constexpr double kPdfFirstFrameReportsLatest = 2.0;

// The page chrome as the canvas takes it.
std::vector<VXMPageChromeInput> pdf_boot_chrome(const std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>>& pages) {
  std::vector<VXMPageChromeInput> out;
  // A null list gives an empty result, so callers can pass it straight to setPageChrome.
  if (!pages) return out;
  out.reserve(pages->size());
  for (const VXMPdfPageChromeEntry& p : *pages) {
    VXMPageChromeInput in;
    in.x = p.x, in.y = p.y, in.w = p.w, in.h = p.h;
    in.columnsX = p.columnsX;
    in.spreadIndex = p.spreadIndex;
    in.pageSelf = p.pageSelf;
    in.pageName = p.pageName;
    in.spreadX = p.spreadX, in.spreadY = p.spreadY, in.spreadW = p.spreadW, in.spreadH = p.spreadH;
    out.push_back(std::move(in));
  }
  return out;
}

// The message of an open error: its description, then its recovery
// suggestion; the debug description as the log's extra part.
std::string pdf_boot_message(const VXMPdfModelError& e) {
  // The result is never empty: an error without a description gets a general sentence. "Bad
  // table." with the suggestion "Try a copy." becomes "Bad table. Try a copy."
  std::string message = e.description.empty() ? "The file could not be read." : e.description;
  if (!e.recoverySuggestion.empty()) message += " " + e.recoverySuggestion;
  return message;
}

// The window a document alert is a sheet on; null when it is not shown.
// The signing report of a signed document: its count, whether a signature
// covers the document and its SigFlags; nothing for an unsigned one.
void pdf_boot_log_signatures(const std::string& json) {
  // Exceptions are switched off for the parse, so malformed text gives a discarded value, which is
  // not an object and ends the report on the next line.
  const nlohmann::json info = nlohmann::json::parse(json, nullptr, false);
  if (!info.is_object()) return;
  // A missing count reads as 0 and is treated like an unsigned document.
  const int64_t count = info.value("count", int64_t(0));
  if (count < 1) return;
  const auto flags = info.find("sigFlags");
  ALog.generic_log("CO-959: this PDF is digitally signed \u2014 " + std::to_string(count) + " signature(s), " +
                       "documentLevel=" + (info.value("documentLevel", false) ? "true" : "false") + ", sigFlags=" +
                       (flags != info.end() && flags->is_number_integer() ? std::to_string(flags->get<int64_t>())
                                                                          : std::string("unstated")) +
                       " \u2014 Save (\u2318S, tier 2) preserves them, Save As/Export (tier 3) does not",
                   tlog_level::base);
}

// The window's canvas as the PDF engine reaches it: the text box draft's
// style in the view properties and the canvas's alert.
class PdfBootEngineCanvas final : public VXMPdfEngineCanvas {
 public:
  explicit PdfBootEngineCanvas(VXMSkiaView* canvas) : canvas_(canvas) {}
  // Null once the view is destroyed. pdfEngineCanvas compares it with the current canvas to decide
  // whether this adapter can be reused.
  VXMSkiaView* view() const { return canvas_.data(); }
  bool pdfTextBoxSessionActive() const override { return canvas_ && canvas_->pdfTextBoxSessionActive(); }
  std::optional<std::string> pdfTextBoxFontFamily() const override {
    // An empty family on the canvas is passed on as no family at all, so the engine can tell "not
    // set" from a name.
    if (!canvas_ || canvas_->pdfTextBoxFontFamily.empty()) return std::nullopt;
    return canvas_->pdfTextBoxFontFamily;
  }
  // Without a view the size reads as 0 and the colour as an empty string, while the setters
  // quietly do nothing.
  double pdfTextBoxFontSize() const override { return canvas_ ? canvas_->pdfTextBoxFontSize : 0; }
  std::string pdfTextBoxColorHex() const override { return canvas_ ? canvas_->pdfTextBoxColorHex : std::string(); }
  void setPdfTextBoxFontFamily(const std::string& family) override {
    if (canvas_) canvas_->pdfTextBoxFontFamily = family;
  }
  void setPdfTextBoxFontSize(double points) override {
    if (canvas_) canvas_->pdfTextBoxFontSize = points;
  }
  void setPdfTextBoxColorHex(const std::string& hex) override {
    if (canvas_) canvas_->pdfTextBoxColorHex = hex;
  }
  void vxm_pdfTextBoxRedrawDraft() override {
    if (canvas_) canvas_->vxm_pdfTextBoxRedrawDraft();
  }
  void showUserAlert(const std::string& title, const std::string& message) override {
    if (canvas_) canvas_->showUserAlert(title, message);
  }
  void pdfObjectRepainted() override {
    if (canvas_) canvas_->vxm_pdfObjectRepainted();
  }

 private:
  // A QPointer turns null when the widget is destroyed, which lets the adapter outlive the view.
  // That is why each access tests it first.
  QPointer<VXMSkiaView> canvas_;
};

}  // namespace

// Keeps one adapter and replaces it when the main canvas is a different view. The boot state owns
// the result, and a later call may replace it, so callers should ask again rather than store the
// pointer.
VXMPdfEngineCanvas* VXMDocManager::pdfEngineCanvas() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas) return nullptr;
  // The static cast is valid only while pdf_engine_canvas_ holds nothing but the adapter type
  // stored below.
  auto* current = static_cast<PdfBootEngineCanvas*>(bootState().pdf_engine_canvas_.get());
  if (!current || current->view() != canvas)
    bootState().pdf_engine_canvas_ = std::make_shared<PdfBootEngineCanvas>(canvas);
  return bootState().pdf_engine_canvas_.get();
}

// One slot serves the whole process, so its handler is given the manager concerned as its first
// argument. It starts empty and has to be tested before it is called.
VXMPdfAnnotGestureSlot& vxmPdfAnnotGestureSlot() {
  static VXMPdfAnnotGestureSlot slot;
  return slot;
}

// Shared and initially empty in the same way as the annotation gesture slot.
VXMPdfNoteOpenSlot& vxmPdfNoteOpenSlot() {
  static VXMPdfNoteOpenSlot slot;
  return slot;
}

// ---- Boot ------------------------------------------------------------------------------

// The prepared document's open as the model, run once: by a worker while the
// window is made, or by the boot itself when no worker has started it.
struct VXMPdfModelAhead {
  // Has to be set before run() is queued. run() moves it out, so it is null afterwards.
  std::shared_ptr<VXMPdfPreparedDocument> prepared;
  // The model and the error are written by whichever thread runs the open, so read them only after
  // finish() has returned.
  std::shared_ptr<VXMPdfModel> model;
  VXMPdfModelError error;

  // Opens the model unless another thread claimed the open first.
  void run() {
    {
      // Only the claim is made under the lock; the open itself runs outside it. A second caller
      // therefore returns at once instead of blocking for the whole open.
      std::lock_guard<std::mutex> hold(mutex_);
      if (claimed_) return;
      claimed_ = true;
    }
    std::shared_ptr<VXMPdfPreparedDocument> taken = std::move(prepared);
    VXMPdfModelError e;
    // Code 0 with an empty description is how bootPdf recognises a failure that reported nothing
    // about itself.
    e.code = 0;
    std::shared_ptr<VXMPdfModel> opened = VXMPdfModel::initWithPreparedDocument(*taken, &e);
    if (opened) {
      // What the boot reads of the model next (the canvas's page chrome, the
      // pages' layout rows), kept by the model until its layout changes.
      opened->pageChromeList();
      int64_t page = 0;
      bool facing = false;
      opened->layoutSnapshotRowsWithCurrentPage(page, facing);
    }
    {
      // The results and done_ are set under the same lock, so a thread that sees done_ as true
      // also sees the finished model and error.
      std::lock_guard<std::mutex> hold(mutex_);
      model = std::move(opened);
      error = std::move(e);
      done_ = true;
    }
    finished_.notify_all();
  }
  // The open's answer: run here when nobody claimed it, else waited for.
  void finish() {
    // If the worker has not started, this thread claims the open and the queued task later returns
    // without doing anything. If the worker is already opening, run() returns at once and the wait
    // below takes over. The predicate also covers an open that finished before the wait began.
    run();
    std::unique_lock<std::mutex> hold(mutex_);
    finished_.wait(hold, [this] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool claimed_ = false;
  bool done_ = false;
};

void VXMDocManager::openPdfModelAhead() {
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  // Does nothing when a model is bound or an open is already under way, so at most one open ahead
  // is pending.
  if (!doc || !doc->is_pdf_document() || pdf_model || bootState().pdf_model_ahead_) return;
  // This takes the prepared document away from the host, so from here on bootPdf can get it only
  // through pdf_model_ahead_.
  std::shared_ptr<VXMPdfPreparedDocument> prepared = doc->takePreparedPdfDocument();
  if (!prepared) return;
  auto ahead = std::make_shared<VXMPdfModelAhead>();
  ahead->prepared = std::move(prepared);
  bootState().pdf_model_ahead_ = ahead;
  // The task holds its own share of the object, so the open can run to its end even after the
  // manager has let go of it.
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([ahead] { ahead->run(); });
}

void VXMDocManager::bootPdf(VXMSkiaView* canvas) {
  // Ends in one of three ways: a bound model, a failure alert that closes the document, or a
  // cancelled password, which closes it without an alert. The canvas may be null; the model and
  // engine are still set up then.
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  if (!doc || !doc->is_pdf_document() || pdf_model) return;

  // The open started ahead, else the prepared document, else the file's bytes.
  std::shared_ptr<VXMPdfModelAhead> ahead = std::move(bootState().pdf_model_ahead_);
  // Not asked for when an open was started ahead, because that open has already taken it.
  std::shared_ptr<VXMPdfPreparedDocument> prepared = ahead ? nullptr : doc->takePreparedPdfDocument();
  const bool openedPrepared = ahead || prepared;
  std::optional<std::string> bytes;
  if (!openedPrepared) {
    bytes = doc->pdfBytes();
    if (!bytes || bytes->empty()) {
      ALog.log_warn("PDF P2: the document reports PDF but carries no bytes");
      presentOpenFailure("The document carries no PDF data.", kPdfOpenFailureTitle, true);
      return;
    }
  }

  std::shared_ptr<VXMPdfModel> model;
  std::optional<std::string> password;
  std::string failure, extra;
  // Goes round again only after a password was entered. Each other path leaves the loop or the
  // method.
  for (;;) {
    VXMPdfModelError error;
    error.code = 0;
    if (ahead) {
      ahead->finish();
      model = std::move(ahead->model);
      error = std::move(ahead->error);
      ahead.reset();
    } else if (prepared) {
      model = VXMPdfModel::initWithPreparedDocument(*prepared, &error);
    } else if (!password) {
      model = VXMPdfModel::initWithData(*bytes, &error);
    } else {
      model = VXMPdfModel::initWithData(*bytes, *password, &error);
    }
    if (model) break;
    // The failure carries neither a code nor a text, so a general message stands in for it.
    if (error.code == 0 && error.description.empty()) {
      failure = "The file could not be read.";
      break;
    }
    // Trying again with a password needs the raw bytes, which are loaded only when nothing was
    // prepared. For a prepared open, this error is reported like other failures.
    if (error.domain == "VXMPdfModelErrorDomain" && error.code == kVXMPdfErrorNeedsPassword && !openedPrepared) {
      // The first prompt passes false, as no password has been tried, and asks for one. After a
      // wrong password the optional is set, so true is passed and the box says it was incorrect.
      std::optional<std::string> entered = promptForPdfPassword(password.has_value());
      if (!entered) {
        ALog.generic_log("PDF P2: encrypted open cancelled by the user", tlog_level::base);
        doc->updateChangeCount(VXMChangeKind::cleared);
        doc->closeDocument();
        return;
      }
      password = std::move(entered);
      continue;
    }
    failure = pdf_boot_message(error);
    if (!error.debugDescription.empty()) extra = " [" + error.debugDescription + "]";
    break;
  }
  if (!model) {
    ALog.generic_log("PDF P2: open failed (decode) \u2014 " + failure + extra + "; " + "closing the document (CO-844)",
                     tlog_level::error);
    presentOpenFailure(failure, kPdfOpenFailureTitle, true);
    return;
  }

  // The model holds the document from now on; saving goes through it.
  pdf_model = std::make_shared<VXMPdfModelCalls>(model);
  doc->clearPdfContent();

  synchronizeWindowTitles();

  // The callbacks below are stored in the model, the canvas and the engine and may run after the
  // manager is gone, so each one locks this weak handle first.
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  model->onModelChanged = [weak](const std::string& label, bool refused) {
    // The label is captured by value because the reference may no longer be valid when the
    // main-thread part runs.
    runOnMain([weak, label, refused] {
      if (std::shared_ptr<VXMDocManager> self = alive(weak)) self->onPdfModelChanged(label, refused);
    });
  };
  model->onSelectionRestored = [weak](const std::vector<std::string>& nids) {
    runOnMain([weak, nids] {
      if (std::shared_ptr<VXMDocManager> self = alive(weak)) self->onPdfSelectionRestored(nids);
    });
  };
  // A pasteboard that is already set is kept. The engine is later given the same one, so model and
  // engine share their clipboard.
  if (!model->pasteboard) model->pasteboard = std::make_shared<VXMQtPasteboard>();

  if (canvas) {
    // The order is model, scene, page chrome; resyncAfterModelChange follows the same one.
    canvas->setProxyMasterModel(model);
    canvas->interactionDisabled = false;
    canvas->bindMasterScene();
    canvas->setPageChrome(pdf_boot_chrome(model->pageChromeList()));
    // A text box typed in place is written through the model.
    canvas->onNativePdfTextBoxCommit = [weak](const std::string& text, const std::string& colour,
                                              const std::string& border, const std::string& family, int align,
                                              int64_t objNum, int page, double x, double y, double w, double h,
                                              double size) {
      std::shared_ptr<VXMDocManager> self = alive(weak);
      if (!self) return;
      VXMPdfTextBoxCommit box;
      box.text = text, box.colourHex = colour, box.strokeHex = border, box.fontFamily = family;
      box.align = align, box.objNum = objNum, box.pageIndex = page;
      box.x = x, box.y = y, box.w = w, box.h = h, box.sizePt = size;
      vxmCommitPdfTextBox(*self, box);
    };
    canvas->onNativePdfAnnotRect = [weak](const std::string& tool, double x, double y, double w, double h) {
      std::shared_ptr<VXMDocManager> self = alive(weak);
      // The slot is looked up when the gesture happens, so a handler installed after the boot
      // still works. With an empty slot the gesture is ignored.
      if (self && vxmPdfAnnotGestureSlot()) vxmPdfAnnotGestureSlot()(*self, tool, gfx::Rect::XYWH(x, y, w, h));
    };
    canvas->onNativePdfNoteOpen = [weak](int page, int64_t objNum, double x, double y, double w, double h) {
      std::shared_ptr<VXMDocManager> self = alive(weak);
      if (self && vxmPdfNoteOpenSlot()) vxmPdfNoteOpenSlot()(*self, page, objNum, gfx::Rect::XYWH(x, y, w, h), true);
    };
  }

  std::shared_ptr<VXMPdfEngine> engine =
      VXMPdfEngine::create(model, weak, std::weak_ptr<HexErrorProtocol>(current_vc));
  engine->on_goto_page = [weak](int64_t index) {
    std::shared_ptr<VXMDocManager> self = alive(weak);
    return self && self->scrollToPage(index);
  };
  engine->pasteboard = model->pasteboard;
  // The information panel refers to the engine only weakly, so it is this member, not the panel,
  // that keeps the engine alive.
  current_pdf_engine = engine;
  bindInfoPanelTo(engine);
  engine->push_layout_snapshot();
  // The sidebar's pages follow the new engine: the push handed them its
  // layout already, unless it could not.
  if (std::shared_ptr<VXMPagesModelPort> pages = pages_vm(); !pages || !pages->hasSnapshot()) bindPagesModel();

  // The page display mode applied to the new pages.
  applyPageDisplay();
  panelState().svg_tool_sui_vm.objectWillChange();
  // The range test depends on the order of the enum: a tool inserted between tool_hand and
  // tool_pdf_read_select is kept as well. Tools outside the range and the three named ones are
  // replaced by the selection tool.
  const int raw = static_cast<int>(current_tool);
  const bool kept = current_tool == vxm_tool::tool_text || current_tool == vxm_tool::tool_zoom ||
                    current_tool == vxm_tool::tool_selection ||
                    (raw >= static_cast<int>(vxm_tool::tool_hand) && raw <= static_cast<int>(vxm_tool::tool_pdf_read_select));
  if (!kept) ensureToolAvailable(vxm_tool::tool_selection);

  VXMPaletteManager::shared().raiseDocReadyGeneration();

  // A file whose structure read cleanly opened without reading its other
  // objects; its report reads them, so it waits until page 1 is on screen.
  if (model->openReadingDeferred()) {
    // Held weakly so that the waiting report does not keep a dropped model in memory.
    const std::weak_ptr<VXMPdfModel> opened = model;
    platform::MainQueue::shared().post_after(kPdfDeferredOpenReportDelay, [weak, opened](bool) {
      std::shared_ptr<VXMDocManager> self = alive(weak);
      std::shared_ptr<VXMPdfModel> shown = opened.lock();
      // Not for a model the document has dropped meanwhile (a revert).
      if (self && shown && self->pdf_model) self->reportPdfOpen(*shown);
    });
  } else {
    reportPdfOpen(*model);
  }

  // The font list is emptied so that nothing from an earlier document shows.
  // runPdfFirstFrameReports fills it later and emits the signal a second time.
  bootState().pdf_badges.substitutedFontsJSON.clear();
  bootState().pdf_badges.pageCount = model->pageCount();
  const std::string signatures = model->documentSignaturesJSON();
  bootState().pdf_badges.signatures = vxm_pdf_signature_info(signatures);
  bootState().pdf_badges.fileURL = doc->fileURL();
  Q_EMIT pdfBadgesChanged();
  pdf_boot_log_signatures(signatures);

  // The colour mode and the fonts' census read every page: after the first
  // frame, which the window's document reports (or a reader asks sooner).
  bootState().pdf_reports_due_ = model;
  if (!canvas) {
    runPdfFirstFrameReports();
  } else {
    // A window that never paints (minimised from the start) still gets them.
    platform::MainQueue::shared().post_after(kPdfFirstFrameReportsLatest, [weak](bool) {
      if (std::shared_ptr<VXMDocManager> self = alive(weak)) self->runPdfFirstFrameReports();
    });
  }

  platform::MainQueue::shared().post([weak] {
    if (std::shared_ptr<VXMDocManager> self = alive(weak)) self->runAutomaticRenderingTest();
  });
}

void VXMDocManager::runPdfFirstFrameReports() {
  std::shared_ptr<VXMPdfModel> model = bootState().pdf_reports_due_.lock();
  // Cleared before the slow reads, so the reports run once per boot: if a frame triggered them,
  // the timer returns just below.
  bootState().pdf_reports_due_.reset();
  // Not for a model the document has dropped meanwhile (a revert).
  if (!model || !pdf_model) return;
  VXMPerfScope scope("pdf first-frame reports");
  const std::optional<std::string> mode = model->detectedColorMode();
  // An empty optional equals neither text, so a file without a clear answer leaves
  // document_color_mode as it was.
  if (mode == "cmyk" || mode == "rgb") {
    document_color_mode = *mode == "rgb" ? VXMColorMode::rgb : VXMColorMode::cmyk;
    ALog.generic_log("PDF P2: opening colour mode detected from the file as " + *mode, tlog_level::base);
  } else {
    ALog.generic_log("PDF P2: no decisive colour evidence \u2014 keeping the .cmyk default", tlog_level::debug);
  }
  const std::string fonts = model->substitutedFontsJSON();
  bootState().pdf_badges.substitutedFontsJSON = fonts;
  // This searches the raw text and so depends on there being no space after the colon: "count":0
  // stays quiet, while "count":3 or "count":10 logs the warning.
  if (fonts.find("\"count\":0") == std::string::npos) {
    ALog.log_warn(std::string("PDF fonts: some fonts are not embedded and are shown with system ") +
                  "substitutes \u2014 " + fonts);
    vxmDebugLog("doc", "pdf substituted fonts: " + fonts);
  }
  Q_EMIT pdfBadgesChanged();
}

VXMColorMode VXMDocManager::documentColorMode() {
  // Runs the pending reports first, so the answer takes the file's own colours into account. The
  // first call may therefore be slow, since the reports read the pages.
  if (pdfFirstFrameReportsDue()) runPdfFirstFrameReports();
  return document_color_mode;
}

void VXMDocManager::reportPdfOpen(const VXMPdfModel& model) {
  const std::string report = model.openReportJSON();
  // Both tests search the raw text. The second looks for a quote right after the bracket, so
  // "warnings":[] does not match but "warnings":["x"] does.
  if (report.find("\"recovered\":true") != std::string::npos || report.find("\"warnings\":[\"") != std::string::npos) {
    ALog.log_warn("PDF P2: opened with recovered damage / warnings \u2014 " + report);
    presentDamagedAlert();
  }
  const std::string pages = std::to_string(model.pageCount());
  ALog.generic_log("PDF P2: PDF bound + engine \u2014 " + pages + " pages, report " + report, tlog_level::base);
  vxmDebugLog("doc", "pdf proxy bound + engine: pages=" + pages);
}

void VXMDocManager::releasePdfDocument() {
  // Has to come before the reset: the unbinding compares the panel's engine with this one and does
  // nothing when it is handed null.
  unbindInfoPanelFrom(current_pdf_engine);
  current_pdf_engine.reset();
  pdf_model.reset();
  // An open started ahead and not taken yet is of the content being dropped.
  bootState().pdf_model_ahead_.reset();
}

std::optional<std::string> VXMDocManager::promptForPdfPassword(bool retry) {
  QWidget* view = current_vc ? current_vc->view() : nullptr;
  // Without a view the box has no parent and stands alone instead of belonging to the document
  // window.
  QMessageBox box(view ? view->window() : nullptr);
  box.setIcon(retry ? QMessageBox::Warning : QMessageBox::Information);
  box.setText(QStringLiteral("This document is password protected."));
  box.setInformativeText(retry ? QStringLiteral("Incorrect password. Try again.")
                               : QStringLiteral("Enter the password to open it."));
  QPushButton* open = box.addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
  box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  box.setDefaultButton(open);
  auto* field = new QLineEdit(&box);
  field->setObjectName(QStringLiteral("pdfPassword"));
  field->setEchoMode(QLineEdit::Password);
  field->setPlaceholderText(QStringLiteral("Password"));
  field->setFixedSize(240, 24);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    // Adds a row below the existing ones, from column 1 to the last: with three columns the span
    // is 2, covering columns 1 and 2.
    grid->addWidget(field, grid->rowCount(), 1, 1, grid->columnCount() - 1);
  }
  // The field holds the focus once the alert is up.
  QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
  // exec() runs a nested event loop, so bootPdf waits here while other events are still being
  // handled.
  box.exec();
  // Cancel, Escape and closing the box all give no value. Open with an empty field gives an empty
  // string, which bootPdf tries as a password.
  if (box.clickedButton() != open) return std::nullopt;
  return field->text().toStdString();
}

void VXMDocManager::presentOpenFailure(const std::string& message, const std::string& title, bool closeDocument) {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  auto completion = [weak, closeDocument] {
    if (!closeDocument) return;
    // The manager or its document may be gone by the time the alert is answered; there is nothing
    // left to close then.
    std::shared_ptr<VXMDocManager> self = alive(weak);
    std::shared_ptr<VXMDocumentHost> doc = self ? self->xdoc.lock() : nullptr;
    if (!doc) return;
    doc->updateChangeCount(VXMChangeKind::cleared);
    doc->closeDocument();
  };
  QWidget* window = vxmSheetWindow(current_vc);
  auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title),
                              QMessageBox::Ok, window);
  box->setInformativeText(QString::fromStdString(message));
  // The box deletes itself when closed, which is why it is created on the heap and not kept
  // anywhere.
  box->setAttribute(Qt::WA_DeleteOnClose);
  vxmShowSheetAlert(box, window, completion);
}

void VXMDocManager::presentDamagedAlert() {
  // The open reports before the boot has shown the window: the alert waits
  // for the window to be on screen and laid out, and never holds it back.
  QWidget* view = current_vc ? current_vc->view() : nullptr;
  QWidget* window = view ? view->window() : nullptr;
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("This document is damaged"),
                              QStringLiteral("This document is damaged"), QMessageBox::Ok, window);
  box->setInformativeText(QStringLiteral(
      "The file could only be opened by repairing its structure, and some content may be missing or blank. Review "
      "the pages before relying on them, and use File \u25b8 Export PDF\u2026 to write a repaired copy \u2014 the "
      "original file stays untouched."));
  box->setAttribute(Qt::WA_DeleteOnClose);
  vxmShowSheetAlertOnceShown(box, window);
}

// ---- Resync ----------------------------------------------------------------------------

void VXMDocManager::resyncAfterModelChange(bool preserveView) {
  if (!pdf_model) return;
  VXMPerfScope whole("resync after model change");
  VXMSkiaView* canvas = main_skia_view.data();
  // Fetched once, so that the canvas and the page check further down work from the same list.
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> chrome = pdf_model->pageChromeEntries();
  if (canvas) {
    VXMPerfScope rebind("resync: rebind canvas + chrome");
    std::optional<double> zoom;
    std::optional<gfx::Point> anchor;
    gfx::Rect page, visible;
    double ppu = 0;
    // Zoom and centre are noted here only while the organize grid has columns. Otherwise keeping
    // the view is left to ensureBoundToActiveScenePreservingCamera.
    if (preserveView && pdf_model->organizeGridColumns() > 0) {
      const double z = canvas->zoomPercent();
      if (z > 0) {
        zoom = z;
        if (canvas->navigatorPageRect(&page, &visible, &ppu) && ppu > 0) anchor = visible.center();
      }
    }
    if (std::shared_ptr<VXMSkiaMasterProviding> shown = pdf_model->canvasModel()) canvas->setProxyMasterModel(shown);
    canvas->ensureBoundToActiveScenePreservingCamera(preserveView);
    canvas->setPageChrome(pdf_boot_chrome(chrome));
    if (zoom) {
      // The zoom goes back first because the pan depends on it: ppu is read again afterwards and
      // turns the drift into view units.
      canvas->setZoomPercent(*zoom);
      if (anchor && canvas->navigatorPageRect(&page, &visible, &ppu) && ppu > 0) {
        const gfx::Point centre = visible.center();
        // If the centre moved from 100 to 103 at a ppu of 2, dx is 6 and the view pans. A drift of
        // 0.2 gives 0.4, below the half-unit limit, and is left alone.
        const double dx = (centre.x - anchor->x) * ppu, dy = (centre.y - anchor->y) * ppu;
        if (std::fabs(dx) >= 0.5 || std::fabs(dy) >= 0.5) canvas->panByViewDelta({dx, dy});
      }
    }
  }
  if (std::shared_ptr<VXMDocumentHost> doc = xdoc.lock()) {
    // Works in both directions: a step that brings the model back to a clean state also clears the
    // document's edited mark.
    if (pdf_model->isDirty()) {
      doc->markEdited();
    } else {
      doc->updateChangeCount(VXMChangeKind::cleared);
    }
  }
  // The pointer says only whether undo is possible, as 1 or 0. It is not the depth of the history.
  setUndoStackPointer(pdf_model->canUndo() ? 1 : 0);
  synchronizeWindowTitles();

  auto* engine = dynamic_cast<VXMPdfEngine*>(current_pdf_engine.get());
  // Runs before the current page index is read below, so that the index is taken from the
  // refreshed engine.
  if (engine) engine->refresh_after_page_change();
  if (preserveView && engine && canvas && canvas->lastPageChromeChangedGeometry() && chrome) {
    const int64_t index = engine->current_page_index();
    // The index may lie outside the changed list, for example after pages were removed; the view
    // is then left where it is.
    if (index >= 0 && index < int64_t(chrome->size())) {
      // Scrolls only when the current page lies on another spread than the one the canvas targets.
      // If the page is on spread 2 and the canvas targets 1, it scrolls; on the same spread the
      // user's position stays.
      if ((*chrome)[size_t(index)].spreadIndex != canvas->targetSpreadIndex()) scrollToPage(index);
    }
  }
  for (const std::function<void()>& refresh : panelState().pdf_panel_refreshers)
    if (refresh) refresh();
  if (pageState().pages_vm_) pageState().pages_vm_->refreshBookmarkPages();
  // Hits never outlive a change of the document; the bar and its query stay.
  if (find_vm_ && (!find_vm_->hits.empty() || find_vm_->state != VXMPdfFindVM::State::idle))
    find_vm_->resetSearch(find_vm_->visible);
}

void VXMDocManager::onPdfModelChanged(const std::string& label, bool refused) {
  if (refused) {
    ALog.log_warn("PDF P4: '" + label + "' is not expressible in PDF yet \u2014 " + "the document was left unchanged (" +
                  (pdf_model ? pdf_model->writeBackStats() : std::string()) + ")");
  }
  // A refused step is resynced too, so the canvas and panels match the model whether or not the
  // change was made. The view is preserved in both cases.
  resyncAfterModelChange(true);
  ALog.generic_log("PDF: step '" + label + "' refused=" + (refused ? "true" : "false") + " \u2014 dirty=" +
                       (pdf_model && pdf_model->isDirty() ? "true" : "false"),
                   tlog_level::debug);
}

void VXMDocManager::onPdfSelectionRestored(const std::vector<std::string>& nids) {
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->setSelectionByNids(nids);
}

bool VXMDocManager::scrollToPage(int64_t index) {
  VXMSkiaView* canvas = main_skia_view.data();
  // True means the page is centred, including when no pan was needed. False means there is no PDF
  // or canvas, the index is out of range, or the canvas gave no usable scale.
  if (!pdf_model || !canvas || index < 0) return false;
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> chrome = pdf_model->pageChromeEntries();
  if (!chrome || index >= int64_t(chrome->size())) return false;
  const VXMPdfPageChromeEntry& entry = (*chrome)[size_t(index)];
  gfx::Rect page, visible;
  double ppu = 0;
  if (!canvas->navigatorPageRect(&page, &visible, &ppu) || !(ppu > 0)) return false;
  const gfx::Point centre = visible.center();
  // World distance times ppu gives view units. A page at x 0 with width 600 has its centre at 300;
  // with the view centred on 500 and a ppu of 0.5, dx is 100.
  const double dx = (centre.x - (entry.x + entry.w * 0.5)) * ppu;
  const double dy = (centre.y - (entry.y + entry.h * 0.5)) * ppu;
  if (std::fabs(dx) >= 0.5 || std::fabs(dy) >= 0.5) canvas->panByViewDelta({dx, dy});
  return true;
}

bool VXMDocManager::centerWorldRect(const gfx::Rect& rect) {
  VXMSkiaView* canvas = main_skia_view.data();
  // Written as "not greater than 0" so that NaN sizes are turned away along with empty and
  // negative ones.
  if (!canvas || !(rect.width() > 0) || !(rect.height() > 0)) return false;
  gfx::Rect page, visible;
  double ppu = 0;
  if (!canvas->navigatorPageRect(&page, &visible, &ppu) || !(ppu > 0)) return false;
  const gfx::Point centre = visible.center(), target = rect.center();
  // Uses the same sign as scrollToPage, visible centre minus target, so panByViewDelta moves the
  // view the same way for both.
  const double dx = (centre.x - target.x) * ppu, dy = (centre.y - target.y) * ppu;
  if (std::fabs(dx) >= 0.5 || std::fabs(dy) >= 0.5) canvas->panByViewDelta({dx, dy});
  return true;
}
