/*
 * Replaces a byte range of shown text in a page's content stream. replace_text validates the
 * request and the run's font, then takes one of three roads: rewriting a single string,
 * replace_text_span when the range crosses strings or show operators, or replace_with_substitute
 * when the font lacks a character. Each road computes the width change in thousandths of the font
 * size, decides from glyph positions whether to cancel it, refuses if the result would print over
 * fixed text, and commits through a verifier that looks for the same text object in the same
 * graphics state.
 */
#include "pdf/edit/replace_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/edit/text_bytes.h"
#include "pdf/edit/text_faces.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"
#include "pdf/text/page_runs.h"
#include "pdf/text/text_font.h"

namespace pdfw {

namespace {

using pdfc::Op;
using pdfc::Operand;

// A glyph position in content order: operator, TJ element, byte.
struct Pos {
    // The order is lexicographic, so {5, 0, 9} comes before {5, 1, 0}: a later element outranks
    // any byte offset in an earlier one. A Tj uses element 0.
    int32_t op = 0, element = 0, byte = 0;
    auto tie() const { return std::tie(op, element, byte); }
    bool operator<(const Pos& o) const { return tie() < o.tie(); }
    bool operator>=(const Pos& o) const { return !(*this < o); }
};

// The quote operators count because they step to the next line before showing their string. Text
// after any of these codes is placed independently of the width before it.
bool moves_line(int32_t code)
{
    return code == pdfc::op::Td || code == pdfc::op::TD || code == pdfc::op::Tm || code == pdfc::op::T_star ||
           code == pdfc::op::quote || code == pdfc::op::dquote;
}

// True when the baseline does not rise beyond rounding: for a matrix of 12 0 0 12 the second entry
// may reach 2.4e-5. A slant, which sits in the third entry, still passes. For rotated runs the
// line tests below return false, so no compensation is applied to them.
bool horizontal(const pdft::Run& run)
{
    if (!run.matrix_set)
        return true;
    const auto& m = run.matrix;
    const double sum = std::fabs(m[0]) + std::fabs(m[3]);
    return std::fabs(m[1]) <= (sum == 0 ? 1e-6 : 1e-6 * sum);
}

// Factor from the run's text space to page lengths along the baseline, read from the matrix's
// first row; 2 0 0 2 gives 2. A missing or collapsed matrix gives 1.
double row_scale(const pdft::Run& run)
{
    if (!run.matrix_set)
        return 1;
    const double s = std::hypot(run.matrix[0], run.matrix[1]);
    return s <= 1e-12 ? 1 : s;
}

// No line-moving operator in (from, to].
bool no_line_move(const std::vector<Op>& ops, int32_t from, int32_t to)
{
    // The start is excluded and the end included, because a quote operator at the end position
    // moves the line before its own glyphs appear. An end at or before the start gives true.
    for (int32_t i = from + 1; i <= to && i < static_cast<int32_t>(ops.size()); ++i)
        if (moves_line(ops[static_cast<size_t>(i)].code))
            return false;
    return true;
}

// Runs inside form objects are skipped, so only the page's own operators can match. The pointer
// reaches into text and is valid only as long as text lives; null means the operator yielded no
// run.
const pdft::Run* run_of(const pdft::PageText& text, int32_t op)
{
    for (const pdft::TextObject& o : text.objects)
        if (!o.in_form)
            for (const pdft::Run& r : o.runs)
                if (r.op == op)
                    return &r;
    return nullptr;
}

std::string u_plus(uint32_t cp)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// Tells whether a width change at the range's end would push other text along. It looks at later
// strings of the same array, then at bytes left in the same string, then at later show operators
// of this object up to the first line move.
bool text_follows_span(const std::vector<Op>& ops, const pdfc::CObj& object, const Operand* array, Pos at,
                       size_t string_length)
{
    if (array)
        for (size_t i = static_cast<size_t>(at.element) + 1; i < array->elements.size(); ++i)
            if (array->elements[i].is_string())
                return true;
    if (static_cast<size_t>(at.byte) < string_length)
        return true;
    for (int32_t i = at.op + 1; i < object.end && i < static_cast<int32_t>(ops.size()); ++i) {
        const int32_t code = ops[static_cast<size_t>(i)].code;
        if (code == pdfc::op::Tj || code == pdfc::op::TJ)
            return true;
        if (moves_line(code))
            return false;
    }
    return false;
}

// Infers justification from geometry. Glyphs are grouped into lines by baseline, and the span's
// line counts as justified when another line shares both its left and right edge within 0.5: lines
// from 72 to 540 and from 72.2 to 539.7 are partners. A line without a partner is not justified.
bool line_is_justified(const std::vector<Op>& ops, const pdft::PageText& text, const pdft::Run& run, Pos at)
{
    if (run.glyphs.empty() || !horizontal(run))
        return false;
    struct Line {
        double y;
        double left = std::numeric_limits<double>::infinity();
        double right = -std::numeric_limits<double>::infinity();
        Pos rightmost{};
    };
    std::vector<Line> lines;
    auto line_at = [&](double y) -> Line* {
        for (Line& l : lines)
            if (std::fabs(l.y - y) <= 0.5)
                return &l;
        return nullptr;
    };
    for (const pdft::TextObject& o : text.objects) {
        if (o.in_form)
            continue;
        for (const pdft::Run& r : o.runs) {
            if (!horizontal(r))
                continue;
            const double s = row_scale(r);
            for (const pdft::RunGlyph& g : r.glyphs) {
                // Spaces are left out so that a trailing blank does not push the right edge past
                // that of a partner line.
                if (g.text == " ")
                    continue;
                Line* l = line_at(g.y);
                if (!l) {
                    lines.push_back(Line{g.y});
                    l = &lines.back();
                }
                l->left = std::min(l->left, g.x);
                const double edge = g.x + g.advance * s;
                if (edge > l->right) {
                    l->right = edge;
                    l->rightmost = Pos{r.op, g.element, g.byte_offset};
                }
            }
        }
    }
    const Line* span = line_at(run.glyphs.front().y);
    // If the rightmost glyph lies before the range's end, the right edge is not made by text that
    // follows the edit, and compensation after the edit could not hold it.
    if (!span || span->rightmost < at)
        return false;
    bool partner = false;
    for (const Line& l : lines)
        if (std::fabs(l.y - span->y) > 0.5 && std::fabs(l.left - span->left) <= 0.5 &&
            std::fabs(l.right - span->right) <= 0.5)
            partner = true;
    // The right edge must also hang on the same pen: after a line move the rightmost glyph is
    // placed on its own and stays put without help.
    return partner && no_line_move(ops, at.op, span->rightmost.op);
}

// Catches a word continued by separately placed text. In content order on this baseline it takes
// the last glyph that moves with the edit and the one after it, which a line move fixes in place.
// If neither is a space, as when wor and ld are shown around a Td, a shift would open a gap or an
// overlap inside the word.
bool span_abuts_fixed_text(const std::vector<Op>& ops, const pdft::PageText& text, const pdft::Run& run, Pos at)
{
    if (run.glyphs.empty() || !horizontal(run))
        return false;
    const double y = run.glyphs.front().y;
    struct G {
        Pos pos;
        bool space;
    };
    std::vector<G> glyphs;
    for (const pdft::TextObject& o : text.objects) {
        if (o.in_form)
            continue;
        for (const pdft::Run& r : o.runs)
            if (horizontal(r))
                for (const pdft::RunGlyph& g : r.glyphs)
                    if (std::fabs(g.y - y) <= 0.5)
                        glyphs.push_back(G{Pos{r.op, g.element, g.byte_offset}, g.text == " "});
    }
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const G& a, const G& b) { return a.pos < b.pos; });
    int64_t last = -1;
    // As positions grow, no_line_move can only turn from true to false, so the moving glyphs are
    // contiguous and the last hit ends them.
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i].pos >= at && no_line_move(ops, at.op, glyphs[i].pos.op))
            last = static_cast<int64_t>(i);
    if (last < 0 || static_cast<size_t>(last) + 1 >= glyphs.size())
        return false;
    return !glyphs[static_cast<size_t>(last)].space && !glyphs[static_cast<size_t>(last) + 1].space;
}

// Typing that widens the text by `dx` (page space) at `at`. Without a kern
// it moves what follows in its own string and show operators up to the next
// line move, while text placed on its own after that (by Td, Tm, T*) stays;
// with a kern after the new text (`pen_kept`) nothing after it moves. True
// when the new or the moved glyphs would reach glyphs that stay, on the same
// line: they would print over them (blanks may be covered).
bool typed_text_overprints(const std::vector<Op>& ops, const pdft::PageText& text, const pdft::Run& run, Pos at,
                           double dx, bool pen_kept)
{
    if (!(dx > 1e-9) || run.glyphs.empty() || !horizontal(run))
        return false;
    const double y = run.glyphs.front().y;
    // Where the widened text ends before it widens: the end of what moves,
    // or (the pen kept) where the glyphs after the range begin.
    double end = pen_kept ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    std::vector<double> staying;
    for (const pdft::TextObject& o : text.objects) {
        if (o.in_form)
            continue;
        for (const pdft::Run& r : o.runs) {
            if (!horizontal(r))
                continue;
            const double s = row_scale(r);
            for (const pdft::RunGlyph& g : r.glyphs) {
                if (std::fabs(g.y - y) > 0.5)
                    continue;
                const Pos p{r.op, g.element, g.byte_offset};
                const bool blank = g.text.empty() || g.text == " ";
                // With the pen kept, the limit is the first glyph after the range. If that is a
                // space at 200 and the next word starts at 206, growth of 4 fits into the blank,
                // while growth of 8 reaches the word and is reported.
                if (pen_kept) {
                    if (p < at)
                        continue;
                    end = std::min(end, g.x);
                    if (!blank)
                        staying.push_back(g.x);
                } else if (p < at) {
                    if (r.op == at.op)
                        end = std::max(end, g.x + g.advance * s);
                } else if (no_line_move(ops, at.op, p.op)) {
                    end = std::max(end, g.x + g.advance * s);
                } else if (!blank) {
                    staying.push_back(g.x);
                }
            }
        }
    }
    if (!std::isfinite(end))
        return false;
    // A fixed glyph is hit if it starts inside the newly covered stretch. With end 300 and dx 12,
    // a glyph at 305 is hit and one at 312 is not; one at 290 already lay behind the end and is
    // ignored.
    for (const double x : staying)
        if (x >= end - 0.5 && x < end + dx - 0.5)
            return true;
    return false;
}

// The page-space width of X thousandths of the run's text space.
double page_width_of(const pdft::Run& run, double X)
{
    // Horizontal scale is a percentage: X of 500 at size 12, scale 100 and a row scale of 1 is 6
    // units on the page.
    return X / 1000 * run.size * run.horizontal_scale / 100 * row_scale(run);
}

const char* const kOverprintReason =
    "the typed text would print over the text after it on the same line, which is placed on its own — a baked page "
    "has no paragraph model to re-wrap; type at the end of the line, or in place of text as wide";

// Zero stands for a font without a space. Callers test for it before spreading compensation over
// spaces, so a font whose space sits at code 0 gets a single kern instead.
int32_t space_code_of(const pdft::TextFont& font)
{
    const auto it = font.code_for_unicode.find(0x20);
    return it == font.code_for_unicode.end() ? 0 : static_cast<int32_t>(it->second);
}

// Spaces after the last other byte are not counted, since widening them would not move visible
// text. For a b c with two trailing spaces the result is 2; leading spaces count, and an empty or
// all-space line gives 0.
int32_t interior_space_count(const std::string& line, int32_t code)
{
    const size_t last = line.find_last_not_of(static_cast<char>(code));
    if (last == std::string::npos)
        return 0;
    return static_cast<int32_t>(std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(last),
                                           static_cast<char>(code)));
}

// Divides X evenly over n spaces and accepts only if each space stays between a quarter and four
// times its own width. TJ subtracts its numbers from the pen, so a positive x narrows. With w 250,
// no extra spacing and n 4, X of 600 gives x 150 and a space of 100, above the floor of 62.5; X of
// 900 leaves 25 and is rejected. x may be written even when the result is false.
bool per_space_adjustment(const pdft::TextFont& font, const pdft::Run& run, int32_t code, int32_t n, double X,
                          double& x)
{
    if (code == 0 || n <= 0)
        return false;
    const double w = font.widths[static_cast<size_t>(code)];
    if (!(w > 0))
        return false;
    x = X / n;
    const double d = run.size == 0 ? 0 : (run.char_spacing + run.word_spacing) * 1000 / run.size;
    const double e = w + d - x;
    return e >= 0.25 * w && e <= 4 * w;
}

// Literals split after each space code while adjustments remain, each split
// followed by the adjustment.
void split_at_spaces(const std::string& bytes, int32_t code, int32_t& remaining, const std::string& x,
                     std::vector<std::string>& tokens)
{
    // The counter belongs to the caller and runs on across strings, so the adjustments over a
    // whole line add up to the intended number. With a b c, two remaining and x of 50, the tokens
    // are (a ), 50, (b ), 50, (c). Once the counter is spent, later spaces stay inside their
    // literal.
    std::string pending;
    for (const char c : bytes) {
        pending += c;
        if (static_cast<unsigned char>(c) == static_cast<uint32_t>(code) && remaining > 0) {
            tokens.push_back(pdf_literal(pending));
            tokens.push_back(x);
            pending.clear();
            --remaining;
        }
    }
    if (!pending.empty())
        tokens.push_back(pdf_literal(pending));
}

// Where the operand's source text lies inside the operator's; npos when not.
size_t find_operand_raw(const Op& op, const Operand& operand)
{
    const std::string_view span = op.span();
    const std::string_view src = operand.source();
    if (src.empty())
        return std::string_view::npos;
    // The pointers settle the offset exactly when the operand views the operator's own buffer;
    // otherwise the first textual match is taken.
    if (src.data() >= span.data() && src.data() + src.size() <= span.data() + span.size())
        return static_cast<size_t>(src.data() - span.data());
    return span.find(src);
}

// What the verifier must remember of the target from before the edit. The rank among selectable
// objects still identifies it after operator indices have shifted.
struct Captured {
    int32_t ordinal = 0;
    pdfc::GStateSnapshot state;
};

// Builds the check for the candidate content: the object at the same rank must still be text and
// have the same state. The closure keeps pointers into page and the bare state_reason pointer, so
// both must outlive the verification.
Verifier same_text_verifier(const Prepared& page, int32_t target, const char* state_reason)
{
    Captured c{selectable_before(page.segmentation, target), page.segmentation.objects[static_cast<size_t>(target)].state};
    const std::vector<Op>* old_ops = &page.ops();
    const pdfc::Segmentation* old_seg = &page.segmentation;
    return [c, old_ops, old_seg, state_reason](const pdfc::ContentList& list, const pdfc::Segmentation& seg,
                                               WbResult* r) {
        const int32_t at = nth_selectable(seg, c.ordinal);
        if (at < 0 || seg.objects[static_cast<size_t>(at)].kind != pdfc::kind::Text) {
            *r = refusal(WbKind::verify_failed, "target did not re-segment as the same Text");
            return false;
        }
        if (!same_state(*old_ops, *old_seg, c.state, list.ops, seg, seg.objects[static_cast<size_t>(at)].state)) {
            *r = refusal(WbKind::gstate_mismatch, state_reason);
            return false;
        }
        return true;
    };
}

// The bytes' widths; false when one has none.
bool width_of(const pdft::TextFont& font, const std::string& bytes, double& sum)
{
    sum = 0;
    for (const char c : bytes) {
        const double w = font.widths[static_cast<unsigned char>(c)];
        if (w < 0)
            return false;
        sum += w;
    }
    return true;
}

// Counts byte 32 itself, not the font's space character, because PDF applies word spacing to the
// single-byte code 32 whatever glyph the encoding gives it.
int32_t count_spaces(const std::string& bytes)
{
    return static_cast<int32_t>(std::count(bytes.begin(), bytes.end(), ' '));
}

WbResult replace_with_substitute(pdfm::Doc& doc, int32_t row, const Prepared& page, int32_t target,
                                 const pdft::Run& run, const TextReplace& req, const std::string& str,
                                 const Operand* array, const std::vector<uint32_t>& cps,
                                 const pdft::PageText& text);

// `raw` (an operator's source text) with its last operand replaced by
// `operand`; a Tj becomes TJ when `to_tj`. False when the operand's text or
// the Tj keyword cannot be found.
bool rewrite_operand(const Op& op, const std::string& operand, bool to_tj, std::string& out, WbResult& result)
{
    // Everything around the operand is copied, so the spacing of the source survives. Given (ab)
    // Tj and the operand [(a) 20 (b)], the result is [(a) 20 (b)] TJ. The operator must have at
    // least one operand.
    const std::string_view raw = op.span();
    const Operand& last = op.operands.back();
    const size_t where = find_operand_raw(op, last);
    if (where == std::string_view::npos) {
        result = refusal(WbKind::verify_failed, "internal: operand raw not found inside the op raw");
        return false;
    }
    std::string after(raw.substr(where + last.source().size()));
    if (to_tj && op.code == pdfc::op::Tj) {
        const size_t tj = after.find("Tj");
        if (tj == std::string::npos) {
            result = refusal(WbKind::verify_failed, "internal: Tj operator not found in the op raw");
            return false;
        }
        after[tj + 1] = 'J';
    }
    out = std::string(raw.substr(0, where)) + operand + after;
    return true;
}

// The range crosses string elements or show operators.
WbResult replace_text_span(pdfm::Doc& doc, int32_t row, const Prepared& page, int32_t target, const pdft::Run& run,
                           const TextReplace& req, int32_t end_op, int32_t end_element, const pdft::PageText& text)
{
    const std::vector<Op>& ops = page.ops();
    const pdfc::CObj& object = page.segmentation.objects[static_cast<size_t>(target)];
    const pdft::TextFont& font = *run.font;
    // One width difference is computed for the whole span from one font, size and set of spacings,
    // so every operator in it must share them.
    for (int32_t i = req.show_op; i <= end_op; ++i) {
        const Op& op = ops[static_cast<size_t>(i)];
        if (op.code != pdfc::op::Tj && op.code != pdfc::op::TJ)
            return refusal(WbKind::text_unsupported, "the selection crosses an operator that repositions the line "
                                                     "(Td/Tm/T*), which cannot be re-authored");
        const pdft::Run* r = run_of(text, i);
        if (!r || r->font != run.font || r->size != run.size || r->char_spacing != run.char_spacing ||
            r->word_spacing != run.word_spacing || r->horizontal_scale != run.horizontal_scale)
            return refusal(WbKind::text_unsupported, "the selection crosses a change of font, size or spacing, so "
                                                     "one compensation cannot be truthful");
    }

    // The strings of the span, and the kerns inside it.
    std::vector<const std::string*> pieces;
    // Kerns strictly between the first and last selected elements disappear with the text, so they
    // belong to the old width. Kerns outside the span are written back and must not be counted.
    double K = 0;
    const Pos first{req.show_op, req.element, 0}, last{end_op, end_element, 0};
    for (int32_t i = req.show_op; i <= end_op; ++i) {
        const Op& op = ops[static_cast<size_t>(i)];
        if (op.operands.empty())
            return refusal(WbKind::text_range_invalid, "show op has no operand");
        const Operand& operand = op.operands.back();
        if (op.code == pdfc::op::Tj) {
            if (!operand.is_string())
                return refusal(WbKind::text_range_invalid, "Tj has no string");
            if ((i == req.show_op && req.element != 0) || (i == end_op && end_element != 0))
                return refusal(WbKind::text_range_invalid, "Tj has only element 0");
            pieces.push_back(&operand.text);
            continue;
        }
        if (!operand.is_array())
            return refusal(WbKind::text_range_invalid, "TJ has no array");
        const int64_t n = static_cast<int64_t>(operand.elements.size());
        const int64_t lo = i == req.show_op ? req.element : 0;
        const int64_t hi = i == end_op ? end_element : n - 1;
        if (lo < 0 || hi >= n || lo > hi)
            return refusal(WbKind::text_range_invalid, "TJ element index outside the array");
        for (int64_t e = lo; e <= hi; ++e) {
            const Operand& el = operand.elements[static_cast<size_t>(e)];
            const Pos p{i, static_cast<int32_t>(e), 0};
            if (el.is_string())
                pieces.push_back(&el.text);
            else if (el.is_number()) {
                if (first < p && p < last)
                    K += el.number;
            } else {
                return refusal(WbKind::text_range_invalid, "TJ element is neither a string nor a number");
            }
        }
    }
    if (pieces.empty())
        return refusal(WbKind::text_range_invalid, "the selection names no text");
    const std::string& head_piece = *pieces.front();
    const std::string& tail_piece = *pieces.back();
    // byte_begin indexes the first string and byte_end the last, so the two can be compared with
    // each other only when there is a single piece.
    if (req.byte_begin < 0 || static_cast<size_t>(req.byte_begin) > head_piece.size())
        return refusal(WbKind::text_range_invalid, "byte_begin outside the string");
    if (req.byte_end < 0 || static_cast<size_t>(req.byte_end) > tail_piece.size() ||
        (pieces.size() == 1 && req.byte_end < req.byte_begin))
        return refusal(WbKind::text_range_invalid, "byte_end outside the string");
    std::vector<uint32_t> cps;
    if (!decode_utf8(req.text, cps))
        return refusal(WbKind::text_range_invalid, "replacement is not valid UTF-8");
    std::string fresh;
    for (const uint32_t cp : cps) {
        const auto it = font.code_for_unicode.find(cp);
        if (it == font.code_for_unicode.end())
            return refusal(WbKind::text_unsupported,
                           "the selection's font cannot spell " + u_plus(cp) + " (substitute fonts are out of this road)");
        fresh += static_cast<char>(it->second);
    }
    std::string old;
    if (pieces.size() == 1) {
        old = head_piece.substr(static_cast<size_t>(req.byte_begin),
                                static_cast<size_t>(req.byte_end - req.byte_begin));
    } else {
        old = head_piece.substr(static_cast<size_t>(req.byte_begin));
        for (size_t i = 1; i + 1 < pieces.size(); ++i)
            old += *pieces[i];
        old += tail_piece.substr(0, static_cast<size_t>(req.byte_end));
    }
    double w_old = 0, w_new = 0;
    if (!width_of(font, old, w_old))
        return refusal(WbKind::text_unsupported, "a glyph in the selection has no author width");
    width_of(font, fresh, w_new);
    const double dn = static_cast<double>(fresh.size()) - static_cast<double>(old.size());
    const double ds = count_spaces(fresh) - count_spaces(old);
    // X is how much wider the new text is. A positive TJ number tightens, hence w_old - K for the
    // old layout: 1000 of glyphs with a kern of 50 took 950, so new text of 980 gives X of 30. The
    // last term adds the spacing of glyphs and spaces gained or lost. It divides by the size,
    // which replace_text has already checked is not 0.
    const double X = w_new - (w_old - K) + (dn * run.char_spacing + ds * run.word_spacing) * 1000 / run.size;

    const Op& first_op = ops[static_cast<size_t>(req.show_op)];
    const Op& last_op = ops[static_cast<size_t>(end_op)];
    const Operand* first_array = first_op.code == pdfc::op::TJ ? &first_op.operands.back() : nullptr;
    const Operand* last_array = last_op.code == pdfc::op::TJ ? &last_op.operands.back() : nullptr;
    const Pos at{end_op, end_element, req.byte_end};
    int32_t mode = compensation_none;
    // Compensation needs a changed width, text that follows on the same pen, and either a
    // justified edge or a fixed neighbour to hold. Otherwise the following text simply moves.
    if (std::fabs(X) > 1e-9 && text_follows_span(ops, object, last_array, at, tail_piece.size()) &&
        (line_is_justified(ops, text, run, at) || span_abuts_fixed_text(ops, text, run, at)))
        mode = compensation_kern;
    const std::string head = head_piece.substr(0, static_cast<size_t>(req.byte_begin)) + fresh;
    const std::string tail = tail_piece.substr(static_cast<size_t>(req.byte_end));
    const int32_t space = space_code_of(font);
    int32_t spaces = 0;
    double x = 0;
    if (mode == compensation_kern && space != 0) {
        // Spaces are counted only in strings that are written back here, because no other operator
        // can receive an adjustment.
        std::string line;
        if (first_array)
            for (int32_t i = 0; i < req.element; ++i)
                if (first_array->elements[static_cast<size_t>(i)].is_string())
                    line += first_array->elements[static_cast<size_t>(i)].text;
        line += head + tail;
        if (last_array)
            for (size_t i = static_cast<size_t>(end_element) + 1; i < last_array->elements.size(); ++i)
                if (last_array->elements[i].is_string())
                    line += last_array->elements[i].text;
        const int32_t n = interior_space_count(line, space);
        if (per_space_adjustment(font, run, space, n, X, x)) {
            mode = compensation_spaces;
            spaces = n;
        }
    }

    // Spread adjustments add up to X, so the text after the last of them keeps its place and the
    // test is skipped. The other two modes have to pass it.
    if (mode != compensation_spaces &&
        typed_text_overprints(ops, text, run, at, page_width_of(run, X), mode == compensation_kern))
        return refusal(WbKind::text_would_overlap, kOverprintReason);
    // Adjustments are taken in writing order.
    int32_t remaining = spaces;
    const std::string xs = pdfc::format_number(x);
    // Draws on the shared remaining counter while it lasts. An empty head or tail is still written
    // as a literal, so both end operators of the span survive even when nothing is left in them.
    auto string_tokens = [&](const std::string& bytes, std::vector<std::string>& tokens, bool always) {
        if (mode == compensation_spaces && remaining > 0 && bytes.find(static_cast<char>(space)) != std::string::npos)
            split_at_spaces(bytes, space, remaining, xs, tokens);
        else if (always || !bytes.empty())
            tokens.push_back(pdf_literal(bytes));
    };
    auto kept = [&](const Operand& el, std::vector<std::string>& tokens) {
        if (el.is_string())
            string_tokens(el.text, tokens, true);
        else
            tokens.emplace_back(el.source());
    };

    std::vector<Op> authored;
    WbResult result;
    for (int32_t i = req.show_op; i <= end_op; ++i) {
        const Op& op = ops[static_cast<size_t>(i)];
        std::vector<std::string> tokens;
        if (i == req.show_op) {
            if (first_array)
                for (int32_t e = 0; e < req.element; ++e)
                    kept(first_array->elements[static_cast<size_t>(e)], tokens);
            std::vector<std::string> h;
            string_tokens(head, h, true);
            tokens.insert(tokens.end(), h.begin(), h.end());
            // The kern follows the new text at once and pulls the pen back by X, so the tail and
            // later shows start where they did before.
            if (mode == compensation_kern)
                tokens.push_back(pdfc::format_number(X));
        }
        if (i == end_op) {
            std::vector<std::string> t;
            string_tokens(tail, t, true);
            tokens.insert(tokens.end(), t.begin(), t.end());
            if (last_array)
                for (size_t e = static_cast<size_t>(end_element) + 1; e < last_array->elements.size(); ++e)
                    kept(last_array->elements[e], tokens);
        }
        // Only an operator strictly between the ends gets no tokens. All its text was selected, so
        // it is dropped.
        if (tokens.empty())
            continue;
        std::string raw;
        if (!rewrite_operand(op, "[" + join_tokens(tokens) + "]", true, raw, result))
            return result;
        std::vector<Op> one;
        // Each operator is parsed on its own, so a malformed literal shows up as a wrong count or
        // code before anything is committed.
        if (!parse_ops(raw, one) || one.size() != 1 ||
            (one[0].code != pdfc::op::Tj && one[0].code != pdfc::op::TJ))
            return refusal(WbKind::verify_failed, "authored show op did not parse");
        authored.push_back(std::move(one[0]));
    }
    result = verify_and_commit(doc, row, page, req.show_op, end_op + 1, std::move(authored), "Replace Text",
                               same_text_verifier(page, target, "text rewrite would change the target's state"),
                               target);
    if (result.ok) {
        result.aux_code = mode;
        result.aux_count = mode == compensation_spaces ? spaces : 0;
    }
    return result;
}

}  // namespace

WbResult replace_text(pdfm::Doc& doc, int32_t row, const std::string& key, const TextReplace& req)
{
    Prepared page;
    WbResult result;
    if (!find_object(doc, row, key, page, result))
        return result;
    const pdfc::CObj& object = page.object();
    const int32_t target = page.found;
    if (object.kind != pdfc::kind::Text)
        return refusal(WbKind::not_text, std::string(pdfc::cobj_kind_name(object.kind)) + " is not a Text object");
    if (req.show_op < object.first || req.show_op >= object.end)
        return refusal(WbKind::text_range_invalid, "show_op is not inside the Text object's range");
    const std::vector<Op>& ops = page.ops();
    const Op& op = ops[static_cast<size_t>(req.show_op)];
    if (op.code == pdfc::op::quote || op.code == pdfc::op::dquote)
        return refusal(WbKind::text_unsupported, "'/\" show ops are out of the 7b rewrite (Tj/TJ only)");
    if (op.code != pdfc::op::Tj && op.code != pdfc::op::TJ)
        return refusal(WbKind::text_range_invalid, "show_op is not a Tj/TJ op");

    const pdft::PageText text = pdft::extract_page_runs(doc, row, &page.segmentation);
    const pdft::Run* run = run_of(text, req.show_op);
    if (!run)
        return refusal(WbKind::text_range_invalid, "show op yielded no extracted run (undecoded text)");
    const pdft::TextFont* font = run->font.get();
    const char* cid = "Type0/CID and vertical text editing stay out of P7 v1 (plan: refused by name; CID re-encoding "
                      "is future work)";
    if (!font)
        return refusal(WbKind::text_unsupported, "no font resolved at the show op");
    if (font->kind == pdft::FontKind::type0)
        return refusal(WbKind::text_unsupported, cid);
    if (font->kind == pdft::FontKind::type3)
        return refusal(WbKind::text_unsupported, "Type3 font (rifiutato per nome)");
    if (font->vertical)
        return refusal(WbKind::text_unsupported, cid);
    if (font->kind == pdft::FontKind::other)
        return refusal(WbKind::text_unsupported, "font subtype not decodable");
    // Modes 4 to 7 add glyphs to the clipping path, so changed glyphs would alter how later
    // content is clipped.
    if (run->render_mode >= 4)
        return refusal(WbKind::text_unsupported, "render mode 4-7 (text arms a clip later content inherits)");
    // The rewrite has to know which codes have a glyph and how far each advances. This check and
    // the next accept standard 14 metrics in place of the font's own data.
    if (!font->program_decoded && !font->std14_metrics)
        return refusal(WbKind::text_unsupported,
                       "embedded program has no decodable charset/cmap \u2014 glyph presence cannot be verified");
    if (!font->has_widths && !font->std14_metrics)
        return refusal(WbKind::text_unsupported, "font carries no /Widths \u2014 advances cannot be recomputed");
    if (run->size == 0)
        return refusal(WbKind::text_unsupported, "Tf size is 0");

    // A negative end means the same operator or element as the start. A range that ends elsewhere
    // goes to replace_text_span, so below that call the range lies in one string.
    const int32_t end_op = req.end_op < 0 ? req.show_op : req.end_op;
    const int32_t end_element = req.end_element < 0 ? req.element : req.end_element;
    if (end_op < req.show_op || (end_op == req.show_op && end_element < req.element))
        return refusal(WbKind::text_range_invalid, "the span ends before it begins");
    if (end_op >= object.end)
        return refusal(WbKind::text_range_invalid, "the span ends outside the Text object's range");
    if (end_op != req.show_op || end_element != req.element)
        return replace_text_span(doc, row, page, target, *run, req, end_op, end_element, text);

    const Operand* array = nullptr;
    const Operand* string = nullptr;
    if (op.code == pdfc::op::Tj) {
        if (req.element != 0 || op.operands.empty() || !op.operands.back().is_string())
            return refusal(WbKind::text_range_invalid, "Tj has no such string element");
        string = &op.operands.back();
    } else {
        if (op.operands.empty() || !op.operands.back().is_array())
            return refusal(WbKind::text_range_invalid, "TJ has no array operand");
        array = &op.operands.back();
        if (req.element < 0 || static_cast<size_t>(req.element) >= array->elements.size() ||
            !array->elements[static_cast<size_t>(req.element)].is_string())
            return refusal(WbKind::text_range_invalid, "TJ element is not a string");
        string = &array->elements[static_cast<size_t>(req.element)];
    }
    const std::string& str = string->text;
    if (req.byte_begin < 0 || req.byte_end < req.byte_begin || static_cast<size_t>(req.byte_end) > str.size())
        return refusal(WbKind::text_range_invalid, "byte range outside the string");
    // An empty range with text is an insertion and a filled range without text a deletion; both
    // empty would change nothing.
    if (req.byte_begin == req.byte_end && req.text.empty())
        return refusal(WbKind::text_range_invalid, "empty range and empty replacement");
    std::vector<uint32_t> cps;
    if (!decode_utf8(req.text, cps))
        return refusal(WbKind::text_range_invalid, "replacement is not valid UTF-8");

    // The first character the font cannot spell sends the whole replacement, not just that
    // character, to the substitute road, and what was encoded so far is dropped.
    std::string fresh;
    for (const uint32_t cp : cps) {
        const auto it = font->code_for_unicode.find(cp);
        if (it == font->code_for_unicode.end())
            return replace_with_substitute(doc, row, page, target, *run, req, str, array, cps, text);
        fresh += static_cast<char>(it->second);
    }
    const std::string old = str.substr(static_cast<size_t>(req.byte_begin),
                                       static_cast<size_t>(req.byte_end - req.byte_begin));
    double w_old = 0, w_new = 0;
    if (!width_of(*font, old, w_old))
        return refusal(WbKind::text_unsupported, "an original glyph in the span has no author width");
    width_of(*font, fresh, w_new);
    const double dn = static_cast<double>(fresh.size()) - static_cast<double>(old.size());
    const double ds = count_spaces(fresh) - count_spaces(old);
    // The same measure as in replace_text_span, without inner kerns. Replacing two glyphs of 1000
    // in total by three of 1500, at size 10 with character spacing 0.1, gives 500 plus 10, so X is
    // 510.
    const double X = (w_new - w_old) + (dn * run->char_spacing + ds * run->word_spacing) * 1000 / run->size;

    const Pos at{req.show_op, req.element, req.byte_end};
    int32_t mode = compensation_none;
    if (std::fabs(X) > 1e-9 && text_follows_span(ops, object, array, at, str.size()) &&
        (line_is_justified(ops, text, *run, at) || span_abuts_fixed_text(ops, text, *run, at)))
        mode = compensation_kern;

    const std::string head = str.substr(0, static_cast<size_t>(req.byte_begin)) + fresh;
    const std::string tail = str.substr(static_cast<size_t>(req.byte_end));
    int32_t spaces = 0;
    double x = 0;
    const int32_t space = space_code_of(*font);
    // The single kern is traded for spread adjustments only if the font has a space code and the
    // gaps stay within limits. Strings of the same array take part; other operators on the line
    // are not rewritten and so are not counted.
    if (mode == compensation_kern && space != 0) {
        std::string line;
        if (array)
            for (int32_t i = 0; i < req.element; ++i)
                if (array->elements[static_cast<size_t>(i)].is_string())
                    line += array->elements[static_cast<size_t>(i)].text;
        line += head + tail;
        if (array)
            for (size_t i = static_cast<size_t>(req.element) + 1; i < array->elements.size(); ++i)
                if (array->elements[i].is_string())
                    line += array->elements[i].text;
        const int32_t n = interior_space_count(line, space);
        if (per_space_adjustment(*font, *run, space, n, X, x)) {
            mode = compensation_spaces;
            spaces = n;
        }
    }

    if (mode != compensation_spaces &&
        typed_text_overprints(ops, text, *run, at, page_width_of(*run, X), mode == compensation_kern))
        return refusal(WbKind::text_would_overlap, kOverprintReason);
    // The rebuilt element's tokens.
    std::vector<std::string> element_tokens;
    // Counts down over the edited element first and then over the array's other strings in order;
    // together they take n adjustments.
    int32_t remaining = spaces;
    const std::string xs = pdfc::format_number(x);
    if (mode == compensation_none) {
        element_tokens.push_back(pdf_literal(head + tail));
    } else if (mode == compensation_spaces) {
        split_at_spaces(head + tail, space, remaining, xs, element_tokens);
    } else {
        // Parentheses delimit the strings, so the pieces need no blanks: head ab, X of 30 and tail
        // cd give (ab)30(cd). If both are empty, an empty string goes in front of the number so
        // the operator still holds one.
        std::string kern;
        if (!head.empty())
            kern += pdf_literal(head);
        kern += pdfc::format_number(X);
        if (!tail.empty())
            kern += pdf_literal(tail);
        if (head.empty() && tail.empty())
            kern = "()" + pdfc::format_number(X);
        element_tokens.push_back(kern);
    }

    const std::string_view raw = op.span();
    const Operand& operand = op.operands.back();
    const size_t where = find_operand_raw(op, operand);
    if (where == std::string_view::npos)
        return refusal(WbKind::verify_failed, "internal: operand raw not found inside the op raw");
    const std::string before(raw.substr(0, where));
    std::string after(raw.substr(where + operand.source().size()));

    std::string written;
    if (array) {
        std::vector<std::string> tokens;
        for (size_t i = 0; i < array->elements.size(); ++i) {
            const Operand& e = array->elements[i];
            if (static_cast<int32_t>(i) == req.element)
                tokens.push_back(join_tokens(element_tokens));
            else if (mode == compensation_spaces && e.is_string() && remaining > 0 &&
                     e.text.find(static_cast<char>(space)) != std::string::npos) {
                std::vector<std::string> parts;
                split_at_spaces(e.text, space, remaining, xs, parts);
                tokens.push_back(join_tokens(parts));
            } else {
                // Copied from source so that untouched strings and kerns keep their exact bytes.
                tokens.emplace_back(e.source());
            }
        }
        written = before + "[" + join_tokens(tokens) + "]" + after;
    } else if (mode == compensation_none) {
        written = before + join_tokens(element_tokens) + after;
    } else {
        const size_t tj = after.find("Tj");
        if (tj == std::string::npos)
            return refusal(WbKind::verify_failed, "internal: Tj operator not found in the op raw");
        // Adjustments are legal only inside an array, and only TJ takes an array, so the keyword
        // changes with the operand.
        after[tj + 1] = 'J';
        written = before + "[" + join_tokens(element_tokens) + "]" + after;
    }
    std::vector<Op> authored;
    if (!parse_ops(written, authored) || authored.size() != 1 ||
        (authored[0].code != pdfc::op::Tj && authored[0].code != pdfc::op::TJ))
        return refusal(WbKind::verify_failed, "authored show op did not parse");

    result = verify_and_commit(doc, row, page, req.show_op, req.show_op + 1, std::move(authored), "Replace Text",
                               same_text_verifier(page, target, "text rewrite would change the target's state"),
                               target);
    if (result.ok) {
        result.aux_code = mode;
        result.aux_count = mode == compensation_spaces ? spaces : 0;
    }
    return result;
}

namespace {

// The standard face a substitute is minted in, after the run font's traits.
std::string standard_substitute(const std::string& basefont)
{
    // Times has its own regular and italic names, while the other two families use Oblique and no
    // suffix for regular. A bold italic Courier gives /Courier-BoldOblique, and a family that is
    // neither Times nor Courier ends as Helvetica.
    const FaceTraits t = face_traits(basefont);
    if (t.family == "Times")
        return t.bold && t.italic ? "/Times-BoldItalic" : t.bold ? "/Times-Bold" : t.italic ? "/Times-Italic"
                                                                                             : "/Times-Roman";
    const std::string family = t.family == "Courier" ? "/Courier" : "/Helvetica";
    if (t.bold)
        return family + "-Bold" + (t.italic ? "Oblique" : "");
    return t.italic ? family + "-Oblique" : family;
}

// Splits one show operator into up to three: kept text before, the replacement in another font,
// kept text after. The run's own font is selected again after the replacement, because the tail is
// encoded for it and the verifier demands an unchanged state.
WbResult replace_with_substitute(pdfm::Doc& doc, int32_t row, const Prepared& page, int32_t target,
                                 const pdft::Run& run, const TextReplace& req, const std::string& str,
                                 const Operand* array, const std::vector<uint32_t>& cps,
                                 const pdft::PageText& text)
{
    const std::vector<Op>& ops = page.ops();
    const pdfc::CObj& object = page.segmentation.objects[static_cast<size_t>(target)];
    const Pos at{req.show_op, req.element, req.byte_end};
    const bool follows = text_follows_span(ops, object, array, at, str.size());

    AuthoringFont found, chosen;
    int32_t score = -1;
    // A page font with a score of 7 is used at once. Any other match is held back while a standard
    // face is tried, and serves only if that fails; with no match at all, the failed attempt's
    // result is returned.
    const bool have = find_page_font(doc, row, cps, run.font_name, run.font->basefont, found, &score);
    std::vector<pdfm::Change> changes;
    bool minted = false;
    WbResult result;
    if (have && score == 7) {
        chosen = found;
    } else if (mint_standard_font(doc, row, page, cps, follows,
                                  "run subset misses it and no other page font covers the whole replacement",
                                  standard_substitute(run.font->basefont), chosen, changes, result)) {
        minted = true;
    } else if (have) {
        chosen = found;
        // Drops whatever the failed attempt had gathered, so no half-made font reaches the commit.
        changes.clear();
    } else {
        return result;
    }

    const std::string old = str.substr(static_cast<size_t>(req.byte_begin),
                                       static_cast<size_t>(req.byte_end - req.byte_begin));
    double w_old = 0;
    if (!width_of(*run.font, old, w_old))
        return refusal(WbKind::text_unsupported, "an original glyph in the span has no author width");
    double w_new = 0;
    for (const char c : chosen.encoded)
        w_new += std::max(0.0, chosen.decoder->widths[static_cast<unsigned char>(c)]);
    // A minted face's glyphs go at that face's advances: the run's character
    // spacing, which its own face was laid out with, is set to 0 around them
    // and given back after.
    const bool own_spacing = minted && run.char_spacing != 0;
    const double new_spacing = own_spacing ? 0 : run.char_spacing;
    const double ds = count_spaces(chosen.encoded) - count_spaces(old);
    // Spacing is counted per side because the new glyphs may run without it. With equal widths,
    // four glyphs on each side, no spaces, spacing 0.2, size 10 and a minted face, the term is
    // -0.8 * 100, so M is -80 and the new text is narrower.
    const double M = (w_new - w_old) +
                     (static_cast<double>(chosen.encoded.size()) * new_spacing -
                      static_cast<double>(old.size()) * run.char_spacing + ds * run.word_spacing) *
                         1000 / run.size;
    // A kern is the only compensation on this road, and only a justified line asks for it.
    const bool kern = std::fabs(M) > 1e-9 && follows && line_is_justified(ops, text, run, at);
    if (typed_text_overprints(ops, text, run, at, page_width_of(run, M), kern))
        return refusal(WbKind::text_would_overlap, kOverprintReason);

    const std::string head = str.substr(0, static_cast<size_t>(req.byte_begin));
    const std::string tail = str.substr(static_cast<size_t>(req.byte_end));
    const std::string size = pdfc::format_number(run.size);
    std::string out;
    if (array) {
        std::vector<std::string> tokens;
        for (int32_t i = 0; i < req.element; ++i)
            tokens.emplace_back(array->elements[static_cast<size_t>(i)].source());
        if (!head.empty())
            tokens.push_back(pdf_literal(head));
        if (!tokens.empty())
            out += tj_array_line(tokens);
    } else if (!head.empty()) {
        out += pdf_literal(head) + " Tj\n";
    }
    out += chosen.name + " " + size + " Tf\n";
    if (own_spacing)
        out += "0 Tc\n";
    // The kern stands after the string in the same array, so it moves the pen back before the tail
    // begins.
    out += kern ? "[" + pdf_literal(chosen.encoded) + " " + pdfc::format_number(M) + "] TJ\n"
                : pdf_literal(chosen.encoded) + " Tj\n";
    // Font and spacing are put back even when no tail exists, since later operators inherit them.
    out += run.font_name + " " + size + " Tf\n";
    if (own_spacing)
        out += pdfc::format_number(run.char_spacing) + " Tc\n";
    if (array) {
        std::vector<std::string> tokens;
        if (!tail.empty())
            tokens.push_back(pdf_literal(tail));
        for (size_t i = static_cast<size_t>(req.element) + 1; i < array->elements.size(); ++i)
            tokens.emplace_back(array->elements[i].source());
        if (!tokens.empty())
            out += tj_array_line(tokens);
    } else if (!tail.empty()) {
        out += pdf_literal(tail) + " Tj\n";
    }
    if (req.show_op > 0 && needs_separator(ops[static_cast<size_t>(req.show_op - 1)].span(), out))
        out.insert(0, "\n");
    std::vector<Op> authored;
    // The shortest complete sequence is Tf, a show and Tf, so two operators or fewer means
    // something was lost in parsing.
    if (!parse_ops(out, authored) || authored.size() <= 2)
        return refusal(WbKind::verify_failed, "authored substitute run did not parse");

    // One operator becomes several, so indices behind it shift and the verifier looks the target
    // up by rank. The changes for a minted face travel in the same commit as the text that uses
    // it.
    result = verify_and_commit(doc, row, page, req.show_op, req.show_op + 1, std::move(authored), "Replace Text",
                               same_text_verifier(page, target, "substitute run would change the target's state"),
                               target, minted ? changes : std::vector<pdfm::Change>{});
    if (result.ok) {
        result.aux_name = chosen.name;
        result.minted = minted;
        result.aux_code = kern ? compensation_kern : compensation_none;
        result.aux_count = 0;
    }
    return result;
}

}  // namespace

}  // namespace pdfw
