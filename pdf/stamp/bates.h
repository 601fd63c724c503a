#pragma once
// Bates numbering: consecutive zero-padded numbers, with a prefix and a
// suffix, stamped on the pages of a range as one step "Bates Numbering".

#include <cstdint>
#include <string>

#include "pdf/stamp/stamp.h"

namespace pdfm {

struct BatesSpec {
    std::string prefix;
    std::string suffix;
    // The number of the range's first page; not negative.
    int64_t start = 1;
    // Minimum digits, 1..15.
    int32_t digits = 6;
    // Anchor of the stamp (0 top left ... 5 bottom right, 6 centre).
    int32_t anchor = 5;
    double margin_h = 36;
    double margin_v = 36;
    StampStyle style;
};

// Stamps prefix + number + suffix on each page of the range; `first` and
// `last` are the texts of the range's first and last page. Refusals leave
// the document and its history as they were.
BatchResult apply_bates(Doc& doc, const BatchRange& range, const BatesSpec& spec);

}  // namespace pdfm
