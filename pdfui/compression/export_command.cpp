/*
 * Takes a PDF document from the menu command to a compressed copy on disk. x_export_compressed()
 * takes a snapshot of the document's bytes and its revision and gives them to a window, which
 * later calls back into saveCompressedExport() with the bytes to write. That function asks for a
 * path, has a document-level signature confirmed, and only then writes. The window's callbacks
 * hold the document and the model weakly, so an open window keeps neither alive. The endings
 * handled here report through `done`, with true only after a successful write.
 */
#include "pdfui/compression/export_command.h"

#include <exception>
#include <filesystem>
#include <optional>

#include "app/controller/doc_manager.h"
#include "app/controller/pdf_signature_warning.h"
#include "engines/core/reporting.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/compression/export_dialog.h"
#include "platform/core/files.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

// Writes the bytes and logs the export; `done` gets whether it was written.
void export_command_write(VXMDocManager& doc, const std::string& path, const pdfm::SavedBytes& bytes,
                          const VXMPdfExportSettings& settings, const std::string& saveReport,
                          const std::function<void(bool)>& done) {
  const std::string name = std::filesystem::path(path).filename().string();
  // A set error code means failure. Returning here keeps the log below to exports that were really
  // written.
  if (const std::error_code ec = platform::write_file_atomic(path, {bytes.head(), bytes.tail()})) {
    doc.presentCommandAlert("The compressed copy could not be written to \u201c" + name + "\u201d: " + ec.message());
    done(false);
    return;
  }
  const std::string count = std::to_string(bytes.size());
  tolvendi::ALog.generic_log("CO-969: exported " + count + " bytes to " + name + " \u2014 preset=" +
                                 presetCaseName(settings.preset) + " options=" + settings.identity() + " (" +
                                 saveReport + ")",
                             tolvendi::tlog_level::base);
  vxmDebugLog("doc", "co969 export: bytes=" + count + " preset=" + std::to_string(int(settings.preset)) + " " +
                         settings.identity());
  done(true);
}

}  // namespace

std::string compressedExportKey(const VXMDocManager& doc) { return "co969:" + doc.documentKey(); }

// A model that is gone counts as stale. The test is for difference, not order, so a lower revision
// is stale as well.
bool isCompressedExportStale(const std::weak_ptr<VXMPdfControllerCalls>& model, int64_t revision) {
  const std::shared_ptr<VXMPdfControllerCalls> calls = model.lock();
  return !calls || calls->contentRevision() != revision;
}

void saveCompressedExport(const std::weak_ptr<VXMDocManager>& weak, const pdfm::SavedBytes& bytes,
                          const VXMPdfExportSettings& settings, const std::string& saveReport,
                          const std::function<void(bool)>& done) {
  std::shared_ptr<VXMDocManager> doc = weak.lock();
  if (!doc) {
    done(false);
    return;
  }
  // Checked before the panel, so nobody picks a destination for a file that cannot be made.
  if (bytes.empty()) {
    doc->presentCommandAlert("The document could not be assembled, so nothing was written.");
    done(false);
    return;
  }
  CommandSavePanel panel;
  panel.proposedName = doc->documentFileURL() + ".pdf";
  panel.nameFilter = "PDF Document (*.pdf)";
  panel.defaultSuffix = "pdf";
  panel.message = "Export a compressed copy of this PDF";
  // `doc` is a strong reference, so the document outlives the panel however long the user takes.
  const std::optional<std::string> chosen = runCommandSavePanel(*doc, panel);
  doc = weak.lock();
  // No path or an empty one counts as cancelling: `done` gets false and no alert appears.
  if (!doc || !chosen || chosen->empty()) {
    done(false);
    return;
  }
  const std::string path = *chosen;
  const std::optional<VXMPdfSignatureInfo> signatures =
      doc->pdf_model ? vxm_pdf_signature_info(doc->pdf_model->documentSignaturesJSON()) : std::nullopt;
  // Signatures are read now, not when the window opened, so one added meanwhile counts. Those not
  // at document level go straight to the write.
  if (signatures && signatures->count > 0 && signatures->documentLevel) {
    // The answer may come after this function has returned, so the lambda copies the bytes,
    // settings and report instead of referring to them, and locks the document afresh. The return
    // after the call keeps the file from being written before the answer.
    doc->confirmSignedDocumentRewrite(
        *signatures, path, VXMSaveOperation::saveTo, [weak, path, bytes, settings, saveReport, done](bool proceed) {
          const std::shared_ptr<VXMDocManager> self = weak.lock();
          if (!proceed || !self) {
            done(false);
            return;
          }
          export_command_write(*self, path, bytes, settings, saveReport, done);
        });
    return;
  }
  export_command_write(*doc, path, bytes, settings, saveReport, done);
}

void x_export_compressed(VXMDocManager& doc) {
  // This comes before the test for a missing model, so that a PDF that failed to open gets its own
  // message and not the one for other kinds of document.
  if (doc.refuseSaveWithoutPdfModel("Export with Compression")) {
    doc.presentCommandAlert("This PDF document could not be read when it was opened, so there is nothing to export.");
    return;
  }
  if (!doc.pdf_model) {
    doc.presentCommandAlert("Compressed export works on PDF documents only.");
    return;
  }
  const std::shared_ptr<VXMPdfControllerCalls> model = doc.pdf_model;
  std::exception_ptr error;
  std::optional<pdfm::SavedBytes> snapshot = model->assembleSaveData(&error);
  if (!snapshot) {
    doc.presentCommandAlert("Could not read this document for export. " +
                            (error ? tolvendi::describe(error) : std::string()));
    return;
  }
  // Read right beside the snapshot so that both describe the same content; the window's staleness
  // check compares later revisions with this one.
  const int64_t revision = model->contentRevision();
  const std::string key = compressedExportKey(doc);
  const std::string name = doc.documentFileURL();
  const int64_t pageCount = model->pageCount();
  // One is taken off to turn a page number into an index: page 5 goes in as 4.
  const int64_t pageIndex = currentPageNumber(doc, pageCount) - 1;
  auto& windows = VXMPdfExportDialogController::openWindows();
  // An entry can exist and still be null, which counts as no window and is overwritten below. A
  // window already open keeps the bytes it was created with, and the snapshot just taken is
  // dropped.
  if (const auto open = windows.find(key); open != windows.end() && open->second) {
    open->second->show();
    open->second->raise();
    open->second->activateWindow();
    return;
  }
  const std::weak_ptr<VXMDocManager> weakDoc = doc.weak_from_this();
  const std::weak_ptr<VXMPdfControllerCalls> weakModel = model;
  VXMPdfExportDialogController* window = VXMPdfExportDialogController::create(
      key, name, std::move(*snapshot), pageCount, pageIndex,
      [weakDoc](const pdfm::SavedBytes& bytes, const VXMPdfExportSettings& settings, const std::string& report,
                std::function<void(bool)> done) { saveCompressedExport(weakDoc, bytes, settings, report, done); },
      [weakModel, revision] { return isCompressedExportStale(weakModel, revision); });
  windows[key] = window;
  window->show();
  window->raise();
  window->activateWindow();
  // Only a new window gets here; one brought forward returned earlier without being measured
  // again.
  window->remeasure();
}

void registerCompressedExportCommand() {
  VXMDocManager::registerMenuAction("x_export_compressed", x_export_compressed);
}

}  // namespace vxm::pdfui
