#pragma once
// Page stamps: one short line of text in a standard font (no font is
// embedded), built as a self-contained element, anchored on a page in its
// displayed orientation and placed through the content editor as a one-page
// PDF. A batch of placements is one undo step or a refusal with the document
// and its history as they were. On a page whose stored content does not
// decode whole the stored streams are kept as they are and the marks go in
// streams of their own beside them (pdfw::InsertVectorSpec::keep_stored_streams).

#include <cstdint>
#include <string>
#include <vector>

namespace pdfm {

class Doc;
struct PageRow;

struct StampStyle {
    // 1 Helvetica-Bold, 2 Helvetica-Oblique, 3 Times-Roman, 4 Times-Bold,
    // 5 Times-Italic, 6 Courier, 7 Courier-Bold; anything else Helvetica.
    uint32_t font = 0;
    double size = 12;
    double red = 0;
    double green = 0;
    double blue = 0;
    // In (0, 1].
    double opacity = 1;
};

// One prepared stamp for one page.
struct StampElement {
    // Drawn in a box whose lower-left corner is the origin.
    std::string content;
    std::string resources;
    // The box after rotation.
    double width = 0;
    double height = 0;
    // Lower-left corner on the page (default user space).
    double x = 0;
    double y = 0;
    // Under the page's content rather than over it.
    bool at_start = false;
};

struct BatchRange {
    int32_t from = 1;
    // 0 or less: the last page.
    int32_t to = 0;
    // 0 all, 1 odd, 2 even.
    uint32_t parity = 0;
};

struct BatchResult {
    bool ok = false;
    // "pdf: " + the message when refused.
    std::string error;
    std::string label;
    int32_t pages = 0;
    std::string first;
    std::string last;
    std::vector<int32_t> skipped;
};

// The base font name (with its slash) of a font index.
std::string stamp_base_font(uint32_t index);

// UTF-8 to Latin-1 bytes (32..126 and 160..255 only); false with "the text
// is not valid UTF-8" or "U+XXXX is outside the Latin-1 alphabet the
// base-14 fonts can spell here".
bool to_latin1(const std::string& text, std::string& bytes, std::string& error);
// Width in points of Latin-1 bytes in a standard font (name without slash).
double stamp_text_width(const std::string& bytes, const std::string& base_font, double size);
// "(" + bytes with (, ) and \ escaped + ")".
std::string pdf_literal(const std::string& bytes);
// Appends "N 0 obj\n" + body + "\nendobj\n", recording its offset.
void append_pdf_object(std::vector<uint64_t>& offsets, std::string& out, int number, const std::string& body);

// Builds the element for the text (rotation in degrees, counter-clockwise,
// the page's /Rotate included); false with the reason.
bool make_stamp_element(const std::string& text, const StampStyle& style, StampElement& element, std::string& error,
                        double rotation);
// Where the element's box goes: anchors 0 top left, 1 top centre, 2 top
// right, 3 bottom left, 4 bottom centre, 5 bottom right, anything else the
// centre, with margins from the displayed page's edges.
void anchor_stamp_element(const PageRow& row, int32_t anchor, const StampElement& element, double& x, double& y,
                          double margin_h, double margin_v);
// Whether an anchored element lies on the page as shown (its crop box, else
// its media box); otherwise false with "page N is too small for the mark
// “text”: it takes W × H pt and the page shows w × h pt (margins ...)".
bool stamp_element_fits(const PageRow& row, const StampElement& element, int32_t page_number,
                        const std::string& text, double margin_h, double margin_v, std::string& reason);
// The rectangle (x0, y0, x1, y1) the stamp would take on page row `row`.
bool stamp_element_rect(Doc& doc, int32_t row, const std::string& text, const StampStyle& style, int32_t anchor,
                        double rect[4], double rotation, double margin_h, double margin_v);

// The 0-based positions of the range (a last page of 0 or less is the last).
std::vector<int32_t> batch_pages(const Doc& doc, const BatchRange& range);
// False with "page N does not exist", "page N has been deleted" or "page N
// was added in this session and has no original content stream to stamp
// (save first, then reopen)".
bool stamp_page_eligible(Doc& doc, int32_t row, int32_t page_number, std::string* reason);

BatchResult batch_refusal(const std::string& message);

// The one-page PDF that carries an element.
std::string stamp_element_pdf(const StampElement& element);

// Places every element of every position (one list per position) as one
// step labelled `label`; a failure rolls back what this call placed and
// gives back the user's redo steps. Messages begin with `tag` + ": ".
BatchResult place_stamp_elements(Doc& doc, const std::vector<int32_t>& positions, const std::string& label,
                                 const std::string& tag, const std::vector<std::vector<StampElement>>& elements);

}  // namespace pdfm
