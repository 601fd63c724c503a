/*
 * Runs the menu commands that stamp Bates numbers, headers and footers or watermarks on a range of
 * pages, and the one that removes watermarks. The three stamping commands share batch_stamp: it
 * gathers the document's facts, asks for the choices and makes the model call that belongs to the
 * kind. Each model call ends in reportBatchResult, which either explains a refusal or brings the
 * window up to date. Nothing is changed when there is no page or the dialog is cancelled.
 */
#include "pdfui/stamping/batch_ops_commands.h"

#include <ctime>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/settings/pref_ui_obj.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/commands/answer_fields.h"
#include "pdfui/commands/command_text.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/stamping/batch_ops_view.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

using tolvendi::tlog_level;

// The guard's line of each kind, when the document has no pages.
const char* batch_guard_line(VXMBatchKind kind) {
  static const char* const lines[3] = {"PDF CO-966: Bates numbering needs an open PDF document",
                                       "PDF CO-966: header/footer needs an open PDF document",
                                       "PDF CO-966: watermark needs an open PDF document"};
  return lines[static_cast<uint8_t>(kind) % 3];
}

void batch_stamp(VXMDocManager& doc, VXMBatchKind kind) {
  // Holds the document while the dialog runs, as other events may release it meanwhile.
  // shared_from_this needs a document that is already owned by a shared_ptr.
  const std::shared_ptr<VXMDocManager> keep = doc.shared_from_this();
  const std::optional<VXMBatchInfo> info = batchInfo(doc);
  if (!doc.pdf_model || !info) {
    tolvendi::ALog.generic_log(batch_guard_line(kind), tlog_level::warning);
    return;
  }
  const std::optional<VXMBatchParams> chosen =
      runBatchOpsDialog(kind, *info, vxmSetupUnitsFromShort(doc.prefs().settings().units));
  // The model is tested a second time because it may have gone while the dialog was open.
  if (!chosen || !doc.pdf_model) return;
  const VXMBatchParams& p = *chosen;
  // Pages count from 1, so "all" on a 12-page document gives 1 to 12, with the count taken before
  // the dialog opened. The parity choice is passed on in either case.
  const int64_t from = p.range.all ? 1 : p.range.from;
  const int64_t to = p.range.all ? info->pageCount : p.range.to;
  const VXMBatchAppearance& a = p.appearance;
  VXMPdfControllerCalls& model = *doc.pdf_model;
  nlohmann::json answer;
  switch (kind) {
    case VXMBatchKind::bates:
      answer = model.applyBatesFrom(from, to, p.range.parity, p.prefix, p.suffix, p.start, p.digits, p.anchor,
                                    p.marginHPt, p.marginVPt, a.font, a.sizePt, a.red, a.green, a.blue);
      break;
    case VXMBatchKind::headerFooter:
      answer = model.applyHeaderFooterFrom(from, to, p.range.parity, p.topLeft, p.topCenter, p.topRight,
                                           p.bottomLeft, p.bottomCenter, p.bottomRight, p.dateText, p.marginHPt,
                                           p.marginVPt, a.font, a.sizePt, a.red, a.green, a.blue);
      break;
    case VXMBatchKind::watermark:
      answer = model.applyWatermarkFrom(from, to, p.range.parity, p.text, p.medium, p.rotation, a.opacity,
                                        p.anchor, p.marginHPt, p.marginVPt, a.font, a.sizePt, a.red, a.green,
                                        a.blue);
      break;
  }
  reportBatchResult(doc, answer, batchKindName(kind));
}

}  // namespace

// No value means that there is nothing to stamp: either no PDF model or a page count of 0 or less.
std::optional<VXMBatchInfo> batchInfo(const VXMDocManager& doc) {
  if (!doc.pdf_model) return std::nullopt;
  const int64_t count = doc.pdf_model->pageCount();
  if (count <= 0) return std::nullopt;
  VXMBatchInfo info;
  info.pageCount = count;
  info.pageNumber = currentPageNumber(doc, count);
  info.todayText = mediumDate(std::time(nullptr));
  return info;
}

// Both outcomes are logged. A refusal returns before the resync, since the document did not
// change.
void reportBatchResult(VXMDocManager& doc, const nlohmann::json& answer, const std::string& name) {
  if (!answerTrue(answer, "ok")) {
    const std::string reason = answerOptionalText(answer, "error").value_or("the model refused the operation");
    tolvendi::ALog.generic_log("PDF CO-966: " + name + " \u2014 " + reason + "; the document is unchanged",
                               tlog_level::warning);
    runCommandAlert({CommandAlert::Style::warning, name + " was not applied", reason, {"OK"}});
    return;
  }
  const int64_t pages = answerInteger(answer, "pages");
  const std::optional<std::string> first = answerOptionalText(answer, "first"), last = answerOptionalText(answer, "last");
  std::string line = "PDF CO-966: " + name + " on " + std::to_string(pages) + " page(s)";
  // The span is added only when both ends are known: 3 pages with "A-001" and "A-003" end the line
  // with "3 page(s): A-001 … A-003".
  if (first && last) line += ": " + *first + " \u2026 " + *last;
  tolvendi::ALog.generic_log(line, tlog_level::base);
  // The window is brought up to date before the alert below, so a warning appears over the pages
  // as they now are.
  doc.resyncAfterModelChange(true);
  // The hook may be unset, so it is tested before it is called.
  if (pageThumbnailsStale()) pageThumbnailsStale()(doc);
  // A warning comes with a successful answer: the stamp was applied, hence the informational
  // style.
  if (const std::optional<std::string> warning = answerOptionalText(answer, "warning")) {
    tolvendi::ALog.generic_log("PDF CO-1448: " + name + " \u2014 " + *warning, tlog_level::warning);
    runCommandAlert({CommandAlert::Style::informational, name + " applied to " + std::to_string(pages) + " page(s)",
                     *warning, {"OK"}});
  }
}

void x_layout_bates_numbering(VXMDocManager& doc) { batch_stamp(doc, VXMBatchKind::bates); }
void x_layout_header_footer(VXMDocManager& doc) { batch_stamp(doc, VXMBatchKind::headerFooter); }
void x_layout_watermark(VXMDocManager& doc) { batch_stamp(doc, VXMBatchKind::watermark); }

void x_layout_remove_watermarks(VXMDocManager& doc) {
  const std::shared_ptr<VXMDocManager> keep = doc.shared_from_this();
  // A count of 0 or less ends the command here; the call below relies on a positive count to mean
  // that pdf_model is set.
  const int64_t count = commandPageCount(doc, "PDF CO-966: Remove Watermarks needs an open PDF document");
  if (count <= 0) return;
  reportBatchResult(doc, doc.pdf_model->removeWatermarksFrom(1, count, 0), "Remove Watermarks");
}

// Each string is the key under which a menu action finds its function, so both must be changed
// together.
void registerBatchOpsCommands() {
  VXMDocManager::registerMenuAction("x_layout_bates_numbering", x_layout_bates_numbering);
  VXMDocManager::registerMenuAction("x_layout_header_footer", x_layout_header_footer);
  VXMDocManager::registerMenuAction("x_layout_watermark", x_layout_watermark);
  VXMDocManager::registerMenuAction("x_layout_remove_watermarks", x_layout_remove_watermarks);
}

}  // namespace vxm::pdfui
