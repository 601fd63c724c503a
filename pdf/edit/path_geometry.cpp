/*
 * Swaps the leading run of construction operators in one path object for operators written from
 * the caller's segments. The request is checked first; then each point goes through the inverse of
 * the object's CTM and is printed as m, l, c or h lines. Only that run is spliced out, so the
 * operators behind it survive untouched. The verifier given to the commit finds the target again
 * in the candidate content and compares paint operator, tail bytes and state.
 */
#include "pdf/edit/path_geometry.h"

#include <cmath>

#include "pdf/edit/page.h"
#include "pdf/edit/state_ops.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"

namespace pdfw {

namespace {

// A plain range test, so it holds only while every code from m to h names a construction operator.
bool is_construction(int32_t code) { return code >= pdfc::op::m && code <= pdfc::op::h; }

int32_t points_used(int32_t verb)
{
    switch (verb) {
    case PathGeometry::Move:
    case PathGeometry::Line:
        return 1;
    case PathGeometry::Cubic:
        return 3;
    default:
        return 0;
    }
}

// First operator of [first, end) that is not path construction.
int32_t construction_end(const std::vector<pdfc::Op>& ops, int32_t first, int32_t end)
{
    int32_t t = first;
    while (t < end && is_construction(ops[static_cast<size_t>(t)].code))
        ++t;
    return t;
}

}  // namespace

WbResult set_path_geometry(pdfm::Doc& doc, int32_t row, const std::string& key, const PathGeometry& geometry)
{
    Prepared p;
    WbResult r;
    if (!find_object(doc, row, key, p, r))
        return r;
    const pdfc::CObj& o = p.object();
    if (o.kind != pdfc::kind::Path)
        return refusal(WbKind::not_a_path, std::string(pdfc::cobj_kind_name(o.kind)) + " has no path construction ops");
    if (o.clips)
        return refusal(WbKind::clip_installer, "object arms a clip inherited by later content");
    const auto& segs = geometry.segments;
    if (segs.empty())
        return refusal(WbKind::bad_geometry, "geometry is empty");
    if (segs.front().verb != PathGeometry::Move)
        return refusal(WbKind::bad_geometry, "geometry must open with a Move");
    // A Move followed by a Close opens correctly but has no Line or Cubic, so draws stays false
    // and the geometry is refused.
    bool draws = false;
    for (const PathGeometry::Segment& s : segs) {
        // Only the slots the verb uses are checked; a Line with NaN in slot 1 passes because that
        // slot is not written out.
        for (int32_t k = 0; k < points_used(s.verb); ++k)
            if (!std::isfinite(s.x[static_cast<size_t>(k)]) || !std::isfinite(s.y[static_cast<size_t>(k)]))
                return refusal(WbKind::bad_geometry, "geometry has non-finite points");
        draws = draws || s.verb == PathGeometry::Line || s.verb == PathGeometry::Cubic;
    }
    if (!draws)
        return refusal(WbKind::bad_geometry, "geometry draws nothing");
    // Segments arrive in page space while operands are read through the CTM. Under a CTM that
    // scales by 2, page point (100, 40) has to be written as 50 20.
    pdfc::Matrix inv;
    if (!invert_affine(o.state.ctm, inv))
        return refusal(WbKind::singular_matrix, "range CTM is not invertible");
    const auto& ops = p.ops();
    const int32_t t = construction_end(ops, o.first, o.end);
    // A construction operator behind the first run would stay in the kept tail and add old shape
    // to the new path.
    for (int32_t i = t; i < o.end; ++i)
        if (is_construction(ops[static_cast<size_t>(i)].code))
            return refusal(WbKind::unbalanced_range, "construction ops are not contiguous in the range");
    if (t == o.first)
        return refusal(WbKind::not_a_path, "range holds no construction ops");

    std::string text;
    for (const PathGeometry::Segment& s : segs) {
        if (s.verb == PathGeometry::Close) {
            text += "h\n";
            continue;
        }
        const int32_t used = points_used(s.verb);
        if (used == 0)
            continue;
        for (int32_t k = 0; k < used; ++k) {
            double x, y;
            pdfc::map_point(inv, s.x[static_cast<size_t>(k)], s.y[static_cast<size_t>(k)], x, y);
            text += pdfc::format_number(x) + " " + pdfc::format_number(y);
            text += k + 1 < used ? " " : "";
        }
        text += s.verb == PathGeometry::Move ? " m\n" : s.verb == PathGeometry::Line ? " l\n" : " c\n";
    }
    // Without a separator the previous operator and the first new number could be read as one
    // token.
    if (o.first >= 1 && needs_separator(ops[static_cast<size_t>(o.first - 1)].span(), text))
        text.insert(text.begin(), '\n');
    std::vector<pdfc::Op> authored;
    if (!parse_ops(text, authored))
        return refusal(WbKind::verify_failed, "authored construction ops did not parse");

    // The target is remembered by its rank among selectable objects, because a different operator
    // count shifts the operator indices.
    const int32_t n = selectable_before(p.segmentation, p.found);
    const int32_t paint_op = o.paint_op;
    const std::string tail = op_range_bytes(ops, t, o.end);
    const pdfc::GStateSnapshot state = o.state;
    const pdfc::Segmentation& old_seg = p.segmentation;
    // Captures locals by reference, so it must run before this function returns.
    Verifier check = [&](const pdfc::ContentList& cand, const pdfc::Segmentation& s, WbResult* out) {
        const pdfc::CObj* found = target_path(s, n, out);
        if (!found)
            return false;
        if (found->paint_op != paint_op) {
            *out = refusal(WbKind::verify_failed, "target did not re-segment as the same Path");
            return false;
        }
        const pdfc::CObj& now = *found;
        const int32_t k = construction_end(cand.ops, now.first, now.end);
        if (op_range_bytes(cand.ops, k, now.end) != tail) {
            *out = refusal(WbKind::verify_failed, "painting ops did not stay byte-identical");
            return false;
        }
        if (!same_state(ops, old_seg, state, cand.ops, s, now.state)) {
            *out = refusal(WbKind::gstate_mismatch, "geometry rewrite would change the target's state");
            return false;
        }
        return true;
    };
    return verify_and_commit(doc, row, p, o.first, t, std::move(authored), "Edit Path", check, p.found);
}

}  // namespace pdfw
