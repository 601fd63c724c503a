// Writing chosen pages of a PDF file as a new file (qpdf side of extraction).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdfm::detail {

struct PagesFromFile {
    bool ok = false;
    std::string error;       // why the file could not be read or written
    bool read = false;       // the file could be read (page_count holds)
    bool needs_password = false;
    int32_t page_count = 0;  // pages the file holds (when it could be read)
    std::string bytes;
};

// Reads `file` (with `password`, or the encryption key in hex when
// `password_is_hex_key`) and writes a new PDF holding its pages
// `indexes` (0-based, any order, repeats allowed) in list order. Without
// `keep_annots` each written page loses its /Annots; with it, each copy of a
// page written more than once holds annotations of its own, a link to a
// page of the file is aimed at the first copy of that page, or taken off
// when the page is not written (a named destination becomes an explicit
// one), and the widget of a signed signature field becomes a stamp of its
// appearance (the new file holds no signature: one signs the file as it
// was signed). The file's /Info and XMP /Metadata go with the pages; its
// structure tree does not, nor what names the tree's entries (a page's
// /StructParents, an annotation's or a form XObject's /StructParent). When
// `expected_pages` is not negative and the file holds another number of
// pages, nothing is written and `page_count` tells what the file held.
// Never throws.
PagesFromFile pages_from_file(const std::string& file, const std::vector<int32_t>& indexes,
                              bool keep_annots, int32_t expected_pages,
                              const std::string& password = "", bool password_is_hex_key = false);

}  // namespace pdfm::detail
