// The banded PNG encoder against libpng's own: the same pixels (read back by
// our decoder and by an outside reader), the same chunks around the image
// data, and the same bytes whatever the thread count.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gfx/codec.h"
#include "gfx/codec_png_bands.h"
#include "gfx/data.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int kBand = gfx::codec_detail::kPngBandRows;

uint32_t png_bands_hash(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352dU;
  v ^= v >> 15;
  v *= 0x846ca68bU;
  return v ^ (v >> 16);
}

// Premultiplied pixels with flat white, ramps and noise in columns of
// different widths, so that every row filter wins somewhere.
std::vector<uint32_t> png_bands_picture(int w, int h, bool opaque) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t n = png_bands_hash(uint32_t(y) * 65599u + uint32_t(x));
      const uint32_t a = opaque ? 255 : ((x + y) % 7 == 0 ? 255 : (x + 3 * y) % 256);
      uint32_t r, g, b;
      switch ((x / 5 + y / 9) % 4) {
        case 0: r = g = b = 255; break;
        case 1: r = x % 256, g = y % 256, b = (x + y) % 256; break;
        case 2: r = n & 255, g = (n >> 8) & 255, b = (n >> 16) & 255; break;
        default: r = (x * 3) % 256, g = r, b = 128; break;
      }
      px[size_t(y) * w + x] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
    }
  return px;
}

std::vector<uint32_t> png_bands_decode(const std::vector<uint8_t>& file, int* w, int* h) {
  auto codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(file.data(), file.size()));
  if (!codec) return {};
  *w = codec->width();
  *h = codec->height();
  std::vector<uint32_t> px(size_t(*w) * *h);
  if (codec->decode(px.data(), size_t(*w) * 4) != gfx::DecodeResult::Success) return {};
  return px;
}

// The chunks in order as (type, data), the image data chunks left out.
std::vector<std::pair<std::string, std::string>> png_bands_chunks_but_idat(const std::vector<uint8_t>& f,
                                                                          int* idatChunks) {
  std::vector<std::pair<std::string, std::string>> chunks;
  *idatChunks = 0;
  size_t at = 8;
  while (at + 12 <= f.size()) {
    const size_t n = size_t(f[at]) << 24 | size_t(f[at + 1]) << 16 | size_t(f[at + 2]) << 8 | f[at + 3];
    if (at + 12 + n > f.size()) break;
    std::string type(f.begin() + std::ptrdiff_t(at + 4), f.begin() + std::ptrdiff_t(at + 8));
    if (type == "IDAT") ++*idatChunks;
    else chunks.emplace_back(type, std::string(f.begin() + std::ptrdiff_t(at + 8), f.begin() + std::ptrdiff_t(at + 8 + n)));
    at += 12 + n;
  }
  EXPECT_EQ(at, f.size()) << "the chunks do not end at the file's end";
  return chunks;
}

// The pixels as an outside reader decodes them (straight RGBA, 8 bits), or
// empty when it is not installed.
std::string png_bands_outside_rgba(const std::vector<uint8_t>& file, const std::string& name) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) return {};
  static const std::string folder = vxmtest::scratchFolder("png-bands") + "/";
  const std::string in = folder + name + ".png", out = folder + name + ".rgba";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  std::remove(out.c_str());
  if (std::system(("convert 'png:" + in + "' -depth 8 'rgba:" + out + "' 2>/dev/null").c_str()) != 0)
    return "unreadable";
  std::ifstream s(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(s), {});
}

}  // namespace

TEST(PngBands, SamePixelsAndChunksAsLibpngAndSameBytesOnAnyThreadCount) {
  struct Case {
    const char* name;
    int w, h;
  };
  const Case cases[] = {
      {"one_row", 37, 1},           {"under_a_band", 37, kBand - 1}, {"one_band", 37, kBand},
      {"band_and_a_row", 37, kBand + 1}, {"wide", 2100, 2 * kBand + 3}, {"narrow", 1, 3 * kBand + 7},
  };
  for (const Case& c : cases)
    for (bool opaque : {true, false}) {
      const std::string name = std::string(c.name) + (opaque ? "_rgb" : "_rgba");
      SCOPED_TRACE(name);
      const std::vector<uint32_t> px = png_bands_picture(c.w, c.h, opaque);
      const gfx::PixmapView view{px.data(), c.w, c.h, size_t(c.w) * 4};
      gfx::PngEncodeOptions options;
      options.pixelsPerInch = 150;
      std::vector<uint8_t> old, banded;
      ASSERT_TRUE(gfx::codec_detail::encodePngRoad(view, &old, options, -1));
      ASSERT_TRUE(gfx::codec_detail::encodePngRoad(view, &banded, options, 1));
      for (int threads : {2, 3, 8}) {
        std::vector<uint8_t> again;
        ASSERT_TRUE(gfx::codec_detail::encodePngRoad(view, &again, options, threads));
        EXPECT_TRUE(again == banded) << threads << " threads wrote other bytes";
      }

      int w = 0, h = 0;
      EXPECT_EQ(png_bands_decode(banded, &w, &h), px);
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);

      int oldIdat = 0, newIdat = 0;
      const auto oldChunks = png_bands_chunks_but_idat(old, &oldIdat);
      EXPECT_EQ(png_bands_chunks_but_idat(banded, &newIdat), oldChunks);
      ASSERT_GE(oldChunks.size(), 3u);  // IHDR, pHYs, IEND
      EXPECT_EQ(oldChunks[0].second[9], opaque ? 2 : 6) << "colour type";
      EXPECT_GE(newIdat, 1);
      EXPECT_TRUE(std::equal(old.begin(), old.begin() + 8, banded.begin())) << "signature";

      const std::string outsideOld = png_bands_outside_rgba(old, name + "_old");
      if (!outsideOld.empty()) {
        EXPECT_EQ(outsideOld.size(), size_t(c.w) * c.h * 4);
        EXPECT_TRUE(png_bands_outside_rgba(banded, name + "_new") == outsideOld) << "the outside reader disagrees";
      }
    }
}

TEST(PngBands, UnfilteredAndOtherLevelsRoundTrip) {
  const int w = 300, h = 2 * kBand + 1;
  const std::vector<uint32_t> px = png_bands_picture(w, h, false);
  const gfx::PixmapView view{px.data(), w, h, size_t(w) * 4};
  for (int level : {0, 1, 6, 9})
    for (bool filtered : {true, false}) {
      SCOPED_TRACE(std::to_string(level) + (filtered ? " filtered" : " unfiltered"));
      std::vector<uint8_t> file;
      ASSERT_TRUE(gfx::codec_detail::encodePngRoad(view, &file, {level, 0, filtered}, 4));
      int dw = 0, dh = 0;
      EXPECT_EQ(png_bands_decode(file, &dw, &dh), px);
      // The zlib header after the signature, IHDR and IDAT's length and type:
      // a 32K window, a valid check and the level's class, as zlib writes it.
      ASSERT_GT(file.size(), 43u);
      ASSERT_EQ(std::string(file.begin() + 37, file.begin() + 41), "IDAT");
      EXPECT_EQ(file[41], 0x78);
      EXPECT_EQ((file[41] * 256 + file[42]) % 31, 0);
      EXPECT_EQ(file[42] >> 6, level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3);
    }
}

TEST(PngBands, LargePicturesTakeTheBandsInEveryEncoder) {
  // Large enough for the bands; translucent, so both encoders write RGBA.
  const int w = 1200, h = 3 * kBand + 17;
  ASSERT_TRUE(gfx::codec_detail::pngBandsPay(w, h, 4));
  const std::vector<uint32_t> px = png_bands_picture(w, h, false);
  const gfx::PixmapView view{px.data(), w, h, size_t(w) * 4};
  std::vector<uint8_t> banded, whole, rows;
  ASSERT_TRUE(gfx::codec_detail::encodePngRoad(view, &banded, {}, 1));
  ASSERT_TRUE(gfx::encodePNG(view, &whole));
  EXPECT_TRUE(whole == banded);
  auto writer = gfx::PngRowWriter::Make(w, h, &rows);
  ASSERT_TRUE(writer);
  for (int y = 0; y < h; y += 50) {
    const int n = std::min(50, h - y);
    ASSERT_TRUE(writer->writeRows({px.data() + size_t(y) * w, w, n, size_t(w) * 4}));
  }
  ASSERT_TRUE(writer->finish());
  EXPECT_TRUE(rows == banded);
}

TEST(PngBands, FinishNeedsEveryRow) {
  for (int threads : {1, 4}) {
    gfx::codec_detail::PngBandEncoder bands(10, 2 * kBand, 3, 6, true, threads);
    for (int y = 0; y < kBand + 5; ++y) {
      std::fill_n(bands.beginRow(), 30, uint8_t(y));
      bands.endRow();
    }
    std::vector<uint8_t> out;
    EXPECT_FALSE(bands.finish(&out));
    EXPECT_TRUE(out.empty());
    for (int y = kBand + 5; y < 2 * kBand; ++y) {
      std::fill_n(bands.beginRow(), 30, uint8_t(y));
      bands.endRow();
    }
    EXPECT_EQ(bands.beginRow(), nullptr);
    EXPECT_TRUE(bands.finish(&out));
    EXPECT_FALSE(out.empty());
  }
}

namespace {

// The image data of the IDAT chunks the bands wrote, inflated: each row's
// filter type byte, then its bytes.
std::vector<uint8_t> png_bands_inflated(const std::vector<uint8_t>& f, size_t expected) {
  std::vector<uint8_t> z;
  for (size_t at = 0; at + 12 <= f.size();) {
    const size_t n = size_t(f[at]) << 24 | size_t(f[at + 1]) << 16 | size_t(f[at + 2]) << 8 | f[at + 3];
    if (std::string(f.begin() + std::ptrdiff_t(at + 4), f.begin() + std::ptrdiff_t(at + 8)) == "IDAT")
      z.insert(z.end(), f.begin() + std::ptrdiff_t(at + 8), f.begin() + std::ptrdiff_t(at + 8 + n));
    at += 12 + n;
  }
  std::vector<uint8_t> out(expected + 1);
  uLongf got = uLongf(out.size());
  if (uncompress(out.data(), &got, z.data(), uLong(z.size())) != Z_OK) return {};
  out.resize(got);
  return out;
}

// Filter type t's byte for x with left a, above b and above-left c, as the
// format defines it.
uint8_t png_bands_filtered(int t, int x, int a, int b, int c) {
  switch (t) {
    case 0: return uint8_t(x);
    case 1: return uint8_t(x - a);
    case 2: return uint8_t(x - b);
    case 3: return uint8_t(x - ((a + b) >> 1));
    default: {
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      return uint8_t(x - (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
    }
  }
}

}  // namespace

// Every row is written with the filter whose bytes have the least sum of
// magnitudes (v or 256 - v), the lowest type on a tie, and its bytes are
// that filter's: checked against the format's own definitions on rows of
// noise, ramps, flat runs and bytes about 128, at widths whose rows end in
// every way.
TEST(PngBands, EachRowTakesTheFilterOfLeastMagnitude) {
  for (int bpp : {3, 4})
    for (int w : {1, 5, 6, 37, 300}) {
      SCOPED_TRACE(std::to_string(bpp) + " bytes, width " + std::to_string(w));
      const int h = kBand + 9;
      const size_t stride = size_t(w) * bpp;
      std::vector<uint8_t> raw(stride * h);
      for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < stride; ++i) {
          const uint32_t n = png_bands_hash(uint32_t(y) * 7919u + uint32_t(i));
          uint8_t v;
          switch ((y / 2 + int(i * 2 / stride)) % 5) {
            case 0: v = uint8_t(n); break;
            case 1: v = uint8_t(i * 2 + y); break;
            case 2: v = 255; break;
            case 3: v = uint8_t(128 + int(n % 5) - 2); break;
            default: v = uint8_t((i / size_t(bpp)) * 9 + (n & 3)); break;
          }
          raw[size_t(y) * stride + i] = v;
        }
      gfx::codec_detail::PngBandEncoder bands(w, h, bpp, 6, true, 1);
      for (int y = 0; y < h; ++y) {
        std::copy_n(raw.begin() + std::ptrdiff_t(size_t(y) * stride), stride, bands.beginRow());
        bands.endRow();
      }
      std::vector<uint8_t> file;
      ASSERT_TRUE(bands.finish(&file));
      const std::vector<uint8_t> data = png_bands_inflated(file, (stride + 1) * h);
      ASSERT_EQ(data.size(), (stride + 1) * h);
      std::vector<int> types;
      for (int y = 0; y < h; ++y) {
        const uint8_t* cur = &raw[size_t(y) * stride];
        auto at = [&](int yy, ptrdiff_t i) { return yy < 0 || i < 0 ? 0 : int(raw[size_t(yy) * stride + size_t(i)]); };
        uint64_t sums[5] = {0, 0, 0, 0, 0};
        for (int t = 0; t < 5; ++t)
          for (size_t i = 0; i < stride; ++i) {
            const ptrdiff_t l = ptrdiff_t(i) - bpp;
            const uint8_t f = png_bands_filtered(t, cur[i], at(y, l), at(y - 1, ptrdiff_t(i)), at(y - 1, l));
            sums[t] += f < 128 ? f : 256u - f;
          }
        int best = 0;
        for (int t = 1; t < 5; ++t)
          if (sums[t] < sums[best]) best = t;
        const uint8_t* row = &data[size_t(y) * (stride + 1)];
        ASSERT_EQ(row[0], best) << "row " << y;
        types.push_back(best);
        for (size_t i = 0; i < stride; ++i) {
          const ptrdiff_t l = ptrdiff_t(i) - bpp;
          ASSERT_EQ(row[1 + i], png_bands_filtered(best, cur[i], at(y, l), at(y - 1, ptrdiff_t(i)), at(y - 1, l)))
              << "row " << y << " byte " << i;
        }
      }
      if (w >= 37) {  // the picture makes several filters win
        std::sort(types.begin(), types.end());
        EXPECT_GE(std::unique(types.begin(), types.end()) - types.begin(), 3);
      }
    }
}
