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

// A PDF date ("D:20240315103000+01'00'") as "2024-03-15 10:30:00 +01:00":
// fields up to the first missing one, the offset as written, "UTC" for Z.
// A text that does not start with a four-digit year comes back unchanged.
std::string date_display(const std::string& pdf_date);

}  // namespace pdfd
