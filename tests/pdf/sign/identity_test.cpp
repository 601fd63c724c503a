// Digital IDs: the DER encoder, self-signed IDs built byte by byte, the
// listing's order and usability, finding by fingerprint and failure texts.

#include <gtest/gtest.h>

#include <openssl/x509v3.h>

#include "pdf/sign/der.h"
#include "pdf/sign/self_signed.h"
#include "pdf/sign/writer.h"
#include "pdf/sign/sign_test_ids.h"

namespace {

std::string hex(const std::string& s) { return pdfsig::hex_upper(s); }

TEST(SignDer, Encodings)
{
    struct Case {
        std::string got, want;
    } cases[] = {
        {pdfsig::der::length(0), "00"},
        {pdfsig::der::length(127), "7F"},
        {pdfsig::der::length(128), "8180"},
        {pdfsig::der::length(255), "81FF"},
        {pdfsig::der::length(256), "820100"},
        {pdfsig::der::length(65536), "83010000"},
        {pdfsig::der::length(uint64_t(1) << 32), "850100000000"},
        {pdfsig::der::integer(uint64_t(0)), "020100"},
        {pdfsig::der::integer(uint64_t(2)), "020102"},
        {pdfsig::der::integer(uint64_t(0x80)), "02020080"},
        {pdfsig::der::integer(std::string("\x00\x00\x7F", 3)), "02017F"},
        {pdfsig::der::integer(std::string("\x00\x00", 2)), "020100"},
        {pdfsig::der::oid("1.2.840.113549.1.1.11"), "06092A864886F70D01010B"},
        {pdfsig::der::oid("2.5.4.3"), "0603550403"},
        {pdfsig::der::time(2524607999), "170D3439313233313233353935395A"},      // 2049-12-31 23:59:59: UTCTime
        {pdfsig::der::time(2524608000), "180F32303530303130313030303030305A"},  // 2050-01-01: GeneralizedTime
        {pdfsig::der::bit_string(std::string(1, '\xC0'), 6), "030206C0"},
        {pdfsig::der::sequence({}), "3000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(c.got), c.want);
    EXPECT_EQ(hex(pdfsig::der::octet_string(std::string(200, 'a'))).substr(0, 6), "0481C8");
}

X509* parse(const std::string& der)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_X509(nullptr, &p, long(der.size()));
}

std::string stored_certificate(pdfsig::IdStore& store, const std::string& fp)
{
    std::string error;
    auto id = pdfsig::find_identity(fp, &error, store);
    EXPECT_TRUE(id) << error;
    return id ? pdfsig::identity_certificate(*id) : "";
}

TEST(SignSelfSigned, CertificateAndStoredId)
{
    auto store = pdfsig::make_memory_id_store();
    pdfsig::SelfSignedRequest request{"Ada Lovelace", "ada@example.org", "Analytical", 30};
    pdfsig::IdentityInfo info;
    std::string error;
    const int64_t before = int64_t(std::time(nullptr));
    ASSERT_TRUE(pdfsig::create_self_signed(request, &info, &error, *store)) << error;
    const int64_t after = int64_t(std::time(nullptr));
    EXPECT_EQ(info.name, "Ada Lovelace");
    EXPECT_EQ(info.issuer, "Ada Lovelace");
    EXPECT_EQ(info.email, "ada@example.org");
    EXPECT_TRUE(info.selfSigned);
    EXPECT_TRUE(info.usable);
    // Five minutes before the moment of making, however long the key took.
    EXPECT_GE(info.notBefore, before - 300);
    EXPECT_LE(info.notBefore, after - 300);
    EXPECT_NEAR(double(info.notAfter - info.notBefore), 30 * 86400 + 300, 2);

    std::vector<std::string> accounts;
    store->list(accounts, error);
    ASSERT_EQ(accounts, std::vector<std::string>{info.fingerprint});

    const std::string der = stored_certificate(*store, info.fingerprint);
    EXPECT_EQ(pdfsig::cert_fingerprint(der), info.fingerprint);
    X509* cert = parse(der);
    ASSERT_TRUE(cert);
    // Subject order: commonName, organizationName, emailAddress; issuer the same.
    const X509_NAME* subject = X509_get_subject_name(cert);
    ASSERT_EQ(X509_NAME_entry_count(subject), 3);
    const int nids[] = {NID_commonName, NID_organizationName, NID_pkcs9_emailAddress};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(X509_NAME_get_entry(subject, i))), nids[i]);
    EXPECT_EQ(X509_NAME_cmp(subject, X509_get_issuer_name(cert)), 0);
    EXPECT_EQ(X509_get_version(cert), 2);
    // 16 serial bytes, no leading zero byte.
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    EXPECT_EQ(ASN1_STRING_length(serial), 16);
    EXPECT_NE(ASN1_STRING_get0_data(serial)[0], 0);
    EXPECT_EQ(X509_get_signature_nid(cert), NID_sha256WithRSAEncryption);
    EXPECT_EQ(X509_verify(cert, X509_get0_pubkey(cert)), 1);  // signed with its own key
    EXPECT_EQ(EVP_PKEY_get_bits(X509_get0_pubkey(cert)), 2048);
    // Extensions: not a CA; digitalSignature and nonRepudiation; e-mail protection.
    EXPECT_FALSE(X509_get_extension_flags(cert) & EXFLAG_CA);
    EXPECT_EQ(X509_get_key_usage(cert), uint32_t(KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION));
    EXPECT_EQ(X509_get_extended_key_usage(cert), uint32_t(XKU_SMIME));
    EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(cert, 0)), 1);
    EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(cert, 1)), 1);
    EXPECT_EQ(X509_EXTENSION_get_critical(X509_get_ext(cert, 2)), 0);
    X509_free(cert);
    // A second creation with the same name is a second ID.
    pdfsig::IdentityInfo second;
    ASSERT_TRUE(pdfsig::create_self_signed(request, &second, &error, *store));
    EXPECT_NE(second.fingerprint, info.fingerprint);
    EXPECT_EQ(pdfsig::list_identities(&error, *store).size(), 2u);
}

TEST(SignSelfSigned, NamesDaysAndRefusalsStoreNothing)
{
    struct Case {
        pdfsig::SelfSignedRequest request;
        std::string error;       // empty: accepted
        int subject_entries = 0;
        int validity_tag = 0x17;  // UTCTime or GeneralizedTime for notAfter
    } cases[] = {
        {{"Ada", "", "", 1}, "", 1, 0x17},
        {{"   ", "", "", 10950}, "", 1, 0x18},  // spaces are a name; 30 years reach past 2049
        {{"Ada", "", "Org", 1825}, "", 2, 0x17},
        {{"", "a@b", "", 30}, "a digital ID needs a name"},
        {{"Ada", "", "", 0}, "that validity period is out of range"},
        {{"Ada", "", "", 10951}, "that validity period is out of range"},
    };
    for (const auto& c : cases) {
        auto store = pdfsig::make_memory_id_store();
        pdfsig::IdentityInfo info;
        std::string error;
        const bool ok = pdfsig::create_self_signed(c.request, &info, &error, *store);
        std::vector<std::string> accounts;
        store->list(accounts, error);
        if (!c.error.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(accounts.empty());
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(info.name, c.request.name);
        const std::string der = stored_certificate(*store, info.fingerprint);
        X509* cert = parse(der);
        ASSERT_TRUE(cert);
        EXPECT_EQ(X509_NAME_entry_count(X509_get_subject_name(cert)), c.subject_entries);
        EXPECT_EQ(ASN1_STRING_type(X509_get0_notAfter(cert)), c.validity_tag == 0x17 ? V_ASN1_UTCTIME : V_ASN1_GENERALIZEDTIME);
        X509_free(cert);
    }
    // The store refuses the item: the error names the step and nothing is kept.
    signtest::FailingStore failing;
    failing.fail_put = true;
    std::string error;
    EXPECT_FALSE(pdfsig::create_self_signed({"Ada", "", "", 1825}, nullptr, &error, failing));
    EXPECT_EQ(error, "saving the new certificate to your keyring: the store is full");
    // Stored but not readable back: removed again.
    failing.fail_put = false;
    failing.fail_get = true;
    EXPECT_FALSE(pdfsig::create_self_signed({"Ada", "", "", 1825}, nullptr, &error, failing));
    EXPECT_EQ(error, "the new digital ID was saved but its private key could not be paired with it; nothing will be "
                     "signed with it");
    std::vector<std::string> accounts;
    failing.inner->list(accounts, error);
    EXPECT_TRUE(accounts.empty());
}

TEST(SignIdentities, ListingOrderUsabilityAndNames)
{
    auto store = pdfsig::make_memory_id_store();
    signtest::Cert ca, zed, amy1, amy2, expired_no_key, future, unnamed, no_key, ca_no_cn, by_ca_no_cn;
    signtest::make_cert(ca, {"VXM Test CA", "VXM Tests", -3600, 86400, true});
    signtest::make_cert(zed, {"Zed"}, &ca);
    signtest::make_cert(amy1, {"Amy"});
    signtest::make_cert(amy2, {"Amy"});
    signtest::make_cert(expired_no_key, {"Bob", "", -7200, -3600});
    signtest::make_cert(future, {"Abe", "", 3600, 7200});
    signtest::make_cert(unnamed, {"", ""});
    signtest::make_cert(no_key, {"Kay"});
    signtest::make_cert(ca_no_cn, {"", "Nameless CA", -3600, 86400, true});
    signtest::make_cert(by_ca_no_cn, {"Ivy"}, &ca_no_cn);
    const std::string f_zed = signtest::store_id(*store, zed, &ca);
    const std::string f_amy1 = signtest::store_id(*store, amy1);
    signtest::store_id(*store, expired_no_key, nullptr, true);
    signtest::store_id(*store, future);
    const std::string f_amy2 = signtest::store_id(*store, amy2);
    signtest::store_id(*store, unnamed);
    signtest::store_id(*store, no_key, nullptr, true);
    signtest::store_id(*store, by_ca_no_cn);
    std::string error;
    store->put("garbage", "x", "not a PKCS#12", error);  // dropped silently

    error = "untouched";
    const auto ids = pdfsig::list_identities(&error, *store);
    EXPECT_EQ(error, "untouched");
    struct Want {
        std::string name, issuer;
        bool usable;
        std::string why;
        bool self_signed;
    } want[] = {
        {"(unnamed certificate)", "", true, "", true},
        {"Amy", "Amy", true, "", true},
        {"Amy", "Amy", true, "", true},
        {"Ivy", "", true, "", false},
        {"Zed", "VXM Test CA", true, "", false},
        {"Abe", "Abe", false, "this certificate is not valid yet", true},
        {"Bob", "Bob", false, "this certificate expired", true},
        {"Kay", "Kay", false, "its private key is not available on this computer", true},
    };
    ASSERT_EQ(ids.size(), std::size(want));
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(ids[i].name, want[i].name);
        EXPECT_EQ(ids[i].issuer, want[i].issuer);
        EXPECT_EQ(ids[i].usable, want[i].usable);
        EXPECT_EQ(ids[i].whyNot, want[i].why);
        EXPECT_EQ(ids[i].selfSigned, want[i].self_signed);
        EXPECT_EQ(ids[i].fingerprint.size(), 64u);
    }
    EXPECT_EQ(ids[1].fingerprint, f_amy1);  // equal names keep the store's order
    EXPECT_EQ(ids[2].fingerprint, f_amy2);

    // Finding by fingerprint.
    pdfsig::IdentityInfo info;
    EXPECT_TRUE(pdfsig::load_identity(f_zed, &info, &error, *store));
    EXPECT_EQ(info.name, "Zed");
    std::string upper = f_zed;
    for (char& ch : upper)
        ch = char(toupper(ch));
    EXPECT_FALSE(pdfsig::find_identity(upper, &error, *store));
    EXPECT_EQ(error, "that digital ID is no longer in the keyring");
    auto empty = pdfsig::make_memory_id_store();
    EXPECT_TRUE(pdfsig::list_identities(&error, *empty).empty());
    EXPECT_FALSE(pdfsig::find_identity(f_zed, &error, *empty));
    EXPECT_EQ(error, "no digital ID with that certificate is in the keyring any more");
    signtest::FailingStore failing;
    failing.fail_list = true;
    EXPECT_TRUE(pdfsig::list_identities(&error, failing).empty());
    EXPECT_EQ(error, "reading the digital IDs in your keyring: the store is locked");
    EXPECT_FALSE(pdfsig::find_identity(f_zed, &error, failing));
    EXPECT_EQ(error, "searching the keyring for the chosen digital ID: the store is locked");
}

TEST(SignIdentities, FailureTexts)
{
    EXPECT_EQ(pdfsig::status_text(-25293, "X", "reading"), "reading: X (-25293)");
    EXPECT_EQ(pdfsig::status_text(-25293, "", "reading"), "reading failed with status -25293");
    EXPECT_EQ(pdfsig::cferror_text("", "signing"), "signing failed");
    EXPECT_EQ(pdfsig::cferror_text("no key", "signing"), "signing: no key");
    EXPECT_EQ(pdfsig::cert_fingerprint(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
