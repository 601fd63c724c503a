// Reading a second PDF file (the source of an import or an inspection)
// through qpdf, with repair, passwords and warnings kept quiet.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <memory>
#include <string>
#include <vector>

namespace pdfm::detail {

// How a source file opened.
enum class SourceStatus { ok, empty, needs_password, does_not_open, bad_page_tree, no_pages };

struct SourceFile {
    SourceStatus status = SourceStatus::does_not_open;
    std::string reason;            // qpdf's message for does_not_open / bad_page_tree
    bool encrypted = false;
    bool repaired = false;         // qpdf warned while reading the file (it repaired damage)
    size_t warnings = 0;
    std::shared_ptr<QPDF> qpdf;    // set when status is ok
    std::vector<QPDFObjectHandle> pages;  // the page objects in file order
};

// Opens `bytes` (which must outlive the result: qpdf reads them in place)
// with `password` (empty for none); with `password_is_hex_key` the password
// is the file's encryption key in hex. Never throws.
SourceFile open_source(const std::string& bytes, const std::string& password,
                       bool password_is_hex_key = false);

}  // namespace pdfm::detail
