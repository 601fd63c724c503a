// Layout ▸ Recognize Text (OCR)…: This Page or All Pages, the model's text
// recognition in the background behind a progress sheet (shown only for more
// than one page), then the report. The model writes an invisible text layer
// on pages without text, as one undo step for the run. Main thread only.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "pdfui/commands/command_ui.h"

class VXMDocManager;

namespace vxm::pdfui {

void x_layout_recognize_text(VXMDocManager& doc);

// The alert reporting a run over `pages` pages with the model's answer.
CommandAlert recognitionReport(const nlohmann::json& result, int64_t pages);

void registerOcrCommands();

}  // namespace vxm::pdfui
