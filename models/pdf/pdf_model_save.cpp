// The history's flags and labels as the menus read them, merging the newest
// steps, and saving: the bytes of the file to write, the save report, the
// saved mark and print-ready copies of chosen pages.
#include <exception>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "models/pdf/pdf_save_options.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/save/save.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/utf8.h"

// ---- History flags ----------------------------------------------------------------------

VXMPdfHistorySnapshot VXMPdfModel::vxm_historyReadSnapshot() {
  if (!_doc || !_hold) return {};
  // The lock is created open because the thread decides how it is taken: the main thread only
  // tries, so the menus never wait for a long operation, and other threads block until the
  // document is free.
  std::unique_lock<std::mutex> lock(_hold->mutex, std::defer_lock);
  if (platform::MainQueue::is_main_thread()) {
    if (!lock.try_lock()) {
      // Background work holds the document: answer what was last published.
      _mainReadBusy = true;
      // No publishing happens on this path, since that needs the mutex. _mainReadBusy records that
      // the answer may be behind, until a later main-thread read gets the lock.
      return historyReadSnapshot();
    }
    _mainReadBusy = false;
  } else {
    lock.lock();
  }
  // Publishing first makes the snapshot returned below reflect the history as it is under this
  // lock.
  vxm_publishHistoryReadLocked();
  return historyReadSnapshot();
}

bool VXMPdfModel::atOriginalState() {
  // No document counts as unchanged.
  if (!_doc || !_hold) return true;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  return pdfm::Doc::at_original_state(*_doc);
}

bool VXMPdfModel::mergeTopSteps(int64_t count, const std::string& label) {
  if (count < 1 || !_doc || !_hold) return false;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  pdfm::History& h = pdfm::Doc::history(*_doc);
  // Only steps up to the cursor can be merged: with the cursor at 2, a count of 3 is refused and
  // the history stays as it was.
  if (h.cursor < count) return false;
  return h.merge_top(int32_t(count), label);
}

// ---- Saving ---------------------------------------------------------------------------------

std::optional<pdfm::SavedBytes> VXMPdfModel::vxm_assembleWithMode(int32_t mode, const pdfm::SaveOptions& options,
                                                                  VXMPdfModelError* error) {
  // The shared path of the assembling methods. It returns the bytes and writes no file; the caller
  // does that and then calls markCleanAfterSave. On failure the last report and size keep their
  // earlier values.
  if (!_doc || !_hold) {
    if (error) *error = vxm_pdf_model_error(kVXMPdfErrorNoDocument, "pdf: no open document to save.");
    return std::nullopt;
  }
  pdfm::SaveResult r;
  {
    // Held for the assembly alone. The message, report and size below are handled after the
    // document is free again.
    std::lock_guard<std::mutex> lock(_hold->mutex);
    try {
      r = pdfm::Doc::assemble_shared(*_doc, mode, options);
    } catch (const std::exception& e) {
      // An exception is turned into an ordinary failed result, dropping anything half filled, so
      // that one branch below deals with both kinds of failure.
      r = pdfm::SaveResult{};
      r.message = std::string("pdf save: unexpected failure: ") + e.what();
    }
  }
  // A result marked ok but holding no bytes is also a failure, so a caller never receives an empty
  // file as a success.
  if (!r.ok || r.shared.empty()) {
    // A message that is not valid UTF-8 is discarded whole, and the general sentence takes its
    // place.
    std::string message = tolvendi::utf8::valid(r.message) ? r.message : std::string();
    if (message.empty()) message = "pdf: the document could not be assembled.";
    if (error) *error = vxm_pdf_model_error(kVXMPdfErrorAssembly, std::move(message), kVXMPdfNothingWritten);
    return std::nullopt;
  }
  {
    // The report has its own mutex, so lastSaveReport can be answered while the document is busy.
    std::lock_guard<std::mutex> lock(_saveReportMutex);
    _lastSaveReport = pdfm::format_save_report(r.report);
  }
  // Kept for markCleanAfterSave, which cannot see the bytes. The size is taken before they are
  // moved out.
  _lastAssembledSize.store(int64_t(r.shared.size()), std::memory_order_release);
  return std::move(r.shared);
}

std::optional<pdfm::SavedBytes> VXMPdfModel::assembleDataWithError(VXMPdfModelError* error) {
  return vxm_assembleWithMode(1, pdfm::SaveOptions{}, error);
}

std::optional<pdfm::SavedBytes> VXMPdfModel::assembleDataFullWithError(VXMPdfModelError* error) {
  return vxm_assembleWithMode(2, pdfm::SaveOptions{}, error);
}

std::optional<pdfm::SavedBytes> VXMPdfModel::assembleDataFullWithOptions(const nlohmann::json& options,
                                                                         VXMPdfModelError* error) {
  const std::optional<pdfm::SaveOptions> o = vxm_pdf_save_options(options, error);
  if (!o) return std::nullopt;
  return vxm_assembleWithMode(2, *o, error);
}

std::string VXMPdfModel::assembleDataWithError(std::string* error) {
  VXMPdfModelError e;
  std::optional<pdfm::SavedBytes> bytes = assembleDataWithError(&e);
  // This form reports failure as an empty string. That is unambiguous because an assembly without
  // bytes has already been refused.
  if (!bytes) {
    if (error) *error = e.description;
    return {};
  }
  return bytes->str();
}

std::string VXMPdfModel::lastSaveReport() const {
  std::lock_guard<std::mutex> lock(_saveReportMutex);
  return _lastSaveReport;
}

void VXMPdfModel::markCleanAfterSave() {
  if (!_doc || !_hold) return;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  // Call this once the assembled bytes have been written. The mark and the publishing share one
  // lock, so no reader can publish between them and show the old state.
  pdfm::Doc::mark_saved(*_doc);
  vxm_publishHistoryReadLocked();
  // The size comes from the latest successful assembly, so no other assembly should run between
  // writing and this call. If 48,200 bytes were assembled, 48,200 becomes the saved size; a
  // negative value means there is none to take over.
  if (const int64_t size = _lastAssembledSize.load(std::memory_order_acquire); size >= 0)
    _savedFileSize.store(size, std::memory_order_release);
}

std::optional<std::string> VXMPdfModel::printReadyPDFForPagesAtIndexes(const std::vector<int32_t>& indexes,
                                                                       bool includeAnnotations,
                                                                       VXMPdfModelError* error) {
  if (!_doc || !_hold || indexes.empty()) {
    if (error) *error = vxm_pdf_model_error(kVXMPdfErrorPages, "No page was named.");
    return std::nullopt;
  }
  // Unlike the save path, this leaves the save report and the last assembled size alone, so making
  // a print copy does not disturb a later markCleanAfterSave.
  pdfm::ExtractPagesResult r;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    try {
      r = pdfm::extract_pages(*_doc, indexes, includeAnnotations);
    } catch (const std::exception& e) {
      r = pdfm::ExtractPagesResult{};
      r.message = std::string("extract pages: ") + e.what();
    }
  }
  if (!r.ok) {
    if (error)
      *error = vxm_pdf_model_error(kVXMPdfErrorPages, tolvendi::utf8::valid(r.message) ? r.message : std::string());
    return std::nullopt;
  }
  return std::move(r.bytes);
}
