// Writing chosen pages of a document as a new PDF file.

#include "pdf/import/import.h"

#include "pdf/import/extract_pages.h"
#include "pdf/save/save.h"

#include <qpdf/QUtil.hh>

#include <cstdio>
#include <exception>
#include <utility>

namespace pdfm {

namespace {

std::string hex_key(const std::string& key) { return QUtil::hex_encode(key); }

// The pages of an assembled file. The file is encrypted when the document
// is: with an authored encryption its owner password opens it, otherwise
// the key the document was opened with does.
detail::PagesFromFile pages_of(Doc& doc, const std::string& file,
                               const std::vector<int32_t>& indexes, bool keep_annots,
                               int32_t count) {
    std::vector<std::pair<std::string, bool>> keys{{"", false}};
    if (doc.authored_security.present && doc.authored_security.encrypt)
        keys.emplace_back(doc.authored_security.owner_password, false);
    if (doc.encrypted_at_open && doc.qpdf) {
        try {
            keys.emplace_back(hex_key(doc.qpdf->getEncryptionKey()), true);
        } catch (const std::exception&) {
        }
    }
    detail::PagesFromFile out;
    for (const auto& [key, is_hex] : keys) {
        out = detail::pages_from_file(file, indexes, keep_annots, count, key, is_hex);
        if (!out.needs_password) break;
    }
    return out;
}

}  // namespace

ExtractResult extract(Doc& doc, const std::vector<int32_t>& indexes, bool keep_annots) {
    ExtractResult r;
    if (!doc.is_open() || doc.page_order.empty()) {
        r.error = "extract pages: the document is not open";
        return r;
    }
    if (indexes.empty()) {
        r.error = "extract pages: no page named";
        return r;
    }
    const int32_t count = static_cast<int32_t>(doc.page_order.size());
    for (int32_t i : indexes) {
        if (i < 0 || i >= count) {
            char text[128];
            std::snprintf(text, sizeof text,
                          "extract pages: page %d does not exist (the document has %d)", i + 1,
                          count);
            r.error = text;
            return r;
        }
    }
    // The document as it stands (the file itself while it is untouched). A
    // file whose own page tree qpdf cannot walk (the document repaired it
    // when opening) is read from the full rebuild instead, which writes the
    // pages the document holds; so is one whose tree does not give the
    // pages as the document shows them (a /Parent naming another node, a
    // /Count that is not its pages'), which the rebuild writes flat, each
    // page with the values it shows.
    detail::PagesFromFile out;
    const int first = doc.pages_written_flat() ? 1 : 0;
    for (int attempt = first; attempt < 2; ++attempt) {
        SaveOptions rebuild;
        rebuild.rewrite = true;
        SaveResult saved = attempt == 0 ? Doc::assemble_default(doc, 0)
                                        : Doc::assemble(doc, 2, rebuild);
        if (!saved.ok) {
            if (attempt > first) break;
            r.error = "extract pages: the document could not be assembled — " + saved.message;
            return r;
        }
        out = pages_of(doc, saved.bytes, indexes, keep_annots, count);
        if (out.ok || out.needs_password || saved.report.tier == 3) break;
    }
    if (out.ok) {
        r.ok = true;
        r.bytes = std::move(out.bytes);
        return r;
    }
    if (out.page_count != count && out.read)
        r.error = "extract pages: the assembled document does not hold the pages the model does";
    else
        r.error = "extract pages: the document could not be assembled — " + out.error;
    return r;
}

}  // namespace pdfm

namespace pdfm {

// The print-ready copy and the page-extraction command write the same file.
ExtractPagesResult extract_pages(Doc& doc, const std::vector<int32_t>& indexes, bool keep_annots) {
    ExtractResult r = extract(doc, indexes, keep_annots);
    ExtractPagesResult out;
    out.ok = r.ok;
    out.message = std::move(r.error);
    out.bytes = std::move(r.bytes);
    return out;
}

}  // namespace pdfm
