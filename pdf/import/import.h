// Reading other PDF files into a document (insert pages) and writing pages
// of a document out as a new file (extract pages).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdfm {

// What a PDF file holds, read without a document (the insert-pages dialog
// uses it before it asks where to put the pages).
struct InspectResult {
    bool ok = false;
    std::string error;
    bool needs_password = false;
    bool encrypted = false;
    bool repaired = false;  // the file could only be read after qpdf repaired it
    int32_t page_count = 0;
};

// Reads only; `password` empty for none.
InspectResult inspect_source(const std::string& bytes, const std::string& password);

}  // namespace pdfm
