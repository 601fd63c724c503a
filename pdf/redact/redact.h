#pragma once
// Area redaction: everything a set of boxes covers leaves one page (glyphs
// are cut out of their showing operators, images, inline images, forms and
// paths wholly inside a box lose the operators that draw them, annotations
// whose rectangle meets a box leave the page and keep nothing of what they
// carried, a field losing its last widget its value too), then the boxes are
// painted as opaque filled rectangles. Only the page's own content stream is rewritten; what cannot be
// taken out exactly refuses the whole call before anything changes. One
// successful call is one undo step and sets the document's redacted flag, so
// that every later save rebuilds the whole file.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/text/page_runs.h"

namespace pdfm {

class Doc;

// A rectangle in the page's default user space; corners in any order.
struct RedactBox {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

// The result of a redaction. A failed report carries only `error` ("pdf:
// redact: " and the reason); its label is empty and every count 0.
struct RedactReport {
    bool ok = false;
    std::string error;
    std::string label;
    int32_t boxes = 0;
    int32_t glyphs = 0;
    int32_t showsRewritten = 0;
    int32_t showsRemoved = 0;
    int32_t paths = 0;
    int32_t pathsKept = 0;
    int32_t images = 0;
    int32_t inlineImages = 0;
    int32_t forms = 0;
    int32_t shadingsKept = 0;
    int32_t annotations = 0;
    int32_t annotationsKept = 0;
    std::vector<std::string> notes;
};

// A failed report whose error is "pdf: redact: " + reason.
RedactReport redact_refusal(const std::string& reason);

// Whether page row `row` can be redacted; otherwise `reason` (when given)
// gets "no such page", "the page is deleted" or "a blank/duplicate/imported
// page has no pristine content stream to redact".
bool redaction_page_eligible(Doc& doc, int32_t row, std::string* reason = nullptr);

// Redacts the boxes on page row `row` and paints them in the DeviceRGB fill
// (components in 0..1) as one step labelled "Redact". The caller holds the
// document lock. On failure nothing has changed (no step remains, the user's
// redo steps included). The walks of the page's text enter at most
// `max_text_forms` forms; a page drawing more (or past the walk's other
// budgets) is refused, as glyphs left unread would stay in the file.
RedactReport redact(Doc& doc, int32_t row, const std::vector<RedactBox>& boxes, double r, double g, double b,
                    int64_t max_text_forms = pdft::kMaxTextForms);
RedactReport redact_rect(Doc& doc, int32_t row, const RedactBox& box, double r, double g, double b,
                         int64_t max_text_forms = pdft::kMaxTextForms);

// "N box(es): N glyph(s) removed (...) ..." for a successful report (the
// kept counts added when not 0); the error text for a failed one.
std::string redact_summary(const RedactReport& report);

}  // namespace pdfm
