#pragma once
// VXMPdfSigning: the one door through which the application reaches digital
// signatures (the signing dialogs, the status bar's signature badge, the MCP
// server). Class methods only, no state: each call reads its file afresh, runs
// the revision writer and readers with the ID store and the CMS services, and
// answers JSON records.
//
// Records: dates are seconds since 1970 (UTC) as numbers; a rectangle is
// {"x", "y", "width", "height"}; texts that are not valid UTF-8 become "".
// Errors are SigningError (domain "VXMPdfSigning"), except a failed write of
// the signed file, whose system error (std::system_error) is passed on as it is.
// Each error argument may be null.

#include <ctime>
#include <exception>
#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "pdf/sign/cms.h"
#include "platform/tolvendi/error.h"

namespace pdfsig {

class SigningError final : public tolvendi::TLError {
public:
    enum Code : long {
        keychain_unreadable = 1,
        identity_not_created = 2,
        document_unreadable = 3,
        no_identity = 4,
        picture_unusable = 5,
        writer_refused = 6,
        not_written = 7,
    };
    SigningError(long code, std::string message);
    // The message, or "The document could not be signed." when it is empty.
    const char* what() const noexcept override { return description_.c_str(); }
    const char* domain() const noexcept override { return "VXMPdfSigning"; }
    long code() const noexcept override { return code_; }

private:
    long code_;
    std::string description_;
};

// The PDF date of a signature: "D:YYYYMMDDHHmmSS" then "+" (offset 0 or more)
// or "-", the offset's whole hours and remaining minutes, each followed by "'".
std::string signing_time_text(const std::tm& local, long utc_offset_seconds);
// The same for this moment in the system's time zone.
std::string signing_time_now();

}  // namespace pdfsig

class VXMPdfSigning {
public:
    VXMPdfSigning() = delete;

    // Identity records in the order of the ID listing; null with error 1 when
    // the store cannot be listed.
    static nlohmann::json availableIdentitiesWithError(std::exception_ptr* error, pdfsig::IdStore& store);

    // Makes a self-signed ID (a validity below 1 day is raised to 1); its
    // identity record, or null with error 2.
    static nlohmann::json createSelfSignedIdentityWithName(const std::string& name, const std::string& email,
                                                           const std::string& organization, long daysValid,
                                                           std::exception_ptr* error, pdfsig::IdStore& store);

    // Records of the file's empty signature fields; [] for a file that cannot be read.
    static nlohmann::json emptySignatureFieldsInFileAtURL(const std::filesystem::path& file);

    // Signs `input` into a new file `output` with the options object ("identity"
    // required; "signerName", "reason", "location", "contactInfo"; "fieldObject"
    // with "line1", "line2" and "imageURL", a file path, for a visible
    // signature). True once `output` is written; the input is never changed.
    static bool signFileAtURL(const std::filesystem::path& input, const std::filesystem::path& output,
                              const nlohmann::json& options, std::exception_ptr* error, pdfsig::IdStore& store);

    // One verification record per signed field, in the reader's order; [] for
    // a file that cannot be read.
    static nlohmann::json verifySignaturesInFileAtURL(const std::filesystem::path& file,
                                                      const pdfsig::TrustAnchors& anchors = {});
};
