// One page with a filled path, a clipped path, a line of Helvetica text, an
// image, a form drawn twice, a soft-masked group, a /Square without an
// appearance and a highlight: what each becomes in the projected scene, and
// that every baked picture is what the renderer draws of that object.
#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "gfx/canvas.h"
#include "gfx/surface.h"
#include "pdf/edit/page.h"
#include "pdf/project/display.h"
#include "pdf/project/object_raster.h"
#include "pdf/project/projector.h"
#include "pdf/project/fixture_page.h"
#include "pdf/project/project_test_util.h"
#include "pdf/render/render.h"

namespace {

using projtest::attr;
using projtest::lines_of;

struct Px {
    int differing = 0;
    int opaque = 0;  // pixels not transparent
};

// The object raster against the renderer drawing the same range (or
// annotation) on a whole page at the same scale.
Px compare_with_renderer(pdfm::Doc& doc, const std::string& key, double scale, const pdfc::Segmentation& seg)
{
    Px px;
    gfx::ImageRef raster = pdfp::render_object_image(doc, 7, key, scale);
    EXPECT_TRUE(raster) << key;
    if (!raster)
        return px;
    auto page = gfx::Surface::MakeRaster(static_cast<int>(300 * scale), static_cast<int>(200 * scale));
    page->getCanvas()->clear(gfx::kColorTransparent);
    pdfi::RenderOptions options;
    options.scale = static_cast<float>(scale);
    const std::string local = key.substr(key.find('/') + 1);
    double x = 0, y = 0;
    if (local[0] == 'a') {
        options.draw_annotations = true;
        const int index = std::stoi(local.substr(1));
        pdfi::draw_annotation_at(doc, 0, index, page->getCanvas(), options);
        auto rect = pdfp::annotation_display_rect(doc, 0, index, pdfm::page_display_matrix(doc, 0), 300, 200);
        x = rect->x, y = rect->y;
    } else {
        const pdfc::CObj& o = seg.objects[static_cast<size_t>(std::stoi(local))];
        pdfi::draw_page_ops(doc, 0, o.first, o.end, page->getCanvas(), options);
        auto rect = pdfp::object_display_rect(seg, std::stoi(local), pdfm::page_display_matrix(doc, 0), std::nullopt,
                                              300, 200);
        x = rect->x, y = rect->y;
    }
    gfx::PixmapView pm;
    EXPECT_TRUE(raster->peekPixels(&pm));
    const int ox = static_cast<int>(x * scale), oy = static_cast<int>(y * scale);
    for (int j = 0; j < raster->height(); ++j)
        for (int i = 0; i < raster->width(); ++i) {
            const uint32_t a = pm.row(j)[i];
            const uint32_t b = page->getPixel(ox + i, oy + j);
            px.opaque += (a >> 24) != 0;
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) {
                    ++px.differing;
                    break;
                }
        }
    return px;
}

}  // namespace

TEST(ProjectionFixture, EachObjectBecomesWhatItMustBe)
{
    auto doc = projtest::open(projtest::fixture_pdf());
    pdfw::set_live_text(true);
    const std::vector<pdfp::PageBand> layout = pdfp::layout_pages(*doc, 0, 0);
    pdfp::Projector projector(*doc, 7, 0, 0);
    std::string text;
    projector.project_page(layout[0], text, true);
    const std::string defs = projector.clip_definitions();

    // The filled path: live, with the content's own numbers.
    std::vector<std::string> paths, texts;
    for (const std::string& l : lines_of(text, "    <path"))
        (attr(l, "data-pdf-kind") == "Text" ? texts : paths).push_back(l);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(attr(paths[0], "d"), "M 10 20 L 40 20 L 40 60 L 10 60 Z");
    EXPECT_EQ(attr(paths[0], "transform"), "matrix(1 0 0 -1 0 200)");
    EXPECT_EQ(attr(paths[0], "fill"), "#ff0000");
    EXPECT_EQ(attr(paths[0], "data-vxm-nid"), "pdf:" + attr(paths[0], "data-pdf-oid"));
    // The clipped path: one clip group and one clip path.
    EXPECT_EQ(lines_of(text, "    <g class=\"vxm-pdf-clip\"").size(), 1u);
    EXPECT_EQ(lines_of(defs, "  <clipPath").size(), 1u);
    EXPECT_NE(defs.find("d=\"M 50 20 L 90 20 L 90 60 L 50 60 Z\""), std::string::npos);
    EXPECT_EQ(attr(paths[1], "fill"), "#0000ff");
    // The text: its outline (live text needs the text layer's runs).
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(attr(texts[0], "d").substr(0, 2), "M ");
    EXPECT_TRUE(projector.live_text_records().begin()->second.has_bounds);
    EXPECT_NEAR(projector.live_text_records().begin()->second.bounds[3], 50, 1);  // the baseline, y down
    EXPECT_EQ(attr(texts[0], "transform"), "<none>");
    ASSERT_EQ(projector.live_text_records().size(), 1u);
    EXPECT_EQ(projector.live_text_records().begin()->second.refusal, "live-no-text-object");

    // Baked: the image, the form at both uses, the soft-masked fill.
    std::map<std::string, std::string> reasons(projector.baked().begin(), projector.baked().end());
    const auto objects = lines_of(text, "    <g class=\"vxm-pdf-baked\"");
    std::vector<std::string> kinds;
    for (const std::string& l : objects)
        kinds.push_back(attr(l, "data-pdf-kind"));
    EXPECT_EQ(kinds, (std::vector<std::string>{"ImageXObject", "FormRef", "FormRef", "Path", "Annot", "Annot"}));
    std::vector<std::string> why;
    for (const auto& [key, reason] : projector.baked())
        why.push_back(reason);
    EXPECT_EQ(why, (std::vector<std::string>{"image", "form-multi-use", "form-multi-use", "soft-mask"}));
    // Two baked annotations; only the highlight multiplies.
    EXPECT_EQ(attr(objects[4], "style"), "<none>");
    EXPECT_EQ(attr(objects[5], "style"), "mix-blend-mode: multiply;");

    // Every baked picture is the renderer's drawing of that object.
    const pdfc::Segmentation seg = pdfw::segment_page(*doc, 0);
    for (const std::string& l : objects) {
        const std::string key = attr(l, "data-pdf-oid");
        SCOPED_TRACE(key);
        const Px px = compare_with_renderer(*doc, key, 2, seg);
        EXPECT_EQ(px.differing, 0);
        EXPECT_GT(px.opaque, 0);
    }
}
