// Encoders fed in bands: the rows given in pieces make the same picture as
// one whole encode, refusals for rows that do not fit, and TIFF pages.
#include <gtest/gtest.h>

#include "gfx/codec.h"
#include "gfx/data.h"

namespace {

// A negative page lets the codec be chosen from the data, while zero or more picks that TIFF page,
// counted from 0. With no codec the result is empty and w and h keep their old values. Pixels come
// back unpremultiplied, so results compare with each other but not with a translucent
// premultiplied source.
std::vector<uint32_t> row_writers_decode(const std::vector<uint8_t>& file, int page, int* w, int* h) {
  gfx::DataRef data = gfx::Data::MakeWithCopy(file.data(), file.size());
  auto codec = page < 0 ? gfx::Codec::MakeFromData(data) : gfx::Codec::MakeTiffPage(data, page);
  if (!codec) return {};
  *w = codec->width();
  *h = codec->height();
  std::vector<uint32_t> px(size_t(*w) * *h);
  codec->decode(px.data(), size_t(*w) * 4, gfx::AlphaType::Unpremultiplied);
  return px;
}

// A premultiplied picture with every alpha level and an opaque border.
std::vector<uint32_t> picture(int w, int h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Only the top row and left column are forced opaque. Each colour stays at or below alpha,
      // as premultiplied pixels need: at (1, 1) alpha is 20, so r = 15, g = 6 and b = 20 * 2 / 4 =
      // 10.
      const uint32_t a = (y == 0 || x == 0) ? 255 : uint32_t((x * 7 + y * 13) % 256);
      const uint32_t r = a * 3 / 4, g = a / 3, b = (a * ((x + y) % 5)) / 4;
      px[size_t(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
    }
  return px;
}

}  // namespace

TEST(RowWriters, BandsMatchTheWholeEncode) {
  const int w = 37, h = 29;
  std::vector<uint32_t> px = picture(w, h);
  const gfx::PixmapView whole{px.data(), w, h, size_t(w) * 4};
  std::vector<uint8_t> reference;
  ASSERT_TRUE(gfx::encodePNG(whole, &reference));
  int rw = 0, rh = 0;
  // The decoded whole PNG is the yardstick for the banded TIFF as well as the second PNG.
  const std::vector<uint32_t> expected = row_writers_decode(reference, -1, &rw, &rh);

  std::vector<uint8_t> png, tiff;
  auto pw = gfx::PngRowWriter::Make(w, h, &png);
  gfx::TiffEncodeOptions options;
  options.alwaysAlpha = true;
  auto tw = gfx::TiffWriter::Make(&tiff, options);
  ASSERT_TRUE(pw && tw && tw->beginPage(w, h, true));
  // 29 rows go in as bands of 8, 8, 8 and 5; the min keeps the last band inside the picture.
  for (int top = 0; top < h; top += 8) {
    const gfx::PixmapView band{px.data() + size_t(top) * w, w, std::min(8, h - top), size_t(w) * 4};
    ASSERT_TRUE(pw->writeRows(band));
    ASSERT_TRUE(tw->writeRows(band));
  }
  EXPECT_FALSE(pw->writeRows(whole)) << "more rows than the height";
  ASSERT_TRUE(tw->endPage() && tw->finish());
  int x = 0, y = 0;
  EXPECT_EQ(row_writers_decode(tiff, -1, &x, &y), expected);
  EXPECT_EQ(x, w);
  // The PNG writer refused the extra rows, so its file is not finished.
  EXPECT_FALSE(pw->finish());

  // The refused writer was given this same vector, so it is emptied before a new writer starts on
  // it.
  png.clear();
  pw = gfx::PngRowWriter::Make(w, h, &png);
  ASSERT_TRUE(pw->writeRows(whole) && pw->finish());
  EXPECT_EQ(row_writers_decode(png, -1, &x, &y), expected);
  EXPECT_FALSE(gfx::PngRowWriter::Make(0, 5, &png));
  auto short_rows = gfx::PngRowWriter::Make(w, h, &png);
  // Three of 29 rows are accepted; the shortfall shows only at finish.
  ASSERT_TRUE(short_rows->writeRows({px.data(), w, 3, size_t(w) * 4}));
  EXPECT_FALSE(short_rows->finish()) << "fewer rows than the height";
}

TEST(RowWriters, TiffPagesAndAlwaysAlpha) {
  // Opaque pixels are the same premultiplied or not, so page 0 can be compared with a directly.
  // Page 1 has translucent pixels, so only its height is checked.
  std::vector<uint32_t> a(6, 0xFF102030), b = picture(4, 5);
  std::vector<uint8_t> tiff;
  gfx::TiffEncodeOptions options;
  options.xResolution = options.yResolution = 300;
  ASSERT_TRUE(gfx::encodeMultiPageTIFF({{a.data(), 3, 2, 12}, {b.data(), 4, 5, 16}}, &tiff, options));
  EXPECT_EQ(gfx::Codec::TiffPageCount(gfx::Data::MakeWithCopy(tiff.data(), tiff.size())), 2);
  int w = 0, h = 0;
  EXPECT_EQ(row_writers_decode(tiff, 0, &w, &h), a);
  EXPECT_EQ(w, 3);
  row_writers_decode(tiff, 1, &w, &h);
  EXPECT_EQ(h, 5);
  // Reading the second page shows that the resolution reaches pages after the first.
  auto codec = gfx::Codec::MakeTiffPage(gfx::Data::MakeWithCopy(tiff.data(), tiff.size()), 1);
  EXPECT_DOUBLE_EQ(codec->xPixelsPerInch(), 300);
  // An empty page list fails and also clears the two-page file that tiff held.
  EXPECT_FALSE(gfx::encodeMultiPageTIFF({}, &tiff));
  EXPECT_TRUE(tiff.empty());

  // An opaque picture keeps an alpha sample when asked: the file's opaque
  // flag is then not proven by the header.
  std::vector<uint8_t> withAlpha, without;
  // Only this flag differs between the two encodes, so the size gap comes from the alpha sample.
  options.alwaysAlpha = true;
  ASSERT_TRUE(gfx::encodeTIFF({a.data(), 3, 2, 12}, &withAlpha, options));
  options.alwaysAlpha = false;
  ASSERT_TRUE(gfx::encodeTIFF({a.data(), 3, 2, 12}, &without, options));
  EXPECT_GT(withAlpha.size(), without.size());
  EXPECT_FALSE(gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(withAlpha.data(), withAlpha.size()))->isOpaque());
  EXPECT_TRUE(gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(without.data(), without.size()))->isOpaque());
}
