// The texts that the paint commands write and read: their number formats,
// JSON string escaping, inline style declarations, and the undo label of an
// attribute change.
//
// Every function here is pure, independent of the process locale, and
// defined for every input.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

// Number text of paint-server attributes: rounded to 4 decimals (halves away
// from zero); "0" for zero, either sign, and for values that are not finite;
// whole numbers below 1e15 without a point; otherwise "%.4f" without
// trailing zeros. 1/3 gives "0.3333", 2.00004 gives "2", -0.25 gives "-0.25".
std::string fmt_paint_num(double v);

// Number text of the selection panels: "%.6f" without trailing zeros (nor a
// trailing point); the sign stays, so -1e-7 gives "-0"; not finite gives "0".
std::string fmt_panel_num(double v);
// The same, appended to out.
void append_panel_num(std::string& out, double v);
// The same text written into out for the numbers of a few digits (below
// about 4295 in size): answers its length, or 0 (out untouched beyond that)
// for a number append_panel_num must write.
inline constexpr size_t kPanelNumChars = 24;
size_t panel_num_chars(char (&out)[kPanelNumChars], double v);

// Number text of the gradient tool: floor(v·100000 + 0.5) in whole
// hundred-thousandths, printed without trailing zeros; "0" for zero and for
// values that are not finite. Values beyond the 64-bit range saturate.
std::string fmt_fixed5(double v);

// Marker sizes and scales: "%.3f" without trailing zeros; "-0" gives "0".
std::string fmt_marker_num(double v);

// The text of a JSON string without its quotes: tab, line feed and carriage
// return as \t \n \r, quote and backslash escaped, other bytes below 0x20 as
// \u00xx (lower-case hex), valid UTF-8 and every other byte copied. Each
// sequence that is not valid UTF-8 is written as U+FFFD, so the text always
// decodes.
std::string json_escape(std::string_view text);
// The same between double quotes, appended to out.
void json_quote(std::string& out, std::string_view text);

// One inline style declaration list, in order.
using StyleDeclList = std::vector<std::pair<std::string, std::string>>;

// The declarations of a style text: cut at every ";"; pieces without ":"
// dropped; the name (before the first ":") trimmed and lower-cased, the value
// trimmed with its case kept; pieces with an empty name dropped, empty values
// kept.
StyleDeclList parse_style_decls(std::string_view style);
// Each pair as name ": " value ";", pairs joined by one blank; "" when empty.
std::string style_decls_text(const StyleDeclList& decls);

// The value of the first declaration of the element's "style" attribute whose
// name is exactly `name` (case-sensitive; name and value trimmed of blanks and
// tabs); "" when there is none.
std::string panel_style_property(const Node& el, std::string_view name);
// The same, read from a style attribute's text.
std::string style_text_property(std::string_view style, std::string_view name);
// panel_style_property, or the attribute of that name when it is empty.
std::string style_or_attr(const Node& el, std::string_view name);

}  // namespace svgscene

// The undo label of a change of one attribute: "Fill Color" for "fill",
// "Stroke Weight" for "stroke-width" and so on through the fixed table; any
// other name is title-cased after dropping "data-vxm-" and a namespace prefix
// ("data-vxm-tp-effect" gives "Tp Effect", "se:locked" gives "Locked").
// Never empty: a blank name gives "Change".
std::string vxm_attr_undo_label(std::string_view name);
