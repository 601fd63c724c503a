// The page and object raster providers and their caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "gfx/glyph_masks.h"
#include "gfx/image.h"
#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/project/links.h"

// Opens small PDFs built in memory and checks the images a model hands out: page and object
// rasters, thumbnails, PNG and raw exports, and ink separation previews. Page and object rasters
// are asked for through a URL made from the model's token and an id or key, then resolved at a
// scale, which is reduced to a power-of-two step that serves as part of the cache key. Tests
// compare image pointers to tell a cache hit from a new drawing, and compare pixels where two
// routes must agree. The last test puts the caches under one shared memory limit.
TEST(PdfModelRasters, ScalesArePowersOfTwo)
{
    // The step is the base-two logarithm rounded down and then held between -2 and 3. So 7.9 gives
    // 2, 0.3 gives -2 (its logarithm is about -1.7), 0.1 would be -4 but stops at -2, and 100
    // would be 6 but stops at 3. Zero, negative and NaN scales have no usable logarithm and fall
    // back to step 0.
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
    // Makes the URL anew on each call, so a hit depends on the token, the page id and the step,
    // not on reusing one URL string.
    auto page = [&](int32_t id, double scale) {
        return pdfp::resolve_page_url(pdfp::page_url(model->pageToken(), id), scale);
    };
    gfx::ImageRef one = page(0, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->width(), 100);
    // The same pointer means the same cached image. 1.3 and 1.99 round down to step 0, and the
    // invalid scales 0 and -3 land there too, so none of these calls adds a raster.
    EXPECT_EQ(page(0, 1.3), one);
    EXPECT_EQ(page(0, 1.99), one);
    EXPECT_EQ(page(0, 0), one);
    EXPECT_EQ(page(0, -3), one);
    gfx::ImageRef two = page(0, 2);
    EXPECT_NE(two, one);
    EXPECT_EQ(two->width(), 200);
    EXPECT_EQ(model->pageRasterCount(), 2u);
    // Two rasters of page 0 are already held, so 31 more pages make 33 requests against room for
    // 32. Page 0 at step 0 was last used before its step 1 raster, which makes it the one to go.
    for (int32_t id = 1; id <= 31; ++id)
        EXPECT_TRUE(page(id, 1));
    // The 33rd raster evicted the least recently used one.
    EXPECT_EQ(model->pageRasterCount(), 32u);
    // The test still holds the evicted image through its own reference, so its address can't be
    // reused and a different pointer proves a new drawing.
    EXPECT_NE(page(0, 1), one);
    // Ids run from 0 to 39 here, so 40 is the first one past the end.
    EXPECT_FALSE(page(40, 1));
    EXPECT_FALSE(page(-1, 1));
}

TEST(PdfModelRasters, NoRasterPassesFourThousandPixels)
{
    auto model = modeltest::open(modeltest::pages_pdf(1, 1000));
    // 1000 points at scale 8 would be 8000 pixels a side; the result is held to 4096 instead of
    // being refused.
    gfx::ImageRef big = pdfp::resolve_page_url(pdfp::page_url(model->pageToken(), 0), 8);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width(), 4096);
    EXPECT_EQ(big->height(), 4096);
}

TEST(PdfModelRasters, ObjectRastersNeedAPageKey)
{
    auto model = modeltest::open(modeltest::pages_pdf(2));
    // The key names a page and an object on it, as in p1/0 for object 0 of page id 1.
    auto object = [&](const std::string& key, double scale) {
        return pdfp::resolve_object_url(pdfp::object_url(model->objectToken(), key), scale);
    };
    gfx::ImageRef a = object("p1/0", 1);
    ASSERT_TRUE(a);
    EXPECT_EQ(object("p1/0", 1.5), a);
    // The bad keys cover a wrong prefix, a missing object part, a missing page number, a page and
    // an object that don't exist, and a page number that isn't numeric.
    for (const char* bad : {"x1/0", "p1", "p/0", "p9/0", "p1/7", "px/0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(object(bad, 1));
    }
    // Scales 1 and 1.5 shared one entry, and the refused keys left nothing behind in the cache.
    EXPECT_EQ(model->objectRasterCount(), 1u);
}

namespace {

// Width and height from a PNG's header.
// The PNG decodes to exactly the pixels of `image` (opaque, as thumbnails are).
bool rasters_png_holds(const std::string& png, const gfx::Image& image)
{
    std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(png.data(), png.size()));
    gfx::PixmapView want;
    // The order matters: peekPixels fills the view before its size is read, and the sizes must
    // match before decoding, because the buffer below is sized from the view and not from the PNG.
    if (!codec || !image.peekPixels(&want) || codec->width() != want.width || codec->height() != want.height)
        return false;
    std::vector<uint32_t> got(size_t(want.width) * size_t(want.height));
    if (codec->decode(got.data(), size_t(want.width) * 4) != gfx::DecodeResult::Success)
        return false;
    // The decoded buffer is packed with no gaps between rows, while the image is read through
    // row(), so its rows may be spaced differently in memory.
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (got[size_t(y) * size_t(want.width) + size_t(x)] != want.row(y)[x])
                return false;
    return true;
}

std::pair<uint32_t, uint32_t> png_size(const std::string& png)
{
    // A PNG starts with an 8-byte signature, then the 4-byte length and 4-byte type of its first
    // chunk, so width sits at byte 16 and height at byte 20. 24 bytes are the least that hold
    // both; anything shorter or without the letters gives 0 by 0.
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0)
        return {0, 0};
    // PNG numbers are big-endian. The cast to uint8_t comes first because a signed char of 0x80 or
    // more would otherwise spread its sign over the upper bits. For a width of 612 the bytes are
    // 0, 0, 2, 100, which give 2 * 256 + 100.
    const auto be = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
    };
    return {be(16), be(20)};
}

projtest::Page drawn_page()
{
    // A blue rectangle and a red diagonal line on a letter page. Both stay clear of the page's
    // corners, which lets a later test expect the first pixel to be white.
    projtest::Page p = projtest::sized(612, 792);
    p.content = "0 0 1 rg 72 72 300 400 re f 1 0 0 RG 4 w 50 50 m 560 740 l S";
    return p;
}

}  // namespace

TEST(PdfModelRasters, ThumbnailSizesAndTheLockFlag)
{
    auto model = modeltest::open(
        projtest::pages_pdf({projtest::sized(612, 792), projtest::sized(100, 40, "/Rotate 90")}));
    // The long side is first held between 16 and 512, then the short side follows from the page's
    // proportions and is rounded. For the letter page, 612 / 792 * 100 is 77.3 and gives 77, and
    // at the upper limit 612 / 792 * 512 is 395.6 and gives 396.
    struct Case {
        int64_t page, longSide;
        int w, h;
    } const cases[] = {
        {0, 100, 77, 100},  // letter page
        {0, 8, 12, 16},     // at least 16 long
        {0, 1000, 396, 512},  // at most 512 long
        {1, 100, 40, 100},  // turned: upright display size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.longSide);
        gfx::ImageRef image = model->vxm_pageThumbnailRaster(c.page, c.longSide);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.w);
        EXPECT_EQ(image->height(), c.h);
        const std::optional<std::string> png = model->pageThumbnailPNG(c.page, c.longSide);
        ASSERT_TRUE(png);
        EXPECT_EQ(png_size(*png), (std::pair<uint32_t, uint32_t>(c.w, c.h)));
        EXPECT_TRUE(rasters_png_holds(*png, *image)) << "the PNG holds the raster's pixels";
    }
    // The document has two pages, so index 2 is the first one out of range; both the raster and
    // the PNG calls refuse such an index.
    EXPECT_FALSE(model->vxm_pageThumbnailRaster(2, 100));
    EXPECT_FALSE(model->vxm_pageThumbnailRaster(-1, 100));
    EXPECT_FALSE(model->pageThumbnailPNG(5, 100));

    // Set from before the document lock is taken until the recording ends.
    EXPECT_FALSE(model->thumbnailHoldingDocLock());
    std::mutex m;
    std::condition_variable cv;
    bool holding = false, release = false;
    // The holder keeps the document lock for as long as it waits here. Waiting on the condition
    // variable gives up only m, so the main thread can still take m to set release.
    std::thread holder([&] {
        model->vxm_withDocLocked([&] {
            std::unique_lock<std::mutex> lock(m);
            holding = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
    });
    {
        // The thumbnail thread may start only once the holder has the document lock; otherwise it
        // could finish unhindered and the flag might never be seen.
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return holding; });
    }
    gfx::ImageRef waited;
    std::thread thumb([&] { waited = model->vxm_pageThumbnailRaster(0, 64); });
    bool sawFlag = false;
    // The flag is polled because the thumbnail thread gives no signal. The loop ends at the first
    // sighting, and after 30,000 sleeps of one millisecond it gives up, so a flag that is never
    // set fails the test and doesn't hang it.
    for (int i = 0; i < 30000 && !sawFlag; ++i) {
        sawFlag = model->thumbnailHoldingDocLock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        // Setting release under m keeps the holder from missing the wake-up between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    // Both threads use locals of this test by reference, so they must end before it returns.
    // Joining thumb also makes its write to waited visible to the check below. No fatal assertion
    // stands between start and join, since returning with a joinable thread would end the process.
    holder.join();
    thumb.join();
    EXPECT_TRUE(sawFlag);
    EXPECT_TRUE(waited);
    EXPECT_FALSE(model->thumbnailHoldingDocLock());
}

// Thumbnails draw their text from glyph masks; an export fills the outlines,
// as the canvas shows the page.
TEST(PdfModelRasters, ThumbnailTextComesFromGlyphMasksAndExportTextFromOutlines)
{
    auto model = modeltest::open(pdftest::text_page(
        "0 g BT /F1 24 Tf 40 700 Td (Thumbnails and exports) Tj ET", "/Font << /F1 5 0 R >>",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}));
    // Masks left by earlier drawing could serve the thumbnail without any new one being made, and
    // the counter would then stand still. Clearing them first makes the last check meaningful.
    gfx::detail::clearGlyphMasks();
    const uint64_t before = gfx::detail::glyphMasksMade();
    // The export runs before the thumbnail so that the unchanged counter can be put down to the
    // export alone.
    ASSERT_TRUE(model->pageExportPNG(0, 72));
    EXPECT_EQ(gfx::detail::glyphMasksMade(), before);
    ASSERT_TRUE(model->pageThumbnailPNG(0, 256));
    EXPECT_GT(gfx::detail::glyphMasksMade(), before);
}

TEST(PdfModelRasters, ExportInBandsGivesTheSameBytes)
{
    auto model = modeltest::open(projtest::pages_pdf(
        {drawn_page()}));
    // At 72 dpi one point is one pixel, so the page is 792 rows high and a band of 10000 takes it
    // whole. Bands of 7 rows split it into 113 full ones and a last one of a single row, which
    // covers the uneven end.
    const std::optional<std::string> whole = model->vxm_pageExportPNG(0, 72, 10000);
    ASSERT_TRUE(whole);
    EXPECT_EQ(png_size(*whole), (std::pair<uint32_t, uint32_t>(612, 792)));
    EXPECT_EQ(model->vxm_pageExportPNG(0, 72, 7), whole);
    EXPECT_EQ(model->pageExportPNG(0, 72), whole);
    // Stored without compression or row filters: other bytes, the same pixels.
    const std::optional<std::string> stored = model->vxm_pageExportPNG(0, 72, 7, 0, false);
    ASSERT_TRUE(stored);
    // 612 * 792 pixels of 4 bytes are 1,938,816 bytes; an uncompressed file must be larger than
    // that because of its headers and row markers.
    EXPECT_GT(stored->size(), 612u * 792 * 4);
    // A PNG that can't be decoded gives an empty vector. The size check on the expected pixels
    // keeps two failed decodings from passing as equal.
    const auto pixels = [](const std::string& png) {
        gfx::ImageRef image = gfx::Image::MakeFromEncoded(gfx::Data::MakeWithCopy(png.data(), png.size()));
        gfx::PixmapView view;
        std::vector<uint32_t> out;
        if (image && image->peekPixels(&view))
            for (int y = 0; y < view.height; ++y)
                out.insert(out.end(), view.row(y), view.row(y) + view.width);
        return out;
    };
    const std::vector<uint32_t> expected = pixels(*whole);
    ASSERT_EQ(expected.size(), 612u * 792);
    EXPECT_TRUE(pixels(*stored) == expected);
    // The picture really is drawn: a blank page encodes differently.
    auto blank = modeltest::open(projtest::pages_pdf({projtest::sized(612, 792)}));
    EXPECT_NE(blank->pageExportPNG(0, 72), whole);

    // 2000 dpi is 22,000 pixels high: refused before anything is drawn.
    EXPECT_FALSE(model->pageExportPNG(0, 2000));
    // Zero and NaN are refused as resolutions, and with a single page index 1 is already out of
    // range.
    EXPECT_FALSE(model->pageExportPNG(0, 0));
    EXPECT_FALSE(model->pageExportPNG(0, std::nan("")));
    EXPECT_FALSE(model->pageExportPNG(1, 72));
    EXPECT_FALSE(model->pageExportPNG(-1, 72));
}

// The pixels the JPEG and TIFF exports encode are the PNG export's, on an
// upright page and a turned, cropped one, at whole and fractional scales;
// the size asked without drawing is theirs too, and each refuses alike.
TEST(PdfModelRasters, ExportRasterHasThePixelsOfThePng)
{
    projtest::Page turned = projtest::sized(612, 792, "/Rotate 90 /CropBox [20 30 500 700]");
    // The rectangle begins 10 points inside the crop box's lower left corner. The quarter turn
    // brings that corner to the top left of the image, so the first pixel stays white on this page
    // as well.
    turned.content = "1 0 0 rg 30 40 200 100 re f 0 0.5 0 RG 3 w 100 300 m 400 600 l S";
    auto model = modeltest::open(projtest::pages_pdf({drawn_page(), turned}));
    const auto decoded = [](const std::string& png) {
        gfx::ImageRef image = gfx::Image::MakeFromEncoded(gfx::Data::MakeWithCopy(png.data(), png.size()));
        gfx::PixmapView view;
        std::vector<uint32_t> out;
        if (image && image->peekPixels(&view))
            for (int y = 0; y < view.height; ++y)
                out.insert(out.end(), view.row(y), view.row(y) + view.width);
        return out;
    };
    for (const int64_t page : {0, 1})
        for (const double dpi : {72.0, 150.0}) {
            // At 150 dpi the letter page is exactly 1275 x 1650 pixels, but the turned page's 670
            // points come to 1395.8. The PNG, the raster and the size query must therefore round
            // alike.
            SCOPED_TRACE(testing::Message() << "page " << page << " at " << dpi);
            const std::optional<std::string> png = model->pageExportPNG(page, dpi);
            const gfx::ImageRef raster = model->pageExportRaster(page, dpi);
            ASSERT_TRUE(png);
            ASSERT_TRUE(raster);
            gfx::PixmapView view;
            ASSERT_TRUE(raster->peekPixels(&view));
            const auto [w, h] = png_size(*png);
            EXPECT_EQ(view.width, int(w));
            EXPECT_EQ(view.height, int(h));
            int sw = 0, sh = 0;
            EXPECT_TRUE(model->pageExportPixelSize(page, dpi, &sw, &sh));
            EXPECT_EQ(std::pair(sw, sh), std::pair(view.width, view.height));
            std::vector<uint32_t> pixels;
            for (int y = 0; y < view.height; ++y)
                pixels.insert(pixels.end(), view.row(y), view.row(y) + view.width);
            EXPECT_TRUE(pixels == decoded(*png));
            // Drawn on white, and really drawn.
            EXPECT_EQ(pixels.front(), 0xFFFFFFFFu);
            // The white pixels must not make up the whole image, or a page that was never drawn
            // would pass the comparison with its equally blank PNG.
            EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0xFFFFFFFFu), std::ptrdiff_t(pixels.size()));
        }
    // Turned: upright display size, the crop box's 480 x 670 points.
    int w = 0, h = 0;
    ASSERT_TRUE(model->pageExportPixelSize(1, 72, &w, &h));
    EXPECT_EQ(std::pair(w, h), std::pair(670, 480));
    for (const auto& [page, dpi] : std::initializer_list<std::pair<int64_t, double>>{
             {0, 2000}, {0, 0}, {0, std::nan("")}, {2, 72}, {-1, 72}}) {
        SCOPED_TRACE(testing::Message() << page << " " << dpi);
        EXPECT_FALSE(model->pageExportRaster(page, dpi));
        EXPECT_FALSE(model->pageExportPixelSize(page, dpi, &w, &h));
    }
}

TEST(PdfModelSeparations, PlateListAsJSON)
{
    auto plain = modeltest::open(modeltest::pages_pdf(1));
    const std::string json = plain->separationPlateListJSON();
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    // The colour numbers are left out of the comparison.
    EXPECT_EQ(json.rfind(R"([{"index":0,"name":"Cyan","spot":false,"rgb":[)", 0), 0u) << json;
    EXPECT_EQ(json.find(' '), std::string::npos);
    const nlohmann::json plates = nlohmann::json::parse(json);
    // The four process plates are listed even though this document uses no spot ink.
    ASSERT_EQ(plates.size(), 4u);
    EXPECT_EQ(plates[3]["name"], "Black");
    EXPECT_EQ(plates[3]["spot"], false);
    // Cyan shows bluish: more blue than red.
    EXPECT_GT(plates[0]["rgb"][2].get<double>(), plates[0]["rgb"][0].get<double>());

    // A spot ink whose name holds a quotation mark.
    projtest::Page page = projtest::sized(100, 100);
    // In a PDF name #22 is the hexadecimal escape for a quotation mark. The name must be decoded
    // on reading and then escaped again for JSON, which is why the expected text below holds a
    // backslash before the quote.
    page.resources = "<< /ColorSpace << /CS0 [/Separation /Gold#22Ink /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
                     "/C0 [0 0 0 0] /C1 [0 0.2 1 0] /N 1 >>] >> >>";
    page.content = "/CS0 cs 1 scn 10 10 50 50 re f";
    auto spot = modeltest::open(projtest::pages_pdf({page}));
    const std::string withSpot = spot->separationPlateListJSON();
    // Spot plates follow the four process plates, so the first one has index 4.
    EXPECT_NE(withSpot.find(R"({"index":4,"name":"Gold\"Ink","spot":true,"rgb":[)"), std::string::npos) << withSpot;
    EXPECT_EQ(nlohmann::json::parse(withSpot).size(), 5u);
}

TEST(PdfModelSeparations, PreviewSettingsCacheAndSizeLimits)
{
    // Pages 0 to 2 are small enough to preview at the highest scale; page 3 is there only for the
    // size refusal near the end.
    std::vector<projtest::Page> pages(3, projtest::sized(40, 30));
    pages.push_back(projtest::sized(14400, 14400));
    auto model = modeltest::open(projtest::pages_pdf(pages));
    EXPECT_FALSE(model->separationPreviewActive());
    EXPECT_FALSE(model->separationPreviewImageForPageIndex(0, 1));
    model->setSeparationPreviewVisible(std::vector<int32_t>{0, 3}, 2);  // the single plate wins
    EXPECT_TRUE(model->separationPreviewActive());
    gfx::ImageRef one = model->separationPreviewImageForPageIndex(0, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->width(), 40);
    // Previews share the power-of-two steps of the page rasters, so 1.5 finds the image drawn for
    // 1.
    EXPECT_EQ(model->separationPreviewImageForPageIndex(0, 1.5), one);
    gfx::ImageRef two = model->separationPreviewImageForPageIndex(0, 2);
    ASSERT_TRUE(two);
    EXPECT_NE(two, one);
    EXPECT_EQ(two->width(), 80);
    EXPECT_FALSE(model->separationPreviewImageForPageIndex(9, 1));

    // Sixteen kept, in the order stored: the seventeenth drops the first.
    model->setSeparationPreviewVisible(std::vector<int32_t>{0, 1, 2, 3}, -1);
    // New plate settings empty the cache, since the kept images show the old choice of plates.
    EXPECT_EQ(model->separationPreviewCount(), 0u);
    // Six scales that fall on six different steps, times three pages, make 18 images. With room
    // for 16, the first two stored are gone by the end.
    const double scales[] = {0.25, 0.5, 1, 2, 4, 8};
    gfx::ImageRef first;
    for (int page = 0; page < 3; ++page)
        for (double scale : scales) {
            gfx::ImageRef image = model->separationPreviewImageForPageIndex(page, scale);
            ASSERT_TRUE(image);
            if (!first)
                first = image;
            if (page == 0 && scale == 0.25) {
                EXPECT_EQ(model->separationPreviewImageForPageIndex(0, 0.25), first);  // a hit keeps the order
            }
        }
    EXPECT_EQ(model->separationPreviewCount(), 16u);
    EXPECT_NE(model->separationPreviewImageForPageIndex(0, 0.25), first);

    // Raw pixels at an exact scale: 0 < scale <= 8, and never a hostile size.
    int w = 0, h = 0;
    std::optional<std::vector<uint8_t>> rgba = model->separationPreviewRGBAForPageIndex(0, 8, &w, &h);
    ASSERT_TRUE(rgba);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // 40 x 30 points at scale 8 give 320 x 240 pixels of 4 bytes, or 307,200 bytes.
    EXPECT_EQ(rgba->size(), size_t(320 * 240 * 4));
    EXPECT_FALSE(model->separationPreviewRGBAForPageIndex(0, 8.5, &w, &h));
    EXPECT_FALSE(model->separationPreviewRGBAForPageIndex(3, 8, &w, &h));  // 115,200 pixels a side
    EXPECT_FALSE(model->separationPreviewRGBAForPageIndex(-1, 1, nullptr, nullptr));

    // Off again: nothing shown.
    model->setSeparationPreviewVisible(std::nullopt, -1);
    EXPECT_FALSE(model->separationPreviewActive());
    EXPECT_FALSE(model->separationPreviewImageForPageIndex(0, 1));
    EXPECT_FALSE(model->separationPreviewRGBAForPageIndex(0, 1, nullptr, nullptr));
}

namespace {

// `n` pages of 200 x 200 points, each filled by an image of its own (160 x
// 160 RGB, stored raw, its pattern set by the page's number).
std::string image_pages_pdf(int n)
{
    // The object at position i of the list gets the number i + 1. The page tree is object 2 and
    // stays empty for now, because its list of pages is known only after the loop.
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < n; ++i) {
        // Each round adds three objects in a fixed order: page, contents, image. The first page is
        // object 3 with contents 4 and image 5, the next begins at 6. Changing the order of the
        // pushes would break these references.
        const int page = static_cast<int>(objs.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(page + 1) +
                       " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>");
        // An image is drawn into the unit square, so this matrix stretches it over the full 200 x
        // 200 page.
        objs.push_back(pdftest::stream_obj("", "q 200 0 0 200 0 0 cm /Im0 Do Q"));
        std::string pixels;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x) {
                // The page number shifts each colour channel by a different amount, so a raster of
                // the wrong page would not match. Masking with 255 keeps every value within one
                // byte.
                pixels += char((x * 7 + i * 31) & 255);
                pixels += char((y * 5 + i * 17) & 255);
                pixels += char(((x ^ y) + i * 53) & 255);
            }
        objs.push_back(pdftest::stream_obj(
            "/Type /XObject /Subtype /Image /Width 160 /Height 160 /ColorSpace /DeviceRGB /BitsPerComponent 8",
            pixels));
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>";
    return pdftest::raw_pdf(objs);
}

bool same_pixels(const gfx::Image& a, const gfx::Image& b)
{
    // Rows are compared one by one, using the width only, so a difference in row spacing between
    // the two images doesn't matter.
    gfx::PixmapView pa, pb;
    if (!a.peekPixels(&pa) || !b.peekPixels(&pb) || pa.width != pb.width || pa.height != pb.height)
        return false;
    for (int y = 0; y < pa.height; ++y)
        if (!std::equal(pa.row(y), pa.row(y) + pa.width, pb.row(y)))
            return false;
    return true;
}

}  // namespace

// Paging draws each page's raster and object rasters, decoding its image:
// the document's caches (parsed pages, decoded resources, the renderer's
// images, the model's rasters) hold no more than the document's budget
// together after any step, though each would hold all twelve pages alone,
// and what went is drawn again as a fresh document draws it.
TEST(PdfModelRasters, PagingStaysWithinTheDocumentMemoryBudget)
{
    constexpr int kPages = 12;
    constexpr uint64_t kBudget = 1u << 20;
    const std::string pdf = image_pages_pdf(kPages);
    auto model = modeltest::open(pdf);
    // The second model reads the same bytes but keeps the limit it was opened with, so it serves
    // as the reference for what each page should look like.
    auto fresh = modeltest::open(pdf);
    auto page = [](VXMPdfModel& m, int32_t id) {
        return pdfp::resolve_page_url(pdfp::page_url(m.pageToken(), id), 1);
    };
    auto object = [](VXMPdfModel& m, int32_t id) {
        return pdfp::resolve_object_url(pdfp::object_url(m.objectToken(), "p" + std::to_string(id) + "/0"), 1);
    };
    // Reads the bytes the document's budget counts as in use at this moment.
    auto held = [&] {
        uint64_t bytes = 0;
        model->vxm_withDoc([&](pdfm::Doc& doc) { bytes = doc.memory_budget->bytes_in_use(); });
        return bytes;
    };
    // The limit is lowered before anything is drawn, and the check after it makes sure that the
    // starting state already fits.
    model->vxm_withDoc([&](pdfm::Doc& doc) {
        doc.memory_budget->set_limit(kBudget);
        doc.memory_budget->settle();
    });
    ASSERT_LE(held(), kBudget);

    // Holding every image has two uses: an evicted one keeps its address, so pointer comparison
    // stays valid, and its pixels can be compared with the later drawing.
    std::vector<gfx::ImageRef> first;
    uint64_t peak = 0;
    for (int32_t id = 0; id < kPages; ++id) {
        SCOPED_TRACE(id);
        gfx::ImageRef raster = page(*model, id);
        ASSERT_TRUE(raster);
        first.push_back(raster);
        // Checked after the page raster and again after the object raster, since either one can
        // push the total over the limit.
        EXPECT_LE(held(), kBudget);
        ASSERT_TRUE(object(*model, id));
        EXPECT_LE(held(), kBudget);
        peak = std::max(peak, held());
    }
    // The budget did the bounding: the rasters alone of twelve pages exceed it.
    EXPECT_GT(uint64_t(kPages) * 200 * 200 * 4, kBudget);
    // A budget that simply emptied its caches at each step would also stay under the limit; the
    // peak shows that the room is really used.
    EXPECT_GT(peak, kBudget / 2);
    EXPECT_LT(model->pageRasterCount(), size_t(kPages));
    size_t caches = 0;
    model->vxm_withDoc([&](pdfm::Doc& doc) { caches = doc.memory_budget->cache_count(); });
    EXPECT_EQ(caches, 5u);  // parsed pages, resources, renderer, page and object rasters

    // Drawn again after their caches gave them up: the same pixels.
    for (int32_t id : {0, 1, kPages - 1}) {
        SCOPED_TRACE(id);
        gfx::ImageRef again = page(*model, id);
        ASSERT_TRUE(again);
        if (id == 0) {
            EXPECT_NE(again, first[0]);  // page 0 went first
        }
        gfx::ImageRef want = page(*fresh, id);
        ASSERT_TRUE(want);
        EXPECT_TRUE(same_pixels(*again, *want));
        EXPECT_TRUE(same_pixels(*again, *first[size_t(id)]));
        gfx::ImageRef obj = object(*model, id), obj_want = object(*fresh, id);
        ASSERT_TRUE(obj && obj_want);
        EXPECT_TRUE(same_pixels(*obj, *obj_want));
        EXPECT_LE(held(), kBudget);
    }
}
