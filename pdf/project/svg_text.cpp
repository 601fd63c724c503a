#include "pdf/project/svg_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>

#include "pdf/colour/color_spec.h"
#include "pdf/project/layout.h"

namespace pdfp {

namespace {

// Fixed text of `value` at precision p into buf (64 bytes); 0 when it does
// not fit.
template <class T>
size_t fixed_text(T value, int p, char* buf, size_t cap)
{
    const auto r = std::to_chars(buf, buf + cap - 1, value, std::chars_format::fixed, p);
    if (r.ec != std::errc())
        return 0;
    *r.ptr = 0;
    return static_cast<size_t>(r.ptr - buf);
}

// The first of the precisions 2, 4, 6 at which a number of at most that
// many decimals reads back as the finite float `value`, 9 when none does.
// A precision p reads back when the interval of the reals that round to the
// float (its ends included when its significand is even, as the reader
// rounds halfway cases to even) holds a multiple of 10^-p. That is the case
// exactly when its shortest round-trip text has at most p decimals (a
// float's interval is far narrower than 10^-p wherever such a multiple could
// lie beside a shorter text), found without writing that text; the float's
// fields are read once for the three precisions.
int outline_precision(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t field = bits >> 23 & 0xFF, fraction = bits & 0x7FFFFF;
    if (field == 0 && fraction == 0)
        return 2;
    const uint64_t m = field == 0 ? fraction : (fraction | 0x800000);
    // The interval in units of 2^(exponent - 2): the gap below a power of two
    // is half the gap above it.
    const bool narrow_below = fraction == 0 && field > 1;
    const bool ends = (m & 1) == 0;
    // Scaled by 10^p the multiples are the integers, and the ends are lo and
    // hi (times 5^p) times 2^shift; each step to the next precision
    // multiplies the ends by 25 and moves the shift by 2.
    uint64_t lo = (4 * m - (narrow_below ? 1 : 2)) * 25, hi = (4 * m + 2) * 25;
    int shift = (field == 0 ? 1 : static_cast<int>(field)) - 150;
    for (int p = 2; p <= 6; p += 2, shift += 2, lo *= 25, hi *= 25) {
        if (shift >= 0)
            return p;  // integer ends at least three apart
        if (shift <= -63)
            continue;  // hi is below 2^40: only 0 lies under it, and 0 lies below lo
        const uint64_t unit = uint64_t(1) << -shift;
        uint64_t first = lo / unit * unit;
        if (first < lo || (!ends && first == lo))
            first += unit;
        if (ends ? first <= hi : first < hi)
            return p;
    }
    return 9;
}

// The text of a finite value at precision p (2, 4 or 6) with its trailing
// zeros and a bare point removed, as fixed_text would write it, by integer
// arithmetic (the general conversion took most of a page of outlined text's
// projection); false when the value is too large or lies exactly halfway
// between two texts, for fixed_text to write. The scaled value is exact: 24
// bits of mantissa times 5^p fit a double.
bool append_scaled_trimmed(std::string& out, float value, int p)
{
    static constexpr double kScales[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    static constexpr uint64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const double scaled = std::fabs(static_cast<double>(value) * kScales[p]);
    if (!(scaled < 4503599627370496.0))  // 2^52
        return false;
    const double whole = std::floor(scaled);
    const double rest = scaled - whole;
    if (rest == 0.5)
        return false;
    const uint64_t n = static_cast<uint64_t>(whole) + (rest > 0.5 ? 1 : 0);
    if (n == 0) {
        out += '0';  // "0.00" and "-0.00" alike
        return true;
    }
    uint64_t integer = n / kTens[p], decimals = n % kTens[p];
    int width = p;
    while (decimals != 0 && decimals % 10 == 0) {
        decimals /= 10;
        --width;
    }
    char buf[32];
    char* end = buf + sizeof buf;
    char* at = end;
    if (decimals != 0) {
        for (int i = 0; i < width; ++i) {
            *--at = static_cast<char>('0' + decimals % 10);
            decimals /= 10;
        }
        *--at = '.';
    }
    do {
        *--at = static_cast<char>('0' + integer % 10);
        integer /= 10;
    } while (integer > 0);
    if (std::signbit(value))
        *--at = '-';
    out.append(at, static_cast<size_t>(end - at));
    return true;
}

}  // namespace

std::string fmt_num(double value)
{
    if (!std::isfinite(value))
        return pdfc::format_number(value);
    // The smallest precision whose "%.*f" text reads back is the number of
    // decimals of the shortest round-trip text, and at that precision the
    // correctly rounded text is that shortest text: one conversion finds what
    // the search over precisions 0 .. 30 would.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return pdfc::format_number(value);
    const std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    const size_t dot = text.find('.');
    const size_t decimals = dot == std::string_view::npos ? 0 : text.size() - dot - 1;
    if (decimals > 30 || text.size() > 63)
        return pdfc::format_number(value);
    return std::string(text);
}

void xml_escape_append(std::string& out, std::string_view text)
{
    // Runs without a character to escape are copied whole.
    while (!text.empty()) {
        // A plain loop: find_first_of asks memchr about every character.
        size_t at = 0;
        while (at < text.size() && text[at] != '&' && text[at] != '<' && text[at] != '>' && text[at] != '"')
            ++at;
        out.append(text.substr(0, at));
        if (at == text.size())
            return;
        switch (text[at]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += "&quot;";
        }
        text.remove_prefix(at + 1);
    }
}

void put_attr(std::string& element, std::string_view name, std::string_view value)
{
    element += ' ';
    element += name;
    element += "=\"";
    xml_escape_append(element, value);
    element += '"';
}

std::string svg_matrix(const pdfc::Matrix& m)
{
    std::string s = "matrix(";
    for (size_t i = 0; i < 6; ++i) {
        if (i)
            s += ' ';
        s += fmt_num(m[i]);
    }
    s += ')';
    return s;
}

pdfc::Matrix affine_multiply(const pdfc::Matrix& p, const pdfc::Matrix& q)
{
    return {p[0] * q[0] + p[2] * q[1],        p[1] * q[0] + p[3] * q[1],
            p[0] * q[2] + p[2] * q[3],        p[1] * q[2] + p[3] * q[3],
            p[0] * q[4] + p[2] * q[5] + p[4], p[1] * q[4] + p[3] * q[5] + p[5]};
}

std::string hex_color(double r, double g, double b)
{
    static const char digits[] = "0123456789abcdef";
    std::string s = "#";
    for (double v : {r, g, b}) {
        const double c = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0);
        const int n = static_cast<int>(std::round(c * 255));
        s += digits[(n >> 4) & 15];
        s += digits[n & 15];
    }
    return s;
}

std::string css_blend_mode(std::string_view pdf_name)
{
    static const std::pair<std::string_view, std::string_view> table[] = {
        {"/Multiply", "multiply"},       {"/Screen", "screen"},         {"/Overlay", "overlay"},
        {"/Darken", "darken"},           {"/Lighten", "lighten"},       {"/ColorDodge", "color-dodge"},
        {"/ColorBurn", "color-burn"},    {"/HardLight", "hard-light"},  {"/SoftLight", "soft-light"},
        {"/Difference", "difference"},   {"/Exclusion", "exclusion"},   {"/Hue", "hue"},
        {"/Saturation", "saturation"},   {"/Color", "color"},           {"/Luminosity", "luminosity"},
    };
    for (const auto& [pdf, css] : table)
        if (pdf == pdf_name)
            return std::string(css);
    return {};
}

void append_operand_number(std::string& out, const pdfc::Operand& operand)
{
    const std::string_view t = operand.source();
    bool plain = !t.empty() && t.size() <= 24 && t.back() != '.';
    size_t digits = 0, points = 0;
    for (size_t i = 0; plain && i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            plain = ++points <= 1;
        else if (!(c == '-' && i == 0))
            plain = false;
    }
    if (plain && digits > 0) {
        double back = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), back);
        if (r.ec == std::errc() && r.ptr == t.data() + t.size() && back == operand.number) {
            out += t;
            return;
        }
    }
    out += fmt_num(operand.number);
}

std::string path_data_from_ops(const pdfc::ContentList& list, int32_t first, int32_t end, bool close_at_end)
{
    std::string d;
    first = std::max(first, 0);
    end = std::min<int32_t>(end, static_cast<int32_t>(list.ops.size()));
    if (end > first)
        d.reserve(static_cast<size_t>(end - first) * 14 + 16);
    bool open = false;
    // The operands that wrote the current point.
    const pdfc::Operand* cx = nullptr;
    const pdfc::Operand* cy = nullptr;
    auto command = [&](const char* c) {
        if (!d.empty())
            d += ' ';
        d += c;
    };
    auto num = [&](const pdfc::Operand& o) {
        d += ' ';
        append_operand_number(d, o);
    };
    for (int32_t i = first; i < end; ++i) {
        const pdfc::Op& op = list.ops[static_cast<size_t>(i)];
        size_t need = 0;
        switch (op.code) {
        case pdfc::op::m:
        case pdfc::op::l:
            need = 2;
            break;
        case pdfc::op::c:
            need = 6;
            break;
        case pdfc::op::v:
        case pdfc::op::y:
        case pdfc::op::re:
            need = 4;
            break;
        case pdfc::op::h:
            if (open) {
                command("Z");
                open = false;
            }
            continue;
        default:
            continue;
        }
        if (op.operands.size() < need)
            continue;
        const pdfc::Operand* a = op.operands.data() + (op.operands.size() - need);
        bool numbers = true;
        for (size_t k = 0; k < need; ++k)
            numbers = numbers && a[k].is_number();
        if (!numbers)
            continue;
        switch (op.code) {
        case pdfc::op::m:
            command("M");
            num(a[0]);
            num(a[1]);
            open = true;
            cx = &a[0], cy = &a[1];
            break;
        case pdfc::op::l:
            command("L");
            num(a[0]);
            num(a[1]);
            cx = &a[0], cy = &a[1];
            break;
        case pdfc::op::c:
            command("C");
            for (size_t k = 0; k < 6; ++k)
                num(a[k]);
            cx = &a[4], cy = &a[5];
            break;
        case pdfc::op::v:
            command("C");
            if (cx && cy) {
                num(*cx);
                num(*cy);
            } else {
                d += " 0 0";
            }
            for (size_t k = 0; k < 4; ++k)
                num(a[k]);
            cx = &a[2], cy = &a[3];
            break;
        case pdfc::op::y:
            command("C");
            num(a[0]);
            num(a[1]);
            num(a[2]);
            num(a[3]);
            num(a[2]);
            num(a[3]);
            cx = &a[2], cy = &a[3];
            break;
        case pdfc::op::re: {
            const std::string x1 = fmt_num(a[0].number + a[2].number);
            const std::string y1 = fmt_num(a[1].number + a[3].number);
            command("M");
            num(a[0]);
            num(a[1]);
            d += " L " + x1;
            num(a[1]);
            d += " L " + x1 + " " + y1 + " L";
            num(a[0]);
            d += " " + y1 + " Z";
            open = false;
            cx = &a[0], cy = &a[1];
            break;
        }
        default:
            break;
        }
    }
    if (open && close_at_end)
        command("Z");
    return d;
}

void append_outline_number(std::string& out, float value)
{
    if (!std::isfinite(value)) {
        out += '0';
        return;
    }
    // The first of the precisions 2, 4, 6, 9 that reads back (9 past them all).
    const int precision = outline_precision(value);
    if (precision <= 6 && append_scaled_trimmed(out, value, precision))
        return;
    char buf[96];
    size_t len = fixed_text(value, precision, buf, sizeof buf);
    // Trailing zeros and a bare point go (every text here has a point).
    while (len > 0 && buf[len - 1] == '0')
        --len;
    if (len > 0 && buf[len - 1] == '.')
        --len;
    if (len == 2 && buf[0] == '-' && buf[1] == '0')
        out += '0';
    else
        out.append(buf, len);
}

void append_outline_cubic(std::string& out, const float v[6])
{
    if (!out.empty())
        out += ' ';
    out += 'C';
    for (int i = 0; i < 6; ++i) {
        out += ' ';
        append_outline_number(out, v[i]);
    }
}

namespace {

std::string paint_term(const pdfc::ColorState& paint)
{
    if (paint.space == pdfc::CsSpace::Pattern)
        return "Pattern(" + paint.pattern_name + ")";
    std::string t = pdfi::cs_space_name(paint.space);
    t += '(';
    for (size_t i = 0; i < paint.components.size(); ++i) {
        if (i)
            t += ',';
        t += fmt_num(paint.components[i]);
    }
    t += ')';
    if (!paint.space_name.empty())
        t += "@" + paint.space_name;
    return t;
}

}  // namespace

std::string paint_key(const pdfc::CObj& object, bool fill_used, bool stroke_used)
{
    const pdfc::GStateSnapshot& st = object.state;
    std::string k = "f=" + (fill_used ? paint_term(st.fill) : std::string("none"));
    k += " s=" + (stroke_used ? paint_term(st.stroke) : std::string("none"));
    k += " af=" + fmt_num(st.fill_alpha);
    k += " as=" + fmt_num(st.stroke_alpha);
    k += " bm=" + st.blend_mode;
    if (!st.ext_gstate.empty())
        k += " gs=" + st.ext_gstate;
    return k;
}

void write_color_space_attrs(std::string& element, const pdfc::ColorState& paint, bool used,
                             std::string_view space_name, std::string_view components_name,
                             std::string_view resource_name)
{
    if (!used || paint.space == pdfc::CsSpace::DeviceGray || paint.space == pdfc::CsSpace::DeviceRGB)
        return;
    put_attr(element, space_name, pdfi::cs_space_name(paint.space));
    std::string comps;
    for (size_t i = 0; i < paint.components.size(); ++i) {
        if (i)
            comps += ' ';
        comps += fmt_num(paint.components[i]);
    }
    put_attr(element, components_name, comps);
    if (!paint.space_name.empty())
        put_attr(element, resource_name, paint.space_name);
}

void wrap_svg(const std::vector<PageBand>& layout, std::string_view definitions, std::string_view pages,
              std::string& out)
{
    out.clear();
    out.reserve(definitions.size() + pages.size() + 512);
    std::string width = "1", height = "1", view_box = "0 0 1 1";
    if (!layout.empty()) {
        double x0 = layout[0].cell.x, y0 = layout[0].cell.y;
        double x1 = layout[0].cell.right(), y1 = layout[0].cell.bottom();
        for (const PageBand& b : layout) {
            x0 = std::min(x0, b.cell.x);
            y0 = std::min(y0, b.cell.y);
            x1 = std::max(x1, b.cell.right());
            y1 = std::max(y1, b.cell.bottom());
        }
        width = fmt_num(x1 - x0);
        height = fmt_num(y1 - y0);
        view_box = fmt_num(x0) + " " + fmt_num(y0) + " " + width + " " + height;
    }
    out += "<svg";
    put_attr(out, "xmlns", kSvgNamespace);
    put_attr(out, "xmlns:se", kSeNamespace);
    put_attr(out, "width", width);
    put_attr(out, "height", height);
    put_attr(out, "viewBox", view_box);
    out += ">\n<defs id=\"vxm_pdf_defs\">\n";
    out += definitions;
    out += "</defs>\n";
    out += pages;
    out += "</svg>\n";
}

}  // namespace pdfp
