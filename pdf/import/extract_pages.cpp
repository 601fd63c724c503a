#include "pdf/import/extract_pages.h"
#include "pdf/import/source.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace pdfm::detail {

PagesFromFile pages_from_file(const std::string& file, const std::vector<int32_t>& indexes,
                              bool keep_annots, int32_t expected_pages,
                              const std::string& password, bool password_is_hex_key) {
    PagesFromFile out;
    SourceFile src = open_source(file, password, password_is_hex_key);
    if (src.status == SourceStatus::needs_password) {
        out.needs_password = true;
        out.error = "the file needs a password";
        return out;
    }
    if (src.status != SourceStatus::ok && src.status != SourceStatus::no_pages) {
        out.error = src.reason.empty() ? "the file does not read back" : src.reason;
        return out;
    }
    out.read = true;
    out.page_count = static_cast<int32_t>(src.pages.size());
    if (expected_pages >= 0 && out.page_count != expected_pages) {
        out.error = "the file holds " + std::to_string(out.page_count) + " pages";
        return out;
    }
    try {
        for (int32_t i : indexes) {
            if (i < 0 || i >= out.page_count) {
                out.error = "page " + std::to_string(i + 1) + " is not in the file";
                return out;
            }
        }
        QPDFPageDocumentHelper(*src.qpdf).pushInheritedAttributesToPage();
        if (!keep_annots)
            for (QPDFObjectHandle p : src.pages) p.removeKey("/Annots");
        QPDF dst;
        dst.emptyPDF();
        dst.setSuppressWarnings(true);
        QPDFPageDocumentHelper dst_pages(dst);
        for (int32_t i : indexes) dst_pages.addPage(QPDFPageObjectHelper(src.pages[i]), false);
        QPDFWriter w(dst);
        w.setOutputMemory();
        w.setSuppressOriginalObjectIDs(true);
        w.write();
        auto buf = w.getBufferSharedPointer();
        out.bytes.assign(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
        out.ok = true;
    } catch (const std::exception& e) {
        out.error = e.what();
        out.bytes.clear();
    }
    return out;
}

}  // namespace pdfm::detail
