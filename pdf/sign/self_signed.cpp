/*
 * Builds a key pair and a certificate signed with that same key, then hands both to an identity
 * store as one PKCS #12 package. The small helpers wrap DER fragments; create_self_signed joins
 * them into the to-be-signed part, signs it through OpenSSL, and has OpenSSL parse the result
 * before anything is stored. The fingerprint taken from the finished certificate is the key under
 * which the package is saved, loaded back and, if loading fails, removed. Each failure sets the
 * optional error text and returns false.
 */
#include "pdf/sign/self_signed.h"

#include <ctime>

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include "pdf/sign/der.h"
#include "pdf/sign/identity_detail.h"

namespace pdfsig {

namespace {

void set_error(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Used twice per certificate, inside the signed part and next to the signature. X.509 requires the
// two to be identical, so both come from here.
std::string rsa_sha256() { return der::sequence({der::oid("1.2.840.113549.1.1.11"), der::null()}); }

// One relative distinguished name: a SET holding a single type and value pair.
std::string attribute(const char* oid, const std::string& value)
{
    return der::set({der::sequence({der::oid(oid), value})});
}

// Deleter for unique_ptr, so that each early return in create_self_signed also frees the key.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

}  // namespace

std::string id_label(const std::string& name) { return name + " (vxm digital ID)"; }

// Empty optional parts are left out rather than written as empty attributes. The result serves as
// both issuer and subject.
std::string certificate_name(const SelfSignedRequest& r)
{
    std::vector<std::string> rdns{attribute("2.5.4.3", der::utf8_string(r.name))};
    if (!r.organization.empty())
        rdns.push_back(attribute("2.5.4.10", der::utf8_string(r.organization)));
    if (!r.email.empty())
        rdns.push_back(attribute("1.2.840.113549.1.9.1", der::ia5_string(r.email)));
    return der::sequence(rdns);
}

std::string certificate_extensions()
{
    // The empty inner SEQUENCE leaves cA at its default of false, so the certificate cannot issue
    // others. The boolean marks the extension critical.
    const std::string basic = der::sequence({der::oid("2.5.29.19"), der::boolean_true(), der::octet_string(der::sequence({}))});
    // 0xC0 is binary 11000000: bits 0 and 1, digitalSignature and nonRepudiation, are set and the
    // other 6 bits are declared unused.
    const std::string usage = der::sequence(
        {der::oid("2.5.29.15"), der::boolean_true(), der::octet_string(der::bit_string(std::string(1, '\xC0'), 6))});
    // Extended usage is emailProtection. It has no boolean, so it is not critical.
    const std::string extended =
        der::sequence({der::oid("2.5.29.37"), der::octet_string(der::sequence({der::oid("1.3.6.1.5.5.7.3.4")}))});
    return der::explicit_tag(3, der::sequence({basic, usage, extended}));
}

bool create_self_signed(const SelfSignedRequest& request, IdentityInfo* info, std::string* error, IdStore& store)
{
    if (request.name.empty()) {
        set_error(error, "a digital ID needs a name");
        return false;
    }
    if (request.daysValid < 1 || request.daysValid > 10950) {
        set_error(error, "that validity period is out of range");
        return false;
    }
    const std::string label = id_label(request.name);

    // The key lives only in memory until the whole ID is stored in one write.
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_RSA_gen(2048));
    if (!key) {
        set_error(error, cferror_text(crypto_error_message(), "generating the key for a new digital ID"));
        return false;
    }
    unsigned char* pub = nullptr;
    // Given a null pointer, OpenSSL allocates the buffer itself; it is copied into a string and
    // released with OPENSSL_free.
    const int pub_len = i2d_PublicKey(key.get(), &pub);  // PKCS #1 RSAPublicKey
    if (pub_len <= 0) {
        set_error(error, cferror_text(crypto_error_message(), "reading the new public key"));
        return false;
    }
    const std::string public_key(reinterpret_cast<char*>(pub), size_t(pub_len));
    OPENSSL_free(pub);

    const std::string name = certificate_name(request);
    const std::string spki = der::sequence(
        {der::sequence({der::oid("1.2.840.113549.1.1.1"), der::null()}), der::bit_string(public_key)});

    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) {
        ERR_clear_error();
        set_error(error, "the system random source was unavailable");
        return false;
    }
    // A clear top bit keeps the DER integer positive, and a non-zero first byte keeps all 16 bytes
    // significant. A first byte of 0x80 becomes 0x00 and then 0x01.
    serial[0] &= 0x7F;
    if (serial[0] == 0)
        serial[0] = 1;

    const int64_t now = int64_t(std::time(nullptr));
    // Starting 300 seconds in the past lets a machine whose clock runs slightly behind accept the
    // certificate at once.
    const std::string validity =
        der::sequence({der::time(now - 300), der::time(now + int64_t(request.daysValid) * 86400)});
    // Version 2 encodes X.509 v3. The field order is fixed by the standard, with name standing
    // first as issuer and, after the validity, as subject.
    const std::string tbs = der::sequence({der::explicit_tag(0, der::integer(uint64_t(2))),
                                           der::integer(std::string(reinterpret_cast<char*>(serial), 16)),
                                           rsa_sha256(), name, validity, name, spki, certificate_extensions()});

    std::string signature;
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t len = 0;
        // The call with a null buffer only asks for the largest signature size; the second call
        // signs and sets the real length.
        bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
                  EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(tbs.data()), tbs.size()) == 1;
        if (ok) {
            signature.resize(len);
            ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &len,
                                reinterpret_cast<const unsigned char*>(tbs.data()), tbs.size()) == 1;
            signature.resize(len);
        }
        EVP_MD_CTX_free(ctx);
        if (!ok) {
            set_error(error, cferror_text(crypto_error_message(), "signing the new certificate"));
            return false;
        }
    }
    const std::string certificate = der::sequence({tbs, rsa_sha256(), der::bit_string(signature)});

    const auto* p = reinterpret_cast<const unsigned char*>(certificate.data());
    X509* cert = d2i_X509(nullptr, &p, long(certificate.size()));
    // d2i_X509 moves p past what it parsed, so p must end exactly at the end of the string;
    // trailing bytes count as failure.
    if (!cert || p != reinterpret_cast<const unsigned char*>(certificate.data()) + certificate.size()) {
        X509_free(cert);
        ERR_clear_error();
        set_error(error, "the certificate this app built was not accepted by the system as a valid X.509 "
                         "certificate; nothing was saved");
        return false;
    }
    CertInfo facts;
    std::string package;
    const bool packed = read_certificate(certificate, facts) && make_pkcs12(key.get(), cert, nullptr, label, package);
    X509_free(cert);
    ERR_clear_error();
    if (!packed) {
        set_error(error, "the new certificate could not be read back");
        return false;
    }
    std::string why;
    if (store.put(facts.fingerprint, label, package, why) != IdStoreStatus::ok) {
        set_error(error, cferror_text(why, "saving the new certificate to your keyring"));
        return false;
    }
    IdentityInfo record;
    // Loading by fingerprint proves that the stored package yields a usable identity before
    // success is reported.
    if (!load_identity(facts.fingerprint, &record, nullptr, store)) {
        store.remove(facts.fingerprint, why);  // a failed creation leaves nothing behind
        set_error(error, "the new digital ID was saved but its private key could not be paired with it; nothing will "
                         "be signed with it");
        return false;
    }
    if (info)
        *info = std::move(record);
    return true;
}

}  // namespace pdfsig
