#pragma once
// Digital IDs: a certificate with its private key, kept in an IdStore. Lists
// them with whether each can sign now, reads certificate facts, and finds an
// ID again by the fingerprint the user interface keeps.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/sign/id_store.h"

namespace pdfsig {

struct IdentityInfo {
    std::string fingerprint;  // lower-case hex SHA-256 of the certificate's DER
    std::string name;         // "(unnamed certificate)" when it has no common name
    std::string issuer;
    std::string email;
    int64_t notBefore = 0;
    int64_t notAfter = 0;
    bool selfSigned = false;
    bool usable = false;
    std::string whyNot;
};

struct CertInfo {
    std::string fingerprint;
    std::string commonName;
    std::string issuer;
    std::string email;
    int64_t notBefore = 0;
    int64_t notAfter = 0;
    bool selfSigned = false;
};

// One stored ID opened: its certificate, chain and private key (when present).
struct Identity;
struct IdentityDeleter {
    void operator()(Identity* identity) const;
};
using IdentityPtr = std::unique_ptr<Identity, IdentityDeleter>;

// The certificate's DER bytes of an opened identity.
std::string identity_certificate(const Identity& identity);

std::vector<IdentityInfo> list_identities(std::string* error, IdStore& store);
IdentityPtr find_identity(const std::string& fingerprint, std::string* error, IdStore& store);
bool load_identity(const std::string& fingerprint, IdentityInfo* info, std::string* error, IdStore& store);
// The record of an opened identity judged at `now` (seconds since 1970);
// ok false when its certificate cannot be read.
IdentityInfo identity_info(const Identity& identity, bool& ok, int64_t now);
IdentityInfo identity_info(const Identity& identity, bool& ok);
// Facts of a DER certificate; false when the bytes are not a certificate.
bool read_certificate(const std::string& der, CertInfo& info);
std::string cert_fingerprint(const std::string& bytes);

// Failure texts: `what`: `message` (status), or `what` failed with status N.
std::string status_text(long status, const std::string& message, const std::string& what);
// `what`: `description`, or `what` failed.
std::string cferror_text(const std::string& description, const std::string& what);
// The crypto library's latest error: its reason as text, and its code.
std::string crypto_error_message();
long crypto_error_status();

}  // namespace pdfsig
