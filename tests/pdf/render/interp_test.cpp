// The content interpreter: operators, colour spaces, clipping and the
// graphics-state stack, checked by pixel probes of small pages.
#include <gtest/gtest.h>

#include "pdf/render/render_test_util.h"

namespace {

using rtest::at;
using rtest::near;

struct ColourCase {
    const char* name;
    std::string resources;
    std::vector<std::string> objects;
    std::string content;  // fills 20 20 60 60
    gfx::Color expect;
    int tolerance;
};

TEST(RenderInterp, ColourSpacesFillWithTheirDisplayColours)
{
    const std::string square = " 20 20 60 60 re f";
    const std::vector<ColourCase> cases = {
        {"gray", "<< >>", {}, "0.5 g" + square, 0xFF808080, 2},
        {"rgb", "<< >>", {}, "1 0 0 rg" + square, 0xFFFF0000, 0},
        {"cmyk black", "<< >>", {}, "0 0 0 1 k" + square, 0xFF231F20, 40},
        {"cmyk none", "<< >>", {}, "0 0 0 0 k" + square, 0xFFFFFFFF, 2},
        {"cs DeviceRGB", "<< >>", {}, "/DeviceRGB cs 0 0 1 sc" + square, 0xFF0000FF, 0},
        {"cal rgb", "<< /ColorSpace << /C [/CalRGB << /WhitePoint [0.95 1 1.09] >>] >> >>", {},
         "/C cs 0 1 0 sc" + square, 0xFF00FF00, 0},
        {"indexed", "<< /ColorSpace << /I [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>", {},
         "/I cs 1 sc" + square, 0xFF00FF00, 0},
        {"separation via rgb",
         "<< /ColorSpace << /S [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] "
         "/C1 [0 0 1] /N 1 >>] >> >>",
         {}, "/S cs 1 scn" + square, 0xFF0000FF, 1},
        {"separation half tint",
         "<< /ColorSpace << /S [/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] "
         "/N 1 >>] >> >>",
         {}, "/S cs 0.5 scn" + square, 0xFF808080, 2},
        {"devicen",
         "<< /ColorSpace << /N [/DeviceN [/A /B] /DeviceRGB 5 0 R] >> >>",
         {"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 14 >>\nstream\n{ 0 3 1 roll }\nendstream"},
         "/N cs 1 1 scn" + square, 0xFF00FFFF, 2},
        {"separation None paints nothing", "<< /ColorSpace << /S [/Separation /None /DeviceGray << /FunctionType 2 "
                                           "/Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] >> >>",
         {}, "/S cs 1 scn" + square, 0xFFFFFFFF, 0},
        {"lab", "<< /ColorSpace << /L [/Lab << /WhitePoint [0.9505 1 1.089] >>] >> >>", {}, "/L cs 100 0 0 sc" + square,
         0xFFFFFFFF, 6},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(rtest::page_pdf(c.content, c.resources, c.objects));
        ASSERT_TRUE(s);
        EXPECT_TRUE(near(at(*s, 50, 50), c.expect, c.tolerance)) << rtest::hex_color(at(*s, 50, 50));
        EXPECT_EQ(at(*s, 5, 5), 0xFFFFFFFFu);
    }
}

TEST(RenderInterp, GeometryClipAndStateStack)
{
    struct Case {
        const char* name;
        std::string content;
        int x, y;  // display coordinates (y down)
        gfx::Color expect;
    };
    const std::vector<Case> cases = {
        // y flips: PDF y 90 is display row 10.
        {"user space is y-up", "0 g 0 80 100 20 re f", 50, 10, 0xFF000000},
        {"cm translates", "0 g 1 0 0 1 50 0 cm 0 0 10 10 re f", 55, 95, 0xFF000000},
        {"cm translate misses", "0 g 1 0 0 1 50 0 cm 0 0 10 10 re f", 5, 95, 0xFFFFFFFF},
        {"q Q restores the matrix", "0 g q 1 0 0 1 50 0 cm Q 0 0 10 10 re f", 5, 95, 0xFF000000},
        {"q Q restores the colour", "0 0 1 rg q 1 0 0 rg Q 0 0 100 100 re f", 50, 50, 0xFF0000FF},
        {"clip limits later fills", "0 0 50 100 re W n 1 0 0 rg 0 0 100 100 re f", 75, 50, 0xFFFFFFFF},
        {"clip keeps inside", "0 0 50 100 re W n 1 0 0 rg 0 0 100 100 re f", 25, 50, 0xFFFF0000},
        {"Q ends the clip", "q 0 0 50 100 re W n Q 1 0 0 rg 0 0 100 100 re f", 75, 50, 0xFFFF0000},
        {"the clipping path itself is painted", "0 g 0 0 50 100 re W f 1 0 0 rg 0 0 100 100 re f", 75, 50,
         0xFFFFFFFF},
        {"even-odd leaves the hole", "0 g 10 10 80 80 re 30 30 40 40 re f*", 50, 50, 0xFFFFFFFF},
        {"non-zero fills the hole", "0 g 10 10 80 80 re 30 30 40 40 re f", 50, 50, 0xFF000000},
        {"stroke width", "0 g 10 w 0 50 m 100 50 l S", 50, 47, 0xFF000000},
        {"closepath stroke closes", "0 g 4 w 10 10 m 90 10 l 90 90 l s", 30, 70, 0xFF000000},
        {"stroke leaves the inside", "0 g 4 w 10 10 m 90 10 l 90 90 l s", 70, 60, 0xFFFFFFFF},
        {"unbalanced Q is ignored", "Q Q 0 g 0 0 100 100 re f", 50, 50, 0xFF000000},
        {"fill alpha from gs", "/A gs 0 g 0 0 100 100 re f", 50, 50, 0xFF808080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(rtest::page_pdf(c.content, "<< /ExtGState << /A << /ca 0.5 >> >> >>"));
        ASSERT_TRUE(s);
        EXPECT_TRUE(near(at(*s, c.x, c.y), c.expect, 3)) << rtest::hex_color(at(*s, c.x, c.y));
    }
}

TEST(RenderInterp, APathFilledAndStrokedIsOneObject)
{
    // A red square filled and stroked in blue 20 wide: where the stroke
    // lies it replaces the fill, so its inner half shows the page under a
    // translucent stroke, never the fill; a translucent fill still goes over
    // the page where the stroke is not.
    struct Case {
        const char* name;
        const char* content;
        gfx::Color inner_stroke, middle;
    };
    const std::vector<Case> cases = {
        {"translucent stroke", "/A gs 1 0 0 rg 0 0 1 RG 20 w 20 20 60 60 re B", 0xFF8080FF, 0xFFFF0000},
        {"translucent fill", "/B gs 1 0 0 rg 0 0 1 RG 20 w 20 20 60 60 re B", 0xFF0000FF, 0xFFFF8080},
        {"even-odd, closed first", "/A gs 1 0 0 rg 0 0 1 RG 20 w 20 20 m 80 20 l 80 80 l 20 80 l b*", 0xFF8080FF,
         0xFFFF0000},
        {"opaque", "1 0 0 rg 0 0 1 RG 20 w 20 20 60 60 re B", 0xFF0000FF, 0xFFFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(
            rtest::page_pdf(c.content, "<< /ExtGState << /A << /ca 1 /CA 0.5 >> /B << /ca 0.5 /CA 1 >> >> >>"));
        ASSERT_TRUE(s);
        EXPECT_TRUE(near(at(*s, 25, 50), c.inner_stroke, 3)) << rtest::hex_color(at(*s, 25, 50));
        EXPECT_TRUE(near(at(*s, 15, 50), c.inner_stroke == 0xFF0000FF ? 0xFF0000FF : 0xFF8080FF, 3))
            << rtest::hex_color(at(*s, 15, 50));
        EXPECT_TRUE(near(at(*s, 50, 50), c.middle, 3)) << rtest::hex_color(at(*s, 50, 50));
    }
}

TEST(RenderInterp, NestedStreamsRestoreOnlyWhatTheySaved)
{
    // A form's or a glyph procedure's Q never restores what the page saved,
    // and what it leaves saved is restored as it ends: the page goes on in
    // its own state. (A glyph procedure's extra Q took the font away from the
    // glyphs after it, and a form's open q left its colour to the page.)
    const std::string resources = "<< /XObject << /Q2 5 0 R /Qopen 6 0 R >> /Font << /T 7 0 R >> >>";
    const std::vector<std::string> objects = {
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "Q Q Q"),
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "q 0 1 0 rg q 1 0 0 1 50 0 cm"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 8 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
        "/Widths [1000] >>",
        pdftest::stream_obj("", "1000 0 d0 Q Q 0 0 1000 1000 re f"),
    };
    struct Case {
        const char* name;
        std::string content;
        int x, y;
        gfx::Color expect;
    };
    const std::vector<Case> cases = {
        {"a form's extra Q", "q 1 0 0 rg /Q2 Do 0 0 100 100 re f Q", 50, 50, 0xFFFF0000},
        {"a form's open q", "1 0 0 rg /Qopen Do 0 0 10 10 re f", 5, 95, 0xFFFF0000},
        {"a glyph's extra Q, first glyph", "1 0 0 rg BT /T 20 Tf 10 10 Td q q 0 0 1 rg (aa) Tj Q Q ET", 20, 80,
         0xFF0000FF},
        {"a glyph's extra Q, next glyph", "1 0 0 rg BT /T 20 Tf 10 10 Td q q 0 0 1 rg (aa) Tj Q Q ET", 40, 80,
         0xFF0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(rtest::page_pdf(c.content, resources, objects));
        ASSERT_TRUE(s);
        EXPECT_TRUE(near(at(*s, c.x, c.y), c.expect, 3)) << rtest::hex_color(at(*s, c.x, c.y));
    }
}

TEST(RenderInterp, HairlinesAreOneDevicePixel)
{
    // Lines thinner than a pixel are one pixel wide and carry the ink of
    // their width (a fifth of the pixel at least, so that they show); a
    // width-0 line covers its pixel, and a line of three pixels is as wide.
    struct Case {
        const char* width;
        double ink;  // per pixel of the line's length
        int dark;    // pixels across the line darker than three quarters
    } cases[] = {{"0", 1.0, 1}, {"0.01", 0.2, 0}, {"0.4", 0.4, 0}, {"0.8", 0.8, 1}, {"3", 3.0, 3}};
    auto check = [](gfx::Surface& s, const Case& c) {
        double ink = 0;
        int dark = 0;
        for (int y = 45; y < 56; ++y) {
            ink += (255 - gfx::ColorGetR(at(s, 50, y))) / 255.0;
            dark += gfx::ColorGetR(at(s, 50, y)) < 64;
        }
        EXPECT_NEAR(ink, c.ink, 0.06);
        EXPECT_EQ(dark, c.dark);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto s = rtest::draw_pdf(rtest::page_pdf(std::string("0 g ") + c.width + " w 0 50.5 m 100 50.5 l S"), 1);
        ASSERT_TRUE(s);
        check(*s, c);
        // The same line in a tiling pattern's cell that the pattern matrix
        // scales 4 times: its width is judged in the pixels it is drawn at.
        const double w = std::atof(c.width) / 4;
        const std::string cell = pdftest::stream_obj(
            "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 25 25] /XStep 25 /YStep 25 "
            "/Matrix [4 0 0 4 0 0] /Resources << >>",
            "0 g " + std::to_string(w) + " w 0 12.625 m 25 12.625 l S");
        auto p = rtest::draw_pdf(
            rtest::page_pdf("/Pattern cs /P scn 0 0 100 100 re f", "<< /Pattern << /P 5 0 R >> >>", {cell}), 1);
        ASSERT_TRUE(p);
        check(*p, c);
    }
}

TEST(RenderInterp, SubpathsAtOnePointPaintOnlyWithRoundCaps)
{
    // 20-wide strokes of a single point (m l to the same place, a closed
    // point, a zero-size rectangle) beside a real line in the same path. A
    // cap beyond the integers is the default one (converting it was undefined,
    // which only a sanitizer shows); a fraction names the cap it truncates to.
    struct Case {
        const char* cap;
        bool dot;
    };
    for (const Case& c : {Case{"0", false}, Case{"1", true}, Case{"2", false}, Case{"1.7", true},
                          Case{"10000000000", false}, Case{"-10000000000", false}}) {
        SCOPED_TRACE(c.cap);
        auto s = rtest::draw_pdf(rtest::page_pdf(std::string("0 g 20 w ") + c.cap +
                                                 " J 25 75 m 25 75 l 75 75 m h 25 25 0 0 re 60 20 m 90 20 l S"));
        for (auto [x, y] : {std::pair{25, 25}, std::pair{75, 25}, std::pair{25, 75}})
            EXPECT_EQ(gfx::ColorGetR(at(*s, x, y)) < 128, c.dot) << x << "," << y;
        EXPECT_EQ(gfx::ColorGetR(at(*s, 75, 80)), 0u);  // the line still strokes
    }
}

TEST(RenderInterp, DashesLeaveGaps)
{
    auto s = rtest::draw_pdf(rtest::page_pdf("0 g 4 w [10 10] 0 d 0 50 m 100 50 l S"));
    EXPECT_EQ(gfx::ColorGetR(at(*s, 5, 50)), 0u);
    EXPECT_EQ(gfx::ColorGetR(at(*s, 15, 50)), 255u);
    // An odd-length array repeats: [5] is 5 on, 5 off.
    auto t = rtest::draw_pdf(rtest::page_pdf("0 g 4 w [5] 0 d 0 50 m 100 50 l S"));
    EXPECT_EQ(gfx::ColorGetR(at(*t, 2, 50)), 0u);
    EXPECT_EQ(gfx::ColorGetR(at(*t, 7, 50)), 255u);
}

TEST(RenderInterp, MalformedOperatorsAreCountedAndTheRestDraws)
{
    pdfi::RenderStats stats;
    // "m" with a name operand, an unknown colour space, an unknown XObject and
    // an unknown graphics state each count once; the final fill still draws.
    auto s = rtest::draw_pdf(rtest::page_pdf("/x 5 m /Nope cs /Nope Do /Nope gs 0 0 1 rg 0 0 100 100 re f"), 1, &stats);
    EXPECT_EQ(stats.malformed_ops, 4u);
    EXPECT_EQ(stats.ops_executed, 7u);
    EXPECT_EQ(at(*s, 50, 50), 0xFF0000FFu);
}

TEST(RenderInterp, OperatorsFailingForWhatTheyNameNeverStopTheStream)
{
    // 150 operators that fail one way, then a fill. Names the resources lack
    // and operands of another type leave the stream's bytes sound: however
    // many there are, the rest draws. Unknown operators and too few operands
    // are the bytes of noise: past the limit the rest of the stream is skipped.
    const struct {
        const char* op;
        bool rest_draws;
    } cases[] = {
        {"/Nope Do", true},        {"/Nope gs", true},       {"/Nope sh", true},     {"/Nope cs", true},
        {"/Nope 12 Tf", true},     {"/x w", true},           {"3 0 d", true},        {"/P scn", true},
        {"/Pattern cs 0.5 scn", true}, {"BT 5 TJ ET", true}, {"/x 5 m", true},
        {"1 2 zz", false},         {"1 2 3 re", false},      {"1 0 rg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        std::string content;
        for (int i = 0; i < 150; ++i)
            content += std::string(c.op) + "\n";
        pdfi::RenderStats stats;
        auto s = rtest::draw_pdf(rtest::page_pdf(content + "0 0 1 rg 0 0 100 100 re f"), 1, &stats);
        EXPECT_EQ(at(*s, 50, 50) == 0xFF0000FFu, c.rest_draws);
        EXPECT_EQ(stats.ops_skipped_damaged == 0, c.rest_draws);
    }
}

TEST(RenderInterp, DamagedContentRangesArePassedOver)
{
    // The second stream of /Contents does not inflate: its operators are a
    // damaged range the renderer skips; the first and third still draw.
    const std::string good1 = "1 0 0 rg 0 0 50 100 re f\n";
    const std::string good2 = "0 0 1 rg 50 0 50 100 re f\n";
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R 6 0 R] >>",
        pdftest::stream_obj("", good1),
        pdftest::stream_obj("/Filter /FlateDecode", "this is not deflate data"),
        pdftest::stream_obj("", good2),
    };
    pdfi::RenderStats stats;
    auto s = rtest::draw_pdf(pdftest::raw_pdf(objs), 1, &stats);
    ASSERT_TRUE(s);
    EXPECT_EQ(at(*s, 25, 50), 0xFFFF0000u);
    EXPECT_EQ(at(*s, 75, 50), 0xFF0000FFu);
}

TEST(RenderInterp, OptionalContentHidesMarkedSections)
{
    const std::string objs5 = "<< /Type /OCG /Name (off) >>";
    const std::string objs6 = "<< /Type /OCG /Name (on) >>";
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [5 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Properties << "
        "/Off 5 0 R /On 6 0 R /M 7 0 R >> >> >>",
        pdftest::stream_obj("", "/OC /Off BDC 1 0 0 rg 0 0 50 50 re f EMC "
                                "/OC /On BDC 0 0 1 rg 50 0 50 50 re f EMC "
                                "/OC /M BDC 0 1 0 rg 0 50 50 50 re f EMC "
                                "0 g 50 50 50 50 re f"),
        objs5,
        objs6,
        "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>",
    };
    pdfi::RenderStats stats;
    auto s = rtest::draw_pdf(pdftest::raw_pdf(objs), 1, &stats);
    EXPECT_EQ(at(*s, 25, 75), 0xFFFFFFFFu);  // hidden group
    EXPECT_EQ(at(*s, 75, 75), 0xFF0000FFu);  // visible group
    EXPECT_EQ(at(*s, 25, 25), 0xFFFFFFFFu);  // membership: not all on
    EXPECT_EQ(at(*s, 75, 25), 0xFF000000u);  // after the sections
    EXPECT_EQ(stats.oc_content_hidden, 2u);
}

}  // namespace

namespace {

TEST(RenderInterp, BlendModesCompositeImagesOntoThePage)
{
    // A gray image at 70 % over a white page and over a black stripe. A page
    // that blends is a group of its own: where the page itself is empty the
    // image shows over the paper whatever the mode; over the stripe the
    // mode's formula applies.
    const std::string image = pdftest::stream_obj(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
        std::string(4, '\x80'));
    struct Case {
        const char* mode;
        gfx::Color on_white;
        gfx::Color on_black;
    };
    const std::vector<Case> cases = {
        {"/Normal", 0xFFA6A6A6, 0xFF5A5A5A},     {"/Multiply", 0xFFA6A6A6, 0xFF000000},
        {"/Screen", 0xFFA6A6A6, 0xFF5A5A5A},     {"/Difference", 0xFFA6A6A6, 0xFF5A5A5A},
        {"/Darken", 0xFFA6A6A6, 0xFF000000},     {"/Lighten", 0xFFA6A6A6, 0xFF5A5A5A},
        {"/Hue", 0xFFA6A6A6, 0xFF000000},        {"/Luminosity", 0xFFA6A6A6, 0xFF5A5A5A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto s = rtest::draw_pdf(rtest::page_pdf(
            "0 g 0 0 50 100 re f q /G gs 100 0 0 100 0 0 cm /Im Do Q",
            "<< /XObject << /Im 5 0 R >> /ExtGState << /G << /BM " + std::string(c.mode) + " /ca 0.7 >> >> >>",
            {image}));
        EXPECT_TRUE(near(at(*s, 75, 50), c.on_white, 3)) << rtest::hex_color(at(*s, 75, 50));
        EXPECT_TRUE(near(at(*s, 25, 50), c.on_black, 3)) << rtest::hex_color(at(*s, 25, 50));
    }
}

}  // namespace
