// Putting a short text of graphics-state operators into effect for one path
// object and nothing else, and the line-width edit built on it. The paint and
// opacity edits (paint.h) use the same placement. These edits never change
// the object's painting operator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/core/history.h"
#include "pdf/edit/page.h"
#include "pdf/edit/result.h"
#include "pdf/edit/verify.h"

namespace pdfw {

// Which earlier operators govern the state the authored text replaces.
enum class StateSlot : int32_t {
    FillColor = 0,    // cs, sc, scn, g, rg, k
    StrokeColor = 1,  // CS, SC, SCN, G, RG, K
    LineWidth = 2,    // w
    NoSlot = 3,       // never put in place of an existing operator
};

// Tries, from the least to the most invasive, and lets the verified commit
// decide (the target object exempt from the drift check):
//   1. the governing operator in force at the object (q/Q scoped, outside
//      every selectable object) replaced by the text (`method` 1);
//   2. the text inserted right before the object (`method` 2);
//   3. the object wrapped as q, text, object, Q (`method` 3).
// A gstate-mismatch refusal moves on to the next form; any other refusal is
// returned. Refusals of its own: verify-failed "authored state ops did not
// parse", "authored q + state ops did not parse", "authored Q did not parse";
// for the wrap clip-installer "object arms a clip inherited by later
// content", unbalanced-range and mc-crossing. `page.found` must be set.
WbResult place_state_ops(pdfm::Doc& doc, int32_t row, const Prepared& page, const std::string& text,
                         StateSlot slot, const std::string& label, const Verifier& verifier,
                         const std::vector<pdfm::Change>& changes);

// Tokenises `text` (parse_ops) with a line feed put in front when operator i
// (when i >= 0) would fuse with it.
bool parse_after(const std::string& text, const std::vector<pdfc::Op>& ops, int32_t i,
                 std::vector<pdfc::Op>& out);

// The lookup and checks the paint-state edits share: find_object, then the
// object must be a path that paints the side (fill or stroke). Refusals
// (unsupported-paint): `text_detail` for text, the kind name followed by
// `other_detail` for any other kind, "object does not fill" / "object does
// not stroke".
bool find_painted_path(pdfm::Doc& doc, int32_t row, const std::string& key, bool fill, const char* text_detail,
                       const char* other_detail, Prepared& out, WbResult& result);

// In a candidate, the selectable object number n when it is a path; null with
// verify-failed "target did not re-segment as the same Path" otherwise.
const pdfc::CObj* target_path(const pdfc::Segmentation& candidate, int32_t n, WbResult* out);

// Sets a stroked path's line width. Refusals: unsupported-paint "text stroke
// width is deferred to P7", "<kind> has no stroke to edit", "object does not
// stroke", "stroke width must be finite and non-negative"; verify-failed
// "target did not re-segment as the same Path", "target's resolved line
// width is not the requested one"; and the placement's. Label "Set Stroke
// Width".
WbResult set_stroke_width(pdfm::Doc& doc, int32_t row, const std::string& key, double width);

}  // namespace pdfw
