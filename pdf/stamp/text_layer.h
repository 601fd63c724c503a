#pragma once
// The recognised-text layer: lines found on a scanned page appended to its
// content as invisible text (rendering mode 3) in a standard font, each line
// stretched over the box where it was seen. The page's own content keeps
// every byte (on a page whose stored content does not decode whole, the
// layer goes in a stream of its own beside the stored streams, as stamps
// do); the step is labelled "Recognize Text".

#include <cstdint>
#include <string>
#include <vector>

namespace pdfm {

class Doc;

struct RecognizedLine {
    std::string text;
    // Box in the page row's default user space (unrotated).
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    // Baseline above the box's lower edge, in the displayed orientation.
    double baseline = 0;
    bool has_baseline = false;
};

struct TextLayerResult {
    bool ok = false;
    // "pdf: " + the message when refused.
    std::string error;
    // "Recognize Text" when a step was made; empty when no line was written.
    std::string label;
    int32_t lines = 0;
    int32_t skipped = 0;
    std::string first_skip;
    // The font resource name the layer uses.
    std::string font;
    bool new_font = false;
    int32_t glyphs_without_width = 0;
};

// False with "no such page", "the page is deleted" or "a blank/duplicate/
// imported page has no pristine content stream".
bool recognition_page_eligible(Doc& doc, int32_t row, std::string* reason = nullptr);
// The page shows at least one word (a run of bytes other than space, tab,
// line feed and carriage return); `words` gets the count.
bool page_text_words(Doc& doc, int32_t row, int64_t* words = nullptr);

// Strict UTF-8 to code points (overlong forms accepted).
bool decode_utf8(const std::string& text, std::vector<uint32_t>& code_points);
// Text to WinAnsiEncoding bytes; `error` gets "malformed UTF-8" or "U+XXXX".
bool to_winansi(const std::string& text, std::string& bytes, std::string* error = nullptr);
// Sum of Helvetica advances in em; code points without a width count half an
// em and add one to `no_width`.
double helvetica_em_width(const std::string& bytes, const std::vector<uint32_t>& code_points, int32_t& no_width);
// "(" + bytes, (, ) and \ escaped, bytes outside 32..126 as \ooo + ")".
std::string pdf_literal_octal(const std::string& bytes);
TextLayerResult text_layer_refusal(const std::string& message);

// Appends the lines as one "Recognize Text" step (no step when no line can
// be written).
TextLayerResult write_text_layer(Doc& doc, int32_t row, const std::vector<RecognizedLine>& lines);

}  // namespace pdfm
