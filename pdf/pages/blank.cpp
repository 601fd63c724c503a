/*
 * Builds the file in memory with qpdf, page by page, and returns the written bytes; no file is
 * written and no open document is involved.
 */
#include "pdf/pages/blank.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/content/pdfc.h"
#include "pdf/core/qpdf.h"
#include "pdf/save/empty_streams.h"

namespace pdfm {

std::string blank_document(double width, double height, int64_t count)
{
    QPDF pdf;
    pdf.emptyPDF();
    const std::string box = "[ 0 0 " + pdfc::format_number(width) + " " + pdfc::format_number(height) + " ]";
    const int64_t pages = count < 2 ? 1 : (count > 9999 ? 9999 : count);
    QPDFPageDocumentHelper helper(pdf);
    for (int64_t i = 0; i < pages; ++i) {
        // Parsed again on each turn so that no two pages share one dictionary. It becomes an
        // indirect object below because page-tree kids are references, and false appends it after
        // the pages already added.
        QPDFObjectHandle page =
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox " + box + " /Resources << >> >>");
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, ""));
        helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    detail::keep_empty_streams_plain(pdf);
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setDeterministicID(true);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return buffer ? std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()) : std::string();
}

}  // namespace pdfm
