// Hostile input: nesting and breadth blow-ups, oversized images, cycles and
// seeded mutations of a rich page all finish, within bounds, without a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "gfx/shader.h"
#include "pdf/render/interp.h"
#include "pdf/render/render_test_util.h"

namespace {

std::string hostile_form(const std::string& dict, const std::string& content)
{
    return pdftest::stream_obj("/Type /XObject /Subtype /Form " + dict, content);
}

// Runs page 0 with lowered budgets.
pdfi::RenderStats run_with(pdfm::Doc& doc, const pdfi::detail::RenderBudgets& budgets)
{
    auto s = gfx::Surface::MakeRaster(50, 50);
    pdfi::RenderOptions o;
    o.scale = 0.5f;
    pdfi::detail::Interp in(doc, s->getCanvas(), o);
    in.budgets = budgets;
    EXPECT_TRUE(in.prepare_page(doc.page_order[0]));
    in.run_page();
    return in.stats;
}

TEST(RenderHostile, DocumentNumbersBecomeIntsHeldToIntsRange)
{
    // Codes, sizes and flag words a file gives: any finite number, also NaN
    // where a reader computes one.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        int want;
    } cases[] = {{0, 0},
                 {3.9, 3},
                 {-3.9, -3},
                 {2147483646.5, 2147483646},
                 {-2147483648.0, std::numeric_limits<int>::min()},
                 {4e9, std::numeric_limits<int>::max()},
                 {1.11111e13, std::numeric_limits<int>::max()},
                 {-1e300, std::numeric_limits<int>::min()},
                 {inf, std::numeric_limits<int>::max()},
                 {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(pdfi::detail::int_in_range(c.v), c.want) << c.v;
}

TEST(RenderHostile, FormFanOutStopsAtTheOperatorBudget)
{
    // Each level invokes the ten forms of the next: 10^12 invocations
    // unbounded.
    auto doc = rtest::open(rtest::form_levels(12, 10, "", "0 g 0 0 1 1 re f"));
    pdfi::detail::RenderBudgets b;
    b.ops = 20000;
    pdfi::RenderStats st = run_with(*doc, b);
    EXPECT_LE(st.ops_executed, 20000u);
    EXPECT_GT(st.ops_over_budget, 0u);
}

TEST(RenderHostile, FormsDrawingEachOtherAreDrawnOncePerPath)
{
    // A form met again inside itself is not drawn again; forms drawn
    // several times side by side, or from several forms, are drawn each
    // time. The outline replay (no drawing, as the projection measures
    // text) draws as many as the render.
    const std::string square = "0 g 0 0 1 1 re f";
    const struct Case {
        const char* name;
        std::string pdf;
        uint64_t drawn;
    } cases[] = {
        {"a form drawing itself",
         rtest::page_pdf("/X Do", "<< /XObject << /X 5 0 R >> >>",
                         {hostile_form("/BBox [0 0 9 9] /Resources << /XObject << /X 5 0 R >> >>", "/X Do")}),
         1},
        {"two forms drawing each other",
         rtest::page_pdf("/X Do", "<< /XObject << /X 5 0 R >> >>",
                         {hostile_form("/BBox [0 0 9 9] /Resources << /XObject << /Y 6 0 R >> >>", "/Y Do"),
                          hostile_form("/BBox [0 0 9 9] /Resources << /XObject << /X 5 0 R >> >>", "/X Do")}),
         2},
        // 4 + 4 x 3 + 4 x 3 x 2 + 4 x 3 x 2 x 1, where millions were drawn
        // down to the depth limit.
        {"four forms drawing all four through the page's resources", rtest::form_web(4, square), 64},
        {"a form drawn twice, drawing another twice",
         rtest::page_pdf("/X Do /X Do", "<< /XObject << /X 5 0 R >> >>",
                         {hostile_form("/BBox [0 0 9 9] /Resources << /XObject << /Y 6 0 R >> >>", "/Y Do /Y Do"),
                          hostile_form("/BBox [0 0 9 9]", square)}),
         6},
        {"four levels of four forms", rtest::form_levels(4, 4, "", square), 4 + 16 + 64 + 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = rtest::open(c.pdf);
        pdfi::RenderStats st;
        rtest::draw(*doc, 1, {}, &st);
        EXPECT_EQ(st.forms_drawn, c.drawn);
        EXPECT_EQ(st.forms_over_budget, 0u);
        pdfi::OpReplayer* r = pdfi::make_op_replayer(*doc, 0);
        ASSERT_TRUE(pdfi::op_replayer_ready(r));
        pdfi::op_range_outline(r, 0, 1000);
        EXPECT_EQ(pdfi::op_replayer_stats(r).forms_drawn, c.drawn);
        pdfi::destroy_op_replayer(r);
    }
}

TEST(RenderHostile, FormsDrawingSeveralOthersStopAtTheFormBudget)
{
    // Twelve levels of four forms, each drawing the four of the next: no
    // cycle, but 4^12 forms at the last level. The render draws the forms
    // its budget allows, and no more.
    auto doc = rtest::open(rtest::form_levels(12, 4, "", "0 g 0 0 1 1 re f"));
    pdfi::detail::RenderBudgets b;
    b.forms = 5000;
    const pdfi::RenderStats st = run_with(*doc, b);
    EXPECT_EQ(st.forms_drawn, 5000u);
    EXPECT_GT(st.forms_over_budget, 0u);
    EXPECT_EQ(st.ops_over_budget, 0u);
    // The render's own budget: as many forms as no page draws.
    const pdfi::RenderStats all = run_with(*doc, pdfi::detail::RenderBudgets());
    EXPECT_EQ(all.forms_drawn, pdfi::detail::kMaxFormsPerRender);
    EXPECT_GT(all.forms_over_budget, 0u);
}

TEST(RenderHostile, PatternCellsPlayedBackCountInTheOperatorBudget)
{
    // A cell filling with its own pattern (found in the page's resources)
    // eight times nests to the depth limit; each level is played back for
    // every fill of the level above, and a tile of 1.5 pixels is drawn as a
    // block of several: the budget stops it, while a cell of the same fills
    // in grey draws.
    std::string fills;
    for (int i = 0; i < 8; ++i)
        fills += "0 0 3 3 re f ";
    pdfi::detail::RenderBudgets b;
    b.ops = 20000;
    const struct Case {
        const char* name;
        const char* paint;
        bool stopped;
    } cases[] = {
        {"nested in itself", "/Pattern cs /P scn ", true},
        {"plain", "0.5 g ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = rtest::open(rtest::page_pdf(
            "/Pattern cs /P scn 0 0 90 90 re f", "<< /Pattern << /P 5 0 R >> >>",
            {pdftest::stream_obj("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 3 3] /XStep 3 /YStep 3 "
                                 "/Resources << >>",
                                 c.paint + fills)}));
        const pdfi::RenderStats st = run_with(*doc, b);
        EXPECT_LE(st.ops_executed, b.ops);
        EXPECT_EQ(st.ops_over_budget > 0, c.stopped);
        if (!c.stopped) {
            EXPECT_EQ(st.patterns_drawn, 1u);
        }
    }
    // The page itself filling a plain cell of many fills, again and again,
    // draws whole: only a cell inside a cell is charged the raster's block.
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "0 0 3 3 re f ";
    std::string page;
    for (int i = 0; i < 10; ++i)
        page += "/Pattern cs /P scn 0 0 90 90 re f ";
    auto doc = rtest::open(rtest::page_pdf(
        page, "<< /Pattern << /P 5 0 R >> >>",
        {pdftest::stream_obj("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 3 3] /XStep 3 /YStep 3 "
                             "/Resources << >>",
                             "0.5 g " + many)}));
    const pdfi::RenderStats st = run_with(*doc, b);
    EXPECT_EQ(st.ops_over_budget, 0u);
    EXPECT_EQ(st.patterns_drawn, 10u);
}

TEST(RenderHostile, SoftMasksUsedAgainCountInTheAreaBudget)
{
    // A mask whose group sets the same mask eight times nests to the depth
    // limit: each level is recorded once, but every use plays its recording
    // back, the masks inside it too (thousands of rasterised masks). Each
    // use covers the whole 50 x 50 raster; the budget holds six and a half
    // (more than the five recordings). The same mask set twice on the page
    // fits.
    std::string nested;
    for (int i = 0; i < 8; ++i)
        nested += "q /M gs 0 g 0 0 100 100 re f Q ";
    const struct Case {
        const char* name;
        std::string page;
        std::string group;
        uint64_t applied;  // 0: stopped by the budget
    } cases[] = {
        {"nested in itself", "/M gs 0 g 0 0 100 100 re f", nested, 0},
        {"set twice", "q /M gs 0 g 0 0 100 100 re f Q q /M gs 0 g 0 0 50 50 re f Q", "0 g 0 0 100 100 re f", 2},
    };
    pdfi::detail::RenderBudgets b;
    b.smask_area = 2500 * 13 / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = rtest::open(rtest::page_pdf(
            c.page, "<< /ExtGState << /M 6 0 R >> >>",
            {hostile_form("/BBox [0 0 100 100] /Group << /S /Transparency >> /Resources << /ExtGState << /M 6 0 R >> >>",
                          c.group),
             "<< /SMask << /S /Alpha /G 5 0 R >> >>"}));
        const pdfi::RenderStats st = run_with(*doc, b);
        if (c.applied == 0) {
            EXPECT_GT(st.recordings_over_budget, 0u);
            EXPECT_LE(st.smask_gs_applied, 6u);
        } else {
            EXPECT_EQ(st.recordings_over_budget, 0u);
            EXPECT_EQ(st.smask_gs_applied, c.applied);
        }
    }
}

TEST(RenderHostile, SoftMasksNestedDeepAreRasterisedOnceEach)
{
    // Masks four deep, each group setting the next mask twice, the page the
    // first twice: each mask is recorded once and drawn under one matrix, so
    // its pixels are made once, however often the masks around it are played
    // back (hundreds of times when each replay made them again). The page
    // shows the innermost group's square through all of them.
    constexpr int kLevels = 4;
    const std::string twice = "q /M gs 0 g 0 0 100 100 re f Q q /M gs 0 g 0 0 60 60 re f Q";
    std::vector<std::string> objects;
    for (int k = 0; k < kLevels; ++k) {
        const std::string next = std::to_string(6 + 2 * (k + 1));
        objects.push_back(hostile_form(
            "/BBox [0 0 100 100] /Group << /S /Transparency >> /Resources << /ExtGState << /M " + next + " 0 R >> >>",
            k + 1 < kLevels ? twice : "0 g 20 20 40 40 re f"));
        objects.push_back("<< /SMask << /S /Alpha /G " + std::to_string(5 + 2 * k) + " 0 R >> >>");
    }
    auto doc = rtest::open(rtest::page_pdf(twice, "<< /ExtGState << /M 6 0 R >> >>", objects));
    const uint64_t before = gfx::pictureTileRasterCount();
    auto s = gfx::Surface::MakeRaster(50, 50);
    s->getCanvas()->clear(gfx::kColorWhite);
    pdfi::RenderOptions o;
    o.scale = 0.5f;
    pdfi::detail::Interp in(*doc, s->getCanvas(), o);
    ASSERT_TRUE(in.prepare_page(doc->page_order[0]));
    in.run_page();
    const uint64_t rasters = gfx::pictureTileRasterCount() - before;
    EXPECT_EQ(in.stats.recordings_over_budget, 0u);
    // Each use of a recording counts the masks it set: 2 + 4 + 8 + 16.
    EXPECT_EQ(in.stats.smask_gs_applied, (2u << kLevels) - 2);
    EXPECT_EQ(rasters, static_cast<uint64_t>(kLevels));
    EXPECT_TRUE(rtest::near(rtest::at(*s, 20, 30), gfx::kColorBlack));
    EXPECT_TRUE(rtest::near(rtest::at(*s, 5, 5), gfx::kColorWhite));
    EXPECT_TRUE(rtest::near(rtest::at(*s, 45, 45), gfx::kColorWhite));
}

TEST(RenderHostile, ImagesBeyondTheLimitsAreNotDecoded)
{
    // A claimed 100000 x 100000 image: refused from its dictionary.
    pdfi::RenderStats st;
    rtest::draw_pdf(rtest::page_pdf("q 100 0 0 100 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
                                    {pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 100000 /Height 100000 "
                                                         "/BitsPerComponent 8 /ColorSpace /DeviceGray",
                                                         "x")}),
                    1, &st);
    EXPECT_EQ(st.images_over_budget, 1u);
    EXPECT_EQ(st.images_drawn, 0u);
    // Within the pixel limit, but beyond the decoded bytes one render may
    // hold: the first images draw, the rest are counted.
    std::string content;
    for (int i = 0; i < 6; ++i)
        content += "q 10 0 0 10 " + std::to_string(i * 10) + " 0 cm /Im" + std::to_string(i) + " Do Q ";
    std::string res = "<< /XObject << ";
    std::vector<std::string> objs;
    for (int i = 0; i < 6; ++i) {
        res += "/Im" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
        objs.push_back(pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 100 /Height 100 "
                                           "/BitsPerComponent 8 /ColorSpace /DeviceGray",
                                           std::string(10000, '\x20')));
    }
    res += ">> >>";
    auto doc = rtest::open(rtest::page_pdf(content, res, objs));
    pdfi::detail::RenderBudgets b;
    b.image_bytes = 100 * 100 * 4 * 4;  // four images
    pdfi::RenderStats capped = run_with(*doc, b);
    EXPECT_EQ(capped.images_drawn, 4u);
    EXPECT_EQ(capped.images_over_budget, 2u);
}

TEST(RenderHostile, CyclesAndSelfReferencesEnd)
{
    struct Case {
        const char* name;
        std::string content;
        std::string resources;
        std::vector<std::string> objects;
    };
    const std::vector<Case> cases = {
        {"indexed space whose base is itself", "/C cs 0 sc 0 0 10 10 re f", "<< /ColorSpace << /C 5 0 R >> >>",
         {"[/Indexed 5 0 R 1 <000000FFFFFF>]"}},
        {"separation alternate cycle", "/C cs 1 sc 0 0 10 10 re f", "<< /ColorSpace << /C 5 0 R >> >>",
         {"[/Separation /X 5 0 R << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]"}},
        {"soft mask group painting its own mask", "/M gs 0 g 0 0 10 10 re f", "<< /ExtGState << /M 6 0 R >> >>",
         {hostile_form("/BBox [0 0 10 10] /Group << /S /Transparency >> /Resources << /ExtGState << /M 6 0 R >> >>",
               "/M gs 1 g 0 0 10 10 re f"),
          "<< /SMask << /S /Alpha /G 5 0 R >> >>"}},
        {"pattern cell filling with itself", "/Pattern cs /P scn 0 0 10 10 re f", "<< /Pattern << /P 5 0 R >> >>",
         {pdftest::stream_obj("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 "
                              "/Resources << /Pattern << /P 5 0 R >> >>",
                              "/Pattern cs /P scn 0 0 5 5 re f")}},
        {"a q without end", std::string(5000, 'q') + " 0 g 0 0 10 10 re f", "<< >>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfi::RenderStats st;
        auto s = rtest::draw_pdf(rtest::page_pdf(c.content, c.resources, c.objects), 1, &st);
        ASSERT_TRUE(s);
        EXPECT_GT(st.ops_executed, 0u);
    }
}

TEST(RenderHostile, SeededMutationsOfARichPageFinish)
{
    // A page with text, an image, a shading, a pattern, a form with a group,
    // a soft mask and an annotation; bytes of its objects changed at random.
    const std::string image = pdftest::stream_obj(
        "/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
        "/Filter /ASCIIHexDecode",
        "FF000000FF000000FFFFFFFF0000000FF00F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F>");
    rtest::PageSpec p;
    p.content = "q 1 0 0 rg BT /F 12 Tf 10 80 Td (Hello) Tj ET Q q 20 0 0 20 10 10 cm /Im Do Q /S sh "
                "/Pattern cs /P scn 40 40 20 20 re f /G gs /X Do";
    p.resources = "<< /Font << /F 5 0 R >> /XObject << /Im 6 0 R /X 7 0 R >> /Shading << /S 8 0 R >> /Pattern "
                  "<< /P 9 0 R >> /ExtGState << /G 10 0 R >> >>";
    p.objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                 image,
                 hostile_form("/BBox [0 0 100 100] /Group << /S /Transparency >>", "0 0 1 rg 60 60 30 30 re f"),
                 "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 "
                 "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /BBox [0 0 30 30] >>",
                 pdftest::stream_obj("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                                     "/Resources << >>",
                                     "0 1 0 rg 0 0 2 2 re f"),
                 "<< /SMask << /S /Luminosity /G 11 0 R >> /ca 0.8 >>",
                 hostile_form("/BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >>", "0.7 g 0 0 100 100 re f")};
    p.page_extra = "/Annots [12 0 R]";
    p.objects.push_back("<< /Type /Annot /Subtype /Square /Rect [5 5 95 95] /C [1 0 1] /IC [0 1 1] >>");
    const std::string base = rtest::page_pdf(p);
    // Mutate only the objects' bodies (after the header), keeping the file openable mostly.
    const size_t body_start = base.find("1 0 obj");
    const size_t body_end = base.rfind("xref");
    std::mt19937 rng(20240517);
    int drawn = 0;
    for (int round = 0; round < 120; ++round) {
        std::string m = base;
        const int changes = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < changes; ++k) {
            const size_t at = body_start + rng() % (body_end - body_start);
            static const char pool[] = "0123456789-.[]<>()/ \nqQfSBTJjEmlcv%*";
            m[at] = (rng() % 4 == 0) ? static_cast<char>(rng() % 256) : pool[rng() % (sizeof pool - 1)];
        }
        auto doc = std::make_unique<pdfm::Doc>();
        if (!pdfm::Doc::open(*doc, m, "").ok || doc->page_order.empty())
            continue;
        pdfi::RenderOptions o;
        o.draw_annotations = true;
        pdfi::RenderStats st;
        auto s = rtest::draw(*doc, 0.5, o, &st);
        if (s)
            ++drawn;
    }
    EXPECT_GT(drawn, 60);
}

}  // namespace
