// Form XObjects, transparency groups, graphics-state dictionaries and soft
// masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

#include "pdf/render/render_test_util.h"

namespace {

using rtest::at;
using rtest::near;

std::string form(const std::string& dict, const std::string& content)
{
    return pdftest::stream_obj("/Type /XObject /Subtype /Form " + dict, content);
}

TEST(RenderForms, FormsInsideFormsStopAtACycleOrAfterThirteenLevels)
{
    // Each level draws a one-unit bar and moves one unit right, then draws
    // the next: a form drawing itself is drawn once (its bar alone), a chain
    // of distinct forms thirteen levels deep.
    const std::string bar = "0 0 1 100 re f 1 0 0 1 1 0 cm";
    const struct Case {
        const char* name;
        std::string pdf;
        int bars;
        uint64_t parsed;
    } cases[] = {
        {"a form drawing itself",
         rtest::page_pdf("0 g /X Do", "<< /XObject << /X 5 0 R >> >>",
                         {form("/BBox [0 0 100 100] /Resources << /XObject << /X 5 0 R >> >>", bar + " /X Do")}),
         1, 1},
        {"fifteen forms, each drawing the next", rtest::form_levels(15, 1, "", bar), 13, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfi::RenderStats st;
        auto s = rtest::draw_pdf(c.pdf, 1, &st);
        EXPECT_EQ(at(*s, c.bars - 1, 50), 0xFF000000u);
        EXPECT_EQ(at(*s, c.bars, 50), 0xFFFFFFFFu);
        EXPECT_EQ(st.nesting_limited, 1u);
        EXPECT_EQ(st.forms_drawn, static_cast<uint64_t>(c.bars));
        EXPECT_EQ(st.forms_parsed, c.parsed);
    }
}

TEST(RenderForms, ClipBoxMatrixAndGroups)
{
    struct Case {
        const char* name;
        std::string content;
        std::string form_dict;
        std::string form_content;
        int x, y;
        gfx::Color expect;
    };
    const std::string two = "0 0 1 rg 0 0 60 60 re f 40 40 60 60 re f";
    const std::vector<Case> cases = {
        {"a reversed box clips like the sorted one", "/X Do", "/BBox [10 10 0 0]", "0 g 0 0 100 100 re f", 5, 95,
         0xFF000000},
        {"outside the box nothing", "/X Do", "/BBox [10 10 0 0]", "0 g 0 0 100 100 re f", 15, 95, 0xFFFFFFFF},
        {"the matrix moves the form", "/X Do", "/BBox [0 0 10 10] /Matrix [1 0 0 1 50 0]",
         "0 g 0 0 10 10 re f", 55, 95, 0xFF000000},
        {"a bad matrix is ignored", "/X Do", "/BBox [0 0 10 10] /Matrix [1 0 0]", "0 g 0 0 10 10 re f", 5, 95,
         0xFF000000},
        // At 50 % a group composites once: the overlap looks like the rest ...
        {"group overlap", "/H gs /X Do", "/BBox [0 0 100 100] /Group << /S /Transparency >>", two, 50, 50,
         0xFF7F7FFF},
        {"group single", "/H gs /X Do", "/BBox [0 0 100 100] /Group << /S /Transparency >>", two, 20, 80,
         0xFF7F7FFF},
        // ... while without a group each object is drawn at 50 %.
        {"no group overlap", "/H gs /X Do", "/BBox [0 0 100 100]", two, 50, 50, 0xFF3F3FFF},
        // Optional content opened and left open inside a form ends with it.
        {"hidden section ends with the form", "/X Do 0 g 0 0 100 100 re f",
         "/BBox [0 0 100 100] /Resources << /Properties << /Off 6 0 R >> >>", "/OC /Off BDC", 50, 50,
         0xFF000000},
        // A soft mask set inside a form stops at its end.
        {"mask ends with the form", "/X Do 0 g 0 0 100 100 re f",
         "/BBox [0 0 100 100] /Resources << /ExtGState << /M << /SMask << /S /Alpha /G 7 0 R >> >> >> >>", "/M gs",
         50, 50, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects = {form(c.form_dict, c.form_content), "<< /Type /OCG /Name (off) >>",
                                            form("/BBox [0 0 1 1] /Group << /S /Transparency >>", "")};
        std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R] /D << /OFF "
                                        "[6 0 R] >> >> >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                                        "/Resources << /XObject << /X 5 0 R >> /ExtGState << /H << /ca 0.5 >> >> >> >>",
                                        pdftest::stream_obj("", c.content)};
        all.insert(all.end(), objects.begin(), objects.end());
        auto s = rtest::draw_pdf(pdftest::raw_pdf(all));
        EXPECT_TRUE(near(at(*s, c.x, c.y), c.expect, 2)) << rtest::hex_color(at(*s, c.x, c.y));
    }
}

// A page filling everything red under graphics state /M, with mask group
// object 5 (content `group`).
std::unique_ptr<gfx::Surface> masked(const std::string& smask, const std::string& group_dict,
                                     const std::string& group, const std::string& after = "",
                                     pdfi::RenderStats* st = nullptr)
{
    return rtest::draw_pdf(
        rtest::page_pdf("/M gs 1 0 0 rg 0 0 100 100 re f" + after,
                        "<< /ExtGState << /M << /SMask " + smask + " >> /N << /SMask /None >> >> >>",
                        {form(group_dict, group)}),
        1, st);
}

TEST(RenderForms, KnockoutGroupsLetEachObjectReplaceTheOnesBelow)
{
    // Red on the left, then blue at 50 % on the right, then a black strip at
    // the top with no opacity, which changes nothing. Probes: the overlap and
    // the top strip.
    const std::string content = "1 0 0 rg 0 0 60 100 re f /H gs 0 0 1 rg 40 0 60 100 re f /Z gs 0 g 0 80 100 20 re f";
    struct Case {
        const char* name;
        std::string group;
        gfx::Color overlap, top;
        uint64_t knockouts;
    };
    const std::vector<Case> cases = {
        // Knockout: the blue object alone over the page where it lies.
        {"knockout", "/Group << /S /Transparency /I true /K true >>", 0xFF7F7FFF, 0xFF7F7FFF, 1},
        // Not isolated: the same over the white page.
        {"not isolated", "/Group << /S /Transparency /K true >>", 0xFF7F7FFF, 0xFF7F7FFF, 1},
        // Otherwise blue mixes with the red below.
        {"plain group", "/Group << /S /Transparency >>", 0xFF7F007F, 0xFF7F007F, 0},
        {"no group", "", 0xFF7F007F, 0xFF7F007F, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfi::RenderStats st;
        auto s = rtest::draw_pdf(
            rtest::page_pdf("/X Do", "<< /XObject << /X 5 0 R >> >>",
                            {form("/BBox [0 0 100 100] " + c.group +
                                      " /Resources << /ExtGState << /H << /ca 0.5 >> /Z << /ca 0 >> >> >>",
                                  content)}),
            1, &st);
        EXPECT_TRUE(near(at(*s, 50, 50), c.overlap, 2)) << rtest::hex_color(at(*s, 50, 50));
        EXPECT_TRUE(near(at(*s, 50, 10), c.top, 2)) << rtest::hex_color(at(*s, 50, 10));
        EXPECT_TRUE(near(at(*s, 10, 50), 0xFFFF0000, 2)) << rtest::hex_color(at(*s, 10, 50));
        EXPECT_EQ(st.knockout_groups, c.knockouts);
    }
}

TEST(RenderForms, GroupsNestedInKnockoutGroupsCostWorkInProportionToTheirDepth)
{
    // Knockout groups each painting a square and then the next: each level
    // is an object of the one above, drawn once to take out what lies under
    // it and once over what remains. Inside the taking out only its shape
    // counts, so the levels below are drawn there once each, not taken out
    // again: the operators run grow with the square of the depth (13
    // levels), not twice a level.
    pdfi::RenderStats st;
    auto s = rtest::draw_pdf(
        rtest::form_levels(15, 1, "/Group << /S /Transparency /K true >>", "0 0 1 rg 0 0 50 50 re f"), 1, &st);
    EXPECT_LT(st.ops_executed, 2000u);
    EXPECT_GT(st.nesting_limited, 0u);
    EXPECT_EQ(at(*s, 25, 75), 0xFF0000FFu);
    EXPECT_EQ(at(*s, 75, 25), 0xFFFFFFFFu);
}

TEST(RenderForms, BlendModesInKnockoutGroupsMeetTheGroupsBackdrop)
{
    // Blue over the top half of the page; a knockout group draws red on the
    // left, then an object in a blend mode over the right. Each object of a
    // knockout group composites with the group's backdrop, not with the
    // objects before it: not isolated, that is the page (the red under it is
    // gone, the blue blends); isolated, nothing (the mode changes nothing).
    // Probes as mutool draws them: over red and blue, over blue, over red
    // and white, over red alone.
    const std::string image = pdftest::stream_obj(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
        std::string("\xff\xff\x00", 3));
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    struct Case {
        const char* name;
        std::string group, gs, object;
        gfx::Color red_blue, blue, red_white;
    };
    const std::string yellow = "1 1 0 rg 40 0 60 100 re f";
    const std::vector<Case> cases = {
        {"multiply", "/K true", "/BM /Multiply", yellow, 0xFF000000, 0xFF000000, 0xFFFFFF00},
        {"multiply at half opacity", "/K true", "/BM /Multiply /ca 0.5", yellow, 0xFF000080, 0xFF000080,
         0xFFFFFF80},
        // Over the blue band only (the readers leave the blank page out of
        // what blends: Screen over it would show otherwise).
        {"screen", "/K true", "/BM /Screen", "0 1 0 rg 40 50 60 50 re f", 0xFF00FFFF, 0xFF00FFFF, 0xFFFF0000},
        {"an image", "/K true", "/BM /Multiply", "q 60 0 0 100 40 0 cm /I Do Q", 0xFF000000, 0xFF000000,
         0xFFFFFF00},
        {"text", "/K true", "/BM /Multiply", "BT /F 100 Tf 40 10 Td 1 1 0 rg (I) Tj ET", 0xFF000000, 0xFF0000FF,
         0xFFFFFF00},
        {"isolated", "/I true /K true", "/BM /Multiply", yellow, 0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(rtest::page_pdf(
            "0 0 1 rg 0 50 100 50 re f /X Do", "<< /XObject << /X 5 0 R >> >>",
            {form("/BBox [0 0 100 100] /Group << /S /Transparency " + c.group + " >> /Resources << /ExtGState << /M << " +
                      c.gs + " >> >> /XObject << /I 6 0 R >> /Font << /F 7 0 R >> >>",
                  "1 0 0 rg 0 0 60 100 re f /M gs " + c.object),
             image, font}));
        EXPECT_TRUE(near(at(*s, 50, 25), c.red_blue, 3)) << rtest::hex_color(at(*s, 50, 25));
        EXPECT_TRUE(near(at(*s, 80, 25), c.blue, 3)) << rtest::hex_color(at(*s, 80, 25));
        EXPECT_TRUE(near(at(*s, 50, 75), c.red_white, 3)) << rtest::hex_color(at(*s, 50, 75));
        EXPECT_EQ(at(*s, 20, 25), 0xFFFF0000u) << rtest::hex_color(at(*s, 20, 25));
    }
}

TEST(RenderForms, BlendModesInsideIsolatedGroupsMeetOnlyTheGroup)
{
    // Blue page; a form fills yellow with Multiply. An isolated group's
    // backdrop is empty, so the yellow stays yellow; without /I it
    // multiplies with the blue below (black), and outside any group too.
    struct Case {
        const char* name;
        std::string group;
        gfx::Color expect;
    };
    const std::vector<Case> cases = {
        {"isolated", "/Group << /S /Transparency /I true >>", 0xFFFFFF00},
        {"isolated, moved", "/Group << /S /Transparency /I true >> /Matrix [1 0 0 1 10 0]", 0xFFFFFF00},
        {"not isolated", "/Group << /S /Transparency >>", 0xFF000000},
        {"no group", "", 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(rtest::page_pdf(
            "0 0 1 rg 0 0 100 100 re f /X Do", "<< /XObject << /X 5 0 R >> >>",
            {form("/BBox [0 0 80 100] " + c.group + " /Resources << /ExtGState << /M << /BM /Multiply >> >> >>",
                  "/M gs 1 1 0 rg 0 0 80 100 re f")}));
        EXPECT_TRUE(near(at(*s, 40, 50), c.expect, 2)) << rtest::hex_color(at(*s, 40, 50));
        EXPECT_EQ(at(*s, 95, 50), 0xFF0000FFu);
    }
}

TEST(RenderForms, IsolatedCmykGroupsBlendEachInk)
{
    // An isolated DeviceCMYK group: a backdrop of inks, then a source of other
    // inks in a blend mode over its middle. The modes work on each ink's
    // complement (the rule for subtractive spaces), so the middle shows the
    // inks worked out here as a plain fill of them shows them; blending the
    // display colours of the two gives others. The non-separable modes work
    // on the complements of cyan, magenta and yellow as on RGB, black from
    // the backdrop (from the source for Luminosity). An RGB group is left as
    // it was: the same page with /CS /DeviceRGB blends the display colours.
    const double cb[4] = {0.5, 0.2, 0, 0.1}, cs[4] = {0.1, 0.6, 0.3, 0.4};
    auto soft = [](double b, double s) {
        const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
        return s <= 0.5 ? b - (1 - 2 * s) * b * (1 - b) : b + (2 * s - 1) * (d - b);
    };
    auto hard = [](double b, double s) { return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1); };
    using Fn = std::function<double(double, double)>;
    struct Case {
        const char* mode;
        Fn f;  // separable: on complements
        int lum_from;  // non-separable Luminosity (1) or Color (2): on the CMY complements
    };
    const std::vector<Case> cases = {
        {"SoftLight", soft, 0},
        {"HardLight", hard, 0},
        {"Overlay", [&](double b, double s) { return hard(s, b); }, 0},
        {"Screen", [](double b, double s) { return b + s - b * s; }, 0},
        {"ColorDodge", [](double b, double s) { return b == 0 ? 0 : s >= 1 ? 1 : std::min(1.0, b / (1 - s)); }, 0},
        {"Difference", [](double b, double s) { return std::fabs(b - s); }, 0},
        {"Exclusion", [](double b, double s) { return b + s - 2 * b * s; }, 0},
        {"Luminosity", nullptr, 1},
        {"Color", nullptr, 2},
    };
    auto lum = [](const double* c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; };
    auto set_lum = [&](const double* c, double l, double* out) {
        const double d = l - lum(c);
        for (int i = 0; i < 3; ++i)
            out[i] = c[i] + d;
        const double L = lum(out), n = std::min({out[0], out[1], out[2]}), x = std::max({out[0], out[1], out[2]});
        for (int i = 0; i < 3; ++i) {
            if (n < 0)
                out[i] = L + (out[i] - L) * L / (L - n);
            if (x > 1)
                out[i] = L + (out[i] - L) * (1 - L) / (x - L);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        double b[4], s[4], r[4];
        for (int i = 0; i < 4; ++i)
            b[i] = 1 - cb[i], s[i] = 1 - cs[i];
        if (c.f) {
            for (int i = 0; i < 4; ++i)
                r[i] = c.f(b[i], s[i]);
        } else if (c.lum_from == 1) {
            set_lum(b, lum(s), r);
            r[3] = s[3];
        } else {
            set_lum(s, lum(b), r);
            r[3] = b[3];
        }
        char inks[96];
        std::snprintf(inks, sizeof inks, "%.4f %.4f %.4f %.4f k", 1 - r[0], 1 - r[1], 1 - r[2], 1 - r[3]);
        auto plain = rtest::draw_pdf(rtest::page_pdf(std::string(inks) + " 0 0 100 100 re f"));
        auto group_page = [&](const char* space) {
            char content[160];
            std::snprintf(content, sizeof content, "%g %g %g %g k 0 0 100 100 re f /G gs %g %g %g %g k 20 20 60 60 re f",
                          cb[0], cb[1], cb[2], cb[3], cs[0], cs[1], cs[2], cs[3]);
            return rtest::draw_pdf(rtest::page_pdf(
                "/X Do", "<< /XObject << /X 5 0 R >> >>",
                {form(std::string("/BBox [0 0 100 100] /Group << /S /Transparency /I true /CS ") + space +
                          " >> /Resources << /ExtGState << /G << /BM /" + c.mode + " /OPM 1 >> >> >>",
                      content)}));
        };
        auto cmyk = group_page("/DeviceCMYK");
        EXPECT_TRUE(near(at(*cmyk, 50, 50), at(*plain, 50, 50), 3))
            << rtest::hex_color(at(*cmyk, 50, 50)) << " against " << rtest::hex_color(at(*plain, 50, 50));
        auto rgb = group_page("/DeviceRGB");
        EXPECT_FALSE(near(at(*rgb, 50, 50), at(*plain, 50, 50), 6)) << rtest::hex_color(at(*rgb, 50, 50));
        // Outside the source the backdrop's inks are drawn as they are.
        EXPECT_EQ(at(*cmyk, 10, 10), at(*rgb, 10, 10));
    }
    // A glyph-run sink is offered the group's text once, in its own colour
    // (a group without a box, so that its text is not clipped).
    std::vector<std::vector<float>> runs;
    pdfi::RenderOptions o;
    o.glyph_run_sink = [&](const pdfi::GlyphRun& r) {
        runs.push_back({r.color[0], r.color[1], r.color[2]});
        return false;
    };
    auto doc = rtest::open(rtest::page_pdf(
        "/X Do", "<< /XObject << /X 5 0 R >> >>",
        {form("/Group << /S /Transparency /I true /CS /DeviceCMYK >> /Resources << /ExtGState "
              "<< /G << /BM /Screen >> >> /Font << /F 6 0 R >> >>",
              "0 0 1 rg BT /F 40 Tf 10 40 Td (AB) Tj ET /G gs 0 0 0 1 k 0 0 100 100 re f"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    rtest::draw(*doc, 1, o);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<float>{0, 0, 1}));
}

TEST(RenderForms, ObjectsUnderSoftMasksStillBlendWithTheBackdrop)
{
    // Grey page; red drawn in the blend mode of the graphics state that sets
    // a luminosity mask (left half white, right half 50% grey), or of one set
    // before it. Under the white half the red blends with the grey; under
    // the grey half the result lies halfway between the page and that blend.
    struct Case {
        const char* name;
        std::string gs, use;
        gfx::Color left, right;
    };
    const std::string mask = "/SMask << /S /Luminosity /G 5 0 R >>";
    const std::vector<Case> cases = {
        {"normal", "/A << " + mask + " >>", "/A gs", 0xFFFF0000, 0xFFC04040},
        {"multiply", "/A << /BM /Multiply " + mask + " >>", "/A gs", 0xFF800000, 0xFF804040},
        {"screen", "/A << /BM /Screen " + mask + " >>", "/A gs", 0xFFFF8080, 0xFFC08080},
        {"difference", "/A << /BM /Difference " + mask + " >>", "/A gs", 0xFF808080, 0xFF808080},
        {"mode set before", "/A << " + mask + " >> /B << /BM /Multiply >>", "/B gs /A gs", 0xFF800000, 0xFF804040},
        {"mode set after", "/A << " + mask + " >> /B << /BM /Multiply >>", "/A gs /B gs", 0xFF800000, 0xFF804040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(rtest::page_pdf(
            "0.5 g 0 0 100 100 re f q " + c.use + " 1 0 0 rg 0 0 100 100 re f Q", "<< /ExtGState << " + c.gs + " >> >>",
            {form("/BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >>",
                  "1 g 0 0 50 100 re f 0.5 g 50 0 50 100 re f")}));
        EXPECT_TRUE(near(at(*s, 25, 50), c.left, 3)) << rtest::hex_color(at(*s, 25, 50));
        EXPECT_TRUE(near(at(*s, 75, 50), c.right, 3)) << rtest::hex_color(at(*s, 75, 50));
    }
}

TEST(RenderForms, GroupsThatAreNotIsolatedBlendWithThePageAtAnyOpacity)
{
    // Grey page; a group whose content multiplies red over it, drawn at half
    // opacity, inside another group at half opacity, or under a white soft
    // mask. Not
    // isolated, the red meets the grey (dark red, halfway over the grey at
    // half opacity); isolated, it meets nothing (red, halfway).
    struct Case {
        const char* name;
        std::string group, use;
        gfx::Color expect;
    };
    const std::string plain = "/Group << /S /Transparency >>", isolated = "/Group << /S /Transparency /I true >>";
    const std::vector<Case> cases = {
        {"half opacity", plain, "/H gs /X Do", 0xFF804040},
        {"isolated, half opacity", isolated, "/H gs /X Do", 0xFFC04040},
        {"inside a group at half opacity", plain, "/H gs /O Do", 0xFF804040},
        {"under a soft mask", plain, "/S gs /X Do", 0xFF800000},
        {"isolated, under a soft mask", isolated, "/S gs /X Do", 0xFFFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(rtest::page_pdf(
            "0.5 g 0 0 100 100 re f q " + c.use + " Q",
            "<< /XObject << /X 5 0 R /O 6 0 R >> /ExtGState << /H << /ca 0.5 /CA 0.5 >> "
            "/S << /SMask << /S /Luminosity /G 7 0 R >> >> >> >>",
            {form("/BBox [0 0 100 100] " + c.group + " /Resources << /ExtGState << /M << /BM /Multiply >> >> >>",
                  "/M gs 1 0 0 rg 0 0 100 100 re f"),
             form("/BBox [0 0 100 100] " + plain + " /Resources << /XObject << /X 5 0 R >> >>", "/X Do"),
             form("/BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >>", "1 g 0 0 100 100 re f")}));
        EXPECT_TRUE(near(at(*s, 50, 50), c.expect, 3)) << rtest::hex_color(at(*s, 50, 50));
    }
}

TEST(RenderForms, GroupsInKnockoutGroupsTakeOutWhatIsUnderThem)
{
    // Blue page; the outer group draws red everywhere, then an inner group
    // of green on the right half at the opacity of /A. Probes: the right
    // half (under the inner group) and the left half (red alone).
    struct Case {
        const char* name;
        std::string outer, alpha;
        gfx::Color right;
    };
    const std::vector<Case> cases = {
        // At opacity 0 the inner group only clears: the page shows.
        {"isolated, opacity 0", "/Group << /S /Transparency /I true /K true >>", "0", 0xFF0000FF},
        {"not isolated, opacity 0", "/Group << /S /Transparency /K true >>", "0", 0xFF0000FF},
        // At half opacity, green over the page, none of the red.
        {"half opacity", "/Group << /S /Transparency /I true /K true >>", "0.5", 0xFF00807F},
        // Without knockout an invisible group changes nothing, a half one
        // mixes with the red.
        {"plain, opacity 0", "/Group << /S /Transparency /I true >>", "0", 0xFFFF0000},
        {"plain, half opacity", "/Group << /S /Transparency /I true >>", "0.5", 0xFF7F8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(rtest::page_pdf(
            "0 0 1 rg 0 0 100 100 re f /X Do", "<< /XObject << /X 5 0 R >> >>",
            {form("/BBox [0 0 100 100] " + c.outer + " /Resources << /ExtGState << /A << /ca " + c.alpha + " /CA " +
                      c.alpha + " >> >> /XObject << /Y 6 0 R >> >>",
                  "1 0 0 rg 0 0 100 100 re f /A gs /Y Do"),
             form("/BBox [0 0 100 100] /Group << /S /Transparency >>", "0 1 0 rg 50 0 50 100 re f")}));
        EXPECT_TRUE(near(at(*s, 75, 50), c.right, 2)) << rtest::hex_color(at(*s, 75, 50));
        EXPECT_TRUE(near(at(*s, 25, 50), 0xFFFF0000, 2)) << rtest::hex_color(at(*s, 25, 50));
    }
}

TEST(RenderSoftMasks, LuminosityAlphaBackdropAndNone)
{
    const std::string g = "/Group << /S /Transparency /CS /DeviceGray >>";
    // Luminosity: white box on the default black backdrop shows the fill
    // inside the box only.
    auto lum = masked("<< /S /Luminosity /G 5 0 R >>", "/BBox [0 0 50 100] " + g, "1 g 0 0 50 100 re f");
    EXPECT_EQ(at(*lum, 25, 50), 0xFFFF0000u);
    EXPECT_EQ(at(*lum, 75, 50), 0xFFFFFFFFu);
    // A white backdrop and an empty group: visible everywhere.
    auto white = masked("<< /S /Luminosity /G 5 0 R /BC [1] >>", "/BBox [0 0 50 100] " + g, "");
    EXPECT_EQ(at(*white, 75, 50), 0xFFFF0000u);
    // Half grey: half visible.
    auto half = masked("<< /S /Luminosity /G 5 0 R >>", "/BBox [0 0 100 100] " + g, "0.5 g 0 0 100 100 re f");
    EXPECT_TRUE(near(at(*half, 50, 50), 0xFFFF7F7F, 3)) << rtest::hex_color(at(*half, 50, 50));
    // Alpha of a fully transparent group hides everything.
    auto alpha = masked("<< /S /Alpha /G 5 0 R >>", "/BBox [0 0 100 100] " + g, "");
    EXPECT_EQ(at(*alpha, 50, 50), 0xFFFFFFFFu);
    // Alpha follows the group's shapes.
    auto shape = masked("<< /S /Alpha /G 5 0 R >>", "/BBox [0 0 100 100] " + g, "0 g 0 0 50 100 re f");
    EXPECT_TRUE(near(at(*shape, 25, 50), 0xFFFF0000, 2));
    EXPECT_EQ(at(*shape, 75, 50), 0xFFFFFFFFu);
    // The default backdrop is black in every group space, CMYK and
    // separations too (their zeros are no ink): nothing shows where the
    // group paints nothing, inside its box or out.
    for (const char* space : {"/DeviceCMYK", "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                                             "/C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>]"}) {
        SCOPED_TRACE(space);
        auto dflt = masked("<< /S /Luminosity /G 5 0 R >>",
                           std::string("/BBox [0 0 50 100] /Group << /S /Transparency /CS ") + space + " >>", "");
        EXPECT_EQ(at(*dflt, 25, 50), 0xFFFFFFFFu) << rtest::hex_color(at(*dflt, 25, 50));
        EXPECT_EQ(at(*dflt, 75, 50), 0xFFFFFFFFu) << rtest::hex_color(at(*dflt, 75, 50));
    }
    // A backdrop given in the group's space is read there: CMYK without ink
    // is white, so visible.
    auto cmyk = masked("<< /S /Luminosity /G 5 0 R /BC [0 0 0 0] >>",
                       "/BBox [0 0 50 100] /Group << /S /Transparency /CS /DeviceCMYK >>", "");
    EXPECT_TRUE(near(at(*cmyk, 75, 50), 0xFFFF0000, 2));
    // /SMask /None at the same level ends the mask for what follows.
    auto none = masked("<< /S /Alpha /G 5 0 R >>", "/BBox [0 0 100 100] " + g, "",
                       " /N gs 0 0 1 rg 0 0 100 50 re f");
    EXPECT_EQ(at(*none, 50, 75), 0xFF0000FFu);
    EXPECT_EQ(at(*none, 50, 25), 0xFFFFFFFFu);
}

TEST(RenderSoftMasks, BlackInkMakesALuminosityMaskHide)
{
    // A luminosity mask's group paints white, then CMYK ink on the left
    // half; the red page shows through by the ink's luminosity, which is
    // that of the gray the ink converts to (1 - min(1, 0.3 c + 0.59 m +
    // 0.11 y + k)): black ink, or full C, M and Y, hides what is masked, as
    // mutool draws it, not by the profile's rich black (a tenth showed).
    const std::string image = pdftest::stream_obj(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
        std::string("\x00\x00\x00\xff", 4));
    const std::string spot = "[/Separation /Black /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                             "/C1 [0 0 0 1] /N 1 >>]";
    struct Case {
        const char* name;
        std::string space, ink, backdrop;
        gfx::Color left, right;
    };
    const std::string cmyk = "/DeviceCMYK";
    const std::vector<Case> cases = {
        {"black ink", cmyk, "0 0 0 1 k 0 0 50 100 re f", "", 0xFFFFFFFF, 0xFFFF0000},
        {"black ink in an RGB group", "/DeviceRGB", "0 0 0 1 k 0 0 50 100 re f", "", 0xFFFFFFFF, 0xFFFF0000},
        {"full C, M and Y", cmyk, "1 1 1 0 k 0 0 50 100 re f", "", 0xFFFFFFFF, 0xFFFF0000},
        {"half black", cmyk, "0 0 0 0.5 k 0 0 50 100 re f", "", 0xFFFF8080, 0xFFFF0000},
        {"a black image", cmyk, "q 50 0 0 100 0 0 cm /I Do Q", "", 0xFFFFFFFF, 0xFFFF0000},
        {"a spot with a black alternate", cmyk, "/S cs 1 scn 0 0 50 100 re f", "", 0xFFFFFFFF, 0xFFFF0000},
        // A black backdrop hides outside what the group paints.
        {"a black backdrop", cmyk, "", " /BC [0 0 0 1]", 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string white = c.backdrop.empty() ? "1 g 0 0 100 100 re f " : "";
        auto s = rtest::draw_pdf(rtest::page_pdf(
            "/M gs 1 0 0 rg 0 0 100 100 re f",
            "<< /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R" + c.backdrop + " >> >> >> >>",
            {form("/BBox [0 0 100 100] /Group << /S /Transparency /CS " + c.space +
                      " >> /Resources << /XObject << /I 6 0 R >> /ColorSpace << /S " + spot + " >> >>",
                  white + c.ink),
             image}));
        EXPECT_TRUE(near(at(*s, 25, 50), c.left, 3)) << rtest::hex_color(at(*s, 25, 50));
        EXPECT_TRUE(near(at(*s, 75, 50), c.right, 3)) << rtest::hex_color(at(*s, 75, 50));
    }
    // The same image drawn on the page after a mask used it keeps its own
    // colours (the profile's black), whatever the decoded-image cache holds.
    auto page = rtest::draw_pdf(rtest::page_pdf(
        "q /M gs 1 0 0 rg 0 0 100 100 re f Q q 100 0 0 100 0 0 cm /I Do Q",
        "<< /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> >> /XObject << /I 6 0 R >> >>",
        {form("/BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceCMYK >> /Resources << /XObject << /I 6 0 R "
              ">> >>",
              "q 50 0 0 100 0 0 cm /I Do Q"),
         image}));
    auto alone = rtest::draw_pdf(rtest::page_pdf("q 100 0 0 100 0 0 cm /I Do Q", "<< /XObject << /I 5 0 R >> >>",
                                                 {image}));
    EXPECT_EQ(at(*page, 50, 50), at(*alone, 50, 50));
    EXPECT_NE(at(*alone, 50, 50), 0xFF000000u);
}

TEST(RenderSoftMasks, AGroupWhoseBoxReachesTwoToThe31DrawsNothingIntoItsMask)
{
    // The mask group paints the left half (white, or black for an alpha
    // mask and over a white backdrop). A box with a number of 2^31 or more,
    // or below -2^31, lies beyond what the readers hold in 32 bits: they take
    // the group as drawing nothing, so its mask is the backdrop alone; one
    // just inside draws.
    const std::string all = "-2147483648 -2147483648 2147483648 2147483648";
    struct Case {
        const char* name;
        std::string smask, box, ink;
        gfx::Color left, right;
    };
    const std::vector<Case> cases = {
        {"luminosity", "/S /Luminosity", all, "1 g", 0xFFFFFFFF, 0xFFFFFFFF},
        {"alpha", "/S /Alpha", all, "0 g", 0xFFFFFFFF, 0xFFFFFFFF},
        {"white backdrop", "/S /Luminosity /BC [1]", all, "0 g", 0xFFFF0000, 0xFFFF0000},
        {"one side", "/S /Luminosity", "0 0 2147483648 100", "1 g", 0xFFFFFFFF, 0xFFFFFFFF},
        {"below", "/S /Luminosity", "0 -2147483649 100 100", "1 g", 0xFFFFFFFF, 0xFFFFFFFF},
        {"just inside", "/S /Luminosity", "-2147483648 -2147483648 2147483647 2147483647", "1 g", 0xFFFF0000,
         0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = masked("<< " + c.smask + " /G 5 0 R >>",
                        "/BBox [" + c.box + "] /Group << /S /Transparency /CS /DeviceGray >>",
                        c.ink + " 0 0 50 100 re f");
        EXPECT_EQ(at(*s, 25, 50), c.left) << rtest::hex_color(at(*s, 25, 50));
        EXPECT_EQ(at(*s, 75, 50), c.right) << rtest::hex_color(at(*s, 75, 50));
    }
}

TEST(RenderSoftMasks, AMaskSetInAStateReplacesTheOuterOneUntilTheStateIsRestored)
{
    // /M shows the left half (x under 50), /T the top half (y above 50);
    // /N sets no mask. The soft mask is a parameter of the graphics state:
    // set inside a q (to /None or to another mask) it holds for what follows
    // there, and Q gives back the outer one. A form without a group runs in
    // the state as it goes on; a transparency group is one object, drawn
    // under the mask in force where it is painted. Probes as mutool and
    // pdftoppm draw them (y down).
    const std::string res = "<< /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> "
                            "/T << /SMask << /S /Luminosity /G 6 0 R >> >> /N << /SMask /None >> >> "
                            "/XObject << /F 7 0 R /G 8 0 R >> >>";
    const std::string gray = "/BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >>";
    const std::vector<std::string> objects = {
        form(gray, "1 g 0 0 50 100 re f"), form(gray, "1 g 0 50 100 50 re f"),
        form("/BBox [0 0 100 100] /Resources " + res, "/N gs 0 1 0 rg 0 0 100 30 re f"),
        form("/BBox [0 0 100 100] /Group << /S /Transparency >> /Resources " + res, "/N gs 0 1 0 rg 0 0 100 30 re f")};
    constexpr gfx::Color red = 0xFFFF0000, blue = 0xFF0000FF, green = 0xFF00FF00, white = 0xFFFFFFFF;
    struct Probe {
        int x, y;
        gfx::Color expect;
    };
    struct Case {
        const char* name;
        std::string content;
        std::vector<Probe> probes;
    };
    const std::vector<Case> cases = {
        {"none in a q", "/M gs q /N gs 0 0 1 rg 0 0 100 50 re f Q 1 0 0 rg 0 50 100 50 re f",
         {{25, 25, red}, {75, 25, white}, {25, 75, blue}, {75, 75, blue}}},
        {"none in a q under clips set before and after the mask",
         "0 0 100 90 re W n /M gs 0 0 100 80 re W n q 0 0 100 50 re W n /N gs 0 0 1 rg 0 0 100 100 re f Q "
         "1 0 0 rg 0 40 100 60 re f",
         {{25, 10, white}, {25, 30, red}, {75, 30, white}, {25, 55, red}, {75, 55, blue}, {75, 75, blue}}},
        {"none two states deep, then one state back",
         "/M gs q q /N gs 0 0 1 rg 0 0 100 50 re f Q 0 1 0 rg 0 0 100 20 re f Q 1 0 0 rg 0 50 100 50 re f",
         {{25, 25, red}, {75, 25, white}, {25, 75, blue}, {75, 75, blue}, {25, 90, green}, {75, 90, blue}}},
        {"none in a form", "/M gs /F Do 1 0 0 rg 0 50 100 50 re f",
         {{25, 80, green}, {75, 80, green}, {25, 25, red}, {75, 25, white}, {75, 60, white}}},
        {"none in a transparency group", "/M gs /G Do", {{25, 80, green}, {75, 80, white}}},
        {"another mask in a q", "/M gs q /T gs 1 0 0 rg 0 0 100 100 re f Q 0 0 1 rg 0 0 100 30 re f",
         {{25, 25, red}, {75, 25, red}, {25, 60, white}, {75, 60, white}, {25, 90, blue}, {75, 90, white}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(rtest::page_pdf(c.content, res, objects));
        for (const Probe& p : c.probes)
            EXPECT_EQ(at(*s, p.x, p.y), p.expect) << p.x << "," << p.y << " " << rtest::hex_color(at(*s, p.x, p.y));
    }
    // Drawn alone after a prefix run without drawing (as an object's picture
    // is): the fill inside the q shows unmasked, the one after Q masked.
    auto doc = rtest::open(rtest::page_pdf(cases[0].content, res, objects));
    for (const auto& [first, end, right] : {std::tuple{3, 6, blue}, std::tuple{7, 10, white}}) {
        auto s = gfx::Surface::MakeRaster(100, 100);
        s->getCanvas()->clear(gfx::kColorWhite);
        pdfi::render_page_ops(*doc, 0, first, end, s->getCanvas(), {});
        EXPECT_EQ(at(*s, 75, first == 3 ? 75 : 25), right) << first;
        EXPECT_NE(at(*s, 25, first == 3 ? 75 : 25), white) << first;
    }
}

TEST(RenderSoftMasks, ImagesWithSoftMasksOfTheirOwnLeaveTheGraphicsStatesMaskOut)
{
    // The graphics state's mask shows the lower left only (x under 50, y
    // under 70). A blue image over the top band, then a green fill over the
    // bottom band: an image with a soft mask of its own is drawn through
    // that mask alone, across the page; one without is cut by the state's
    // mask, and so is what follows either (the state's mask goes on after
    // the image, where it was). Drawn at twice the size.
    const std::string mask = form("/BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceRGB >>",
                                  "1 g 0 0 50 70 re f");
    const std::string own = pdftest::stream_obj(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask 8 0 R",
        std::string("\x00\x00\xff", 3));
    const std::string plain = pdftest::stream_obj(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
        std::string("\x00\x00\xff", 3));
    const std::string alpha = pdftest::stream_obj(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "\xff");
    const std::string res = "<< /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R >> >> >> "
                            "/XObject << /I 6 0 R /J 7 0 R >> >>";
    struct Case {
        const char* name;
        std::string content;
        bool image_right;  // the image shows on the right half
    };
    const std::vector<Case> cases = {
        {"own mask, in a q", "/M gs q 100 0 0 40 0 60 cm /I Do Q 0 1 0 rg 0 0 100 30 re f", true},
        {"own mask, no q", "/M gs 100 0 0 40 0 60 cm /I Do 0.01 0 0 0.025 0 -1.5 cm 0 1 0 rg 0 0 100 30 re f",
         true},
        {"no mask of its own", "/M gs q 100 0 0 40 0 60 cm /J Do Q 0 1 0 rg 0 0 100 30 re f", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(rtest::page_pdf(c.content, res, {mask, own, plain, alpha}), 2);
        EXPECT_EQ(at(*s, 50, 40), c.image_right ? 0xFF0000FFu : 0xFFFFFFFFu) << rtest::hex_color(at(*s, 50, 40));
        EXPECT_EQ(at(*s, 150, 40), c.image_right ? 0xFF0000FFu : 0xFFFFFFFFu) << rtest::hex_color(at(*s, 150, 40));
        EXPECT_EQ(at(*s, 50, 170), 0xFF00FF00u) << rtest::hex_color(at(*s, 50, 170));
        EXPECT_EQ(at(*s, 150, 170), 0xFFFFFFFFu) << rtest::hex_color(at(*s, 150, 170));
    }
}

TEST(RenderSoftMasks, NestedMasksStopAtTheirDepth)
{
    // The mask group itself sets the same mask: recordings nest five deep,
    // the sixth is refused, and the page still draws.
    pdfi::RenderStats st;
    auto s = rtest::draw_pdf(
        rtest::page_pdf("/M gs 1 0 0 rg 0 0 100 100 re f",
                        "<< /ExtGState << /M 6 0 R >> >>",
                        {form("/BBox [0 0 100 100] /Group << /S /Transparency >> /Resources << /ExtGState << /M 6 0 R "
                              ">> >>",
                              "/M gs 1 g 0 0 100 100 re f"),
                         "<< /SMask << /S /Luminosity /G 5 0 R >> >>"}),
        1, &st);
    EXPECT_EQ(st.smask_groups_recorded, 5u);
    EXPECT_GE(st.smask_gs_skipped, 1u);
    EXPECT_EQ(at(*s, 50, 50), 0xFFFF0000u);
}

TEST(RenderGraphicsState, DictionaryValues)
{
    struct Case {
        const char* name;
        std::string gs;
        std::string content;
        int x, y;
        gfx::Color expect;
    };
    const std::vector<Case> cases = {
        {"stroke alpha clamps to 1", "<< /CA 1.5 >>", "0 G 20 w 0 50 m 100 50 l S", 50, 50, 0xFF000000},
        {"fill alpha clamps to 0", "<< /ca -1 >>", "0 g 0 0 100 100 re f", 50, 50, 0xFFFFFFFF},
        {"dash from /D", "<< /D [[10 10] 0] >>", "0 G 20 w 0 50 m 100 50 l S", 15, 50, 0xFFFFFFFF},
        {"a /D of three items is ignored", "<< /D [[10 10] 0 1] >>", "0 G 20 w 0 50 m 100 50 l S", 15, 50,
         0xFF000000},
        {"line width", "<< /LW 40 >>", "0 G 0 50 m 100 50 l S", 50, 35, 0xFF000000},
        {"blend mode from an array", "<< /BM [/Multiply /Screen] >>",
         "1 0 0 rg 0 0 100 100 re f 0 0 1 rg 0 0 100 100 re f", 50, 50, 0xFF000000},
        {"unknown blend mode is normal", "<< /BM /Fancy >>",
         "1 0 0 rg 0 0 100 100 re f 0 0 1 rg 0 0 100 100 re f", 50, 50, 0xFF0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = rtest::draw_pdf(rtest::page_pdf("/G gs " + c.content, "<< /ExtGState << /G " + c.gs + " >> >>"));
        EXPECT_TRUE(near(at(*s, c.x, c.y), c.expect, 2)) << rtest::hex_color(at(*s, c.x, c.y));
    }
}

}  // namespace
