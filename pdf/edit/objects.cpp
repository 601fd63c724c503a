/*
 * Turns each edit of one object into a replacement operator list for a half-open index range
 * [first, end) of the page's operators, which verify_and_commit then checks and applies. The
 * lookup fills a Prepared holding the operators, the segmentation and the found index, and the
 * steps after it read from that one snapshot. Authored operators are written as text and parsed
 * back before they join the list, and neighbours that would fuse get a line feed. Duplicate and
 * reorder also pass a Verifier, a callback that inspects the re-segmented candidate and can still
 * refuse.
 */
#include "pdf/edit/objects.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/edit/page.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"

namespace pdfw {

namespace {

constexpr const char* kArmsClip = "object arms a clip inherited by later content";

// Copies of operators [first, end).
std::vector<pdfc::Op> copy_ops(const std::vector<pdfc::Op>& ops, int32_t first, int32_t end)
{
    // No bounds check here: callers must pass 0 <= first <= end <= ops.size().
    return std::vector<pdfc::Op>(ops.begin() + first, ops.begin() + end);
}

// The existing q, cm, object, Q wrapper's matrix, when there is one.
bool wrapper_matrix(const Prepared& p, pdfc::Matrix& w)
{
    // Recognises only the tight form, with q and cm directly before the object and Q directly
    // after it. One extra operator in between means no match, and the object gets a new wrapper
    // instead.
    const auto& ops = p.ops();
    const pdfc::CObj& o = p.object();
    // Both o.first - 2 and o.end are used as indexes below, so an object starting at operator 0 or
    // 1, or ending the list, cannot be wrapped.
    if (o.first <= 1 || static_cast<size_t>(o.end) >= ops.size())
        return false;
    const pdfc::Op& q = ops[static_cast<size_t>(o.first - 2)];
    const pdfc::Op& cm = ops[static_cast<size_t>(o.first - 1)];
    if (q.code != pdfc::op::q || cm.code != pdfc::op::cm || ops[static_cast<size_t>(o.end)].code != pdfc::op::Q)
        return false;
    if (cm.operands.size() < 6)
        return false;
    // The last six operands count; surplus ones in front are ignored.
    const size_t base = cm.operands.size() - 6;
    for (size_t i = 0; i < 6; ++i) {
        if (!cm.operands[base + i].is_number())
            return false;
        // w is filled entry by entry, so it may be half written when the function returns false.
        // Use it only after true.
        w[i] = cm.operands[base + i].number;
    }
    // A singular cm is treated as no wrapper, because rewrap inverts w without testing the result.
    pdfc::Matrix inv;
    return invert_affine(w, inv);
}

// Folds m into the existing cm. Only that operator is replaced: the closing Q already discards
// whatever the object leaves, so no state has to be restored and a clip set inside cannot reach
// later content.
WbResult rewrap(pdfm::Doc& doc, int32_t row, const Prepared& p, const pdfc::Matrix& w,
                const pdfc::Matrix& m)
{
    pdfc::Matrix w_inv, e_inv;
    invert_affine(w, w_inv);
    // The CTM before the object is w x e, with e the matrix in force outside the wrapper, so
    // multiplying by the inverse of w recovers e.
    const pdfc::Matrix e = pdfc::multiply(w_inv, gstate_before(p, p.found).ctm);
    if (!invert_affine(e, e_inv))
        return refusal(WbKind::singular_matrix, "enclosing CTM is not invertible");
    // The new cm must satisfy nw x e = w x e x m, hence the final e_inv. With w the identity, e a
    // scale by 2 and m a shift by 10, nw is a shift by 5, which e scales back up to 10.
    const pdfc::Matrix nw = pdfc::multiply(pdfc::multiply(pdfc::multiply(w, e), m), e_inv);
    std::vector<pdfc::Op> cm;
    if (!parse_ops(cm_text(nw), cm) || cm.size() != 1 || cm.front().code != pdfc::op::cm)
        return refusal(WbKind::verify_failed, "authored cm did not parse");
    const int32_t first = p.object().first;
    // The range [first - 1, first) holds just the cm.
    WbResult r = verify_and_commit(doc, row, p, first - 1, first, std::move(cm), "Transform Object",
                                   nullptr, p.found);
    r.rewrapped = r.ok;
    return r;
}

// Encloses the object in a fresh q, cm ... Q. Replaces the object's whole range, since operators
// are added on both sides of it.
WbResult new_wrapper(pdfm::Doc& doc, int32_t row, const Prepared& p, const pdfc::Matrix& m)
{
    const auto& ops = p.ops();
    const pdfc::CObj& o = p.object();
    const pdfc::Matrix& b = gstate_before(p, p.found).ctm;
    pdfc::Matrix b_inv;
    if (!invert_affine(b, b_inv))
        return refusal(WbKind::singular_matrix, "CTM at range start is not invertible");
    // Same conjugation as in rewrap, without an old wrapper: c x b = b x m, so the object's points
    // land where m sends them although c is applied inside b.
    const pdfc::Matrix c = pdfc::multiply(pdfc::multiply(b, m), b_inv);

    std::string prefix = "q\n" + cm_text(c);
    if (o.first > 0 && needs_separator(ops[static_cast<size_t>(o.first - 1)].span(), prefix))
        prefix.insert(prefix.begin(), '\n');
    std::vector<pdfc::Op> repl;
    if (!parse_ops(prefix, repl) || repl.size() != 2)
        return refusal(WbKind::verify_failed, "authored q/cm did not parse");
    for (int32_t i = o.first; i < o.end; ++i)
        repl.push_back(ops[static_cast<size_t>(i)]);

    // Q also throws away state the object set for content after it, so the operators that set it
    // again follow the Q. They must come after it, or Q would undo them as well.
    std::string suffix = "Q\n" + state_ops_between(p, p.found);
    if (needs_separator(repl.back().span(), suffix))
        suffix.insert(suffix.begin(), '\n');
    std::vector<pdfc::Op> tail;
    if (!parse_ops(suffix, tail) || tail.front().code != pdfc::op::Q)
        return refusal(WbKind::verify_failed, "authored Q did not parse");
    for (pdfc::Op& op : tail)
        repl.push_back(std::move(op));
    return verify_and_commit(doc, row, p, o.first, o.end, std::move(repl), "Transform Object", nullptr,
                             p.found);
}

// The marked-content spans enclosing insertion position p (begin < p <= end,
// an open span ending at the largest int).
std::vector<size_t> membership(const pdfc::Segmentation& s, int32_t p)
{
    // Indexes come out in ascending order, so two positions lie in the same spans exactly when
    // their vectors compare equal. For a span with begin 4 and end 9, positions 5 to 9 are inside;
    // 4 and 10 are not.
    std::vector<size_t> out;
    for (size_t i = 0; i < s.spans.size(); ++i) {
        const pdfc::McSpan& span = s.spans[i];
        const int32_t end = span.end < 0 ? INT_MAX : span.end;
        if (span.begin < p && p <= end)
            out.push_back(i);
    }
    return out;
}

// The candidate object starting at operator `first` with kind `k`, or null.
const pdfc::CObj* object_at_op(const pdfc::Segmentation& s, int32_t first, uint32_t k)
{
    // Relies on the objects being sorted by first operator. Several may share a start, so the scan
    // goes on through equal starts until the kind matches. The pointer refers into s and lives no
    // longer than it.
    auto it = std::lower_bound(s.objects.begin(), s.objects.end(), first,
                               [](const pdfc::CObj& o, int32_t v) { return o.first < v; });
    for (; it != s.objects.end() && it->first == first; ++it)
        if (it->kind == k)
            return &*it;
    return nullptr;
}


}  // namespace

// Chooses between the two ways of applying the matrix. The lookup runs first, so an unknown key is
// reported ahead of a bad matrix.
WbResult transform_object(pdfm::Doc& doc, int32_t row, const std::string& key,
                          const pdfc::Matrix& matrix)
{
    Prepared p;
    WbResult r;
    if (!find_object(doc, row, key, p, r))
        return r;
    for (double v : matrix)
        if (!std::isfinite(v))
            return refusal(WbKind::singular_matrix, "matrix has a non-finite entry");
    // No clip text is given here, because whether a clip matters depends on the wrapper test that
    // follows.
    if (!guard_range(p, nullptr, false, r))
        return r;
    pdfc::Matrix w;
    if (wrapper_matrix(p, w))
        return rewrap(doc, row, p, w, matrix);
    // Reached only without a wrapper: a new Q would end a clip that later content still paints
    // under.
    if (p.object().clips)
        return refusal(WbKind::clip_installer, kArmsClip);
    return new_wrapper(doc, row, p, matrix);
}

WbResult delete_object(pdfm::Doc& doc, int32_t row, const std::string& key)
{
    Prepared p;
    WbResult r;
    if (!find_object(doc, row, key, p, r) || !guard_range(p, kArmsClip, false, r))
        return r;
    const auto& ops = p.ops();
    const pdfc::CObj& o = p.object();
    // The text state the object leaves stays in force for what follows.
    std::string reset;
    // Compares the state before the object with the state it leaves. An object that changes Tc
    // from 0 to 2 is replaced by the operator setting 2; one that changes no text state gives an
    // empty string and takes the plain path below.
    text_state_ops(gstate_before(p, p.found), o.state, reset);
    if (!reset.empty()) {
        if (o.first > 0 && needs_separator(ops[static_cast<size_t>(o.first - 1)].span(), reset))
            reset.insert(reset.begin(), '\n');
        std::vector<pdfc::Op> repl;
        if (!parse_ops(reset, repl))
            return refusal(WbKind::verify_failed, "authored text state did not parse");
        return verify_and_commit(doc, row, p, o.first, o.end, std::move(repl), "Delete Object", nullptr, -1);
    }
    int32_t first = o.first;
    std::vector<pdfc::Op> repl;
    // Removal makes the operators on either side adjacent. An object at the start or end of the
    // list has only one neighbour, so nothing can fuse.
    if (o.first > 0 && static_cast<size_t>(o.end) < ops.size() &&
        needs_separator(ops[static_cast<size_t>(o.first - 1)].span(), ops[static_cast<size_t>(o.end)].span())) {
        pdfc::Op before;
        if (!with_line_feed(ops[static_cast<size_t>(o.first - 1)], false, before))
            return refusal(WbKind::verify_failed, "internal: separator did not parse");
        repl.push_back(std::move(before));
        // The line feed has to belong to an operator, so the range grows to take in the one before
        // and puts it back with the feed added. Deleting [5, 8) then replaces [4, 8) with one
        // operator.
        first = o.first - 1;
    }
    return verify_and_commit(doc, row, p, first, o.end, std::move(repl), "Delete Object", nullptr, -1);
}

WbResult duplicate_object(pdfm::Doc& doc, int32_t row, const std::string& key)
{
    Prepared p;
    WbResult r;
    if (!find_object(doc, row, key, p, r) ||
        !guard_range(p, "duplicating would re-arm a clip later content inherits", false, r))
        return r;
    const auto& ops = p.ops();
    const pdfc::CObj& o = p.object();
    std::string copy = op_range_bytes(ops, o.first, o.end);
    // Tests the end of the bytes against their own start, which is the seam between original and
    // copy.
    if (needs_separator(copy, copy))
        copy.insert(copy.begin(), '\n');
    std::vector<pdfc::Op> copied;
    if (!parse_ops(copy, copied))
        return refusal(WbKind::verify_failed, "copied range did not re-parse");
    std::vector<pdfc::Op> repl = copy_ops(ops, o.first, o.end);
    for (pdfc::Op& op : copied)
        repl.push_back(std::move(op));

    const size_t k = static_cast<size_t>(p.found);
    const uint32_t kind = o.kind;
    std::string new_key;
    // The original keeps index k and the copy must appear at k + 1. The copy starts in whatever
    // state the original leaves, so an object that alters state cumulatively would differ the
    // second time; comparing the two states catches that. new_key is captured by reference and set
    // on success.
    Verifier check = [&](const pdfc::ContentList& cand, const pdfc::Segmentation& s, WbResult* out) {
        if (s.objects.size() <= k + 1) {
            *out = refusal(WbKind::verify_failed, "copy did not segment");
            return false;
        }
        if (s.objects[k].kind != kind || s.objects[k + 1].kind != kind) {
            *out = refusal(WbKind::verify_failed, "copy segmented as a different kind");
            return false;
        }
        if (!same_state(cand.ops, s, s.objects[k].state, cand.ops, s, s.objects[k + 1].state)) {
            *out = refusal(WbKind::gstate_mismatch, "the copy would render under a different state");
            return false;
        }
        new_key = s.objects[k + 1].key;
        return true;
    };
    WbResult done = verify_and_commit(doc, row, p, o.first, o.end, std::move(repl), "Duplicate Object",
                                      check, -1);
    // The key is handed out only after the commit succeeded, since the check can pass and the
    // commit still fail.
    if (done.ok)
        done.new_key = new_key;
    return done;
}

WbResult reorder_object(pdfm::Doc& doc, int32_t row, const std::string& key,
                        const std::string& target, ZPlace place)
{
    Prepared p;
    WbResult r;
    if (!find_object(doc, row, key, p, r))
        return r;
    const int32_t ti = index_of_key(p.segmentation, target);
    if (ti < 0)
        return refusal(WbKind::target_invalid, "no CObj '" + target + "'");
    if (ti == p.found)
        return refusal(WbKind::target_invalid, "target is the object itself");
    // Points into p.segmentation, so p must stay unchanged while t is in use.
    const pdfc::CObj* t = &p.segmentation.objects[static_cast<size_t>(ti)];
    if (!pdfc::is_selectable(t->kind))
        return refusal(WbKind::target_invalid, "target is a filler CObj");
    if (!guard_range(p, kArmsClip, false, r))
        return r;

    const auto& ops = p.ops();
    const pdfc::CObj& o = p.object();
    const int32_t first = o.first, end = o.end;
    // An insertion position in the original operator numbering, before anything is taken out.
    const int32_t dest = place == ZPlace::Below ? t->first : t->end;
    // Positions from the object's own start to its end leave the order as it is: for [10, 14) that
    // is 10 to 14. Past this test dest is strictly before first or strictly after end, which the
    // window arithmetic below needs.
    if (first <= dest && dest <= end)
        return refusal(WbKind::target_invalid, "move is a no-op (already there)");
    if (membership(p.segmentation, first) != membership(p.segmentation, dest))
        return refusal(WbKind::mc_crossing, "move would change marked-content membership");

    const int32_t n = end - first;
    const bool forward = dest > end;
    // The rewritten window runs from the object to its destination, and operators outside it keep
    // their content. Moving [2, 5) to 9 rewrites [2, 9); moving [7, 9) to 2 also rewrites [2, 9).
    const int32_t wfirst = forward ? first : dest;
    const int32_t wend = forward ? dest : end;
    // The object paints at its destination in the state it painted in
    // where it was: when the state there differs (another colour, line,
    // matrix, text state), the move carries what it needs, inside q ... Q so
    // that nothing after it changes. A clip cannot be carried: that stays a
    // refusal of the verifier.
    const pdfc::GStateSnapshot& needed = gstate_before(p, p.found);
    // Above inserts after the target, so the state the target leaves applies; Below inserts before
    // it, so the state it starts in applies.
    const pdfc::GStateSnapshot& there = place == ZPlace::Above ? t->state : gstate_before(p, ti);
    const std::string carried = state_ops_from(there, needed);
    std::vector<pdfc::Op> carrying;
    if (!carried.empty() && !parse_ops("q\n" + carried, carrying))
        return refusal(WbKind::verify_failed, "internal: carried state did not parse");
    // Counts the q and the carried operators ahead of the object, or 0 when it moves bare; needed
    // later to find where the object itself starts.
    const int32_t prefix = static_cast<int32_t>(carrying.size());
    for (int32_t i = first; i < end; ++i)
        carrying.push_back(ops[static_cast<size_t>(i)]);
    if (!carried.empty()) {
        std::vector<pdfc::Op> close;
        std::string text = "Q\n";
        if (needs_separator(carrying.back().span(), text))
            text.insert(text.begin(), '\n');
        if (!parse_ops(text, close) || close.size() != 1 || close.front().code != pdfc::op::Q)
            return refusal(WbKind::verify_failed, "internal: authored Q did not parse");
        carrying.push_back(std::move(close.front()));
    }
    // Length of the whole moved block. It equals n for a bare move and n + prefix + 1 when
    // wrapped, the extra one being the Q.
    const int32_t m = static_cast<int32_t>(carrying.size());
    std::vector<pdfc::Op> repl;
    // Forward, the operators between object and destination slide down and the block follows them;
    // backward, the block comes first and they slide up.
    if (forward) {
        repl = copy_ops(ops, end, dest);
        repl.insert(repl.end(), carrying.begin(), carrying.end());
    } else {
        repl = carrying;
        for (int32_t i = dest; i < first; ++i)
            repl.push_back(ops[static_cast<size_t>(i)]);
    }
    // Keep new neighbours from fusing into one token.
    for (size_t i = 0; i + 1 < repl.size(); ++i)
        if (needs_separator(repl[i].span(), repl[i + 1].span()) && !with_line_feed(repl[i], false, repl[i]))
            return refusal(WbKind::verify_failed, "internal: separator did not parse");
    // At the window's edges the feed goes on the replacement's own first or last operator, so the
    // neighbours outside stay untouched and the window need not grow.
    if (wfirst > 0 && needs_separator(ops[static_cast<size_t>(wfirst - 1)].span(), repl.front().span()) &&
        !with_line_feed(repl.front(), true, repl.front()))
        return refusal(WbKind::verify_failed, "internal: separator did not parse");
    if (static_cast<size_t>(wend) < ops.size() &&
        needs_separator(repl.back().span(), ops[static_cast<size_t>(wend)].span()) &&
        !with_line_feed(repl.back(), false, repl.back()))
        return refusal(WbKind::verify_failed, "internal: separator did not parse");

    // Forward, the n operators taken out in front lower the destination index. Moving [2, 5) to 9
    // puts the object at 6, or at 8 with a q and one carried operator.
    const int32_t new_first = (forward ? dest - n : dest) + prefix;
    const pdfc::Segmentation& old_seg = p.segmentation;
    const int32_t moved = p.found;
    Verifier check = [&](const pdfc::ContentList& cand, const pdfc::Segmentation& s, WbResult* out) {
        // Looked up by operator position and kind, because its index among the objects changes
        // with the move.
        const pdfc::CObj* at = object_at_op(s, new_first, o.kind);
        if (!at || !same_range_bytes(ops, o.first, o.end, cand.ops, at->first, at->end)) {
            *out = refusal(WbKind::verify_failed, "moved object did not re-segment at its destination");
            return false;
        }
        // Compares the state after the object's own operators, old place against new, so an object
        // that changes state itself is judged on the result.
        if (!same_state(ops, old_seg, o.state, cand.ops, s, at->state)) {
            *out = refusal(WbKind::gstate_mismatch, "graphics state at the destination is incompatible");
            return false;
        }
        for (size_t i = 0; i < old_seg.objects.size(); ++i) {
            const pdfc::CObj& sib = old_seg.objects[i];
            // Checks the selectable objects lying wholly inside the window, the ones whose
            // operators shift.
            if (static_cast<int32_t>(i) == moved || !pdfc::is_selectable(sib.kind) || sib.first < wfirst ||
                sib.end > wend)
                continue;
            // Forward, siblings end up ahead of the block and move down by n, whatever the block's
            // length. Backward, they follow it and move up by the full m, including any q, carried
            // operators and Q.
            const pdfc::CObj* now = object_at_op(s, forward ? sib.first - n : sib.first + m, sib.kind);
            if (!now || !same_range_bytes(ops, sib.first, sib.end, cand.ops, now->first, now->end)) {
                *out = refusal(WbKind::verify_failed, "sibling '" + sib.key + "' lost its bytes in the move");
                return false;
            }
            // A bare move has no Q to contain what the object sets, so this is where a sibling
            // that would inherit different state stops the move.
            if (!same_state(ops, old_seg, sib.state, cand.ops, s, now->state)) {
                *out = refusal(WbKind::gstate_mismatch, "sibling '" + sib.key + "' would change state");
                return false;
            }
        }
        return true;
    };
    return verify_and_commit(doc, row, p, wfirst, wend, std::move(repl), "Reorder Object", check, -1);
}

}  // namespace pdfw
