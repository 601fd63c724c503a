/*
 * Makes and checks CMS signed data whose content stays outside the structure, using OpenSSL.
 * Signing starts from an empty structure, attaches the signer, the signing time and the
 * certificates, and only then runs the bytes through the final step, which hashes and signs;
 * whatever the signature is to cover must be in place by then. Checking decodes the structure,
 * finds the first signer's certificate, tests signature and digest, and last builds a chain to the
 * trust anchors, so a changed document is reported before trust is considered. Checks that add no
 * anchors share one system store.
 */
#include "pdf/sign/cms.h"

#include <ctime>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "pdf/sign/identity.h"
#include "pdf/sign/identity_detail.h"

namespace pdfsig {

std::string verdict_name(Verdict verdict)
{
    switch (verdict) {
    case Verdict::valid: return "valid";
    case Verdict::unknown_signer: return "unknown-signer";
    case Verdict::modified: return "modified";
    case Verdict::malformed: return "malformed";
    // Takes not_checked and also a number cast to Verdict that matches no enumerator, so the name
    // is never empty.
    default: return "not-checked";
    }
}

namespace {

void set_error(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// The system's CA bundle as a certificate store, read once per process (its
// file takes about 20 ms to parse); each caller takes a reference of its own.
// OpenSSL's stores are safe to verify against from several threads at once.
X509_STORE* system_trust_store()
{
    // A function-local static is initialised once even when several threads arrive together. A
    // failed allocation is kept as well, so later calls then get null too.
    static X509_STORE* const store = [] {
        X509_STORE* s = X509_STORE_new();
        if (s)
            X509_STORE_set_default_paths(s);
        // A bundle that cannot be loaded leaves entries in the thread's error queue, where a later
        // step could pick them up as its own failure.
        ERR_clear_error();
        return s;
    }();
    // The static keeps its own reference for the life of the process, so X509_STORE_free in
    // cms_verify gives back only the caller's.
    if (store)
        X509_STORE_up_ref(store);
    return store;
}

// A failure of the crypto library for the step `what`.
std::string step_text(const std::string& what)
{
    const long status = crypto_error_status();
    return status_text(status, crypto_error_message(), what);
}

struct CmsFree {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free_all(b); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// True when the certificate could be its own issuer by names and extensions, which marks the root
// of a chain. The signature on the certificate is not tested here.
bool self_issued(X509* cert) { return X509_check_issued(cert, cert) == X509_V_OK; }

}  // namespace

bool cms_sign(const std::string& fingerprint, const std::string& bytes, std::string* out, std::string* error,
              IdStore& store)
{
    if (!out) {
        set_error(error, "no output buffer for the signature");
        return false;
    }
    // Cleared before the first step that can fail, so a false return leaves no bytes of an earlier
    // signature behind.
    out->clear();
    if (bytes.empty()) {
        set_error(error, "there are no bytes to sign");
        return false;
    }
    IdentityPtr id = find_identity(fingerprint, error, store);
    if (!id)
        return false;
    // The OpenSSL error queue belongs to the thread and outlives calls; emptying it ties the texts
    // of step_text to the steps below.
    ERR_clear_error();

    // CMS_BINARY hashes the bytes as they are, without line-end translation, which would change
    // the digest of a PDF. CMS_PARTIAL holds back the final step, so that signer, attributes and
    // certificates can still be added.
    const unsigned flags = CMS_BINARY | CMS_DETACHED | CMS_PARTIAL | CMS_NOSMIMECAP;
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (!cms) {
        set_error(error, step_text("starting the signature"));
        return false;
    }
    if (!id->key) {
        set_error(error, status_text(0, "its private key is not available on this computer",
                                     "attaching your digital ID to the signature"));
        return false;
    }
    // SHA-256 is chosen with the signer; the signing time is added below.
    CMS_SignerInfo* si = CMS_add1_signer(cms.get(), id->cert, id->key, EVP_sha256(), flags | CMS_NOCERTS);
    if (!si) {
        set_error(error, step_text("attaching your digital ID to the signature"));
        return false;
    }
    {
        // The time must be added before CMS_final, which signs the set of attributes. Its own type
        // is passed on because OpenSSL picks UTCTime up to 2049 and GeneralizedTime after; the
        // attribute gets a copy, so `now` is freed on success and failure alike.
        ASN1_TIME* now = X509_gmtime_adj(nullptr, 0);
        const bool added = now && CMS_signed_add1_attr_by_OBJ(si, OBJ_nid2obj(NID_pkcs9_signingTime), now->type,
                                                              now, -1) == 1;
        ASN1_TIME_free(now);
        if (!added) {
            set_error(error, step_text("adding the signing time"));
            return false;
        }
    }
    // The signer's certificate and its chain, without the root.
    if (CMS_add1_cert(cms.get(), id->cert) != 1) {
        set_error(error, step_text("embedding the certificate chain"));
        return false;
    }
    for (int i = 0; id->chain && i < sk_X509_num(id->chain); ++i) {
        X509* c = sk_X509_value(id->chain, i);
        // The root filter applies to the chain only: a self-signed ID still has its own
        // certificate embedded by the step above, and cms_verify needs that one to find the
        // signer.
        if (!self_issued(c) && CMS_add1_cert(cms.get(), c) != 1) {
            set_error(error, step_text("embedding the certificate chain"));
            return false;
        }
    }
    if (CMS_set_detached(cms.get(), 1) != 1) {
        set_error(error, step_text("making the signature detached"));
        return false;
    }
    // The memory BIO takes an int length and reads a negative one as "up to the first zero byte",
    // so sizes above 2147483647 are turned into a failure before the cast. The BIO does not copy
    // `bytes`.
    BioPtr content(bytes.size() <= size_t(INT32_MAX) ? BIO_new_mem_buf(bytes.data(), int(bytes.size())) : nullptr);
    if (!content || CMS_final(cms.get(), content.get(), nullptr, flags) != 1) {
        set_error(error, step_text("hashing the document"));
        return false;
    }
    unsigned char* der = nullptr;
    // With a null `der` OpenSSL allocates the buffer itself, hence the OPENSSL_free once the bytes
    // have been copied to `out`.
    const int n = i2d_CMS_ContentInfo(cms.get(), &der);
    if (n < 0) {
        set_error(error, step_text("producing the signature"));
        return false;
    }
    if (n == 0) {
        set_error(error, "the system produced an empty signature");
        return false;
    }
    out->assign(reinterpret_cast<char*>(der), size_t(n));
    OPENSSL_free(der);
    return true;
}

VerifyResult cms_verify(const std::string& der, const std::string& covered, const TrustAnchors& anchors)
{
    VerifyResult r;
    ERR_clear_error();
    if (der.empty()) {
        r.verdict = Verdict::malformed;
        r.summary = "This signature carries nothing to check.";
        return r;
    }
    const char* unreadable = "This signature is not a signature this computer can read.";
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // d2i moves the pointer it is given past what it has read, so it works on `p` and not on the
    // string's own data.
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, long(der.size())));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        r.verdict = Verdict::malformed;
        r.summary = unreadable;
        // A null `cms` means the decoder failed and has left an error to quote; otherwise the
        // decoding worked and only the content type is wrong, with no library error to show.
        r.detail = cms ? "reading the signature: it is not signed data" : step_text("reading the signature");
        return r;
    }
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (!signers || sk_CMS_SignerInfo_num(signers) == 0) {
        r.verdict = Verdict::malformed;
        r.summary = "This signature names no signer.";
        return r;
    }
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(signers, 0);
    // Matches each signer to a certificate embedded in the structure. The result is not looked at,
    // because a signer without a match shows as a null `signer` below; the errors it may leave are
    // dropped.
    CMS_set1_signers_certs(cms.get(), nullptr, 0);
    ERR_clear_error();
    X509* signer = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, &signer, nullptr, nullptr);
    if (!signer) {
        r.verdict = Verdict::malformed;
        r.summary = "This signature names no signer.";
        return r;
    }

    // Signing time and the signer's names, whatever the verdict.
    const int at = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
    if (at >= 0) {
        // The attribute's tag is tested before the cast, since the file may hold a value of
        // another type there. timegm reads the fields as UTC whatever the local zone. A missing or
        // unparsable time leaves signingTime at 0.
        ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, at), 0);
        std::tm tm{};
        if (value && (value->type == V_ASN1_UTCTIME || value->type == V_ASN1_GENERALIZEDTIME) &&
            ASN1_TIME_to_tm(reinterpret_cast<ASN1_TIME*>(value->value.asn1_string), &tm) == 1)
            r.signingTime = int64_t(timegm(&tm));
    }
    {
        unsigned char* cert_der = nullptr;
        // `signer` is borrowed from `cms`; it is encoded again because read_certificate takes DER
        // bytes. Names that cannot be read stay empty and do not affect the verdict.
        const int n = i2d_X509(signer, &cert_der);
        CertInfo facts;
        if (n > 0 && read_certificate(std::string(reinterpret_cast<char*>(cert_der), size_t(n)), facts)) {
            r.signerName = facts.commonName;
            r.issuer = facts.issuer;
        }
        OPENSSL_free(cert_der);
    }
    const std::string display = r.signerName.empty() ? "an unnamed signer" : r.signerName;

    // The signature over the signed attributes, then the digest of the covered
    // bytes. Without signed attributes the signature is over the bytes' digest
    // itself, which the content check verifies alone.
    const bool signed_attributes = CMS_signed_get_attr_count(si) >= 0;
    bool intact = !signed_attributes || CMS_SignerInfo_verify(si) == 1;
    if (intact) {
        BioPtr content(covered.size() <= size_t(INT32_MAX) ? BIO_new_mem_buf(covered.data(), int(covered.size()))
                                                           : nullptr);
        BIO* chain = content ? CMS_dataInit(cms.get(), content.get()) : nullptr;
        if (!chain) {
            // Content too large for the BIO also ends here: nothing was compared, so the answer is
            // not_checked and not modified.
            r.verdict = Verdict::not_checked;
            r.summary = "This signature could not be matched to the part of the document it covers.";
            return r;
        }
        char buf[65536];
        // The data read is thrown away; pulling it through the chain is what feeds the digests.
        // For 200000 bytes, three full reads and one of 3392 bytes are followed by one that
        // returns nothing and ends the loop.
        while (BIO_read(chain, buf, sizeof buf) > 0) {
        }
        intact = CMS_SignerInfo_verify_content(si, chain) == 1;
        // Free the digest BIOs CMS_dataInit pushed, keeping our content BIO.
        BIO* next = nullptr;
        // BIO_pop unlinks each digest BIO before it is freed. Freeing the whole chain instead
        // would free `content` too, and its BioPtr would then free it a second time.
        for (BIO* b = chain; b && b != content.get(); b = next) {
            next = BIO_pop(b);
            BIO_free(b);
        }
    }
    if (!intact) {
        ERR_clear_error();
        r.verdict = Verdict::modified;
        r.summary = "This document has changed since it was signed.";
        return r;
    }

    // Only the chain decides between valid and unknown-signer.
    // The system bundle alone is the shared store; more anchors need one of their own.
    const bool shared = anchors.system_bundle && anchors.certificates_der.empty();
    X509_STORE* store = shared ? system_trust_store() : X509_STORE_new();
    if (store && anchors.system_bundle && !shared)
        X509_STORE_set_default_paths(store);
    for (const auto& anchor : anchors.certificates_der) {
        const auto* a = reinterpret_cast<const unsigned char*>(anchor.data());
        // An anchor that does not decode is skipped. The store holds a reference of its own, so
        // this one is released.
        if (X509* cert = d2i_X509(nullptr, &a, long(anchor.size()))) {
            X509_STORE_add_cert(store, cert);
            X509_free(cert);
        }
    }
    // Certificates carried by the signature may help to build the path but do not count as
    // anchors.
    STACK_OF(X509)* untrusted = CMS_get1_certs(cms.get());
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    bool trusted = false;
    std::string reason = "the chain could not be checked";
    if (ctx && X509_STORE_CTX_init(ctx, store, signer, untrusted) == 1) {
        trusted = X509_verify_cert(ctx) == 1;
        if (!trusted)
            reason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
    }
    // The context only borrows the store, the signer and the stack, so it goes first. `reason` is
    // already a copy of the error text.
    X509_STORE_CTX_free(ctx);
    sk_X509_pop_free(untrusted, X509_free);
    X509_STORE_free(store);
    ERR_clear_error();
    if (trusted) {
        r.verdict = Verdict::valid;
        r.chainTrusted = true;
        // VXMPdfSigning::verifySignaturesInFileAtURL searches this summary, and the one for an
        // unknown signer, for the sentence about the unchanged document. Rewording it here without
        // changing kUnchangedSentence would stop the replacement there.
        r.summary = "Signed by " + display + ". The document has not changed since it was signed.";
    } else {
        r.verdict = Verdict::unknown_signer;
        r.summary = "Signed by " + display +
                    ". The document has not changed since it was signed, but this computer cannot confirm who the "
                    "signer is.";
        r.detail = "checking the signer's certificate: " + reason;
    }
    return r;
}

}  // namespace pdfsig
