// What the toolbox shows without widgets: the drawing and PDF tool lists,
// which list a document gets, whether a tool is available and the tooltip of
// an unavailable one. Plain C++.
#pragma once

#include <string>
#include <vector>

#include "engines/core/engine_defaults.h"
#include "engines/core/tool.h"

class VXMEditorEngine;

namespace vxm::toolbox {

// The 24 tools of a drawing and the 19 of a PDF document, row by row, left column first.
const std::vector<vxm_tool>& drawingTools();
const std::vector<vxm_tool>& pdfTools();

struct ToolboxList {
  std::vector<vxm_tool> tools;
  // An engine's own list (or the PDF list shown without a document): plain
  // buttons only, no slots.
  bool override = false;
};

// The list for the active document: none gives the PDF list; otherwise the
// engine's own list when it has one, else the drawing list.
ToolboxList toolboxList(bool has_document, const VXMEditorEngine* engine);

// Without a document nothing is available; a document without an engine accepts every tool.
bool toolAvailable(bool has_document, const VXMEditorEngine* engine, vxm_tool tool);

// "Not available in this document type" with a document, else "Open a PDF to use this tool".
std::string unavailableTooltip(bool has_document);

// An engine answering as a PDF document's does (the tests' stand-in for the
// PDF engine): it runs the text, zoom, selection and hand tools and the 16 PDF
// tools, and its toolbox is the PDF list.
class VXMPdfToolsEngine : public VXMEngineDefaults {
 public:
  bool isToolAvailable(vxm_tool tool) const override;
  std::optional<std::vector<vxm_tool>> paletteTools() const override { return pdfTools(); }
};

}  // namespace vxm::toolbox
