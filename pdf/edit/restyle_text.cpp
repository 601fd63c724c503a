/*
 * Changes the font, size or fill colour of a span of one Text object by re-authoring the operators
 * from the span's first show op to its last. The span is checked against both the operator list
 * and the extracted glyph runs, since the operators supply the bytes and the runs supply
 * positions, widths and the state to restore. The replacement is laid out as untouched lead, new
 * state, selected text, old state, width compensation, untouched trail. A growing span is measured
 * for collisions before any text is built. The result goes to verify_and_commit together with the
 * resource changes and a check that the object's resolved state is unchanged.
 */
#include "pdf/edit/restyle_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/edit/text_bytes.h"
#include "pdf/edit/text_faces.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"
#include "pdf/fonts/embed_font.h"
#include "pdf/text/page_runs.h"
#include "pdf/text/text_font.h"

namespace pdfw {

namespace {

using pdfc::Op;
using pdfc::Operand;
using Pos = std::tuple<int32_t, int32_t, int32_t>;

// Covers all four show operators, although a span may start and end only on Tj or TJ; the other
// two can occur inside it.
bool is_show(int32_t code)
{
    return code == pdfc::op::Tj || code == pdfc::op::TJ || code == pdfc::op::quote || code == pdfc::op::dquote;
}

bool positions_line(int32_t code)
{
    return code == pdfc::op::Td || code == pdfc::op::TD || code == pdfc::op::Tm || code == pdfc::op::T_star;
}

// Tests only the second matrix component, relative to the sum of the two diagonal ones, so the
// tolerance scales with the text. An unknown matrix counts as upright.
bool upright(const pdft::Run& run)
{
    if (!run.matrix_set)
        return true;
    const double sum = std::fabs(run.matrix[0]) + std::fabs(run.matrix[3]);
    return std::fabs(run.matrix[1]) <= (sum == 0 ? 1e-6 : sum * 1e-6);
}

// Length of the transformed x unit vector, which turns a glyph advance into a page distance.
// Unknown or collapsed matrices give 1, so the result is never zero.
double scale_of(const pdft::Run& run)
{
    if (!run.matrix_set)
        return 1;
    const double e = std::hypot(run.matrix[0], run.matrix[1]);
    return e <= 1e-12 ? 1 : e;
}

// Glyphs without text count as blank too, so undecodable ones add no ink to the overlap tests.
bool blank(const pdft::RunGlyph& g)
{
    return g.text.empty() || g.text == " ";
}

// Tuples compare by operator, then element, then byte, so `begin <= p < end` selects a span across
// several strings. With begin (5,2,3), a glyph at (5,3,0) is inside although its byte offset is
// smaller.
Pos pos_of(const pdft::Run& run, const pdft::RunGlyph& g)
{
    return {run.op, g.element, g.byte_offset};
}

// A line-positioning operator strictly between two operators.
bool positioned_between(const std::vector<Op>& ops, int32_t a, int32_t b)
{
    for (int32_t i = a + 1; i < b && i < static_cast<int32_t>(ops.size()); ++i)
        if (positions_line(ops[static_cast<size_t>(i)].code))
            return true;
    return false;
}

// Whether growing the span's runs by r makes their own words print over
// each other (each run placed on its own grows from its own start).
bool selection_overlaps(const std::vector<Op>& ops, const std::vector<const pdft::Run*>& runs, double r)
{
    // A single run grows from its own start and has no neighbour in the span to hit.
    if (runs.size() < 2)
        return false;
    bool valid = false;
    int32_t prev_op = -1;
    double prev_y = 0, c = 0, b = 0;
    bool have_prev_y = false;
    for (const pdft::Run* run : runs) {
        // A run that cannot be measured breaks the chain, so the next run is not compared with a
        // stale end.
        if (!run || !upright(*run) || run->glyphs.empty()) {
            valid = false;
            continue;
        }
        const double e = scale_of(*run);
        const double f = run->glyphs.front().x, y = run->glyphs.front().y;
        // f and h are the run's start and furthest pen edge; m and l are the left and right limits
        // of its visible glyphs, so leading and trailing spaces do not count as collisions.
        double h = f, l = -INFINITY, m = INFINITY;
        bool ink = false;
        for (const pdft::RunGlyph& g : run->glyphs) {
            const double edge = g.x + g.advance * e;
            h = std::max(h, edge);
            if (!blank(g)) {
                ink = true;
                l = std::max(l, edge);
                m = std::min(m, g.x);
            }
        }
        const bool same_line = have_prev_y && std::fabs(y - prev_y) <= 0.5;
        // A run has its own start when the chain is broken, the baseline differs by more than 0.5,
        // or a positioning operator lies in between. Otherwise it continues from the pen and is
        // pushed along by the growth before it.
        const bool own = !valid || run->op <= prev_op || !same_line || positioned_between(ops, prev_op, run->op);
        // b is the grown ink end of the previous run. With r = 1.5, a word inked from 100 to 140
        // ends at 160; if the next one is placed at 150 and starts with ink, 160 > 150.5 reports a
        // collision.
        if (own && same_line && valid && ink && b > f + (m - f) * r + 0.5)
            return true;
        // A continuing run is anchored at c, the predicted pen end of the grown text so far, not
        // at its old position.
        const double anchor = own ? f : c;
        c = anchor + (h - f) * r;
        b = ink ? anchor + (l - f) * r : c;
        valid = true;
        prev_op = run->op;
        prev_y = y;
        have_prev_y = true;
    }
    return false;
}

// Whether the span grown by r reaches text after it on its baseline.
bool following_overlaps(const pdft::PageText& text, const std::vector<const pdft::Run*>& runs, Pos begin, Pos end,
                        double r)
{
    bool any = false;
    double y0 = 0, l = INFINITY, h = -INFINITY;
    for (const pdft::Run* run : runs) {
        // An unmeasurable run gives up the whole test with "no overlap", unlike
        // selection_overlaps, which skips just that run.
        if (!run || !upright(*run))
            return false;
        const double e = scale_of(*run);
        for (const pdft::RunGlyph& g : run->glyphs) {
            const Pos p = pos_of(*run, g);
            if (p < begin || !(p < end))
                continue;
            // A span over two baselines has no single right edge to extend, so it is not judged.
            if (any && std::fabs(g.y - y0) > 0.5)
                return false;
            if (!any)
                y0 = g.y;
            any = true;
            l = std::min(l, g.x);
            h = std::max(h, g.x + g.advance * e);
        }
    }
    if (!any)
        return false;
    // The span grows from its left edge l. From 100 to 200 with r = 1.2, the zone checked runs
    // from 199.5 to 219.5, so a glyph starting at 210 is a collision; the 0.5 slack absorbs
    // rounding at both ends.
    const double old_end = h - 0.5, new_end = l + (h - l) * r - 0.5;
    for (const pdft::TextObject& o : text.objects) {
        if (o.in_form)
            continue;
        for (const pdft::Run& run : o.runs) {
            if (!upright(run))
                continue;
            // Only glyphs at or past `end` in content order are considered, which keeps the
            // selected glyphs from colliding with themselves.
            for (const pdft::RunGlyph& g : run.glyphs)
                if (!blank(g) && std::fabs(g.y - y0) <= 0.5 && !(pos_of(run, g) < end) && g.x >= old_end &&
                    g.x < new_end)
                    return true;
        }
    }
    return false;
}

// `count` is the number of operands the operator takes; callers compare it with the component list
// before writing a line. A null result means a colour kind that has no plain fill operator here.
const char* paint_operator(colr::ColorKind kind, size_t& count)
{
    switch (kind) {
    case colr::ColorKind::DeviceGray:
        count = 1;
        return "g";
    case colr::ColorKind::DeviceRGB:
        count = 3;
        return "rg";
    case colr::ColorKind::DeviceCMYK:
        count = 4;
        return "k";
    default:
        count = 0;
        return nullptr;
    }
}

std::string colour_line(const std::vector<double>& components, const char* op)
{
    std::string s;
    // Adding 0.0 turns a negative zero into a positive one, so no minus sign can reach the output
    // for it.
    for (const double v : components)
        s += pdfc::format_number(v + 0.0) + " ";
    return s + op + "\n";
}

}  // namespace

// Apart from embedding a face, everything before verify_and_commit only reads the page and builds
// strings, so the order of the checks decides which refusal the caller sees. Checks that protect
// later indexing, such as the operator range and the string elements, must stay ahead of the code
// that relies on them.
WbResult restyle_text(pdfm::Doc& doc, int32_t row, const std::string& key, const TextRestyle& req)
{
    if (!req.set_size && !req.set_fill && !req.set_face)
        return refusal(WbKind::text_range_invalid, "restyle names nothing to set");
    Prepared page;
    WbResult result;
    if (!find_object(doc, row, key, page, result))
        return result;
    const pdfc::CObj& object = page.object();
    const int32_t target = page.found;
    if (object.kind != pdfc::kind::Text)
        return refusal(WbKind::not_text, std::string(pdfc::cobj_kind_name(object.kind)) + " is not a Text object");
    const int32_t first_op = req.first_op;
    // A negative last op or element means the same as the first, so a request naming only the
    // first ones addresses a single string.
    const int32_t last_op = req.last_op < 0 ? req.first_op : req.last_op;
    const int32_t first_el = req.first_element;
    const int32_t last_el = req.last_element < 0 ? req.first_element : req.last_element;
    if (first_op < object.first || first_op >= object.end || last_op < first_op || last_op >= object.end)
        return refusal(WbKind::text_range_invalid, "the span's show ops are not inside the Text object's range");
    const std::vector<Op>& ops = page.ops();
    // The boundary operators are cut into pieces and written again, so they need a simple form.
    // Operators strictly between them are copied whole unless the face changes, which is why ' and
    // " are tolerated there.
    for (const int32_t i : {first_op, last_op}) {
        const int32_t code = ops[static_cast<size_t>(i)].code;
        if (code == pdfc::op::quote || code == pdfc::op::dquote)
            return refusal(WbKind::text_unsupported, "'/\" show ops cannot be split (they reposition the line) \u2014 "
                                                     "the span must start and end on a Tj/TJ");
        if (code != pdfc::op::Tj && code != pdfc::op::TJ)
            return refusal(WbKind::text_range_invalid, "the span's boundary op is not a Tj/TJ op");
    }
    const bool sets_font = req.set_size || req.set_face;
    // The span gets one state change in front and one restore behind, so nothing inside may alter
    // the same state or undo it. A gs counts as a font change because an ExtGState dictionary can
    // carry a Font entry.
    for (int32_t i = first_op + 1; i < last_op; ++i) {
        const Op& op = ops[static_cast<size_t>(i)];
        const int32_t code = op.code;
        if (code == pdfc::op::q || code == pdfc::op::Q)
            return refusal(WbKind::text_unsupported, "q/Q inside the span would restore state past the restyle bracket");
        if (sets_font && (code == pdfc::op::Tf || code == pdfc::op::gs))
            return refusal(WbKind::text_unsupported,
                           "the selection crosses a font change (interior Tf/gs) \u2014 restyle each run separately");
        // A face change re-spells each interior operator and replaces the measured width with one
        // compensation number, which works only while the pen moves through Tj and TJ alone.
        if (req.set_face && code != pdfc::op::Tj && code != pdfc::op::TJ)
            return refusal(WbKind::text_unsupported, "the selection crosses an op that moves the pen \u2014 change the "
                                                     "font of one line segment at a time");
        if (code == pdfc::op::Tr && !op.operands.empty() && op.operands.back().is_number() &&
            op.operands.back().number >= 4)
            return refusal(WbKind::text_unsupported,
                           "render mode 4-7 inside the span (text arms a clip later content inherits)");
        if (req.set_fill && (code == pdfc::op::cs || code == pdfc::op::sc || code == pdfc::op::scn ||
                             code == pdfc::op::g || code == pdfc::op::rg || code == pdfc::op::k))
            return refusal(WbKind::text_unsupported,
                           "the selection crosses a fill-colour change \u2014 recolour each run separately");
    }

    // Runs are tied to operators through Run::op, so the extraction has to come from the same
    // segmentation as `ops`.
    const pdft::PageText text = pdft::extract_page_runs(doc, row, &page.segmentation);
    const pdft::TextObject* holder = nullptr;
    for (const pdft::TextObject& o : text.objects) {
        if (o.in_form)
            continue;
        for (const pdft::Run& r : o.runs)
            if (r.op == first_op)
                holder = &o;
        if (holder)
            break;
    }
    if (!holder)
        return refusal(WbKind::text_range_invalid, "show op yielded no extracted run (undecoded text)");
    std::vector<const pdft::Run*> runs;
    // Each show operator of the span needs its run, because the uniformity and overlap checks
    // below would otherwise miss part of the text.
    for (int32_t i = first_op; i <= last_op; ++i) {
        if (!is_show(ops[static_cast<size_t>(i)].code))
            continue;
        const pdft::Run* found = nullptr;
        for (const pdft::Run& r : holder->runs)
            if (r.op == i) {
                found = &r;
                break;
            }
        if (!found)
            return refusal(WbKind::text_range_invalid, "a show op of the span yielded no extracted run (undecoded text)");
        runs.push_back(found);
    }
    // The first run stands for the whole span: its font, size and fill are what the restore
    // writes, so the loop below demands that the other runs agree on whichever of these is being
    // changed.
    const pdft::Run& ref = *runs.front();
    if (ref.font_name.empty())
        return refusal(WbKind::text_unsupported,
                       "no font resource resolved at the show op \u2014 the Tf state cannot be restored after the span");
    for (const pdft::Run* r : runs) {
        if (r->render_mode > 3)
            return refusal(WbKind::text_unsupported, "render mode 4-7 (text arms a clip later content inherits)");
        if (sets_font && (r->font_name != ref.font_name || std::fabs(r->size - ref.size) > 1e-6))
            return refusal(WbKind::text_unsupported,
                           "the selection spans two font states \u2014 one Tf spelling cannot be true for both");
        if (req.set_fill && (r->fill_kind != ref.fill_kind || r->fill != ref.fill || r->fill_space != ref.fill_space ||
                             r->fill_pattern != ref.fill_pattern))
            return refusal(WbKind::unsupported_paint,
                           "the selection spans two fill colours \u2014 one restore cannot be true for both");
    }
    // Element order matters only within one operator; across two, the end element may well be the
    // smaller number.
    if (first_op == last_op && last_el < first_el)
        return refusal(WbKind::text_range_invalid, "the span's end element precedes its start element");

    // The string element (op, element), or null.
    auto string_at = [&](int32_t i, int32_t element) -> const Operand* {
        const Op& op = ops[static_cast<size_t>(i)];
        if (op.operands.empty())
            return nullptr;
        // A Tj has just element 0. In a TJ the index counts numbers as well as strings, and
        // pointing at a number gives null.
        const Operand& last = op.operands.back();
        if (op.code == pdfc::op::Tj)
            return element == 0 && last.is_string() ? &last : nullptr;
        if (!last.is_array() || element < 0 || static_cast<size_t>(element) >= last.elements.size() ||
            !last.elements[static_cast<size_t>(element)].is_string())
            return nullptr;
        return &last.elements[static_cast<size_t>(element)];
    };
    const Operand* first_str = string_at(first_op, first_el);
    if (!first_str)
        return refusal(WbKind::text_range_invalid, "the span's first show op has no such string element");
    const Operand* last_str = string_at(last_op, last_el);
    if (!last_str)
        return refusal(WbKind::text_range_invalid, "the span's last show op has no such string element");
    const bool one_string = first_op == last_op && first_el == last_el;
    // The start must lie before the end of its string and the end after the start of its string,
    // so both boundary strings contribute at least one byte. In a five-byte string, 2 to 5 selects
    // bytes 2, 3 and 4.
    if (req.start_byte < 0 || static_cast<size_t>(req.start_byte) >= first_str->text.size() || req.end_byte <= 0 ||
        static_cast<size_t>(req.end_byte) > last_str->text.size() || (one_string && req.start_byte >= req.end_byte))
        return refusal(WbKind::text_range_invalid,
                       "restyle span must be a non-empty byte range inside the addressed strings");

    // The same half-open range as glyph positions; end_byte belongs to the last string, not to the
    // first.
    const Pos begin{first_op, first_el, req.start_byte}, end{last_op, last_el, req.end_byte};
    double new_tf = ref.size;
    if (req.set_size) {
        if (!std::isfinite(req.size) || !(req.size > 0))
            return refusal(WbKind::bad_geometry, "text size must be finite and > 0");
        if (!ref.matrix_set)
            return refusal(WbKind::text_unsupported,
                           "the run's text\u2192page matrix is unknown \u2014 the effective size cannot be authored");
        // The requested size is the size on the page, while Tf is multiplied by the run matrix.
        // With a matrix scale of 2, a request for 12 is written as Tf 6.
        const double s0 = std::hypot(ref.matrix[0], ref.matrix[1]);
        if (!std::isfinite(s0) || !(s0 > 1e-9))
            return refusal(WbKind::singular_matrix, "degenerate run matrix \u2014 the effective size has no Tf spelling");
        // One Tf value serves the whole span, so a run at another scale would come out at another
        // page size.
        for (const pdft::Run* r : runs) {
            if (!r->matrix_set)
                return refusal(WbKind::text_unsupported, "a run of the span has no text\u2192page matrix \u2014 the "
                                                         "effective size cannot be authored");
            const double s = std::hypot(r->matrix[0], r->matrix[1]);
            if (!std::isfinite(s) || std::fabs(s - s0) > std::max(s0, 1.0) * 1e-6)
                return refusal(WbKind::text_unsupported, "the selection spans runs at different scales \u2014 one Tf "
                                                         "value cannot be true for all of them");
        }
        new_tf = req.size / s0;
        if (!std::isfinite(new_tf) || !(new_tf > 0))
            return refusal(WbKind::bad_geometry, "authored Tf size is degenerate");
        // Growth factor of the glyphs: a Tf going from 4 to 6 gives 1.5. Only growth is tested,
        // since a smaller size pulls the text back towards its start.
        const double r = new_tf / ref.size;
        if (r > 1.000000001) {
            if (selection_overlaps(ops, runs, r))
                return refusal(WbKind::text_would_overlap,
                               "a bigger size here would make the words of the selection print over each other \u2014 "
                               "this line is justified to the margin with fixed spacing, and a baked page has no "
                               "paragraph model to re-flow it; make the text smaller, or change the size a word at a "
                               "time");
            if (following_overlaps(text, runs, begin, end, r))
                return refusal(WbKind::text_would_overlap,
                               "a bigger size here would print over the text after it on the same line, and a baked "
                               "page has no paragraph model to re-wrap \u2014 put the size change at the end of a "
                               "line, or make the text smaller");
        }
    }

    // Filled by the font embedding and handed on to the commit, so the new resource belongs to the
    // same history step as the text that uses it.
    std::vector<pdfm::Change> changes;
    FaceProgram face;
    // Replacement bytes for each (operator, element), gathered in glyph order. Only selected
    // glyphs are added, so a boundary string gets just its selected part.
    std::map<std::pair<int32_t, int32_t>, std::string> respelled;
    std::string compensation;
    if (req.set_face) {
        if (req.face_key.empty())
            return refusal(WbKind::face_unavailable, "no font was named for the selection");
        if (!embed_face_font(doc, row, page, req.face_key, face, changes, result))
            return result;
        const pdfm::EmbeddedFont& f = face.face.font;
        double old_width = 0, new_width = 0;
        bool any = false;
        for (const pdft::Run* r : runs)
            for (const pdft::RunGlyph& g : r->glyphs) {
                const Pos p = pos_of(*r, g);
                if (p < begin || !(p < end))
                    continue;
                std::vector<uint32_t> cps;
                // Each glyph must map to exactly one character; a ligature that reads back as two
                // letters is refused here.
                if (!decode_utf8(g.text, cps) || cps.size() != 1)
                    return refusal(WbKind::face_unavailable,
                                   "one of the selected characters cannot be read back from the page (the file does "
                                   "not say which letter it is), so it cannot be re-set in another font");
                const int32_t code = winansi_byte(cps[0]);
                if (code < 0)
                    return refusal(WbKind::face_unavailable,
                                   "the selection contains '" + g.text +
                                       "', which is outside the Western (WinAnsi) encoding this lane writes, so the "
                                       "words cannot be re-set in another font");
                if (!pdfm::embedded_font_has_glyph(f, code))
                    return refusal(WbKind::face_unavailable,
                                   "'" + req.face_key + "' has no glyph for '" + g.text + "'");
                respelled[{r->op, g.element}] += static_cast<char>(code);
                any = true;
                // The widths array starts at firstChar, so with firstChar 32 the code 65 reads
                // entry 33. Codes beyond the array count as zero wide.
                const int64_t at = code - f.firstChar;
                const double w = at >= 0 && at < static_cast<int64_t>(f.widths.size())
                                     ? f.widths[static_cast<size_t>(at)]
                                     : 0;
                old_width += g.advance;
                // The PDF advance formula: glyph width at the new size plus character spacing,
                // plus word spacing for code 32, scaled horizontally. A width of 500 at size 12
                // without spacing and at 100 percent adds 6.
                new_width += ((w / 1000) * new_tf + ref.char_spacing + (code == 32 ? ref.word_spacing : 0)) *
                             ref.horizontal_scale / 100;
            }
        if (!any)
            return refusal(WbKind::text_range_invalid, "the selection carries no readable glyph to re-set");
        // The width ratio serves as the growth factor here; equal or narrower text skips the test.
        if (old_width > 1e-9 && new_width - old_width > 1e-9 &&
            following_overlaps(text, runs, begin, end, new_width / old_width))
            return refusal(WbKind::text_would_overlap,
                           "this font sets the selected words WIDER, and here they would print over the text after "
                           "them on the same line \u2014 a baked PDF page has no paragraph model to re-wrap. Try a "
                           "narrower face, a smaller size, or change the font of text that has room to its right");
        // A TJ number moves the pen back by thousandths of the font size, so wider text needs a
        // positive one. Growing from 30 to 33 at size 10 and 100 percent gives 300, which takes
        // back 3. The old size is used because this number is written after the old Tf is
        // restored; anything under 0.5 is dropped.
        const double k = ref.horizontal_scale / 100 * ref.size;
        if (std::fabs(k) > 1e-9) {
            const double n = (new_width - old_width) * 1000 / k;
            if (std::isfinite(n) && std::fabs(n) >= 0.5)
                compensation = "[ " + pdfc::format_number(n) + " ] TJ\n";
        }
    }

    // Built as a pair: whatever `prefix` sets, `restore` must set back, or the text after the span
    // would inherit the new look.
    std::string prefix, restore;
    if (sets_font) {
        prefix += (req.set_face ? face.name : ref.font_name) + " " + pdfc::format_number(new_tf) + " Tf\n";
        restore += ref.font_name + " " + pdfc::format_number(ref.size) + " Tf\n";
    }
    if (req.set_fill) {
        size_t count = 0;
        const char* op = paint_operator(req.fill.kind, count);
        if (!op)
            return refusal(WbKind::unsupported_paint, "text colour is device families only in v1");
        const std::vector<double>& comps = req.fill.components;
        if (comps.size() != count ||
            !std::all_of(comps.begin(), comps.end(), [](double v) { return std::isfinite(v); }))
            return refusal(WbKind::unsupported_paint, "colour component list does not match the device space");
        if (!ref.fill_space.empty() || !ref.fill_pattern.empty())
            return refusal(WbKind::unsupported_paint, "the run's own fill is set through a colour-space resource "
                                                      "\u2014 restoring it after the span has no v1 spelling");
        // Indexed by the run's fill_kind, so the order must stay gray, RGB, CMYK for 0, 1 and 2.
        static const colr::ColorKind kinds[] = {colr::ColorKind::DeviceGray, colr::ColorKind::DeviceRGB,
                                                colr::ColorKind::DeviceCMYK};
        size_t own = 0;
        const char* own_op = ref.fill_kind >= 0 && ref.fill_kind <= 2 ? paint_operator(kinds[ref.fill_kind], own)
                                                                      : nullptr;
        if (!own_op || ref.fill.size() != own)
            return refusal(WbKind::unsupported_paint,
                           "the run's own fill is not a plain device colour \u2014 it cannot be restored after the span");
        prefix += colour_line(comps, op);
        restore += colour_line(ref.fill, own_op);
    }

    // The new text.
    std::string out;
    // Set when a string with bytes has no replacement glyphs. It is tested once the text is built,
    // so the whole step is refused instead of committing with characters missing.
    bool lost = false;
    auto append = [&](const std::string& piece) {
        if (piece.empty())
            return;
        // Separates pieces only where their tokens would run together.
        if (!out.empty() && needs_separator(out, piece))
            out += '\n';
        out += piece;
    };
    // The selected bytes of a string, re-spelled when the face changes.
    auto selected = [&](int32_t op, int32_t element, const std::string& bytes) {
        if (!req.set_face)
            return pdf_literal(bytes);
        const auto it = respelled.find({op, element});
        if (it == respelled.end()) {
            if (!bytes.empty())
                lost = true;
            return pdf_literal("");
        }
        return pdf_literal(it->second);
    };
    auto array_of = [&](int32_t i) -> const Operand* {
        // Null for a Tj, which the branches below use to tell the two forms apart.
        const Op& op = ops[static_cast<size_t>(i)];
        return op.code == pdfc::op::TJ ? &op.operands.back() : nullptr;
    };
    auto element_text = [&](int32_t i, size_t e) {
        const Operand& el = array_of(i)->elements[e];
        // Numbers, and strings that keep their font, are copied in their original spelling; only
        // strings under a new face are written anew.
        if (req.set_face && el.is_string())
            return selected(i, static_cast<int32_t>(e), el.text);
        return std::string(el.source());
    };

    const std::string& fs = first_str->text;
    const std::string& ls = last_str->text;
    // The bytes outside the selection in the boundary strings. For "Hello World" with bytes 6 to
    // 11 selected, the lead is "Hello " and the trail is empty, so no trailing show operator is
    // written.
    const std::string lead = fs.substr(0, static_cast<size_t>(req.start_byte));
    const std::string trail = ls.substr(static_cast<size_t>(req.end_byte));
    // Elements before the first selected one are shown ahead of the state change, kerning numbers
    // included, so the pen reaches the selection where it did before.
    if (const Operand* a = array_of(first_op)) {
        std::vector<std::string> tokens;
        for (int32_t e = 0; e < first_el; ++e)
            tokens.emplace_back(a->elements[static_cast<size_t>(e)].source());
        if (!lead.empty())
            tokens.push_back(pdf_literal(lead));
        if (!tokens.empty())
            append(tj_array_line(tokens));
    } else if (!lead.empty()) {
        append(pdf_literal(lead) + " Tj\n");
    }
    append(prefix);
    // Three shapes follow: part of one string, several elements of one TJ, or several operators.
    // The first needs no array and becomes a plain Tj.
    if (one_string) {
        append(selected(first_op, first_el,
                        fs.substr(static_cast<size_t>(req.start_byte),
                                  static_cast<size_t>(req.end_byte - req.start_byte))) +
               " Tj\n");
    } else if (first_op == last_op) {
        std::vector<std::string> tokens{selected(first_op, first_el, fs.substr(static_cast<size_t>(req.start_byte)))};
        // The kerning numbers between the boundary strings stay in place, so the spacing inside
        // the selection is kept.
        for (int32_t e = first_el + 1; e < last_el; ++e)
            tokens.push_back(element_text(first_op, static_cast<size_t>(e)));
        tokens.push_back(selected(last_op, last_el, ls.substr(0, static_cast<size_t>(req.end_byte))));
        append(tj_array_line(tokens));
    } else {
        const std::string head = selected(first_op, first_el, fs.substr(static_cast<size_t>(req.start_byte)));
        if (const Operand* a = array_of(first_op)) {
            std::vector<std::string> tokens{head};
            // The first operator is selected from the start byte to its end, so all its remaining
            // elements belong to the span.
            for (size_t e = static_cast<size_t>(first_el) + 1; e < a->elements.size(); ++e)
                tokens.push_back(element_text(first_op, e));
            append(tj_array_line(tokens));
        } else {
            append(head + " Tj\n");
        }
        for (int32_t i = first_op + 1; i < last_op; ++i) {
            const Op& op = ops[static_cast<size_t>(i)];
            // Without a new face the bytes are still valid, so interior operators, line moves
            // included, are copied exactly.
            if (!req.set_face) {
                append(std::string(op.span()) + "\n");
            } else if (const Operand* a = array_of(i)) {
                std::vector<std::string> tokens;
                for (size_t e = 0; e < a->elements.size(); ++e)
                    tokens.push_back(element_text(i, e));
                append(tj_array_line(tokens));
            } else if (!op.operands.empty() && op.operands.back().is_string()) {
                append(selected(i, 0, op.operands.back().text) + " Tj\n");
            } else {
                append(std::string(op.span()) + "\n");
            }
        }
        const std::string tail = selected(last_op, last_el, ls.substr(0, static_cast<size_t>(req.end_byte)));
        if (array_of(last_op)) {
            std::vector<std::string> tokens;
            for (int32_t e = 0; e < last_el; ++e)
                tokens.push_back(element_text(last_op, static_cast<size_t>(e)));
            tokens.push_back(tail);
            append(tj_array_line(tokens));
        } else {
            append(tail + " Tj\n");
        }
    }
    // The order matters: the compensation number was computed for the old font size, and the trail
    // must be shown in the old state from the corrected pen position.
    append(restore);
    append(compensation);
    if (const Operand* a = array_of(last_op)) {
        std::vector<std::string> tokens;
        if (!trail.empty())
            tokens.push_back(pdf_literal(trail));
        // Elements after the last selected one keep their source spelling, since they are shown
        // again in their original font.
        for (size_t e = static_cast<size_t>(last_el) + 1; e < a->elements.size(); ++e)
            tokens.emplace_back(a->elements[e].source());
        if (!tokens.empty())
            append(tj_array_line(tokens));
    } else if (!trail.empty()) {
        append(pdf_literal(trail) + " Tj\n");
    }
    if (first_op > 0 && needs_separator(ops[static_cast<size_t>(first_op - 1)].span(), out))
        out.insert(0, "\n");
    if (lost)
        return refusal(WbKind::verify_failed, "part of the selection could not be re-spelled in the new font \u2014 "
                                              "the step was abandoned rather than drop the text");
    std::vector<Op> authored;
    // State change, shown text and restore make at least three operators, so one or none means the
    // text did not tokenise as intended.
    if (!parse_ops(out, authored) || authored.size() <= 1)
        return refusal(WbKind::verify_failed, "authored restyle did not parse");

    // Operator indices shift once the text is replaced, so the object is found again by its rank
    // among the selectable objects, which the edit is expected to leave alone.
    const int32_t ordinal = selectable_before(page.segmentation, target);
    const pdfc::GStateSnapshot state = object.state;
    Verifier verify = [&](const pdfc::ContentList& list, const pdfc::Segmentation& seg, WbResult* r) {
        const int32_t at = nth_selectable(seg, ordinal);
        if (at < 0 || seg.objects[static_cast<size_t>(at)].kind != pdfc::kind::Text) {
            *r = refusal(WbKind::verify_failed, "target did not re-segment as the same Text");
            return false;
        }
        if (!same_state(page.ops(), page.segmentation, state, list.ops, seg, seg.objects[static_cast<size_t>(at)].state)) {
            *r = refusal(WbKind::gstate_mismatch, "restyle would change the target's resolved state");
            return false;
        }
        return true;
    };
    // A face change takes the label even when size or colour change along with it.
    const char* label = req.set_face                  ? "Set Text Font"
                        : req.set_size && req.set_fill ? "Set Text Style"
                        : req.set_size                 ? "Set Text Size"
                                                       : "Set Text Color";
    // The end index is exclusive, so last_op + 1 replaces the last show operator too; its
    // unselected part has already been written into the new operators.
    result = verify_and_commit(doc, row, page, first_op, last_op + 1, std::move(authored), label, verify, target,
                               changes);
    if (result.ok && req.set_face)
        result.aux_name = face.name;
    return result;
}

}  // namespace pdfw
