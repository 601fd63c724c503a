// The resource inventory of the document information report: while the
// report walks the live pages, each page's fonts (its own and those of the
// forms it draws), colour spaces, images and extended graphics states are
// entered once per report. Only resource dictionaries are read.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "pdf/core/qpdf.h"
#include "pdf/report/info.h"

namespace pdfd::detail {

class Inventory {
public:
    explicit Inventory(pdfm::Doc& doc, DocInfo& info) : doc_(doc), info_(info) {}

    // Enters the resources of page row `row`.
    void add_page(int32_t row);
    // Counts the embedded and not embedded font rows.
    void finish();

private:
    void add_fonts(int32_t row);
    void add_space(QPDFObjectHandle space, bool from_image);
    void add_image(QPDFObjectHandle image);
    void add_gstate(QPDFObjectHandle gstate);

    pdfm::Doc& doc_;
    DocInfo& info_;
    std::map<std::string, size_t> font_rows_, space_rows_;
    std::set<QPDFObjGen> images_seen_, gstates_seen_;
    std::set<std::string> page_fonts_, page_spaces_;  // keys counted on the current page
};

// "Type 1", "TrueType", "CFF (Type1C)" ... of an embedded font's program.
std::string program_kind(QPDFObjectHandle font, const std::string& program_key);
// "WinAnsiEncoding", "WinAnsiEncoding + Differences", "Custom (Differences)",
// "Embedded CMap" or "" for a font's /Encoding.
std::string encoding_description(QPDFObjectHandle encoding);

}  // namespace pdfd::detail
