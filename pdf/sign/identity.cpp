/*
 * Opens stored PKCS#12 items, describes them as plain records and finds one by its certificate's
 * fingerprint. list_identities and find_identity both walk the store's accounts, fetch each secret
 * and pass it to open_identity; an item that cannot be fetched or opened is skipped, not reported.
 * identity_info encodes the certificate to DER again and hands it to read_certificate, so stored
 * IDs and loose certificates are described by the same code. OpenSSL's error queue is shared by
 * all of this, and open_identity empties it before returning.
 */
#include "pdf/sign/identity.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include "pdf/sign/identity_detail.h"

namespace pdfsig {

// Owns all three handles, so an Identity must not be copied: both copies would free them. The free
// functions accept null, which covers an item without key or chain, and the chain's call also
// releases each certificate in it.
Identity::~Identity()
{
    X509_free(cert);
    EVP_PKEY_free(key);
    sk_X509_pop_free(chain, X509_free);
}

// Defined here because identity.h only declares Identity, and delete needs the complete type to
// run its destructor.
void IdentityDeleter::operator()(Identity* identity) const { delete identity; }

namespace {

void set_error(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

std::string utf8_of(const ASN1_STRING* s)
{
    if (!s)
        return {};
    unsigned char* out = nullptr;
    // OpenSSL allocates this buffer, so it is copied and then released with OPENSSL_free; a
    // negative length means the conversion failed.
    const int n = ASN1_STRING_to_UTF8(&out, s);
    if (n < 0)
        return {};
    std::string text(reinterpret_cast<char*>(out), size_t(n));
    OPENSSL_free(out);
    return text;
}

std::string common_name(const X509_NAME* name)
{
    if (!name)
        return {};
    const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (at < 0)
        return {};
    return utf8_of(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
}

// ASN1_TIME_to_tm yields UTC fields, hence timegm: mktime would shift them by the local time zone.
// The result 0 stands for a missing or unreadable time, which identity_info treats as no limit.
int64_t unix_time(const ASN1_TIME* t)
{
    std::tm tm{};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return 0;
    return int64_t(timegm(&tm));
}

std::string der_of(X509* cert)
{
    unsigned char* out = nullptr;
    const int n = i2d_X509(cert, &out);
    if (n <= 0)
        return {};
    std::string der(reinterpret_cast<char*>(out), size_t(n));
    OPENSSL_free(out);
    return der;
}

}  // namespace

// Peeks at the newest entry, then empties the whole queue, so crypto_error_status has to be called
// first: after this it returns 0.
std::string crypto_error_message()
{
    const unsigned long code = ERR_peek_last_error();
    const char* reason = code ? ERR_reason_error_string(code) : nullptr;
    ERR_clear_error();
    return reason ? reason : "";
}

// The mask keeps the code within 31 bits, so it stays non-negative even where long has 32.
long crypto_error_status() { return long(ERR_peek_last_error() & 0x7FFFFFFF); }

std::string status_text(long status, const std::string& message, const std::string& what)
{
    if (!message.empty())
        return what + ": " + message + " (" + std::to_string(status) + ")";
    return what + " failed with status " + std::to_string(status);
}

std::string cferror_text(const std::string& description, const std::string& what)
{
    return description.empty() ? what + " failed" : what + ": " + description;
}

std::string cert_fingerprint(const std::string& bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        // High four bits first: 0xAF becomes "af", and the 32-byte digest becomes 64 characters.
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool read_certificate(const std::string& der, CertInfo& info)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = d2i_X509(nullptr, &p, long(der.size()));
    if (!cert) {
        ERR_clear_error();
        return false;
    }
    // Reset only after a successful parse: bad bytes leave the caller's record as it was, and a
    // reused record keeps no old email or date.
    info = CertInfo{};
    info.fingerprint = cert_fingerprint(der);
    info.commonName = common_name(X509_get_subject_name(cert));
    if (STACK_OF(OPENSSL_STRING)* emails = X509_get1_email(cert)) {
        if (sk_OPENSSL_STRING_num(emails) > 0)
            info.email = sk_OPENSSL_STRING_value(emails, 0);
        X509_email_free(emails);
    }
    info.notBefore = unix_time(X509_get0_notBefore(cert));
    info.notAfter = unix_time(X509_get0_notAfter(cert));
    info.issuer = common_name(X509_get_issuer_name(cert));
    // Compares the two names only; the certificate's signature is not verified here.
    info.selfSigned = X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)) == 0;
    if (info.issuer.empty() && info.selfSigned)
        info.issuer = info.commonName;
    X509_free(cert);
    return true;
}

std::string identity_certificate(const Identity& identity) { return der_of(identity.cert); }

IdentityPtr open_identity(const std::string& pkcs12)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pkcs12.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, long(pkcs12.size()));
    if (!p12) {
        ERR_clear_error();
        return nullptr;
    }
    IdentityPtr id(new Identity);
    // The parsed parts go straight into id, so its destructor also frees them on the failing
    // return. The null password matches the packages make_pkcs12 builds.
    const int ok = PKCS12_parse(p12, nullptr, &id->key, &id->cert, &id->chain);
    PKCS12_free(p12);
    ERR_clear_error();
    // Without a key nothing marks the ID's own certificate: it is stored first.
    if (ok == 1 && !id->cert && !id->key && id->chain && sk_X509_num(id->chain) > 0)
        id->cert = sk_X509_shift(id->chain);
    if (ok != 1 || !id->cert)
        return nullptr;
    return id;
}

// Passing -1 for both cipher ids and the MAC count leaves out encryption and the MAC, so no
// password is needed to open the result. On failure out is unchanged and OpenSSL's errors stay
// queued for crypto_error_message.
bool make_pkcs12(EVP_PKEY* key, X509* cert, STACK_OF(X509)* chain, const std::string& label, std::string& out)
{
    // The store keeps the item secret; the package itself carries no password.
    PKCS12* p12 = PKCS12_create(nullptr, label.c_str(), key, cert, chain, -1, -1, 0, -1, 0);
    if (!p12)
        return false;
    unsigned char* der = nullptr;
    const int n = i2d_PKCS12(p12, &der);
    PKCS12_free(p12);
    if (n <= 0)
        return false;
    out.assign(reinterpret_cast<char*>(der), size_t(n));
    OPENSSL_free(der);
    return true;
}

IdentityInfo identity_info(const Identity& identity, bool& ok, int64_t now)
{
    IdentityInfo info;
    CertInfo cert;
    const std::string der = der_of(identity.cert);
    ok = !der.empty() && read_certificate(der, cert);
    if (!ok)
        return info;
    info.fingerprint = cert.fingerprint;
    info.name = cert.commonName.empty() ? "(unnamed certificate)" : cert.commonName;
    info.issuer = cert.issuer;
    info.email = cert.email;
    info.notBefore = cert.notBefore;
    info.notAfter = cert.notAfter;
    info.selfSigned = cert.selfSigned;
    // The first reason that applies wins: an expired certificate whose key is also missing is
    // reported as expired. One whose notAfter equals now still counts as valid.
    if (info.notAfter != 0 && info.notAfter < now)
        info.whyNot = "this certificate expired";
    else if (info.notBefore != 0 && now < info.notBefore)
        info.whyNot = "this certificate is not valid yet";
    else if (!identity.key || X509_check_private_key(identity.cert, identity.key) != 1)
        info.whyNot = "its private key is not available on this computer";
    // A failed key check leaves entries in OpenSSL's queue that must not surface in a later
    // message.
    ERR_clear_error();
    info.usable = info.whyNot.empty();
    return info;
}

IdentityInfo identity_info(const Identity& identity, bool& ok)
{
    return identity_info(identity, ok, int64_t(std::time(nullptr)));
}

std::vector<IdentityInfo> list_identities(std::string* error, IdStore& store)
{
    std::vector<std::string> accounts;
    std::string why;
    if (store.list(accounts, why) == IdStoreStatus::error) {
        set_error(error, cferror_text(why, "reading the digital IDs in your keyring"));
        return {};
    }
    std::vector<IdentityInfo> ids;
    for (const auto& account : accounts) {
        std::string secret;
        if (store.get(account, secret, why) != IdStoreStatus::ok)
            continue;
        IdentityPtr id = open_identity(secret);
        bool ok = false;
        if (!id)
            continue;
        IdentityInfo info = identity_info(*id, ok);
        if (ok)
            ids.push_back(std::move(info));
    }
    // Usable IDs come first, then names by byte value, so "Zoe" sorts before "adam"; equal pairs
    // keep the store's order.
    std::stable_sort(ids.begin(), ids.end(), [](const IdentityInfo& a, const IdentityInfo& b) {
        if (a.usable != b.usable)
            return a.usable;
        return a.name < b.name;  // byte order
    });
    return ids;
}

IdentityPtr find_identity(const std::string& fingerprint, std::string* error, IdStore& store)
{
    std::vector<std::string> accounts;
    std::string why;
    if (store.list(accounts, why) == IdStoreStatus::error) {
        set_error(error, cferror_text(why, "searching the keyring for the chosen digital ID"));
        return nullptr;
    }
    if (accounts.empty()) {
        set_error(error, "no digital ID with that certificate is in the keyring any more");
        return nullptr;
    }
    // The account names the fingerprint, but only the certificate itself decides.
    for (const auto& account : accounts) {
        std::string secret;
        if (store.get(account, secret, why) != IdStoreStatus::ok)
            continue;
        IdentityPtr id = open_identity(secret);
        if (!id)
            continue;
        const std::string der = der_of(id->cert);
        if (!der.empty() && cert_fingerprint(der) == fingerprint)
            return id;
    }
    set_error(error, "that digital ID is no longer in the keyring");
    return nullptr;
}

// The opened identity, private key included, is released on return; only the record leaves. Pass a
// null info to learn just whether the ID exists and can be read. On failure info is not touched.
bool load_identity(const std::string& fingerprint, IdentityInfo* info, std::string* error, IdStore& store)
{
    IdentityPtr id = find_identity(fingerprint, error, store);
    if (!id)
        return false;
    bool ok = false;
    IdentityInfo record = identity_info(*id, ok);
    if (!ok) {
        set_error(error, "that digital ID's certificate could not be read");
        return false;
    }
    if (info)
        *info = std::move(record);
    return true;
}

}  // namespace pdfsig
