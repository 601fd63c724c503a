#pragma once
// The opened identity (internal to pdf/sign; OpenSSL types).

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "pdf/sign/identity.h"

namespace pdfsig {

struct Identity {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    STACK_OF(X509)* chain = nullptr;  // other certificates of the item, may be null
    ~Identity();
};

// Opens a stored item's PKCS#12 secret; null when it holds no certificate.
IdentityPtr open_identity(const std::string& pkcs12);
// The PKCS#12 an item stores for a key, its certificate and chain.
bool make_pkcs12(EVP_PKEY* key, X509* cert, STACK_OF(X509)* chain, const std::string& label, std::string& out);

}  // namespace pdfsig
