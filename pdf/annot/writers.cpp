/*
 * Turns numbers, strings and a rounded-rectangle outline into PDF syntax, and reads a PDF array
 * back into doubles. Coordinates pass from point_text to number_text, and both number writers
 * finish in keep_real, so very large values get the same treatment everywhere. Text strings are
 * decoded from UTF-8 one sequence at a time and written out as UTF-16 units.
 */
#include "pdf/annot/writers.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "pdf/content/pdfc.h"

namespace pdfm {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void put_unit(std::string& out, uint32_t unit)
{
    // The highest four bits go first, which gives the big-endian order that the FEFF mark
    // announces.
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(kHexDigits[(unit >> shift) & 0xF]);
}

void put_code_point(std::string& out, uint32_t cp)
{
    if (cp < 0x10000) {
        put_unit(out, cp);
        return;
    }
    // Above 0xFFFF a code point becomes a surrogate pair. U+1F600 leaves v = 0xF600, giving D83D
    // and then DE00. The low half can be taken from cp because 0x10000 has no bits in the lowest
    // ten.
    uint32_t v = cp - 0x10000;
    put_unit(out, 0xD800 + (v >> 10));
    put_unit(out, 0xDC00 + (cp & 0x3FF));
}

// Whole numbers at or beyond 2^63 do not fit a PDF integer.
constexpr double kIntegerLimit = 9223372036854775808.0;

std::string keep_real(std::string text, double value)
{
    // 1e19 formats as digits alone and becomes "10000000000000000000.0"; text that already has a
    // point is left as it is.
    if (std::fabs(value) >= kIntegerLimit && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

std::string number_text(double value) { return keep_real(pdfc::format_number(value), value); }

std::string hex_text_string(std::string_view s)
{
    constexpr uint32_t kReplacement = 0xFFFD;
    std::string out = "<FEFF";
    // Four digits per input byte is the upper bound: one byte of ASCII gives four, and a four-byte
    // sequence gives eight.
    out.reserve(5 + s.size() * 4 + 1);
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            put_code_point(out, b);
            ++i;
            continue;
        }
        int follow = 0;
        uint32_t cp = 0;
        if (b >= 0xC0 && b <= 0xDF) {
            follow = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            follow = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF7) {
            follow = 3;
            cp = b & 0x07;
        } else {
            // A stray continuation byte or a lead byte that UTF-8 never uses.
            put_code_point(out, kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool complete = true;
        for (int k = 0; k < follow; ++k, ++j) {
            if (j >= s.size()) {
                complete = false;
                break;
            }
            auto c = static_cast<unsigned char>(s[j]);
            if (c < 0x80 || c > 0xBF) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        put_code_point(out, complete ? cp : kReplacement);
        // On a broken sequence j rests on the byte that broke it, so that byte is decoded afresh:
        // E2 82 41 gives FFFD and then 0041.
        i = j;
    }
    out.push_back('>');
    return out;
}

std::string literal_string(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('(');
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back(')');
    return out;
}

std::string point_text(double x, double y)
{
    return number_text(x) + " " + number_text(y) + " ";
}

void rounded_rect_path(std::string& out, double x0, double y0, double x1, double y1, double r)
{
    // Distance from a corner's tangent point to its Bézier control point that makes a cubic curve
    // approximate a quarter circle. For r = 10 it is about 5.52.
    const double k = r * 0.5522847498307936;
    out += point_text(x0 + r, y0) + "m\n";
    out += point_text(x1 - r, y0) + "l\n";
    out += point_text((x1 - r) + k, y0) + point_text(x1, (y0 + r) - k) + point_text(x1, y0 + r) +
           "c\n";
    out += point_text(x1, y1 - r) + "l\n";
    out += point_text(x1, (y1 - r) + k) + point_text((x1 - r) + k, y1) + point_text(x1 - r, y1) +
           "c\n";
    out += point_text(x0 + r, y1) + "l\n";
    out += point_text((x0 + r) - k, y1) + point_text(x0, (y1 - r) + k) + point_text(x0, y1 - r) +
           "c\n";
    out += point_text(x0, y0 + r) + "l\n";
    out += point_text(x0, (y0 + r) - k) + point_text((x0 + r) - k, y0) + point_text(x0 + r, y0) +
           "c\n";
    out += "h\n";
}

bool read_number_array(QPDFObjectHandle array, std::vector<double>& out)
{
    out.clear();
    if (!array.isArray())
        return false;
    const int n = array.getArrayNItems();
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (!item.isNumber())
            return false;
        double v = item.getNumericValue();
        if (!std::isfinite(v))
            return false;
        out.push_back(v);
    }
    return true;
}

std::string six_decimals(double value)
{
    if (!std::isfinite(value))
        return "0";
    // Room for the integer digits of the largest double and six decimals.
    char buf[400];
    // The largest double has 309 integer digits, so sign, point and decimals still fit the buffer
    // and the conversion cannot run out of room.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    std::string s(buf, r.ptr);
    size_t dot = s.find('.');
    if (dot != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // -0.0000001 is formatted as "-0.000000" and stripped to "-0", which loses its sign here.
    if (s == "-0")
        s = "0";
    return keep_real(std::move(s), value);
}

} // namespace pdfm
