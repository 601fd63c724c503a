/*
 * Maps each tool to its raw identifier and its case name, and finds a tool again from the raw
 * identifier. The enum's ordinal is the shared index: the list of cases, the identifier table and
 * the search rely on values running from 0 to 46 without gaps. The tables are constant once built,
 * so the lookups need no lock.
 */
#include "engines/core/tool.h"

namespace {

// Entries stand in the order of the enum, and nothing but position ties them together: inserting
// or moving a tool means doing the same here. A missing entry would still compile and leave an
// empty identifier at the end. The texts cannot be derived from the case names: tool_selection is
// "select", tool_link is "pdflink" and tool_gradient is "gradienttool".
constexpr std::array<std::string_view, kVXMToolCount> kRaw = {
    "fhpath",        "spray",          "eraser",        "line",           "rect",
    "rectframe",     "ellipse",        "roundedrect",   "polygon",        "star",
    "path",          "addanchor",      "delanchor",     "convertanchor",  "text",
    "textpath",      "textparagraph",  "textparagraphskia", "textpencil", "zoom",
    "eyedropper",    "scissor",        "measure",       "gradienttool",   "select",
    "directselect",  "xrotate",        "xscale",        "xreflect",       "xshear",
    "xhand",         "pdfpencil",      "pdfsquare",     "pdfcircle",      "pdfline",
    "pdflink",       "pdfnote",        "pdftextbox",    "pdfhighlight",   "pdfstrikeout",
    "pdfunderline",  "pdferaser",      "pdfpen",        "pdfobject",      "pdfannotselect",
    "pdffillselect", "pdfreadselect",
};

}  // namespace

// Built on the first call, which C++ makes thread-safe for a local static; callers share the one
// array by reference.
const std::array<vxm_tool, kVXMToolCount>& vxm_tool_all_cases() {
  static const std::array<vxm_tool, kVXMToolCount> all = [] {
    std::array<vxm_tool, kVXMToolCount> a{};
    // The cast works because the enumerators have no explicit values and so equal their positions.
    for (int i = 0; i < kVXMToolCount; ++i) a[size_t(i)] = static_cast<vxm_tool>(i);
    return a;
  }();
  return all;
}

std::string_view vxm_tool_raw_value(vxm_tool tool) {
  const int i = vxm_tool_ordinal(tool);
  // The enum's uint8_t can hold values up to 255, so a cast number such as 47 gets an empty view
  // instead of a read past the table.
  return i >= 0 && i < kVXMToolCount ? kRaw[size_t(i)] : std::string_view();
}

// A linear search with case-sensitive comparison: "select" matches at index 24 and gives
// tool_selection, while "Select" gives none.
std::optional<vxm_tool> vxm_tool_from_raw(std::string_view raw) {
  for (int i = 0; i < kVXMToolCount; ++i)
    if (kRaw[size_t(i)] == raw) return static_cast<vxm_tool>(i);
  return std::nullopt;
}

std::string_view vxm_tool_case_name(vxm_tool tool) {
  // Has no default, so compilers that check enum switches can warn when a new tool lacks its name
  // here.
  switch (tool) {
    case vxm_tool::tool_fhpath: return "tool_fhpath";
    case vxm_tool::tool_spray: return "tool_spray";
    case vxm_tool::tool_eraser: return "tool_eraser";
    case vxm_tool::tool_line: return "tool_line";
    case vxm_tool::tool_rect: return "tool_rect";
    case vxm_tool::tool_rect_frame: return "tool_rect_frame";
    case vxm_tool::tool_ellipse: return "tool_ellipse";
    case vxm_tool::tool_rounded_rect: return "tool_rounded_rect";
    case vxm_tool::tool_polygon: return "tool_polygon";
    case vxm_tool::tool_star: return "tool_star";
    case vxm_tool::tool_path: return "tool_path";
    case vxm_tool::tool_add_anchor: return "tool_add_anchor";
    case vxm_tool::tool_del_anchor: return "tool_del_anchor";
    case vxm_tool::tool_convert_anchor: return "tool_convert_anchor";
    case vxm_tool::tool_text: return "tool_text";
    case vxm_tool::tool_text_path: return "tool_text_path";
    case vxm_tool::tool_text_paragraph: return "tool_text_paragraph";
    case vxm_tool::tool_text_paragraph_skia: return "tool_text_paragraph_skia";
    case vxm_tool::tool_text_pencil: return "tool_text_pencil";
    case vxm_tool::tool_zoom: return "tool_zoom";
    case vxm_tool::tool_eyedropper: return "tool_eyedropper";
    case vxm_tool::tool_scissor: return "tool_scissor";
    case vxm_tool::tool_measure: return "tool_measure";
    case vxm_tool::tool_gradient: return "tool_gradient";
    case vxm_tool::tool_selection: return "tool_selection";
    case vxm_tool::tool_direct_select: return "tool_direct_select";
    case vxm_tool::tool_rotate: return "tool_rotate";
    case vxm_tool::tool_scale: return "tool_scale";
    case vxm_tool::tool_reflect: return "tool_reflect";
    case vxm_tool::tool_shear: return "tool_shear";
    case vxm_tool::tool_hand: return "tool_hand";
    case vxm_tool::tool_pdf_pencil: return "tool_pdf_pencil";
    case vxm_tool::tool_pdf_square: return "tool_pdf_square";
    case vxm_tool::tool_pdf_circle: return "tool_pdf_circle";
    case vxm_tool::tool_pdf_line: return "tool_pdf_line";
    case vxm_tool::tool_link: return "tool_link";
    case vxm_tool::tool_note: return "tool_note";
    case vxm_tool::tool_pdf_textbox: return "tool_pdf_textbox";
    case vxm_tool::tool_pdf_highlight: return "tool_pdf_highlight";
    case vxm_tool::tool_pdf_strikeout: return "tool_pdf_strikeout";
    case vxm_tool::tool_pdf_underline: return "tool_pdf_underline";
    case vxm_tool::tool_pdf_eraser: return "tool_pdf_eraser";
    case vxm_tool::tool_pdf_pen: return "tool_pdf_pen";
    case vxm_tool::tool_pdf_object: return "tool_pdf_object";
    case vxm_tool::tool_pdf_annot_select: return "tool_pdf_annot_select";
    case vxm_tool::tool_pdf_fill_select: return "tool_pdf_fill_select";
    case vxm_tool::tool_pdf_read_select: return "tool_pdf_read_select";
  }
  // Reached only by a value outside the enumerators, which is named as the selection tool, whereas
  // vxm_tool_raw_value() answers it with empty text.
  return "tool_selection";
}
