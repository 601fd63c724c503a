// A new PDF file of blank pages.
#pragma once

#include <cstdint>
#include <string>

namespace pdfm {

// The bytes of a file of `count` pages (below 2 gives 1, above 9999 gives
// 9999) with media box [0 0 width height], empty resources and an empty
// content stream each, written with a deterministic file identifier. The
// size must be positive and finite (the caller checks). Throws what qpdf
// throws.
std::string blank_document(double width, double height, int64_t count);

}  // namespace pdfm
