// Text drawing: Type 3 procedures, glyph mapping counters, spacing, clips
// and outlines.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <zlib.h>

#include "gfx/typeface.h"
#include "pdf/fonts/type1_reader.h"
#include "pdf/fonts/type1_test_util.h"
#include "pdf/render/interp.h"
#include "pdf/render/render_test_util.h"
#include "platform/core/folders.h"

namespace {

// The TrueType program of DejaVu Sans, which the fonts package installs;
// empty where the system lacks it.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string dejavu_sans_program()
{
    std::ifstream in(kDejaVuSans, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using rtest::at;

// A Type 3 font (object 5) whose glyph /box fills its 1000 x 1000 cell,
// /rec shows itself again (recursion), /d1box sets a colour after d1 and
// /page is the page's own contents (object 4). Codes: a -> box, r -> rec,
// d -> d1box, p -> page, m -> a name without procedure.
std::vector<std::string> type3_objects()
{
    return {
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /box 6 0 R /rec 7 0 R /d1box 8 0 R /page 4 0 R >> /Encoding << /Differences [97 /box "
        "100 /d1box 109 /missing 112 /page 114 /rec] >> /FirstChar 97 /LastChar 114 "
        "/Widths [1000 0 0 1000 0 0 0 0 0 0 0 0 1000 0 0 1000 0 1000] /Resources << /Font << /T3 5 0 R >> >> >>",
        pdftest::stream_obj("", "1000 0 d0 0 0 1000 1000 re f"),
        pdftest::stream_obj("", "1000 0 d0 BT /T3 1 Tf (r) Tj ET"),
        pdftest::stream_obj("", "1000 0 0 0 1000 1000 d1 0 1 0 rg 0 0 1000 1000 re f"),
    };
}

const std::string kType3Resources = "<< /Font << /T3 5 0 R >> >>";

TEST(RenderText, Type3InvisibleTextStillAdvances)
{
    // The first glyph is shown in mode 3: nothing drawn, but the second glyph
    // lands one width (10 units) further on.
    auto s = rtest::draw_pdf(
        rtest::page_pdf("0 g BT /T3 10 Tf 10 10 Td 3 Tr (a) Tj 0 Tr (a) Tj ET", kType3Resources, type3_objects()));
    EXPECT_EQ(at(*s, 15, 85), 0xFFFFFFFFu);
    EXPECT_EQ(at(*s, 25, 85), 0xFF000000u);
}

TEST(RenderText, Type3WithoutWidthsAdvancesByEachGlyphsOwnWidth)
{
    // No /Widths: a glyph advances by the width its d0 or d1 gives (600 and
    // 300 units), so "abab" lies side by side rather than in one place; a
    // procedure that begins otherwise advances by nothing.
    const std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 6 0 R /b 7 0 R /c 8 0 R >> /Encoding << /Differences [97 /a /b /c] >> >>",
        pdftest::stream_obj("", "600 0 d0 0 0 500 1000 re f"),
        pdftest::stream_obj("", "300 0 0 0 200 1000 d1 0 0 200 1000 re f"),
        pdftest::stream_obj("", "0 0 100 1000 re f"),
    };
    // At 10 points: a covers 10-15, b 16-18, a 19-24, b 25-27, c 28-29 and
    // the last a 28-33.
    auto s = rtest::draw_pdf(rtest::page_pdf("0 g BT /T3 10 Tf 10 10 Td (ababca) Tj ET", kType3Resources, objects));
    for (int x : {12, 17, 21, 26, 32})
        EXPECT_EQ(at(*s, x, 85), 0xFF000000u) << x;
    for (int x : {15, 18})
        EXPECT_EQ(at(*s, x, 85), 0xFFFFFFFFu) << x;
}

TEST(RenderText, Type3CountsAndBounds)
{
    struct Case {
        const char* name;
        std::string content;
        uint64_t drawn, missing, limited;
        bool chained = false;  // in the font of /g0 to /g9
    };
    // Glyphs /g0 to /g9 (codes 0 to 9) of another font: each shows the next,
    // /g9 fills its cell.
    std::string procs, names;
    std::vector<std::string> chain = {""};
    for (int i = 0; i < 10; ++i) {
        procs += "/g" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
        names += "/g" + std::to_string(i) + " ";
        chain.push_back(pdftest::stream_obj(
            "", i < 9 ? "1000 0 d0 BT /T3 1 Tf (" + std::to_string(i + 1) + ") Tj ET" : "1000 0 d0 0 0 1000 1000 re f"));
    }
    chain[0] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
               "/CharProcs << " + procs + ">> /Encoding << /Differences [48 " + names + "] >> /FirstChar 48 "
               "/LastChar 57 /Widths [1000 1000 1000 1000 1000 1000 1000 1000 1000 1000] "
               "/Resources << /Font << /T3 5 0 R >> >> >>";
    const std::vector<Case> cases = {
        {"a glyph", "BT /T3 10 Tf (a) Tj ET", 1, 0, 0},
        {"a name without procedure advances", "BT /T3 10 Tf (ma) Tj ET", 1, 1, 0},
        // A glyph met again inside itself is a cycle: it is not run again.
        {"a glyph showing itself", "BT /T3 10 Tf (r) Tj ET", 2, 0, 1},
        // Its procedure is the page's contents: the page is drawn once inside
        // the glyph, where the glyph is met again; the glyphs after it draw.
        {"a glyph whose procedure is the page", "BT /T3 10 Tf (pa) Tj ET", 4, 0, 1},
        // Levels 0 to 8 draw, the call for level 9 is refused.
        {"nesting stops", "BT /T3 10 Tf (0) Tj ET", 10, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfi::RenderStats st;
        rtest::draw_pdf(rtest::page_pdf(c.content, kType3Resources, c.chained ? chain : type3_objects()), 1, &st);
        EXPECT_EQ(st.type3_glyphs_drawn, c.drawn);
        EXPECT_EQ(st.type3_glyphs_missing, c.missing);
        EXPECT_EQ(st.nesting_limited, c.limited);
    }
    // The missing glyph still advanced: the box is at x 10..20, not 0..10.
    auto s = rtest::draw_pdf(rtest::page_pdf("0 g BT /T3 10 Tf (ma) Tj ET", kType3Resources, type3_objects()));
    EXPECT_EQ(at(*s, 5, 95), 0xFFFFFFFFu);
    EXPECT_EQ(at(*s, 15, 95), 0xFF000000u);
}

TEST(RenderText, Type3MatricesOfFourOrFiveNumbersLackOnlyTheirTranslation)
{
    // The glyph fills its 1000 x 1000 cell; at 10 points under a matrix
    // scaling by 0.002 it covers 20 points from the text origin (10, 10),
    // moved on by what the translation gives (0.5 of the size horizontally,
    // a missing vertical part being 0).
    struct Case {
        const char* matrix;
        int x0, x1;  // the square's left and right edges on the page
    };
    const Case cases[] = {
        {"[0.002 0 0 0.002 0 0]", 10, 30},
        {"[0.002 0 0 0.002]", 10, 30},
        {"[0.002 0 0 0.002 0.5]", 15, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matrix);
        const std::vector<std::string> objects = {
            std::string("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix ") + c.matrix +
                " /CharProcs << /box 6 0 R >> /Encoding << /Differences [97 /box] >> /FirstChar 97 /LastChar 97 "
                "/Widths [1000] >>",
            pdftest::stream_obj("", "1000 0 d0 0 0 1000 1000 re f"),
        };
        auto s = rtest::draw_pdf(rtest::page_pdf("0 g BT /T3 10 Tf 10 10 Td (a) Tj ET", kType3Resources, objects));
        EXPECT_EQ(at(*s, c.x0 + 1, 71), 0xFF000000u);   // page y 29: the square's top row
        EXPECT_EQ(at(*s, c.x1 - 1, 89), 0xFF000000u);   // page y 11
        EXPECT_EQ(at(*s, c.x1 + 1, 80), 0xFFFFFFFFu);
        EXPECT_EQ(at(*s, c.x0 + 1, 69), 0xFFFFFFFFu);   // page y 31: above it
    }
}

TEST(RenderText, Type3GlyphAfterD1TakesTheTextColour)
{
    auto s = rtest::draw_pdf(rtest::page_pdf("1 0 0 rg BT /T3 10 Tf 10 10 Td (d) Tj ET", kType3Resources,
                                             type3_objects()));
    EXPECT_EQ(at(*s, 15, 85), 0xFFFF0000u);
}

TEST(RenderText, Type3GlyphsWithoutColoursStrokeInTheColourOfTheirText)
{
    // A glyph that strokes an outline (left side at x 16 on the page). After
    // d1 it has no colour of its own: shown by filling (modes 0 and 4), its
    // strokes are painted in the fill colour; shown by stroking, in the
    // stroke colour. A d0 glyph keeps the colour it sets.
    auto font = [](const std::string& proc) {
        return std::vector<std::string>{
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /o 6 0 R >> /Encoding << /Differences [97 /o] >> /FirstChar 97 /LastChar 97 "
            "/Widths [1000] /Resources << >> >>",
            pdftest::stream_obj("", proc)};
    };
    const std::string uncoloured = "1000 0 0 0 1000 1000 d1 0 0 1 RG 100 w 100 100 800 800 re S";
    const std::string coloured = "1000 0 d0 0 0 1 RG 100 w 100 100 800 800 re S";
    struct Case {
        const char* name;
        const std::string& proc;
        int mode;
        uint32_t want;
    } cases[] = {
        {"d1, filled", uncoloured, 0, 0xFFFF0000u},
        {"d1, filled and clipping", uncoloured, 4, 0xFFFF0000u},
        {"d1, stroked", uncoloured, 1, 0xFF00FF00u},
        {"d0 keeps its own colour", coloured, 0, 0xFF0000FFu},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto s = rtest::draw_pdf(rtest::page_pdf(
            "1 0 0 rg 0 1 0 RG BT /T 60 Tf " + std::to_string(k.mode) + " Tr 10 10 Td (a) Tj ET", "<< /Font << /T 5 0 R >> >>",
            font(k.proc)));
        ASSERT_TRUE(s);
        EXPECT_EQ(at(*s, 16, 60), k.want);
    }
}

TEST(RenderText, Type3GlyphsAreFoundByTheNamesOfEveryEncoding)
{
    // Procedures named as Latin encodings name their codes: "(A\x80\xE9)"
    // shows A, the euro and e-acute where the encoding has them there.
    struct Case {
        const char* name;
        std::string encoding;  // the /Encoding entry, or none
        bool a, euro, eacute;
    };
    const std::vector<Case> cases = {
        {"WinAnsi by name", "/Encoding /WinAnsiEncoding", true, true, true},
        {"MacRoman base under differences", "/Encoding << /BaseEncoding /MacRomanEncoding /Differences [128 /Euro] >>",
         true, true, false},
        {"standard by name", "/Encoding /StandardEncoding", true, false, false},
        {"differences alone name only their codes", "/Encoding << /Differences [65 /A] >>", true, false, false},
        {"no encoding reads as the standard one", "", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> objects = {
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /A 6 0 R /Euro 6 0 R /eacute 6 0 R >> " +
                c.encoding + " /FirstChar 0 /LastChar 255 /Widths [" + [] {
                    std::string w;
                    for (int i = 0; i < 256; ++i)
                        w += "1000 ";
                    return w;
                }() + "] >>",
            pdftest::stream_obj("", "1000 0 d0 0 0 1000 1000 re f"),
        };
        auto s = rtest::draw_pdf(rtest::page_pdf("0 g BT /T3 10 Tf 0 50 Td (A\x80\xE9) Tj ET",
                                                 "<< /Font << /T3 5 0 R >> >>", objects));
        EXPECT_EQ(at(*s, 5, 45) == 0xFF000000u, c.a);
        EXPECT_EQ(at(*s, 15, 45) == 0xFF000000u, c.euro);
        EXPECT_EQ(at(*s, 25, 45) == 0xFF000000u, c.eacute);
    }
}

// The horizontal extent of what operators [first, end) of a page draw.
gfx::Rect outline_bounds(const std::string& pdf, int first, int end, std::string* reason = nullptr)
{
    auto doc = rtest::open(pdf);
    pdfi::OpReplayer* r = pdfi::make_op_replayer(*doc, 0);
    pdfi::OpRangeOutline o = pdfi::op_range_outline(r, first, end);
    pdfi::destroy_op_replayer(r);
    if (reason)
        *reason = o.reason;
    return o.complete ? o.path.bounds() : gfx::Rect();
}

TEST(RenderText, WordSpacingOnlyForOneByteSpaces)
{
    // Helvetica (an installed stand-in): code 32 then "A". With 50 units of
    // word spacing the A moves right by 50 in a simple font ...
    const std::string simple = "<< /Font << /F 5 0 R >> >>";
    std::string widths;
    for (int c = 33; c < 65; ++c)
        widths += "0 ";
    widths += "667";
    std::vector<std::string> font = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 65 "
                                     "/Widths [278 " +
                                     widths + "] /Encoding /WinAnsiEncoding >>"};
    const gfx::Rect plain = outline_bounds(rtest::page_pdf("BT /F 10 Tf 0 50 Td ( A) Tj ET", simple, font), 0, 4);
    const gfx::Rect spaced =
        outline_bounds(rtest::page_pdf("BT /F 10 Tf 50 Tw 0 50 Td ( A) Tj ET", simple, font), 0, 5);
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_NEAR(spaced.left - plain.left, 50, 0.01);

    // ... and not at all for the two-byte code 0x0020 of a composite font.
    const std::string comp = "<< /Font << /F 5 0 R >> >>";
    const std::vector<std::string> composite = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H /DescendantFonts [6 0 R] "
        "/ToUnicode /Identity-H >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /W [32 [278] 65 [667]] /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
        "/Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 >>"};
    const gfx::Rect c_plain =
        outline_bounds(rtest::page_pdf("BT /F 10 Tf 0 50 Td <00200041> Tj ET", comp, composite), 0, 4);
    const gfx::Rect c_spaced =
        outline_bounds(rtest::page_pdf("BT /F 10 Tf 50 Tw 0 50 Td <00200041> Tj ET", comp, composite), 0, 5);
    ASSERT_FALSE(c_plain.isEmpty());
    EXPECT_NEAR(c_spaced.left, c_plain.left, 0.01);
}

TEST(RenderText, CodesOutsideTheWidthsArrayAdvanceByTheMissingWidth)
{
    // A font with a /Widths array gives every code it leaves out the
    // descriptor's /MissingWidth (0 without one), the installed stand-in
    // included; only a font without widths advances by its face. The advance
    // of "A" at 10 points is where a second A ends beyond the first.
    struct Case {
        const char* what;
        std::string font;
        double advance;
    };
    const std::string desc = " /FontDescriptor 6 0 R >>";
    const std::string d400 = "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 0 1000 1000] "
                             "/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 /MissingWidth 400 >>";
    const std::string helv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica";
    const Case cases[] = {
        {"array shorter than its range", helv + " /FirstChar 32 /LastChar 126 /Widths [250 300] >>", 0},
        {"code past /LastChar, missing width", helv + " /FirstChar 32 /LastChar 32 /Widths [250]" + desc, 4},
        {"no /FirstChar: the array starts at code 0", helv + " /Widths [250 300]" + desc, 4},
        {"code inside the array", helv + " /FirstChar 65 /LastChar 65 /Widths [900]" + desc, 9},
        {"no widths: the face's own advance", helv + desc, 6.67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> objs = {c.font, d400};
        const std::string res = "<< /Font << /F 5 0 R >> >>";
        const gfx::Rect one = outline_bounds(rtest::page_pdf("BT /F 10 Tf 10 50 Td (A) Tj ET", res, objs), 0, 4);
        const gfx::Rect two = outline_bounds(rtest::page_pdf("BT /F 10 Tf 10 50 Td (AA) Tj ET", res, objs), 0, 4);
        ASSERT_FALSE(one.isEmpty());
        EXPECT_NEAR(two.right - one.right, c.advance, 0.05);
    }
}

TEST(RenderText, NegativeFontSizesTurnTheGlyphsHalfATurn)
{
    // Text at a negative size draws as the same text at the positive size
    // under a text matrix turned half a turn: glyphs upside down, advancing
    // leftwards from the origin, in every way text paints (fill, stroke,
    // clip) and in the outline of its operators.
    struct Case {
        const char* what;
        const char* mode;
        int ops;  // operators up to and including the Tj (0: no outline to check)
    };
    const Case cases[] = {
        {"fill", "", 4},
        {"stroke", "1 Tr 0.8 w", 6},
        {"clip, then a fill through it", "7 Tr", 0},
    };
    const std::string res = "<< /Font << /F 5 0 R >> >>";
    const std::vector<std::string> font = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    auto page = [&](const Case& c, const std::string& size_and_place) {
        std::string content = std::string("BT /F ") + size_and_place + " " + c.mode + " (TgA) Tj ET";
        if (std::string(c.mode) == "7 Tr")
            content += " 0 0 1 rg 0 0 100 100 re f";
        return rtest::page_pdf(content, res, font);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string negative = page(c, "-20 Tf 70 60 Td");
        const std::string turned = page(c, "20 Tf -1 0 0 -1 70 60 Tm");
        auto a = rtest::draw_pdf(negative, 2);
        auto b = rtest::draw_pdf(turned, 2);
        ASSERT_TRUE(a && b);
        int ink = 0, differ = 0, right_of_origin = 0;
        for (int y = 0; y < a->height(); ++y) {
            for (int x = 0; x < a->width(); ++x) {
                const gfx::Color pa = rtest::at(*a, x, y), pb = rtest::at(*b, x, y);
                if (!rtest::near(pa, gfx::kColorWhite, 24)) {
                    ++ink;
                    if (x > 142)
                        ++right_of_origin;
                }
                if (!rtest::near(pa, pb, 24))
                    ++differ;
            }
        }
        EXPECT_GT(ink, 100);
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(right_of_origin, 0);
        // The outline of the text's operators lies left of the origin, the
        // glyphs' bodies below the baseline (PDF y 60, display y 40).
        if (c.ops > 0) {
            const gfx::Rect o = outline_bounds(negative, 0, c.ops);
            ASSERT_FALSE(o.isEmpty());
            EXPECT_LE(o.right, 70.5);
            EXPECT_GT(o.bottom, 50.0);
        }
    }
}

TEST(RenderText, VerticalWritingAdvancesByItsMetricsAndSpacing)
{
    // A composite font written top to bottom (Identity-V; Helvetica stands in
    // for the program). Two glyphs reach further down than one by the second
    // glyph's place: the first one's vertical advance, less the character
    // spacing (added to the upward displacement); /W2 gives a CID its own
    // advance and origin.
    auto font = [](const std::string& w2) {
        return std::vector<std::string>{
            "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-V /DescendantFonts [6 0 R] "
            "/ToUnicode /Identity-H >>",
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /W [65 [600]] " + w2 + " /FontDescriptor 7 0 R >>",
            "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
            "/Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 >>"};
    };
    const std::string res = "<< /Font << /F 5 0 R >> >>";
    struct Case {
        const char* w2;
        const char* state;
        int state_ops;
        double advance, left;  // the second glyph's place below the first; the left edge moved by
    } cases[] = {
        {"", "", 0, 10, 0},
        {"", "2 Tc", 1, 8, 0},
        {"", "3 Tc 1 Tw", 2, 7, 0},  // word spacing only for one-byte codes
        {"/DW2 [880 -1500]", "", 0, 15, 0},
        {"/W2 [65 [-2000 300 880]]", "", 0, 20, 0},
        {"/W2 [60 70 -2500 300 880]", "1 Tc", 1, 24, 0},
        {"/W2 [65 [-1000 0 880]]", "", 0, 10, 3},  // origin at the left edge, not half the width in
    };
    const gfx::Rect one = outline_bounds(rtest::page_pdf("BT /F 10 Tf 50 90 Td <0041> Tj ET", res, font("")), 0, 4);
    ASSERT_FALSE(one.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.w2) + " / " + c.state);
        const std::string content = std::string("BT /F 10 Tf ") + c.state + " 50 90 Td <00410041> Tj ET";
        const gfx::Rect two = outline_bounds(rtest::page_pdf(content, res, font(c.w2)), 0, 4 + c.state_ops);
        ASSERT_FALSE(two.isEmpty());
        EXPECT_NEAR(two.height() - one.height(), c.advance, 0.01);
        EXPECT_NEAR(two.left - one.left, c.left, 0.01);
    }
}

TEST(RenderText, UnmappedCodesAreCountedUnlessTheEncodingNamesNone)
{
    // Code 65 names a glyph no font has; code 1 has no name at all.
    const std::vector<std::string> font = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /StandardEncoding "
        "/Differences [65 /no.such.glyph] >> >>"};
    pdfi::RenderStats st;
    rtest::draw_pdf(rtest::page_pdf("BT /F 10 Tf (A\001B) Tj ET", "<< /Font << /F 5 0 R >> >>", font), 1, &st);
    EXPECT_EQ(st.glyphs_unmapped, 1u);
    EXPECT_EQ(st.glyphs_substituted, 1u);  // B
}

// A page of three characters in a Japanese font the file does not embed,
// codes as the encoding gives them: a Unicode encoding (code points), or
// CIDs that /ToUnicode turns into the characters.
std::string cjk_text_pdf(const std::string& encoding, const std::string& codes, const std::string& to_unicode)
{
    std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding " + encoding +
            " /DescendantFonts [6 0 R]" + (to_unicode.empty() ? "" : " /ToUnicode 8 0 R") + " >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Japan1) /Supplement 2 >> /FontDescriptor 7 0 R /DW 1000 >>",
        "<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
        "/Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>"};
    if (!to_unicode.empty())
        objects.push_back(pdftest::stream_obj("", to_unicode));
    return rtest::page_pdf("BT /F1 30 Tf 5 40 Td " + codes + " Tj ET", "<< /Font << /F1 5 0 R >> >>", objects);
}

TEST(RenderText, JapaneseFontsTheFileDoesNotEmbedDrawTheirCharacters)
{
    // As the readers draw them: in an installed face that has the characters
    // (one found for the font's Japanese character collection when the face
    // its name leads to has none), else in the default sans-serif face, whose
    // .notdef box stands for each character; never nothing.
    const std::string to_unicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
        "endcodespacerange 3 beginbfchar <0C7A> <65E5> <0E87> <672C> <0D2A> <8A9E> endbfchar endcmap end end";
    for (const std::string& pdf : {cjk_text_pdf("/UniJIS-UCS2-H", "<65E5672C8A9E>", ""),
                                   cjk_text_pdf("/Identity-H", "<0C7A0E870D2A>", to_unicode)}) {
        pdfi::RenderStats st;
        auto s = rtest::draw_pdf(pdf, 1, &st);
        EXPECT_EQ(st.glyphs_substituted, 3u);
        EXPECT_EQ(st.glyphs_unmapped, 0u);
        int inked = 0;
        for (int x = 0; x < 100; ++x)
            for (int y = 25; y < 65; ++y)
                inked += at(*s, x, y) != 0xFFFFFFFFu;
        EXPECT_GT(inked, 60);
    }
}

TEST(RenderText, JapaneseFontsTheFileDoesNotEmbedTakeAnInstalledJapaneseFace)
{
    // With a Japanese face installed (the corpus's M PLUS 1p, in a child
    // process whose fontconfig knows only it and DejaVu), the characters come
    // from it, though the font's name leads to a Latin face.
    const std::string fonts = std::string(VXM_SHARED_DIR) + "/corpora/resvg-tests/fonts";
    if (!std::ifstream(fonts + "/MPLUS1p-Regular.ttf"))
        GTEST_SKIP() << "no corpus fonts";
    // A fresh process, which runs this test alone up to here: fontconfig
    // reads its configuration once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // In a folder named for this child, which the next test program removes once it is gone.
            std::error_code ec;
            const std::filesystem::path folder =
                platform::make_private_temp_folder("cjk-fonts", ec).value_or(testing::TempDir());
            const std::string conf = (folder / "vxm-cjk-fonts.conf").string();
            std::ofstream(conf) << "<?xml version=\"1.0\"?><fontconfig><dir>" << fonts
                                << "</dir><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>"
                                << (folder / "vxm-cjk-fc-cache").string() << "</cachedir></fontconfig>\n";
            setenv("FONTCONFIG_FILE", conf.c_str(), 1);
            auto doc = rtest::open(cjk_text_pdf("/UniJIS-UCS2-H", "<65E5672C8A9E>", ""));
            pdfi::detail::Interp in(*doc, nullptr, pdfi::RenderOptions{});
            const pdfi::detail::FontRefPtr f = in.font_for(doc->qpdf->getObject(5, 0));
            std::exit(f && f->substitute && f->substitute->charToGlyph(0x65E5) != 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(RenderText, RenderModesFillStrokeAndClip)
{
    const std::string res = "<< /Font << /F 5 0 R >> >>";
    const std::vector<std::string> font = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    // Mode 7 draws nothing itself, but clips what follows to the glyphs: a
    // full-page fill afterwards shows only inside the letter.
    auto clip = rtest::draw_pdf(
        rtest::page_pdf("BT /F 80 Tf 7 Tr 10 20 Td (I) Tj ET 1 0 0 rg 0 0 100 100 re f", res, font));
    int red = 0, white = 0;
    for (int x = 0; x < 100; ++x) {
        const gfx::Color c = at(*clip, x, 50);
        red += c == 0xFFFF0000u;
        white += c == 0xFFFFFFFFu;
    }
    EXPECT_GT(red, 3);
    EXPECT_GT(white, 80);
    // Mode 3 draws nothing and does not clip.
    auto invisible = rtest::draw_pdf(
        rtest::page_pdf("BT /F 80 Tf 3 Tr 10 20 Td (I) Tj ET 1 0 0 rg 0 0 100 100 re f", res, font));
    EXPECT_EQ(at(*invisible, 90, 50), 0xFFFF0000u);
}

TEST(RenderText, Type3TextAnswersAnIncompleteOutline)
{
    std::string reason;
    const gfx::Rect b = outline_bounds(rtest::page_pdf("BT /T3 10 Tf (a) Tj ET", kType3Resources, type3_objects()),
                                       0, 4, &reason);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(reason, "text-type3");
}

TEST(RenderText, TrueTypeNamesOfGlyphIdsReachTheirGlyphs)
{
    // Producers name unnamed glyphs "g" or "gid" and the glyph id; a font
    // whose own names do not hold them still draws those glyphs.
    const std::string program = dejavu_sans_program();
    if (program.empty())
        GTEST_SKIP() << "no " << kDejaVuSans;
    gfx::TypefaceRef tf = gfx::Typeface::MakeFromFile(kDejaVuSans);
    ASSERT_TRUE(tf);
    const std::string gid_m = std::to_string(tf->charToGlyph('M'));
    auto page = [&](const std::string& differences) {
        return rtest::page_pdf(
            "0 g BT /F 60 Tf 10 30 Td (A) Tj ET", "<< /Font << /F 5 0 R >> >>",
            {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 65 /LastChar 65 /Widths [800] "
             "/FontDescriptor 6 0 R /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 " +
                 differences + "] >> >>",
             "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
             "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
             pdftest::stream_obj("", program)});
    };
    auto want = rtest::draw_pdf(page("/M"));
    for (const std::string& name : {"/g" + gid_m, "/gid" + gid_m}) {
        SCOPED_TRACE(name);
        auto got = rtest::draw_pdf(page(name));
        EXPECT_GT(rtest::inked(*want), 100);
        EXPECT_EQ(rtest::differing(*got, *want), 0);
    }
    // Not a glyph id: too long, or beyond the font.
    for (const char* name : {"/g12345678", "/g99999", "/gx12"}) {
        SCOPED_TRACE(name);
        auto got = rtest::draw_pdf(page(name));
        EXPECT_NE(at(*got, 30, 55), at(*want, 30, 55));
    }
}

}  // namespace

namespace {

// `data` deflated, its Adler-32 checksum then broken: every block inflates.
std::string deflated_with_a_wrong_checksum(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), 9),
              Z_OK);
    out.resize(size);
    out.back() = static_cast<char>(out.back() ^ 0x5A);
    return out;
}

// A page drawing "Ag" at 60 pt in a TrueType font named `name` whose
// program is the stream of `dict` and `data` (object 7).
std::string truetype_ag_page(const std::string& name, int flags, const std::string& dict, const std::string& data)
{
    return rtest::page_pdf(
        "0 g BT /F 60 Tf 10 30 Td (Ag) Tj ET", "<< /Font << /F 5 0 R >> >>",
        {"<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FirstChar 65 /LastChar 103 "
         "/FontDescriptor 6 0 R /Encoding /WinAnsiEncoding >>",
         "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) +
             " /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
             "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
         pdftest::stream_obj(dict, data)});
}

TEST(RenderText, AProgramWhoseFlateChecksumAloneIsWrongDrawsUnderEveryEncryption)
{
    // qpdf takes such data as whole, and so do our own decoders, which read
    // the streams of AES files: there the embedded program was refused and
    // its text drawn in a substitute face (an RC4 file saved whole is
    // written under AES, so its text changed face in the save).
    const std::string program = dejavu_sans_program();
    if (program.empty())
        GTEST_SKIP() << "no " << kDejaVuSans;
    auto page = [](const std::string& dict, const std::string& data) {
        return truetype_ag_page("DejaVuSans", 32, dict, data);
    };
    pdfi::RenderStats plain_stats;
    auto want = rtest::draw_pdf(page("", program), 1, &plain_stats);
    ASSERT_TRUE(want);
    ASSERT_EQ(plain_stats.glyphs_substituted, 0);
    const std::string damaged = page("/Filter /FlateDecode", deflated_with_a_wrong_checksum(program));
    for (int revision : {0, 3, 4, 6}) {
        SCOPED_TRACE(revision);
        pdftest::Encryption e;
        e.revision = revision;
        e.streams_as_stored = true;
        pdfi::RenderStats stats;
        auto got = rtest::draw_pdf(revision ? pdftest::encrypt(damaged, e) : damaged, 1, &stats);
        ASSERT_TRUE(got);
        EXPECT_EQ(stats.glyphs_substituted, 0);
        EXPECT_GT(rtest::inked(*want), 100);
        EXPECT_EQ(rtest::differing(*got, *want), 0);
    }
}

// `data` deflated whole, then a block that cannot be read (an invalid block
// type): the data breaks off after the program.
std::string deflated_then_broken(const std::string& data)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    std::string out(compressBound(static_cast<uLong>(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out + std::string("\x07\x00\x00\x00", 4);
}

TEST(RenderText, AProgramWhoseDataBreaksOffDrawsWhatDecoded)
{
    // Readers draw such a font from the bytes that decoded before the
    // damage; refusing the program drew its text in a substitute face.
    const std::string program = dejavu_sans_program();
    if (program.empty())
        GTEST_SKIP() << "no " << kDejaVuSans;
    auto page = [](const std::string& dict, const std::string& data) {
        return truetype_ag_page("Serif", 34, dict, data);
    };
    pdfi::RenderStats plain_stats;
    auto want = rtest::draw_pdf(page("", program), 1, &plain_stats);
    ASSERT_TRUE(want);
    ASSERT_EQ(plain_stats.glyphs_substituted, 0);
    pdfi::RenderStats stats;
    auto got = rtest::draw_pdf(page("/Filter /FlateDecode", deflated_then_broken(program)), 1, &stats);
    ASSERT_TRUE(got);
    EXPECT_EQ(stats.glyphs_substituted, 0);
    EXPECT_GT(rtest::inked(*want), 100);
    EXPECT_EQ(rtest::differing(*got, *want), 0);
    // Data that breaks off inside the program's tables is refused, as
    // readers refuse it: the text takes a substitute face.
    pdfi::RenderStats cut;
    auto cut_page = rtest::draw_pdf(page("/Filter /FlateDecode", deflated_then_broken(program.substr(0, program.size() / 2))), 1, &cut);
    ASSERT_TRUE(cut_page);
    EXPECT_GT(cut.glyphs_substituted, 0);
    EXPECT_GT(rtest::inked(*cut_page), 100);
    // Data that gives nothing still leaves the text to a substitute face.
    pdfi::RenderStats none;
    auto substituted = rtest::draw_pdf(page("/Filter /FlateDecode", std::string("\x07\x00\x00\x00", 4)), 1, &none);
    ASSERT_TRUE(substituted);
    EXPECT_GT(none.glyphs_substituted, 0);
    EXPECT_GT(rtest::inked(*substituted), 100);
}

// The 'CFF ' table of an OpenType file; "" without one.
std::string cff_table_of(const std::string& otf)
{
    auto be = [&](size_t at, size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n && at + i < otf.size(); ++i)
            v = (v << 8) | static_cast<uint8_t>(otf[at + i]);
        return v;
    };
    const size_t tables = otf.size() >= 12 ? be(4, 2) : 0;
    for (size_t t = 0; t < tables && 12 + t * 16 + 16 <= otf.size(); ++t)
        if (otf.compare(12 + t * 16, 4, "CFF ") == 0 && be(12 + t * 16 + 8, 4) + be(12 + t * 16 + 12, 4) <= otf.size())
            return otf.substr(be(12 + t * 16 + 8, 4), be(12 + t * 16 + 12, 4));
    return {};
}

TEST(RenderText, ACffProgramWhoseDataBreaksOffIsDrawnOnlyWhenItsStructureDecoded)
{
    const std::string path = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        GTEST_SKIP() << "no " << path;
    const std::string cff = cff_table_of(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    ASSERT_GT(cff.size(), 1000u);
    auto page = [&](const std::string& dict, const std::string& data) {
        return rtest::page_pdf(
            "0 g BT /F 60 Tf 10 30 Td (Ag) Tj ET", "<< /Font << /F 5 0 R >> >>",
            {"<< /Type /Font /Subtype /Type1 /BaseFont /Serif /FirstChar 65 /LastChar 103 "
             "/FontDescriptor 6 0 R /Encoding /WinAnsiEncoding >>",
             "<< /Type /FontDescriptor /FontName /Serif /Flags 34 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
             "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>",
             pdftest::stream_obj("/Subtype /Type1C " + dict, data)});
    };
    pdfi::RenderStats plain_stats;
    auto want = rtest::draw_pdf(page("", cff), 1, &plain_stats);
    ASSERT_TRUE(want);
    ASSERT_EQ(plain_stats.glyphs_substituted, 0);
    ASSERT_GT(rtest::inked(*want), 100);
    pdfi::RenderStats whole;
    auto got = rtest::draw_pdf(page("/Filter /FlateDecode", deflated_then_broken(cff)), 1, &whole);
    ASSERT_TRUE(got);
    EXPECT_EQ(whole.glyphs_substituted, 0);
    EXPECT_EQ(rtest::differing(*got, *want), 0);
    // Cut inside its outlines or private dictionary, the program is refused
    // (readers refuse it): its text takes a substitute, not the glyphs that
    // happened to decode.
    for (size_t keep : {cff.size() - 8, cff.size() / 2}) {
        SCOPED_TRACE(keep);
        pdfi::RenderStats cut;
        auto cut_page = rtest::draw_pdf(page("/Filter /FlateDecode", deflated_then_broken(cff.substr(0, keep))), 1, &cut);
        ASSERT_TRUE(cut_page);
        EXPECT_GT(cut.glyphs_substituted, 0);
        EXPECT_GT(rtest::inked(*cut_page), 100);
    }
}

TEST(RenderText, OutlinesCoverTheNotdefBoxOfCodesWithoutAGlyph)
{
    // CID 0xFFFF lies beyond the embedded program's glyphs: other readers draw
    // the program's .notdef there, so the measured outline covers it.
    const std::string program = dejavu_sans_program();
    if (program.empty())
        GTEST_SKIP() << "no " << kDejaVuSans;
    gfx::TypefaceRef tf = gfx::Typeface::MakeFromFile(kDejaVuSans);
    ASSERT_TRUE(tf);
    std::shared_ptr<const gfx::Path> notdef = tf->glyphOutline(0, 0);
    ASSERT_TRUE(notdef && !notdef->isEmpty()) << "the font's .notdef draws nothing";
    const std::string gid_a = [&] {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", tf->charToGlyph('A'));
        return std::string(hex);
    }();
    const std::vector<std::string> font = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /DW 1000 /CIDToGIDMap /Identity /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
        "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 8 0 R >>",
        pdftest::stream_obj("", program)};
    const std::string res = "<< /Font << /F 5 0 R >> >>";
    const gfx::Rect glyph = outline_bounds(rtest::page_pdf("BT /F 10 Tf 0 50 Td <" + gid_a + "> Tj ET", res, font), 0, 4);
    const gfx::Rect both =
        outline_bounds(rtest::page_pdf("BT /F 10 Tf 0 50 Td <" + gid_a + "FFFF> Tj ET", res, font), 0, 4);
    const gfx::Rect alone = outline_bounds(rtest::page_pdf("BT /F 10 Tf 0 50 Td <FFFF> Tj ET", res, font), 0, 4);
    ASSERT_FALSE(glyph.isEmpty());
    ASSERT_FALSE(alone.isEmpty());
    // The box stands one advance (10 points) to the right of the A.
    EXPECT_GT(both.right, glyph.right + 5);
    EXPECT_NEAR(both.right, alone.right + 10, 0.01);
}

}  // namespace

namespace {

// The TrueType program `ttf` with the tables named in `replace` swapped for
// the given bytes (an empty string leaves the table out).
std::string with_tables(const std::string& ttf, const std::map<std::string, std::string>& replace)
{
    auto u16 = [&](size_t o) { return (uint32_t(uint8_t(ttf[o])) << 8) | uint8_t(ttf[o + 1]); };
    auto u32 = [&](size_t o) { return (u16(o) << 16) | u16(o + 2); };
    auto be16 = [](std::string& s, uint32_t v) { s += char(v >> 8), s += char(v & 0xFF); };
    auto be32 = [&](std::string& s, uint32_t v) { be16(s, v >> 16), be16(s, v & 0xFFFF); };
    const uint32_t n = u16(4);
    std::vector<std::pair<std::string, std::string>> tables;
    for (uint32_t i = 0; i < n; ++i) {
        const size_t e = 12 + 16 * size_t(i);
        const std::string tag = ttf.substr(e, 4);
        auto it = replace.find(tag);
        if (it == replace.end())
            tables.emplace_back(tag, ttf.substr(u32(e + 8), u32(e + 12)));
        else if (!it->second.empty())
            tables.emplace_back(tag, it->second);
    }
    std::string out = ttf.substr(0, 4);
    be16(out, uint32_t(tables.size()));
    out += ttf.substr(6, 6);  // the search fields are not read
    std::string body;
    const uint32_t start = 12 + 16 * uint32_t(tables.size());
    for (const auto& [tag, data] : tables) {
        out += tag;
        be32(out, 0);  // checksums are not checked by the reader
        be32(out, start + uint32_t(body.size()));
        be32(out, uint32_t(data.size()));
        body += data;
        body.append((4 - body.size() % 4) % 4, '\0');
    }
    return out + body;
}

// The TrueType program `ttf` with its character maps replaced by one (1,0)
// byte table: code -> glyph id (glyph ids below 256).
std::string with_mac_cmap_only(const std::string& ttf, const std::array<uint8_t, 256>& glyph_of_code)
{
    auto be16 = [](std::string& s, uint32_t v) { s += char(v >> 8), s += char(v & 0xFF); };
    std::string cmap;
    be16(cmap, 0), be16(cmap, 1), be16(cmap, 1), be16(cmap, 0), be16(cmap, 0), be16(cmap, 12);
    be16(cmap, 0), be16(cmap, 262), be16(cmap, 0);
    for (uint8_t g : glyph_of_code)
        cmap += char(g);
    return with_tables(ttf, {{"cmap", cmap}});
}

// A cmap table of one (3,1) format 4 subtable holding code -> glyph.
std::string unicode_cmap(const std::map<uint16_t, uint16_t>& glyph_of_code)
{
    auto be16 = [](std::string& s, uint32_t v) { s += char((v >> 8) & 0xFF), s += char(v & 0xFF); };
    std::vector<uint16_t> codes;
    for (const auto& [c, g] : glyph_of_code)
        codes.push_back(c);
    codes.push_back(0xFFFF);
    const uint32_t seg = uint32_t(codes.size());
    std::string sub;
    be16(sub, 4), be16(sub, 16 + 8 * seg), be16(sub, 0), be16(sub, 2 * seg), be16(sub, 0), be16(sub, 0), be16(sub, 0);
    for (uint16_t c : codes)
        be16(sub, c);  // ends
    be16(sub, 0);
    for (uint16_t c : codes)
        be16(sub, c);  // starts
    for (uint16_t c : codes)
        be16(sub, c == 0xFFFF ? 1 : uint16_t(glyph_of_code.at(c) - c));
    for (size_t i = 0; i < codes.size(); ++i)
        be16(sub, 0);
    std::string cmap;
    be16(cmap, 0), be16(cmap, 1), be16(cmap, 3), be16(cmap, 1), be16(cmap, 0), be16(cmap, 12);
    return cmap + sub;
}

TEST(RenderText, ATrueTypeProgramFiledAsType1DrawsItsOwnGlyphs)
{
    // Converters file TrueType programs under /FontFile of a /Type1 font:
    // the program is read as what its data is, not refused for a stand-in.
    const std::string program = dejavu_sans_program();
    if (program.empty())
        GTEST_SKIP() << "no " << kDejaVuSans;
    auto page = [&](const char* subtype, const char* key) {
        return rtest::page_pdf(
            "0 g BT /F 40 Tf 5 30 Td (Rag) Tj ET", "<< /Font << /F 5 0 R >> >>",
            {std::string("<< /Type /Font /Subtype ") + subtype +
                 " /BaseFont /ABCDEF+Mixed /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>",
             std::string("<< /Type /FontDescriptor /FontName /ABCDEF+Mixed /Flags 32 /FontBBox [0 -200 1000 900] "
                         "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 ") +
                 key + " 7 0 R >>",
             pdftest::stream_obj("", program)});
    };
    pdfi::RenderStats want_stats, got_stats;
    auto want = rtest::draw_pdf(page("/TrueType", "/FontFile2"), 1, &want_stats);
    auto got = rtest::draw_pdf(page("/Type1", "/FontFile"), 1, &got_stats);
    ASSERT_TRUE(want && got);
    EXPECT_EQ(want_stats.glyphs_substituted, 0u);
    EXPECT_EQ(got_stats.glyphs_substituted, 0u);
    EXPECT_EQ(got_stats.glyphs_drawn, 3u);
    EXPECT_GT(rtest::inked(*want), 200);
    EXPECT_EQ(rtest::differing(*got, *want), 0);
}

TEST(RenderText, OpenTypeCffProgramsOfSimpleFontsPickGlyphsByTheirCharsetNotTheirCmap)
{
    // An OpenType wrapper of CFF outlines under a Type 1 font draws as the
    // bare CFF program does: the font's encoding (or the program's own) names
    // the glyphs, which the charset finds. The wrapper's cmap, here sending
    // every code to one glyph, is not read.
    const std::string path = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        GTEST_SKIP() << "no " << path;
    const std::string otf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cff = cff_table_of(otf);
    gfx::TypefaceRef tf = gfx::Typeface::MakeFromFile(path);
    ASSERT_TRUE(tf && cff.size() > 1000);
    std::map<uint16_t, uint16_t> one_glyph;
    for (uint16_t c = 0x20; c < 0x100; ++c)
        one_glyph[c] = tf->charToGlyph('x');
    const std::string turned = with_tables(otf, {{"cmap", unicode_cmap(one_glyph)}});
    std::string widths;
    for (int i = 32; i < 256; ++i)
        widths += "500 ";
    struct Case {
        const char* label;
        const char* encoding;
        int flags;
    };
    for (const Case& c : {Case{"named, not symbolic", "/Encoding /WinAnsiEncoding", 32},
                          Case{"none, not symbolic", "", 32},
                          Case{"the program's own", "", 4},
                          Case{"differences over the program's own", "/Encoding << /Differences [72 /Z] >>", 4}}) {
        SCOPED_TRACE(c.label);
        auto page = [&](const char* subtype, const std::string& program) {
            return rtest::page_pdf(
                "0 g BT /F 22 Tf 5 40 Td (Hello \351t\351) Tj ET", "<< /Font << /F 5 0 R >> >>",
                {"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular /FirstChar 32 /LastChar 255 /Widths [" +
                     widths + "] " + c.encoding + " /FontDescriptor 6 0 R >>",
                 "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags " + std::to_string(c.flags) +
                     " /FontBBox [-168 -281 1031 924] /ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 662 "
                     "/StemV 80 /FontFile3 7 0 R >>",
                 pdftest::stream_obj(std::string("/Subtype ") + subtype, program)});
        };
        pdfi::RenderStats want_stats, got_stats;
        auto want = rtest::draw_pdf(page("/Type1C", cff), 1, &want_stats);
        auto got = rtest::draw_pdf(page("/OpenType", turned), 1, &got_stats);
        ASSERT_TRUE(want && got);
        EXPECT_EQ(got_stats.glyphs_substituted, 0u);
        EXPECT_GT(rtest::inked(*want), 200);
        EXPECT_EQ(rtest::differing(*got, *want), 0);
    }
}

TEST(RenderText, Type1ProgramsFallBackOnTheirOwnEncoding)
{
    // The dingbat program's own encoding puts a glyph at code 0x41, a name
    // no standard encoding gives it. Under a named encoding, or a difference
    // naming a glyph the program lacks, the code falls back on the program's
    // own encoding and draws what the font without /Encoding draws, whatever
    // the descriptor's flags say. A name the program has still comes first.
    const std::string path = "/usr/share/fonts/type1/urw-base35/D050000L.t1";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        GTEST_SKIP() << "no " << path;
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto page = [&](int flags, const std::string& encoding) {
        return rtest::page_pdf(
            "0 g BT /F 60 Tf 10 30 Td (A) Tj ET", "<< /Font << /F 5 0 R >> >>",
            {"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Dingbats /FirstChar 65 /LastChar 65 /Widths [800]" +
                 encoding + " /FontDescriptor 6 0 R >>",
             "<< /Type /FontDescriptor /FontName /ABCDEF+Dingbats /Flags " + std::to_string(flags) +
                 " /FontBBox [0 -150 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -150 /CapHeight 700 /StemV 80 "
                 "/FontFile 7 0 R >>",
             pdftest::stream_obj("", program)});
    };
    auto want = rtest::draw_pdf(page(4, ""));
    ASSERT_TRUE(want);
    ASSERT_GT(rtest::inked(*want), 200);
    struct Case {
        const char* name;
        int flags;
        const char* encoding;
        bool own_glyph;
    } cases[] = {
        {"symbolic, standard encoding", 4, " /Encoding /StandardEncoding", true},
        {"symbolic, WinAnsi", 4, " /Encoding /WinAnsiEncoding", true},
        {"symbolic, a difference names a glyph it lacks", 4,
         " /Encoding << /BaseEncoding /StandardEncoding /Differences [65 /notaglyph] >>", true},
        {"not symbolic, WinAnsi", 32, " /Encoding /WinAnsiEncoding", true},
        {"not symbolic, MacRoman", 32, " /Encoding /MacRomanEncoding", true},
        {"not symbolic, a difference names a glyph it lacks", 32,
         " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /notaglyph] >>", true},
        {"not symbolic, a difference names a glyph it has", 32,
         " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /a20] >>", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto got = rtest::draw_pdf(page(k.flags, k.encoding));
        ASSERT_TRUE(got);
        EXPECT_GT(rtest::inked(*got), 200);
        if (k.own_glyph) {
            EXPECT_EQ(rtest::differing(*got, *want), 0);
        } else {
            EXPECT_GT(rtest::differing(*got, *want), 200);
        }
    }
}

TEST(RenderText, AProgramsOwnEncodingLeavesTheCodesItOmitsUndrawn)
{
    // The program's own encoding puts its glyph /A at code 66 alone. Where
    // that encoding is the base one (no /Encoding, or differences without a
    // base encoding), code 65 names nothing and draws nothing,
    // though "A" is its character in the standard encoding; a difference
    // still names a glyph, and a program under the standard encoding draws
    // its glyph there.
    t1test::Program own = t1test::basic();
    own.encoding = "256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 66 /A put\nreadonly";
    t1test::Program standard = t1test::basic();
    auto page = [&](const t1test::Program& program, int flags, const std::string& encoding, const char* text,
                    const std::string& widths = " /FirstChar 65 /LastChar 67 /Widths [600 600 600]") {
        return rtest::page_pdf(
            std::string("0 g BT /F 100 Tf 10 20 Td (") + text + ") Tj ET", "<< /Font << /F 5 0 R >> >>",
            {"<< /Type /Font /Subtype /Type1 /BaseFont /TestFont" + widths + encoding + " /FontDescriptor 6 0 R >>",
             "<< /Type /FontDescriptor /FontName /TestFont /Flags " + std::to_string(flags) +
                 " /FontBBox [-100 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
                 "/StemV 80 /FontFile 7 0 R >>",
             pdftest::stream_obj("", t1test::pfa(program))});
    };
    struct Case {
        const char* name;
        const t1test::Program* program;
        int flags;
        const char* encoding;
        const char* text;
        bool inked;
    } cases[] = {
        {"own encoding, not symbolic: the code it names", &own, 32, "", "B", true},
        {"own encoding, not symbolic: a code it omits", &own, 32, "", "A", false},
        {"own encoding, symbolic: a code it omits", &own, 4, "", "A", false},
        {"own encoding, symbolic differences: a code neither names", &own, 4,
         " /Encoding << /Differences [67 /B] >>", "A", false},
        {"own encoding, symbolic differences: the difference", &own, 4, " /Encoding << /Differences [67 /B] >>",
         "C", true},
        {"own encoding, differences without a base: a code neither names", &own, 32,
         " /Encoding << /Differences [67 /B] >>", "A", false},
        {"own encoding, differences without a base: the code the program names", &own, 32,
         " /Encoding << /Differences [67 /B] >>", "B", true},
        {"own encoding, a named base encoding: its code", &own, 32, " /Encoding /WinAnsiEncoding", "A", true},
        {"standard encoding: the standard code", &standard, 32, "", "A", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto got = rtest::draw_pdf(page(*k.program, k.flags, k.encoding, k.text));
        ASSERT_TRUE(got);
        if (k.inked) {
            EXPECT_GT(rtest::inked(*got), 500);
        } else {
            EXPECT_EQ(rtest::inked(*got), 0);
        }
    }
    // Without /Widths the code drawn as .notdef advances by the program's
    // .notdef (250 units): the next glyph's square (50 units in) starts at
    // 10 + 25 + 5 points.
    auto spaced = rtest::draw_pdf(page(own, 32, "", "AB", ""));
    ASSERT_TRUE(spaced);
    int left = -1;
    for (int x = 0; x < spaced->width() && left < 0; ++x)
        for (int y = 0; y < spaced->height(); ++y)
            if (at(*spaced, x, y) != 0xFFFFFFFFu) {
                left = x;
                break;
            }
    EXPECT_NEAR(left, 40, 1);
}

TEST(RenderText, Type1ProgramsUnderCidFontsTakeCidsAsCharStringIndexes)
{
    // A Type 1 program under a CIDFontType0 font with Identity-H: each CID
    // is the index of a glyph in the program's CharStrings order (.notdef
    // trading places with the first glyph), so it draws what the same
    // program draws for that glyph's name in a simple font.
    const std::string path = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        GTEST_SKIP() << "no " << path;
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pdft1::Type1Dict dict;
    ASSERT_EQ(pdft1::read_type1_dict(reinterpret_cast<const uint8_t*>(program.data()), program.size(), dict), "");
    std::vector<std::string> order = dict.charstring_names;
    auto notdef = std::find(order.begin(), order.end(), ".notdef");
    ASSERT_NE(notdef, order.end());
    const size_t notdef_at = static_cast<size_t>(notdef - order.begin());
    std::iter_swap(order.begin(), notdef);
    const std::string descriptor = "<< /Type /FontDescriptor /FontName /ABCDEF+NimbusSans /Flags 32 "
                                   "/FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                                   "/CapHeight 700 /StemV 80 /FontFile 7 0 R >>";
    auto simple = [&](const std::string& name) {
        return rtest::page_pdf("0 g BT /F 60 Tf 10 30 Td (A) Tj ET", "<< /Font << /F 5 0 R >> >>",
                               {"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans /FirstChar 65 "
                                "/LastChar 65 /Widths [600] /Encoding << /Differences [65 /" +
                                    name + "] >> /FontDescriptor 6 0 R >>",
                                descriptor, pdftest::stream_obj("", program)});
    };
    auto composite = [&](size_t cid) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04zX", cid);
        return rtest::page_pdf(std::string("0 g BT /F 60 Tf 10 30 Td <") + hex + "> Tj ET",
                               "<< /Font << /F 5 0 R >> >>",
                               {"<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+NimbusSans /Encoding /Identity-H "
                                "/DescendantFonts [8 0 R] >>",
                                descriptor, pdftest::stream_obj("", program),
                                "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /ABCDEF+NimbusSans /CIDSystemInfo "
                                "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R "
                                "/DW 600 >>"});
    };
    // The program's own encoding puts its letters first, so its CharStrings
    // order and the converted program's glyph order differ: "H", "a" and the
    // glyph at index 1 must each be found by its index.
    std::vector<size_t> cids;
    for (const char* name : {"H", "a"}) {
        auto it = std::find(order.begin(), order.end(), name);
        ASSERT_NE(it, order.end()) << name;
        cids.push_back(static_cast<size_t>(it - order.begin()));
    }
    cids.push_back(1);
    if (notdef_at != 0)
        cids.push_back(notdef_at);  // the first glyph, moved to the place of .notdef
    for (size_t cid : cids) {
        SCOPED_TRACE(order[cid]);
        auto want = rtest::draw_pdf(simple(order[cid]));
        auto got = rtest::draw_pdf(composite(cid));
        ASSERT_TRUE(want && got);
        EXPECT_GT(rtest::inked(*want), 100);
        EXPECT_EQ(rtest::differing(*got, *want), 0);
    }
}

TEST(RenderText, StandInsForSymbolAndDingbatsDrawTheGlyphsTheirEncodingsName)
{
    // A Symbol or ZapfDingbats font without a program or /Encoding draws in
    // an installed face, code by code through the face's own encoding: each
    // code must draw the glyph the same face draws for its name. The
    // standard encoding's characters at these codes are other glyphs (0xB4
    // a centred dot, 0x22 a quotation mark) or none (0xF2).
    auto page = [](const std::string& base, const std::string& encoding, const std::string& text) {
        return rtest::page_pdf("0 g BT /F 60 Tf 10 30 Td " + text + " Tj ET", "<< /Font << /F 5 0 R >> >>",
                               {"<< /Type /Font /Subtype /Type1 /BaseFont /" + base + encoding + " >>"});
    };
    struct Case {
        const char* font;
        const char* code;
        const char* name;
    } cases[] = {
        {"Symbol", "<B4>", "multiply"},     {"Symbol", "<F2>", "integral"},      {"Symbol", "<22>", "universal"},
        {"Symbol", "<E9>", "bracketlefttp"}, {"Symbol", "<A3>", "lessequal"},    {"ZapfDingbats", "<B4>", "a128"},
        {"ZapfDingbats", "<A4>", "a104"},    {"ZapfDingbats", "<41>", "a10"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.font) + " " + k.code);
        auto want = rtest::draw_pdf(page(k.font, std::string(" /Encoding << /Differences [65 /") + k.name + "] >>", "(A)"));
        auto got = rtest::draw_pdf(page(k.font, "", k.code));
        ASSERT_TRUE(want && got);
        if (rtest::inked(*want) < 100)
            GTEST_SKIP() << "no installed face names " << k.name;
        EXPECT_EQ(rtest::differing(*got, *want), 0);
    }
}

TEST(RenderText, GlyphNamesBeyondTheNameTableReachTheirCharacters)
{
    // Windows drivers name Cyrillic letters and some signs in /Differences
    // by their numbers in the glyph list ("afii10017" is U+0410); others
    // write the f ligatures by name and suffixed names such as "a.sc". An
    // embedded TrueType program and an installed stand-in draw for each what
    // the same font draws for the character's "uni" name.
    const std::string program = dejavu_sans_program();
    if (program.empty())
        GTEST_SKIP() << "no " << kDejaVuSans;
    auto page = [&](bool embedded, const std::string& name) {
        const std::string encoding =
            " /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /" + name + "] >>";
        if (!embedded)
            return rtest::page_pdf("0 g BT /F 60 Tf 10 30 Td (A) Tj ET", "<< /Font << /F 5 0 R >> >>",
                                   {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial" + encoding + " >>"});
        return rtest::page_pdf(
            "0 g BT /F 60 Tf 10 30 Td (A) Tj ET", "<< /Font << /F 5 0 R >> >>",
            {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans" + encoding +
                 " /FontDescriptor 6 0 R >>",
             "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
             "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
             pdftest::stream_obj("", program)});
    };
    struct Case {
        const char* name;
        const char* letter;
    } cases[] = {{"afii10017", "uni0410"}, {"afii10023", "uni0401"}, {"afii10024", "uni0416"},
                 {"afii10049", "uni042F"}, {"afii10071", "uni0451"}, {"afii10097", "uni044F"},
                 {"afii10050", "uni0490"}, {"afii10110", "uni045E"}, {"afii61352", "uni2116"},
                 {"afii00208", "uni2015"}, {"ffi", "uniFB03"},       {"a.sc", "uni0061"}};
    for (bool embedded : {true, false}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(embedded ? "embedded " : "stand-in ") + k.name);
            auto want = rtest::draw_pdf(page(embedded, k.letter));
            auto got = rtest::draw_pdf(page(embedded, k.name));
            ASSERT_TRUE(want && got);
            if (!embedded && rtest::inked(*want) < 100)
                continue;  // the installed stand-in has no such character
            EXPECT_GT(rtest::inked(*want), 100);
            EXPECT_EQ(rtest::differing(*got, *want), 0);
        }
    }
}

TEST(RenderText, SymbolicTrueTypeLooksItsMacTableUpByCode)
{
    // A symbolic subset program whose only map is a (1,0) table in code
    // order (code 1 the space, 2 an H, 32 an I), named by /Differences. The
    // byte is the table's index: the name's place in Mac Roman (space = 32)
    // is not, so code 1 draws nothing and no I. A font that is not symbolic
    // reaches its (1,0) table through the names' Mac Roman codes.
    const std::string program = dejavu_sans_program();
    if (program.empty())
        GTEST_SKIP() << "no " << kDejaVuSans;
    gfx::TypefaceRef tf = gfx::Typeface::MakeFromFile(kDejaVuSans);
    ASSERT_TRUE(tf);
    const uint16_t space = tf->charToGlyph(' '), h = tf->charToGlyph('H'), i = tf->charToGlyph('I');
    ASSERT_TRUE(space && h && i && h < 256 && i < 256 && space < 256);
    std::array<uint8_t, 256> by_code{};
    by_code[1] = uint8_t(space), by_code[2] = uint8_t(h), by_code[32] = uint8_t(i);
    by_code[72] = uint8_t(h);  // 'H' in Mac Roman, for the font that is not symbolic
    const std::string subset = with_mac_cmap_only(program, by_code);
    auto page = [&](int flags, const std::string& text) {
        return rtest::page_pdf(
            "0 g BT /F 60 Tf 10 30 Td " + text + " Tj ET", "<< /Font << /F 5 0 R >> >>",
            {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Subset /FirstChar 1 /LastChar 2 /Widths [300 700] "
             "/FontDescriptor 6 0 R /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [1 /space /H] >> >>",
             "<< /Type /FontDescriptor /FontName /ABCDEF+Subset /Flags " + std::to_string(flags) +
                 " /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
                 "/StemV 80 /FontFile2 7 0 R >>",
             pdftest::stream_obj("", subset)});
    };
    auto symbolic_space = rtest::draw_pdf(page(4, "<01>"));
    auto symbolic_h = rtest::draw_pdf(page(4, "<02>"));
    auto plain_h = rtest::draw_pdf(page(32, "<02>"));
    ASSERT_TRUE(symbolic_space && symbolic_h && plain_h);
    EXPECT_EQ(rtest::inked(*symbolic_space), 0);
    EXPECT_GT(rtest::inked(*symbolic_h), 200);
    EXPECT_EQ(rtest::differing(*plain_h, *symbolic_h), 0);
}

TEST(RenderText, TrueTypeProgramsReachTheGlyphsTheirMapsLeaveOut)
{
    // Programs as subsetters write them: without any character map (the
    // code's name in the base encoding, standard when none, found among the
    // program's glyph names; without names the code is the glyph id), and
    // symbolic ones whose only map is a (3,1) table at the private-use codes
    // U+F000 plus the code. Each draws the H the whole program draws.
    const std::string program = dejavu_sans_program();
    if (program.empty())
        GTEST_SKIP() << "no " << kDejaVuSans;
    gfx::TypefaceRef tf = gfx::Typeface::MakeFromFile(kDejaVuSans);
    ASSERT_TRUE(tf && tf->hasGlyphNames());
    const uint16_t h = tf->charToGlyph('H');
    ASSERT_TRUE(h > 0 && h < 256 && h != 'H');
    auto page = [&](const std::string& prog, int flags, const std::string& encoding, int code) {
        char text[16];
        std::snprintf(text, sizeof text, "<%02X>", code);
        return rtest::page_pdf(
            std::string("0 g BT /F 60 Tf 10 30 Td ") + text + " Tj ET", "<< /Font << /F 5 0 R >> >>",
            {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Subset /FirstChar 0 /LastChar 255 /Widths [" +
                 [] {
                     std::string w;
                     for (int i = 0; i < 256; ++i)
                         w += " 700";
                     return w;
                 }() +
                 "] /FontDescriptor 6 0 R" + encoding + " >>",
             "<< /Type /FontDescriptor /FontName /ABCDEF+Subset /Flags " + std::to_string(flags) +
                 " /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
                 "/StemV 80 /FontFile2 7 0 R >>",
             pdftest::stream_obj("", prog)});
    };
    auto want = rtest::draw_pdf(page(program, 32, " /Encoding /WinAnsiEncoding", 'H'));
    ASSERT_TRUE(want);
    const std::string no_cmap = with_tables(program, {{"cmap", ""}});
    const std::string no_cmap_nor_names = with_tables(program, {{"cmap", ""}, {"post", ""}});
    const std::string private_use = with_tables(program, {{"cmap", unicode_cmap({{uint16_t(0xF000 + 'H'), h}})}});
    struct Case {
        const char* name;
        const std::string& prog;
        int flags;
        const char* encoding;
        int code;
    } cases[] = {
        {"no map, WinAnsi names", no_cmap, 32, " /Encoding /WinAnsiEncoding", 'H'},
        {"no map, symbolic, standard names", no_cmap, 4, "", 'H'},
        {"no map nor names, the code is the glyph", no_cmap_nor_names, 4, "", h},
        {"symbolic, (3,1) at U+F000 + code", private_use, 4, "", 'H'},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto got = rtest::draw_pdf(page(k.prog, k.flags, k.encoding, k.code));
        ASSERT_TRUE(got);
        EXPECT_GT(rtest::inked(*want), 200);
        EXPECT_EQ(rtest::differing(*got, *want), 0);
    }
}

}  // namespace
