/*
 * Opens a PDF held in memory with qpdf and sorts the outcome into one status, turning exceptions
 * into a status and a reason. The steps depend on each other: parse, ask about encryption, collect
 * the pages, and count warnings last.
 */
#include "pdf/import/source.h"

#include <qpdf/QPDFExc.hh>

#include <exception>

namespace pdfm::detail {

SourceFile open_source(const std::string& bytes, const std::string& password,
                       bool password_is_hex_key) {
    SourceFile out;
    if (bytes.empty()) {
        out.status = SourceStatus::empty;
        return out;
    }
    auto q = std::make_shared<QPDF>();
    try {
        // This keeps warnings off the error stream only; qpdf still collects them, and numWarnings
        // below depends on that.
        q->setSuppressWarnings(true);
        q->setAttemptRecovery(true);
        q->setPasswordIsHexKey(password_is_hex_key);
        q->processMemoryFile("source", bytes.data(), bytes.size(), password.c_str());
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password) {
            out.status = SourceStatus::needs_password;
            out.encrypted = true;
        } else {
            out.status = SourceStatus::does_not_open;
            out.reason = e.getMessageDetail().empty() ? e.what() : e.getMessageDetail();
        }
        return out;
    } catch (const std::exception& e) {
        out.status = SourceStatus::does_not_open;
        out.reason = e.what();
        return out;
    }
    try {
        out.encrypted = q->isEncrypted();
    } catch (const std::exception&) {
        out.encrypted = true;
    }
    try {
        out.pages = q->getAllPages();
    } catch (const std::exception& e) {
        out.status = SourceStatus::bad_page_tree;
        out.reason = e.what();
        out.warnings = q->numWarnings();
        out.repaired = out.warnings > 0;
        return out;
    }
    // Counted after getAllPages because walking the page tree can itself raise repair warnings.
    out.warnings = q->numWarnings();
    out.repaired = out.warnings > 0;
    if (out.pages.empty()) {
        out.status = SourceStatus::no_pages;
        return out;
    }
    out.status = SourceStatus::ok;
    // The other outcomes leave `qpdf` null, so callers must check the status before they use it.
    out.qpdf = std::move(q);
    return out;
}

}  // namespace pdfm::detail
