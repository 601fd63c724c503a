// CMS signatures: made with stored IDs, checked to the verdicts, and end to
// end through the revision writer against pdfsig and an independent check of
// the digest and RSA signature.

#include <gtest/gtest.h>

#include <openssl/cms.h>

#include <ctime>
#include <fstream>

#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/sign/cms.h"
#include "pdf/sign/der.h"
#include "pdf/sign/self_signed.h"
#include "pdf/sign/sign_test_ids.h"
#include "pdf/sign/writer.h"

#include <qpdf/QPDFWriter.hh>

namespace {

// One memory store holding a self-signed ID and an ID issued by a pinned CA.
struct Ids {
    std::unique_ptr<pdfsig::IdStore> store = pdfsig::make_memory_id_store();
    signtest::Cert ca, leaf;
    std::string self_signed, issued;
    pdfsig::TrustAnchors pinned;

    // The order matters: the CA has to exist before it can issue the leaf, and the leaf before it
    // is stored and its fingerprint kept.
    Ids()
    {
        pdfsig::IdentityInfo info;
        std::string error;
        EXPECT_TRUE(pdfsig::create_self_signed({"Ada Lovelace", "", "", 365}, &info, &error, *store)) << error;
        self_signed = info.fingerprint;
        signtest::make_cert(ca, {"VXM Test CA", "VXM Tests", -3600, 86400 * 10, true});
        signtest::make_cert(leaf, {"Grace Hopper"}, &ca);
        issued = signtest::store_id(*store, leaf, &ca);
        // Switching off the system bundle leaves the test CA as the one trust anchor, so the
        // verdicts do not depend on the certificates of the machine the tests run on.
        pinned.system_bundle = false;
        pinned.certificates_der = {ca.der()};
    }
};

// A function-local static is built once, at the first call. The keys are therefore made while a
// test is running, which counts the EXPECT in the constructor, and later tests in the process
// share the same IDs.
Ids& ids()
{
    static Ids shared;
    return shared;
}

std::string sign_bytes(const std::string& fp, const std::string& bytes)
{
    std::string der, error;
    EXPECT_TRUE(pdfsig::cms_sign(fp, bytes, &der, &error, *ids().store)) << error;
    return der;
}

// A detached CMS with no signed attributes, made by OpenSSL directly.
std::string sign_without_attributes(const signtest::Cert& leaf, const signtest::Cert& ca, const std::string& data)
{
    BIO* in = BIO_new_mem_buf(data.data(), int(data.size()));
    STACK_OF(X509)* chain = sk_X509_new_null();
    // sk_X509_push takes no reference: the certificate still belongs to `ca`, which is why the
    // stack is freed below with sk_X509_free and not sk_X509_pop_free.
    sk_X509_push(chain, ca.cert);
    // CMS_BINARY keeps OpenSSL from converting line endings, CMS_DETACHED leaves the content out,
    // and CMS_NOATTR makes the signature cover the content directly instead of a set of
    // attributes.
    CMS_ContentInfo* cms = CMS_sign(leaf.cert, leaf.key, chain, in, CMS_BINARY | CMS_DETACHED | CMS_NOATTR);
    std::string der;
    unsigned char* out = nullptr;
    // With `out` null, i2d_CMS_ContentInfo allocates the buffer, which OPENSSL_free releases. A
    // failed CMS_sign gives length 0 and an empty result, reported by the check at the end.
    const int n = cms ? i2d_CMS_ContentInfo(cms, &out) : 0;
    if (n > 0)
        der.assign(reinterpret_cast<char*>(out), size_t(n));
    OPENSSL_free(out);
    CMS_ContentInfo_free(cms);
    sk_X509_free(chain);
    BIO_free(in);
    EXPECT_FALSE(der.empty());
    return der;
}

TEST(SignCms, Verdicts)
{
    const std::string data = "the covered bytes of a document";
    const int64_t now = int64_t(std::time(nullptr));
    const std::string own = sign_bytes(ids().self_signed, data);
    const std::string issued = sign_bytes(ids().issued, data);
    std::string flipped = data;
    flipped[3] ^= 1;

    // The second and third rows check the same signature over the same data; only the trust
    // anchors differ, and the verdict moves from valid to unknown-signer.
    struct Case {
        const char* name;
        std::string der, covered;
        pdfsig::TrustAnchors anchors;
        std::string verdict, signer, issuer, summary, detail_prefix;
    } cases[] = {
        {"self-signed", own, data, ids().pinned, "unknown-signer", "Ada Lovelace", "Ada Lovelace",
         "Signed by Ada Lovelace. The document has not changed since it was signed, but this computer cannot confirm "
         "who the signer is.",
         "checking the signer's certificate: "},
        {"issued by the pinned CA", issued, data, ids().pinned, "valid", "Grace Hopper", "VXM Test CA",
         "Signed by Grace Hopper. The document has not changed since it was signed.", ""},
        {"issued, system anchors only", issued, data, {}, "unknown-signer", "Grace Hopper", "VXM Test CA",
         "Signed by Grace Hopper. The document has not changed since it was signed, but this computer cannot confirm "
         "who the signer is.",
         "checking the signer's certificate: unable to get local issuer certificate"},
        {"one covered byte flipped", issued, flipped, ids().pinned, "modified", "Grace Hopper", "VXM Test CA",
         "This document has changed since it was signed.", ""},
        {"covered bytes cut", own, data.substr(1), ids().pinned, "modified", "Ada Lovelace", "Ada Lovelace",
         "This document has changed since it was signed.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = pdfsig::cms_verify(c.der, c.covered, c.anchors);
        EXPECT_EQ(pdfsig::verdict_name(r.verdict), c.verdict);
        // In these cases only a valid verdict carries a trusted chain: a changed document leaves
        // chainTrusted false even when the pinned CA issued the signer's certificate.
        EXPECT_EQ(r.chainTrusted, c.verdict == "valid");
        EXPECT_EQ(r.signerName, c.signer);
        EXPECT_EQ(r.issuer, c.issuer);
        EXPECT_EQ(r.summary, c.summary);
        EXPECT_EQ(r.detail.substr(0, c.detail_prefix.size()), c.detail_prefix);
        // An empty prefix matches any detail, so emptiness is checked separately; a row that
        // expects no detail would otherwise pass with one.
        EXPECT_EQ(r.detail.empty(), c.detail_prefix.empty());
        EXPECT_NEAR(double(r.signingTime), double(now), 60);
    }
    // The signature over the signed attributes broken: modified too.
    std::string broken = issued;
    // Ten bytes from the end falls inside the signature value, so the DER still parses and only
    // the cryptographic check fails. Damage to a length byte could make the signature unreadable
    // instead.
    broken[broken.size() - 10] ^= 0x55;
    EXPECT_EQ(pdfsig::cms_verify(broken, data, ids().pinned).verdict, pdfsig::Verdict::modified);

    // Without signed attributes the signature is over the content itself (as
    // some signers write it): valid when the content matches, and no signing time.
    const std::string bare = sign_without_attributes(ids().leaf, ids().ca, data);
    const auto r = pdfsig::cms_verify(bare, data, ids().pinned);
    EXPECT_EQ(pdfsig::verdict_name(r.verdict), "valid") << r.detail;
    EXPECT_EQ(r.signerName, "Grace Hopper");
    EXPECT_EQ(r.signingTime, 0);
    // No message digest attribute is stored here, so a changed document shows only as a failed
    // signature over the content; the verdict must still be modified.
    EXPECT_EQ(pdfsig::cms_verify(bare, flipped, ids().pinned).verdict, pdfsig::Verdict::modified);
    std::string bare_broken = bare;
    bare_broken[bare_broken.size() - 10] ^= 0x55;
    EXPECT_EQ(pdfsig::cms_verify(bare_broken, data, ids().pinned).verdict, pdfsig::Verdict::modified);
}

TEST(SignCms, UnreadableSignatures)
{
    std::string nested;
    // Each pass wraps the string so far in one more SEQUENCE (tag 0x30): first 30 00, then 30 02
    // 30 00. A level adds two bytes, 80 after 40 levels, so every length fits in one byte.
    for (int i = 0; i < 40; ++i)
        nested = "\x30" + pdfsig::der::length(nested.size()) + nested;
    std::string random(300, '\0');
    // A fixed formula gives the bytes, so each run tests the same input. It starts 0D FC, not with
    // the SEQUENCE tag that opens a CMS structure.
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) & 0xFF);
    // A signed-data structure holding certificates and no signer.
    std::string certs_only;
    {
        STACK_OF(X509)* certs = sk_X509_new_null();
        sk_X509_push(certs, ids().ca.cert);
        // Without a certificate and key, CMS_sign adds no signer entry, and CMS_PARTIAL leaves the
        // structure unfinished so that no content is needed. The result parses but has no
        // signature to verify.
        CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, certs, nullptr, CMS_PARTIAL);
        ASSERT_TRUE(cms);
        unsigned char* out = nullptr;
        const int n = i2d_CMS_ContentInfo(cms, &out);
        ASSERT_GT(n, 0);
        certs_only.assign(reinterpret_cast<char*>(out), size_t(n));
        OPENSSL_free(out);
        CMS_ContentInfo_free(cms);
        sk_X509_free(certs);
    }
    struct Case {
        const char* name;
        std::string der;
        std::string summary, detail_prefix;
    } cases[] = {
        {"no bytes", "", "This signature carries nothing to check.", ""},
        {"zeros", std::string(16384, '\0'), "This signature is not a signature this computer can read.", "reading the signature"},
        {"random", random, "This signature is not a signature this computer can read.", "reading the signature"},
        {"nested 40 deep", nested, "This signature is not a signature this computer can read.", "reading the signature"},
        {"no signer", certs_only, "This signature names no signer.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = pdfsig::cms_verify(c.der, "data", ids().pinned);
        EXPECT_EQ(r.verdict, pdfsig::Verdict::malformed);
        EXPECT_EQ(r.summary, c.summary);
        EXPECT_EQ(r.detail.substr(0, c.detail_prefix.size()), c.detail_prefix);
        EXPECT_FALSE(r.chainTrusted);
    }
}

TEST(SignCms, SigningRefusalsAndTheChain)
{
    // `out` starts with old content to show that a refused call empties it, so a caller cannot
    // take an earlier signature for a new one.
    std::string out = "stale", error;
    EXPECT_FALSE(pdfsig::cms_sign(ids().issued, "x", nullptr, &error, *ids().store));
    EXPECT_EQ(error, "no output buffer for the signature");
    EXPECT_FALSE(pdfsig::cms_sign(ids().issued, "", &out, &error, *ids().store));
    EXPECT_EQ(error, "there are no bytes to sign");
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(pdfsig::cms_sign(std::string(64, '0'), "x", &out, &error, *ids().store));
    EXPECT_EQ(error, "that digital ID is no longer in the keyring");

    // The signer's certificate travels with the signature, the root does not.
    const std::string der = sign_bytes(ids().issued, "x");
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, long(der.size()));
    ASSERT_TRUE(cms);
    EXPECT_TRUE(CMS_is_detached(cms));
    STACK_OF(X509)* certs = CMS_get1_certs(cms);
    ASSERT_EQ(sk_X509_num(certs), 1);
    EXPECT_EQ(X509_cmp(sk_X509_value(certs, 0), ids().leaf.cert), 0);
    // CMS_get1_certs returns a stack with its own references, so the certificates are released
    // along with the stack, unlike the borrowed ones pushed in sign_without_attributes.
    sk_X509_pop_free(certs, X509_free);
    CMS_ContentInfo_free(cms);
}

// --- End to end through the revision writer -------------------------------

std::string with_xref_stream(const std::string& pdf)
{
    QPDF q;
    q.processMemoryFile("in", pdf.data(), pdf.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    // Objects inside object streams cannot be listed in a classic table, so generating them makes
    // qpdf write a cross-reference stream.
    w.setObjectStreamMode(qpdf_o_generate);
    w.setStaticID(true);
    w.write();
    auto buf = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

pdfsig::SignResult sign_pdf(const std::string& pdf, const std::string& fp)
{
    pdfsig::SignOptions o;
    o.signer_name = "Ada";
    o.signing_time = "D:20261218093000Z";
    // pdfsig::sign does the PDF side and calls back with the bytes to cover; the callback gives
    // the DER signature, or false with the reason in `error`.
    auto signer = [&](const std::string& bytes, std::string& der, std::string& error) {
        return pdfsig::cms_sign(fp, bytes, &der, &error, *ids().store);
    };
    return pdfsig::sign(pdf, o, signer);
}

// pdfsig's report of a file (empty when pdfsig is not installed).
std::string pdfsig_report(const std::string& bytes)
{
    pdftest::TempFile file(bytes);
    pdftest::TempFile out("", ".txt");
    // A negative result means the tool could not be run. -nocert leaves out the check of the
    // certificate, so the report speaks of the signature alone and the self-signed ID passes too.
    if (pdftest::run({"pdfsig", "-nocert", file.path()}, out.path()) < 0)
        return "";
    return pdftest::read_file(out.path());
}

int independent_check(const std::string& bytes)
{
    pdftest::TempFile file(bytes);
    return pdftest::run({"python3", VXM_FIXTURES_DIR "/pdf/sign/cms_check.py", file.path()});
}

// The verdict of our own reading of the last signature in the file.
pdfsig::VerifyResult our_verdict(const std::string& bytes, const pdfsig::SignResult& r)
{
    const auto& br = r.byte_range;
    const std::string covered = bytes.substr(0, size_t(br[1])) + bytes.substr(size_t(br[2]), size_t(br[3]));
    // The gap between the two ranges holds the hex string with its angle brackets. With br[1] =
    // 100 and br[2] = 110 the gap is 10 bytes: `<` at 100, 8 digits from 101, `>` at 109.
    std::string hex = bytes.substr(size_t(br[1]) + 1, size_t(br[2] - br[1] - 2));
    std::string der;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        der += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    // The zero padding after the DER goes by the DER's own length (its last byte may be zero too).
    if (der.size() >= 2 && (uint8_t(der[1]) & 0x80) != 0) {
        // In the long form the low seven bits count the length bytes that follow. For 30 82 05 DC,
        // n is 2 and length is 0x05DC = 1500, so 2 + 2 + 1500 = 1504 bytes are kept; the min stops
        // a length larger than the data from growing the string.
        const size_t n = uint8_t(der[1]) & 0x7F;
        size_t length = 0;
        for (size_t i = 0; i < n && 2 + i < der.size(); ++i)
            length = length << 8 | uint8_t(der[2 + i]);
        der.resize(std::min(der.size(), 2 + n + length));
    } else if (der.size() >= 2) {
        der.resize(std::min(der.size(), 2 + size_t(uint8_t(der[1]))));
    }
    return pdfsig::cms_verify(der, covered, ids().pinned);
}

TEST(SignEndToEnd, SignedFilesCheckedByPeers)
{
    if (!pdftest::have_tool("pdfsig"))
        GTEST_SKIP() << "pdfsig is not installed";
    struct Case {
        const char* name;
        std::string pdf;
        std::string fp;
        std::string verdict;
    } cases[] = {
        {"classic table, self-signed", pdftest::make_pdf(), ids().self_signed, "unknown-signer"},
        {"cross-reference stream, self-signed", with_xref_stream(pdftest::make_pdf()), ids().self_signed, "unknown-signer"},
        {"classic table, issued by the pinned CA", pdftest::make_pdf(), ids().issued, "valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = sign_pdf(c.pdf, c.fp);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.bytes.compare(0, c.pdf.size(), c.pdf), 0);
        const std::string report = pdfsig_report(r.bytes);
        EXPECT_NE(report.find("Signature is Valid."), std::string::npos) << report;
        EXPECT_NE(report.find("Total document signed"), std::string::npos) << report;
        EXPECT_NE(report.find("Signer full Distinguished Name: "), std::string::npos) << report;
        EXPECT_EQ(independent_check(r.bytes), 0);
        // Trust counts here: the self-signed ID is an unknown signer, though pdfsig, told to skip
        // certificates, calls its signature valid.
        EXPECT_EQ(pdfsig::verdict_name(our_verdict(r.bytes, r).verdict), c.verdict);

        // One covered byte flipped (inside the original file's body).
        std::string changed = r.bytes;
        // The middle of the input lies before everything the signing appended, so the flip hits
        // covered bytes and leaves the signature itself readable.
        changed[c.pdf.size() / 2] ^= 0x01;
        const std::string changed_report = pdfsig_report(changed);
        EXPECT_NE(changed_report.find("Digest Mismatch"), std::string::npos) << changed_report;
        EXPECT_EQ(our_verdict(changed, r).verdict, pdfsig::Verdict::modified);
        EXPECT_EQ(independent_check(changed), 1);
    }
}

}  // namespace

namespace {

// Both peers draw a visible signature's picture above its text inside the
// field: opaque red on the picture's left half, its transparent right half
// leaving the page white, black text under it, nothing outside the field.
TEST(SignEndToEnd, VisibleSignatureDrawnByPeers)
{
    pdfsig::SignOptions o;
    o.appearance = {0, 100, 100, 300, 200, {}, "SIGNED BY ADA", "2026-12-18", 0};
    auto& pic = o.appearance.picture;
    pic.width = 40;
    pic.height = 20;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            // The length 3 is needed: without it the string would end at the first zero byte, and
            // each pixel would add one byte instead of three.
            pic.rgb += std::string("\xFF\x00\x00", 3);
            pic.alpha += x < 20 ? '\xFF' : '\x00';
        }
    const std::string fp = ids().self_signed;
    const auto r = pdfsig::sign(pdftest::make_pdf(), o, [&](const std::string& bytes, std::string& der, std::string& error) {
        return pdfsig::cms_sign(fp, bytes, &der, &error, *ids().store);
    });
    ASSERT_TRUE(r.ok) << r.error;
    // Box 200 x 100: the picture is 124 x 62 at (38, 38) in the box, the text below y 38.
    for (const char* tool : {"mutool", "pdftoppm"}) {
        SCOPED_TRACE(tool);
        if (!pdftest::have_tool(tool))
            continue;
        // At 72 dots per inch one pixel is one point, so page coordinates index the image directly
        // once y is turned over on the page height of 792.
        const auto page = pdftest::render_page(tool, r.bytes, 72);
        ASSERT_TRUE(page.ok());
        auto at = [&](int x, int y) { return page.at(x, 792 - y); };  // page points, y up
        // On the page the picture covers x 138 to 262 and y 138 to 200. Its halves meet at x 200,
        // so (169, 169) is the centre of the red half and (231, 169) that of the transparent one.
        const unsigned char* red = at(169, 169);
        EXPECT_GT(red[0], 200);
        EXPECT_LT(red[1], 60);
        EXPECT_LT(red[2], 60);
        const unsigned char* clear = at(231, 169);
        EXPECT_GT(clear[0] + clear[1] + clear[2], 700);
        // Counts pixels dark in all three channels, with x1 and y1 excluded. The picture's red has
        // a high first channel and does not count, so its area can be expected to give 0.
        auto dark_in = [&](int x0, int y0, int x1, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    n += at(x, y)[0] < 100 && at(x, y)[1] < 100 && at(x, y)[2] < 100;
            return n;
        };
        EXPECT_GT(dark_in(100, 125, 170, 138), 20);  // line 1
        EXPECT_GT(dark_in(100, 110, 150, 125), 20);  // line 2
        EXPECT_EQ(dark_in(100, 138, 300, 200), 0);   // no text in the picture's area
        EXPECT_EQ(dark_in(310, 100, 400, 200), 0);   // nothing right of the field
    }
}

// Signing a signed file keeps the first signature whole: pdfsig finds two
// valid signatures, the first no longer covering the whole file.
TEST(SignEndToEnd, SigningTwiceGivesTwoValidSignatures)
{
    if (!pdftest::have_tool("pdfsig"))
        GTEST_SKIP() << "pdfsig is not installed";
    const auto first = sign_pdf(pdftest::make_pdf(), ids().self_signed);
    ASSERT_TRUE(first.ok) << first.error;
    const auto second = sign_pdf(first.bytes, ids().issued);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.bytes.compare(0, first.bytes.size(), first.bytes), 0);
    const std::string report = pdfsig_report(second.bytes);
    size_t valid = 0;
    for (size_t at = report.find("Signature is Valid."); at != std::string::npos;
         at = report.find("Signature is Valid.", at + 1))
        ++valid;
    EXPECT_EQ(valid, 2u) << report;
    // The first signature's ranges end where the first signed file ended, so the second revision
    // lies outside them; the bytes they cover are unchanged, which keeps that signature valid.
    EXPECT_NE(report.find("Not total document signed"), std::string::npos) << report;
    EXPECT_EQ(pdfsig::verdict_name(our_verdict(second.bytes, second).verdict), "valid");
}

}  // namespace
