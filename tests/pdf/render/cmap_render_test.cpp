// Composite fonts whose /Encoding names a predefined CMap: the renderer splits
// strings into codes by the CMap's codespace (one to four bytes), takes each
// code's CID from the installed CMap resources and draws and advances by that
// CID, as the same text written with Identity codes draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/typeface.h"
#include "pdf/fonts/predefined_cmaps.h"
#include "pdf/render/render.h"
#include "pdf/render/render_test_util.h"
#include "pdf/render_util.h"
#include "platform/core/folders.h"

namespace {

const char* const kCMapRenderFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string cmap_render_program()
{
    std::ifstream in(kCMapRenderFace, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A page showing `codes` (a hex string) at 30 points in a composite font of
// DejaVu Sans embedded, `encoding` its /Encoding, `widths` its /W and
// `gid_map` its CIDToGIDMap stream (two bytes a CID; empty for /Identity,
// CID n drawing glyph n); `cmap` is object 10, for an /Encoding "10 0 R".
std::string cmap_render_page(const std::string& program, const std::string& encoding, const std::string& codes,
                             const std::string& widths = "", const std::string& gid_map = "",
                             const std::string& cmap = pdftest::stream_obj("", ""))
{
    const std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding " + encoding + " /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /DW 600 /W [" +
            widths + "] /CIDToGIDMap " + (gid_map.empty() ? "/Identity" : "9 0 R") + " /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1000 -400 2000 1200] /ItalicAngle 0 "
        "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
        pdftest::stream_obj("", program), pdftest::stream_obj("", gid_map), cmap};
    const bool vertical = encoding.size() > 2 && encoding.compare(encoding.size() - 2, 2, "-V") == 0;
    const std::string at = vertical ? "45 90 Td " : "5 40 Td ";
    return rtest::page_pdf("BT /F 30 Tf " + at + "<" + codes + "> Tj ET",
                           "<< /Font << /F 5 0 R >> >>", objects);
}

std::string cid_hex(const std::vector<unsigned>& cids)
{
    std::string out;
    char hex[8];
    for (unsigned cid : cids) {
        std::snprintf(hex, sizeof hex, "%04X", cid);
        out += hex;
    }
    return out;
}

struct CMapRenderCase {
    const char* name;
    const char* encoding;
    const char* codes;             // in the named CMap
    std::vector<unsigned> cids;            // the same characters' CIDs, from Adobe's tables
    bool peer = true;                      // the outside reader has the map
    const char* cmap_dict = "";            // an embedded CMap, for "10 0 R"
    const char* cmap_text = "";
};

// One-byte, two-byte and three-byte codes mixed in one string, and the
// vertical forms a -V map puts over its horizontal map.
const CMapRenderCase kCMapRenderCases[] = {
    {"Shift-JIS roman, kanji row, half-width katakana", "/90ms-RKSJ-H", "41" "8140" "42" "B1", {264, 633, 265, 343}},
    {"GBK one-byte and two-byte", "/GBK-EUC-H", "41" "D6D0" "7A", {846, 4559, 903}},
    {"UCS-2 Hangul", "/UniKS-UCS2-H", "0041" "D55C", {34, 3296}},
    {"UTF-8 of one and three bytes", "/UniJIS-UTF8-H", "41" "E697A5" "42", {34, 3284, 35}, false},
    {"vertical Shift-JIS", "/90ms-RKSJ-V", "41" "8141" "8142", {264, 7887, 7888}},
    // Embedded CMaps over a predefined one they name, their own codes first
    // (with the codespace again, which the outside reader asks of them; it
    // follows /UseCMap but not a usecmap in the map's text).
    {"embedded CMap using Shift-JIS", "10 0 R", "41" "8140" "42", {264, 633, 1000}, false, "/Type /CMap",
     "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /90ms-RKSJ-H usecmap\n"
     "2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
     "1 begincidchar <42> 1000 endcidchar endcmap"},
    {"embedded CMap with /UseCMap", "10 0 R", "41" "8140" "42", {264, 1001, 265}, true,
     "/Type /CMap /UseCMap /90ms-RKSJ-H",
     "begincmap 2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange\n"
     "1 begincidchar <8140> 1001 endcidchar endcmap"},
};

class CMapRender : public testing::Test {
protected:
    void SetUp() override
    {
        if (!pdff::predefined_cmap("90ms-RKSJ-H"))
            GTEST_SKIP() << "no CMap resources in " << pdff::cmap_resource_dir();
        program_ = cmap_render_program();
        if (program_.empty())
            GTEST_SKIP() << "no " << kCMapRenderFace;
        face_ = gfx::Typeface::MakeFromFile(kCMapRenderFace);
        ASSERT_TRUE(face_);
    }

    std::string identity_of(const CMapRenderCase& c) const
    {
        const std::string e = c.encoding;
        return e.compare(e.size() - 2, 2, "-V") == 0 ? "/Identity-V" : "/Identity-H";
    }

    std::string program_;
    gfx::TypefaceRef face_;
};

TEST_F(CMapRender, CodesDrawTheGlyphsOfTheirCIDs)
{
    const bool peer = pdftest::have(pdftest::Renderer::mutool);
    for (const CMapRenderCase& c : kCMapRenderCases) {
        SCOPED_TRACE(c.name);
        // Each CID draws a letter of its own.
        unsigned last = 0;
        for (unsigned cid : c.cids)
            last = std::max(last, cid);
        std::string gid_map(2 * (last + 1), '\0');
        char letter = 'A';
        for (unsigned cid : c.cids) {
            const uint16_t g = face_->charToGlyph(static_cast<uint32_t>(letter++));
            ASSERT_NE(g, 0);
            gid_map[2 * cid] = static_cast<char>(g >> 8);
            gid_map[2 * cid + 1] = static_cast<char>(g & 0xFF);
        }
        // Widths by CID, so a code read with the wrong length or CID also
        // moves the glyphs after it.
        std::string widths;
        unsigned w = 500;
        for (unsigned cid : c.cids)
            widths += std::to_string(cid) + " [" + std::to_string(w += 150) + "] ";
        const std::string named = cmap_render_page(program_, c.encoding, c.codes, widths, gid_map,
                                                   pdftest::stream_obj(c.cmap_dict, c.cmap_text));
        const std::string identity = cmap_render_page(program_, identity_of(c), cid_hex(c.cids), widths, gid_map);
        pdfi::RenderStats st;
        auto got = rtest::draw_pdf(named, 2, &st);
        auto want = rtest::draw_pdf(identity, 2);
        ASSERT_TRUE(got && want);
        EXPECT_GT(rtest::inked(*want), 200);
        EXPECT_EQ(rtest::differing(*got, *want), 0);
        EXPECT_EQ(st.glyphs_unmapped, 0u);
        // An outside reader with its own CMaps draws the pair alike: the
        // CIDs above are the ones the named map gives.
        if (peer && c.peer) {
            const pdftest::Raster a = pdftest::draw(pdftest::Renderer::mutool, named, 1, 72);
            const pdftest::Raster b = pdftest::draw(pdftest::Renderer::mutool, identity, 1, 72);
            ASSERT_FALSE(a.empty());
            EXPECT_EQ(pdftest::differing_pixels(a, b), 0u);
        }
    }
}

// The bounds of the outlines the page's text draws.
gfx::Rect cmap_render_text_bounds(const std::string& pdf)
{
    auto doc = rtest::open(pdf);
    pdfi::OpReplayer* r = pdfi::make_op_replayer(*doc, 0);
    pdfi::OpRangeOutline o = pdfi::op_range_outline(r, 0, 4);
    pdfi::destroy_op_replayer(r);
    return o.complete ? o.path.bounds() : gfx::Rect();
}

TEST_F(CMapRender, AdvancesFollowTheCIDsWidthsAndWritingMode)
{
    // One code shown twice: the second copy lies one advance on, the
    // advance being the /W width of the code's CID (Shift-JIS "A" is CID
    // 264) across, or the default 1000 units (30 points) down in vertical writing.
    struct Case {
        const char* encoding;
        const char* code;
        double dx, dy;
    };
    const Case cases[] = {
        {"/90ms-RKSJ-H", "41", 0.8 * 30, 0},
        {"/90ms-RKSJ-H", "8140", 0.25 * 30, 0},
        {"/UniJIS-UTF8-H", "E697A5", 0.4 * 30, 0},
        {"/90ms-RKSJ-V", "41", 0, 30},
    };
    const std::string widths = "264 [800] 633 [250] 3284 [400]";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + c.code);
        const gfx::Rect once = cmap_render_text_bounds(cmap_render_page(program_, c.encoding, c.code, widths));
        const gfx::Rect twice =
            cmap_render_text_bounds(cmap_render_page(program_, c.encoding, std::string(c.code) + c.code, widths));
        ASSERT_FALSE(once.isEmpty());
        // The outlines' y grows down the page.
        EXPECT_NEAR(twice.left, once.left, 0.01);
        EXPECT_NEAR(twice.top, once.top, 0.01);
        EXPECT_NEAR(twice.right - once.right, c.dx, 0.01);
        EXPECT_NEAR(twice.bottom - once.bottom, c.dy, 0.01);
    }
}

// A page of two characters in a Japanese font the file does not embed and
// gives no /ToUnicode: codes in `encoding`.
std::string cmap_render_stand_in_page(const std::string& encoding, const std::string& codes)
{
    return rtest::page_pdf(
        "BT /F1 30 Tf 5 40 Td <" + codes + "> Tj ET", "<< /Font << /F1 5 0 R >> >>",
        {"<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding " + encoding + " /DescendantFonts [6 0 R] >>",
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo << /Registry (Adobe) /Ordering "
         "(Japan1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 >>",
         "<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
         "/Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>"});
}

TEST_F(CMapRender, StandInsDrawTheCharactersOfTheCIDs)
{
    // With a Japanese face installed (the corpus's M PLUS 1p, in a child
    // process whose fontconfig knows only it and DejaVu), Shift-JIS and
    // Japan1 CIDs draw the characters their collection's map gives them, as
    // the same characters' code points in a Unicode encoding draw.
    const std::string fonts = std::string(VXM_SHARED_DIR) + "/corpora/resvg-tests/fonts";
    if (!std::ifstream(fonts + "/MPLUS1p-Regular.ttf"))
        GTEST_SKIP() << "no corpus fonts";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // In a folder named for this child, which the next test program removes once it is gone.
            std::error_code ec;
            const std::filesystem::path folder =
                platform::make_private_temp_folder("cmap-fonts", ec).value_or(testing::TempDir());
            const std::string conf = (folder / "vxm-cmap-fonts.conf").string();
            std::ofstream(conf) << "<?xml version=\"1.0\"?><fontconfig><dir>" << fonts
                                << "</dir><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>"
                                << (folder / "vxm-cmap-fc-cache").string() << "</cachedir></fontconfig>\n";
            setenv("FONTCONFIG_FILE", conf.c_str(), 1);
            auto want = rtest::draw_pdf(cmap_render_stand_in_page("/UniJIS-UCS2-H", "65E5672C"), 1);
            int failures = rtest::inked(*want) > 100 ? 0 : 1;
            // 日本 in Shift-JIS, and as Japan1 CIDs.
            for (const auto& [encoding, codes] : {std::pair{"/90ms-RKSJ-H", "93FA967B"}, {"/Identity-H", "0CD40E8A"}}) {
                auto got = rtest::draw_pdf(cmap_render_stand_in_page(encoding, codes), 1);
                failures += rtest::differing(*got, *want) != 0;
            }
            std::exit(failures);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
