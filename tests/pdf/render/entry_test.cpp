// The render entry points, the operator replayer and the render cache.
#include <gtest/gtest.h>

#include "gfx/picture.h"
#include "pdf/content/pdfc.h"
#include "pdf/render/render_cache.h"
#include "pdf/render/render_test_util.h"

namespace {

using rtest::at;

TEST(RenderEntry, InvalidPagesDrawNothingAndLeaveStatisticsAlone)
{
    auto doc = rtest::open(rtest::page_pdf("0 g 0 0 100 100 re f"));
    auto s = gfx::Surface::MakeRaster(10, 10);
    s->getCanvas()->clear(gfx::kColorWhite);
    pdfi::RenderStats st;
    st.ops_executed = 12345;
    for (int index : {-1, 1, 7}) {
        pdfi::render_page(*doc, index, s->getCanvas(), {}, &st);
        EXPECT_EQ(st.ops_executed, 12345u);
    }
    pdfi::render_page(*doc, 0, nullptr, {}, &st);
    EXPECT_EQ(st.ops_executed, 12345u);
    EXPECT_EQ(at(*s, 5, 5), 0xFFFFFFFFu);
    EXPECT_FALSE(pdfi::render_page_image(*doc, 1, {}));
}

TEST(RenderEntry, PageImageBoundsFollowTheScaleAndRotation)
{
    rtest::PageSpec p;
    p.content = "0 g 0 0 10 10 re f";
    p.width = 612;
    p.height = 792;
    auto doc = rtest::open(rtest::page_pdf(p));
    pdfi::RenderOptions o;
    o.scale = 2;
    gfx::PictureRef pic = pdfi::render_page_image(*doc, 0, o);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->cullRect(), gfx::Rect::WH(1224, 1584));
    p.page_extra = "/Rotate 90";
    auto turned = rtest::open(rtest::page_pdf(p));
    EXPECT_EQ(pdfi::render_page_image(*turned, 0, o)->cullRect(), gfx::Rect::WH(1584, 1224));
    // The crop box is what shows.
    p.page_extra = "/CropBox [100 100 400 500]";
    auto cropped = rtest::open(rtest::page_pdf(p));
    EXPECT_EQ(pdfi::render_page_image(*cropped, 0, o)->cullRect(), gfx::Rect::WH(600, 800));
}

TEST(RenderEntry, RotatedPagesShowTurnedClockwise)
{
    // A mark in the lower-left corner of an upright page shows in the top
    // left after a quarter turn.
    rtest::PageSpec p;
    p.content = "0 g 0 0 10 10 re f";
    p.width = 100;
    p.height = 50;
    p.page_extra = "/Rotate 90";
    auto s = rtest::draw_pdf(rtest::page_pdf(p));
    ASSERT_EQ(s->width(), 50);
    EXPECT_EQ(at(*s, 5, 5), 0xFF000000u);
    EXPECT_EQ(at(*s, 45, 95), 0xFFFFFFFFu);
}

TEST(RenderEntry, TheUserUnitScalesThePageAndEverythingOnIt)
{
    // A 40 x 30 page in units of 3 points is 120 x 90 points, its mark (the
    // upper-right quarter, turned with the page) three times as large.
    rtest::PageSpec p;
    p.content = "0 g 20 15 20 15 re f";
    p.width = 40;
    p.height = 30;
    struct Case {
        const char* extra;
        double w, h;
        int ink_x, ink_y, paper_x, paper_y;
    };
    const Case cases[] = {
        {"/UserUnit 3", 120, 90, 100, 20, 50, 60},
        {"/UserUnit 3 /Rotate 90", 90, 120, 70, 100, 20, 50},
        {"/UserUnit 1", 40, 30, 35, 5, 15, 25},
        // Not a usable unit: points.
        {"/UserUnit -2", 40, 30, 35, 5, 15, 25},
        {"/UserUnit /Big", 40, 30, 35, 5, 15, 25},
        {"/UserUnit 1e9", 40, 30, 35, 5, 15, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        p.page_extra = c.extra;
        auto doc = rtest::open(rtest::page_pdf(p));
        double w = 0, h = 0;
        ASSERT_TRUE(pdfi::page_display_size(*doc, doc->page_order[0], &w, &h));
        EXPECT_DOUBLE_EQ(w, c.w);
        EXPECT_DOUBLE_EQ(h, c.h);
        auto s = rtest::draw(*doc);
        ASSERT_TRUE(s);
        EXPECT_EQ(at(*s, c.ink_x, c.ink_y), 0xFF000000u);
        EXPECT_EQ(at(*s, c.paper_x, c.paper_y), 0xFFFFFFFFu);
        EXPECT_EQ(pdfi::render_page_image(*doc, 0, {})->cullRect(), gfx::Rect::WH(c.w, c.h));
    }
}

TEST(RenderEntry, OperatorRangesDrawUnderTheStateBeforeThem)
{
    // ops: 0 re 1 W 2 n 3 rg 4 cm | 5 re 6 f | 7 g 8 re 9 f
    auto doc = rtest::open(rtest::page_pdf("0 0 50 100 re W n 0 0 1 rg 1 0 0 1 10 0 cm "
                                           "0 0 100 100 re f 0 g 0 0 100 100 re f"));
    auto s = gfx::Surface::MakeRaster(100, 100);
    s->getCanvas()->clear(gfx::kColorWhite);
    pdfi::RenderStats st;
    pdfi::render_page_ops(*doc, 0, 5, 7, s->getCanvas(), {}, &st);
    EXPECT_EQ(at(*s, 5, 50), 0xFFFFFFFFu);   // left of the moved rectangle
    EXPECT_EQ(at(*s, 30, 50), 0xFF0000FFu);  // blue, inside the clip
    EXPECT_EQ(at(*s, 70, 50), 0xFFFFFFFFu);  // outside the clip, nothing black
    EXPECT_EQ(st.ops_executed, 7u);
    // The row form draws the same.
    auto t = gfx::Surface::MakeRaster(100, 100);
    t->getCanvas()->clear(gfx::kColorWhite);
    pdfi::draw_page_ops(*doc, doc->page_order[0], 5, 7, t->getCanvas(), {});
    EXPECT_EQ(at(*t, 30, 50), 0xFF0000FFu);
}

TEST(RenderEntry, AnOperatorRangeShowsThroughTheSoftMaskSetBeforeIt)
{
    // A luminosity mask of 50% gray set by the gs before the range (under a
    // moved matrix), then restored away after it: the range alone draws as
    // it does on the whole page, and an object after the Q is not masked.
    // ops: 0 q 1 cm 2 gs 3 cm 4 rg 5 re 6 f 7 Q 8 rg 9 re 10 f
    const std::string content =
        "q 1 0 0 1 10 0 cm /GS1 gs 1 0 0 1 -10 0 cm 0 1 0 rg 0 0 50 100 re f Q 1 0 0 rg 50 0 50 100 re f";
    const std::string resources = "<< /ExtGState << /GS1 << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>";
    const std::string group =
        pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 40 100] /Group << /S /Transparency >>",
                            "0.5 g 0 0 40 100 re f");
    auto doc = rtest::open(rtest::page_pdf(content, resources, {group}));
    auto whole = rtest::draw(*doc);
    auto part = gfx::Surface::MakeRaster(100, 100);
    part->getCanvas()->clear(gfx::kColorWhite);
    pdfi::draw_page_ops(*doc, doc->page_order[0], 5, 7, part->getCanvas(), {});
    for (int x : {5, 15, 30, 45}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(rtest::near(at(*part, x, 50), at(*whole, x, 50), 2))
            << rtest::hex_color(at(*part, x, 50)) << " " << rtest::hex_color(at(*whole, x, 50));
    }
    EXPECT_EQ(at(*part, 5, 50), 0xFFFFFFFFu);                            // outside the mask's box
    EXPECT_TRUE(rtest::near(at(*part, 30, 50), 0xFF80FF80u, 3));        // half green inside it
    auto after = gfx::Surface::MakeRaster(100, 100);
    after->getCanvas()->clear(gfx::kColorWhite);
    pdfi::draw_page_ops(*doc, doc->page_order[0], 9, 11, after->getCanvas(), {});
    EXPECT_EQ(at(*after, 75, 50), 0xFFFF0000u);
}

TEST(RenderEntry, AnOperatorRangeIsClippedByTextShownBeforeIt)
{
    // ops: 0 BT 1 Tf 2 Tr 3 Td 4 Tj 5 ET 6 rg 7 re 8 f
    const std::string content = "BT /F1 60 Tf 7 Tr 10 30 Td (IH) Tj ET 1 0 0 rg 0 0 100 100 re f";
    const std::string resources = "<< /Font << /F1 5 0 R >> >>";
    auto doc = rtest::open(rtest::page_pdf(content, resources, {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    auto whole = rtest::draw(*doc);
    auto part = gfx::Surface::MakeRaster(100, 100);
    part->getCanvas()->clear(gfx::kColorWhite);
    pdfi::draw_page_ops(*doc, doc->page_order[0], 7, 9, part->getCanvas(), {});
    int red = 0, same = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            red += at(*part, x, y) == 0xFFFF0000u;
            same += rtest::near(at(*part, x, y), at(*whole, x, y), 2);
        }
    EXPECT_GT(red, 300);     // the letters' inside
    EXPECT_LT(red, 5000);    // not the whole rectangle
    EXPECT_GT(same, 9900);
}

TEST(RenderEntry, ReplayerMovesForwardAndAnswersInDisplaySpace)
{
    auto doc = rtest::open(rtest::page_pdf("0 g 10 10 20 20 re f 1 0 0 1 50 0 cm 0 0 10 10 re f q Q q Q"));
    std::unique_ptr<pdfi::OpReplayer> r = pdfi::open_replayer(*doc, doc->page_order[0]);
    ASSERT_TRUE(r->usable());
    pdfi::ReplayResult a = pdfi::replay_range(*r, 1, 3);
    ASSERT_TRUE(a.usable);
    EXPECT_EQ(a.outline.bounds(), gfx::Rect::LTRB(10, 70, 30, 90));
    // The second rectangle is drawn after the cm.
    pdfi::ReplayResult b = pdfi::replay_range(*r, 4, 6);
    ASSERT_TRUE(b.usable);
    EXPECT_EQ(b.outline.bounds(), gfx::Rect::LTRB(50, 90, 60, 100));
    // Backwards, or an inverted range: nothing, and no reason.
    for (auto [first, end] : {std::pair{3, 6}, std::pair{8, 7}}) {
        pdfi::ReplayResult c = pdfi::replay_range(*r, first, end);
        EXPECT_FALSE(c.usable);
        EXPECT_TRUE(c.error.empty());
        EXPECT_TRUE(c.outline.isEmpty());
    }
    // An invalid row gives a replayer that is not usable.
    EXPECT_FALSE(pdfi::open_replayer(*doc, 9)->usable());
    pdfi::OpReplayer* none = pdfi::make_op_replayer(*doc, 3);
    EXPECT_FALSE(pdfi::op_replayer_ready(none));
    EXPECT_FALSE(pdfi::op_replayer_ready(nullptr));
    pdfi::destroy_op_replayer(none);

    // The editor measures in the page's own units: a user unit scales what is
    // drawn, never the outlines the replayer answers.
    rtest::PageSpec p;
    p.content = "0 g 20 15 20 15 re f";
    p.width = 40;
    p.height = 30;
    for (const char* extra : {"", "/UserUnit 3"}) {
        SCOPED_TRACE(extra);
        p.page_extra = extra;
        auto scaled = rtest::open(rtest::page_pdf(p));
        std::unique_ptr<pdfi::OpReplayer> u = pdfi::open_replayer(*scaled, scaled->page_order[0]);
        ASSERT_TRUE(u->usable());
        pdfi::ReplayResult d = pdfi::replay_range(*u, 1, 3);
        ASSERT_TRUE(d.usable);
        EXPECT_EQ(d.outline.bounds(), gfx::Rect::LTRB(20, 0, 40, 15));
    }
}

std::shared_ptr<const pdfc::ContentList> content_of(const std::string& text)
{
    return std::make_shared<const pdfc::ContentList>(pdfc::parse_bytes(text.data(), text.size()));
}

TEST(RenderCache, BudgetReplacementAndLeastRecentlyUsedEviction)
{
    using pdfi::detail::CacheKey;
    using pdfi::detail::RenderCache;
    RenderCache cache(10000);
    auto c = content_of("0 0 m 1 1 l S");
    const CacheKey a{2, 1, 0, {}}, b{2, 2, 0, {}}, d{2, 3, 0, {}};
    // Larger than the whole budget: never stored.
    cache.put_content(a, c, 20000);
    EXPECT_EQ(cache.size(), 0u);
    // The same key twice: one entry, the second cost.
    cache.put_content(a, c, 1000);
    cache.put_content(a, c, 3000);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.bytes_in_use(), 3000u + RenderCache::key_overhead(""));
    cache.put_content(b, c, 3000);
    // Touch a, so b is the least recently used when d needs room.
    std::shared_ptr<const pdfc::ContentList> out;
    EXPECT_TRUE(cache.find_content(a, out));
    EXPECT_EQ(out, c);
    cache.put_content(d, c, 4000);
    EXPECT_TRUE(cache.find_content(a, out));
    EXPECT_FALSE(cache.find_content(b, out));
    EXPECT_TRUE(cache.find_content(d, out));
    EXPECT_LE(cache.bytes_in_use(), cache.budget());
    // Key costs: inline up to 22 characters, else twice the capacity.
    EXPECT_EQ(RenderCache::key_overhead("short"), 228u);
    const std::string longer(40, 'x');
    EXPECT_EQ(RenderCache::key_overhead(longer), 182u + 2 * longer.capacity());
    // A content key holding another kind is a programming error.
    auto mask = std::make_shared<const pdfi::detail::CachedSoftMask>();
    cache.put(CacheKey{2, 9, 0, {}}, mask, 10);
    EXPECT_THROW(cache.find_content(CacheKey{2, 9, 0, {}}, out), std::logic_error);
}

TEST(RenderCache, FormsAreParsedOncePerDocument)
{
    const std::string form = pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f");
    auto doc = rtest::open(
        rtest::page_pdf("/X Do /X Do 1 0 0 1 20 0 cm /X Do", "<< /XObject << /X 5 0 R >> >>", {form}));
    pdfi::RenderStats first, second;
    rtest::draw(*doc, 1, {}, &first);
    rtest::draw(*doc, 1, {}, &second);
    EXPECT_EQ(first.forms_parsed, 1u);
    EXPECT_EQ(second.forms_parsed, 0u);
}

TEST(RenderCache, APageKeepsItsOwnEntriesAndCarriesOnlySomeOfTheEarlierPages)
{
    using pdfi::detail::CacheKey;
    using pdfi::detail::RenderCache;
    const uint64_t k = RenderCache::key_overhead("");
    RenderCache cache(100000);
    auto c = content_of("0 0 m 1 1 l S");
    std::shared_ptr<const pdfc::ContentList> out;
    const CacheKey a{2, 1, 0, {}}, b{2, 2, 0, {}}, d{2, 3, 0, {}}, e{2, 4, 0, {}};
    // Page 0 stores a and b (older first).
    cache.begin_page(0);
    cache.put_content(a, c, 3000);
    cache.put_content(b, c, 3000);
    EXPECT_EQ(cache.end_page(1000), 0u);  // its own entries stay, whatever the carry-over
    // Drawn again, page 0 still owns both.
    cache.begin_page(0);
    EXPECT_EQ(cache.end_page(1000), 0u);
    EXPECT_EQ(cache.size(), 2u);
    // Page 1 stores e; page 2 uses a again and stores d. Of what earlier
    // pages left, the most recent that fits the carry-over (e) stays; b,
    // older, does not fit beside it.
    cache.begin_page(1);
    cache.put_content(e, c, 2000);
    EXPECT_EQ(cache.end_page(100000), 0u);
    cache.begin_page(2);
    EXPECT_TRUE(cache.find_content(a, out));
    cache.put_content(d, c, 3000);
    EXPECT_EQ(cache.end_page(4000 + k), 3000 + k);
    EXPECT_TRUE(cache.find_content(a, out));
    EXPECT_FALSE(cache.find_content(b, out));
    EXPECT_TRUE(cache.find_content(d, out));
    EXPECT_TRUE(cache.find_content(e, out));
    EXPECT_EQ(cache.bytes_in_use(), 8000 + 3 * k);
    // With no carry-over, only the page's own entries stay.
    cache.begin_page(3);
    EXPECT_TRUE(cache.find_content(d, out));
    EXPECT_EQ(cache.end_page(0), 5000 + 2 * k);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(RenderCache, ImagesOfAnEarlierPageAreDroppedAfterTheNextPage)
{
    // Two pages, each with its own image; drawing page 2 leaves page 1's
    // decoded image only within the carry-over, which it exceeds.
    const std::string image = pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 2048 /Height 2048 "
                                                  "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                                                  std::string(2048 * 2048 * 2, '8') + ">");
    const std::string other = pdftest::replace_all(image, std::string(64, '8'), std::string(64, '4'));
    auto doc = rtest::open(pdftest::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << /XObject << /I 6 0 R >> >> >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << /XObject << /I 7 0 R >> >> >>",
         pdftest::stream_obj("", "q 200 0 0 200 0 0 cm /I Do Q"), image, other}));
    auto surface = gfx::Surface::MakeRaster(400, 400);
    pdfi::RenderOptions options;
    options.scale = 2;
    pdfi::render_page(*doc, 0, surface->getCanvas(), options);
    const uint64_t one = pdfi::detail::document_render_cache(*doc).bytes_in_use();
    EXPECT_GT(one, pdfi::detail::kRenderCacheCarryOver);
    pdfi::render_page(*doc, 1, surface->getCanvas(), options);
    EXPECT_LT(pdfi::detail::document_render_cache(*doc).bytes_in_use(), one + pdfi::detail::kRenderCacheCarryOver);
}

}  // namespace
