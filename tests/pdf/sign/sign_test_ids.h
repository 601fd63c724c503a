/*
 * Generates throwaway RSA certificates in memory with OpenSSL and files them in an ID store under
 * their fingerprint. make_cert fills a Cert from a CertSpec, that Cert can then issue further
 * ones, and store_id packs a Cert as PKCS#12 and puts it in a store. An issuer has to be made
 * before the certificates it signs, because its subject name and key are read while signing.
 * FailingStore wraps a memory store so that a test can make chosen calls fail.
 */
#pragma once
// Certificates and digital IDs for the signing tests: a pinned test CA, IDs
// it issues, and certificates with odd names, dates or no key.

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <string>

#include "pdf/sign/identity.h"
#include "pdf/sign/identity_detail.h"

namespace signtest {

// Owns both pointers and frees them on destruction, so copying is deleted: a copy would free the
// same objects twice. Both free functions accept null, so a Cert that was never filled can be
// destroyed too.
struct Cert {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    Cert() = default;
    Cert(const Cert&) = delete;
    Cert& operator=(const Cert&) = delete;
    ~Cert()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    std::string der() const
    {
        // With out null, i2d_X509 allocates the buffer itself, so it goes back through
        // OPENSSL_free once copied. The string gets an explicit length because DER may hold zero
        // bytes.
        unsigned char* out = nullptr;
        const int n = i2d_X509(cert, &out);
        std::string s(reinterpret_cast<char*>(out), size_t(n));
        OPENSSL_free(out);
        return s;
    }
};

struct CertSpec {
    std::string cn;             // empty: no common name
    std::string org = "VXM Tests";
    // Starts an hour in the past, so the certificate is already valid when the test runs. A
    // negative not_after gives one that has expired.
    long not_before = -3600;    // seconds from now
    long not_after = 86400;
    bool ca = false;
};

inline void add_ext(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

// A certificate for spec, signed by issuer (or by itself when issuer is null).
inline void make_cert(Cert& out, const CertSpec& spec, const Cert* issuer = nullptr)
{
    // Shared by the calls in one process: the first certificate gets 1001, the next 1002, so
    // certificates of the same issuer differ in serial.
    static long serial = 1000;
    out.key = EVP_RSA_gen(2048);
    out.cert = X509_new();
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(out.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), ++serial);
    X509_NAME* name = X509_get_subject_name(out.cert);
    if (!spec.org.empty())
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(spec.org.c_str()), -1, -1, 0);
    if (!spec.cn.empty())
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(spec.cn.c_str()), -1, -1, 0);
    // When self-signed, this copies the certificate's own subject, so the name entries have to be
    // added before it.
    X509_set_issuer_name(out.cert, issuer ? X509_get_subject_name(issuer->cert) : name);
    X509_gmtime_adj(X509_getm_notBefore(out.cert), spec.not_before);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), spec.not_after);
    X509_set_pubkey(out.cert, out.key);
    X509* signer_cert = issuer ? issuer->cert : out.cert;
    add_ext(out.cert, signer_cert, NID_basic_constraints, spec.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    add_ext(out.cert, signer_cert, NID_key_usage,
            spec.ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,nonRepudiation");
    // Signing comes last, because the signature covers the names, dates, key and extensions set
    // above.
    X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256());
}

// Stores the certificate (with its key unless without_key) as an ID; answers its fingerprint.
inline std::string store_id(pdfsig::IdStore& store, const Cert& c, const Cert* chain_ca = nullptr,
                            bool without_key = false)
{
    STACK_OF(X509)* chain = nullptr;
    if (chain_ca) {
        chain = sk_X509_new_null();
        sk_X509_push(chain, chain_ca->cert);
    }
    std::string p12;
    pdfsig::make_pkcs12(without_key ? nullptr : c.key, c.cert, chain, "test ID", p12);
    // Frees the stack but not the certificate in it: the push took no reference, and chain_ca
    // still owns it.
    sk_X509_free(chain);
    const std::string fp = pdfsig::cert_fingerprint(c.der());
    std::string error;
    store.put(fp, "test ID", p12, error);
    return fp;
}

// A store whose calls fail as told.
class FailingStore : public pdfsig::IdStore {
public:
    // The flags are read at each call, so a test can store an ID first and switch a failure on
    // afterwards. remove has no flag and goes straight to inner.
    bool fail_list = false, fail_put = false, fail_get = false;
    std::unique_ptr<pdfsig::IdStore> inner = pdfsig::make_memory_id_store();
    pdfsig::IdStoreStatus list(std::vector<std::string>& a, std::string& e) override
    {
        if (fail_list) {
            e = "the store is locked";
            return pdfsig::IdStoreStatus::error;
        }
        return inner->list(a, e);
    }
    pdfsig::IdStoreStatus get(const std::string& a, std::string& s, std::string& e) override
    {
        if (fail_get) {
            e = "the store is locked";
            return pdfsig::IdStoreStatus::error;
        }
        return inner->get(a, s, e);
    }
    pdfsig::IdStoreStatus put(const std::string& a, const std::string& l, const std::string& s, std::string& e) override
    {
        if (fail_put) {
            e = "the store is full";
            return pdfsig::IdStoreStatus::error;
        }
        return inner->put(a, l, s, e);
    }
    pdfsig::IdStoreStatus remove(const std::string& a, std::string& e) override { return inner->remove(a, e); }
};

}  // namespace signtest
