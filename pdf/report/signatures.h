// The signatures report: which signature fields the document has, which are
// signed, what each signature dictionary claims and how far its byte range
// reaches against the file as opened. Nothing is verified: these are the
// dictionaries' claims.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdfm {
class Doc;
struct SaveOptions;
}

namespace pdfd {

struct SignatureRow {
    std::string field;      // fully qualified field name
    std::string subFilter;  // without its slash
    std::string signer;     // /Name
    std::string date;       // /M in the date display form
    std::string reason;     // /Reason
    int32_t page = 0;       // 1-based among the live pages; 0 unknown
    bool coverageKnown = false;
    int64_t coveredBytes = 0;
    bool coversWholeFile = false;
    bool beyondEndOfFile = false;
};

struct SignatureReport {
    bool hasSigFlags = false;
    int32_t sigFlags = 0;
    bool signaturesExist = false;
    bool appendOnly = false;
    int32_t count = 0;
    int32_t emptyFields = 0;
    bool documentLevel = false;
    std::vector<SignatureRow> rows;
};

// Reads the report under the caller's document lock; an unreadable catalog
// or a document without /AcroForm gives the empty report.
SignatureReport read_signatures(pdfm::Doc& doc);
// Compact JSON; "{}" when there are no signature fields and /SigFlags does
// not say signatures exist.
std::string signatures_json(const SignatureReport& report);

// The signatures of the report that a write breaks: those whose byte range
// reaches into the file as opened (their digests cover its bytes), in the
// report's order, when the write does not keep those bytes where they are.
// A save breaks them when it rebuilds the file (pdfm::planned_tier 3: Save
// As and exports with options, an encryption change, any save after a
// redaction, a file that cannot take an appended revision); a new file made
// of the document (page extraction) breaks them all.
std::vector<SignatureRow> signatures_broken_by_save(pdfm::Doc& doc, int32_t mode, const pdfm::SaveOptions& options);
std::vector<SignatureRow> signatures_broken_by_new_file(pdfm::Doc& doc);
// What a redaction of `page_row` (-1: every page) breaks: every such
// signature, since each save after a redaction rebuilds the file, listed
// with `on_page` set for those whose widget the redaction would take away.
struct BrokenByRedaction {
    std::vector<SignatureRow> signatures;
    std::vector<bool> widget_redacted;
};
BrokenByRedaction signatures_broken_by_redaction(pdfm::Doc& doc, int32_t page_row);
// [{"field", "signer", "page"}...] of the rows (members left out when
// unknown); "[]" for none.
std::string broken_signatures_json(const std::vector<SignatureRow>& rows);

// A PDF date ("D:20240315103000+01'00'") as "2024-03-15 10:30:00 +01:00":
// fields up to the first missing one, the offset as written, "UTC" for Z.
// A text that does not start with a four-digit year comes back unchanged.
std::string date_display(const std::string& pdf_date);

}  // namespace pdfd
