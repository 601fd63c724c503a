// The canvas knows its tools only by short lower-case string ids ("select",
// "rect", "path", ...). An id outside the known ones is accepted everywhere and
// simply belongs to no group. These are the groups the canvas tests; each is
// a pure function of the id, compared byte for byte (case-sensitive).
#pragma once

#include <string_view>

// Box and line creation: "rect", "ellipse", "roundedrect", "polygon", "star", "line", "rectframe".
bool vxmToolIsCreation(std::string_view tool);
// "select", "directselect".
bool vxmToolIsArrow(std::string_view tool);
// "pdfannotselect", "pdffillselect", "pdfreadselect".
bool vxmToolIsPdfSelection(std::string_view tool);
// "pdflink", "pdfnote", "pdftextbox".
bool vxmToolIsPdfPlacement(std::string_view tool);
// "pdfhighlight", "pdfstrikeout", "pdfunderline".
bool vxmToolIsPdfTextMarkup(std::string_view tool);
// "select", "zoom" and the PDF selection tools.
bool vxmToolIsLinkHover(std::string_view tool);
// "path", "addanchor", "delanchor", "convertanchor".
bool vxmToolIsAnchor(std::string_view tool);
// "directselect" and the anchor tools.
bool vxmToolIsAnchorEditing(std::string_view tool);
// "fhpath", "spray", "eraser", "textpencil".
bool vxmToolIsFreehand(std::string_view tool);
// "xscale", "xrotate", "xshear", "xreflect".
bool vxmToolIsXform(std::string_view tool);

// The names the PDF tools use for two of the groups above.
inline bool is_arrow_tool(std::string_view tool) { return vxmToolIsArrow(tool); }
inline bool is_link_hover_tool(std::string_view tool) { return vxmToolIsLinkHover(tool); }
