// The page exports' rules without a window: the typed page range, the
// clamped resolution lists, folder file names, and the JPEG and TIFF made from
// a page's PNG (white where the page is transparent, the resolution kept).
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "export/commands/page_export.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "gfx/image.h"

namespace {

using vxm_export::parsePageRange;

TEST(PageRange, ReadsAsTheRangeFieldSaysIt) {
  using Pages = std::optional<std::vector<int64_t>>;
  const struct {
    const char* text;
    int64_t count;
    Pages pages;
  } cases[] = {
      {"5-3, 1, 3", 10, std::vector<int64_t>{2, 3, 4, 0}},
      {"1-3, 5", 10, std::vector<int64_t>{0, 1, 2, 4}},
      {"8-20", 10, std::vector<int64_t>{7, 8, 9}},
      {"2;4 6", 10, std::vector<int64_t>{1, 3, 5}},
      // Cut as every typed page list is: the Greek question mark is a
      // semicolon; a comma carrying a combining mark is not a separator.
      {"2\xCD\xBE" "4", 10, std::vector<int64_t>{1, 3}},
      {"2,\xCC\x81" "4", 10, std::nullopt},
      {"+2", 10, std::vector<int64_t>{1}},
      {"0-2", 10, std::vector<int64_t>{0, 1}},
      {"\t3\xC2\xA0-4", 10, std::vector<int64_t>{2, 3}},
      {"12-20", 10, std::nullopt},
      {"0", 10, std::nullopt},
      {"1 - 3", 10, std::nullopt},
      {"", 10, std::nullopt},
      {" , ;", 10, std::nullopt},
      {"a", 10, std::nullopt},
      {"1-2-3", 10, std::nullopt},
      {"-2", 10, std::nullopt},
      {"3-", 10, std::nullopt},
      {"1x", 10, std::nullopt},
      {"99999999999999999999", 10, std::nullopt},
      {"1", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parsePageRange(c.text, c.count), c.pages);
  }
}

TEST(PageRange, ResolutionsClampAndFilesAreNamedByPage) {
  EXPECT_EQ(vxm_export::resolutionAt(vxm_export::kImageExportResolutions, -3), 72);
  EXPECT_EQ(vxm_export::resolutionAt(vxm_export::kImageExportResolutions, vxm_export::kPreselectedResolutionIndex),
            150);
  EXPECT_EQ(vxm_export::resolutionAt(vxm_export::kImageExportResolutions, 3), 600);
  EXPECT_EQ(vxm_export::resolutionAt(vxm_export::kJpegExportResolutions, 9), 300);
  EXPECT_EQ(vxm_export::pageImageFileName("Report", 12, "jpg"), "Report-p12.jpg");
}

// A 4 x 2 PNG: the left half transparent, the right half opaque red.
std::string page_export_test_png() {
  std::vector<uint32_t> px(8, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 2; x < 4; ++x) px[size_t(y) * 4 + x] = 0xFFFF0000u;
  std::vector<uint8_t> out;
  EXPECT_TRUE(gfx::encodePNG(gfx::PixmapView{px.data(), 4, 2, 16}, &out));
  return std::string(out.begin(), out.end());
}

std::unique_ptr<gfx::Codec> page_export_test_codec(const std::vector<uint8_t>& bytes) {
  return gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
}

TEST(PageImages, JpegIsWhiteWhereThePageIsTransparent) {
  const std::optional<std::vector<uint8_t>> jpeg = vxm_export::jpegDataFromPNG(page_export_test_png(), 300, 1.0);
  ASSERT_TRUE(jpeg);
  std::unique_ptr<gfx::Codec> codec = page_export_test_codec(*jpeg);
  ASSERT_TRUE(codec);
  EXPECT_EQ(codec->width(), 4);
  EXPECT_DOUBLE_EQ(codec->xPixelsPerInch(), 300);
  std::vector<uint32_t> px(8);
  ASSERT_NE(codec->decode(px.data(), 16), gfx::DecodeResult::Error);
  for (int channel : {0, 8, 16}) EXPECT_GE((px[0] >> channel) & 0xFF, 245u) << "white, channel " << channel;
  EXPECT_GE((px[3] >> 16) & 0xFF, 200u);
  EXPECT_LE(px[3] & 0xFF, 60u);
  EXPECT_FALSE(vxm_export::jpegDataFromPNG("not a png", 150, 0.85));
}

TEST(PageImages, TiffKeepsPixelsAndResolution) {
  const std::optional<std::vector<uint8_t>> tiff = vxm_export::tiffDataFromPNG(page_export_test_png(), 144);
  ASSERT_TRUE(tiff);
  std::unique_ptr<gfx::Codec> codec = page_export_test_codec(*tiff);
  ASSERT_TRUE(codec);
  EXPECT_EQ(codec->width(), 4);
  EXPECT_EQ(codec->height(), 2);
  EXPECT_DOUBLE_EQ(codec->xPixelsPerInch(), 144);
  std::vector<uint32_t> px(8);
  ASSERT_NE(codec->decode(px.data(), 16), gfx::DecodeResult::Error);
  EXPECT_EQ(px[0] >> 24, 0u) << "transparent stays transparent";
  EXPECT_EQ(px[3], 0xFFFF0000u);
  EXPECT_FALSE(vxm_export::tiffDataFromPNG("", 150));
}

}  // namespace
