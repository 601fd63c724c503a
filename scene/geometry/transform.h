// Transform lists, point lists and the texts written into transform attributes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"
#include "scene/geometry/path_data.h"

namespace svgscene {

// The one matrix a transform list denotes (items applied right to left);
// identity for empty text. Malformed text keeps the items read before it.
Mat3 parse_transform(std::string_view text);

// Whether a transform attribute is a list of transforms as written in SVG:
// each name spelled exactly with the count of numbers it takes, in
// parentheses, the transforms apart by blanks or one comma. A list in error
// transforms nothing, as if not given: read_transform_list gives the
// identity for it.
bool transform_list_valid(std::string_view text);
Mat3 read_transform_list(std::string_view text);

// A "transform" attribute as readers draw it: one with units in it
// ("translate(20px, 30px)", "rotate(1rad)") read in the property's form when
// it reads so, else a valid list; nothing when readers draw no transform for
// it (a list in error).
std::optional<Mat3> read_transform_attribute(std::string_view text);

// The matrix of a "transform" declared in a style (as css_transform_as_attribute
// reads it), empty when the declaration is one readers drop (a unit they do
// not take, text they cannot read): then the element's attribute holds.
std::optional<Mat3> parse_css_transform(std::string_view value);

// Pairs of numbers until one fails; a trailing odd number is ignored.
std::vector<Point> parse_points(std::string_view text);

// Appends one blank when text is not empty, then the piece.
void append_transform(std::string& text, std::string_view piece);

// A translate leading a transform list: "translate(" one or two numbers
// ")", each number in px when css (a bare 0 too), its offsets and where the
// rest of the list starts (past the blanks and comma after it). None when
// the list starts otherwise or the numbers carry anything else.
struct LeadingTranslate {
  double x = 0, y = 0;
  size_t rest = 0;
};
std::optional<LeadingTranslate> leading_translate(std::string_view list, bool css = false);

// The list after a translation by (x, y) of its parent's space: a translate
// leading it takes the offsets (summed without noise), so that repeated
// moves keep one translate; else "translate(x,y)" goes before it. num
// writes the numbers; css writes them in px, apart by ", ".
std::string translate_before(std::string_view list, double x, double y, std::string (*num)(double),
                             bool css = false);

// "matrix(a,b,c,d,e,f)" with the numbers in fmt_num form.
std::string matrix_to_attr(const Mat3& m);

// Points as x "," y " " per point (the text ends with a blank), fmt_num numbers.
std::string points_to_attr(const std::vector<Point>& points);

// Applies m to every point of the path in place. A pure translation keeps
// arcs; any other matrix turns arcs into cubics. ok and error_offset stay.
void transform_path(PathData& path, const Mat3& m);

}  // namespace svgscene
