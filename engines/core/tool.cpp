#include "engines/core/tool.h"

namespace {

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

const std::array<vxm_tool, kVXMToolCount>& vxm_tool_all_cases() {
  static const std::array<vxm_tool, kVXMToolCount> all = [] {
    std::array<vxm_tool, kVXMToolCount> a{};
    for (int i = 0; i < kVXMToolCount; ++i) a[size_t(i)] = static_cast<vxm_tool>(i);
    return a;
  }();
  return all;
}

std::string_view vxm_tool_raw_value(vxm_tool tool) {
  const int i = vxm_tool_ordinal(tool);
  return i >= 0 && i < kVXMToolCount ? kRaw[size_t(i)] : std::string_view();
}

std::optional<vxm_tool> vxm_tool_from_raw(std::string_view raw) {
  for (int i = 0; i < kVXMToolCount; ++i)
    if (kRaw[size_t(i)] == raw) return static_cast<vxm_tool>(i);
  return std::nullopt;
}
