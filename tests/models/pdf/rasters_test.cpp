// The page and object raster providers and their caches.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/image.h"
#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/project/links.h"

TEST(PdfModelRasters, ScalesArePowersOfTwo)
{
    struct Case {
        double scale;
        int32_t step;
    } cases[] = {{1, 0},   {1.3, 0}, {1.99, 0}, {2, 1},  {0, 0},  {-3, 0}, {NAN, 0},
                 {0.1, -2}, {0.3, -2}, {0.5, -1}, {7.9, 2}, {8, 3}, {100, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(vxmPdfScaleStep(c.scale), c.step);
    }
}

TEST(PdfModelRasters, PageRastersAreCachedByStepAndBounded)
{
    auto model = modeltest::open(modeltest::pages_pdf(40));
    auto page = [&](int32_t id, double scale) {
        return pdfp::resolve_page_url(pdfp::page_url(model->pageToken(), id), scale);
    };
    gfx::ImageRef one = page(0, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->width(), 100);
    EXPECT_EQ(page(0, 1.3), one);
    EXPECT_EQ(page(0, 1.99), one);
    EXPECT_EQ(page(0, 0), one);
    EXPECT_EQ(page(0, -3), one);
    gfx::ImageRef two = page(0, 2);
    EXPECT_NE(two, one);
    EXPECT_EQ(two->width(), 200);
    EXPECT_EQ(model->pageRasterCount(), 2u);
    for (int32_t id = 1; id <= 31; ++id)
        EXPECT_TRUE(page(id, 1));
    // The 33rd raster evicted the least recently used one.
    EXPECT_EQ(model->pageRasterCount(), 32u);
    EXPECT_NE(page(0, 1), one);
    EXPECT_FALSE(page(40, 1));
    EXPECT_FALSE(page(-1, 1));
}

TEST(PdfModelRasters, NoRasterPassesFourThousandPixels)
{
    auto model = modeltest::open(modeltest::pages_pdf(1, 1000));
    gfx::ImageRef big = pdfp::resolve_page_url(pdfp::page_url(model->pageToken(), 0), 8);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width(), 4096);
    EXPECT_EQ(big->height(), 4096);
}

TEST(PdfModelRasters, ObjectRastersNeedAPageKey)
{
    auto model = modeltest::open(modeltest::pages_pdf(2));
    auto object = [&](const std::string& key, double scale) {
        return pdfp::resolve_object_url(pdfp::object_url(model->objectToken(), key), scale);
    };
    gfx::ImageRef a = object("p1/0", 1);
    ASSERT_TRUE(a);
    EXPECT_EQ(object("p1/0", 1.5), a);
    for (const char* bad : {"x1/0", "p1", "p/0", "p9/0", "p1/7", "px/0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(object(bad, 1));
    }
    EXPECT_EQ(model->objectRasterCount(), 1u);
}
