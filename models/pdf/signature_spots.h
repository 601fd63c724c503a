// Where a page asks to be signed or initialled: the widgets of its signature
// fields, and the printed labels ("Signature", "Sign here", "Initials", a
// lone "X") beside a rule, a box or a run of underscores. Scored, ordered
// (higher score first, then nearer the top) and freed of overlaps.
#pragma once

#include <cstdint>

#include "pdf/text/signing_spots.h"

namespace pdfform {
struct Form;
}
namespace vxm_pdftext {
struct GlyphTable;
}

namespace vxm_pdfsig {

// The notes the user is shown for a spot.
extern const char* const kSignatureFieldNote;
extern const char* const kInitialsLabelNote;
extern const char* const kLabelNote;

// Signing areas narrower or lower than these (points) are no place to sign.
inline constexpr double kMinSpotWidth = 30;
inline constexpr double kMinSpotHeight = 8;

// The spots of the page with that id (a row of the document). `form` is the
// document's form as read (none: read here); `table` the page's glyph table
// (none: built here). A page id outside the rows, or of a deleted row,
// answers the empty value (page number 0).
PageSpots detect_signature_spots(pdfm::Doc& doc, int32_t pageId, const pdfform::Form* form,
                                 const vxm_pdftext::GlyphTable* table);

}  // namespace vxm_pdfsig
