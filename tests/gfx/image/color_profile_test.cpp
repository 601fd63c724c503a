// ICC profiles through lcms2: built-in spaces, parsing, layout checks, and an
// embedded PNG profile applied on decode.
#include <gtest/gtest.h>

#include <png.h>

#include "gfx/codec.h"
#include "gfx/color_profile.h"

using namespace gfx;

TEST(ColorProfile, BuiltInsAndParsing) {
  auto srgb = ColorProfile::SRGB();
  ASSERT_TRUE(srgb);
  EXPECT_TRUE(srgb->isSRGB());
  EXPECT_EQ(srgb->model(), ColorModel::RGB);
  EXPECT_EQ(srgb->components(), 3);
  // A profile round-trips through its bytes.
  const auto& icc = ColorProfile::DisplayP3()->iccBytes();
  // An ICC header is 128 bytes and the tag count after it takes 4, so a usable profile must be
  // longer than 132. This also keeps the 100-byte prefix taken below inside the buffer.
  ASSERT_GT(icc.size(), 132u);
  auto p3 = ColorProfile::MakeFromICC(icc.data(), icc.size());
  ASSERT_TRUE(p3);
  EXPECT_EQ(p3->model(), ColorModel::RGB);
  // P3 shares the RGB model with sRGB, so isSRGB() has to look further than the model.
  EXPECT_FALSE(p3->isSRGB());
  // Junk, truncated and empty bytes are refused.
  std::vector<uint8_t> junk(600, 0x5A);
  EXPECT_FALSE(ColorProfile::MakeFromICC(junk.data(), junk.size()));
  // 100 bytes end inside the 128-byte header, before the tag table.
  EXPECT_FALSE(ColorProfile::MakeFromICC(icc.data(), 100));
  EXPECT_FALSE(ColorProfile::MakeFromICC(nullptr, 0));
}

TEST(ColorTransform, ConvertsBetweenSpaces) {
  // sRGB red in Display P3 is about (234, 51, 35).
  auto t = ColorTransform::Make(*ColorProfile::SRGB(), PixelLayout::RGB8, *ColorProfile::DisplayP3(),
                                PixelLayout::RGB8, RenderingIntent::RelativeColorimetric);
  ASSERT_TRUE(t);
  const uint8_t red[3] = {255, 0, 0};
  uint8_t out[3] = {};
  // The last argument counts pixels, not bytes: 1 here reads and writes three bytes.
  t->apply(red, out, 1);
  EXPECT_NEAR(out[0], 234, 2);
  EXPECT_NEAR(out[1], 51, 2);
  EXPECT_NEAR(out[2], 35, 2);
  // Linear 0.5 encodes to sRGB 0.7354; alpha passes through and float layouts work.
  const float lin[4] = {0.5f, 0.0f, 1.0f, 0.25f};
  float enc[4] = {};
  // 0.5 goes through the sRGB curve as 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354, while 0 and 1 map to
  // themselves.
  ASSERT_TRUE(convertToSRGB(ColorProfile::LinearSRGB().get(), PixelLayout::RGBAF32, lin, PixelLayout::RGBAF32, enc, 1));
  EXPECT_NEAR(enc[0], 0.7354f, 0.002f);
  EXPECT_NEAR(enc[1], 0.0f, 0.002f);
  EXPECT_NEAR(enc[2], 1.0f, 0.002f);
  EXPECT_FLOAT_EQ(enc[3], 0.25f);
  // A destination alpha with no source alpha is opaque.
  uint8_t rgba[4] = {1, 2, 3, 4};
  // A null source profile is taken as sRGB, so red stays 255. The buffer starts with alpha 4, so
  // reading 255 proves that alpha was written.
  ASSERT_TRUE(convertToSRGB(nullptr, PixelLayout::RGB8, red, PixelLayout::RGBA8, rgba, 1));
  EXPECT_EQ(rgba[0], 255);
  EXPECT_EQ(rgba[3], 255);
  EXPECT_NEAR(srgbToLinear(linearToSrgb(0.3f)), 0.3f, 1e-5f);
}

TEST(ColorTransform, RefusesLayoutsThatDoNotFitTheProfile) {
  auto srgb = ColorProfile::SRGB();
  // Channel counts must match on both sides: four-channel CMYK or one-channel gray can't be read
  // through an RGB profile, nor can CMYK be written through one.
  EXPECT_FALSE(ColorTransform::Make(*srgb, PixelLayout::CMYK8, *srgb, PixelLayout::RGB8));
  EXPECT_FALSE(ColorTransform::Make(*srgb, PixelLayout::Gray8, *srgb, PixelLayout::RGB8));
  EXPECT_FALSE(ColorTransform::Make(*srgb, PixelLayout::RGB8, *srgb, PixelLayout::CMYK8Inverted));
  uint8_t px[4] = {};
  // The sRGB default for a null profile doesn't extend to CMYK input.
  EXPECT_FALSE(convertToSRGB(nullptr, PixelLayout::CMYK8, px, PixelLayout::RGBA8, px, 1));
}

namespace {
// libpng delivers the file in pieces, so each is appended to the vector registered as the io
// pointer.
void pngWrite(png_structp png, png_bytep b, size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), b, b + n);
}
// Needed although empty: given a null flush callback, libpng installs its stdio one, which would
// treat the vector as a FILE.
void pngFlush(png_structp) {}
}  // namespace

TEST(PngDecode, EmbeddedProfileIsConvertedToSRGB) {
  // One pixel of Display P3 (234, 51, 35), which is sRGB red.
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &file, pngWrite, pngFlush);
  png_set_IHDR(png, info, 1, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const auto& icc = ColorProfile::DisplayP3()->iccBytes();
  // The profile has to be set before png_write_info, which emits the chunks that precede the
  // pixels.
  png_set_iCCP(png, info, "P3", PNG_COMPRESSION_TYPE_BASE, icc.data(), static_cast<png_uint_32>(icc.size()));
  png_write_info(png, info);
  uint8_t row[3] = {234, 51, 35};
  png_write_row(png, row);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);

  auto codec = Codec::MakeFromData(Data::MakeFromVector(file));
  ASSERT_TRUE(codec);
  EXPECT_EQ(codec->iccProfile().size(), icc.size());
  uint32_t px = 0;
  ASSERT_EQ(codec->decode(&px, 4), DecodeResult::Success);
  // Unconverted pixels would give red 234 and green 51, failing both this bound and the next.
  EXPECT_GE((px >> 16) & 0xFF, 250u);
  EXPECT_LE((px >> 8) & 0xFF, 6u);
  EXPECT_LE(px & 0xFF, 6u);
}
