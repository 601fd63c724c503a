// The fonts a page can use, through its own resources or those of the form
// XObjects it draws, one record per font: what it is and whether its program
// is embedded and usable. The document information report and the font
// substitution list read these records; the live text names its fonts with
// font_family_list.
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

struct FontCensusEntry {
    // The resource name, after the names of the forms that lead to it, each
    // followed by ">" ("/Fm0>/F1").
    std::string label;
    // /BaseFont without its slash; "" when missing or not a name.
    std::string base_font;
    // /Subtype with its slash; "" when missing or not a name.
    std::string subtype;
    bool embedded = false;
    // "/FontFile", "/FontFile2" or "/FontFile3"; "" when none was found.
    std::string program_key;
    bool type3 = false;
    bool in_form = false;
    bool not_a_dictionary = false;
    // A /FontFile program that cannot be read, is empty or fails the Type 1
    // check.
    bool broken_program = false;
    // The font dictionary (null when not a dictionary).
    QPDFObjectHandle font = QPDFObjectHandle::newNull();
};

struct PageFontCensus {
    int32_t page_id = -1;
    std::vector<FontCensusEntry> fonts;
    int32_t embedded = 0;
    // Type 3 fonts, entries that are not dictionaries and broken programs
    // count here too.
    int32_t not_embedded = 0;
    int32_t type3 = 0;
    int32_t not_a_dictionary = 0;
    int32_t broken_program = 0;
};

// The census of page row `page_id`: its /Font entries in name order (each
// indirect font once), then the resources of its /Form XObjects in name order
// (each indirect form once, nested at most 8 deep). An exception while
// examining an entry ends the census with what was gathered; a row outside
// the table gives an empty census.
PageFontCensus page_font_census(pdfm::Doc& doc, int32_t page_id);

// Classifies one font and appends its record. Throws what qpdf throws.
void census_font(const std::string& label, QPDFObjectHandle font, bool in_form, PageFontCensus& census);
// Walks one form's /Resources (depth at most 8). Throws what qpdf throws.
void census_resources(QPDFObjectHandle resources, const std::string& prefix, bool in_form,
                      std::set<QPDFObjGen>& seen_fonts, std::set<QPDFObjGen>& seen_forms, int depth,
                      PageFontCensus& census);

// What live text knows of the font of a run.
struct RunFontNames {
    // The run's name for its font (its resource name without the slash).
    std::string font_key;
    // Object number "_" generation of the font dictionary; "" when direct.
    std::string object_key;
    std::string base_font;
    bool embedded = false;
};

// The font-family value of live text: "pdf:" token "/#" object key (when
// indirect), "pdf:" token "/" font key, the base font without its subset tag
// (when not empty), and for fonts without a program the installed families
// that stand in for the base font; joined by ", ".
std::string font_family_list(int token, const RunFontNames& font);

}  // namespace pdfp
