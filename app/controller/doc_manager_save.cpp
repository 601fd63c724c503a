// The save pipeline. The document's save starts on the main thread: the
// drawing's text is taken there (the engine's save text) together with the
// document's change count; the save thread then only writes, atomically, and
// completes exactly once; the document's text and clean mark are updated
// afterwards on the main queue, so the save thread never waits on the main
// thread. A PDF document's bytes are assembled by its model on the save
// thread (the model locks its document itself).
#include <QFileInfo>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/controller/save_cancellation.h"
#include "app/shell/pdf_save_options.h"
#include "engines/core/reporting.h"
#include "engines/native/skia_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/vector/skia_model.h"
#include "platform/core/files.h"
#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace {

constexpr const char* kNotSerialized =
    "The document could not be serialized, so nothing was written — the file on disk is unchanged.";
constexpr const char* kNotAssembled =
    "The document could not be assembled, so nothing was written — the file on disk is unchanged.";
constexpr const char* kNotOpenForWriting = "This PDF document is not open for writing.";
constexpr const char* kNotOpenRecovery =
    "The file could not be read when the document was opened, so there is nothing to write back. The file on disk "
    "has not been modified.";
constexpr const char* kNoEngine = "There is no editor for this document, so nothing was written.";

platform::SerialQueue& save_queue() {
  static platform::SerialQueue* queue = new platform::SerialQueue("vxm.save");
  return *queue;
}

std::exception_ptr generic(const std::string& message) {
  return std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage(message));
}

// A write that failed: still the file system's error (its code and paths
// unchanged), described for the user: which file, where, why, and what to do.
class SaveWriteError final : public std::filesystem::filesystem_error {
 public:
  SaveWriteError(const std::string& path, std::error_code ec)
      : std::filesystem::filesystem_error("could not write the file", path, ec) {
    const std::filesystem::path p(path);
    message_ = "\u201c" + p.filename().string() + "\u201d could not be saved in \u201c" + p.parent_path().string() +
               "\u201d: " + ec.message() +
               ". Nothing was written there; use File \u25b8 Save As\u2026 to save the document somewhere else.";
  }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

std::exception_ptr file_error(std::error_code ec, const std::string& path) {
  return std::make_exception_ptr(SaveWriteError(path, ec));
}

// A completion that runs exactly once: later calls do nothing, and one never
// called completes with an error when the last copy goes.
class OnceCompletion {
 public:
  explicit OnceCompletion(VXMSaveCompletion completion) : state_(std::make_shared<State>(std::move(completion))) {}
  void operator()(std::exception_ptr error) const { state_->complete(std::move(error)); }

 private:
  struct State {
    explicit State(VXMSaveCompletion c) : completion(std::move(c)) {}
    ~State() {
      if (!done.exchange(true) && completion)
        completion(generic("The save ended without finishing, so nothing more was written."));
    }
    void complete(std::exception_ptr error) {
      if (done.exchange(true)) return;
      if (completion) completion(std::move(error));
    }
    VXMSaveCompletion completion;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_;
};

// What a PDF save needs, read on the main thread.
struct PdfSaveJob {
  std::shared_ptr<VXMPdfControllerCalls> model;
  std::string path;
  VXMSaveOperation operation;
  nlohmann::json options;  // null for none
  std::string optionsSummary;
  // A Save of a document signed at document level: a rebuild asks the user
  // (through the controller) before anything is written.
  std::optional<VXMPdfSignatureInfo> signatures;
  std::weak_ptr<VXMDocManager> controller;
};

void write_pdf_save(const PdfSaveJob& job, const pdfm::SavedBytes& data, const OnceCompletion& complete);

void run_pdf_save(const PdfSaveJob& job, const OnceCompletion& complete) {
  const bool full = job.operation == VXMSaveOperation::saveAs || job.operation == VXMSaveOperation::saveTo;
  std::exception_ptr error;
  std::optional<pdfm::SavedBytes> data = full ? job.model->assembleDataFullWithOptions(job.options, &error)
                                              : job.model->assembleSaveData(&error);
  if (!data) return complete(error ? error : generic(kNotAssembled));
  if (data->empty()) return complete(generic(kNotAssembled));
  if (job.signatures && job.model->lastSaveReport().find("tier=3") != std::string::npos) {
    // The assembly rebuilt the file: its signatures would break without a word.
    auto bytes = std::make_shared<const pdfm::SavedBytes>(std::move(*data));
    platform::MainQueue::shared().post([job, bytes, complete] {
      std::shared_ptr<VXMDocManager> self = job.controller.lock();
      if (!self) return complete(vxm_save_cancellation());
      self->confirmSignedDocumentRewrite(*job.signatures, job.path, job.operation, [job, bytes, complete](bool go) {
        if (!go) return complete(vxm_save_cancellation());
        save_queue().async([job, bytes, complete] {
          try {
            write_pdf_save(job, *bytes, complete);
          } catch (...) {
            complete(std::current_exception());
          }
        });
      });
    });
    return;
  }
  write_pdf_save(job, *data, complete);
}

void write_pdf_save(const PdfSaveJob& job, const pdfm::SavedBytes& written, const OnceCompletion& complete) {
  const bool full = job.operation == VXMSaveOperation::saveAs || job.operation == VXMSaveOperation::saveTo;
  const pdfm::SavedBytes* data = &written;
  if (std::error_code ec = platform::write_file_atomic(job.path, {data->head(), data->tail()}))
    return complete(file_error(ec, job.path));
  if (job.operation != VXMSaveOperation::saveTo) {
    job.model->markCleanAfterSave();
    // The palettes that describe the file (its size) read it again.
    platform::MainQueue::shared().post([controller = job.controller] {
      if (std::shared_ptr<VXMDocManager> self = controller.lock())
        for (const std::function<void()>& refresh : self->panelState().pdf_panel_refreshers)
          if (refresh) refresh();
    });
  }
  if (full && !job.options.is_null())
    tolvendi::ALog.generic_log("PDF Shell G: Save As/Export options: " + job.optionsSummary,
                               tolvendi::tlog_level::base);
  const std::string report = job.model->lastSaveReport();
  tolvendi::ALog.generic_log("PDF P3: saved " + std::to_string(data->size()) + " bytes of .pdf to " +
                                 std::filesystem::path(job.path).filename().string() + " (" + report + ")",
                             tolvendi::tlog_level::base);
  vxmDebugLog("doc", "pdf saved: bytes=" + std::to_string(data->size()) +
                         " dirty=" + (job.model->isDirty() ? "true" : "false") + " report=" + report);
  complete(nullptr);
}

}  // namespace

void VXMDocManager::waitForSaves() { save_queue().wait_idle(); }

std::exception_ptr vxm_save_cancellation() {
  return std::make_exception_ptr(
      tolvendi::TLGenericError::errorWithMessageAndCode("The save was cancelled.", kVXMSaveCancelledCode));
}

bool vxm_is_save_cancellation(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const tolvendi::TLGenericError& e) {
    return e.messageCode() == kVXMSaveCancelledCode;
  } catch (...) {
    return false;
  }
}

std::string VXMDocManager::documentFileURL() const {
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  std::optional<std::string> path = doc ? doc->fileURL() : std::nullopt;
  if (!path || path->empty()) return "Untitled";
  return QFileInfo(QString::fromStdString(*path)).completeBaseName().toStdString();
}

bool VXMDocManager::refuseSaveWithoutPdfModel(const std::string& label) {
  if (pdf_model) return false;
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  const bool livePdf = doc && doc->is_pdf_document();
  if (current_pdf_engine) {
    tolvendi::ALog.generic_log("CO-1434: refusing " + label + " — this PDF document is LIVE (its engine " +
                                   "is running) but its VXMPdfModel is gone. Internal defect; nothing " +
                                   "is written. document=" + documentFileURL(),
                               tolvendi::tlog_level::error);
    return true;
  }
  if (livePdf) {
    tolvendi::ALog.generic_log("CO-844: refusing " + label + " — this PDF document has no decoded model " +
                                   "(the file could not be read when it was opened); nothing is written.",
                               tolvendi::tlog_level::error);
    return true;
  }
  return false;
}

void VXMDocManager::controller_save_pdf(const std::string& path, VXMSaveOperation operation,
                                        VXMSaveCompletion completion) {
  OnceCompletion complete(std::move(completion));
  if (!pdf_model) {
    refuseSaveWithoutPdfModel("Save/Save As (controller_save_pdf)");
    std::exception_ptr refusal = std::make_exception_ptr(
        tolvendi::TLGenericError::errorWithMessageAndCode(kNotOpenForWriting, 512).withRecoverySuggestion(kNotOpenRecovery));
    save_queue().async([complete, refusal] { complete(refusal); });
    return;
  }
  PdfSaveJob job{pdf_model, path, operation, nullptr, std::string(), std::nullopt, weakSelf()};
  if (operation == VXMSaveOperation::saveAs || operation == VXMSaveOperation::saveTo) {
    job.options = VXMPdfSaveOptions::shared().saveOptionsDictionary();
    job.optionsSummary = VXMPdfSaveOptions::shared().optionsSummary();
  } else if (operation == VXMSaveOperation::save) {
    std::optional<VXMPdfSignatureInfo> info = vxm_pdf_signature_info(pdf_model->documentSignaturesJSON());
    if (info && info->count > 0 && info->documentLevel) job.signatures = info;
  }
  save_queue().async([job, complete] {
    try {
      run_pdf_save(job, complete);
    } catch (...) {
      complete(std::current_exception());
    }
  });
}

void VXMDocManager::controller_save_svg(std::optional<std::string> result, std::exception_ptr error,
                                        VXMSaveCompletion completion, const std::string& path,
                                        std::weak_ptr<VXMDocManager> weakSelf, VXMSaveOperation operation,
                                        int64_t changeCount) {
  OnceCompletion complete(std::move(completion));
  try {
    if (error) return complete(error);
    if (!result || result->empty()) return complete(generic(kNotSerialized));
    if (std::error_code ec = platform::write_file_atomic(path, *result)) return complete(file_error(ec, path));
    // The document learns of the save on the main thread: its text is the
    // file's now, and a Save or Save As leaves it clean, the drawing's
    // present state the saved one, unless it changed after the text was
    // taken: then no state the history can reach is known to be the file's,
    // and the document stays edited until the next save.
    std::string text = std::move(*result);
    platform::MainQueue::shared().post([weakSelf, text = std::move(text), operation, changeCount] {
      std::shared_ptr<VXMDocManager> self = weakSelf.lock();
      std::shared_ptr<VXMDocumentHost> doc = self ? self->xdoc.lock() : nullptr;
      if (!doc) return;
      doc->set_svg_string(text);
      if (operation == VXMSaveOperation::saveTo) return;
      std::shared_ptr<VXMSkiaEngine> engine = self->nativeEngineIfSkia();
      VXMSkiaModel* model = engine ? engine->skia_model() : nullptr;
      if (doc->changeCount() == changeCount) {
        if (model) model->markClean();
        doc->updateChangeCount(VXMChangeKind::cleared);
      } else {
        if (model) model->forgetCleanState();
        if (!doc->isDocumentEdited()) doc->updateChangeCount(VXMChangeKind::done);
      }
    });
    complete(nullptr);
  } catch (...) {
    complete(std::current_exception());
  }
}

void VXMDocManager::saveDocument(const std::string& path, const std::string& type, VXMSaveOperation operation,
                                 VXMSaveCompletion completion) {
  OnceCompletion complete(std::move(completion));
  VXMSaveCompletion once = [complete](std::exception_ptr e) { complete(std::move(e)); };
  std::shared_ptr<VXMDocumentHost> doc = xdoc.lock();
  if ((doc && doc->is_pdf_document()) || type == "com.adobe.pdf") return controller_save_pdf(path, operation, once);
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  if (!engine) {
    save_queue().async([complete] { complete(generic(kNoEngine)); });
    return;
  }
  // The text and the change count of the same moment, on the main thread.
  const int64_t changeCount = doc ? doc->changeCount() : 0;
  std::optional<std::string> text;
  std::exception_ptr error;
  try {
    engine->js_get_svg_string_now([&](VXMOptString t, std::exception_ptr e) {
      text = std::move(t);
      error = std::move(e);
    });
  } catch (...) {
    error = std::current_exception();
  }
  std::weak_ptr<VXMDocManager> weak = weakSelf();
  save_queue().async([text = std::move(text), error, once, path, weak, operation, changeCount]() mutable {
    controller_save_svg(std::move(text), error, once, path, weak, operation, changeCount);
  });
}
