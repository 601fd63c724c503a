/*
 * Checks a cache that turns one PDF page into an image for a given scale, using a fake model whose
 * bytes, revision and assembly count the tests control. Requests run through one cache in
 * sequence, so each expectation depends on the calls before it. The running counts of attempts and
 * assemblies show whether a request drew again or was answered from what the cache already held.
 */
#include "canvas/core/compare_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "canvas/fake_pdf_model.h"

namespace {

// Returns 0 for a null or unreadable image, so a failed drawing shows up as a mismatch with the
// opaque colours expected here instead of a crash.
uint32_t centre(const gfx::ImageRef& img) {
  gfx::PixmapView pm;
  if (!img || !img->peekPixels(&pm)) return 0;
  return pm.row(img->height() / 2)[img->width() / 2];
}

// Buckets are whole powers of two rounded down: 0.3 lies between 1/4 and 1/2, giving -2. Results
// stop at -3 and 6, and zero, negative or non-finite scales give 0.
TEST(CompareImage, ScaleBuckets) {
  const struct {
    double scale;
    int32_t bucket;
  } cases[] = {{1, 0},     {1.99, 0}, {2, 1},    {3, 1},    {3.9, 1},
               {4, 2},     {64, 6},   {1000, 6}, {0.5, -1}, {0.3, -2},
               {0.01, -3}, {0, 0},    {-2, 0},   {std::numeric_limits<double>::quiet_NaN(), 0},
               {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases) EXPECT_EQ(vxmCompareScaleBucket(c.scale), c.bucket) << c.scale;
}

TEST(CompareImage, OneDrawingPerPageRevisionAndBucket) {
  FakePdfModel pdf;
  pdf.bytes = makeTestPdf({gfx::Rect::WH(200, 100), gfx::Rect::WH(2000, 1000)}, {0xFFFF0000, 0xFF0000FF});
  VXMCompareImageCache cache;

  gfx::ImageRef a = cache.imageForPage(0, 3, &pdf);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->width(), 600);
  EXPECT_EQ(centre(a), 0xFFFF0000);
  EXPECT_EQ(cache.imageForPage(0, 3.9, &pdf), a);  // same bucket: not drawn again
  EXPECT_EQ(cache.attempts, 1);
  gfx::ImageRef b = cache.imageForPage(0, 4, &pdf);
  ASSERT_TRUE(b);
  EXPECT_EQ(cache.attempts, 2);
  EXPECT_EQ(b->width(), 800);

  // A larger page is capped at 4,096 pixels on its longer side.
  gfx::ImageRef big = cache.imageForPage(1, 4, &pdf);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width(), 4096);
  EXPECT_EQ(big->height(), 2048);
  EXPECT_EQ(centre(big), 0xFF0000FF);

  // A new revision draws again; scales are clamped to 0.25 … 8; 0 counts as 1.
  pdf.revision = 2;
  const struct {
    double scale;
    int width;
  } scales[] = {{0, 200}, {0.01, 50}, {100, 1600}};
  for (const auto& s : scales) {
    gfx::ImageRef img = cache.imageForPage(0, s.scale, &pdf);
    ASSERT_TRUE(img) << s.scale;
    EXPECT_EQ(img->width(), s.width) << s.scale;
  }
  // Three attempts came before the revision change; 0, 0.01 and 100 fall in buckets 0, -3 and 6,
  // so each adds one.
  EXPECT_EQ(cache.attempts, 6);
}

TEST(CompareImage, FailuresAreNotRetriedForTheSameRevision) {
  FakePdfModel pdf;  // no bytes: assembling fails
  VXMCompareImageCache cache;
  EXPECT_FALSE(cache.imageForPage(0, 1, &pdf));
  // Scale 4 is in another bucket, yet the remembered failure still holds.
  EXPECT_FALSE(cache.imageForPage(0, 4, &pdf));
  EXPECT_EQ(pdf.assembled, 1);
  pdf.revision = 2;
  pdf.bytes = makeTestPdf({gfx::Rect::WH(100, 100)}, {0xFF00FF00});
  EXPECT_TRUE(cache.imageForPage(0, 1, &pdf));
  EXPECT_EQ(pdf.assembled, 2);

  // A page past the end is nothing (not the first page), and is not retried either.
  EXPECT_FALSE(cache.imageForPage(3, 1, &pdf));
  EXPECT_FALSE(cache.imageForPage(3, 1, &pdf));
  EXPECT_EQ(pdf.assembled, 3);

  // Negative pages and missing models ask nothing.
  EXPECT_FALSE(cache.imageForPage(-1, 1, &pdf));
  EXPECT_FALSE(cache.imageForPage(0, 1, nullptr));
  EXPECT_EQ(pdf.assembled, 3);
}

TEST(CompareImage, AnotherModelWithTheSameRevisionIsDrawnAgain) {
  FakePdfModel red, green;
  red.bytes = makeTestPdf({gfx::Rect::WH(100, 100)}, {0xFFFF0000});
  green.bytes = makeTestPdf({gfx::Rect::WH(100, 100)}, {0xFF00FF00});
  VXMCompareImageCache cache;
  EXPECT_EQ(centre(cache.imageForPage(0, 1, &red)), 0xFFFF0000);
  // Both models have the same page, scale and revision, so only the model's identity can tell them
  // apart.
  EXPECT_EQ(centre(cache.imageForPage(0, 1, &green)), 0xFF00FF00);

  cache.drop();
  EXPECT_FALSE(cache.image);
  EXPECT_EQ(cache.page, -1);
  EXPECT_EQ(cache.revision, -1);
  EXPECT_EQ(cache.bucket, 0);
  EXPECT_EQ(cache.triedRevision, -1);
}

}  // namespace
