// Pictures and PDF pages placed on a page through the projected scene: one
// labelled step when the write-back writes them, nothing at all otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/codec.h"
#include "models/pdf/model_test_util.h"
#include "models/pdf/writeback/writeback.h"

namespace {

std::string place_test_picture(bool jpeg) {
  std::vector<uint32_t> px(16 * 8, 0xFF2040F0u);
  std::vector<uint8_t> out;
  const gfx::PixmapView view{px.data(), 16, 8, 16 * 4};
  EXPECT_TRUE(jpeg ? gfx::encodeJPEG(view, &out) : gfx::encodePNG(view, &out));
  return std::string(out.begin(), out.end());
}

}  // namespace

TEST(PdfModelPlace, PicturesAndPagesAreOneLabelledStepEach) {
  auto model = modeltest::open(modeltest::pages_pdf(3));
  ASSERT_TRUE(model);
  struct Placement {
    std::string bytes;
    bool vector;
    const char* label;
  };
  const Placement placements[] = {
      {place_test_picture(false), false, "Place Image"},
      {place_test_picture(true), false, "Place Image"},
      {modeltest::pages_pdf(1, 50), true, "Place Graphic"},
  };
  int64_t page = 0;
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.label);
    const int32_t committed = model->writeBack()->stats().committed;
    const pdfp::LayoutRect rect{10.5, 20, 40, 20};
    EXPECT_TRUE(p.vector ? model->placeVectorPDFData(p.bytes, page, rect) : model->placeImageData(p.bytes, page, rect));
    EXPECT_EQ(model->writeBack()->stats().committed, committed + 1);
    EXPECT_EQ(model->undoLabel(), p.label);
    // The placed object is the page's newest, where it was put.
    const auto origin = (*model->pageChromeList())[size_t(page)];
    const auto picked = model->objectAtWorldX(origin.x + 30, origin.y + 30);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->kind, p.vector ? "FormRef" : "ImageXObject");
    EXPECT_NEAR(picked->art.x - origin.x, 10.5, 0.01);
    EXPECT_NEAR(picked->art.width, 40, 0.01);
    ++page;
  }
  EXPECT_NE(model->writeBackStats().find(" images_placed=2 vectors_placed=1 "), std::string::npos)
      << model->writeBackStats();
  model->undo();
  EXPECT_EQ(model->undoLabel(), "Place Image");
}

TEST(PdfModelPlace, RefusalsLeaveThePageAndTheHistory) {
  auto model = modeltest::open(modeltest::pages_pdf(2));
  ASSERT_TRUE(model);
  const std::string png = place_test_picture(false);
  const int32_t seen = model->writeBack()->stats().seen;
  // Checked before the scene is touched.
  EXPECT_FALSE(model->placeImageData(png, 0, {10, 10, 0, 20}));
  EXPECT_FALSE(model->placeImageData(png, 0, {10, 10, 20, -1}));
  EXPECT_FALSE(model->placeImageData(png, 2, {10, 10, 20, 20}));
  EXPECT_FALSE(model->placeImageData(png, -1, {10, 10, 20, 20}));
  EXPECT_FALSE(model->placeImageData("", 0, {10, 10, 20, 20}));
  EXPECT_EQ(model->writeBack()->stats().seen, seen);
  // A GIF goes as a PNG and the write-back refuses it; so does a locked PDF.
  pdftest::Options locked;
  locked.encrypted = true;
  locked.encryption.user = "u";
  locked.encryption.owner = "o";
  EXPECT_FALSE(model->placeImageData("GIF89a\x01\x00\x01\x00", 0, {10, 10, 20, 20}));
  EXPECT_FALSE(model->placeVectorPDFData(pdftest::make_pdf(locked), 0, {10, 10, 20, 20}));
  EXPECT_TRUE(model->atOriginalState());
  EXPECT_EQ(model->writeBack()->stats().committed, 0);
}
