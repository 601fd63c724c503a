#pragma once
// Header and footer: up to six texts (three across the top, three across the
// bottom) with the tokens {page}, {pages} and {date}, stamped on the pages of
// a range as one step "Header and Footer".

#include <array>
#include <string>

#include "pdf/stamp/stamp.h"

namespace pdfm {

struct HeaderFooterSpec {
    // Top left, top centre, top right, bottom left, bottom centre, bottom
    // right: box k is placed with anchor k.
    std::array<std::string, 6> boxes;
    // What {date} becomes.
    std::string date;
    double margin_h = 36;
    double margin_v = 36;
    StampStyle style;
};

// The box text with {page}, {pages} and {date} replaced; any other brace
// stays as written.
std::string header_footer_text(const std::string& text, int32_t page, int32_t pages, const std::string& date);

BatchResult apply_header_footer(Doc& doc, const BatchRange& range, const HeaderFooterSpec& spec);

}  // namespace pdfm
