// Number formats of geometry text and the number scanner shared by the
// readers of path data, transform lists and point lists.
//
// All conversions are independent of the process locale: a host application
// that switches LC_NUMERIC never changes what is read or written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "scene/geometry/geom.h"

namespace svgscene {

// Six significant digits ("%.6g"), negative zero written as "0".
std::string fmt_g6(double v);
void append_g6(std::string& out, double v);

// Shortest exact text of a single attribute value: "0" for zero and non-finite
// values; the fewest fixed decimals (0..17) that read back exactly when
// 1e-6 <= |v| < 1e16; else the fewest "%g" digits; else "%.17g".
std::string fmt_num(double v);
void append_num(std::string& out, double v);
// append_num's text written at out, which has room for kNumTextRoom
// characters (the text takes at most 26; the rest may be overwritten);
// answers its length.
inline constexpr size_t kNumTextRoom = 40;
size_t write_num(char* out, double v);

// a + b without the noise of binary arithmetic: when a decimal of at most 15
// significant digits lies within 8 units in the last place of the largest
// of |a|, |b| and |a + b|, the one with the fewest digits (as a double);
// otherwise the sum itself. So 10 + 79.99999999999997 gives 90 and 0.7 + 0.1
// gives 0.8 (a sum that close to 0 is 0), while a sum that is a short
// decimal already, or that has no shorter decimal that close, is the plain
// sum. Adding 0 gives a as it is; non-finite sums are the sum.
double sum_without_noise(double a, double b);

// Second shortest form: whole numbers below 1e21 written out in full, other
// values with the fewest "%g" digits that read back exactly.
std::string fmt_short(double v);
void append_short(std::string& out, double v);

// Shortest "%.*g" text (1 to 17 significant digits) that reads back to the
// same double, exponent form included (100 gives "1e+02"); "0" for either
// zero; the 17-digit text when none reads back ("inf", "nan").
std::string fmt_g(double v);

// Rounded to thousandths, halves away from minus infinity (floor(v·1000 + 0.5)
// with one rounding), then written with fmt_short.
std::string fmt_milli(double v);

// "%.3f", read back, then written with fmt_short.
std::string fmt_short3(double v);
// fmt_short3(x) "," fmt_short3(y).
std::string fmt_point_short3(Point p);

// "%.3f", read back, then written with fmt_num (unlike fmt_short3, whole
// numbers from 1e16 come out in the shortest "%g" form); non-finite gives "0".
std::string fmt_num3(double v);
// fmt_num3(x) "," fmt_num3(y).
std::string fmt_pair3(double x, double y);
void append_pair3(std::string& out, double x, double y);

// v on the grid of a zoom: v·zoom truncated toward zero to a whole number,
// divided by zoom, written with fmt_num (at zoom 1 whole numbers, at zoom 4
// multiples of 0.25); a product within 1e-9 (relative) of a whole number is
// taken as that number, so rounding noise never costs a whole step. A zoom
// that is not a positive finite number counts as 1; a value whose product
// with the zoom is not finite is written exactly.
std::string fmt_zoom_grid(double v, double zoom);
void append_zoom_grid(std::string& out, double v, double zoom);

// "%.5f", read back, then written with fmt_num; non-finite gives "0".
std::string fmt5(double v);
void append_fmt5(std::string& out, double v);
// The value that fmt5(v) reads back as.
double round_fmt5(double v);
// fmt5(x) "," fmt5(y).
std::string fmt_point5(double x, double y);
void append_point5(std::string& out, double x, double y);

// Skips whitespace, at most one comma and whitespace again, then reads one
// number ([+-] digits[.digits] | .digits, optional exponent) and advances the
// cursor past it. On failure returns false with the cursor just after the
// skipped separators.
bool scan_number(std::string_view text, size_t& cursor, double& out);

// Whitespace of geometry text: space, tab, line feed, form feed, carriage return.
constexpr bool is_geom_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Reads a number the way the C library's strtod does for decimal text
// (leading whitespace, sign, digits, fraction, exponent, "inf", "infinity",
// "nan"), starting at pos. Returns the position after the number, or pos when
// nothing converts.
size_t read_c_number(std::string_view text, size_t pos, double& out);

}  // namespace svgscene
