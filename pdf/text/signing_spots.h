// What signing-spot detection takes from a page: its words with their boxes
// and neighbourhood, its thin rules and field-sized boxes, the field that
// belongs to a label, a date field beside a spot, and the order of spots.
// The label phrases and their scores are the caller's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pdfm {
class Doc;
}
namespace vxm_pdftext {
struct GlyphTable;
}

namespace vxm_pdfsig {

struct Word {
    // Glyph range of the table (inclusive).
    uint64_t first = 0;
    uint64_t last = 0;
    std::string text;
    // `text` lower-cased to ASCII letters and digits only.
    std::string key;
    // Union of the glyphs' page boxes.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // y of the first glyph's origin.
    double baseline = 0;
    double size = 0;
    // The table line of the first glyph; all bits set without lines.
    uint64_t line = 0;
    // Position among the consecutive words of its line.
    uint64_t ordinal = 0;
    // 0 where a phrase starts, else one more than the previous word's.
    uint64_t chain = 0;
    // Spaces and more than three underscores.
    bool underscores = false;
    bool horizontal = false;
};

struct Shape {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool is_rule = false;
    bool is_box = false;
};

// One signing spot of a page: a signature field's widget (kind 0) or a
// printed label with the area beside it (kind 1).
struct Spot {
    int32_t kind = 0;
    // 0 widget, 1 cell, 2 rule-right, 3 rule-below, 4 underscores.
    int32_t anchor = 0;
    // 1-based number of the page row.
    int32_t page = 0;
    // x0, y0, x1, y1 in page user space.
    std::array<double, 4> rect{};
    // The label's box (visual labels).
    std::array<double, 4> label_box{};
    bool has_label_box = false;
    // The field's full name, or the label's words as printed.
    std::string label;
    // "/FT /Sig" for a field, the matched pattern for a label.
    std::string evidence;
    // The field's full name (signature fields).
    std::string field;
    // Set by the detection; orders the spots (100 for a field).
    int32_t score = 0;
    bool digital = false;
    bool initials = false;
    bool has_date = false;
    std::array<double, 4> date_rect{};
    std::string date_label;
    // What the user is told about the spot.
    std::string note;
};

// The spots of one page, in spot_before order, and what the detection met.
struct PageSpots {
    // 1-based page number; 0 when the page is unusable.
    int32_t page = 0;
    std::vector<Spot> spots;
    bool has_text = false;
    int32_t words = 0;
    int32_t labels_matched = 0;
    int32_t labels_rejected = 0;
    int32_t dropped_overlaps = 0;
    int32_t signature_fields = 0;
    int32_t initials_spots = 0;
    int32_t dated_spots = 0;
    // What rules_and_boxes counted: rules, boxes and form placements.
    int rules = 0;
    int boxes = 0;
    int forms = 0;
};

// The name of an anchor: "widget", "cell", "rule-right", "rule-below",
// "underscores", "?" for anything else.
const char* anchor_name(int32_t anchor);

std::vector<Word> page_words(const vxm_pdftext::GlyphTable& table);
// The page's unclipped painted paths that are rules (at least 36 wide, at
// most 3.5 high) or boxes (at least 48 wide, 10 to 120 high, at most 85 %
// of a known page width), in content order; the counters grow by the rules,
// boxes and form placements met.
std::vector<Shape> rules_and_boxes(pdfm::Doc& doc, int32_t page, int* rules, int* boxes, int* forms,
                                   double page_width);
// The field beside a label (words first..last, box and size): a cell around
// it, underscores after it, a rule to its right or a rule below it; sets the
// spot's anchor and rect when one is found.
bool find_field_beside_label(const std::vector<Shape>& shapes, const std::vector<Word>& words, uint64_t first,
                             uint64_t last, Spot& spot, const std::array<double, 4>& label, double size);
// A "date" caption later on the label's line with a field of its own.
void find_date_field(const std::vector<Shape>& shapes, const std::vector<Word>& words, uint64_t first, uint64_t last,
                     Spot& spot);
// Higher score first, then the spot nearer the top.
bool spot_before(const Spot& p, const Spot& q);

}  // namespace vxm_pdfsig
