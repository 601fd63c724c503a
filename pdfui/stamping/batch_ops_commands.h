// Layout ▸ Pages ▸ Bates Numbering…, Header and Footer…, Watermark… and
// Remove Watermarks on a PDF document: the facts of the open document, the
// stamping dialog, one model operation (one undo step) and the report of its
// answer. Main thread only.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "pdfui/stamping/batch_ops_model.h"

class VXMDocManager;

namespace vxm::pdfui {

// The dialog's facts; none without a PDF model or pages.
std::optional<VXMBatchInfo> batchInfo(const VXMDocManager& doc);
// The model's answer as the user meets it: a success logged, the window
// resynced and the thumbnails redrawn, then its warning (skipped pages) in
// an informational alert; a refusal logged and shown as "… was not applied".
void reportBatchResult(VXMDocManager& doc, const nlohmann::json& answer, const std::string& name);

void x_layout_bates_numbering(VXMDocManager& doc);
void x_layout_header_footer(VXMDocManager& doc);
void x_layout_watermark(VXMDocManager& doc);
void x_layout_remove_watermarks(VXMDocManager& doc);

// The four actions join the controller's menu actions.
void registerBatchOpsCommands();

}  // namespace vxm::pdfui
