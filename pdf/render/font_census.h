// The fonts a document's pages use, and which of them are drawn with an
// installed font standing in for a missing program (the font substitution
// list the document model reports).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "pdf/core/qpdf.h"

namespace pdfm {
class Doc;
}

namespace pdfp {

// One font resource of a page or of a form XObject the page draws.
struct PageFontRecord {
    std::string resource_name;  // with its slash
    std::string base_font;      // /BaseFont without its slash; "" when absent
    std::string subtype;        // /Subtype with its slash
    bool embedded = false;      // /FontFile2, /FontFile3, or a /FontFile whose Type 1 program reads
    bool type3 = false;
    bool unreadable = false;          // the resource is not a dictionary
    bool program_unreadable = false;  // a /FontFile that did not read
    QPDFObjectHandle font = QPDFObjectHandle::newNull();
};

// The font records of page index `page_index`: a view of the page font
// census (pdf/project/font_census.h): each indirect font and form once,
// forms nested at most 8 deep; empty for an index outside the pages.
std::vector<PageFontRecord> scan_page_fonts(pdfm::Doc& doc, int page_index);
// The same for a page row.
std::vector<PageFontRecord> scan_page_fonts_of_row(pdfm::Doc& doc, int row);

}  // namespace pdfp

namespace pdfm {

struct CensusPage {
    int32_t row = 0;
    std::vector<pdfp::PageFontRecord> fonts;
};

struct FontCensus {
    std::vector<CensusPage> pages;
    // Names (BaseFont, else resource name) of fonts used without a program.
    std::set<std::string> missing;
};

// The first `limit` live page rows in row order (all when the limit is
// negative or not below their count). Rows of deleted pages are left out.
FontCensus font_census(Doc& doc, int limit);

struct SubstitutedFont {
    std::string requested;
    std::string resolved;  // the installed family standing in; "" when none
    int32_t pages = 0;
    bool type3 = false;
    bool unreadable = false;
};

// Fonts used without a usable program, by name (byte order), with the pages
// that use them and their stand-ins.
std::vector<SubstitutedFont> substituted_fonts(Doc& doc);

// "ABCDEF+Name" -> "Name" (six capitals and a plus); anything else unchanged.
std::string strip_subset_tag(const std::string& name);

}  // namespace pdfm
