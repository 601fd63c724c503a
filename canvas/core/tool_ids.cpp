/*
 * Answers group questions about a tool id by comparing it with literal lists, keeping no state.
 * Link hover and anchor editing are built on the PDF selection and anchor groups, so an id added
 * to one of those inner lists joins the wider group as well. Groups may overlap: "directselect" is
 * both an arrow tool and an anchor editing one.
 */
#include "canvas/core/tool_ids.h"

#include <initializer_list>

namespace {
// Whole strings are compared, so "rec" does not match "rect".
bool oneOf(std::string_view t, std::initializer_list<std::string_view> ids) {
  for (std::string_view id : ids)
    if (t == id) return true;
  return false;
}
}  // namespace

bool vxmToolIsCreation(std::string_view t) {
  return oneOf(t, {"rect", "ellipse", "roundedrect", "polygon", "star", "line", "rectframe"});
}
bool vxmToolIsArrow(std::string_view t) { return oneOf(t, {"select", "directselect"}); }
bool vxmToolIsPdfSelection(std::string_view t) { return oneOf(t, {"pdfannotselect", "pdffillselect", "pdfreadselect"}); }
bool vxmToolIsPdfPlacement(std::string_view t) { return oneOf(t, {"pdflink", "pdfnote", "pdftextbox"}); }
bool vxmToolIsPdfTextMarkup(std::string_view t) { return oneOf(t, {"pdfhighlight", "pdfstrikeout", "pdfunderline"}); }
bool vxmToolIsLinkHover(std::string_view t) { return t == "select" || t == "zoom" || vxmToolIsPdfSelection(t); }
bool vxmToolIsAnchor(std::string_view t) { return oneOf(t, {"path", "addanchor", "delanchor", "convertanchor"}); }
bool vxmToolIsAnchorEditing(std::string_view t) { return t == "directselect" || vxmToolIsAnchor(t); }
bool vxmToolIsFreehand(std::string_view t) { return oneOf(t, {"fhpath", "spray", "eraser", "textpencil"}); }
bool vxmToolIsXform(std::string_view t) { return oneOf(t, {"xscale", "xrotate", "xshear", "xreflect"}); }
