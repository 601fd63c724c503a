// The answers of a model that has no document to stamp, redact, recognise or
// export: every operation refused as the PDF document model refuses without
// one.
#include "models/pdf/pdf_controller_calls.h"

#include <nlohmann/json.hpp>

namespace {

// The nested pairs each start with a string, so the library builds an object, {"ok": false,
// "error": "no document"}, and not an array of arrays.
nlohmann::json controller_calls_no_document() { return {{"ok", false}, {"error", "no document"}}; }

// Refuses in another shape than the helper above: the result is JSON null and the reason goes to
// error, which may be null when the caller doesn't want it. Callers of the redaction methods
// therefore test for null, not for an "ok" key.
nlohmann::json controller_calls_refuse(std::string* error) {
  if (error) *error = "no open document";
  return nullptr;
}

}  // namespace

// The arguments are unnamed because none is looked at: even an invalid page range gets the same
// "no document" answer.
nlohmann::json VXMPdfControllerCalls::applyBatesFrom(int64_t, int64_t, int64_t, const std::string&,
                                                     const std::string&, int64_t, int64_t, int64_t, double, double,
                                                     int64_t, double, double, double, double) {
  return controller_calls_no_document();
}

nlohmann::json VXMPdfControllerCalls::applyHeaderFooterFrom(int64_t, int64_t, int64_t, const std::string&,
                                                            const std::string&, const std::string&,
                                                            const std::string&, const std::string&,
                                                            const std::string&, const std::string&, double, double,
                                                            int64_t, double, double, double, double) {
  return controller_calls_no_document();
}

nlohmann::json VXMPdfControllerCalls::applyWatermarkFrom(int64_t, int64_t, int64_t, const std::string&, int64_t,
                                                         double, double, int64_t, double, double, int64_t, double,
                                                         double, double, double) {
  return controller_calls_no_document();
}

nlohmann::json VXMPdfControllerCalls::removeWatermarksFrom(int64_t, int64_t, int64_t) {
  return controller_calls_no_document();
}

// The caller's error pointer is passed on unchecked, since the helper does the null test.
nlohmann::json VXMPdfControllerCalls::redactTextSelectionWithRed(double, double, double, std::string* error) {
  return controller_calls_refuse(error);
}

nlohmann::json VXMPdfControllerCalls::redactRect(const gfx::Rect&, int64_t, double, double, double,
                                                 std::string* error) {
  return controller_calls_refuse(error);
}

nlohmann::json VXMPdfControllerCalls::markRedactionTextSelection(std::string* error) {
  return controller_calls_refuse(error);
}

nlohmann::json VXMPdfControllerCalls::markRedactionRect(const gfx::Rect&, int64_t, std::string* error) {
  return controller_calls_refuse(error);
}

nlohmann::json VXMPdfControllerCalls::applyRedactionsOnPageIndex(int64_t, std::string* error) {
  return controller_calls_refuse(error);
}

// The completion runs before this call returns, on the caller's thread, so a caller must have its
// own state ready first. The progress callback is never called.
void VXMPdfControllerCalls::recognizeTextOnPagesFrom(int64_t, int64_t, std::function<void(int64_t, int64_t, int64_t)>,
                                                     std::function<void(const nlohmann::json&)> completion) {
  // Calling an empty std::function would throw, hence the test. The answer is a temporary, so a
  // completion that needs it later must copy it.
  if (completion) completion(controller_calls_no_document());
}

// Ends like the recognition above: one immediate completion, no progress, and nothing written to
// the given destination.
void VXMPdfControllerCalls::exportDocxToURL(const std::string&, int64_t, int64_t, bool,
                                            std::function<void(int64_t, int64_t)>,
                                            std::function<void(const nlohmann::json&)> completion) {
  if (completion) completion(controller_calls_no_document());
}
