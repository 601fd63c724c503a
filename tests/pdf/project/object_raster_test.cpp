// The object raster: which object paths it draws, the picture's size and
// place, and its per-thread segmentation cache.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "gfx/image.h"
#include "pdf/core/doc.h"
#include "pdf/project/object_raster.h"
#include "pdf/project/project_test_util.h"

namespace {

std::unique_ptr<pdfm::Doc> four_pages()
{
    std::vector<projtest::Page> pages(4);
    for (auto& p : pages) {
        p.width = 200;
        p.height = 100;
        p.content = "0 0 1 rg 10 10 50 30 re f";
    }
    // Page id 3: a colour, eleven squares and, as object 12, a thin red bar
    // 0.2 wide; an annotation.
    std::string content = "1 0 0 rg ";
    for (int i = 0; i < 11; ++i)
        content += std::to_string(10 * i) + " 50 5 5 re f ";
    content += "100 10 0.2 10 re f";
    pages[3].content = content;
    pages[3].extra = "/Annots [<< /Subtype /Square /Rect [150 50 190 90] /C [0 1 0] >>]";
    return projtest::open_pages(pages);
}

// Tokens name documents for the raster's per-thread cache and are never
// reused: each document of these tests takes a new one.
int new_token()
{
    static int next = 100;
    return ++next;
}

}  // namespace

TEST(ObjectRaster, ObjectPathsItDrawsAndRefuses)
{
    auto doc = four_pages();
    const int token = new_token();
    struct Case {
        std::string path;
        double scale;
        int width, height;  // 0 0: none
    } cases[] = {
        {"p3/12", 2, 17, 36},  // the bar grown by 4 on each side: 8.2 x 18 points
        {"p3/a0", 1, 48, 48},
        {"p0/1", 1, 58, 38},
        {"p3/12/1", 1, 0, 0},
        {"p3/f5_0/1", 1, 0, 0},
        {"p3", 1, 0, 0},
        {"x3/12", 1, 0, 0},
        {"p9/1", 1, 0, 0},
        {"p3/99", 1, 0, 0},
        {"p3/a7", 1, 0, 0},
        {"p3/12", 0, 0, 0},
        {"p3/12", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " at " + std::to_string(c.scale));
        gfx::ImageRef img = pdfp::render_object_image(*doc, token, c.path, c.scale);
        if (c.width == 0) {
            EXPECT_FALSE(img);
            continue;
        }
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width(), c.width);
        EXPECT_EQ(img->height(), c.height);
    }
}

TEST(ObjectRaster, APictureIsTheObjectAloneOverTransparency)
{
    auto doc = four_pages();
    const int token = new_token();
    gfx::ImageRef img = pdfp::render_object_image(*doc, token, "p0/1", 1);
    ASSERT_TRUE(img);
    gfx::PixmapView pm;
    ASSERT_TRUE(img->peekPixels(&pm));
    EXPECT_EQ(pm.row(0)[0] >> 24, 0u);               // the margin
    EXPECT_EQ(pm.row(19)[29], 0xFF0000FFu);           // the blue rectangle (premultiplied, opaque)
    // The annotation alone: green where its border is drawn.
    gfx::ImageRef annot = pdfp::render_object_image(*doc, token, "p3/a0", 1);
    ASSERT_TRUE(annot);
    ASSERT_TRUE(annot->peekPixels(&pm));
    EXPECT_EQ(pm.row(24)[24] >> 24, 0u);  // inside the square: nothing
}

TEST(ObjectRaster, DrawnIntoItsRectangleThePictureKeepsTheObjectsEdges)
{
    // The canvas stretches the picture over the object's display rectangle.
    // p0/1's rectangle is 58 x 38 points (the blue 50 x 30 grown by 4); at
    // 1.3 that is 75.4 x 49.4 pixels, rounded up to 76 x 50, so the blue's
    // right and bottom edges (54 and 34 points in) fall at 54 / 58 x 76 =
    // 70.76 and 34 / 38 x 50 = 44.74: three quarters into column 70 and row
    // 44. Drawn at 1.3 without filling the grid they fell at 70.2 and 44.2.
    auto doc = four_pages();
    gfx::ImageRef img = pdfp::render_object_image(*doc, new_token(), "p0/1", 1.3);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width(), 76);
    ASSERT_EQ(img->height(), 50);
    gfx::PixmapView pm;
    ASSERT_TRUE(img->peekPixels(&pm));
    const auto alpha = [&](int x, int y) { return int(pm.row(y)[x] >> 24); };
    EXPECT_EQ(alpha(40, 20), 255);
    EXPECT_GT(alpha(40, 44), 150) << "the bottom edge's row";
    EXPECT_LT(alpha(40, 44), 230);
    EXPECT_EQ(alpha(40, 45), 0);
    EXPECT_GT(alpha(70, 20), 150) << "the right edge's column";
    EXPECT_LT(alpha(70, 20), 230);
    EXPECT_EQ(alpha(71, 20), 0);
    // The left and top edges, 4 points in: 4 / 58 x 76 = 5.24 and 4 / 38 x 50 = 5.26.
    EXPECT_EQ(alpha(4, 20), 0);
    EXPECT_GT(alpha(5, 20), 150);
    EXPECT_EQ(alpha(40, 4), 0);
    EXPECT_GT(alpha(40, 5), 150);
}

// A page with /UserUnit shows on the canvas in its own units, as its band
// does: an object's or annotation's picture is the one the same page
// without the unit gives (drawn at the unit's scale it fell outside its
// rectangle, and a new annotation on such a page showed nothing).
TEST(ObjectRaster, APageWithAUserUnitDrawsItsObjectsInTheirRectangles)
{
    std::vector<projtest::Page> pages(2);
    for (auto& p : pages) {
        p.width = 200;
        p.height = 100;
        p.content = "0 0 1 rg 10 10 50 30 re f";
        p.extra = "/Annots [<< /Subtype /Square /Rect [150 50 190 90] /C [0 1 0] >>]";
    }
    pages[1].extra += " /UserUnit 2";
    auto doc = projtest::open_pages(pages);
    const int token = new_token();
    for (const char* key : {"/1", "/a0"}) {
        SCOPED_TRACE(key);
        gfx::ImageRef plain = pdfp::render_object_image(*doc, token, std::string("p0") + key, 1);
        gfx::ImageRef scaled = pdfp::render_object_image(*doc, token, std::string("p1") + key, 1);
        ASSERT_TRUE(plain && scaled);
        ASSERT_EQ(scaled->width(), plain->width());
        ASSERT_EQ(scaled->height(), plain->height());
        gfx::PixmapView a, b;
        ASSERT_TRUE(plain->peekPixels(&a) && scaled->peekPixels(&b));
        int drawn = 0, differing = 0;
        for (int y = 0; y < plain->height(); ++y)
            for (int x = 0; x < plain->width(); ++x) {
                drawn += (a.row(y)[x] >> 24) != 0 ? 1 : 0;
                differing += a.row(y)[x] != b.row(y)[x] ? 1 : 0;
            }
        EXPECT_GT(drawn, 50);
        EXPECT_EQ(differing, 0);
    }
}

TEST(ObjectRaster, ATinyBoxStillGetsAPixel)
{
    // On a page 0.2 points wide the object's box is 0.2 x 10: 1 x 10 pixels.
    std::vector<projtest::Page> pages(1);
    pages[0].width = 0.2;
    pages[0].height = 10;
    pages[0].content = "0 g 0 0 0.2 10 re f";
    auto doc = projtest::open_pages(pages);
    gfx::ImageRef img = pdfp::render_object_image(*doc, new_token(), "p0/1", 1);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 1);
    EXPECT_EQ(img->height(), 10);
}

TEST(ObjectRaster, EditsUndoAndRedoSegmentThePageAgain)
{
    auto doc = four_pages();
    const int token = new_token();
    EXPECT_TRUE(pdfp::render_object_image(*doc, token, "p0/1", 1));
    // A content step that leaves only a state operator: object 1 is gone.
    ASSERT_TRUE(pdfm::parse_page(*doc, 0));
    pdfm::Step step;
    step.label = "Edit";
    pdfm::Change c;
    c.kind = pdfm::content_replace;
    c.content_page = 0;
    c.content_first = 0;
    c.content_removed = doc->rows[0].content->ops;
    const pdfc::ContentList replacement = pdfc::parse_bytes("0 g", 3);
    c.content_added = replacement.ops;
    step.changes.push_back(c);
    pdfm::Doc::history(*doc).commit(*doc, std::move(step));
    EXPECT_FALSE(pdfp::render_object_image(*doc, token, "p0/1", 1));
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_TRUE(pdfp::render_object_image(*doc, token, "p0/1", 1));
    ASSERT_TRUE(pdfm::Doc::history(*doc).redo(*doc));
    EXPECT_FALSE(pdfp::render_object_image(*doc, token, "p0/1", 1));
}

TEST(ObjectRaster, TheSegmentationCacheKnowsDocumentsByToken)
{
    // Two documents at one address in turn (the second made where the first
    // was freed, same page, same history stamp): different tokens keep the
    // first document's segmentation from serving the second.
    std::vector<projtest::Page> a(1), b(1);
    a[0].content = "0 g 10 10 50 30 re f";
    b[0].content = "0 g";
    alignas(pdfm::Doc) unsigned char storage[sizeof(pdfm::Doc)];
    auto* first = new (storage) pdfm::Doc();
    ASSERT_TRUE(pdfm::Doc::open(*first, projtest::pages_pdf(a), "").ok);
    EXPECT_TRUE(pdfp::render_object_image(*first, 10, "p0/1", 1));
    first->~Doc();
    auto* second = new (storage) pdfm::Doc();
    ASSERT_TRUE(pdfm::Doc::open(*second, projtest::pages_pdf(b), "").ok);
    EXPECT_FALSE(pdfp::render_object_image(*second, 11, "p0/1", 1));
    second->~Doc();
}

TEST(ObjectRaster, EachThreadKeepsItsOwnSegmentation)
{
    auto doc = four_pages();
    const int token = new_token();
    std::vector<std::thread> threads;
    std::atomic<int> drawn{0};
    std::mutex lock;  // the document is read by one thread at a time, as under the model's lock
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                std::lock_guard<std::mutex> hold(lock);
                drawn += pdfp::render_object_image(*doc, token, "p" + std::to_string(i % 4) + "/1", 1) != nullptr;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(drawn.load(), 60);
}
