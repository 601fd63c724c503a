// World, display and user space of pages, glyph boxes and the distances of
// the pointer's hit tests.
#include <gtest/gtest.h>

#include <cmath>

#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_page_geometry.h"
#include "pdf/core/doc.h"
#include "pdf/text/glyph_table.h"

TEST(PdfModelGeometry, PointsAndRectanglesMoveBetweenWorldAndPage)
{
    // Page 0 upright, page 1 turned by 90 degrees, both 200 x 100 in user space.
    auto model = modeltest::open(projtest::pages_pdf(
        {projtest::sized(200, 100), projtest::sized(200, 100, "/Rotate 90")}));
    ASSERT_EQ(model->bands().size(), 2u);
    model->vxm_withDoc([&](pdfm::Doc&) {
        const auto& bands = model->bands();
        pdfp::LayoutRect world, local;
        int64_t band = -1;
        // A user rectangle on the turned page swaps its sides and stays normalised.
        ASSERT_TRUE(model->vxm_pageRectToWorldLocked(bands[1].page_id, {50, 30, 10, 20}, &world, &local, &band));
        EXPECT_EQ(band, 1);
        EXPECT_DOUBLE_EQ(local.width, 10);
        EXPECT_DOUBLE_EQ(local.height, 40);
        EXPECT_DOUBLE_EQ(world.x, local.x + bands[1].page.x);
        EXPECT_DOUBLE_EQ(world.y, local.y + bands[1].page.y);
        ASSERT_TRUE(model->vxm_pageRectToWorldLocked(bands[0].page_id, {10, 20, 50, 30}, &world, nullptr, nullptr));
        EXPECT_DOUBLE_EQ(world.width, 40);
        EXPECT_DOUBLE_EQ(world.height, 10);
        // Top-left of the upright page's display is user (0, 100).
        EXPECT_DOUBLE_EQ(world.x, bands[0].page.x + 10);
        EXPECT_DOUBLE_EQ(world.y, bands[0].page.y + 70);
        // A page no band shows writes nothing.
        pdfp::LayoutRect untouched{1, 2, 3, 4};
        EXPECT_FALSE(model->vxm_pageRectToWorldLocked(7, {0, 0, 1, 1}, &untouched, nullptr, nullptr));
        EXPECT_DOUBLE_EQ(untouched.x, 1);

        // World points back to user space on both pages.
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(model->vxm_pageRectToWorldLocked(bands[i].page_id, {30, 40, 30, 40}, &world, nullptr, nullptr));
            int32_t page = -5;
            double px = 0, py = 0;
            ASSERT_TRUE(model->vxm_worldToPageLocked(world.x, world.y, &page, &px, &py));
            EXPECT_EQ(page, bands[i].page_id);
            EXPECT_NEAR(px, 30, 1e-9);
            EXPECT_NEAR(py, 40, 1e-9);
        }
        // The right and bottom edges belong to the band; past them nothing does.
        const pdfp::LayoutRect cell = bands[1].cell;
        int32_t page = -5;
        double px = 0, py = 0;
        EXPECT_TRUE(model->vxm_worldToPageLocked(cell.right(), cell.y + cell.height, &page, &px, &py));
        EXPECT_EQ(page, bands[1].page_id);
        EXPECT_FALSE(model->vxm_worldToPageLocked(cell.right() + 0.01, cell.y + 1, &page, &px, &py));
        EXPECT_FALSE(model->vxm_worldToPageLocked(cell.x, cell.y + cell.height + 0.01, &page, &px, &py));
    });
}

TEST(PdfModelGeometry, GlyphBoxesFollowTheTextDirection)
{
    struct Case {
        double dx, dy;
        std::array<double, 4> bounds;
    } const cases[] = {
        {1, 0, {100, 197.5, 106, 208.5}},   // upright: descent below, ascent above
        {0, 1, {91.5, 200, 102.5, 206}},    // running up: the ascent lies to the left
        {-1, 0, {94, 191.5, 100, 202.5}},   // upside down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        vxm_pdftext::Glyph g;
        g.x = 100;
        g.y = 200;
        g.dir_x = c.dx;
        g.dir_y = c.dy;
        g.advance = 6;
        g.size = 10;
        const std::array<double, 4> b = vxm_pdftext::glyph_page_box(g);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(b[size_t(k)], c.bounds[size_t(k)], 1e-9) << k;
    }
}

TEST(PdfModelGeometry, DistancesToSegmentsAndPolylines)
{
    using vxm_pdfgeom::polyline_distance;
    using vxm_pdfgeom::segment_distance;
    EXPECT_DOUBLE_EQ(segment_distance(5, 3, 0, 0, 10, 0), 3);    // over the middle
    EXPECT_DOUBLE_EQ(segment_distance(-3, 4, 0, 0, 10, 0), 5);   // before the start
    EXPECT_DOUBLE_EQ(segment_distance(13, 4, 0, 0, 10, 0), 5);   // past the end
    EXPECT_DOUBLE_EQ(segment_distance(3, 4, 0, 0, 0, 0), 5);     // no length: the start point

    const std::vector<double> square{0, 0, 10, 0, 10, 10, 0, 10};
    struct Case {
        const char* what;
        std::vector<std::vector<double>> lines;
        bool closed;
        double x, y, distance;
    } const cases[] = {
        {"nothing", {}, false, 1, 1, 1e300},
        {"one point", {{5, 5}}, false, 5, 5, 1e300},
        {"odd tail ignored", {{0, 0, 10, 0, 99}}, false, 5, 2, 2},
        {"open square misses its left side", {square}, false, -1, 5, std::hypot(1, 5)},
        {"closed square has it", {square}, true, -1, 5, 1},
        {"nearest of two", {{0, 0, 10, 0}, {0, 7, 10, 7}}, false, 5, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(polyline_distance(c.lines, c.closed, c.x, c.y), c.distance);
    }
}
