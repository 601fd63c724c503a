/*
 * Builds a new PDF in memory from chosen pages of an open document. The document is first
 * assembled to bytes, qpdf reads those bytes back, and the named pages are copied from that
 * reading into an empty file. Pages are named by their index in page_order, so each index is first
 * turned into a position among the live pages. A failure comes back as a result with a message.
 */
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include "pdf/core/doc.h"
#include "pdf/save/save.h"

namespace pdfm {

namespace {

ExtractPagesResult fail(const std::string& why) {
    ExtractPagesResult r;
    r.message = "extract pages: " + why;
    return r;
}

bool live_row(const Doc& doc, int32_t row) {
    return row >= 0 && static_cast<size_t>(row) < doc.rows.size() && !doc.rows[row].deleted;
}

}  // namespace

ExtractPagesResult extract_pages(Doc& doc, const std::vector<int32_t>& indexes, bool keep_annots) {
    if (!doc.is_open()) return fail("the document is not open");
    if (indexes.empty()) return fail("no page named");
    const int32_t count = static_cast<int32_t>(doc.page_order.size());
    // Position of each page index among the pages the assembled file holds.
    std::vector<int32_t> position(doc.page_order.size(), -1);
    // Deleted rows keep -1 and take no position: for live, deleted, live the positions are 0, -1,
    // 1.
    int32_t live = 0;
    for (int32_t i = 0; i < count; ++i)
        if (live_row(doc, doc.page_order[i])) position[i] = live++;
    for (int32_t i : indexes) {
        if (i < 0 || i >= count || position[i] < 0) {
            char msg[128];
            std::snprintf(msg, sizeof msg, "page %d does not exist (the document has %d)", i + 1, count);
            return fail(msg);
        }
    }
    SaveResult saved = Doc::assemble_default(doc, 0);
    if (!saved.ok) return fail("the document could not be assembled — " + saved.message);
    try {
        QPDF in;
        in.setSuppressWarnings(true);
        std::string password;
        // Unless tier 3 applied newly authored security, the bytes are opened with the original
        // file key, passed as hex.
        if (saved.report.tier != 3 || !doc.authored_security.present) {
            if (doc.encrypted_at_open) {
                in.setPasswordIsHexKey(true);
                password = QUtil::hex_encode(doc.qpdf->getEncryptionKey());
            }
        } else if (doc.authored_security.encrypt) {
            password = doc.authored_security.owner_password;
        }
        in.processMemoryFile("assembled document", saved.bytes.data(), saved.bytes.size(), password.c_str());
        // A page may inherit /Resources or /MediaBox from its parent nodes, which are not copied
        // with it.
        in.pushInheritedAttributesToPage();
        std::vector<QPDFObjectHandle> pages = in.getAllPages();
        // Positions index this list, so a different count could pick wrong pages or run past its
        // end.
        if (pages.size() != static_cast<size_t>(live)) return fail("the assembled document does not hold the pages the model does");

        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper helper(out);
        for (int32_t i : indexes) {
            QPDFObjectHandle page = out.copyForeignObject(pages[position[i]]);
            // A page named twice gets its own dictionary the second time.
            page = out.makeIndirectObject(page.shallowCopy());
            if (!keep_annots) page.removeKey("/Annots");
            // False appends, so pages come out in the order of the indexes.
            helper.addPage(QPDFPageObjectHelper(page), false);
        }
        QPDFWriter writer(out);
        writer.setOutputMemory();
        writer.write();
        std::shared_ptr<Buffer> buf = writer.getBufferSharedPointer();
        ExtractPagesResult r;
        r.ok = true;
        r.bytes.assign(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
        return r;
    } catch (const std::exception& e) {
        return fail(std::string("the pages could not be written — ") + e.what());
    }
}

}  // namespace pdfm
