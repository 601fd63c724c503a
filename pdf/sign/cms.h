#pragma once
// Detached SHA-256 CMS signatures: made with a stored digital ID over the
// bytes a signature's byte range covers, and checked against trust anchors.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/sign/id_store.h"

namespace pdfsig {

enum class Verdict { valid = 0, unknown_signer = 1, modified = 2, malformed = 3, not_checked = 4 };

// "valid", "unknown-signer", "modified", "malformed"; anything else "not-checked".
std::string verdict_name(Verdict verdict);

struct VerifyResult {
    Verdict verdict = Verdict::not_checked;
    std::string signerName;
    std::string issuer;
    int64_t signingTime = 0;  // seconds since 1970, UTC; 0 when absent
    bool chainTrusted = false;
    std::string summary;
    std::string detail;
};

// The certificates a signer's chain must lead to.
struct TrustAnchors {
    bool system_bundle = true;                   // the system's CA bundle
    std::vector<std::string> certificates_der;   // more anchors (a pinned test CA)
};

// Fills `out` with the DER of a CMS ContentInfo; false with `error` (when given).
bool cms_sign(const std::string& fingerprint, const std::string& bytes, std::string* out, std::string* error,
              IdStore& store);

VerifyResult cms_verify(const std::string& der, const std::string& covered, const TrustAnchors& anchors = {});

}  // namespace pdfsig
