/*
 * Turns a requested state change into operator text and looks for a place in the page where it
 * reaches the target path without disturbing other objects. The lookup fills a Prepared page, its
 * operators are scanned for a place, the text is tokenised against its new left neighbour, and
 * each attempt goes through verify_and_commit with the caller's verifier. The verifier finds the
 * target again by its number among the selectable objects, so a lookup must succeed before
 * anything is placed.
 */
#include "pdf/edit/state_ops.h"

#include <cmath>

#include "pdf/edit/toolkit.h"

namespace pdfw {

namespace {

bool in_slot(StateSlot slot, int32_t code)
{
    using namespace pdfc;
    switch (slot) {
    case StateSlot::FillColor:
        return code == op::cs || code == op::sc || code == op::scn || code == op::g || code == op::rg ||
               code == op::k;
    case StateSlot::StrokeColor:
        return code == op::CS || code == op::SC || code == op::SCN || code == op::G || code == op::RG ||
               code == op::K;
    case StateSlot::LineWidth:
        return code == op::w;
    case StateSlot::NoSlot:
        break;
    }
    return false;
}

// The operator of the slot in force at operator `first`, or -1.
int32_t governing_op(const std::vector<pdfc::Op>& ops, int32_t first, StateSlot slot)
{
    if (first < 1 || slot == StateSlot::NoSlot)
        return -1;
    // Holds an operator index, not a value, and follows q/Q as the graphics state does. For "1 w",
    // "q", "3 w", "Q" and then a path at operator 4, the index goes 0, saved 0, 2, back to 0, so
    // the result is 0: the "3 w" no longer applies.
    int32_t current = -1;
    std::vector<int32_t> stack;
    for (int32_t i = 0; i < first; ++i) {
        const int32_t code = ops[static_cast<size_t>(i)].code;
        if (code == pdfc::op::q) {
            stack.push_back(current);
        } else if (code == pdfc::op::Q) {
            // A Q with no open q leaves the index as it is.
            if (!stack.empty()) {
                current = stack.back();
                stack.pop_back();
            }
        } else if (in_slot(slot, code)) {
            current = i;
        }
    }
    return current;
}

// Linear in the object count. A text object can hold colour operators between BT and ET; replacing
// one of those would alter that object's own range.
bool inside_selectable(const pdfc::Segmentation& s, int32_t op)
{
    for (const pdfc::CObj& o : s.objects)
        if (pdfc::is_selectable(o.kind) && o.first <= op && op < o.end)
            return true;
    return false;
}

}  // namespace

bool parse_after(const std::string& text, const std::vector<pdfc::Op>& ops, int32_t i,
                 std::vector<pdfc::Op>& out)
{
    // An index of -1 means the text goes at the very start, where nothing can fuse with it.
    if (i >= 0 && static_cast<size_t>(i) < ops.size() && needs_separator(ops[static_cast<size_t>(i)].span(), text))
        return parse_ops("\n" + text, out);
    return parse_ops(text, out);
}

WbResult place_state_ops(pdfm::Doc& doc, int32_t row, const Prepared& page, const std::string& text,
                         StateSlot slot, const std::string& label, const Verifier& verifier,
                         const std::vector<pdfm::Change>& changes)
{
    const auto& ops = page.ops();
    const pdfc::CObj& o = page.object();
    std::vector<pdfc::Op> authored;

    const int32_t governing = governing_op(ops, o.first, slot);
    if (governing >= 0 && !inside_selectable(page.segmentation, governing)) {
        // The neighbour is governing - 1 because the governing operator itself is dropped.
        if (!parse_after(text, ops, governing - 1, authored))
            return refusal(WbKind::verify_failed, "authored state ops did not parse");
        WbResult r = verify_and_commit(doc, row, page, governing, governing + 1, std::move(authored), label,
                                       verifier, page.found, changes);
        if (r.ok)
            r.method = 1;
        // If another path draws under the same operator, the replacement changes its state too; a
        // gstate_mismatch leads on to the insertion, and any other outcome is final.
        if (r.ok || r.kind != WbKind::gstate_mismatch)
            return r;
    }

    // Parsed anew because the left neighbour differs, so the need for a line feed may differ, and
    // the earlier operators were moved away.
    if (!parse_after(text, ops, o.first - 1, authored))
        return refusal(WbKind::verify_failed, "authored state ops did not parse");
    // The empty range [first, first) removes nothing, so this is a pure insertion.
    WbResult r = verify_and_commit(doc, row, page, o.first, o.first, std::move(authored), label, verifier,
                                   page.found, changes);
    if (r.ok)
        r.method = 2;
    if (r.ok || r.kind != WbKind::gstate_mismatch)
        return r;

    WbResult refused;
    // The closing Q also restores the clip, so a clip set by the wrapped object would be lost to
    // the content after it.
    if (!guard_range(page, "object arms a clip inherited by later content", true, refused))
        return refused;
    std::vector<pdfc::Op> repl;
    // Fewer than two operators would mean a q with no state operator behind it.
    if (!parse_after("q\n" + text, ops, o.first - 1, repl) || repl.size() < 2)
        return refusal(WbKind::verify_failed, "authored q + state ops did not parse");
    // For an object at [5, 9) and a text of one operator, the result is q, that operator, the 4
    // copied ones and Q: 7 operators in place of 4.
    for (int32_t i = o.first; i < o.end; ++i)
        repl.push_back(ops[static_cast<size_t>(i)]);
    std::string close = "Q\n";
    // Without white space, a last operator such as f would run into the Q and read as one unknown
    // token.
    if (needs_separator(repl.back().span(), close))
        close.insert(close.begin(), '\n');
    std::vector<pdfc::Op> q;
    if (!parse_ops(close, q) || q.size() != 1 || q.front().code != pdfc::op::Q)
        return refusal(WbKind::verify_failed, "authored Q did not parse");
    repl.push_back(std::move(q.front()));
    r = verify_and_commit(doc, row, page, o.first, o.end, std::move(repl), label, verifier, page.found, changes);
    if (r.ok)
        r.method = 3;
    return r;
}

bool find_painted_path(pdfm::Doc& doc, int32_t row, const std::string& key, bool fill, const char* text_detail,
                       const char* other_detail, Prepared& out, WbResult& result)
{
    if (!find_object(doc, row, key, out, result))
        return false;
    const pdfc::CObj& o = out.object();
    // Kind is tested before paint because paint_op is op::n for everything but a path, which would
    // give the misleading "does not stroke".
    if (o.kind == pdfc::kind::Text)
        result = refusal(WbKind::unsupported_paint, text_detail);
    else if (o.kind != pdfc::kind::Path)
        result = refusal(WbKind::unsupported_paint, std::string(pdfc::cobj_kind_name(o.kind)) + other_detail);
    else if (fill ? !pdfc::paint_fills(o.paint_op) : !pdfc::paint_strokes(o.paint_op))
        result = refusal(WbKind::unsupported_paint, fill ? "object does not fill" : "object does not stroke");
    else
        return true;
    return false;
}

// Looks up by selectable number because inserted operators shift operator indices and may add
// filler objects, which also shifts the ordinals in keys. The returned pointer is into `candidate`
// and lives no longer than it does.
const pdfc::CObj* target_path(const pdfc::Segmentation& candidate, int32_t n, WbResult* out)
{
    const int32_t t = nth_selectable(candidate, n);
    if (t >= 0 && candidate.objects[static_cast<size_t>(t)].kind == pdfc::kind::Path)
        return &candidate.objects[static_cast<size_t>(t)];
    *out = refusal(WbKind::verify_failed, "target did not re-segment as the same Path");
    return nullptr;
}

WbResult set_stroke_width(pdfm::Doc& doc, int32_t row, const std::string& key, double width)
{
    Prepared p;
    WbResult r;
    if (!find_painted_path(doc, row, key, false, "text stroke width is deferred to P7", " has no stroke to edit", p,
                           r))
        return r;
    if (!std::isfinite(width) || width < 0)
        return refusal(WbKind::unsupported_paint, "stroke width must be finite and non-negative");
    width += 0.0;  // -0 is written as 0
    const int32_t n = selectable_before(p.segmentation, p.found);
    // Captures n and width by reference, so the verifier must not be kept beyond this call.
    Verifier check = [&](const pdfc::ContentList&, const pdfc::Segmentation& s, WbResult* out) {
        const pdfc::CObj* t = target_path(s, n, out);
        if (!t)
            return false;
        // A path's state is taken at its painting operator, so the new width is visible here even
        // when a Q follows the object.
        if (!near(t->state.line_width, width)) {
            *out = refusal(WbKind::verify_failed, "target's resolved line width is not the requested one");
            return false;
        }
        return true;
    };
    return place_state_ops(doc, row, p, pdfc::format_number(width) + " w\n", StateSlot::LineWidth,
                           "Set Stroke Width", check, {});
}

}  // namespace pdfw
