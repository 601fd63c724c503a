// SVG text to PNG through the scene renderer: the size follows the
// resolution, the background stays transparent, and bad input gives nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "export/skia_export.h"
#include "gfx/codec.h"
#include "gfx/data.h"

namespace {

struct Decoded {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // There is no range check, so a failed decode, which leaves no pixels, must not be sampled.
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

Decoded decode(const std::vector<uint8_t>& png) {
  Decoded d;
  auto codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(png.data(), png.size()));
  // Data that no codec accepts gives a size of 0 × 0, so the size checks fail on it.
  if (!codec) return d;
  d.width = codec->width();
  d.height = codec->height();
  d.pixels.assign(size_t(d.width) * d.height, 0);
  codec->decode(d.pixels.data(), size_t(d.width) * 4);
  return d;
}

// A plan of 101 × 51 units holding a red square at its left.
constexpr const char* kPlan =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"101\" height=\"51\" viewBox=\"9 9 101 51\">"
    "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"#ff0000\"/></svg>";

}  // namespace

TEST(PngExport, SizeFollowsTheResolutionOnATransparentBackground) {
  struct Row {
    double ppi;
    int width, height;
  };
  // Pixels are units × ppi / 72, rounded: at 300, 101 gives 420.8 and so 421, and 51 gives 212.5
  // and so 213. At 1 ppi the sides come to 1.4 and 0.7, and both round to 1.
  for (const Row& row : {Row{300, 421, 213}, Row{72, 101, 51}, Row{1, 1, 1}, Row{144, 202, 102}}) {
    SCOPED_TRACE(row.ppi);
    const auto png = VXMSkiaExport::pngDataForSVG(kPlan, row.ppi);
    ASSERT_TRUE(png);
    const Decoded d = decode(*png);
    EXPECT_EQ(d.width, row.width);
    EXPECT_EQ(d.height, row.height);
  }
  const Decoded d = decode(*VXMSkiaExport::pngDataForSVG(kPlan, 72));
  // The viewBox starts at 9, so the square at 10 covers pixels 1 to 20 each way and (10, 10) lies
  // well inside.
  EXPECT_EQ(d.at(10, 10), 0xFFFF0000u) << "the square, one unit in from the box";
  EXPECT_EQ(d.at(80, 40) >> 24, 0u) << "transparent where nothing is painted";
}

TEST(PngExport, NothingForTextItCannotDrawOrSizesItRefuses) {
  EXPECT_FALSE(VXMSkiaExport::pngDataForSVG("", 72));
  EXPECT_FALSE(VXMSkiaExport::pngDataForSVG("<html/>", 72));
  EXPECT_FALSE(VXMSkiaExport::pngDataForSVG("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", 72)) << "no size";
  EXPECT_FALSE(VXMSkiaExport::pngDataForSVG(kPlan, 0));
  EXPECT_FALSE(VXMSkiaExport::pngDataForSVG(kPlan, -72));
  // NaN compares false with everything, so a test for ppi <= 0 alone would let it through.
  EXPECT_FALSE(VXMSkiaExport::pngDataForSVG(kPlan, NAN));
  EXPECT_FALSE(VXMSkiaExport::pngDataForSVG(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"100000\"/>", 72))
      << "beyond the pixel limit";
  // With neither width nor height, the size falls back to the viewBox, here 8 × 4.
  EXPECT_TRUE(VXMSkiaExport::pngDataForSVG("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 4\"/>", 72))
      << "the viewBox gives the size";
}
