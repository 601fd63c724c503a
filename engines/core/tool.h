// vxm_tool: the catalogue of the editor's 47 tools, in their fixed order,
// with the raw identifiers the canvas knows them by. The display names and
// images live with the window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class vxm_tool : uint8_t {
  tool_fhpath,
  tool_spray,
  tool_eraser,
  tool_line,
  tool_rect,
  tool_rect_frame,
  tool_ellipse,
  tool_rounded_rect,
  tool_polygon,
  tool_star,
  tool_path,
  tool_add_anchor,
  tool_del_anchor,
  tool_convert_anchor,
  tool_text,
  tool_text_path,
  tool_text_paragraph,
  tool_text_paragraph_skia,
  tool_text_pencil,
  tool_zoom,
  tool_eyedropper,
  tool_scissor,
  tool_measure,
  tool_gradient,
  tool_selection,
  tool_direct_select,
  tool_rotate,
  tool_scale,
  tool_reflect,
  tool_shear,
  tool_hand,
  tool_pdf_pencil,
  tool_pdf_square,
  tool_pdf_circle,
  tool_pdf_line,
  tool_link,
  tool_note,
  tool_pdf_textbox,
  tool_pdf_highlight,
  tool_pdf_strikeout,
  tool_pdf_underline,
  tool_pdf_eraser,
  tool_pdf_pen,
  tool_pdf_object,
  tool_pdf_annot_select,
  tool_pdf_fill_select,
  tool_pdf_read_select,
};

inline constexpr int kVXMToolCount = 47;

// The position of a tool in the catalogue (0 to 46).
constexpr int vxm_tool_ordinal(vxm_tool tool) { return static_cast<int>(tool); }

// Every tool in catalogue order.
const std::array<vxm_tool, kVXMToolCount>& vxm_tool_all_cases();

// The raw identifier ("select", "pdfhighlight", ...).
std::string_view vxm_tool_raw_value(vxm_tool tool);

// The case's own name ("tool_rect", "tool_selection", ...), as diagnostics name it.
std::string_view vxm_tool_case_name(vxm_tool tool);

// The tool whose raw identifier equals the text exactly; none for any other text.
std::optional<vxm_tool> vxm_tool_from_raw(std::string_view raw);
