// Reading other PDF files into a document (insert pages) and writing pages
// of a document out as a new file (extract pages).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/core/doc.h"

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

// Outcome of inserting pages from another file.
struct ImportResult {
    bool ok = false;
    // The refusal ("insert pages: ..."); empty on success.
    std::string error;
    bool needs_password = false;
    // "Insert Page" or "Insert Pages".
    std::string undo_label;
    int32_t pages_inserted = 0;
    // Objects of the source written into the document as new objects.
    int32_t objects_added = 0;
    // Source objects that matched an object already in the session (same
    // kind, text and stream bytes as a live minted object, or one copied by
    // this import) and were shared instead of copied.
    int32_t objects_shared = 0;
    // Form field widgets that came along on the inserted pages.
    int32_t widgets = 0;
    std::vector<std::string> notes;
};

// Inserts pages of the PDF file `bytes` (opened with `password`, empty for
// none) at page index `index` (0 .. page count) as one step "Insert Page(s)".
// `pages` holds 1-based page numbers of the source in the order wanted; empty
// means every page. With `fit` each inserted page is scaled uniformly and
// centred to the size of the page before the insertion point (the first
// page when inserting at 0). The source's objects become minted objects of
// the document; an annotation's go-to (a /Dest, a /GoTo action), which leads
// into the source file, is left out. A refusal changes nothing.
ImportResult import(Doc& doc, const std::string& bytes, const std::string& password,
                    const std::vector<int32_t>& pages, int32_t index, bool fit);

// Outcome of extracting pages.
struct ExtractResult {
    bool ok = false;
    // The refusal ("extract pages: ..."); empty on success.
    std::string error;
    // The new PDF file.
    std::string bytes;
};

// Writes the pages at the 0-based page indexes (in the order given) as a new
// PDF file, from the document as it stands now; without `keep_annots` the
// pages lose their annotations. Never changes the document.
ExtractResult extract(Doc& doc, const std::vector<int32_t>& indexes, bool keep_annots);

}  // namespace pdfm
