/*
 * Looks up a tool's three names in a constant table indexed by the tool's ordinal. The per-tool
 * getters all go through names_of, which does the range check, so none of them indexes the table
 * itself. The lookup by raw identifier first turns the text into a tool and then takes the same
 * path. Names found are views of string literals, so they stay valid for the whole run and have no
 * owner to free them.
 */
#include "app/window/tool_catalogue.h"

#include <array>

namespace {

// A row belongs to its tool by position alone, so rows must be added or moved together with the
// tool's ordinal. kVXMToolCount fixes the array's size: surplus rows do not compile, but missing
// ones would compile as empty names at the end.
struct ToolNames {
  std::string_view display, asset, symbol;
};

// In catalogue order (ordinal 0 to 46).
constexpr std::array<ToolNames, kVXMToolCount> kNames = {{
    {"Free Hand", "ai_tool_fhpath", "pencil.and.scribble"},
    {"Spray", "ai_tool_spray", "paintbrush"},
    {"Eraser", "ai_tool_eraser", "eraser"},
    {"Line", "ai_tool_line", "line.diagonal"},
    {"Rect", "ai_tool_rect", "rectangle"},
    {"Rectangle Frame", "ai_tool_rect_frame", "rectangle"},
    {"Ellipse", "ai_tool_ellipse", "circle"},
    {"Rounded Rect", "ai_tool_rounded_rect", "app"},
    {"Polygon", "ai_tool_polygon", "pentagon"},
    {"Star", "ai_tool_star", "star"},
    {"Path", "ai_tool_path", "pencil.tip"},
    {"Add Anchor", "ai_tool_add_anchor", "pencil.tip"},
    {"Delete Anchor", "ai_tool_del_anchor", "pencil.tip"},
    {"Convert Anchor", "ai_tool_convert_anchor", "arrow.triangle.swap"},
    {"Text", "ai_tool_text", "text.cursor"},
    {"Type on Path", "ai_tool_text_path", "text.cursor"},
    {"Area Type", "ai_tool_text_paragraph", "text.justify.left"},
    {"Paragraph Box", "ai_tool_text_paragraph_skia", "text.justify"},
    {"Text Pencil", "ai_tool_text_pencil", "signature"},
    {"Zoom", "ai_tool_zoom", "magnifyingglass"},
    {"Eyedropper", "ai_tool_eyedropper", "eyedropper"},
    {"Scissors", "ai_tool_scissor", "scissors"},
    {"Measure", "ai_tool_measure", "ruler"},
    {"Gradient", "ai_tool_gradient", "square.righthalf.filled"},
    {"Selection", "ai_tool_selection", "cursorarrow"},
    {"Direct Selection", "ai_tool_direct_select", "cursorarrow.and.square.on.square.dashed"},
    {"Rotate", "ai_tool_rotate", "arrow.triangle.2.circlepath"},
    {"Scale", "ai_tool_scale", "arrow.up.left.and.arrow.down.right"},
    {"Reflect", "ai_tool_reflect", "arrow.left.and.right"},
    {"Shear", "ai_tool_shear", "rhombus"},
    {"Hand", "ai_tool_hand", "hand.raised"},
    {"Pencil", "ai_tool_pdf_pencil", "pencil.and.outline"},
    {"Square", "ai_tool_pdf_square", "square"},
    {"Circle", "ai_tool_pdf_circle", "circle"},
    {"Line", "ai_tool_pdf_line", "line.diagonal"},
    {"Link", "ai_tool_link", "link"},
    {"Note", "ai_tool_note", "note.text"},
    {"Text Box", "ai_tool_pdf_textbox", "character.textbox"},
    {"Highlight Text", "ai_tool_pdf_highlight", "highlighter"},
    {"Strike Out Text", "ai_tool_pdf_strikeout", "strikethrough"},
    {"Underline Text", "ai_tool_pdf_underline", "underline"},
    {"Eraser", "ai_tool_pdf_eraser", "eraser"},
    {"Pen", "ai_tool_pdf_pen", "pencil.tip"},
    {"Object", "ai_tool_pdf_object", "cursorarrow.and.square.on.square.dashed"},
    {"Annotation Select", "ai_tool_pdf_annot_select", "cursorarrow.rays"},
    {"Field Select", "ai_tool_pdf_fill_select", "cursorarrow.click"},
    {"Reading Select", "ai_tool_pdf_read_select", "cursorarrow"},
}};

// A value outside the catalogue (a cast byte) has no names.
const ToolNames& names_of(vxm_tool tool) {
  // Static because a reference to it is returned and must outlive the call; its three views are
  // empty.
  static constexpr ToolNames kNone{};
  const int i = vxm_tool_ordinal(tool);
  // The range check comes before the cast, which would turn -1 into a huge index. Ordinal 2 gives
  // the first Eraser row; -1 and kVXMToolCount both give kNone.
  return i >= 0 && i < kVXMToolCount ? kNames[size_t(i)] : kNone;
}

}  // namespace

std::string_view vxm_tool_display_name(vxm_tool tool) { return names_of(tool).display; }

std::string_view vxm_tool_asset_image(vxm_tool tool) { return names_of(tool).asset; }

std::string_view vxm_tool_symbol(vxm_tool tool) { return names_of(tool).symbol; }

// Unknown text and a tool without names both come back as an empty view, so callers need only one
// test.
std::string_view vxm_tool_symbol_for_raw(std::string_view raw) {
  const std::optional<vxm_tool> tool = vxm_tool_from_raw(raw);
  return tool ? vxm_tool_symbol(*tool) : std::string_view();
}
