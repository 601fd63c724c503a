// Whole-object edits of one selectable content object, addressed by page row
// and key: transform, delete, duplicate and paint-order moves. Each rewrites
// only the object's own operators and their immediate surroundings and ends
// in the verified commit (verify.h), so an accepted edit changes nothing else
// on the page and is exactly reversible.
//
// Every edit first looks the object up (find_object); its refusals
// (page-invalid, oid-not-found, not-selectable) come back unchanged. The
// range guards, in this order: unbalanced-range "q/Q unbalanced inside the
// range", mc-crossing "a marked-content span crosses the range",
// clip-installer (the texts below).
#pragma once

#include <cstdint>
#include <string>

#include "pdf/edit/result.h"
#include "pdf/edit/segment.h"

namespace pdfm {
class Doc;
}

namespace pdfw {

// Draws every point the object drew at p at p x M (page default user space).
// An object already wrapped as q, cm, object, Q gets only that cm rewritten
// (`rewrapped`); otherwise it is wrapped in q, cm ... Q, followed by the
// state operators that give later content the state the object left
// (the text state included).
// Refusals: singular-matrix "matrix has a non-finite entry", "enclosing CTM
// is not invertible", "CTM at range start is not invertible"; clip-installer
// "object arms a clip inherited by later content" (new wrapper only);
// verify-failed "authored cm did not parse", "authored q/cm did not parse",
// "authored Q did not parse". Label "Transform Object".
WbResult transform_object(pdfm::Doc& doc, int32_t row, const std::string& key,
                          const pdfc::Matrix& matrix);

// Removes the object's operators (a line feed keeps its neighbours apart when
// they would fuse). Text state the object changed (Tc, Tw, Tz, TL, Ts, Tr)
// is set again in its place, so later text keeps its spacing and lines;
// any other state it leaves must already hold after it, or the verified
// commit refuses. clip-installer "object arms a clip inherited by later
// content"; verify-failed "authored text state did not parse". Label
// "Delete Object".
WbResult delete_object(pdfm::Doc& doc, int32_t row, const std::string& key);

// Paints a copy right after the object, at the same place; `new_key` is the
// copy's key. clip-installer "duplicating would re-arm a clip later content
// inherits"; verify-failed "copied range did not re-parse", "copy did not
// segment", "copy segmented as a different kind"; gstate-mismatch "the copy
// would render under a different state". Label "Duplicate Object".
WbResult duplicate_object(pdfm::Doc& doc, int32_t row, const std::string& key);

// Where a moved object goes relative to its target.
enum class ZPlace : int32_t {
    Below = 0,  // just before the target's first operator (painted under it)
    Above = 1,  // just after its last operator (painted over it)
};

// Moves the object's operators next to the target object; where the state
// in force there differs from the one the object painted in, the object
// goes as q, the operators that set its state, its own operators, Q, so it
// paints as before and nothing after it changes. Refusals:
// target-invalid "no CObj '<target>'", "target is the object itself",
// "target is a filler CObj", "move is a no-op (already there)"; the range
// guards (clip-installer "object arms a clip inherited by later content");
// mc-crossing "move would change marked-content membership"; verify-failed
// "moved object did not re-segment at its destination", "sibling '<key>' lost
// its bytes in the move"; gstate-mismatch "graphics state at the destination
// is incompatible", "sibling '<key>' would change state". Label "Reorder
// Object".
WbResult reorder_object(pdfm::Doc& doc, int32_t row, const std::string& key,
                        const std::string& target, ZPlace place);

}  // namespace pdfw
