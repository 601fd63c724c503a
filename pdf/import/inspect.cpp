/*
 * Opens a file through open_source and turns the outcome into an InspectResult: the encrypted and
 * repaired flags are copied for each status, then the switch sets either the page count or an
 * error text.
 */
#include "pdf/import/import.h"
#include "pdf/import/source.h"

namespace pdfm {

InspectResult inspect_source(const std::string& bytes, const std::string& password) {
    InspectResult r;
    // `src` reads `bytes` in place and ends with this call; only flags, a count and copied strings
    // leave it.
    detail::SourceFile src = detail::open_source(bytes, password);
    r.encrypted = src.encrypted;
    r.repaired = src.repaired;
    switch (src.status) {
    case detail::SourceStatus::ok:
        r.ok = true;
        r.page_count = static_cast<int32_t>(src.pages.size());
        break;
    case detail::SourceStatus::empty:
        r.error = "pdf: the file is empty";
        break;
    case detail::SourceStatus::needs_password:
        r.needs_password = true;
        r.encrypted = true;
        r.error = "pdf: the file is encrypted and needs a password to open";
        break;
    case detail::SourceStatus::does_not_open:
        r.error = "pdf: the file does not open: " + src.reason;
        break;
    case detail::SourceStatus::bad_page_tree:
        r.error = "pdf: the page tree cannot be read: " + src.reason;
        break;
    case detail::SourceStatus::no_pages:
        r.error = "pdf: the file has no pages";
        break;
    }
    return r;
}

}  // namespace pdfm
