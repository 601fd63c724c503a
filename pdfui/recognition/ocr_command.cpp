/*
 * Runs text recognition over the current page or the whole document and reports the outcome.
 * x_layout_recognize_text asks for the scope, works out a page range and hands it to the PDF model
 * with two callbacks: one moves the progress sheet, the other closes it and passes the JSON answer
 * to ocr_report. That resyncs the document after a success, logs, and shows the alert that
 * recognitionReport words from the answer alone. The callbacks hold the document manager weakly,
 * so a run may finish after the document is gone.
 */
#include "pdfui/recognition/ocr_command.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/dialogs/export_progress_sheet.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/commands/answer_fields.h"
#include "pdfui/commands/command_text.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

using tolvendi::tlog_level;

// Ends only the reports about pages that already contain text; the other reports return before it
// is added. The text before it must end in a space.
const char* const kOcrClosing =
    "Recognize Text writes its invisible layer only on pages without one \u2014 OCR over real text would add a "
    "lower-quality duplicate that pollutes copying, search and export. The document is unchanged.";

// The resync comes before the alert, so the views already follow the changed model while the user
// reads the report. It depends on "ok" alone: a run that succeeded but found no lines resyncs too.
void ocr_report(VXMDocManager& doc, const nlohmann::json& result, int64_t pages) {
  if (answerFlagIs(result, "ok", true)) doc.resyncAfterModelChange(true);
  const CommandAlert alert = recognitionReport(result, pages);
  if (answerFlagIs(result, "ok", true)) {
    tolvendi::ALog.generic_log("PDF CO-960: recognized " + std::to_string(answerInteger(result, "lines")) + " line(s) / " +
                                   std::to_string(answerInteger(result, "words")) + " word(s) on " +
                                   std::to_string(answerInteger(result, "pages")) + " page(s), " +
                                   std::to_string(answerInteger(result, "skipped")) + " line(s) skipped, " +
                                   std::to_string(answerInteger(result, "pagesWithText")) +
                                   " page(s) already textual (CO-1527)",
                               tlog_level::base);
  } else {
    // On a refusal the alert's informative text is the bare reason, which is why it can stand in
    // the middle of this log line.
    tolvendi::ALog.generic_log("PDF CO-960: Recognize Text \u2014 " + alert.informative + "; the document is unchanged",
                               tlog_level::warning);
  }
  runCommandAlert(alert);
}

}  // namespace

// n is the number of pages asked for, not the number recognized. The cases are tested in order:
// refused, lines written, nothing found anywhere, then nothing written because some or all pages
// had text. Each later case relies on the earlier ones having returned.
CommandAlert recognitionReport(const nlohmann::json& result, int64_t n) {
  CommandAlert alert;
  if (!answerFlagIs(result, "ok", true)) {
    std::string reason = answerText(result, "error");
    // An empty reason is replaced, so the alert does not appear without an explanation.
    if (reason.empty()) reason = "the model refused the operation";
    return {CommandAlert::Style::warning, "Recognize Text was not applied", reason, {"OK"}};
  }
  const int64_t lines = answerInteger(result, "lines"), words = answerInteger(result, "words");
  const int64_t pages = answerInteger(result, "pages"), skipped = answerInteger(result, "skipped");
  const int64_t withText = answerInteger(result, "pagesWithText"), firstWords = answerInteger(result, "firstTextWords");
  const std::string firstSkip = answerText(result, "firstSkip");
  // The line count decides whether a layer was written; the words only go into the message. With
  // 12 lines, 80 words and 2 pages it reads "Recognized 80 words on 2 pages".
  if (lines != 0) {
    alert.message = "Recognized " + countedWord(words, "word") + " on " + countedWord(pages, "page");
    alert.informative =
        "The text is invisible: the pages look the same and are now searchable (Ctrl+F) and copyable. Undo "
        "(Ctrl+Z) removes the layer.";
    if (skipped > 0) {
      alert.informative += "\n\n" + std::to_string(skipped) + (skipped == 1 ? " line was skipped" : " lines were skipped");
      // Only the first skip reason is quoted, however many lines were skipped. Without one the
      // sentence just ends in a full stop.
      alert.informative += firstSkip.empty() ? std::string(".") : ": " + firstSkip + ".";
    }
    if (withText > 0)
      alert.informative += "\n\n" + std::to_string(withText) +
                           (withText == 1 ? " page already had an extractable text layer and was skipped"
                                          : " pages already had an extractable text layer and were skipped") +
                           " \u2014 OCR never writes over real text.";
    return alert;
  }
  // No line was written from here on. If no page had text of its own either, the scan simply found
  // nothing.
  if (withText < 1) {
    alert.message = "No text found";
    alert.informative = "Text recognition found no text on the pages that were scanned. The document is unchanged.";
    return alert;
  }
  // withText is at least 1 here, so the single page asked for is the one with text. With
  // firstWords 57 the sentence gains " (57 words)"; with 0 the brackets are left out.
  if (n == 1) {
    alert.message = "This page already contains text";
    alert.informative = "The page already has an extractable text layer";
    if (firstWords >= 1) alert.informative += " (" + countedWord(firstWords, "word") + ")";
    alert.informative += ": search (Ctrl+F) and copy (Ctrl+C) work on it as it is. ";
  } else {
    // For n = 5 and withText = 2 the text reads "2 of 5 pages already have … and were skipped";
    // withText = 1 turns the verbs to "has" and "was".
    const bool all = withText == n;
    alert.message = all ? "These pages already contain text" : "Some pages already contain text";
    alert.informative = all ? "All " + std::to_string(n) + " pages in the range already have an extractable text layer"
                            : std::to_string(withText) + " of " + std::to_string(n) + " pages already " +
                                  (withText == 1 ? "has" : "have") + " an extractable text layer and " +
                                  (withText == 1 ? "was" : "were") +
                                  " skipped; text recognition found no text on the remaining ones";
    alert.informative += ": search (Ctrl+F) and copy (Ctrl+C) work on real text as it is. ";
  }
  alert.informative += kOcrClosing;
  return alert;
}

void x_layout_recognize_text(VXMDocManager& doc) {
  // Keeps the manager alive while the question waits for its answer.
  const std::shared_ptr<VXMDocManager> keep = doc.shared_from_this();
  const int64_t count = commandPageCount(doc, "PDF CO-960: Recognize Text needs an open PDF document");
  if (count <= 0) return;
  // Read before the question, so "This Page" means the page that was current when the command was
  // chosen.
  const int64_t current = currentPageNumber(doc, count);
  const int choice = runCommandAlert(
      {CommandAlert::Style::informational, "Recognize Text (OCR)",
       "Text found on the page is written as an INVISIBLE layer over the image: the page looks exactly the same, but "
       "becomes searchable and copyable. Pages that already contain extractable text are skipped \u2014 OCR never "
       "writes over a real text layer. Undo (Ctrl+Z) removes the whole layer.",
       {"This Page", "All Pages", "Cancel"}});
  // Any answer but the first two buttons leaves without a change. The model is tested here because
  // it may have gone while the alert was open.
  if ((choice != 0 && choice != 1) || !doc.pdf_model) return;
  // Both ends are 1-based and inclusive. On page 4 of 10, "This Page" gives 4 to 4 and n = 1; "All
  // Pages" gives 1 to 10 and n = 10.
  const int64_t first = choice == 0 ? current : 1, last = choice == 0 ? current : count;
  const int64_t n = last - first + 1;
  // The sheet is made even for one page and merely not presented, so the callbacks can update and
  // end it without asking. They share its ownership, which keeps it alive after this function
  // returns.
  auto sheet = std::make_shared<VXMExportProgressSheet>("Recognizing text\u2026", n);
  if (n > 1) sheet->present(documentWindow(doc));
  tolvendi::ALog.generic_log("PDF CO-960: recognizing text on " + std::to_string(n) + " page(s) (" +
                                 std::to_string(first) + "\u2026" + std::to_string(last) + ")",
                             tlog_level::base);
  // A strong pointer in the callback would let a running recognition keep a closed document's
  // manager alive.
  const std::weak_ptr<VXMDocManager> weak = keep;
  doc.pdf_model->recognizeTextOnPagesFrom(
      first, last, [sheet](int64_t done, int64_t, int64_t) { sheet->update(done); },
      [sheet, weak, n](const nlohmann::json& result) {
        // The sheet is ended first, whether or not the manager still exists, so it is not left up
        // and does not compete with the report's alert.
        sheet->end();
        if (const std::shared_ptr<VXMDocManager> self = weak.lock()) ocr_report(*self, result, n);
      });
}

void registerOcrCommands() { VXMDocManager::registerMenuAction("x_layout_recognize_text", x_layout_recognize_text); }

}  // namespace vxm::pdfui
