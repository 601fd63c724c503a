#pragma once
// The page rows of a file whose page tree is plain, read straight from the
// file's bytes instead of through qpdf's object parser (Doc::open_deferred's
// first step). Internal to the document core.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pdf/core/page_row.h"
#include "pdf/core/qpdf.h"

namespace pdfm {

struct PlainPageTable {
    // Every row below was read; false when the tree is not plain (then
    // `why` says what was met and the caller reads the tree through qpdf).
    bool read = false;
    std::string why;
    // One row per page, in page order: its object, a handle qpdf parses the
    // first time it is used, the geometry and the resource names, exactly
    // as read_page_geometry and read_page_names read them.
    std::vector<PageRow> rows;
    // Rows whose geometry or names had a form read here does not take (an
    // indirect box, a direct resource value, an object in an object stream):
    // those were read through qpdf, as the whole open reads them.
    int32_t geometry_through_qpdf = 0;
    int32_t names_through_qpdf = 0;
};

// Reads the page table when the tree is plain:
// - the catalog's /Pages is an indirect dictionary, /Type /Pages, with no
//   /Parent, and every node and page is an indirect object stored plainly
//   (a cross-reference entry of type 1 whose bytes begin with its header);
// - every object of the tree reads cleanly here (names without # escapes,
//   numbers in their plain form, no duplicated key, then endobj);
// - every node holds a /Kids array of references and /Type /Pages, every
//   page has no /Kids and /Type /Page, every /Parent names the node that
//   lists it, every node's /Count is the number of pages below it, no
//   object is reached twice, and no page lies deeper than 62 levels (nor
//   than `max_depth`);
// - the nearest /MediaBox of every page is an array of four numbers.
// qpdf's own walk of such a tree then finds the same pages and changes
// nothing. `xref` is the file's cross-reference table (QPDF::getXRefTable).
// Never throws.
PlainPageTable read_plain_page_table(QPDF& q, const std::string& bytes,
                                     const std::map<QPDFObjGen, QPDFXRefEntry>& xref,
                                     int32_t max_depth);

} // namespace pdfm
