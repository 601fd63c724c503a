// Pages from other PDF files, and pages written out as a new file.
#include <algorithm>

#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/import/import.h"
#include "platform/tolvendi/utf8.h"

namespace {

// Inspects bytes offered as an import source, inserts pages from them into the open document, and
// writes chosen pages out as the bytes of a new document. The two methods that use the open
// document hold its lock only for the engine call; errors, the report and the undo step are
// handled from the returned result after the lock is gone. A failed call leaves its reason in the
// optional error object.
constexpr long kImportPasswordError = 2;
constexpr long kImportError = 10;

void set_error(VXMPdfModelError* error, long code, const std::string& text) {
  if (error) *error = vxm_pdf_model_error(code, tolvendi::utf8::valid(text) ? text : std::string());
}

}  // namespace

std::optional<VXMPdfImportInspection> VXMPdfModel::inspectImportSource(const std::string& data,
                                                                       const std::string& password,
                                                                       VXMPdfModelError* error) {
  if (data.empty()) {
    set_error(error, kImportError, "The file is empty.");
    return std::nullopt;
  }
  const pdfm::InspectResult r = pdfm::inspect_source(data, password);
  if (!r.ok) {
    // A missing or wrong password gets its own code, so the caller can ask for one instead of
    // reporting a broken source.
    set_error(error, r.needs_password ? kImportPasswordError : kImportError, r.error);
    return std::nullopt;
  }
  VXMPdfImportInspection out;
  out.pages = r.page_count;
  out.encrypted = r.encrypted;
  out.recovered = r.repaired;
  return out;
}

bool VXMPdfModel::insertPagesFromData(const std::string& data, const std::string& password,
                                      const std::vector<int32_t>& pages, int64_t index, VXMPdfInsertReport* report,
                                      VXMPdfModelError* error) {
  if (!_doc || !_hold || data.empty()) {
    set_error(error, kImportError, "There is nothing to insert.");
    return false;
  }
  pdfm::ImportResult r;
  std::vector<int32_t> added;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    // Rows from this count onwards are the ones the import appended: with 10 rows before and 12
    // after, added becomes {10, 11}.
    const int32_t rows = int32_t(_doc->rows.size());
    // Clamping keeps an oversized index at the far end; a bare cast would turn 4294967296 into 0
    // and insert at the front.
    r = pdfm::import(*_doc, data, password, pages, int32_t(std::clamp<int64_t>(index, INT32_MIN, INT32_MAX)), true);
    if (r.ok)
      for (int32_t row = rows; row < int32_t(_doc->rows.size()); ++row) added.push_back(row);
  }
  if (!r.ok) {
    set_error(error, r.needs_password ? kImportPasswordError : kImportError, r.error);
    return false;
  }
  if (report) {
    report->pages = r.pages_inserted;
    report->objectsNew = r.objects_added;
    report->objectsDeduped = r.objects_shared;
    report->widgets = r.widgets;
    report->notes.clear();
    // A note that is not valid UTF-8 becomes an empty entry, so the number of notes still matches
    // the engine's.
    for (const std::string& n : r.notes) report->notes.push_back(tolvendi::utf8::valid(n) ? n : std::string());
  }
  return vxm_finishStepOK(true, {}, r.undo_label, added);
}

std::optional<std::string> VXMPdfModel::extractPagesAtIndexes(const std::vector<int32_t>& indexes,
                                                              VXMPdfModelError* error) {
  if (!_doc || !_hold || indexes.empty()) {
    set_error(error, kImportError, "No page was named.");
    return std::nullopt;
  }
  pdfm::ExtractResult r;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    r = pdfm::extract(*_doc, indexes, true);
  }
  if (!r.ok) {
    set_error(error, kImportError, r.error);
    return std::nullopt;
  }
  // The bytes are a member of r, so a plain return would copy them.
  return std::move(r.bytes);
}
