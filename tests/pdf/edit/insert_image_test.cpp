#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/edit/edit_test_util.h"
#include "pdf/edit/insert_image.h"
#include "pdf/edit/page.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A JPEG header: SOI, an APP0 segment, then a frame header of marker `sof`.
std::string jpeg(int sof = 0xC0, int precision = 8, int components = 1, int width = 1, int height = 1)
{
    std::string s = "\xFF\xD8";
    s += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    const int len = 8 + 3 * components;
    s += {'\xFF', char(sof), char(len >> 8), char(len), char(precision), char(height >> 8), char(height),
          char(width >> 8), char(width), char(components)};
    for (int c = 0; c < components; ++c)
        s += {char(c + 1), '\x11', '\x00'};
    s += "\xFF\xDA\x00\x02\xFF\xD9";
    return s;
}

std::string chunk(const std::string& type, const std::string& data)
{
    std::string crc_in = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(crc_in.data()), static_cast<uInt>(crc_in.size()));
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(static_cast<uint32_t>(crc));
}

// A PNG of the given rows (each with its filter byte first).
std::string png(uint32_t width, uint32_t height, int type, const std::string& rows, int depth = 8,
                const std::string& extra = "", int interlace = 0, bool iend = true)
{
    std::string ihdr = be32(width) + be32(height) + std::string{char(depth), char(type), 0, 0, char(interlace)};
    std::string s = "\x89PNG\r\n\x1A\n";
    s += chunk("IHDR", ihdr) + extra + chunk("IDAT", pdfw::zlib_deflate(rows));
    if (iend)
        s += chunk("IEND", "");
    return s;
}

TEST(InsertImage, JpegHeaders)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // "" when read
    };
    const std::string progressive = jpeg(0xC2, 8, 3, 640, 480);
    const Case cases[] = {
        {"baseline", jpeg(), ""},
        {"progressive", progressive, ""},
        {"lossless", jpeg(0xC3), "JPEG coding process SOF3 is outside DCTDecode's baseline/extended/progressive set"},
        {"arithmetic", jpeg(0xC9), "JPEG coding process SOF9 is outside DCTDecode's baseline/extended/progressive set"},
        {"no SOI", "GIF89a", "not a JPEG (no SOI)"},
        {"scan first", std::string("\xFF\xD8\xFF\xDA\x00\x02\x00\x00", 8), "no SOF frame header found"},
        {"cut after markers", jpeg().substr(0, 12), "truncated JPEG marker segment"},
        {"short", std::string("\xFF\xD8\xFF\xE0", 4), "no SOF frame header found"},
        {"short SOF", std::string("\xFF\xD8\xFF\xC0\x00\x05\x08\x00\x01\x00", 10), "malformed SOF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfw::JpegInfo info;
        std::string reason;
        EXPECT_EQ(pdfw::read_jpeg_header(c.bytes, info, reason), std::string(c.reason).empty());
        EXPECT_EQ(reason, c.reason);
    }
    pdfw::JpegInfo info;
    std::string reason;
    ASSERT_TRUE(pdfw::read_jpeg_header(progressive, info, reason));
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.components, 3);
}

TEST(InsertImage, PngDecoding)
{
    // 2 x 2 RGB rows with the Sub, Up, Average and Paeth filters give back
    // the same pixels as unfiltered rows.
    const std::string plain = png(2, 2, 2, std::string("\0\x10\x20\x30\x40\x50\x60\0\x11\x21\x31\x41\x51\x61", 14));
    pdfw::PngRaster want;
    std::string reason;
    ASSERT_TRUE(pdfw::decode_png(plain, want, reason, 1 << 20)) << reason;
    EXPECT_EQ(want.samples, std::string("\x10\x20\x30\x40\x50\x60\x11\x21\x31\x41\x51\x61", 12));
    EXPECT_FALSE(want.has_alpha);
    const std::string filtered[] = {
        // Sub on row 0, Up on row 1.
        std::string("\x01\x10\x20\x30\x30\x30\x30\x02\x01\x01\x01\x01\x01\x01", 14),
        // Average: row 0 left/2, row 1 (left + up)/2.
        std::string("\x03\x10\x20\x30\x38\x40\x48\x03\x09\x11\x19\x19\x19\x19", 14),
        // Paeth.
        std::string("\x04\x10\x20\x30\x30\x30\x30\x04\x01\x01\x01\x01\x01\x01", 14),
    };
    for (const std::string& rows : filtered) {
        pdfw::PngRaster r;
        ASSERT_TRUE(pdfw::decode_png(png(2, 2, 2, rows), r, reason, 1 << 20)) << reason;
        EXPECT_EQ(r.samples, want.samples);
    }

    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const std::string rgba_row = std::string("\0\x01\x02\x03\xFF\x04\x05\x06\x80", 9);
    const Case cases[] = {
        {"16-bit", png(1, 1, 0, std::string("\0\0\0", 3), 16), "PNG bit depth 16 is refused (only 8-bit is authored losslessly)"},
        {"4-bit palette", png(1, 1, 3, std::string("\0\0", 2), 4, chunk("PLTE", "abc")),
         "PNG bit depth 4 is refused (only 8-bit is authored losslessly)"},
        {"interlaced", png(1, 1, 0, std::string("\0\0", 2), 8, "", 1),
         "interlaced (Adam7) PNG is refused — re-export non-interlaced"},
        {"colour key", png(1, 1, 2, std::string("\0\0\0\0", 4), 8, chunk("tRNS", std::string(6, '\0'))),
         "colour-key transparency (tRNS on gray/RGB) is refused — export with a real alpha channel"},
        {"no IEND", png(1, 1, 0, std::string("\0\0", 2), 8, "", 0, false), "PNG missing IHDR/IDAT/IEND"},
        {"GIF", "GIF89a" + std::string(40, '\0'), "not a PNG (no signature)"},
        {"palette index", png(1, 1, 3, std::string("\0\x05", 2), 8, chunk("PLTE", "abc")), "palette index out of range"},
        {"no palette", png(1, 1, 3, std::string("\0\0", 2)), "palette PNG without a valid PLTE"},
        {"colour type 5", png(1, 1, 5, std::string("\0\0", 2)), "unknown PNG colour type 5"},
        {"bad filter", png(1, 1, 0, std::string("\x07\0", 2)), "unknown PNG scanline filter"},
        {"short data", png(2, 2, 0, std::string("\0\0", 2)), "PNG pixel data has the wrong size"},
        {"long data", png(1, 1, 0, std::string(100, '\0')), "PNG pixel data has the wrong size"},
        {"size zero", png(0, 1, 0, std::string("\0", 1)), "degenerate PNG size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfw::PngRaster r;
        std::string why;
        EXPECT_FALSE(pdfw::decode_png(c.bytes, r, why, 1 << 20));
        EXPECT_EQ(why, c.reason);
    }

    // Alpha: opaque RGBA has none; a translucent pixel keeps it; palette
    // alphas come from tRNS; a damaged CRC is passed over.
    pdfw::PngRaster r;
    std::string opaque_row = rgba_row;
    opaque_row[8] = '\xFF';
    ASSERT_TRUE(pdfw::decode_png(png(2, 1, 6, opaque_row), r, reason, 1 << 20));
    EXPECT_FALSE(r.has_alpha);
    EXPECT_EQ(r.components, 3);
    ASSERT_TRUE(pdfw::decode_png(png(2, 1, 6, rgba_row), r, reason, 1 << 20));
    EXPECT_TRUE(r.has_alpha);
    EXPECT_EQ(r.alpha, "\xFF\x80");
    EXPECT_EQ(r.samples, "\x01\x02\x03\x04\x05\x06");
    ASSERT_TRUE(pdfw::decode_png(png(2, 1, 3, std::string("\0\0\x01", 3), 8, chunk("PLTE", "abcdef") + chunk("tRNS", "\x10")),
                                 r, reason, 1 << 20));
    EXPECT_EQ(r.samples, "abcdef");
    EXPECT_EQ(r.alpha, "\x10\xFF");
    std::string damaged = png(1, 1, 0, std::string("\0\x7F", 2));
    damaged[29] ^= 0x55;  // the IHDR CRC
    EXPECT_TRUE(pdfw::decode_png(damaged, r, reason, 1 << 20));

    // A bomb: 60,000 x 60,000 gray pixels declared; refused before anything
    // is inflated.
    const std::string bomb = "\x89PNG\r\n\x1A\n" +
                             chunk("IHDR", be32(60000) + be32(60000) + std::string{8, 0, 0, 0, 0}) +
                             chunk("IDAT", pdfw::zlib_deflate("x")) + chunk("IEND", "");
    EXPECT_FALSE(pdfw::decode_png(bomb, r, reason, 256ull << 20));
    EXPECT_EQ(reason, "PNG pixel data (3600060000 bytes) is beyond the document's decoded-stream limit");
    // Within the limit as declared, but the data inflates past it.
    const std::string liar = "\x89PNG\r\n\x1A\n" + chunk("IHDR", be32(10) + be32(10) + std::string{8, 0, 0, 0, 0}) +
                             chunk("IDAT", pdfw::zlib_deflate(std::string(1 << 24, '\0'))) + chunk("IEND", "");
    EXPECT_FALSE(pdfw::decode_png(liar, r, reason, 256ull << 20));
    EXPECT_EQ(reason, "PNG pixel data has the wrong size");
}

TEST(InsertImage, PlacesAndRefuses)
{
    auto doc = edittest::open(edittest::one_page("0 0 1 rg 0 0 10 10 re f"));
    const std::string original = edittest::page_bytes(*doc, 0);
    const std::string file = jpeg();
    pdfw::InsertImageSpec spec{file, 0, 0, 10, 10, ""};
    pdfw::WbResult r = pdfw::insert_image_object(*doc, 0, spec);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.label, "Place Image");
    const pdfc::Segmentation seg = pdfw::segment_page(*doc, 0);
    ASSERT_GE(pdfw::index_of_key(seg, r.new_key), 0);
    EXPECT_EQ(seg.objects[static_cast<size_t>(pdfw::index_of_key(seg, r.new_key))].kind, pdfc::kind::ImageXObject);
    EXPECT_EQ(edittest::page_bytes(*doc, 0), original + "\nq\n10 0 0 10 0 0 cm\n/VX_Im0 Do\nQ\n");
    ASSERT_EQ(doc->minted.size(), 1u);
    EXPECT_EQ(doc->minted[0].bytes, file);  // the /DCTDecode stream is the file
    EXPECT_NE(doc->minted[0].text.find("/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode"),
              std::string::npos);
    r = pdfw::insert_image_object(*doc, 0, spec);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NE(edittest::page_bytes(*doc, 0).find("/VX_Im1 Do"), std::string::npos);
    pdfm::History& h = pdfm::Doc::history(*doc);
    ASSERT_TRUE(h.undo(*doc));
    ASSERT_TRUE(h.undo(*doc));
    EXPECT_EQ(edittest::page_bytes(*doc, 0), original);

    struct Refusal {
        const char* name;
        pdfw::InsertImageSpec spec;
        const char* message;
    };
    const Refusal refusals[] = {
        {"zero width", {file, 0, 0, 0, 10, ""}, "bad-geometry: destination rect must be finite with w,h > 0"},
        {"NaN", {"", NAN, 0, 1, 1, ""}, "bad-geometry: destination rect must be finite with w,h > 0"},
        {"no bytes", {"", 0, 0, 1, 1, ""}, "image-unsupported: no image bytes"},
        {"12-bit", {jpeg(0xC0, 12), 0, 0, 1, 1, ""}, "image-unsupported: JPEG precision 12 (only 8-bit rides DCTDecode here)"},
        {"CMYK", {jpeg(0xC0, 8, 4), 0, 0, 1, 1, ""},
         "image-unsupported: 4-component (CMYK/YCCK) JPEG is refused — the APP14 Adobe-transform semantics belong to "
         "the colour lane (a wrong guess inverts the image)"},
        {"two components", {jpeg(0xC0, 8, 2), 0, 0, 1, 1, ""},
         "image-unsupported: JPEG with 2 components has no device colour space here"},
        {"zero size", {jpeg(0xC0, 8, 1, 0, 1), 0, 0, 1, 1, ""}, "image-unsupported: degenerate JPEG size"},
        {"GIF", {"GIF89a", 0, 0, 1, 1, ""}, "image-unsupported: not a PNG (no signature)"},
        {"anchor", {file, 0, 0, 1, 1, "p0/9"}, "oid-not-found: no CObj 'p0/9' on this page"},
    };
    const size_t minted = doc->minted.size();
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        const pdfw::WbResult x = pdfw::insert_image_object(*doc, 0, c.spec);
        EXPECT_FALSE(x.ok);
        EXPECT_EQ(x.message, c.message);
        EXPECT_EQ(edittest::page_bytes(*doc, 0), original);
    }
    EXPECT_EQ(doc->minted.size(), minted);
}

TEST(InsertImage, FlippedAnchorAndTranslucentPngDrawn)
{
    // After an object under a flipping matrix, the image still covers the rect.
    auto doc = edittest::open(edittest::one_page("q 1 0 0 -1 0 792 cm 0 0 10 10 re f"));
    // 2 x 1 RGBA: red opaque, blue half transparent.
    const std::string file = png(2, 1, 6, std::string("\0\xFF\0\0\xFF\0\0\xFF\x80", 9));
    pdfw::WbResult r = pdfw::insert_image_object(*doc, 0, {file, 100, 200, 200, 100, "p0/1"});
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(doc->minted.size(), 2u);
    EXPECT_NE(doc->minted[0].text.find("/ColorSpace /DeviceGray"), std::string::npos);  // the soft mask first
    EXPECT_NE(doc->minted[1].text.find("/SMask " + std::to_string(doc->minted_number(0)) + " 0 R"), std::string::npos);

    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 2);
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    for (const std::string tool : {"mutool", "pdftoppm"}) {
        SCOPED_TRACE(tool);
        if (!pdftest::have_tool(tool))
            continue;
        const pdftest::Picture p = pdftest::render_page(tool, saved.bytes, 72);
        ASSERT_TRUE(p.ok());
        // Left half red at (150, 792 - 250); right half blue over white.
        const unsigned char* red = p.at(150, 792 - 250);
        EXPECT_GT(red[0], 200);
        EXPECT_LT(red[2], 60);
        const unsigned char* blue = p.at(250, 792 - 250);
        EXPECT_LT(blue[0], 160);
        EXPECT_GT(blue[0], 90);
        EXPECT_GT(blue[2], 200);
        const unsigned char* outside = p.at(50, 792 - 250);
        EXPECT_GT(outside[0], 240);
    }
}

}  // namespace
