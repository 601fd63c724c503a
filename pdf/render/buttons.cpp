/*
 * Turns a checkbox or radio widget's dictionary into the PDF content stream that draws it. Colours
 * travel as finished operator texts such as "1 0 0 rg", so the drawing code only concatenates
 * strings, and an empty text means "do not paint". stateless_toggle_appearance decides whether the
 * widget qualifies and whether it is on, widget_toggle_style gathers colours and border width, and
 * toggle_content writes the shapes. Errors thrown while reading the widget's objects end in an
 * empty result or in defaults and do not reach the caller.
 */
#include "pdf/render/buttons.h"

#include <algorithm>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"

namespace pdfi::detail {

namespace {

std::string fmt(double v) { return pdfc::format_number(v); }

// Writes `v` only when it returns true, so callers with an uninitialised double must test the
// result first.
bool numeric(QPDFObjectHandle o, double& v)
{
    if (o.isInteger()) {
        v = static_cast<double>(o.getIntValue());
        return true;
    }
    if (o.isReal()) {
        v = o.getNumericValue();
        return true;
    }
    return false;
}

// The operand count picks the colour space: 1 is gray, 3 is RGB, 4 is CMYK. Callers must rule out
// other counts before appending the result, since it is then null.
const char* op_for(size_t n, bool stroke)
{
    switch (n) {
    case 1: return stroke ? "G" : "g";
    case 3: return stroke ? "RG" : "rg";
    case 4: return stroke ? "K" : "k";
    default: return nullptr;
    }
}

}  // namespace

// With `stroke` set, [1 0 0] becomes "1 0 0 RG". One non-numeric item discards the whole colour,
// and an empty array has no operator either.
std::string colour_array_operator(QPDFObjectHandle array, bool stroke)
{
    try {
        if (!array.isArray())
            return {};
        const size_t n = static_cast<size_t>(array.getArrayNItems());
        const char* op = op_for(n, stroke);
        if (!op)
            return {};
        std::string out;
        for (size_t i = 0; i < n; ++i) {
            double v;
            if (!numeric(array.getArrayItem(static_cast<int>(i)), v))
                return {};
            out += fmt(v) + " ";
        }
        return out + op;
    } catch (const std::exception&) {
        return {};
    }
}

// Later operators replace earlier ones, as they would when the text is run: "0.5 g 1 0 0 rg" gives
// "1 0 0 rg", or "1 0 0 RG" for stroking.
std::string da_colour_operator(const std::string& da, bool stroke)
{
    pdfc::ContentList list = pdfc::parse_bytes(da.data(), da.size());
    std::string found;
    for (const pdfc::Op& o : list.ops) {
        size_t n = o.code == pdfc::op::g ? 1 : o.code == pdfc::op::rg ? 3 : o.code == pdfc::op::k ? 4 : 0;
        if (n == 0 || o.operands.size() < n)
            continue;
        bool ok = true;
        std::string text;
        // Operands are taken from the end, next to the operator: with four of them before rg, the
        // loop starts at index 1.
        for (size_t i = o.operands.size() - n; i < o.operands.size(); ++i) {
            if (!o.operands[i].is_number()) {
                ok = false;
                break;
            }
            text += fmt(o.operands[i].number) + " ";
        }
        if (ok)
            found = text + op_for(n, stroke);
    }
    if (found.empty())
        return stroke ? "0 G" : "0 g";
    return found;
}

ToggleStyle widget_toggle_style(QPDFObjectHandle widget, const std::string& da)
{
    // Defaults go in only after the lookup, so a colour named by the widget is kept. The mark
    // colours need none here because da_colour_operator has its own fallback.
    ToggleStyle s = widget_named_style(widget, da);
    if (s.background.empty())
        s.background = "1 g";
    if (s.border.empty())
        s.border = "0.35 0.38 0.44 RG";
    return s;
}

ToggleStyle widget_named_style(QPDFObjectHandle widget, const std::string& da)
{
    ToggleStyle s;
    try {
        QPDFObjectHandle mk = widget.isDictionary() ? widget.getKey("/MK") : QPDFObjectHandle::newNull();
        s.background = colour_array_operator(mk.isDictionary() ? mk.getKey("/BG") : QPDFObjectHandle::newNull(), false);
        s.border = colour_array_operator(mk.isDictionary() ? mk.getKey("/BC") : QPDFObjectHandle::newNull(), true);
        if (s.border.empty() && widget.isDictionary())
            s.border = colour_array_operator(widget.getKey("/C"), true);
        QPDFObjectHandle bs = widget.isDictionary() ? widget.getKey("/BS") : QPDFObjectHandle::newNull();
        double w;
        // A width outside 0 to 20 leaves the struct's default of 1 in place.
        if (bs.isDictionary() && numeric(bs.getKey("/W"), w) && w >= 0 && w <= 20)
            s.border_width = w;
    } catch (const std::exception&) {
    }
    // Set outside the try block, so the mark has a colour even when reading the widget threw.
    s.mark_fill = da_colour_operator(da, false);
    s.mark_stroke = da_colour_operator(da, true);
    return s;
}

std::string circle_path(double x, double y, double r)
{
    // Distance of the control points from each quarter's ends along the tangent; a radius of 10
    // gives about 5.52.
    const double k = r * 0.552284749831;
    auto pts = [](std::initializer_list<double> v) {
        std::string s;
        for (double d : v) {
            if (!s.empty())
                s += ' ';
            s += fmt(d);
        }
        return s;
    };
    std::string out = pts({x + r, y}) + " m\n";
    out += pts({x + r, y + k, x + k, y + r, x, y + r}) + " c\n";
    out += pts({x - k, y + r, x - r, y + k, x - r, y}) + " c\n";
    out += pts({x - r, y - k, x - k, y - r, x, y - r}) + " c\n";
    out += pts({x + k, y - r, x + r, y - k, x + r, y}) + " c\nh\n";
    return out;
}

std::string toggle_content(bool radio, bool mark, const ToggleStyle& style, double w, double h)
{
    // A width of 0 is drawn as 1; only an empty border text suppresses the outline.
    const double bw = style.border_width > 0 ? style.border_width : 1;
    const double m = std::min(w, h);
    std::string out = "q\n";
    if (radio) {
        // A stroke straddles its path, so the radius gives up half the border: a 20 x 20 box with
        // border 2 gets radius 9, and the ring's outer edge reaches 10.
        const double r = std::max((m - bw) * 0.5, 0.5);
        const double cx = w * 0.5, cy = h * 0.5;
        if (!style.background.empty())
            out += style.background + "\n" + circle_path(cx, cy, r) + "f\n";
        if (!style.border.empty())
            out += fmt(bw) + " w " + style.border + "\n" + circle_path(cx, cy, r) + "S\n";
        if (mark)
            out += style.mark_fill + "\n" + circle_path(cx, cy, r * 0.45) + "f\n";
    } else {
        if (!style.background.empty())
            out += style.background + "\n0 0 " + fmt(w) + " " + fmt(h) + " re f\n";
        if (!style.border.empty()) {
            out += fmt(bw) + " w " + style.border + "\n";
            // Inset by half the border for the same reason: 20 x 20 with border 2 gives "1 1 18 18
            // re", painted from 0 to 20.
            out += fmt(bw * 0.5) + " " + fmt(bw * 0.5) + " " + fmt(w - bw) + " " + fmt(h - bw) + " re S\n";
        }
        if (mark) {
            out += fmt(std::max(m * 0.125, 1.0)) + " w " + style.mark_stroke + " 1 J 1 j\n";
            // In a 20 x 20 box the check runs from (3, 9) down to (7, 5) and up to (17, 15).
            out += fmt(0.15 * w) + " " + fmt(0.45 * h) + " m " + fmt(0.35 * w) + " " + fmt(0.25 * h) + " l " +
                   fmt(0.85 * w) + " " + fmt(0.75 * h) + " l S\n";
        }
    }
    return out + "Q\n";
}

std::string stateless_toggle_appearance(pdfm::Doc& doc, QPDFObjectHandle widget, const double* rect)
{
    try {
        if (!widget.isDictionary() || !rect)
            return {};
        QPDFObjectHandle ap = widget.getKey("/AP");
        if (!ap.isDictionary() || !ap.getKey("/N").isStream())
            return {};
        // Inherited field values, the session's version of each parent.
        QPDFObjectHandle ft = QPDFObjectHandle::newNull(), ff = ft, v = ft, da = ft;
        QPDFObjectHandle node = widget;
        // The nearest node that has a key wins, because a slot is filled only while null. The
        // limit of 32 levels ends a /Parent chain that loops.
        for (int i = 0; i < 32 && node.isDictionary(); ++i) {
            if (ft.isNull() && node.hasKey("/FT"))
                ft = node.getKey("/FT");
            if (ff.isNull() && node.hasKey("/Ff"))
                ff = node.getKey("/Ff");
            if (v.isNull() && node.hasKey("/V"))
                v = node.getKey("/V");
            if (da.isNull() && node.hasKey("/DA"))
                da = node.getKey("/DA");
            QPDFObjectHandle parent = node.getKey("/Parent");
            if (!parent.isDictionary())
                break;
            node = pdfm::effective_object(doc, parent);
        }
        if (!ft.isName() || ft.getName() != "/Btn")
            return {};
        const long long flags = ff.isInteger() ? ff.getIntValue() : 0;
        // This /Ff bit marks a push button, which has no on or off state to draw.
        if (flags & 65536)
            return {};
        const bool radio = (flags & 32768) != 0;
        bool on;
        QPDFObjectHandle as = widget.getKey("/AS");
        // The widget's own /AS outranks the field value, which may be inherited.
        if (as.isName()) {
            on = as.getName() != "/Off";
        } else {
            std::string value;
            if (v.isName())
                value = v.getName();
            else if (v.isString())
                value = v.getUTF8Value();
            on = !(value.empty() || value == "/Off" || value == "Off");
            // A radio field's value can be shared by several buttons, so without /AS it does not
            // tell whether this one is on.
            if (radio && on)
                return {};
        }
        const double w = rect[2] - rect[0], h = rect[3] - rect[1];
        // Written as negated comparisons so that NaN sizes are refused too.
        if (!(w > 0) || !(h > 0))
            return {};
        const std::string da_text = da.isString() ? da.getStringValue() : std::string();
        return toggle_content(radio, on, widget_toggle_style(widget, da_text), w, h);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace pdfi::detail
