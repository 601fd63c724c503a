#pragma once
// Redaction marks: /Redact annotations that say what a later redaction will
// take out. Marking leaves the content alone (a red outline shows the
// areas); applying removes a page's marks and redacts their boxes, one step
// per page. Marks are found by their subtype alone, so marks other programs
// wrote are listed, removed and applied like ours.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/redact/redact.h"

namespace pdfm {

class Doc;

struct RedactMarkResult {
    bool ok = false;
    std::string error;
    // "Mark for Redaction" on success.
    std::string label;
    // The new annotation's object number.
    int32_t objNum = 0;
};

// One mark found on a page.
struct RedactMark {
    // Made since the document was opened (rather than stored in the file).
    bool session = false;
    int32_t objNum = 0;
    // Row in the minted-object table; -1 for a stored mark.
    int32_t mintedRow = -1;
    // Number and generation of a stored mark; 0 0 for a session one.
    int32_t objId[2] = {0, 0};
    // At least one.
    std::vector<RedactBox> boxes;
    // In 0..1; black when the annotation states none.
    double fill[3] = {0, 0, 0};
    // Raw bytes of /OverlayText; empty when there is none.
    std::string overlayText;
};

// Puts a mark over the boxes (empty or non-finite ones passed over) as one
// step labelled "Mark for Redaction". Refusals: the eligibility reason (or
// "pdf: the page cannot be redacted"), "pdf: a redaction mark needs at least
// one non-empty box".
RedactMarkResult add_redaction_mark(Doc& doc, int32_t row, const std::vector<RedactBox>& boxes, double r, double g,
                                    double b, const std::string& overlay);

// The page's marks: the stored ones in /Annots order, then the session ones
// in the order they were added. Never fails; unreadable entries are passed
// over; an unknown or deleted page has none.
std::vector<RedactMark> list_redaction_marks(Doc& doc, int32_t row);

// Removes one mark as one step labelled "Delete Annotation"; false with the
// delete's reason in `error` otherwise.
bool remove_redaction_mark(Doc& doc, int32_t row, const RedactMark& mark, std::string* error);

// Removes every mark of the page and redacts their boxes, one redaction per
// fill colour, all as one step labelled "Apply Redactions"; on failure the
// document and its history (the user's redo steps included) are as they
// were.
RedactReport apply_redaction_marks(Doc& doc, int32_t row);

}  // namespace pdfm
