// The signing facade: signing times, pictures from PNG and PDF files, ID
// records, signing files (refusals with their codes, nothing written), and
// verification records (the changed-after summary, notes as detail), with the
// peers drawing visible signatures made from picture files.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "gfx/codec.h"
#include "pdf/core/doc.h"
#include "pdf/forms/text_fill.h"
#include "pdf/save/save.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/raster/page_image.h"
#include "pdf/sign/facade.h"
#include "pdf/sign/picture.h"
#include "pdf/sign/reader.h"
#include "pdf/sign/sign_test_ids.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Owns a fresh folder for one test, so tests running side by side do not share files. Paths handed
// out by write() are good only while the object lives.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/vxm_sign_facade_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir()
    {
        // With an error_code, remove_all reports failure through `ec` and does not throw a
        // filesystem error from the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path write(const std::string& name, const std::string& bytes) const
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete when its path is returned.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

// A memory store that counts the calls made to it.
struct CountingStore : pdfsig::IdStore {
    std::unique_ptr<pdfsig::IdStore> inner = pdfsig::make_memory_id_store();
    // Counts up until a test resets it. SigningRefusals sets it to 0 before a case and reads it
    // afterwards to prove that the store was not asked.
    int calls = 0;
    // The comma operator counts first and then returns the inner store's status, so a call that
    // fails is counted too.
    pdfsig::IdStoreStatus list(std::vector<std::string>& a, std::string& e) override { return ++calls, inner->list(a, e); }
    pdfsig::IdStoreStatus get(const std::string& a, std::string& s, std::string& e) override
    {
        return ++calls, inner->get(a, s, e);
    }
    pdfsig::IdStoreStatus put(const std::string& a, const std::string& l, const std::string& s, std::string& e) override
    {
        return ++calls, inner->put(a, l, s, e);
    }
    pdfsig::IdStoreStatus remove(const std::string& a, std::string& e) override { return ++calls, inner->remove(a, e); }
};

// A self-signed ID made through the facade and one issued by a pinned CA.
struct FacadeIds {
    CountingStore store;
    signtest::Cert ca, leaf;
    std::string self_signed, issued;
    pdfsig::TrustAnchors pinned;
    // The order matters: the CA has to exist before it can issue the leaf, and both are needed
    // before the leaf is stored together with its issuer. These steps call the store themselves,
    // so `calls` is not 0 once the object is built.
    FacadeIds()
    {
        const json made = VXMPdfSigning::createSelfSignedIdentityWithName("Ada Lovelace", "ada@example.org",
                                                                          "Analytical", 365, nullptr, store);
        self_signed = made.value("fingerprint", "");
        signtest::make_cert(ca, {"VXM Test CA", "VXM Tests", -3600, 86400 * 10, true});
        signtest::make_cert(leaf, {"Grace Hopper"}, &ca);
        issued = signtest::store_id(store, leaf, &ca);
        // Turning the system bundle off leaves the test CA as the one anchor. The self-signed ID
        // then ends as unknown-signer and the issued one as valid, whatever certificates the
        // computer has installed.
        pinned.system_bundle = false;
        pinned.certificates_der = {ca.der()};
    }
};

FacadeIds& facade_ids()
{
    // Built on first use and kept for the rest of the process, so the tests that use it see the
    // same IDs and the same call counter. A test must not remove an ID or rely on the counter's
    // earlier value.
    static FacadeIds shared;
    return shared;
}

// One page with an empty signature field "Approval" (object 6) at 100 100 300 200.
std::string empty_field_pdf()
{
    // Objects are numbered by their place in the list, starting at 1, so inserting one shifts the
    // references after it. Object 6 is field and widget in one, and must be named both in /Fields
    // and in /Annots. It has no /V, which is what makes it an empty field.
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
        ">> /Annots [6 0 R] >>",
        pdftest::stream_obj("", "BT /F1 12 Tf 72 720 Td (Hello) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /P 3 0 R /Rect [100 100 300 200] /F 4 >>",
    });
}

// A PNG of w x h whose left half is opaque red and right half transparent.
std::string half_red_png(int w, int h)
{
    // Pixels are 32-bit with alpha in the top byte, so 0xFFFF0000 is opaque red and 0 is fully
    // transparent. With w = 40, columns 0 to 19 are red and 20 to 39 clear. The view's last value
    // is the row length in bytes, w * 4.
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * size_t(w) + size_t(x)] = x < w / 2 ? 0xFFFF0000u : 0u;
    gfx::PixmapView view{px.data(), w, h, size_t(w) * 4};
    std::vector<uint8_t> out;
    EXPECT_TRUE(gfx::encodePNG(view, &out));
    return std::string(out.begin(), out.end());
}

// A one-page PDF whose crop box (`crop`, or the media box) has its left half red.
std::string half_red_pdf(double w, double h, const std::string& crop = "", int rotate = 0, double x0 = 0,
                         double y0 = 0)
{
    pdftest::Options o;
    o.width = w;
    o.height = h;
    o.crop = crop;
    o.rotate = rotate;
    char content[128];
    // A non-empty `crop` must be 300 by 100, because the red area is computed from those fixed
    // sizes, and x0, y0 must be its lower left corner. For "[100 100 400 200]" the content is "1 0
    // 0 rg 100 100 150 100 re f": red from x 100 to 250, the left half of the crop box.
    std::snprintf(content, sizeof content, "1 0 0 rg %g %g %g %g re f", x0, y0, (crop.empty() ? w : 300.0) / 2,
                  crop.empty() ? h : 100.0);
    o.content = content;
    return pdftest::make_pdf(o);
}

long error_code(const std::exception_ptr& e) { return tolvendi::code(e); }

TEST(SignFacade, SigningTimeText)
{
    // tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026. The
    // single-digit day, hour, minute and second check that each is padded to two digits.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 8;
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 9;
    // Offsets are in seconds east of UTC. The case of minus 3 h 30 min is -12600: sign, hours and
    // minutes must be split from the magnitude to give -03'30', as rounding the negative number
    // down would give another hour.
    const struct {
        long offset;
        const char* text;
    } cases[] = {
        {0, "D:20261208070509+00'00'"},
        {-5 * 3600, "D:20261208070509-05'00'"},
        {5 * 3600 + 30 * 60, "D:20261208070509+05'30'"},
        {-(3 * 3600 + 30 * 60), "D:20261208070509-03'30'"},
        {14 * 3600, "D:20261208070509+14'00'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdfsig::signing_time_text(t, c.offset), c.text) << c.offset;
    // The current time cannot be compared with a fixed text, so only the length is checked: 23
    // characters, the same for every offset.
    EXPECT_EQ(pdfsig::signing_time_now().size(), std::string("D:20261208070509+00'00'").size());
}

TEST(SignFacade, PictureFromPremultipliedPixels)
{
    // Opaque blue, half-transparent red (premultiplied 128, 0, 0), transparent, alpha 3 grey.
    const uint32_t px[4] = {0xFF0000FFu, 0x80800000u, 0x00000000u, 0x03020202u};
    // Colours are divided by alpha again. Red 128 at alpha 128 gives 128 * 255 / 128 = 255, and
    // grey 2 at alpha 3 gives 2 * 255 / 3 = 170, which is 0xAA. At alpha 0 there is nothing to
    // divide by, and the pixel becomes white.
    const pdfsig::Picture p = pdfsig::picture_from_pixels({px, 4, 1, 16});
    ASSERT_TRUE(p.valid());
    // The length is passed explicitly because the data holds zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(p.rgb, std::string("\x00\x00\xFF" "\xFF\x00\x00" "\xFF\xFF\xFF" "\xAA\xAA\xAA", 12));
    EXPECT_EQ(p.alpha, std::string("\xFF\x80\x00\x03", 4));

    // Every pixel opaque: no alpha plane; rows top first.
    const uint32_t opaque[2] = {0xFF010203u, 0xFF040506u};
    const pdfsig::Picture q = pdfsig::picture_from_pixels({opaque, 1, 2, 4});
    EXPECT_EQ(q.rgb, std::string("\x01\x02\x03\x04\x05\x06", 6));
    EXPECT_TRUE(q.alpha.empty());
}

TEST(SignFacade, PreparedPictures)
{
    TempDir dir;
    // The 3000 pixel wide PNG is reduced to 1200, keeping its 3:1 shape, while the 40 pixel one is
    // not enlarged. PDF pages come out at four pixels per point here: 300 x 100 gives 1200 x 400
    // and 100 x 20 gives 400 x 80. Had the cropped page's quarter turn been applied, its result
    // would be 400 x 1200.
    const struct {
        const char* name;
        std::string bytes;
        int width, height;
        bool alpha;
    } cases[] = {
        {"wide.png", half_red_png(3000, 1000), 1200, 400, true},
        {"small.png", half_red_png(40, 20), 40, 20, true},
        {"page.pdf", half_red_pdf(300, 100), 1200, 400, true},
        {"narrow.PDF", half_red_pdf(100, 20), 400, 80, true},
        // The crop box, as stored, of a turned page inside a larger media box.
        {"cropped.pdf", half_red_pdf(600, 400, "[100 100 400 200]", 90, 100, 100), 1200, 400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pdfsig::Picture p;
        std::string error;
        ASSERT_TRUE(pdfsig::prepare_picture(dir.write(c.name, c.bytes), p, error)) << error;
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(!p.alpha.empty(), c.alpha);
        // The left half red and opaque, the right half transparent white, top to bottom.
        for (double fy : {0.1, 0.5, 0.9})
            for (double fx : {0.05, 0.45, 0.55, 0.95}) {
                // Turns a fractional position into a pixel index, row by row from the top. In the
                // 40 x 20 picture fx 0.45, fy 0.5 is column 18 of row 10, so 10 * 40 + 18 = 418.
                // The sample points keep clear of the middle, where scaling may blend red with
                // clear.
                const size_t i = size_t(p.height * fy) * size_t(p.width) + size_t(p.width * fx);
                const bool red = fx < 0.5;
                // `rgb` holds three bytes per pixel and `alpha` one, hence i * 3 here and plain i
                // below.
                EXPECT_EQ(p.rgb.substr(i * 3, 3), red ? std::string("\xFF\x00\x00", 3) : "\xFF\xFF\xFF") << fx << " " << fy;
                EXPECT_EQ(uint8_t(p.alpha[i]), red ? 255 : 0) << fx << " " << fy;
            }
    }

    pdfsig::Picture opaque;
    std::string error;
    std::vector<uint32_t> px(6, 0xFF00FF00u);
    std::vector<uint8_t> png;
    ASSERT_TRUE(gfx::encodePNG({px.data(), 3, 2, 12}, &png));
    ASSERT_TRUE(pdfsig::prepare_picture(dir.write("green.png", std::string(png.begin(), png.end())), opaque, error));
    // A PNG whose pixels are all opaque must lose its alpha plane on the way through the file as
    // well, not just in picture_from_pixels.
    EXPECT_TRUE(opaque.alpha.empty());

    pdftest::Options tiny;
    tiny.width = 0.5;
    tiny.height = 10;
    const std::string tiny_pdf = pdftest::make_pdf(tiny);
    // Each row fails at a later point: nothing to read, bytes that do not decode, a PDF that does
    // not open, and a page that opens but is only half a point wide. The two junk files differ in
    // message because the file name decides which reader is tried.
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
    } refusals[] = {
        {"empty.png", "", "that signature file could not be read"},
        {"text.png", "not an image", "that signature file is not an image this computer can decode"},
        {"text.pdf", "not a PDF", "that signature file could not be read as a PDF"},
        {"tiny.pdf", tiny_pdf, "that signature file has no usable page size"},
    };
    for (const auto& c : refusals) {
        pdfsig::Picture p;
        std::string why;
        EXPECT_FALSE(pdfsig::prepare_picture(dir.write(c.name, c.bytes), p, why)) << c.name;
        EXPECT_EQ(why, c.error) << c.name;
    }
    pdfsig::Picture p;
    EXPECT_FALSE(pdfsig::prepare_picture(dir.path / "missing.png", p, error));
    // A missing file gets the same message as an empty one, so callers cannot tell the two apart
    // by the text.
    EXPECT_EQ(error, "that signature file could not be read");
    // A PDF picture while the page renderer cannot be opened: its loader's
    // message, where a readable PDF is drawn when it can.
    const std::filesystem::path good = dir.write("good.pdf", pdftest::make_pdf(pdftest::Options{}));
    // The override outlives this call and would reach later tests in the process. The result is
    // therefore kept in `drawn` and the override ended before anything is checked.
    vxmSetPdfPageRendererModuleForTests("libvxm_no_such_page_renderer.so");
    const bool drawn = pdfsig::prepare_picture(good, p, error);
    vxmSetPdfPageRendererModuleForTests("");
    EXPECT_FALSE(drawn);
    // rfind with position 0 tests for a prefix. The loader's own words follow it and differ
    // between systems, so after the prefix only the library's name is looked for.
    EXPECT_EQ(error.rfind("that signature could not be rasterized: the PDF page renderer is not available: ", 0), 0u)
        << error;
    EXPECT_NE(error.find("libvxm_no_such_page_renderer.so"), std::string::npos) << error;
    // The same file must be drawn now, which shows that one failed load is not remembered for
    // good.
    EXPECT_TRUE(pdfsig::prepare_picture(good, p, error)) << error;
}

TEST(SignFacade, IdentityRecords)
{
    signtest::FailingStore store;
    std::exception_ptr error;
    // An empty store is a success: an empty array and no error. Null is kept for failure, as
    // checked further down, and callers must tell the two apart.
    EXPECT_EQ(VXMPdfSigning::availableIdentitiesWithError(&error, store), json::array());
    EXPECT_FALSE(error);

    // A validity under one day is raised to one (from five minutes back).
    const json made = VXMPdfSigning::createSelfSignedIdentityWithName("Ada", "ada@example.org", "", 0, &error, store);
    ASSERT_TRUE(made.is_object()) << tolvendi::describe(error);
    EXPECT_EQ(made["name"], "Ada");
    EXPECT_EQ(made["email"], "ada@example.org");
    EXPECT_EQ(made["selfSigned"], true);
    EXPECT_EQ(made["usable"], true);
    EXPECT_EQ(made["whyNot"], "");
    EXPECT_EQ(made["fingerprint"].get<std::string>().size(), 64u);
    // The expected length is 86400 + 300 = 86700 seconds, although 0 days were asked for. The
    // margin of 2 allows for the clock moving on while the certificate is made.
    EXPECT_NEAR(made["notAfter"].get<double>() - made["notBefore"].get<double>(), 86400 + 300, 2);
    const json listed = VXMPdfSigning::availableIdentitiesWithError(&error, store);
    ASSERT_EQ(listed.size(), 1u);
    // Creating and listing must give the same record, field for field, so a caller can show a new
    // ID without listing again.
    EXPECT_EQ(listed[0], made);

    store.fail_list = true;
    EXPECT_TRUE(VXMPdfSigning::availableIdentitiesWithError(&error, store).is_null());
    EXPECT_EQ(tolvendi::domain(error), "VXMPdfSigning");
    EXPECT_EQ(error_code(error), 1);
    EXPECT_EQ(tolvendi::describe(error), "reading the digital IDs in your keyring: the store is locked");
    // The error pointer is optional: the failure must still show as null when nobody asks for the
    // reason.
    EXPECT_TRUE(VXMPdfSigning::availableIdentitiesWithError(nullptr, store).is_null());
    store.fail_list = false;

    // A null `error` means that the text is not compared, only domain and code. The nameless row
    // leaves the store working, so its refusal comes from the name alone.
    const struct {
        const char* name;
        bool fail_put;
        const char* error;
    } refusals[] = {
        {"", false, "a digital ID needs a name"},
        {"Bob", true, nullptr},  // the store's refusal, whatever its words
    };
    for (const auto& c : refusals) {
        store.fail_put = c.fail_put;
        // Cleared for each row, so that an exception left by the row before cannot satisfy the
        // checks.
        error = nullptr;
        EXPECT_TRUE(VXMPdfSigning::createSelfSignedIdentityWithName(c.name, "", "", 30, &error, store).is_null());
        EXPECT_EQ(tolvendi::domain(error), "VXMPdfSigning");
        EXPECT_EQ(error_code(error), 2);
        if (c.error) {
            EXPECT_EQ(tolvendi::describe(error), c.error);
        }
        // Ada's ID is still the only one: a refused creation leaves nothing behind in the store.
        EXPECT_EQ(VXMPdfSigning::availableIdentitiesWithError(nullptr, store).size(), 1u);
    }
}

// What each refused signing answers; no output file is left behind.
TEST(SignFacade, SigningRefusals)
{
    TempDir dir;
    const fs::path plain = dir.write("plain.pdf", pdftest::make_pdf());
    const fs::path field = dir.write("field.pdf", empty_field_pdf());
    pdftest::Options enc;
    enc.encrypted = true;
    enc.encryption.owner = "owner";
    const std::string encrypted_bytes = pdftest::make_pdf(enc);
    const fs::path encrypted = dir.write("encrypted.pdf", encrypted_bytes);
    const fs::path out = dir.path / "out.pdf";
    const std::string id = facade_ids().self_signed;
    // With an empty ID the rows below would stop at "no digital ID was chosen" and never reach the
    // refusals they are meant for, so the test ends here instead.
    ASSERT_FALSE(id.empty());

    // The code tells the stage: 3 reading the document, 4 choosing the ID, 5 preparing the
    // picture, 6 signing itself. `keychain_untouched` set to false means "not checked", not that
    // the store must be called. The picture row names a field because a picture without
    // "fieldObject" is ignored and would not be refused.
    const struct {
        const char* what;
        fs::path input;
        json options;
        long code;
        std::string message;
        bool keychain_untouched;
    } cases[] = {
        {"no identity", plain, json::object(), 4, "no digital ID was chosen", true},
        {"empty identity", plain, {{"identity", ""}}, 4, "no digital ID was chosen", true},
        {"number as identity", plain, {{"identity", 7}}, 4, "no digital ID was chosen", true},
        {"options not an object", plain, json::array({id}), 4, "no digital ID was chosen", true},
        {"missing input", dir.path / "none.pdf", {{"identity", id}}, 3,
         "the document could not be read: No such file or directory", true},
        {"a folder as input", dir.path, {{"identity", id}}, 3, "the document could not be read: Is a directory", true},
        {"encrypted input", encrypted, {{"identity", id}}, 6,
         "this document is encrypted: appending a signature would require encrypting the appended objects with the "
         "file's own keys, which is not implemented — the document was not touched",
         false},
        {"unknown ID", plain, {{"identity", std::string(64, 'a')}}, 6, "that digital ID is no longer in the keyring",
         false},
        {"unreadable picture", field, {{"identity", id}, {"fieldObject", 6}, {"imageURL", (dir.path / "x.png").string()}},
         5, "that signature file could not be read", true},
        {"not a signature field", plain, {{"identity", id}, {"fieldObject", 3}}, 6,
         "the field asked for is not a signature field (/FT is not /Sig)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each row, after the shared IDs were built above, since building them makes
        // store calls of its own.
        facade_ids().store.calls = 0;
        std::exception_ptr error;
        EXPECT_FALSE(VXMPdfSigning::signFileAtURL(c.input, out, c.options, &error, facade_ids().store));
        EXPECT_EQ(tolvendi::domain(error), "VXMPdfSigning");
        EXPECT_EQ(error_code(error), c.code);
        EXPECT_EQ(tolvendi::describe(error), c.message);
        if (c.keychain_untouched) {
            EXPECT_EQ(facade_ids().store.calls, 0);
        }
        EXPECT_FALSE(fs::exists(out));
        // The same call without an error pointer must be refused as well, and must not write
        // through the null pointer.
        EXPECT_FALSE(VXMPdfSigning::signFileAtURL(c.input, out, c.options, nullptr, facade_ids().store));
    }
    // Refusing is not enough: the encrypted input itself must be unchanged byte for byte.
    EXPECT_EQ(pdftest::read_file(encrypted.string()), encrypted_bytes);

    // A write into a missing folder passes the system's error on as it is.
    std::exception_ptr error;
    EXPECT_FALSE(VXMPdfSigning::signFileAtURL(plain, dir.path / "no" / "out.pdf", {{"identity", id}}, &error,
                                              facade_ids().store));
    // An exception_ptr does not show its type, so it is rethrown and caught. Only a
    // std::system_error carries the errno value, and a facade error landing in the second handler
    // fails the test.
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    } catch (...) {
        ADD_FAILURE() << "not the system's error: " << tolvendi::describe(error);
    }
}

// By default only the test CA is trusted, so tests expecting "valid" have to sign with the issued
// ID. Passing other anchors replaces the pinned ones and does not add to them.
json verify(const fs::path& file, const pdfsig::TrustAnchors& anchors = facade_ids().pinned)
{
    return VXMPdfSigning::verifySignaturesInFileAtURL(file, anchors);
}

TEST(SignFacade, SignAndVerify)
{
    TempDir dir;
    const std::string input = pdftest::make_pdf();
    const fs::path in = dir.write("in.pdf", input);
    // The files form a chain: each is signed on top of the one before, so the earlier signatures
    // stop covering the whole file while their own bytes stay in place.
    const fs::path once = dir.path / "once.pdf", twice = dir.path / "twice.pdf";
    // Lines and a picture without "fieldObject" are ignored: a new invisible field.
    const json options = {{"identity", facade_ids().self_signed},
                          {"signerName", "Ada L."},
                          {"reason", "Approved"},
                          {"location", "London"},
                          {"contactInfo", "ada@example.org"},
                          {"line1", "Signed"},
                          {"imageURL", (dir.path / "missing.png").string()}};
    std::exception_ptr error;
    ASSERT_TRUE(VXMPdfSigning::signFileAtURL(in, once, options, &error, facade_ids().store)) << tolvendi::describe(error);
    const std::string signed_once = pdftest::read_file(once.string());
    EXPECT_EQ(signed_once.compare(0, input.size(), input), 0);
    EXPECT_EQ(pdftest::read_file(in.string()), input);
    // These searches start at input.size(), so they see only what signing appended. An all-zero
    // rectangle makes the field invisible, and the absence of an image shows that the picture
    // option was dropped, although its file does not even exist.
    EXPECT_NE(signed_once.find("/Rect [ 0 0 0 0 ]", input.size()), std::string::npos);
    EXPECT_EQ(signed_once.find("/Subtype /Image", input.size()), std::string::npos);
    EXPECT_NE(signed_once.find("/M (D:", input.size()), std::string::npos);

    json records = verify(once);
    ASSERT_EQ(records.size(), 1u);
    json r = records[0];
    EXPECT_EQ(r["verdict"], "unknown-signer");
    EXPECT_EQ(r["summary"], "Signed by Ada Lovelace. The document has not changed since it was signed, but this "
                            "computer cannot confirm who the signer is.");
    // Only the start is compared, because the rest is the certificate checker's own wording.
    EXPECT_EQ(r["detail"].get<std::string>().rfind("checking the signer's certificate: ", 0), 0u);
    EXPECT_EQ(r["signerName"], "Ada Lovelace");
    // Two names are kept apart: signerName comes from the certificate, claimedName is whatever
    // text the signer passed in the options. The issuer equals the signer here because the ID is
    // self-signed.
    EXPECT_EQ(r["claimedName"], "Ada L.");
    EXPECT_EQ(r["issuer"], "Ada Lovelace");
    EXPECT_EQ(r["reason"], "Approved");
    EXPECT_EQ(r["location"], "London");
    EXPECT_EQ(r["fieldName"], "Signature1");
    EXPECT_EQ(r["coversWholeFile"], true);
    EXPECT_EQ(r["bytesAfter"], 0);
    EXPECT_EQ(r["chainTrusted"], false);
    EXPECT_NEAR(r["signingTime"].get<double>(), double(std::time(nullptr)), 60);

    // Signed again with the CA-issued ID: the first signature vouches only for its version.
    ASSERT_TRUE(VXMPdfSigning::signFileAtURL(once, twice, {{"identity", facade_ids().issued}}, &error, facade_ids().store));
    records = verify(twice);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["verdict"], "unknown-signer");
    EXPECT_EQ(records[0]["summary"], "Signed by Ada Lovelace. The signed version has not changed; the file has changes "
                                     "made after it was signed, but this computer cannot confirm who the signer is.");
    EXPECT_EQ(records[0]["coversWholeFile"], false);
    // The first signature reaches to the end of once.pdf, so the bytes after it are exactly what
    // the second signing added: the size of twice.pdf less the size of once.pdf.
    EXPECT_EQ(records[0]["bytesAfter"].get<int64_t>(), int64_t(fs::file_size(twice) - signed_once.size()));
    EXPECT_EQ(records[1]["verdict"], "valid");
    EXPECT_EQ(records[1]["chainTrusted"], true);
    EXPECT_EQ(records[1]["summary"], "Signed by Grace Hopper. The document has not changed since it was signed.");
    EXPECT_EQ(records[1]["fieldName"], "Signature2");
    // No "signerName" was given this time, and the claimed name stays empty instead of being
    // filled from the certificate.
    EXPECT_EQ(records[1]["claimedName"], "");
    // Without the pinned CA only the system's anchors count.
    EXPECT_EQ(verify(twice, {})[1]["verdict"], "unknown-signer");

    // A valid signature over an older version says so too.
    const fs::path thrice = dir.path / "thrice.pdf";
    ASSERT_TRUE(VXMPdfSigning::signFileAtURL(twice, thrice, {{"identity", facade_ids().self_signed}}, &error, facade_ids().store));
    EXPECT_EQ(verify(thrice)[1]["summary"],
              "Signed by Grace Hopper. The signed version has not changed; the file has changes made after it was "
              "signed.");

    // One covered byte flipped, then a gap widened by a byte on each side.
    std::string flipped = signed_once;
    // The middle of the original input lies before the signature and inside its first covered
    // range. Flipping one bit keeps the length, so the ranges still fit and only the content no
    // longer matches.
    flipped[input.size() / 2] ^= 1;
    EXPECT_EQ(verify(dir.write("flipped.pdf", flipped))[0]["verdict"], "modified");
    std::string widened = signed_once;
    const size_t range_at = widened.find("/ByteRange [", input.size());
    ASSERT_NE(range_at, std::string::npos);
    const auto sig = pdfsig::read(signed_once);
    ASSERT_EQ(sig.size(), 1u);
    const auto br = sig[0].byte_range;
    char text[96];
    // The four numbers are start and length of the two covered parts. For example 0 1000 5000 200
    // becomes 0 999 5001 199: the gap grows by one byte on each side, and the end stays at 5200,
    // so only the fit around the gap is wrong.
    std::snprintf(text, sizeof text, "0 %lld %lld %lld", (long long)br[1] - 1, (long long)br[2] + 1,
                  (long long)br[3] - 1);
    const size_t close = widened.find(']', range_at);
    std::string range = text;
    // The text "/ByteRange [" is 12 characters long, so the old numbers run from range_at + 12 up
    // to the bracket. The new ones are padded with spaces to that same width, as any shift would
    // move the signature and spoil the case for another reason.
    range.resize(close - range_at - 12, ' ');
    widened.replace(range_at + 12, range.size(), range);
    const json bad = verify(dir.write("widened.pdf", widened));
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0]["verdict"], "malformed");
    EXPECT_EQ(bad[0]["detail"], "this signature's /ByteRange does not describe this file: it cannot be checked");

    // Files that are missing or are no PDF give an empty list, the same answer as for an unsigned
    // document. There is no error to look at.
    EXPECT_EQ(verify(dir.path / "missing.pdf"), json::array());
    EXPECT_EQ(verify(dir.write("junk.pdf", "junk")), json::array());
}

TEST(SignFacade, EmptyFieldsAndVisibleSignature)
{
    TempDir dir;
    const fs::path in = dir.write("field.pdf", empty_field_pdf());
    const json fields = VXMPdfSigning::emptySignatureFieldsInFileAtURL(in);
    ASSERT_EQ(fields.size(), 1u);
    // /Rect holds two corners, the record a corner and a size: 300 - 100 = 200 wide and 200 - 100
    // = 100 high. Pages count from 0.
    EXPECT_EQ(fields[0], json({{"fieldObject", 6},
                               {"fieldName", "Approval"},
                               {"page", 0},
                               {"rect", {{"x", 100.0}, {"y", 100.0}, {"width", 200.0}, {"height", 100.0}}}}));
    EXPECT_EQ(VXMPdfSigning::emptySignatureFieldsInFileAtURL(dir.path / "missing.pdf"), json::array());
    // A valid header in front of junk must also end in an empty list, not in an exception.
    EXPECT_EQ(VXMPdfSigning::emptySignatureFieldsInFileAtURL(dir.write("junk.pdf", "%PDF-1.7 junk")), json::array());

    const fs::path out = dir.path / "signed.pdf";
    std::exception_ptr error;
    ASSERT_TRUE(VXMPdfSigning::signFileAtURL(in, out,
                                             {{"identity", facade_ids().issued},
                                              {"fieldObject", 6},
                                              {"line1", "Grace Hopper"},
                                              {"line2", "2026-12-18"},
                                              {"imageURL", dir.write("sig.png", half_red_png(40, 20)).string()}},
                                             &error, facade_ids().store))
        << tolvendi::describe(error);
    // Once signed, the field is no longer offered as empty, so the same field would not be
    // proposed twice.
    EXPECT_EQ(VXMPdfSigning::emptySignatureFieldsInFileAtURL(out), json::array());
    const json records = verify(out);
    ASSERT_EQ(records.size(), 1u);
    // The signature went into the existing field and kept its name; a new field would have been
    // called Signature1.
    EXPECT_EQ(records[0]["fieldName"], "Approval");
    EXPECT_EQ(records[0]["page"], 0);
    EXPECT_EQ(records[0]["verdict"], "valid");
    const std::string bytes = pdftest::read_file(out.string());
    EXPECT_NE(bytes.find("/Subtype /Image"), std::string::npos);
    // The right half of the picture is transparent, and in a PDF image that takes a soft mask
    // beside the colour data.
    EXPECT_NE(bytes.find("/SMask"), std::string::npos);
}

// Both peers draw a picture from a translucent PNG and from a one-page PDF
// above the two lines inside the field, and pdfsig finds the signature valid.
TEST(SignFacadeEndToEnd, VisiblePicturesFromFilesDrawnByPeers)
{
    TempDir dir;
    const fs::path in = dir.write("field.pdf", empty_field_pdf());
    const struct {
        const char* name;
        std::string bytes;
    } pictures[] = {
        {"sig.png", half_red_png(40, 20)},
        {"sig.pdf", half_red_pdf(200, 100)},
    };
    for (const auto& c : pictures) {
        SCOPED_TRACE(c.name);
        // The output name contains the picture's name, so both rounds start from the same unsigned
        // form and neither overwrites the other's result.
        const fs::path out = dir.path / (std::string(c.name) + ".signed.pdf");
        std::exception_ptr error;
        ASSERT_TRUE(VXMPdfSigning::signFileAtURL(in, out,
                                                 {{"identity", facade_ids().self_signed},
                                                  {"fieldObject", 6},
                                                  {"line1", "SIGNED BY ADA"},
                                                  {"line2", "2026-12-18"},
                                                  {"imageURL", dir.write(c.name, c.bytes).string()}},
                                                 &error, facade_ids().store))
            << tolvendi::describe(error);
        const std::string bytes = pdftest::read_file(out.string());
        if (pdftest::have_tool("pdfsig")) {
            pdftest::TempFile report("", ".txt");
            pdftest::run({"pdfsig", "-nocert", out.string()}, report.path());
            const std::string text = pdftest::read_file(report.path());
            EXPECT_NE(text.find("Signature is Valid."), std::string::npos) << text;
            EXPECT_NE(text.find("Total document signed"), std::string::npos) << text;
        }
        // Box 200 x 100 at (100, 100): a 2:1 picture spans x 138..262, y 138..200.
        for (const char* tool : {"mutool", "pdftoppm"}) {
            SCOPED_TRACE(tool);
            if (!pdftest::have_tool(tool))
                continue;
            // At 72 dpi one pixel is one point, so page coordinates can be used directly as pixel
            // positions.
            const auto page = pdftest::render_page(tool, bytes, 72);
            ASSERT_TRUE(page.ok());
            // PDF measures y from the bottom and the image from the top, and the page is 792 high:
            // y = 169 is row 623.
            auto at = [&](int x, int y) { return page.at(x, 792 - y); };
            // The picture is 124 wide and 62 high, so each half is 62 x 62. Their centres are 31
            // in from the sides, at x = 138 + 31 = 169 and x = 262 - 31 = 231, both at y = 138 +
            // 31 = 169, well away from blurred edges.
            const unsigned char* red = at(169, 169);
            EXPECT_GT(red[0], 200);
            EXPECT_LT(red[1], 60);
            EXPECT_LT(red[2], 60);
            const unsigned char* clear = at(231, 169);
            // White paper adds up to 765. A sum over 700 shows that the page is seen through the
            // transparent half, where a lost mask could paint over it.
            EXPECT_GT(clear[0] + clear[1] + clear[2], 700);
            // Counts pixels dark in all three channels, so the red half does not count as text.
            // The upper bounds are left out, so neighbouring boxes such as 110 to 125 and 125 to
            // 138 share no row.
            auto dark_in = [&](int x0, int y0, int x1, int y1) {
                int n = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        n += at(x, y)[0] < 100 && at(x, y)[1] < 100 && at(x, y)[2] < 100;
                return n;
            };
            // A threshold of 20 pixels asks for visible text without fixing its shape, as the two
            // tools draw glyphs differently.
            EXPECT_GT(dark_in(100, 125, 170, 138), 20);  // line 1
            EXPECT_GT(dark_in(100, 110, 150, 125), 20);  // line 2
            EXPECT_EQ(dark_in(100, 138, 300, 200), 0);   // no text in the picture's area
            EXPECT_EQ(dark_in(310, 100, 400, 200), 0);   // nothing right of the field
        }
    }
}

std::string pdfsig_report(const fs::path& file)
{
    pdftest::TempFile out("", ".txt");
    // A negative result gives an empty report. Any other exit status still has its output read, so
    // a complaint by pdfsig shows up in the failure message.
    if (pdftest::run({"pdfsig", "-nocert", file.string()}, out.path()) < 0)
        return "";
    return pdftest::read_file(out.path());
}

// The search goes on one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa". The phrases counted here cannot overlap themselves.
size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A signed form, opened with the core, filled and saved with mode 0, is an
// incremental revision: the signature stays valid for its version, and the
// file can be signed again.
TEST(SignFacadeEndToEnd, FilledAfterSigningStaysValid)
{
    TempDir dir;
    const fs::path in = dir.write("form.pdf", pdftest::fixture_form());
    const fs::path signed_path = dir.path / "signed.pdf";
    std::exception_ptr error;
    // The issued ID is used because only a signer under the pinned CA can reach "valid", the
    // verdict that has to survive the filling.
    ASSERT_TRUE(VXMPdfSigning::signFileAtURL(in, signed_path, {{"identity", facade_ids().issued}}, &error, facade_ids().store))
        << tolvendi::describe(error);
    const std::string signed_bytes = pdftest::read_file(signed_path.string());

    pdfm::Doc doc;
    const pdfm::OpenResult opened = pdfm::Doc::open(doc, signed_bytes, "");
    ASSERT_TRUE(opened.ok) << opened.message;
    const pdfform::FillResult filled = pdfform::set_text(doc, "name", "Jane Doe");
    ASSERT_TRUE(filled.ok) << filled.refusal;
    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 2);
    // This is what keeps the signature alive: it covers fixed byte positions, so the save has to
    // append after the signed bytes and must not rewrite any of them.
    EXPECT_EQ(saved.bytes.compare(0, signed_bytes.size(), signed_bytes), 0);
    const fs::path filled_path = dir.write("filled.pdf", saved.bytes);

    const json records = verify(filled_path);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["verdict"], "valid");
    // Filling adds bytes after the signed range. The verdict stays valid, but the record must say
    // that the signature no longer speaks for the whole file.
    EXPECT_EQ(records[0]["coversWholeFile"], false);
    EXPECT_EQ(records[0]["summary"], "Signed by Grace Hopper. The signed version has not changed; the file has "
                                     "changes made after it was signed.");

    const fs::path twice = dir.path / "twice.pdf";
    ASSERT_TRUE(VXMPdfSigning::signFileAtURL(filled_path, twice, {{"identity", facade_ids().issued}}, &error, facade_ids().store))
        << tolvendi::describe(error);
    const json again = verify(twice);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1]["verdict"], "valid");
    // The second signature was made over the filled file, so it covers the form's new value too,
    // while the first still vouches only for the empty form.
    EXPECT_EQ(again[1]["coversWholeFile"], true);

    // Skipping comes last, so the checks with our own reader have already run on computers without
    // pdfsig.
    if (!pdftest::have_tool("pdfsig"))
        GTEST_SKIP() << "pdfsig is not installed";
    const std::string report = pdfsig_report(filled_path);
    EXPECT_EQ(count_of(report, "Signature is Valid."), 1u) << report;
    // The peer has to agree on both points: the one signature is valid, and it does not cover the
    // whole filled file.
    EXPECT_NE(report.find("Not total document signed"), std::string::npos) << report;
    const std::string report_twice = pdfsig_report(twice);
    // Both signatures must hold in the final file, so neither the filling nor the second signing
    // disturbed the first one.
    EXPECT_EQ(count_of(report_twice, "Signature is Valid."), 2u) << report_twice;
}

}  // namespace
