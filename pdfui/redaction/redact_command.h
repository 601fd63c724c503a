// Edit ▸ Redact on a PDF document: redaction at once (the text selection, or
// an area dragged on the canvas, each after a confirmation) and the marking
// road (mark the selection or an area, apply every mark after a question,
// remove every mark). The model does the redaction, one undo step each; the
// commands guard, ask, call and report. The area commands arm the canvas's
// redaction drag for one rectangle; the last command armed decides what a
// finished drag does. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

class VXMDocManager;

namespace vxm::pdfui {

void x_edit_redact_selection(VXMDocManager& doc);
void x_edit_redact_area(VXMDocManager& doc);
void x_edit_redact_mark_selection(VXMDocManager& doc);
void x_edit_redact_mark_area(VXMDocManager& doc);
void x_edit_redact_apply(VXMDocManager& doc);
void x_edit_redact_unmark_all(VXMDocManager& doc);

// "Redacted: 12 glyphs, 1 path, 0 images, 2 annotations removed", then
// " — 1 vector path crossing the box was kept" when paths were kept (images
// count images, inline images and forms; absent counts read 0).
std::string redactionReportText(const nlohmann::json& result);
// "Apply 1 redaction?", "Apply 3 redactions?".
std::string applyRedactionsQuestion(int64_t count);

void registerRedactCommands();

}  // namespace vxm::pdfui
