// The text of the projected scene: numbers, attributes, matrices, colours,
// path data and the document wrapper, written the one way every reader of the
// projection (the scene reader, the write-back, reconciliation) expects.
//
// Every number is written in the C locale whatever the process's locale is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/edit/segment.h"

namespace pdfp {

struct PageBand;

// The SVG namespace and the namespace of the "se:" attributes (the one the
// scene graph declares for its own "se:" attributes).
inline constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
inline constexpr std::string_view kSeNamespace = "http://svg-edit.googlecode.com";

// The shortest fixed-point text that reads back to the same double: the
// precisions 0, 1 and 2 tried in turn, then the smallest of 3 .. 30 found by
// bisection, trailing zeros and a bare point dropped; pdfc::format_number
// for values that are not finite or whose text does not fit in 63
// characters. 0.5 -> "0.5", 2.0 -> "2", 1e-7 -> "0.0000001", -0.0 -> "-0".
std::string fmt_num(double value);

// Appends the text with & < > and the double quote escaped (the apostrophe
// and everything else copied).
void xml_escape_append(std::string& out, std::string_view text);
// Appends ' name="escaped value"'.
void put_attr(std::string& element, std::string_view name, std::string_view value);

// "matrix(a b c d e f)" with fmt_num numbers.
std::string svg_matrix(const pdfc::Matrix& m);
// The matrix that applies `second` and then `first`.
pdfc::Matrix affine_multiply(const pdfc::Matrix& first, const pdfc::Matrix& second);

// "#rrggbb": each channel clamped to 0..1, times 255, rounded half away from
// zero, two lower-case hexadecimal digits.
std::string hex_color(double r, double g, double b);

// The CSS name of a PDF blend mode name ("/Multiply" -> "multiply"); empty
// for names outside the separable and non-separable table ("/Normal"
// included; case matters).
std::string css_blend_mode(std::string_view pdf_name);

// SVG path data of the path construction operators [first, end): m l c v y
// re h (with their last operands, all numbers, else skipped); "Z" appended
// when a subpath is open at the end and `close_at_end` is set.
std::string path_data_from_ops(const pdfc::ContentList& list, int32_t first, int32_t end, bool close_at_end);
// Appends one numeric operand: its own source text when that is plain
// ([-]digits with at most one point, not ending in a point, at most 24
// characters) and reads back exactly; else fmt_num of the value.
void append_operand_number(std::string& out, const pdfc::Operand& operand);

// Numbers of glyph outline path data (single precision): the first of the
// precisions 2, 4, 6, 9 that reads back as the same float, trailing zeros
// dropped, "-0" written "0", "0" for values that are not finite.
void append_outline_number(std::string& out, float value);
// " C x1 y1 x2 y2 x3 y3" (no leading space on an empty text).
void append_outline_cubic(std::string& out, const float v[6]);

// The data-pdf-paint key of an object: "f=" fill " s=" stroke " af=" fill
// alpha " as=" stroke alpha " bm=" blend name, and " gs=" the ExtGState in
// effect when there is one. A term is "none" (not used), "Pattern(" name
// ")", or the family name with the components in parentheses joined by ","
// and "@" the colour-space resource name when it has one.
std::string paint_key(const pdfc::CObj& object, bool fill_used, bool stroke_used);
// The PDF colour of a used paint beside its display colour: the family name,
// the components (separated by spaces, written even when there are none)
// and the resource name when there is one. Nothing for DeviceGray, DeviceRGB
// or a paint not used.
void write_color_space_attrs(std::string& element, const pdfc::ColorState& paint, bool used,
                             std::string_view space_name, std::string_view components_name,
                             std::string_view resource_name);

// The document wrapper: the svg start tag sized to the cells of the layout,
// the definitions element, the page texts and the end tag (out cleared first).
void wrap_svg(const std::vector<PageBand>& layout, std::string_view definitions, std::string_view pages,
              std::string& out);

}  // namespace pdfp
