/*
 * Gives content edits their checks on operator ranges and turns graphics states back into
 * operators. Ranges are half-open index pairs into an operator list; the upper end is not checked
 * here, so callers must keep it within the list. guard_range combines the q/Q, marked-content and
 * clip tests and reports the first that fails. state_ops_between looks up the two states around an
 * object and passes them to state_ops_from, which compares them field by field and uses cm_text,
 * color_ops and text_state_ops to write the differences.
 */
#include "pdf/edit/toolkit.h"

#include <cmath>
#include <cstdio>

#include "pdf/edit/page.h"
#include "pdf/edit/verify.h"

namespace pdfw {

namespace {

bool is_blank(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_delimiter(unsigned char c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// Regular characters are the ones that run together into one token, which is what needs_separator
// tests for.
bool is_regular(unsigned char c) { return !is_blank(c) && !is_delimiter(c); }

bool is_mc(int32_t code)
{
    return code == pdfc::op::MP || code == pdfc::op::DP || code == pdfc::op::BMC ||
           code == pdfc::op::BDC || code == pdfc::op::EMC;
}

}  // namespace

std::string op_range_bytes(const std::vector<pdfc::Op>& ops, int32_t first, int32_t end)
{
    std::string out;
    // Tested before the casts below, where a negative index would turn into a huge one.
    if (first < 0 || first >= end)
        return out;
    pdfc::append_spans(ops, static_cast<size_t>(first), static_cast<size_t>(end), out);
    return out;
}

bool same_range_bytes(const std::vector<pdfc::Op>& a, int32_t a_first, int32_t a_end,
                      const std::vector<pdfc::Op>& b, int32_t b_first, int32_t b_end)
{
    // Usual case: the same operators, span for span.
    if (a_end - a_first == b_end - b_first) {
        bool same = true;
        // Equal spans settle the question without building strings. If one differs, the joined
        // bytes still decide: "q\n" + "Q" and "q" + "\nQ" split the blank differently but join to
        // the same text.
        for (int32_t k = 0; same && k < a_end - a_first; ++k)
            same = a[static_cast<size_t>(a_first + k)].span() == b[static_cast<size_t>(b_first + k)].span();
        if (same)
            return true;
    }
    // These strings must stay alive through the comparison, since trim_blanks returns views into
    // them.
    const std::string x = op_range_bytes(a, a_first, a_end);
    const std::string y = op_range_bytes(b, b_first, b_end);
    return trim_blanks(x) == trim_blanks(y);
}

bool parse_ops(const std::string& text, std::vector<pdfc::Op>& out)
{
    pdfc::ContentList list = pdfc::parse_bytes(text.data(), text.size());
    // Authored text has to be fully well formed, so a single bad token rejects it. `out` is
    // assigned only on success.
    if (list.bad_tokens != 0 || list.error || !list.trailing.empty() || list.ops.empty())
        return false;
    out = std::move(list.ops);
    return true;
}

bool needs_separator(std::string_view a, std::string_view b)
{
    // "12" followed by "0" needs a blank or it would read as 120; "(a)" followed by "Tj" does not,
    // because the parenthesis ends the token.
    return !a.empty() && !b.empty() && is_regular(static_cast<unsigned char>(a.back())) &&
           is_regular(static_cast<unsigned char>(b.front()));
}

std::string_view trim_blanks(std::string_view text)
{
    while (!text.empty() && is_blank(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool qQ_balanced(const std::vector<pdfc::Op>& ops, int32_t first, int32_t end)
{
    int64_t depth = 0;
    for (int32_t i = first; i < end; ++i) {
        const int32_t code = ops[static_cast<size_t>(i)].code;
        if (code == pdfc::op::q) {
            ++depth;
        } else if (code == pdfc::op::Q) {
            // A Q here would restore a state saved outside the range, so "Q q" fails although its
            // counts match.
            if (depth == 0)
                return false;
            --depth;
        }
    }
    return depth == 0;
}

bool crosses_marked_content(const std::vector<pdfc::Op>& ops, const pdfc::Segmentation& s,
                            int32_t first, int32_t end)
{
    auto inside = [&](int32_t i) { return i >= first && i < end; };
    for (const pdfc::McSpan& span : s.spans) {
        const bool b = inside(span.begin);
        // A negative end counts as outside. For the range [4, 8), a span from 5 to 9 crosses,
        // while one from 2 to 12 encloses the range and one from 5 to 6 lies within it; neither of
        // those crosses.
        const bool e = span.end >= 0 && inside(span.end);
        if (b != e)
            return true;
    }
    if (first >= end || s.mc_balanced)
        return false;
    for (int32_t i = first; i < end; ++i)
        if (is_mc(ops[static_cast<size_t>(i)].code))
            return true;
    return false;
}

bool guard_range(const Prepared& page, const char* clip_detail, bool clip_first, WbResult& result)
{
    const pdfc::CObj& o = page.object();
    // Without a detail text the clip test passes, so a caller that passes null accepts objects
    // that install a clip.
    auto clip = [&] {
        if (clip_detail && o.clips) {
            result = refusal(WbKind::clip_installer, clip_detail);
            return false;
        }
        return true;
    };
    if (clip_first && !clip())
        return false;
    if (!qQ_balanced(page.ops(), o.first, o.end)) {
        result = refusal(WbKind::unbalanced_range, "q/Q unbalanced inside the range");
        return false;
    }
    if (crosses_marked_content(page.ops(), page.segmentation, o.first, o.end)) {
        result = refusal(WbKind::mc_crossing, "a marked-content span crosses the range");
        return false;
    }
    // With `clip_first` the clip test has already passed above. The order decides only which
    // refusal is reported when several apply.
    return clip_first || clip();
}

bool invert_affine(const pdfc::Matrix& m, pdfc::Matrix& out)
{
    const double det = m[0] * m[3] - m[1] * m[2];
    // Written as a negated >= so that a NaN determinant, for which every comparison is false, is
    // rejected too.
    if (!(std::fabs(det) >= 1e-12))
        return false;
    // For [2 0 0 2 10 20] the determinant is 4 and the inverse is [0.5 0 0 0.5 -5 -10]. Working in
    // a local keeps `out` intact on failure and lets it be the same matrix as `m`.
    pdfc::Matrix r{m[3] / det,
                   -m[1] / det,
                   -m[2] / det,
                   m[0] / det,
                   (m[2] * m[5] - m[3] * m[4]) / det,
                   (m[1] * m[4] - m[0] * m[5]) / det};
    for (double v : r)
        if (!std::isfinite(v))
            return false;
    out = r;
    return true;
}

const pdfc::GStateSnapshot& gstate_before(const Prepared& page, int32_t index)
{
    // An index equal to the object count is accepted and gives the state after the last object.
    // The reference may point into `page`, so it must not outlive the page's segmentation.
    if (index <= 0 || static_cast<size_t>(index) > page.segmentation.objects.size())
        return pdfc::default_gstate();
    return page.segmentation.objects[static_cast<size_t>(index - 1)].state;
}

std::string cm_text(const pdfc::Matrix& m)
{
    std::string out;
    for (double v : m) {
        out += pdfc::format_number(v);
        out += ' ';
    }
    out += "cm\n";
    return out;
}

std::string name_text(std::string_view name)
{
    if (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    std::string out = "/";
    for (unsigned char c : name) {
        // "#" starts an escape, so it must itself be escaped: "A B#" becomes "/A#20B#23". The
        // unsigned loop variable keeps bytes above 0x7E at two hex digits, which is all the buffer
        // holds.
        if (c < '!' || c > '~' || c == '#' || is_delimiter(c)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "#%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool near(double a, double b)
{
    const double d = std::fabs(a - b);
    // The relative part matters for large values: 1000000 and 1000000.0005 differ by 0.0005,
    // within the allowed 0.001.
    return d <= 1e-9 || d <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

void color_ops(const pdfc::ColorState& c, bool fill, std::string& out)
{
    std::string comps;
    for (double v : c.components) {
        if (!comps.empty())
            comps += ' ';
        comps += pdfc::format_number(v);
    }
    // A named space takes precedence over the device operators, and a pattern name goes after the
    // components, where scn expects it.
    if (!c.space_name.empty()) {
        std::string operands = comps;
        if (!c.pattern_name.empty()) {
            if (!operands.empty())
                operands += ' ';
            operands += name_text(c.pattern_name);
        }
        // Returning before the space is written keeps a cs without a colour out of the text, as
        // selecting a space also resets the current colour.
        if (operands.empty())
            return;
        out += name_text(c.space_name);
        out += fill ? " cs\n" : " CS\n";
        out += operands;
        out += fill ? " scn\n" : " SCN\n";
        return;
    }
    const char* op = nullptr;
    const size_t n = c.components.size();
    // The component count must fit the operator's operands: DeviceRGB with 1 0 0 gives "1 0 0 rg",
    // while DeviceRGB with one component writes nothing.
    if (c.space == pdfc::CsSpace::DeviceCMYK && n == 4)
        op = fill ? "k" : "K";
    else if (c.space == pdfc::CsSpace::DeviceRGB && n == 3)
        op = fill ? "rg" : "RG";
    else if (c.space == pdfc::CsSpace::DeviceGray && n == 1)
        op = fill ? "g" : "G";
    if (!op)
        return;
    out += comps;
    out += ' ';
    out += op;
    out += '\n';
}

void text_state_ops(const pdfc::GStateSnapshot& from, const pdfc::GStateSnapshot& to, std::string& out)
{
    // Writes the target value itself, not the difference, because these operators replace the
    // setting.
    auto number = [&](double a, double b, const char* op) {
        if (!near(a, b))
            out += pdfc::format_number(b) + " " + op + "\n";
    };
    number(from.char_spacing, to.char_spacing, "Tc");
    number(from.word_spacing, to.word_spacing, "Tw");
    number(from.horizontal_scale, to.horizontal_scale, "Tz");
    number(from.leading, to.leading, "TL");
    number(from.rise, to.rise, "Ts");
    if (from.render_mode != to.render_mode)
        out += std::to_string(to.render_mode) + " Tr\n";
}

std::string state_ops_between(const Prepared& page, int32_t index)
{
    // An index without an object gives empty text, unlike gstate_before, which falls back to the
    // default state.
    if (index < 0 || static_cast<size_t>(index) >= page.segmentation.objects.size())
        return {};
    return state_ops_from(gstate_before(page, index), page.segmentation.objects[static_cast<size_t>(index)].state);
}

// `b` is the state to start from and `a` the state to reach, so each value written below comes
// from `a`.
std::string state_ops_from(const pdfc::GStateSnapshot& b, const pdfc::GStateSnapshot& a)
{
    std::string out;
    pdfc::Matrix inv;
    // cm multiplies onto the current matrix instead of replacing it, so the operand is a.ctm times
    // the inverse of b.ctm: going from scale 2 to scale 6 writes scale 3. If b.ctm cannot be
    // inverted, the cm is left out and the other operators are still written.
    if (!same_matrix(a.ctm, b.ctm) && invert_affine(b.ctm, inv))
        out += cm_text(pdfc::multiply(a.ctm, inv));
    if (!same_color(a.fill, b.fill))
        color_ops(a.fill, true, out);
    if (!same_color(a.stroke, b.stroke))
        color_ops(a.stroke, false, out);
    // No operator unsets a gs, so an empty target name writes nothing. A graphics state dictionary
    // can also set line, dash and font values, so the explicit operators for those come after it
    // and take precedence.
    if (a.ext_gstate != b.ext_gstate && !a.ext_gstate.empty())
        out += name_text(a.ext_gstate) + " gs\n";
    if (!near(a.line_width, b.line_width))
        out += pdfc::format_number(a.line_width) + " w\n";
    if (a.line_cap != b.line_cap)
        out += std::to_string(a.line_cap) + " J\n";
    if (a.line_join != b.line_join)
        out += std::to_string(a.line_join) + " j\n";
    if (!near(a.miter_limit, b.miter_limit))
        out += pdfc::format_number(a.miter_limit) + " M\n";
    // One operator carries both array and phase, so a change in either writes both. An empty array
    // gives a solid line.
    if (!same_numbers(a.dash, b.dash) || !near(a.dash_phase, b.dash_phase)) {
        out += '[';
        for (size_t i = 0; i < a.dash.size(); ++i) {
            if (i > 0)
                out += ' ';
            out += pdfc::format_number(a.dash[i]);
        }
        out += "] " + pdfc::format_number(a.dash_phase) + " d\n";
    }
    // Tf sets font and size together, so a change of size alone repeats the name. A target state
    // without a font name writes no Tf.
    if ((a.font_name != b.font_name && !a.font_name.empty()) ||
        (a.font_name == b.font_name && !a.font_name.empty() && !near(a.font_size, b.font_size)))
        out += name_text(a.font_name) + " " + pdfc::format_number(a.font_size) + " Tf\n";
    text_state_ops(b, a, out);
    return out;
}

bool with_line_feed(const pdfc::Op& op, bool before, pdfc::Op& out)
{
    std::string text(op.span());
    if (before)
        text.insert(text.begin(), '\n');
    else
        text += '\n';
    // The page's own bytes may hold bad tokens; they stay as they were.
    pdfc::ContentList list = pdfc::parse_bytes(text.data(), text.size());
    // Text left over, or a second operator, would mean that the result no longer stands for the
    // one operator passed in.
    if (list.error || !list.trailing.empty() || list.ops.size() != 1)
        return false;
    out = std::move(list.ops.front());
    return true;
}

}  // namespace pdfw
