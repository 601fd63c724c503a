// Pages drawn with cached glyph masks against the same pages with every glyph
// filled as an outline: plain filled text takes the masks when the caller
// asks and stays within the text tolerance; turned, sheared, stroked and
// clipping text, Type 3 glyphs and text inside them draw exactly as outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "gfx/glyph_masks.h"
#include "gfx/picture.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/render/render_test_util.h"

namespace {

struct MaskRenderDiff {
    int max_channel = 0;
    double mean = 0;        // mean difference of a channel, in levels
    double far_share = 0;   // share of pixels with a channel more than 32 levels off
    double ink_ratio = 1;   // darkness of the masks' page over the outlines'
};

MaskRenderDiff mask_render_compare(gfx::Surface& outlines, gfx::Surface& masks)
{
    MaskRenderDiff d;
    double sum = 0, ink_a = 0, ink_b = 0, far = 0;
    const int w = std::min(outlines.width(), masks.width()), h = std::min(outlines.height(), masks.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t a = outlines.getPixel(x, y), b = masks.getPixel(x, y);
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int ca = int(a >> shift & 0xFF), cb = int(b >> shift & 0xFF);
                worst = std::max(worst, std::abs(ca - cb));
                sum += std::abs(ca - cb);
                ink_a += 255 - ca;
                ink_b += 255 - cb;
            }
            d.max_channel = std::max(d.max_channel, worst);
            far += worst > 32;
        }
    const double n = std::max(1.0, double(w) * h);
    d.mean = sum / (3 * n);
    d.far_share = far / n;
    d.ink_ratio = ink_a > 0 ? ink_b / ink_a : (ink_b > 0 ? 0 : 1);
    return d;
}

// The page drawn with masks and with outlines, and the masks the first made.
struct MaskRenderPair {
    std::unique_ptr<gfx::Surface> outlines, masks;
    uint64_t masks_made = 0;
};

MaskRenderPair mask_render_both(pdfm::Doc& doc, double scale, bool ask = true)
{
    MaskRenderPair p;
    pdfi::RenderOptions options;
    options.glyph_masks = ask;
    gfx::detail::clearGlyphMasks();
    const uint64_t before = gfx::detail::glyphMasksMade();
    p.masks = rtest::draw(doc, scale, options);
    p.masks_made = gfx::detail::glyphMasksMade() - before;
    gfx::detail::setGlyphMasksEnabled(false);
    p.outlines = rtest::draw(doc, scale, options);
    gfx::detail::setGlyphMasksEnabled(true);
    return p;
}

const std::string kMaskFontResources = "<< /Font << /F1 5 0 R /T3 6 0 R >> >>";

// Object 5 a standard font, 6 a Type 3 font: /a fills a box, /t shows "x"
// in the standard font inside its procedure.
std::vector<std::string> mask_render_fonts()
{
    return {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 7 0 R /t 8 0 R >> /Encoding << /Differences [97 /a 116 /t] >> /FirstChar 97 "
        "/LastChar 116 /Widths [600 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 600] "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        pdftest::stream_obj("", "600 0 d0 50 0 400 700 re f"),
        pdftest::stream_obj("", "600 0 d0 BT /F1 900 Tf 0 0 Td (x) Tj ET"),
    };
}

const char kMaskLines[] = "(Hamburgefonstiv quick brown fox) Tj 0 -14 Td (jumps over the lazy dog 0123) Tj";

}  // namespace

TEST(GlyphMaskRender, FixturePagesTakeTheRightRoad)
{
    struct Case {
        const char* name;
        std::string content;
        std::string page_extra;
        bool masks;  // drawn from masks (else exactly as outlines)
        bool ask = true;  // the caller asks for masks
    };
    const std::string lines = kMaskLines;
    const Case cases[] = {
        {"plain text", "0 g BT /F1 11 Tf 4 80 Td " + lines + " ET", "", true},
        {"plain text, masks not asked for", "0 g BT /F1 11 Tf 4 80 Td " + lines + " ET", "", false, false},
        {"coloured, scaled text", "0.2 0.4 0.8 rg BT /F1 9 Tf 140 Tz 4 80 Td " + lines + " ET", "", true},
        {"translucent text", "/G gs 0 g BT /F1 11 Tf 4 80 Td " + lines + " ET", "", true},
        {"turned text", "0 g BT /F1 11 Tf 0.94 0.34 -0.34 0.94 10 20 Tm " + lines + " ET", "", false},
        {"sheared text", "0 g BT /F1 11 Tf 1 0 0.3 1 4 80 Tm " + lines + " ET", "", false},
        {"turned page", "0 g BT /F1 11 Tf 4 80 Td " + lines + " ET", "/Rotate 90", false},
        {"fill and stroke", "0 g 1 0 0 RG 0.3 w BT /F1 11 Tf 2 Tr 4 80 Td " + lines + " ET", "", false},
        {"fill and clip", "0 g BT /F1 11 Tf 4 Tr 4 80 Td " + lines + " ET 1 0 0 rg 0 60 100 30 re f", "", false},
        {"clip only", "BT /F1 11 Tf 7 Tr 4 80 Td " + lines + " ET 0 0 1 rg 0 0 100 100 re f", "", false},
        {"Type 3 glyphs", "0 g BT /T3 12 Tf 4 80 Td (aaaaa) Tj ET", "", false},
        {"text in a Type 3 glyph", "0 g BT /T3 12 Tf 4 80 Td (ttttt) Tj ET", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rtest::PageSpec spec;
        spec.content = c.content;
        spec.resources = "<< /Font << /F1 5 0 R /T3 6 0 R >> /ExtGState << /G 9 0 R >> >>";
        spec.objects = mask_render_fonts();
        spec.objects.push_back("<< /Type /ExtGState /ca 0.5 >>");
        spec.width = 200;
        spec.page_extra = c.page_extra;
        auto doc = rtest::open(rtest::page_pdf(spec));
        for (double scale : {0.4, 1.0, 2.5}) {
            SCOPED_TRACE(scale);
            MaskRenderPair p = mask_render_both(*doc, scale, c.ask);
            ASSERT_TRUE(p.masks && p.outlines);
            const MaskRenderDiff d = mask_render_compare(*p.outlines, *p.masks);
            if (c.masks) {
                EXPECT_GT(p.masks_made, 0u);
                EXPECT_LT(d.mean, 1.0);
                EXPECT_LT(d.far_share, 0.01);
                EXPECT_NEAR(d.ink_ratio, 1, 0.03);
            } else {
                EXPECT_EQ(p.masks_made, 0u);
                EXPECT_EQ(d.max_channel, 0);
            }
        }
    }
}

// A page recorded and played back (as thumbnails and tiles are drawn) keeps
// its text cacheable.
TEST(GlyphMaskRender, RecordedPagesDrawFromMasks)
{
    rtest::PageSpec spec;
    spec.content = std::string("0 g BT /F1 11 Tf 4 80 Td ") + kMaskLines + " ET";
    spec.resources = kMaskFontResources;
    spec.objects = mask_render_fonts();
    auto doc = rtest::open(rtest::page_pdf(spec));
    pdfi::RenderOptions options;
    options.scale = 0.5f;
    options.glyph_masks = true;
    gfx::PictureRef picture = pdfi::render_page_image(*doc, doc->page_order[0], options);
    ASSERT_TRUE(picture);
    gfx::detail::clearGlyphMasks();
    const uint64_t before = gfx::detail::glyphMasksMade();
    auto played = gfx::Surface::MakeRaster(50, 50);
    played->getCanvas()->clear(gfx::kColorWhite);
    picture->playback(played->getCanvas());
    EXPECT_GT(gfx::detail::glyphMasksMade(), before);
    auto direct = rtest::draw(*doc, 0.5, options);
    EXPECT_LT(mask_render_compare(*direct, *played).mean, 0.01);
}

// Corpus pages at thumbnail and reading sizes: the masks' page is the
// outlines' page within the text tolerance.
TEST(GlyphMaskRender, CorpusPagesStayWithinTheTextTolerance)
{
    std::vector<pdftest::CorpusEntry> files = pdftest::read_corpus_manifest();
    if (files.empty())
        GTEST_SKIP() << "no PDF corpus beside the clone";
    int compared = 0, with_masks = 0;
    for (const pdftest::CorpusEntry& e : files) {
        if (e.features.find("font_") == std::string::npos || compared >= 16)
            continue;
        std::ifstream in(pdftest::corpus_dir() + e.file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() > (8u << 20))
            continue;
        auto doc = std::make_unique<pdfm::Doc>();
        if (!pdfm::Doc::open(*doc, bytes, e.password).ok || doc->page_order.empty())
            continue;
        SCOPED_TRACE(e.file);
        double w = 0, h = 0;
        if (!pdfi::page_display_size(*doc, doc->page_order[0], &w, &h) || w * h > 1e6)
            continue;
        ++compared;
        for (double scale : {256 / std::max(w, h), 1.0}) {
            SCOPED_TRACE(scale);
            MaskRenderPair p = mask_render_both(*doc, scale);
            ASSERT_TRUE(p.masks && p.outlines);
            with_masks += p.masks_made > 0;
            // An edge moved by up to an eighth of a pixel changes its pixel by
            // up to 32 levels; on a page of small text most pixels are edges.
            const MaskRenderDiff d = mask_render_compare(*p.outlines, *p.masks);
            EXPECT_LT(d.mean, 2.5);
            EXPECT_LT(d.far_share, 0.01);
            EXPECT_NEAR(d.ink_ratio, 1, 0.03);
        }
    }
    EXPECT_GE(compared, 8);
    EXPECT_GE(with_masks, compared);
}
