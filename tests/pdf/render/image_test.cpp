// Images: sample depths, decode arrays, masks, the codecs (DCT, CCITT, JBIG2,
// JPEG 2000), filter chains and reduced levels.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gfx/codec.h"
#include "gfx/document_codecs.h"
#include "pdf/core/qpdf.h"
#include "pdf/render/interp.h"
#include "pdf/render/render_test_util.h"
#include "pdf/save/save.h"

namespace {

using rtest::at;
using rtest::near;

std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(VXM_FIXTURES_DIR) + "/pdf/codecs/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string image_obj(const std::string& dict, const std::string& data)
{
    return pdftest::stream_obj("/Type /XObject /Subtype /Image " + dict, data);
}

// A page of w x h points showing image object 5 over the whole page.
std::unique_ptr<gfx::Surface> draw_image(const std::string& image, double w = 100, double h = 100,
                                         pdfi::RenderStats* stats = nullptr, const std::string& pre = "",
                                         std::vector<std::string> more = {})
{
    rtest::PageSpec p;
    char cm[64];
    std::snprintf(cm, sizeof cm, "%g 0 0 %g 0 0 cm", w, h);
    p.content = pre + "q " + cm + " /Im Do Q";
    p.resources = "<< /XObject << /Im 5 0 R >> >>";
    p.objects = {image};
    p.objects.insert(p.objects.end(), more.begin(), more.end());
    p.width = w;
    p.height = h;
    return rtest::draw_pdf(rtest::page_pdf(p), 1, stats);
}

TEST(RenderImages, SampleDepthsAndDecodeArrays)
{
    struct Case {
        const char* name;
        std::string dict;
        std::string data;  // 2 x 1 pixels: left, right
        gfx::Color left, right;
    };
    const std::vector<Case> cases = {
        {"1 bit", "/Width 2 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray", "\x40", 0xFF000000, 0xFFFFFFFF},
        {"2 bits", "/Width 2 /Height 1 /BitsPerComponent 2 /ColorSpace /DeviceGray", "\xD0", 0xFFFFFFFF, 0xFF555555},
        {"4 bits", "/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceGray", "\xF0", 0xFFFFFFFF, 0xFF000000},
        {"8 bits", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", std::string("\x80\x00", 2),
         0xFF808080, 0xFF000000},
        {"16 bits", "/Width 2 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceGray",
         std::string("\xFF\xFF\x00\x00", 4), 0xFFFFFFFF, 0xFF000000},
        {"decode inverts", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0]",
         std::string("\xFF\x00", 2), 0xFF000000, 0xFFFFFFFF},
        {"rgb", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", std::string("\xFF\0\0\0\0\xFF", 6),
         0xFFFF0000, 0xFF0000FF},
        {"rgb with a decode array inverting red only",
         "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [1 0 0 1 0 1]",
         std::string("\xFF\0\0\0\0\xFF", 6), 0xFF000000, 0xFFFF00FF},
        {"indexed 4 bits", "/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 1 <00FF00FF00FF>]",
         "\x01", 0xFF00FF00, 0xFFFF00FF},
        {"stencil mask paints 0 in the fill colour",
         "/Width 2 /Height 1 /ImageMask true", "\x40", 0xFF0000FF, 0xFFFFFFFF},
        {"stencil mask inverted", "/Width 2 /Height 1 /ImageMask true /Decode [1 0]", "\x40", 0xFFFFFFFF,
         0xFF0000FF},
        {"colour key", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Mask [0 10]",
         std::string("\x05\x80", 2), 0xFFFFFFFF, 0xFF808080},
        {"short data is black, not garbage", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
         "\xFF", 0xFFFFFFFF, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = draw_image(image_obj(c.dict, c.data), 100, 100, nullptr, "0 0 1 rg ");
        EXPECT_TRUE(near(at(*s, 25, 50), c.left, 2)) << rtest::hex_color(at(*s, 25, 50));
        EXPECT_TRUE(near(at(*s, 75, 50), c.right, 2)) << rtest::hex_color(at(*s, 75, 50));
    }
}

TEST(RenderImages, SamplesWithoutAColourSpaceThatCanBeReadAreNotDrawn)
{
    // Black samples of three components: read by any count they would paint.
    const std::string black(6, '\0');
    struct Case {
        const char* name;
        std::string cs;
        std::vector<std::string> more;  // objects from 6
    } cases[] = {
        {"none given", "", {}},
        {"a dictionary", "/ColorSpace << /Reused true >>", {}},
        {"a reference to a dictionary", "/ColorSpace 6 0 R", {"<< /Reused true >>"}},
        {"an unknown name", "/ColorSpace /Foo", {}},
        {"a name the resources lack", "/ColorSpace /CS0", {}},
        {"an unknown family", "/ColorSpace [/Foo]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfi::RenderStats st;
        auto s = draw_image(image_obj("/Width 2 /Height 1 /BitsPerComponent 8 " + c.cs, black), 100, 100, &st, "", c.more);
        ASSERT_TRUE(s);
        EXPECT_EQ(at(*s, 25, 50), 0xFFFFFFFFu);
        EXPECT_EQ(at(*s, 75, 50), 0xFFFFFFFFu);
    }
    // The same declared as RGB is drawn, and so is an inline image's
    // stencil, which takes no colour space.
    auto rgb = draw_image(image_obj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB", black));
    EXPECT_EQ(at(*rgb, 25, 50), 0xFF000000u);
    auto inl = rtest::draw_pdf(rtest::page_pdf("q 100 0 0 100 0 0 cm BI /W 2 /H 1 /BPC 8 /CS /Foo ID " +
                                               std::string(2, '\0') + " EI Q 0 0 1 rg q 100 0 0 50 0 0 cm "
                                               "BI /W 2 /H 1 /IM true ID \x40 EI Q"));
    ASSERT_TRUE(inl);
    EXPECT_EQ(at(*inl, 25, 25), 0xFFFFFFFFu);  // the inline image of an unknown space
    EXPECT_EQ(at(*inl, 25, 75), 0xFF0000FFu);  // the stencil's painted half
}

TEST(RenderImages, SoftAndExplicitMasks)
{
    // Red, masked by a soft mask opaque on the left and clear on the right.
    auto soft = draw_image(image_obj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 6 0 R",
                                     std::string("\xFF\0\0\xFF\0\0", 6)),
                           100, 100, nullptr, "", {image_obj("/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace "
                                                             "/DeviceGray", std::string("\xFF\x00", 2))});
    EXPECT_EQ(at(*soft, 25, 50), 0xFFFF0000u);
    EXPECT_EQ(at(*soft, 75, 50), 0xFFFFFFFFu);
    // An explicit mask hides where its samples are 1, at its own resolution
    // when that is finer than the image's.
    auto hard = draw_image(image_obj("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 6 0 R",
                                     std::string("\xFF\0\0", 3)),
                           100, 100, nullptr, "", {image_obj("/Width 4 /Height 1 /ImageMask true", "\x20")});
    EXPECT_EQ(at(*hard, 20, 50), 0xFFFF0000u);
    EXPECT_EQ(at(*hard, 60, 50), 0xFFFFFFFFu);
    EXPECT_EQ(at(*hard, 90, 50), 0xFFFF0000u);
    // A /Matte soft mask: colours premultiplied against white come back.
    auto matte = draw_image(image_obj("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 6 0 R",
                                      std::string("\xFF\x80\x80", 3)),
                            100, 100, nullptr, "0 g 0 0 100 100 re f ",
                            {image_obj("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Matte [1 1 1]",
                                       "\x80")});
    // Un-matted: red at half opacity over black.
    EXPECT_TRUE(near(at(*matte, 50, 50), 0xFF800000, 3)) << rtest::hex_color(at(*matte, 50, 50));
}

TEST(RenderImages, MasksSharedBetweenImagesAndPages)
{
    // Object 11 is the soft mask of image A and the explicit mask of image B
    // (read the other way round: a stencil paints its 0 samples), and the
    // soft mask of the 8-pixel image D on the next page, which it is coarser
    // than; image C there has a mask of its own. Drawn on one document, page
    // 1 again last, each image shows its own mask's coverage at its size.
    const std::string m1 = "/Width 4 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray";
    const std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R "
        "/Resources << /XObject << /A 7 0 R /B 8 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 6 0 R "
        "/Resources << /XObject << /C 9 0 R /D 10 0 R >> >> >>",
        pdftest::stream_obj("", "q 50 0 0 100 0 0 cm /A Do Q q 0 1 0 rg 50 0 0 100 50 0 cm /B Do Q"),
        pdftest::stream_obj("", "q 100 0 0 50 0 50 cm /C Do Q q 100 0 0 50 0 0 cm /D Do Q"),
        image_obj("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 11 0 R",
                  std::string("\xFF\0\0", 3)),
        image_obj("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Mask 11 0 R",
                  std::string("\0\xFF\0", 3)),
        image_obj("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 12 0 R",
                  std::string("\0\0\xFF", 3)),
        image_obj("/Width 8 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMask 11 0 R",
                  std::string(8, '\0')),
        image_obj(m1, "\x50"),  // 0 1 0 1
        image_obj(m1, "\xA0"),  // 1 0 1 0
    };
    auto doc = rtest::open(pdftest::raw_pdf(objs));
    const gfx::Color W = 0xFFFFFFFF, R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, K = 0xFF000000;
    struct Probe {
        int x, y;
        gfx::Color want;
    };
    // A: red where the soft mask is 1; B: green where the stencil is 0.
    const std::vector<Probe> page1 = {{6, 50, W},  {18, 50, R}, {31, 50, W}, {43, 50, R},
                                      {56, 50, G}, {68, 50, W}, {81, 50, G}, {93, 50, W}};
    // C: blue where its own mask is 1; D: black where mask 11, stretched over
    // twice its width, is 1.
    const std::vector<Probe> page2 = {{12, 25, B}, {37, 25, W}, {62, 25, B}, {87, 25, W},
                                      {6, 75, W},  {18, 75, W}, {31, 75, K}, {43, 75, K},
                                      {56, 75, W}, {68, 75, W}, {81, 75, K}, {93, 75, K}};
    for (int page : {0, 1, 0}) {
        SCOPED_TRACE(testing::Message() << "page " << page + 1);
        auto s = rtest::draw(*doc, 1, {}, nullptr, page);
        ASSERT_TRUE(s);
        for (const Probe& p : page ? page2 : page1)
            EXPECT_EQ(at(*s, p.x, p.y), p.want) << p.x << "," << p.y << ": " << rtest::hex_color(at(*s, p.x, p.y));
    }
}

TEST(RenderImages, StencilMasksPaintThePatternOfTheFillColour)
{
    // A stencil whose left half paints, filled with a pattern: the pattern
    // shows through it there and the page stays white beside it, for an
    // image object and an inline image, a shading and a tiling pattern, and
    // at the opacity of the graphics state.
    const std::string shading = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
                                "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [0 1 0] /N 1 >> >> >>";
    const std::string tiling = pdftest::stream_obj(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
        "0 0 1 rg 0 0 10 10 re f");
    struct Case {
        const char* name;
        std::string pattern, pre, draw;
        gfx::Color left;
    };
    const std::string xobject = "q 100 0 0 100 0 0 cm /Im Do Q";
    const std::vector<Case> cases = {
        {"shading pattern", shading, "", xobject, 0xFF00FF00},
        {"tiling pattern", tiling, "", xobject, 0xFF0000FF},
        {"half opacity", shading, "/H gs ", xobject, 0xFF80FF80},
        {"inline image", shading, "", "q 100 0 0 100 0 0 cm BI /W 4 /H 1 /IM true ID \x30 EI Q", 0xFF00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rtest::PageSpec p;
        p.content = c.pre + "/Pattern cs /P scn " + c.draw;
        p.resources = "<< /XObject << /Im 5 0 R >> /Pattern << /P 6 0 R >> /ExtGState << /H << /ca 0.5 >> >> >>";
        p.objects = {image_obj("/Width 4 /Height 1 /ImageMask true", "\x30"), c.pattern};
        auto s = rtest::draw_pdf(rtest::page_pdf(p));
        EXPECT_TRUE(near(at(*s, 25, 50), c.left, 3)) << rtest::hex_color(at(*s, 25, 50));
        EXPECT_EQ(at(*s, 75, 50), 0xFFFFFFFFu);
    }
}

TEST(RenderImages, DctSamplesWithTheirColourSpace)
{
    std::vector<uint32_t> green(16 * 16, 0xFF00C000u);
    gfx::PixmapView pm{green.data(), 16, 16, 16 * 4};
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(gfx::encodeJPEG(pm, &jpeg, {95}));
    auto s = draw_image(image_obj("/Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode",
                                  std::string(jpeg.begin(), jpeg.end())));
    EXPECT_TRUE(near(at(*s, 50, 50), 0xFF00C000, 6)) << rtest::hex_color(at(*s, 50, 50));
    // The same data behind an ASCII hex filter.
    std::string hex;
    for (uint8_t b : jpeg) {
        char t[3];
        std::snprintf(t, sizeof t, "%02X", b);
        hex += t;
    }
    auto h = draw_image(image_obj("/Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                                  "/Filter [/ASCIIHexDecode /DCTDecode]",
                                  hex + ">"));
    EXPECT_TRUE(near(at(*h, 50, 50), 0xFF00C000, 6));
}

TEST(RenderImages, AdobeCmykJpegSamplesAsStoredUnderTheDecodeArray)
{
    // Stored inverted behind its Adobe marker: 255 55 55 255. As stored it
    // is all ink (near black); the decode array its writers give turns it
    // back into magenta and yellow (a red).
    const std::string jpeg = fixture("cmyk-adobe.jpg");
    const std::string dict = "/Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceCMYK /Filter /DCTDecode";
    auto stored = draw_image(image_obj(dict, jpeg));
    const gfx::Color s = at(*stored, 50, 50);
    EXPECT_LT(std::max({gfx::ColorGetR(s), gfx::ColorGetG(s), gfx::ColorGetB(s)}), 60u) << rtest::hex_color(s);
    auto decoded = draw_image(image_obj(dict + " /Decode [1 0 1 0 1 0 1 0]", jpeg));
    const gfx::Color d = at(*decoded, 50, 50);
    EXPECT_GT(gfx::ColorGetR(d), 200u) << rtest::hex_color(d);
    EXPECT_LT(gfx::ColorGetG(d), 130u) << rtest::hex_color(d);
    EXPECT_LT(gfx::ColorGetB(d), 130u) << rtest::hex_color(d);
}

TEST(RenderImages, UnreadableJpegDataDrawsZeroSamples)
{
    // Data that is no JPEG at all, and a JPEG whose zero bytes were turned
    // into spaces on the way.
    std::vector<uint32_t> red(16 * 16, 0xFFFF0000u);
    gfx::PixmapView pm{red.data(), 16, 16, 16 * 4};
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(gfx::encodeJPEG(pm, &jpeg, {90}));
    std::string mangled(jpeg.begin(), jpeg.end());
    std::replace(mangled.begin(), mangled.end(), '\0', ' ');
    const std::string garbage = "\x01\x02 not a picture at all";
    const std::string dct = "/Width 16 /Height 16 /BitsPerComponent 8 /Filter /DCTDecode ";
    struct Case {
        const char* name;
        std::string dict, data;
        gfx::Color expect;
    };
    const std::vector<Case> cases = {
        // Zero samples through the colour space and the decode array.
        {"rgb", dct + "/ColorSpace /DeviceRGB", garbage, 0xFF000000},
        {"mangled rgb", dct + "/ColorSpace /DeviceRGB", mangled, 0xFF000000},
        {"gray", dct + "/ColorSpace /DeviceGray", garbage, 0xFF000000},
        {"cmyk: no ink", dct + "/ColorSpace /DeviceCMYK", garbage, 0xFFFFFFFF},
        {"inverted decode", dct + "/ColorSpace /DeviceRGB /Decode [1 0 1 0 1 0]", garbage, 0xFFFFFFFF},
        {"palette entry 0", dct + "/ColorSpace [/Indexed /DeviceRGB 1 <0000FFFF0000>]", garbage, 0xFF0000FF},
        // Unchanged: a stencil mask and other codecs draw nothing over the
        // grey below.
        {"stencil", dct + "/ImageMask true", garbage, 0xFF808080},
        {"jpeg 2000", "/Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /JPXDecode", garbage,
         0xFF808080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = draw_image(image_obj(c.dict, c.data), 100, 100, nullptr, "0.502 g 0 0 100 100 re f ");
        EXPECT_TRUE(near(at(*s, 50, 50), c.expect, 2)) << rtest::hex_color(at(*s, 50, 50));
    }
    // A soft mask whose JPEG data does not read leaves the image opaque, as
    // any mask that cannot be read does.
    std::vector<uint32_t> blue(16 * 16, 0xFF0000FFu);
    gfx::PixmapView bm{blue.data(), 16, 16, 16 * 4};
    std::vector<uint8_t> blue_jpeg;
    ASSERT_TRUE(gfx::encodeJPEG(bm, &blue_jpeg, {95}));
    auto masked = draw_image(
        image_obj("/Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode /SMask 6 0 R",
                  std::string(blue_jpeg.begin(), blue_jpeg.end())),
        100, 100, nullptr, "", {image_obj(dct + "/ColorSpace /DeviceGray", garbage)});
    EXPECT_TRUE(near(at(*masked, 50, 50), 0xFF0000FF, 8)) << rtest::hex_color(at(*masked, 50, 50));
}

// The checker picture (see tests/fixtures/pdf/codecs) compared pixel by pixel.
void expect_checker(gfx::Surface& s, int width = 64)
{
    const std::string bits = fixture("checker.bits");
    ASSERT_EQ(bits.size(), 128u);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < width; ++x) {
            const bool white = (static_cast<uint8_t>(bits[static_cast<size_t>(y * 8 + x / 8)]) >> (7 - x % 8)) & 1;
            wrong += at(s, x, y) != (white ? 0xFFFFFFFFu : 0xFF000000u);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(RenderImages, CcittGroup3AndGroup4)
{
    // Group 4, Group 3 one-dimensional, and Group 3 with fill bits that end
    // each end-of-line code on a byte boundary (one-dimensional and mixed);
    // /Rows that disagrees with the image's height (either way) leaves the
    // image its own height, as readers draw it.
    const struct {
        const char* file;
        const char* parms;
    } cases[] = {
        {"checker.g4", "/K -1 /Columns 64 /Rows 16"},
        {"checker.g3", "/K 0 /Columns 64 /Rows 16"},
        {"checker-aligned.g3", "/K 0 /Columns 64 /EndOfLine true /EncodedByteAlign true"},
        {"checker-aligned-2d.g3", "/K 1 /Columns 64 /EndOfLine true /EncodedByteAlign true"},
        {"checker.g4", "/K -1 /Columns 64 /Rows 12"},
        {"checker.g4", "/K -1 /Columns 64 /Rows 20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.parms);
        auto s = draw_image(image_obj("/Width 64 /Height 16 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                                      "/Filter /CCITTFaxDecode /DecodeParms << " +
                                          std::string(c.parms) + " >>",
                                      fixture(c.file)),
                            64, 16);
        expect_checker(*s);
    }
    // Rows of 64 columns in an image 56 wide: the decoded rows are read on
    // as one run of bits into rows of the image's width, so they slant
    // (as readers draw it); the rows the data lacks decode white.
    const std::string bits = fixture("checker.bits");
    auto narrow = draw_image(image_obj("/Width 56 /Height 20 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                                       "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 >>",
                                       fixture("checker.g4")),
                             56, 20);
    int wrong = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 56; ++x) {
            const int i = y * 56 + x, row = i / 64, col = i % 64;
            const bool white =
                row >= 16 || ((static_cast<uint8_t>(bits[static_cast<size_t>(row * 8 + col / 8)]) >> (7 - col % 8)) & 1);
            wrong += at(*narrow, x, y) != (white ? 0xFFFFFFFFu : 0xFF000000u);
        }
    EXPECT_EQ(wrong, 0);
    // The run is of bytes: each decoded row ends on a byte and each image row
    // takes whole bytes from the run, so rows of 64 columns in an image 61
    // wide are its rows (their last 3 bits its padding) and in one 50 wide
    // they slant by a byte a row. The same at full size and reduced while
    // decoding (as the stored bits of that image draw).
    for (int w : {61, 50}) {
        SCOPED_TRACE(w);
        const size_t row = (static_cast<size_t>(w) + 7) / 8;
        const std::string plain_bits = bits.substr(0, row * 16);
        const std::string fax = image_obj("/Width " + std::to_string(w) +
                                              " /Height 16 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                                              "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 >>",
                                          fixture("checker.g4"));
        const std::string plain =
            image_obj("/Width " + std::to_string(w) + " /Height 16 /BitsPerComponent 1 /ColorSpace /DeviceGray",
                      plain_bits);
        auto full = draw_image(fax, w, 16), want = draw_image(plain, w, 16);
        EXPECT_EQ(rtest::differing(*full, *want), 0);
        auto reduced = [&](const std::string& image, uint64_t& count) {
            rtest::PageSpec ps;
            ps.content = "q " + std::to_string(w / 2.0) + " 0 0 8 0 0 cm /Im Do Q";
            ps.resources = "<< /XObject << /Im 5 0 R >> >>";
            ps.objects = {image};
            ps.width = w;
            ps.height = 16;
            auto doc = rtest::open(rtest::page_pdf(ps));
            pdfi::RenderOptions o;
            o.image_level_scale = 0.9;  // one halving covers the footprint
            pdfi::RenderStats stats;
            auto out = rtest::draw(*doc, 1, o, &stats);
            count = stats.images_reduced;
            return out;
        };
        uint64_t fax_reduced = 0, plain_reduced = 0;
        auto half = reduced(fax, fax_reduced), half_want = reduced(plain, plain_reduced);
        EXPECT_EQ(fax_reduced, 1u);
        int off = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < w; ++x)
                off += !near(at(*half, x, y), at(*half_want, x, y), 24);
        EXPECT_EQ(off, 0);
    }
    // BlackIs1 turns the meaning of the bits round.
    pdfi::detail::CcittParams p;
    p.k = -1;
    p.columns = 64;
    p.rows = 16;
    p.black_is_1 = true;
    std::string out;
    int rows = 0;
    ASSERT_TRUE(pdfi::detail::decode_ccitt(fixture("checker.g4"), p, out, &rows));
    EXPECT_EQ(rows, 16);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t>(out[i]), static_cast<uint8_t>(~bits[i])) << i;
    // Damaged data decodes what it can; missing rows are white.
    std::string cut = fixture("checker.g4").substr(0, 6);
    p.black_is_1 = false;
    ASSERT_TRUE(pdfi::detail::decode_ccitt(cut, p, out, &rows));
    EXPECT_EQ(out.size(), 128u);
    EXPECT_EQ(static_cast<uint8_t>(out[127]), 0xFF);
}

TEST(RenderImages, CcittDamagedRowsAreToleratedAsTheParametersAllow)
{
    // Four rows of 16 columns in one-dimensional codes, each after an
    // end-of-line code: white 4, black 4, white 8; the second row breaks off
    // after its first run (eight zeros and a one are no code).
    const std::string eol = "000000000001", good = eol + "1011" + "011" + "10011";
    const std::string bad = eol + "1011" + "0000000011";
    std::string bits = good + bad + good + good;
    bits += std::string((8 - bits.size() % 8) % 8, '0');
    std::string data;
    for (size_t i = 0; i < bits.size(); i += 8)
        data += static_cast<char>(std::stoi(bits.substr(i, 8), nullptr, 2));
    struct Case {
        const char* name;
        int tolerated;
        bool end_of_line;
        bool rows_after;
    };
    const Case cases[] = {
        {"none tolerated", 0, true, false},
        {"one tolerated", 1, true, true},
        {"only with end-of-line codes declared", 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfi::detail::CcittParams p;
        p.k = 0;
        p.columns = 16;
        p.rows = 4;
        p.end_of_line = c.end_of_line;
        p.damaged_rows_before_error = c.tolerated;
        std::string out;
        int rows = 0;
        ASSERT_TRUE(pdfi::detail::decode_ccitt(data, p, out, &rows));
        ASSERT_EQ(out.size(), 8u);
        EXPECT_EQ(static_cast<uint8_t>(out[0]), 0xF0);
        EXPECT_EQ(static_cast<uint8_t>(out[1]), 0xFF);
        // The damaged row keeps its first run (white up to where it broke).
        EXPECT_EQ(static_cast<uint8_t>(out[2]) & 0xF0, 0xF0);
        for (int row : {2, 3})
            EXPECT_EQ(static_cast<uint8_t>(out[static_cast<size_t>(2 * row)]), c.rows_after ? 0xF0 : 0xFF) << row;
    }
    // The image dictionary's parameter reaches the decoder.
    const std::string dict = "/Type /XObject /Subtype /Image /Width 16 /Height 4 /BitsPerComponent 1 /ColorSpace "
                             "/DeviceGray /Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 16 /EndOfLine true ";
    for (int tolerated : {0, 1}) {
        SCOPED_TRACE(tolerated);
        auto s = rtest::draw_pdf(rtest::page_pdf(
            "q 16 0 0 4 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
            {pdftest::stream_obj(dict + "/DamagedRowsBeforeError " + std::to_string(tolerated) + " >>", data)}));
        ASSERT_TRUE(s);
        // The last row (y 0..1 in the page's space, the surface's row 99) at x 5.
        EXPECT_EQ(at(*s, 5, 99), tolerated ? 0xFF000000u : 0xFFFFFFFFu) << rtest::hex_color(at(*s, 5, 99));
    }
}

std::string jbig2_u32(uint32_t v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// A JBIG2 embedded stream of one page of 64 x 16: its page information, one
// region segment of the type holding the data, and the end of the page.
std::string jbig2_page(char regionType, const std::string& region)
{
    auto u32 = jbig2_u32;
    std::string page = u32(64) + u32(16) + u32(0) + u32(0) + std::string(1, '\0') + std::string(2, '\0');
    std::string out;
    // segment 0: page information (type 48)
    out += u32(0) + std::string(1, '\x30') + std::string(1, '\0') + std::string(1, '\x01') + u32(page.size()) + page;
    // segment 1: the region
    out += u32(1) + std::string(1, regionType) + std::string(1, '\0') + std::string(1, '\x01') + u32(region.size()) +
           region;
    // segment 2: end of page (type 49)
    out += u32(2) + std::string(1, '\x31') + std::string(1, '\0') + std::string(1, '\x01') + u32(0);
    return out;
}

// A JBIG2 embedded stream holding one generic region coded with MMR (the
// Group 4 data of the checker picture): an immediate lossless generic region
// (type 39).
std::string jbig2_mmr(const std::string& g4)
{
    auto u32 = jbig2_u32;
    return jbig2_page('\x27', u32(64) + u32(16) + u32(0) + u32(0) + std::string(1, '\0') + std::string(1, '\x01') + g4);
}

TEST(RenderImages, Jbig2GenericRegion)
{
    auto s = draw_image(image_obj("/Width 64 /Height 16 /BitsPerComponent 1 /ColorSpace /DeviceGray "
                                  "/Filter /JBIG2Decode",
                                  jbig2_mmr(fixture("checker.g4"))),
                        64, 16);
    expect_checker(*s);
}

// A JBIG2 embedded stream of a 64 x 16 page holding one immediate text
// region of no symbols that declares count instances; textFlags choose its
// coding (1: Huffman, its table choice follows; 2: refinement on its first
// template, its adaptive pixels follow).
std::string jbig2_text_region(uint32_t count, unsigned textFlags)
{
    auto u32 = jbig2_u32;
    std::string region = u32(64) + u32(16) + u32(0) + u32(0) + std::string(1, '\0');
    region += std::string{static_cast<char>(textFlags >> 8), static_cast<char>(textFlags)};
    if (textFlags & 1)
        region += std::string(2, '\0');
    else if ((textFlags & 2) && !(textFlags & 0x8000))
        region += std::string(4, '\0');
    region += u32(count) + std::string(8, '\0');
    return jbig2_page('\x06', region);  // an immediate text region
}

TEST(RenderImages, Jbig2TextRegionsDeclaringMoreInstancesThanPixelsAreRefused)
{
    // The decoder runs through every declared instance whatever the data
    // holds (a damaged file declaring 567 million took over a minute), and a
    // region places far fewer than its pixels: past them, the stream is
    // taken as damaged, in the page stream and in the global segments.
    struct Case {
        const char* what;
        unsigned flags;
    };
    for (const Case& c : {Case{"arithmetic", 0x0000}, Case{"Huffman", 0x0001}, Case{"refined", 0x0002},
                          Case{"refined, second template", 0x8002}}) {
        SCOPED_TRACE(c.what);
        for (uint32_t count : {16u, 64u * 16u, 64u * 16u + 1, 0xFFFFFFFFu}) {
            const std::string s = jbig2_text_region(count, c.flags);
            const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
            const bool within = count <= 64u * 16u;
            gfx::Jbig2Bitmap page;
            EXPECT_EQ(gfx::decodeJBIG2(bytes, s.size(), nullptr, 0, &page, 1 << 24), within) << count;
            if (within) {
                EXPECT_EQ(page.width, 64) << count;
                EXPECT_EQ(page.height, 16) << count;
            }
            // The same region among the global segments.
            const std::string plain = jbig2_mmr(fixture("checker.g4"));
            EXPECT_EQ(gfx::decodeJBIG2(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), bytes, s.size(),
                                       &page, 1 << 24),
                      within)
                << count;
        }
    }
}

TEST(RenderImages, Jpeg2000Quadrants)
{
    // Without /ColorSpace the codestream's own space is used.
    auto s = draw_image(image_obj("/Width 8 /Height 8 /Filter /JPXDecode", fixture("quad.jp2")), 80, 80);
    EXPECT_TRUE(near(at(*s, 20, 20), 0xFFFF0000, 4));
    EXPECT_TRUE(near(at(*s, 60, 20), 0xFF00FF00, 4));
    EXPECT_TRUE(near(at(*s, 20, 60), 0xFF0000FF, 4));
    EXPECT_TRUE(near(at(*s, 60, 60), 0xFFFFFFFF, 4));
}

TEST(RenderImages, Jpeg2000ReducedPastItsLevelsStopsAtTheLast)
{
    // quad.jp2 is 8 x 8 with four resolution levels: a thumbnail may ask to
    // halve more often than that (the library crashed in its decode).
    const std::string jp2 = fixture("quad.jp2");
    for (int reduce : {3, 4, 5}) {
        gfx::JpxSamples j;
        ASSERT_TRUE(gfx::decodeJPX(reinterpret_cast<const uint8_t*>(jp2.data()), jp2.size(), &j, 1 << 20, reduce))
            << reduce;
        EXPECT_EQ(j.width, 1) << reduce;
        EXPECT_EQ(j.height, 1) << reduce;
    }
}

TEST(RenderImages, FilterChains)
{
    using pdfi::detail::decode_filters;
    auto name = [](const char* n) { return QPDFObjectHandle::newName(n); };
    const auto none = QPDFObjectHandle::newNull();
    EXPECT_EQ(decode_filters("48656C6C6F>", name("/ASCIIHexDecode"), none, 1000).data, "Hello");
    EXPECT_EQ(decode_filters("87cURD_*#-6q/;>ASu$iEb087~>", name("/ASCII85Decode"), none, 1000).data,
              "Hello, PDF renderer!");
    // Run length: 2 literal bytes, then 'z' three times, then end.
    EXPECT_EQ(decode_filters(std::string("\x01" "ab" "\xFE" "z" "\x80", 6), name("/RunLengthDecode"), none, 1000).data,
              "abzzz");
    // LZW, the classic example (early change on).
    EXPECT_EQ(decode_filters(std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), name("/LZWDecode"), none, 1000)
                  .data,
              "-----A---B");
    // Flate under ASCII hex, with PNG "up" prediction of 3-byte rows.
    const unsigned char rows[] = {2, 1, 2, 3, 2, 1, 1, 1};
    uLongf len = 64;
    unsigned char z[64];
    ASSERT_EQ(compress(z, &len, rows, sizeof rows), Z_OK);
    std::string hex;
    for (uLongf i = 0; i < len; ++i) {
        char t[3];
        std::snprintf(t, sizeof t, "%02x", z[i]);
        hex += t;
    }
    QPDFObjectHandle chain = QPDFObjectHandle::parse("[/AHx /Fl]");
    QPDFObjectHandle parms = QPDFObjectHandle::parse("[null << /Predictor 12 /Columns 3 >>]");
    pdfi::detail::DecodedStream d = decode_filters(hex, chain, parms, 1000);
    EXPECT_FALSE(d.damaged);
    EXPECT_EQ(d.data, std::string("\x01\x02\x03\x02\x03\x04", 6));
    // The limit holds against a bomb; a codec left for the image code.
    EXPECT_THROW(decode_filters(std::string(5000, '0'), name("/AHx"), none, 100), std::length_error);
    d = decode_filters("abc", QPDFObjectHandle::parse("[/AHx /DCTDecode]"), none, 100);
    EXPECT_EQ(d.codec, "/DCTDecode");
    d = decode_filters("abc", QPDFObjectHandle::parse("[/DCTDecode /AHx]"), none, 100);
    EXPECT_TRUE(d.unsupported);
    // Deflate data cut short keeps what inflated and says it is damaged.
    std::vector<unsigned char> big(4000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 7 % 251);
    uLongf blen = 8000;
    std::vector<unsigned char> zb(blen);
    ASSERT_EQ(compress(zb.data(), &blen, big.data(), big.size()), Z_OK);
    d = decode_filters(std::string(reinterpret_cast<const char*>(zb.data()), blen / 2), name("/FlateDecode"), none,
                       100000);
    EXPECT_TRUE(d.damaged);
    ASSERT_GT(d.data.size(), 0u);
    EXPECT_LT(d.data.size(), big.size());
    EXPECT_EQ(0, std::memcmp(d.data.data(), big.data(), d.data.size()));
}

TEST(RenderImages, OnlyInlineImagesAbbreviateTheirFilters)
{
    // In an image XObject /F and /DP are the stream's external file and its
    // parameters, never /Filter and /DecodeParms: the samples are the stored
    // bytes (blue), drawn alike after a rebuild that gives the stream a
    // filter of its own. An inline image abbreviates them.
    const std::string blue("\x00\x00\xff", 3);
    for (const std::string& content :
         {std::string("q 100 0 0 100 0 0 cm /I Do Q"),
          std::string("q 100 0 0 100 0 0 cm BI /W 1 /H 1 /BPC 8 /CS /RGB /F /AHx ID 0000ff> EI Q")}) {
        SCOPED_TRACE(content);
        auto doc = rtest::open(rtest::page_pdf(
            content, "<< /XObject << /I 5 0 R >> >>",
            {pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
                                 "/DeviceRGB /F /ASCIIHexDecode /DP << /Predictor 12 >>",
                                 blue)}));
        auto drawn = rtest::draw(*doc);
        EXPECT_EQ(at(*drawn, 50, 50), 0xFF0000FFu) << rtest::hex_color(at(*drawn, 50, 50));
        const pdfm::SaveResult rebuilt = pdfm::Doc::assemble_default(*doc, 2);
        ASSERT_TRUE(rebuilt.ok) << rebuilt.message;
        auto back = rtest::open(rebuilt.bytes);
        auto again = rtest::draw(*back);
        EXPECT_EQ(at(*again, 50, 50), at(*drawn, 50, 50));
    }
}

TEST(RenderImages, TiffPredictorAtEveryDepth)
{
    // Each sample is stored as its difference from the sample of the same
    // colour before it in its row, modulo the depth; rows start afresh.
    using pdfi::detail::decode_filters;
    auto deflate = [](const std::string& raw) {
        uLongf len = static_cast<uLongf>(compressBound(static_cast<uLong>(raw.size())));
        std::string z(len, '\0');
        EXPECT_EQ(compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()),
                           static_cast<uLong>(raw.size())),
                  Z_OK);
        z.resize(len);
        return z;
    };
    auto bytes = [](std::initializer_list<int> v) {
        std::string s;
        for (int b : v)
            s += static_cast<char>(b);
        return s;
    };
    struct Case {
        const char* parms;
        std::string stored, samples;
    } cases[] = {
        // 1 0 0 1 1 1 0 1
        {"<< /Predictor 2 /BitsPerComponent 1 /Columns 8 >>", bytes({0xD3}), bytes({0x9D})},
        // (1 2) (3 0) at 2 bits
        {"<< /Predictor 2 /BitsPerComponent 2 /Colors 2 /Columns 2 >>", bytes({0x6A}), bytes({0x6C})},
        // 3 5 4 15, twice: the second row does not carry on from the first
        {"<< /Predictor 2 /BitsPerComponent 4 /Columns 4 >>", bytes({0x32, 0xFB, 0x32, 0xFB}),
         bytes({0x35, 0x4F, 0x35, 0x4F})},
        // 10 20 30 15 25 5 at 8 bits in three colours
        {"<< /Predictor 2 /Colors 3 /Columns 2 >>", bytes({10, 20, 30, 5, 5, 231}), bytes({10, 20, 30, 15, 25, 5})},
        // 0x0100 0x00FF 0xFFFF at 16 bits
        {"<< /Predictor 2 /BitsPerComponent 16 /Columns 3 >>", bytes({0x01, 0x00, 0xFF, 0xFF, 0xFF, 0x00}),
         bytes({0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.parms);
        pdfi::detail::DecodedStream d = decode_filters(deflate(k.stored), QPDFObjectHandle::newName("/FlateDecode"),
                                                       QPDFObjectHandle::parse(k.parms), 1000);
        EXPECT_FALSE(d.damaged);
        EXPECT_EQ(d.data, k.samples);
    }
}

TEST(RenderImages, LargeImagesDrawAtTheLevelTheOptionsAsk)
{
    // 256 x 256 samples shown in 16 x 16 points at an image scale of 1:
    // four halvings still cover the footprint.
    std::string data(256 * 256, '\x40');
    rtest::PageSpec p;
    p.content = "q 16 0 0 16 0 0 cm /Im Do Q";
    p.resources = "<< /XObject << /Im 5 0 R >> >>";
    p.objects = {image_obj("/Width 256 /Height 256 /BitsPerComponent 8 /ColorSpace /DeviceGray", data)};
    auto doc = rtest::open(rtest::page_pdf(p));
    double range[2] = {0, std::numeric_limits<double>::infinity()};
    pdfi::RenderOptions o;
    o.image_level_scale = 1;
    o.scale_range = range;
    pdfi::RenderStats st;
    auto s = rtest::draw(*doc, 1, o, &st);
    EXPECT_EQ(st.images_reduced, 1u);
    EXPECT_TRUE(near(at(*s, 8, 92), 0xFF404040, 2));
    // Halving once more is possible below scale 0.5; the level is too coarse above 1.
    EXPECT_DOUBLE_EQ(range[0], 0.5);
    EXPECT_DOUBLE_EQ(range[1], 1.0);
    // Without an image scale nothing is reduced.
    pdfi::RenderStats full;
    rtest::draw(*doc, 1, {}, &full);
    EXPECT_EQ(full.images_reduced, 0u);
}

TEST(RenderImages, ImagesInPatternCellsAreReducedForThePixelsTheyCover)
{
    // 64 x 64 samples in a tiling cell of 25 units: the pattern matrix
    // scales the cell 4 times, so they cover 100 x 100 pixels and are not
    // reduced; at a quarter (6.25 pixels) four halvings cover them.
    for (const auto& [scale, reduced] : {std::pair{4.0, 0u}, std::pair{0.25, 1u}}) {
        SCOPED_TRACE(scale);
        const std::string m = std::to_string(scale);
        rtest::PageSpec p;
        p.content = "/Pattern cs /P scn 0 0 100 100 re f";
        p.resources = "<< /Pattern << /P 5 0 R >> >>";
        p.objects = {pdftest::stream_obj("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 25 25] /XStep 25 /YStep 25 "
                                         "/Matrix [" + m + " 0 0 " + m + " 0 0] /Resources << /XObject << /Im 6 0 R >> >>",
                                         "q 25 0 0 25 0 0 cm /Im Do Q"),
                     image_obj("/Width 64 /Height 64 /BitsPerComponent 8 /ColorSpace /DeviceGray", std::string(64 * 64, '\x40'))};
        auto doc = rtest::open(rtest::page_pdf(p));
        pdfi::RenderOptions o;
        o.image_level_scale = 1;
        pdfi::RenderStats st;
        auto s = rtest::draw(*doc, 1, o, &st);
        ASSERT_TRUE(s);
        EXPECT_EQ(st.images_reduced, reduced);
        EXPECT_TRUE(near(at(*s, 50, 50), 0xFF404040, 2));
    }
}


// 512 x 512 samples, solid on the left half and half-and-half (alternate
// samples) on the right, drawn into 32 x 32 pixels: reduced by 16 while
// they decode, to the right mean colours, never held as full-size pixels
// (the render may hold 64 KiB of image pixels, the full size is 1 MiB), kept
// at the reduced size in the cache.
TEST(RenderImages, LargeImagesReduceWhileDecodingToTheirMeanColours)
{
    auto one_bit = [](uint8_t left, uint8_t right, int rows = 512) {
        std::string d;
        for (int y = 0; y < rows; ++y)
            d += std::string(32, static_cast<char>(left)) + std::string(32, static_cast<char>(right));
        return d;
    };
    std::string rgb;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            rgb += x < 256 || x % 2 ? std::string("\xFF\0\0", 3) : std::string("\0\0\xFF", 3);
    std::vector<uint32_t> argb(512 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            argb[static_cast<size_t>(y) * 512 + x] = x < 256 ? 0xFFFF0000u : 0xFF0000FFu;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(gfx::encodeJPEG(gfx::PixmapView{argb.data(), 512, 512, 512 * 4}, &jpeg, {95}));
    struct Case {
        const char* name;
        std::string dict;
        std::string data;
        gfx::Color left, right;
        gfx::Color bottom_right = 0;  // 0: as the right
    };
    const std::string size = "/Width 512 /Height 512 ";
    const std::vector<Case> cases = {
        {"1-bit grey", size + "/BitsPerComponent 1 /ColorSpace /DeviceGray", one_bit(0x00, 0xAA), 0xFF000000,
         0xFF808080},
        {"1-bit grey, decode inverted", size + "/BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0]",
         one_bit(0x00, 0xAA), 0xFFFFFFFF, 0xFF808080},
        {"1-bit palette", size + "/BitsPerComponent 1 /ColorSpace [/Indexed /DeviceRGB 1 <FF00000000FF>]",
         one_bit(0x00, 0xAA), 0xFFFF0000, 0xFF800080},
        {"stencil in the fill colour", size + "/ImageMask true", one_bit(0x00, 0xAA), 0xFF0000FF, 0xFF8080FF},
        {"stencil inverted", size + "/ImageMask true /Decode [1 0]", one_bit(0x00, 0x55), 0xFFFFFFFF, 0xFF8080FF},
        {"stencil with rows missing paints nothing there", size + "/ImageMask true", one_bit(0x00, 0x00, 256),
         0xFF0000FF, 0xFF0000FF, 0xFFFFFFFF},
        {"8-bit rgb", size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB", rgb, 0xFFFF0000, 0xFF800080},
        {"jpeg", size + "/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode",
         std::string(jpeg.begin(), jpeg.end()), 0xFFFF0000, 0xFF0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rtest::PageSpec p;
        p.content = "0 0 1 rg q 32 0 0 32 0 0 cm /Im Do Q";
        p.resources = "<< /XObject << /Im 5 0 R >> >>";
        p.objects = {image_obj(c.dict, c.data)};
        p.width = p.height = 32;
        auto doc = rtest::open(rtest::page_pdf(p));
        pdfi::RenderOptions o;
        o.image_level_scale = 1;
        auto s = gfx::Surface::MakeRaster(32, 32);
        s->getCanvas()->clear(gfx::kColorWhite);
        pdfi::detail::Interp in(*doc, s->getCanvas(), o);
        in.budgets.image_bytes = 64 << 10;
        ASSERT_TRUE(in.prepare_page(doc->page_order[0]));
        in.run_page();
        const pdfi::RenderStats& st = in.stats;
        EXPECT_EQ(st.images_drawn, 1u);
        EXPECT_EQ(st.images_reduced, 1u);
        EXPECT_TRUE(near(at(*s, 8, 4), c.left, 4)) << rtest::hex_color(at(*s, 8, 4));
        EXPECT_TRUE(near(at(*s, 24, 4), c.right, 4)) << rtest::hex_color(at(*s, 24, 4));
        const gfx::Color br = c.bottom_right ? c.bottom_right : c.right;
        EXPECT_TRUE(near(at(*s, 24, 28), br, 4)) << rtest::hex_color(at(*s, 24, 28));
        // Kept at the size drawn, not the size stored (1 MiB as pixels).
        EXPECT_LT(pdfi::detail::document_render_cache(*doc).bytes_in_use(), 32u * 32 * 4 + 1024);
    }
}

// A stencil mask drawn at its own size (no level to reduce to) is kept as
// one byte of coverage a pixel, a quarter of what its pixels take, and
// paints the fill colour exactly where it paints, as it did when it was
// kept as white pixels and coloured for each draw.
TEST(RenderImages, ScansPastThePixelLimitDrawAtTheFirstLevelWithinIt)
{
    // 8200 x 8200 samples (a page scanned at about 1000 dpi) are past the
    // pixel limit: the image is decoded halved, as it reduces while it
    // decodes, whatever the options ask, and drawn as the readers draw it.
    constexpr int kSide = 8200;
    static_assert(uint64_t(kSide) * kSide > pdfi::detail::kMaxImagePixels);
    const size_t row = (kSide + 7) / 8;
    std::string halves;  // each row: the left half 0 bits, the right half 1 bits
    for (int y = 0; y < kSide; ++y)
        halves += std::string(row / 2, '\0') + std::string(row - row / 2, '\xFF');
    uLongf zlen = compressBound(static_cast<uLong>(halves.size()));
    std::string flate(zlen, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(flate.data()), &zlen, reinterpret_cast<const Bytef*>(halves.data()),
                       static_cast<uLong>(halves.size())),
              Z_OK);
    flate.resize(zlen);
    // Group 4 rows as white as the row above them are one vertical code each.
    const std::string white_g4(kSide / 8 + 1, '\xFF');
    const std::string size = "/Width " + std::to_string(kSide) + " /Height " + std::to_string(kSide) + " ";
    const std::string g4 = "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns " + std::to_string(kSide) + " >> ";
    const struct {
        const char* name;
        std::string dict;
        const std::string& data;
        gfx::Color left, right;
    } drawn[] = {
        {"1-bit gray", size + "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode", flate,
         gfx::kColorBlack, gfx::kColorWhite},
        {"stencil mask", size + "/ImageMask true /Filter /FlateDecode", flate, 0xFFFF0000, gfx::kColorWhite},
        {"Group 4 under a decode array", size + "/BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0] " + g4,
         white_g4, gfx::kColorBlack, gfx::kColorBlack},
        {"Group 4 stencil mask", size + "/ImageMask true /Decode [1 0] " + g4, white_g4, 0xFFFF0000, 0xFFFF0000},
    };
    for (const auto& c : drawn) {
        SCOPED_TRACE(c.name);
        pdfi::RenderStats st;
        auto s = draw_image(image_obj(c.dict, c.data), 100, 100, &st, "1 0 0 rg ");
        EXPECT_EQ(st.images_drawn, 1u);
        EXPECT_EQ(st.images_reduced, 1u);
        EXPECT_EQ(st.images_over_budget, 0u);
        EXPECT_TRUE(near(at(*s, 20, 50), c.left, 8));
        EXPECT_TRUE(near(at(*s, 80, 50), c.right, 8));
    }
    // Past the limit, what would be expanded at full size (an image with a
    // soft mask), and samples that do not hold every row, are still not drawn.
    const std::string mask = image_obj("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "\x80");
    const struct {
        const char* name;
        std::string dict;
        std::string data;
    } refused[] = {
        {"soft mask", size + "/BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode /SMask 6 0 R", flate},
        {"rows missing", size + "/BitsPerComponent 1 /ColorSpace /DeviceGray", halves.substr(0, halves.size() / 2)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        pdfi::RenderStats st;
        auto s = draw_image(image_obj(c.dict, c.data), 100, 100, &st, "", {mask});
        EXPECT_EQ(st.images_drawn, 0u);
        EXPECT_EQ(st.images_over_budget, 1u);  // said to be too large, as callers report it
        EXPECT_EQ(rtest::inked(*s), 0);
    }
}

TEST(RenderImages, StencilMasksAtTheirOwnSizeAreKeptAsCoverage)
{
    // 256 x 128 samples over 256 x 128 points: left half paints (bits 0),
    // right half does not.
    std::string data;
    for (int y = 0; y < 128; ++y)
        data += std::string(16, '\x00') + std::string(16, '\xFF');
    rtest::PageSpec p;
    p.content = "0 0.5 1 rg q 256 0 0 128 0 0 cm /Im Do Q";
    p.resources = "<< /XObject << /Im 5 0 R >> >>";
    p.objects = {image_obj("/Width 256 /Height 128 /ImageMask true", data)};
    p.width = 256;
    p.height = 128;
    auto doc = rtest::open(rtest::page_pdf(p));
    for (double level_scale : {0.0, 1.0}) {
        SCOPED_TRACE(level_scale);
        pdfi::RenderOptions o;
        o.image_level_scale = level_scale;
        pdfi::RenderStats st;
        auto s = rtest::draw(*doc, 1, o, &st);
        EXPECT_EQ(st.images_drawn, 1u);
        EXPECT_EQ(st.images_reduced, 0u);
        EXPECT_EQ(at(*s, 10, 64), 0xFF0080FFu) << rtest::hex_color(at(*s, 10, 64));
        EXPECT_EQ(at(*s, 127, 64), 0xFF0080FFu);
        EXPECT_EQ(at(*s, 129, 64), 0xFFFFFFFFu);
        EXPECT_EQ(at(*s, 250, 5), 0xFFFFFFFFu);
        const uint64_t held = pdfi::detail::document_render_cache(*doc).bytes_in_use();
        EXPECT_GE(held, 256u * 128);
        EXPECT_LT(held, 256u * 128 * 2);
    }
}

}  // namespace
