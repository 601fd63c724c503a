/*
 * Removes content from a PDF document at once, or marks it first and removes it later, by asking
 * the user, calling the PDF model and reporting its answer. The selection and apply commands run
 * straight through, while the area commands go through redact_arm, which leaves a handler on the
 * canvas for the finished drag. A null JSON answer means the model refused, and the reason is then
 * in the error string. Successful changes are followed by a resync of the document. Since a
 * question can stay open for long, the model is tested again after each one.
 */
#include "pdfui/redaction/redact_command.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "canvas/view/skia_view.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/commands/answer_fields.h"
#include "pdfui/commands/command_text.h"
#include "pdfui/commands/command_ui.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

using tolvendi::tlog_level;

// Used by the two commands that redact at once. The apply command has its own wording, because it
// acts on many boxes and fills them.
const std::string kRedactNowInformative =
    "Redaction permanently removes the content under the box from the page. Metadata (/Info, XMP) and file "
    "attachments are not touched. This cannot be undone after saving.";

// What the question adds for a signed document: the signatures every later
// save breaks, and those whose widgets the redaction of the marks takes
// away.
std::string redact_signature_paragraph(VXMDocManager& doc) {
  // Asked for each time a question is built, so it speaks of the signatures as they are at that
  // moment. Without a model it adds nothing.
  if (!doc.pdf_model) return {};
  return vxm_pdf_signature_redaction_paragraph(
      vxm_pdf_broken_signatures(doc.pdf_model->signaturesBrokenByRedactionJSON(-1)));
}

// True only for the first button, "Apply"; any other answer counts as a cancel.
bool redact_confirm(VXMDocManager& doc, const std::string& message) {
  return runCommandAlert({CommandAlert::Style::warning, message, kRedactNowInformative + redact_signature_paragraph(doc),
                          {"Apply", "Cancel"}}) == 0;
}

// A canvas alert (a sheet on the document window); without a canvas the
// same warning application-modally.
void redact_canvas_alert(VXMDocManager& doc, const std::string& title, const std::string& message) {
  if (VXMSkiaView* canvas = doc.main_skia_view.data()) {
    canvas->showUserAlert(title, message);
    return;
  }
  runCommandAlert({CommandAlert::Style::warning, title, message, {"OK"}});
}

// The answer of a redaction: the report on success, the refusal otherwise.
void redact_report(VXMDocManager& doc, const nlohmann::json& result, const std::string& error) {
  // A null answer is the only sign of refusal; the error text is not looked at otherwise. Nothing
  // changed in that case, so there is no resync.
  if (result.is_null()) {
    const std::string reason = error.empty() ? std::string("the model refused the redaction") : error;
    tolvendi::ALog.generic_log("PDF CO-961: redaction refused \u2014 " + reason + "; the document is unchanged",
                               tlog_level::warning);
    runCommandAlert({CommandAlert::Style::warning, "Nothing was redacted", reason, {"OK"}});
    return;
  }
  // The model has already changed, so the views are brought up to date before the report appears
  // over them.
  doc.resyncAfterModelChange(true);
  const std::string message = redactionReportText(result);
  // The log prefers the model's own summary and falls back on the sentence shown to the user.
  tolvendi::ALog.generic_log("PDF CO-961: " + answerOptionalText(result, "summary").value_or(message), tlog_level::base);
  redact_canvas_alert(doc, "Redaction complete", message);
}

// Shared by both marking commands. It returns nothing, so they can leave with it in one return
// statement, before their resync.
void redact_mark_failed(VXMDocManager& doc, const std::string& error) {
  tolvendi::ALog.generic_log("PDF CO-1203: mark refused \u2014 " + error, tlog_level::warning);
  redact_canvas_alert(doc, "Nothing was marked", error);
}

// Arms the canvas for one drag whose rectangle goes to `done` while the
// controller and its PDF model are there; the guard lines name the command.
void redact_arm(VXMDocManager& doc, const char* needsDocument, const char* needsCanvas, const char* armed,
                std::function<void(VXMDocManager& doc, int page, const gfx::Rect& rect)> done) {
  // A missing document or canvas is only logged; the user gets no alert, and a handler set earlier
  // stays as it is.
  if (!doc.pdf_model || doc.pdf_model->pageCount() < 1) {
    tolvendi::ALog.generic_log(needsDocument, tlog_level::warning);
    return;
  }
  VXMSkiaView* canvas = doc.main_skia_view.data();
  if (!canvas) {
    tolvendi::ALog.generic_log(needsCanvas, tlog_level::warning);
    return;
  }
  const std::weak_ptr<VXMDocManager> weak = doc.shared_from_this();
  // Replaces the handler of an area command armed before, which is how the last one armed wins. It
  // copies `done` and holds the manager weakly, because the canvas keeps it after this function
  // has returned.
  canvas->onPdfRedactArea = [weak, done](int page, double x, double y, double w, double h) {
    const std::shared_ptr<VXMDocManager> self = weak.lock();
    // The drag may end long after the command, so the manager and its model are tested now. `self`
    // then keeps the manager alive while `done` runs, including any question it asks.
    if (!self || !self->pdf_model) return;
    done(*self, page, gfx::Rect::XYWH(x, y, w, h));
  };
  // Armed only after the handler is in place, so a drag cannot end in an older command's handler.
  canvas->armPdfRedactArea(true);
  tolvendi::ALog.generic_log(armed, tlog_level::base);
}

}  // namespace

// Three counts are added up as images: 2 images, 1 inline image and 1 form read as "4 images".
// Removed and kept paths are separate counts and neither is subtracted from the other.
std::string redactionReportText(const nlohmann::json& result) {
  const int64_t glyphs = answerInteger(result, "glyphs"), paths = answerInteger(result, "paths");
  const int64_t images = answerInteger(result, "images") + answerInteger(result, "inlineImages") +
                         answerInteger(result, "forms");
  const int64_t annotations = answerInteger(result, "annotations"), kept = answerInteger(result, "pathsKept");
  std::string text = "Redacted: " + countedWord(glyphs, "glyph") + ", " + countedWord(paths, "path") + ", " +
                     countedWord(images, "image") + ", " + countedWord(annotations, "annotation") + " removed";
  // With 2 kept paths this adds "2 vector paths crossing the box were kept"; with none the
  // sentence ends after "removed".
  if (kept > 0)
    text += " \u2014 " + countedWord(kept, "vector path") + " crossing the box " + (kept == 1 ? "was" : "were") +
            " kept";
  return text;
}

std::string applyRedactionsQuestion(int64_t count) { return "Apply " + countedWord(count, "redaction") + "?"; }

void x_edit_redact_selection(VXMDocManager& doc) {
  // Holds the manager through the confirmation and the report, both of which may wait for the
  // user.
  const std::shared_ptr<VXMDocManager> keep = doc.shared_from_this();
  if (!doc.pdf_model || !doc.pdf_model->hasTextSelection()) {
    tolvendi::ALog.generic_log("PDF CO-961: Redact Selected Text needs a live text selection", tlog_level::warning);
    return;
  }
  // The order of the test matters: the confirmation comes first, and only then is the model
  // checked again before it is used below.
  if (!redact_confirm(doc, "Redact the selected text?") || !doc.pdf_model) return;
  std::string error;
  const nlohmann::json result = doc.pdf_model->redactTextSelectionWithRed(0, 0, 0, &error);
  redact_report(doc, result, error);
}

void x_edit_redact_area(VXMDocManager& doc) {
  redact_arm(doc, "PDF CO-961: Redact Area needs an open PDF document",
             "PDF CO-961: Redact Area needs the native canvas",
             "PDF CO-961: redact area armed \u2014 drag a rectangle on the page",
             [](VXMDocManager& self, int page, const gfx::Rect& rect) {
               // The question comes after the drag, when the page is known. The canvas counts
               // pages from 0 and the user from 1, so page 0 is asked about as "page 1".
               if (!redact_confirm(self, "Redact this area on page " + std::to_string(page + 1) + "?")) {
                 tolvendi::ALog.generic_log("PDF CO-961: the redaction was cancelled at the sheet", tlog_level::base);
                 return;
               }
               // redact_arm tested the model before the question; it may have gone since.
               if (!self.pdf_model) return;
               std::string error;
               const nlohmann::json result = self.pdf_model->redactRect(rect, page, 0, 0, 0, &error);
               redact_report(self, result, error);
             });
}

// Asks no confirmation, unlike redacting at once: a mark removes no content until it is applied.
void x_edit_redact_mark_selection(VXMDocManager& doc) {
  const std::shared_ptr<VXMDocManager> keep = doc.shared_from_this();
  if (!doc.pdf_model || !doc.pdf_model->hasTextSelection()) {
    tolvendi::ALog.generic_log("PDF CO-1203: Mark Selected Text needs a live text selection", tlog_level::warning);
    return;
  }
  std::string error;
  const nlohmann::json result = doc.pdf_model->markRedactionTextSelection(&error);
  if (result.is_null()) return redact_mark_failed(doc, error);
  // The last argument is the count used when a successful answer names none.
  const int64_t count = answerInteger(result, "marks", 1);
  doc.resyncAfterModelChange(true);
  tolvendi::ALog.generic_log("PDF CO-1203: " + std::to_string(count) + " redaction mark(s) added over the selection",
                             tlog_level::base);
}

void x_edit_redact_mark_area(VXMDocManager& doc) {
  redact_arm(doc, "PDF CO-1203: Mark Area needs an open PDF document",
             "PDF CO-1203: Mark Area needs the native canvas",
             "PDF CO-1203: mark area armed \u2014 drag a rectangle on the page",
             [](VXMDocManager& self, int page, const gfx::Rect& rect) {
               std::string error;
               // The model is used without a test because redact_arm's handler tested it just
               // before this call and no question comes between.
               const nlohmann::json result = self.pdf_model->markRedactionRect(rect, page, &error);
               if (result.is_null()) return redact_mark_failed(self, error);
               self.resyncAfterModelChange(true);
               tolvendi::ALog.generic_log("PDF CO-1203: redaction mark added on page " + std::to_string(page + 1),
                                          tlog_level::base);
             });
}

void x_edit_redact_apply(VXMDocManager& doc) {
  const std::shared_ptr<VXMDocManager> keep = doc.shared_from_this();
  if (!doc.pdf_model || doc.pdf_model->pageCount() < 1) return;
  // The count decides whether there is anything to ask and appears in the title, such as "Apply 3
  // redactions?". With no marks the user is told how to begin instead.
  const int64_t count = doc.pdf_model->redactionMarkCount();
  if (count < 1) return redact_canvas_alert(doc, "No redaction marks", "Mark text or areas for redaction first.");
  const int answer = runCommandAlert(
      {CommandAlert::Style::warning, applyRedactionsQuestion(count),
       "This permanently removes the content under every redaction mark (text, images and drawings) and replaces "
       "it with a filled box. Metadata and file attachments are not touched. This cannot be undone after saving." +
           redact_signature_paragraph(doc),
       {"Apply", "Cancel"}});
  if (answer != 0) {
    tolvendi::ALog.generic_log("PDF CO-1203: apply cancelled at the sheet", tlog_level::base);
    return;
  }
  // The question may have outlasted the model, so it is tested before the call.
  if (!doc.pdf_model) return;
  std::string error;
  const nlohmann::json result = doc.pdf_model->applyRedactionsOnPageIndex(-1, &error);
  // From here on the road is the same as for redacting at once: resync and report, or the refusal.
  redact_report(doc, result, error);
}

void x_edit_redact_unmark_all(VXMDocManager& doc) {
  const std::shared_ptr<VXMDocManager> keep = doc.shared_from_this();
  if (!doc.pdf_model || doc.pdf_model->pageCount() < 1) return;
  const int64_t removed = doc.pdf_model->removeRedactionMarksOnPageIndex(-1);
  // Resyncs only when a mark really went. The log line is written even for 0, so a run without
  // effect can still be traced.
  if (removed > 0) doc.resyncAfterModelChange(true);
  tolvendi::ALog.generic_log("PDF CO-1203: " + std::to_string(removed) + " redaction mark(s) removed",
                             tlog_level::base);
}

// Each function is registered under its own name as a string. The string is a separate key, so
// renaming a function does not change it.
void registerRedactCommands() {
  VXMDocManager::registerMenuAction("x_edit_redact_selection", x_edit_redact_selection);
  VXMDocManager::registerMenuAction("x_edit_redact_area", x_edit_redact_area);
  VXMDocManager::registerMenuAction("x_edit_redact_mark_selection", x_edit_redact_mark_selection);
  VXMDocManager::registerMenuAction("x_edit_redact_mark_area", x_edit_redact_mark_area);
  VXMDocManager::registerMenuAction("x_edit_redact_apply", x_edit_redact_apply);
  VXMDocManager::registerMenuAction("x_edit_redact_unmark_all", x_edit_redact_unmark_all);
}

}  // namespace vxm::pdfui
