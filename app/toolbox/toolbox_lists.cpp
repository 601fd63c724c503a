/*
 * Decides which tools the toolbox offers and which of them the active document can use. The list
 * and the availability are separate questions, so a tool may be listed and still be refused by the
 * engine.
 */
#include "app/toolbox/toolbox_lists.h"

#include "engines/core/editor_engine.h"

namespace vxm::toolbox {

using enum vxm_tool;

const std::vector<vxm_tool>& drawingTools() {
  // The list is built on the first call and lives until the program ends, so callers may keep the
  // reference.
  static const std::vector<vxm_tool> tools = {
      tool_selection, tool_direct_select, tool_path,    tool_fhpath,  tool_spray,  tool_eraser,
      tool_line,      tool_rect,          tool_ellipse, tool_rounded_rect, tool_polygon, tool_star,
      tool_text,      tool_text_pencil,   tool_eyedropper, tool_scissor, tool_measure, tool_gradient,
      tool_rotate,    tool_scale,         tool_reflect, tool_shear,   tool_hand,   tool_zoom,
  };
  return tools;
}

const std::vector<vxm_tool>& pdfTools() {
  static const std::vector<vxm_tool> tools = {
      tool_pdf_annot_select, tool_pdf_object,   tool_pdf_fill_select, tool_pdf_read_select, tool_text,
      tool_hand,             tool_zoom,         tool_pdf_pencil,      tool_pdf_pen,         tool_pdf_square,
      tool_pdf_circle,       tool_pdf_line,     tool_pdf_highlight,   tool_pdf_strikeout,   tool_pdf_underline,
      tool_pdf_eraser,       tool_link,         tool_note,            tool_pdf_textbox,
  };
  return tools;
}

ToolboxList toolboxList(bool has_document, const VXMEditorEngine* engine) {
  if (!has_document) return {pdfTools(), true};
  if (engine) {
    // An engine without a list of its own returns an empty optional and falls through to the
    // drawing list; an empty vector would count as its own list.
    if (std::optional<std::vector<vxm_tool>> own = engine->paletteTools()) return {std::move(*own), true};
  }
  return {drawingTools(), false};
}

bool toolAvailable(bool has_document, const VXMEditorEngine* engine, vxm_tool tool) {
  if (!has_document) return false;
  return !engine || engine->isToolAvailable(tool);
}

std::string unavailableTooltip(bool has_document) {
  return has_document ? "Not available in this document type" : "Open a PDF to use this tool";
}

bool VXMPdfToolsEngine::isToolAvailable(vxm_tool tool) const {
  switch (tool) {
    case tool_text:
    case tool_zoom:
    case tool_selection:
    case tool_hand:
      return true;
    default:
      // The range test relies on the catalogue keeping these tools contiguous, from
      // tool_pdf_pencil to tool_pdf_read_select.
      return vxm_tool_ordinal(tool) >= vxm_tool_ordinal(tool_pdf_pencil) &&
             vxm_tool_ordinal(tool) <= vxm_tool_ordinal(tool_pdf_read_select);
  }
}

}  // namespace vxm::toolbox
