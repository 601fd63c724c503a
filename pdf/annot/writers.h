// Text writers shared by every annotation author: PDF string forms, the
// coordinate pair and rounded-rectangle path writers, and the reader of a
// numeric array.
//
// Every real number is written by number_text (pdfc::format_number's
// shortest fixed form, never an exponent, "0" for a value that is not
// finite), except where a function says it writes six decimals. None of
// these functions throws or keeps state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pdf/core/qpdf.h"

namespace pdfm {

// pdfc::format_number(value), except that a whole number beyond the range of
// a 64-bit integer gets ".0": PDF readers (qpdf among them) take a
// decimal token without a point as an integer, and such a token would not
// parse.
std::string number_text(double value);

// A PDF text string in hexadecimal UTF-16BE form with its byte order mark:
// "<FEFF" ... ">", upper-case digits, no spaces. Invalid UTF-8 becomes
// U+FFFD (a stray continuation byte or a lead byte F8-FF gives one each; a
// sequence cut short gives one and decoding resumes at the byte that cut
// it); overlong forms and encoded surrogates are written as decoded.
std::string hex_text_string(std::string_view utf8);

// A PDF literal string: "(", the bytes with a backslash before each "(",
// ")" and "\", then ")". Nothing else is escaped (line ends and bytes above
// 0x7F are copied raw).
std::string literal_string(std::string_view bytes);

// "x y " (each number by pdfc::format_number and followed by one space).
std::string point_text(double x, double y);

// Appends a closed rounded rectangle (ten lines: m, then l and c around the
// corners counter-clockwise from the bottom edge, then h) to `out`. The
// radius is used as given, not clamped.
void rounded_rect_path(std::string& out, double x0, double y0, double x1, double y1, double r);

// True when `array` is an array whose every element is a finite number;
// `out` then holds the elements in order. On false `out` holds the numbers
// read before the first element that is not one (empty for a non-array).
bool read_number_array(QPDFObjectHandle array, std::vector<double>& out);

// A real with at most six decimals in fixed notation, trailing zeros and a
// bare point removed ("1", "0.5", "0.333333"); negative zero and values that
// round to it are "0", a value that is not finite is "0", and a whole
// number beyond the 64-bit integer range keeps ".0" (see number_text).
std::string six_decimals(double value);

} // namespace pdfm
