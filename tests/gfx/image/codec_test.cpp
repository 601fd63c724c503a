// Decoders against hand-built fixtures, encoders by round trip, damaged input,
// and lazy decoding of encoded images.
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "gfx/codec.h"
#include "gfx/color_profile.h"
#include "gfx/data.h"
#include "gfx/image.h"

using namespace gfx;

namespace {

// Uses EXPECT because a function that returns a value cannot ASSERT. When the file does not load,
// the test is marked failed with the file name, and the null ref goes on to decode(), which turns
// it into an Error result.
DataRef fixture(const std::string& name) {
  DataRef d = Data::MakeFromFileName(std::string(VXM_FIXTURES_DIR) + "/gfx/images/" + name);
  EXPECT_TRUE(d) << name;
  return d;
}

// The defaults describe a failed open: 0 x 0, no pixels, Error. Tests therefore ASSERT on result
// or size before calling at() on the pixels.
struct Decoded {
  int width = 0, height = 0;
  DecodeResult result = DecodeResult::Error;
  std::vector<uint32_t> px;
  // Row-major lookup with no bounds check, in a buffer without row padding: in a picture 3 wide,
  // (2, 1) is index 1 * 3 + 2 = 5. Pixels are 0xAARRGGBB words.
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

// Opens a codec over the bytes and decodes into a tightly packed buffer with the default alpha
// type, which the tests below expect to be premultiplied. Data that gives no codec returns the
// untouched default value, so a refusal to open and a failed decode both read as Error.
Decoded decode(DataRef data) {
  Decoded d;
  auto codec = Codec::MakeFromData(std::move(data));
  if (!codec) return d;
  d.width = codec->width();
  d.height = codec->height();
  // The fill is neither transparent nor a colour the tests expect, so a pixel the decoder leaves
  // unwritten fails the comparison. This matters most where 0 is expected: skipped RLE pixels,
  // canvas outside a frame, rows that never arrived.
  d.px.assign(static_cast<size_t>(d.width) * d.height, 0xDEADBEEF);
  d.result = codec->decode(d.px.data(), static_cast<size_t>(d.width) * 4);
  return d;
}

// The view points into px and owns nothing, so the vector must outlive it and must not be resized
// while the view is in use. The last value is the row stride in bytes, 4 per pixel with no
// padding.
PixmapView view(const std::vector<uint32_t>& px, int w, int h) { return {px.data(), w, h, static_cast<size_t>(w) * 4}; }

// Largest absolute difference over the four bytes, alpha included. For 0xFFBEBCBB against
// 0xFFBCBCBC the differences are 0, 2, 0 and 1, so the result is 2. Lossy formats and alpha
// rounding are checked against a bound on this value.
int channelDiff(uint32_t a, uint32_t b) {
  int m = 0;
  // Both bytes become int before the subtraction; in unsigned arithmetic 0 - 1 would wrap to a
  // huge value.
  for (int s = 0; s < 32; s += 8) m = std::max(m, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return m;
}

// Premultiplied test pattern: a colour ramp over a range of alphas (and a few fully transparent pixels).
std::vector<uint32_t> pattern(int w, int h, bool opaque) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The two factors spread alpha over the whole byte range, and wherever x * 37 + y * 11 is a
      // multiple of 256, as at (0, 0), the pixel is fully transparent.
      uint32_t a = opaque ? 255 : static_cast<uint32_t>((x * 37 + y * 11) % 256);
      // Each colour is scaled by a / 255 and rounded down, so it never exceeds its alpha and the
      // word is valid premultiplied colour. With w = 24, pixel (1, 0) has a = 37 and r = 11 * 37 /
      // 255 = 1, giving 0x25010001. The max(1, ...) keeps a picture one pixel wide or high from
      // dividing by zero.
      uint32_t r = (x * 255 / std::max(1, w - 1)) * a / 255, g = (y * 255 / std::max(1, h - 1)) * a / 255,
               b = ((x + y) * 7 % 256) * a / 255;
      px[static_cast<size_t>(y) * w + x] = a << 24 | r << 16 | g << 8 | b;
    }
  return px;
}

}  // namespace

// Sniffing looks at leading bytes and needs no complete file: two bytes are enough for BMP, while
// a PNG signature cut to four bytes or a GIF version other than 87a and 89a stays Unknown.
TEST(CodecSniff, RecognisesSignaturesOnly) {
  // A signature that contains a NUL is built with an explicit length, because std::string made
  // from a plain literal stops at the first NUL: "II*\0" would shrink to three bytes.
  struct Case {
    std::string bytes;
    EncodedFormat format;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8), EncodedFormat::PNG},
      {"\xFF\xD8\xFF\xE0", EncodedFormat::JPEG},
      {"RIFF\0\0\0\0WEBPVP8 ", EncodedFormat::Unknown},  // embedded NUL cuts the literal: too short
      {std::string("RIFF\0\0\0\0WEBP", 12), EncodedFormat::WebP},
      {"GIF89a", EncodedFormat::GIF},
      {"GIF87a", EncodedFormat::GIF},
      {"GIF88a", EncodedFormat::Unknown},
      {"BM", EncodedFormat::BMP},
      {std::string("II*\0", 4), EncodedFormat::TIFF},
      {std::string("MM\0*", 4), EncodedFormat::TIFF},
      {std::string("II+\0", 4), EncodedFormat::TIFF},
      {"\x89PNG", EncodedFormat::Unknown},
      {"", EncodedFormat::Unknown},
  };
  // The length travels with the pointer, so the sniffer can tell a short input from a full
  // signature.
  for (const auto& c : cases)
    EXPECT_EQ(Codec::SniffFormat(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.format)
        << c.bytes;
}

// Each fixture takes a different path to the same 32-bit premultiplied output: straight RGBA,
// 16-bit grey, 1-bit grey, a palette with transparency, and an interlaced picture.
TEST(PngDecode, ColourTypesAndDepths) {
  Decoded rgba = decode(fixture("rgba8.png"));
  ASSERT_EQ(rgba.result, DecodeResult::Success);
  ASSERT_EQ(rgba.width, 3);
  ASSERT_EQ(rgba.height, 2);
  EXPECT_EQ(rgba.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(rgba.at(1, 0), 0x80008000u);  // green at alpha 128, premultiplied
  EXPECT_EQ(rgba.at(2, 0), 0u);           // colour under alpha 0 is dropped
  EXPECT_EQ(rgba.at(0, 1), 0xFF0000FFu);
  EXPECT_EQ(rgba.at(1, 1), 0xFFFFFFFFu);
  // Black at alpha 64: premultiplying leaves the colour at zero, so alpha is all that remains.
  EXPECT_EQ(rgba.at(2, 1), 0x40000000u);

  Decoded g16 = decode(fixture("gray16.png"));
  ASSERT_EQ(g16.result, DecodeResult::Success);
  EXPECT_EQ(g16.at(0, 0), 0xFF000000u);
  EXPECT_EQ(g16.at(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(g16.at(0, 1), 0xFF808080u);
  // 0x1234 is 4660, and 4660 / 257 is about 18.1, which is 0x12.
  EXPECT_EQ(g16.at(1, 1), 0xFF121212u);  // 0x1234 scaled to 8 bits

  Decoded g1 = decode(fixture("gray1.png"));
  ASSERT_EQ(g1.result, DecodeResult::Success);
  // One packed byte read from its high bit down, as PNG stores 1-bit samples; a set bit is white
  // in greyscale.
  const char* bits = "10110001";
  for (int x = 0; x < 8; ++x) EXPECT_EQ(g1.at(x, 0), bits[x] == '1' ? 0xFFFFFFFFu : 0xFF000000u) << x;

  Decoded pal = decode(fixture("palette_trns.png"));
  ASSERT_EQ(pal.result, DecodeResult::Success);
  EXPECT_EQ(pal.at(0, 0), 0u);
  EXPECT_EQ(pal.at(1, 0), 0x80008000u);
  EXPECT_EQ(pal.at(2, 0), 0xFF0000FFu);
  EXPECT_EQ(pal.at(3, 0), 0xFFFFFF00u);  // past the tRNS entries: opaque

  Decoded il = decode(fixture("interlaced.png"));
  ASSERT_EQ(il.result, DecodeResult::Success);
  // Nine is one more than Adam7's 8 x 8 tile, so the passes also have to fill a partial tile at
  // the right and bottom edges.
  ASSERT_EQ(il.width, 9);
  // Red grows with x and green with y, at most 8 * 20 = 160, so no two pixels are alike and a
  // misplaced one is noticed. Pixel (3, 2) must be 0xFF3C2864.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(il.at(x, y), 0xFF000000u | uint32_t(x * 20) << 16 | uint32_t(y * 20) << 8 | 100u);
}

// No pixels are decoded here; the answer comes from opening the codec. It is cautious: a format
// that may leave pixels transparent, such as an RLE bitmap that can skip pixels, must not be
// called opaque.
TEST(PngDecode, HeaderTellsOpacity) {
  struct Case {
    const char* name;
    bool opaque;
  } cases[] = {{"rgba8.png", false}, {"gray16.png", true}, {"palette_trns.png", false},
               {"interlaced.png", true}, {"rgb24.bmp", true}, {"rle8.bmp", false},
               {"frame_transparent.gif", false}};
  for (const auto& c : cases) {
    auto codec = Codec::MakeFromData(fixture(c.name));
    ASSERT_TRUE(codec) << c.name;
    EXPECT_EQ(codec->isOpaque(), c.opaque) << c.name;
  }
}

TEST(GifDecode, FirstFrameOnTransparentCanvas) {
  Decoded d = decode(fixture("frame_transparent.gif"));
  ASSERT_EQ(d.result, DecodeResult::Success);
  ASSERT_EQ(d.width, 4);
  ASSERT_EQ(d.height, 3);
  const uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF;
  // Zeros mark canvas that shows no colour. The decoder has to write them itself, since the buffer
  // arrives filled with 0xDEADBEEF.
  const uint32_t want[3][4] = {{0, 0, 0, 0}, {0, R, G, 0}, {0, B, 0, R}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(d.at(x, y), want[y][x]) << x << "," << y;
}

TEST(GifDecode, Interlaced) {
  Decoded d = decode(fixture("interlaced.gif"));
  ASSERT_EQ(d.result, DecodeResult::Success);
  // Row y has palette colour y % 4. GIF interlacing stores nine rows in the order 0, 8, 4, 2, 6,
  // 1, 3, 5, 7, so a decoder that kept the stored order would put row 8's black on row 1, where
  // red is expected.
  const uint32_t pal[4] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int y = 0; y < 9; ++y) {
    EXPECT_EQ(d.at(0, y), pal[y % 4]) << y;
    EXPECT_EQ(d.at(1, y), pal[y % 4]) << y;
  }
}

// Expected pixels are listed from the top-left corner, whichever way the file orders its rows.
// Comparing whole vectors means that skipped pixels in the RLE case must come out as 0, not as the
// fill value, and that the 10-pixel monochrome row must continue correctly into its second byte.
TEST(BmpDecode, DepthsAndLayouts) {
  const uint32_t R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;
  struct Case {
    const char* name;
    int w, h;
    std::vector<uint32_t> px;
  } cases[] = {
      {"rgb24.bmp", 3, 2, {R, G, B, W, K, 0xFF808080}},
      {"pal8_topdown.bmp", 3, 2, {R, G, B, B, G, R}},
      {"mono1.bmp", 10, 1, {W, W, K, K, K, K, K, K, K, W}},
      {"rle4.bmp", 6, 2, {R, G, B, R, G, B, G, G, G, B, B, B}},
      {"rle8.bmp", 4, 3, {B, B, 0, 0, 0, 0, 0, 0, G, G, G, G}},
      {"argb32_v5.bmp", 2, 1, {0x80800000, B}},
      {"rgb565.bmp", 2, 1, {R, G}},
  };
  for (const auto& c : cases) {
    Decoded d = decode(fixture(c.name));
    ASSERT_EQ(d.result, DecodeResult::Success) << c.name;
    ASSERT_EQ(d.width, c.w) << c.name;
    ASSERT_EQ(d.height, c.h) << c.name;
    EXPECT_EQ(d.px, c.px) << c.name;
  }
}

// A bit-field mask of all 32 bits used to shift by 32 while measuring it.
TEST(BmpDecode, FullWidthBitFieldMask) {
  // File header, 40-byte info header, three colour masks and two 32-bit pixels: 74 bytes. The
  // single row is 8 bytes long, already a multiple of 4, so it needs no padding.
  std::vector<uint8_t> b(14 + 40 + 12 + 8, 0);
  // BMP fields are little-endian; writing them byte by byte keeps the file the same on any host.
  auto put16 = [&](size_t at, uint16_t v) { b[at] = v & 0xFF; b[at + 1] = v >> 8; };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 14 + 40 + 12);  // pixels after the three masks
  put32(14, 40);
  put32(18, 2);   // width
  put32(22, 1);   // height
  put16(26, 1);   // planes
  put16(28, 32);  // bits per pixel
  put32(30, 3);   // bit fields
  // The red mask overlaps the green one, so the low bits of a pixel count towards both channels.
  // That is allowed here and keeps the example to two words.
  put32(54, 0xFFFFFFFFu);  // red: every bit
  put32(58, 0x0000FF00u);  // green
  put32(62, 0);            // blue: none
  put32(66, 0xFFFFFFFFu);  // pixel 0: full red, full green
  put32(70, 0x80000000u);  // pixel 1: half red, no green
  Decoded d = decode(Data::MakeFromVector(b));
  ASSERT_EQ(d.result, DecodeResult::Success);
  ASSERT_EQ(d.px.size(), 2u);
  // Red is the whole word over its maximum, and green is bits 8 to 15, so both are 255. Blue has
  // an empty mask and stays 0, and with no alpha mask the pixel is opaque.
  EXPECT_EQ(d.px[0], 0xFFFFFF00u);
  // 0x80000000 is just over half of the 32-bit range, which scales to 0x80. Its bits 8 to 15 are
  // clear, so green is 0.
  EXPECT_EQ(d.px[1], 0xFF800000u);
}

// Each size is patched into an otherwise valid fixture, and the codec must be refused on opening,
// before a caller could allocate width * height pixels for it.
TEST(Codec, RefusesAbsurdDimensionsFromHeader) {
  // PNG IHDR claiming 100000 x 100000.
  auto png = fixture("rgba8.png");
  std::vector<uint8_t> big(png->bytes(), png->bytes() + png->size());
  // 0x000186A0 is 100000, big-endian as PNG stores it, once for the width and once for the height.
  const uint8_t dims[8] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0};
  // Width and height start at byte 16: 8 bytes of signature, 4 of chunk length and 4 of chunk type
  // come before them.
  std::memcpy(big.data() + 16, dims, 8);
  EXPECT_FALSE(Codec::MakeFromData(Data::MakeFromVector(big)));
  // BMP claiming 60000 x 60000 (within one side's limit, far past the pixel limit).
  auto bmp = fixture("rgb24.bmp");
  std::vector<uint8_t> b(bmp->bytes(), bmp->bytes() + bmp->size());
  // 0x0000EA60 is 60000, little-endian. The product of both sides is 3.6 thousand million pixels,
  // so a check of each side by itself would not be enough.
  const uint8_t side[4] = {0x60, 0xEA, 0, 0};
  // The 14-byte file header and the info header's own 4-byte size field put the width at 18 and
  // the height at 22.
  std::memcpy(b.data() + 18, side, 4);
  std::memcpy(b.data() + 22, side, 4);
  EXPECT_FALSE(Codec::MakeFromData(Data::MakeFromVector(b)));
  // GIF logical screen of 65535 x 65535.
  auto gif = fixture("interlaced.gif");
  std::vector<uint8_t> g(gif->bytes(), gif->bytes() + gif->size());
  // The logical screen size follows the 6-byte signature as two 16-bit values; setting all four
  // bytes makes both 65535.
  g[6] = g[7] = g[8] = g[9] = 0xFF;
  EXPECT_FALSE(Codec::MakeFromData(Data::MakeFromVector(g)));
}

// The results of the damaged decodes are ignored on purpose: a changed byte may still leave a
// decodable picture. What counts is that each call returns.
TEST(Codec, TruncatedAndGarbageInputNeverCrashes) {
  std::vector<DataRef> sources;
  for (const char* n : {"rgba8.png", "interlaced.png", "palette_trns.png", "frame_transparent.gif", "interlaced.gif",
                        "rgb24.bmp", "rle4.bmp", "rle8.bmp", "argb32_v5.bmp"})
    sources.push_back(fixture(n));
  auto px = pattern(24, 17, false);
  std::vector<uint8_t> enc;
  ASSERT_TRUE(encodeJPEG(view(px, 24, 17), &enc));
  sources.push_back(Data::MakeFromVector(enc));
  ASSERT_TRUE(encodeWebP(view(px, 24, 17), &enc));
  sources.push_back(Data::MakeFromVector(enc));
  // The second option selects lossless, so the two WebP sources exercise both of the format's
  // bitstreams.
  ASSERT_TRUE(encodeWebP(view(px, 24, 17), &enc, {80, true}));
  sources.push_back(Data::MakeFromVector(enc));
  // A fixed seed repeats the same damage on each run, so a crash can be reproduced. Adding a
  // source or changing a loop count shifts the values drawn by everything after it.
  std::mt19937 rng(7);
  // Prefixes run from zero bytes up to one short of the whole file, which stops the input at each
  // possible position in headers, chunk boundaries and compressed data.
  for (const auto& src : sources) {
    // Every prefix.
    for (size_t n = 0; n < src->size(); ++n) decode(Data::MakeWithCopy(src->bytes(), n));
    // Corrupted bytes after the signature.
    for (int round = 0; round < 40; ++round) {
      // A fresh copy per round keeps damage from piling up, so at most four bytes differ from the
      // good file.
      std::vector<uint8_t> bad(src->bytes(), src->bytes() + src->size());
      // The index lies between 8 and size - 1, so the leading bytes that select the format survive
      // and the damage reaches that format's decoder. Sources must be longer than 8 bytes for the
      // modulus to be valid.
      for (int k = 0; k < 4; ++k) bad[8 + rng() % (bad.size() - 8)] = static_cast<uint8_t>(rng());
      decode(Data::MakeFromVector(std::move(bad)));
    }
  }
  // A recognised signature followed by noise.
  for (const char* sig : {"\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF", "GIF89a", "BM"}) {
    // strlen is enough here because none of these signatures contains a NUL.
    std::vector<uint8_t> bad(sig, sig + std::strlen(sig));
    for (int i = 0; i < 200; ++i) bad.push_back(static_cast<uint8_t>(rng()));
    decode(Data::MakeFromVector(bad));
  }
  // Empty data and a null ref both give no codec, which decode() and the fixture helper rely on.
  EXPECT_FALSE(Codec::MakeFromData(Data::MakeEmpty()));
  EXPECT_FALSE(Codec::MakeFromData(nullptr));
}

TEST(Codec, TruncatedPngKeepsTheRowsThatArrived) {
  const int w = 64, h = 64;
  auto px = pattern(w, h, true);
  std::vector<uint8_t> enc;
  ASSERT_TRUE(encodePNG(view(px, w, h), &enc, {0}));  // stored: rows arrive in order
  // With uncompressed rows of equal length, half the file holds about 32 of the 64 rows: row 3 has
  // surely arrived and the last row surely has not.
  Decoded d = decode(Data::MakeWithCopy(enc.data(), enc.size() / 2));
  // A partial picture is reported as Incomplete and not as Error, so a caller can still show the
  // rows it got.
  ASSERT_EQ(d.result, DecodeResult::Incomplete);
  EXPECT_EQ(d.at(5, 3), px[3 * w + 5]);
  EXPECT_EQ(d.at(10, h - 1), 0u);  // missing rows are transparent
}

namespace {

// Appends one PNG chunk: a big-endian length that counts the body alone, the four type letters,
// the body, then a CRC.
void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(n >> s));
  // Marks the start of the type, since the CRC covers type and body but not the length before
  // them.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  const uint32_t crc = static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start)));
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(crc >> s));
}

// An 8-bit RGB PNG of w x h, pixel (x, y) = (x, y, 7), non-interlaced or in
// the seven passes of Adam7, whose image data holds only the first `keep` of
// its scanline bytes (a complete zlib stream that stops short).
std::vector<uint8_t> rgbPng(int w, int h, bool interlaced, double keep = 1) {
  // First column and row of each Adam7 pass, then the distance between its columns and rows, both
  // as {x, y}. A plain picture is treated as a single pass that starts at 0 with steps of 1.
  static constexpr int kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  static constexpr int kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  std::vector<uint8_t> raw;
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const int x0 = interlaced ? kStart[pass][0] : 0, y0 = interlaced ? kStart[pass][1] : 0;
    const int dx = interlaced ? kStep[pass][0] : 1, dy = interlaced ? kStep[pass][1] : 1;
    // A pass with no pixels adds nothing, not even filter bytes. In a 1 x 1 picture the first pass
    // alone has data; an extra byte for any other pass would shift the stream.
    if (x0 >= w || y0 >= h) continue;
    for (int y = y0; y < h; y += dy) {
      raw.push_back(0);  // no filter
      // The coordinates are stored as bytes, so the position can be read back from the colour as
      // long as both sides are at most 256.
      for (int x = x0; x < w; x += dx) raw.insert(raw.end(), {uint8_t(x), uint8_t(y), 7});
    }
  }
  // The cut is made before compression, so the zlib stream itself is valid and ends properly; it
  // just holds too few scanline bytes. That sets this case apart from a truncated file or a
  // corrupt stream.
  raw.resize(static_cast<size_t>(raw.size() * keep));
  // compressBound gives room for the worst case, as tiny inputs can grow when compressed.
  // compress() then puts the real length in zlen, and the buffer is trimmed to it.
  std::vector<uint8_t> z(compressBound(static_cast<uLong>(raw.size())));
  uLongf zlen = static_cast<uLongf>(z.size());
  EXPECT_EQ(compress(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
  z.resize(zlen);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  for (int v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<uint8_t>(v >> s));
  // Bit depth 8, colour type 2 (RGB), the standard compression and filter methods, then the
  // interlace method, where 1 is Adam7.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, uint8_t(interlaced ? 1 : 0)});
  putChunk(out, "IHDR", ihdr);
  putChunk(out, "IDAT", z);
  putChunk(out, "IEND", {});
  return out;
}

}  // namespace

// A PNG whose image data ends before its last row, though the file goes on to
// its end, decodes as incomplete: never as a whole opaque image with holes.
TEST(PngDecode, ImageDataThatStopsShortIsIncomplete) {
  // The small interlaced sizes leave some passes empty: a picture one pixel wide uses just the
  // four passes that start at column 0. A decoder that counts rows or passes wrongly would miss
  // the early end in such pictures.
  const struct {
    int w, h;
    bool interlaced;
  } cases[] = {{4, 4, false}, {1, 1, true}, {3, 1, true}, {2, 3, true}, {1, 8, true},
               {9, 9, true},  {17, 5, true}, {8, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (c.interlaced ? " interlaced" : ""));
    std::vector<uint8_t> whole = rgbPng(c.w, c.h, c.interlaced);
    Decoded d = decode(Data::MakeWithCopy(whole.data(), whole.size()));
    ASSERT_EQ(d.result, DecodeResult::Success);
    // The bottom-right pixel carries its own coordinates: for 4 x 4 it is 0xFF030307.
    EXPECT_EQ(d.at(c.w - 1, c.h - 1), 0xFF000007u | uint32_t(c.w - 1) << 16 | uint32_t(c.h - 1) << 8);
    // For the plain 4 x 4 picture, 52 scanline bytes shrink to 39, exactly three whole rows. For 1
    // x 1, 4 bytes become 3, so not even one row is complete, which is why the check below accepts
    // any result but Success.
    std::vector<uint8_t> part = rgbPng(c.w, c.h, c.interlaced, 0.75);
    // Incomplete, or nothing usable when not one row arrived.
    EXPECT_NE(decode(Data::MakeWithCopy(part.data(), part.size())).result, DecodeResult::Success);
  }
}

TEST(EncodedImage, DecodesLazilyAndOnce) {
  auto png = fixture("interlaced.png");
  // The counter also holds decodes made earlier in the process, so the test compares differences
  // and not absolute values.
  uint64_t before = codecDecodeCount();
  ImageRef img = Image::MakeFromEncoded(png);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 9);
  EXPECT_EQ(img->height(), 9);
  EXPECT_TRUE(img->isOpaque());
  EXPECT_EQ(img->encodedData(), png);
  EXPECT_EQ(codecDecodeCount(), before);  // the header alone was read
  PixmapView pm;
  // The first request for pixels triggers the decode; the second one below must be served from the
  // kept result, which shows as an unchanged count.
  ASSERT_TRUE(img->peekPixels(&pm));
  EXPECT_EQ(codecDecodeCount(), before + 1);
  // Pixel (3, 2) of the fixture: 3 * 20 = 60 red, 2 * 20 = 40 green, and blue fixed at 100.
  EXPECT_EQ(pm.row(2)[3], 0xFF000000u | 60u << 16 | 40u << 8 | 100u);
  ASSERT_TRUE(img->peekPixels(&pm));
  EXPECT_EQ(codecDecodeCount(), before + 1);
}

TEST(EncodedImage, ConcurrentFirstDrawsDecodeOnce) {
  const int w = 300, h = 200;
  auto px = pattern(w, h, false);
  std::vector<uint8_t> enc;
  ASSERT_TRUE(encodePNG(view(px, w, h), &enc));
  ImageRef img = Image::MakeFromEncoded(Data::MakeFromVector(enc));
  ASSERT_TRUE(img);
  uint64_t before = codecDecodeCount();
  // Four null slots, sized before the threads start. Each thread writes its own element and the
  // vector never grows, so no lock is needed around it.
  std::vector<const uint32_t*> seen(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      PixmapView pm;
      if (img->peekPixels(&pm)) seen[t] = pm.pixels;
    });
  // All threads must be joined before the counter and the slots are read; the joins also make
  // their writes visible here.
  for (auto& th : threads) th.join();
  EXPECT_EQ(codecDecodeCount(), before + 1);
  // Equal pointers show that the threads share one pixel buffer. Four failures would be equal as
  // well, all null, so the next check rules that out.
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  ASSERT_TRUE(seen[0]);
  EXPECT_EQ(seen[0][77], px[77]);
}

TEST(EncodedImage, UnknownBytesGiveNoImageAndBadPixelsFailOnDraw) {
  const char junk[] = "not an image at all";
  EXPECT_FALSE(Image::MakeFromEncoded(Data::MakeWithCopy(junk, sizeof junk)));
  // A PNG whose header reads (up to the first IDAT chunk's header) but whose image data is gone.
  auto png = fixture("rgba8.png");
  // 41 bytes are the 8-byte signature, the 25-byte IHDR chunk (length, type, 13 bytes of data,
  // CRC) and the 8 bytes of length and type that open the next chunk.
  ImageRef img = Image::MakeFromEncoded(Data::MakeWithCopy(png->bytes(), 41));
  ASSERT_TRUE(img);
  PixmapView pm;
  // Creating the image succeeds because it needs the header alone; the damage shows on the first
  // pixel request, which must fail and leave the view empty.
  EXPECT_FALSE(img->peekPixels(&pm));
  EXPECT_TRUE(pm.isEmpty());
}

TEST(Encode, PngRoundTripIsExactForPremultipliedPixels) {
  for (bool opaque : {false, true})
    for (bool filtered : {true, false}) {
      SCOPED_TRACE(std::string(opaque ? "opaque" : "translucent") + (filtered ? ", filtered" : ", unfiltered"));
      const int w = 40, h = 23;
      auto px = pattern(w, h, opaque);
      std::vector<uint8_t> enc;
      // The options are compression level, pixels per inch and whether rows are filtered. Neither
      // the level nor the filtering may change a pixel.
      ASSERT_TRUE(encodePNG(view(px, w, h), &enc, {6, 300, filtered}));
      Decoded d = decode(Data::MakeFromVector(enc));
      ASSERT_EQ(d.result, DecodeResult::Success);
      ASSERT_EQ(d.width, w);
      // Exact equality is possible although PNG stores colour unpremultiplied, because the pattern
      // keeps colours at or below their alpha. Red 1 at alpha 37 becomes 255 / 37, about 7, and 7
      // * 37 / 255 rounds back to 1.
      EXPECT_EQ(d.px, px);
      auto codec = Codec::MakeFromData(Data::MakeFromVector(enc));
      // Opacity has to be known from the file itself, so the encoder must write opaque pixels in a
      // form whose header promises no transparency.
      EXPECT_EQ(codec->isOpaque(), opaque);
    }
  std::vector<uint8_t> enc;
  // An empty view is refused by the return value; there is no such thing as a PNG without pixels.
  EXPECT_FALSE(encodePNG(PixmapView{}, &enc));
}

TEST(Encode, JpegRoundTripAndQuality) {
  const int w = 48, h = 32;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  // A smooth ramp that never wraps a channel (47 * 5 = 235, 31 * 7 = 217). Sharp edges would add
  // compression error and call for a looser bound than the one checked below.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 7) << 8 | 90u;
  std::vector<uint8_t> hi, lo;
  ASSERT_TRUE(encodeJPEG(view(px, w, h), &hi, {100}));
  ASSERT_TRUE(encodeJPEG(view(px, w, h), &lo, {10}));
  // The same pixels at quality 10 must take fewer bytes than at 100, which shows that the option
  // reaches the encoder.
  EXPECT_LT(lo.size(), hi.size());
  Decoded d = decode(Data::MakeFromVector(hi));
  ASSERT_EQ(d.result, DecodeResult::Success);
  ASSERT_EQ(d.width, w);
  int worst = 0;
  for (size_t i = 0; i < px.size(); ++i) worst = std::max(worst, channelDiff(d.px[i], px[i]));
  EXPECT_LE(worst, 6);
}

namespace {

// libjpeg compressing into memory; finish() hands the bytes over.
struct CodecTestJpegSink {
  // libjpeg keeps pointers to err, buf and size from the constructor on, so a sink must stay where
  // it was built: a copy would still point into the old object.
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  CodecTestJpegSink() {
    // The error manager has to be in place before jpeg_create_compress, which already reports its
    // own errors through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as
    // needed. Freeing that memory is left to the caller, hence the free() in the destructor.
    jpeg_mem_dest(&c, &buf, &size);
  }
  ~CodecTestJpegSink() {
    jpeg_destroy_compress(&c);
    free(buf);
  }
  // Call once, after all scanlines are written: finishing flushes the last data and sets buf and
  // size. The bytes are copied out because the destructor frees buf.
  std::vector<uint8_t> finish() {
    jpeg_finish_compress(&c);
    return std::vector<uint8_t>(buf, buf + size);
  }
};

// A 16 x 8 JPEG, written straight through libjpeg: CMYK with the Adobe marker
// (inverted values) or RGB with an EXIF orientation.
std::vector<uint8_t> writeJpeg(bool cmyk, int orientation) {
  CodecTestJpegSink sink;
  jpeg_compress_struct& c = sink.c;
  c.image_width = 16;
  c.image_height = 8;
  // Component count and colour space must be set before jpeg_set_defaults, which derives the
  // file's own colour space from them: CMYK stays CMYK, RGB becomes YCbCr.
  c.input_components = cmyk ? 4 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  // Orientation 1 is the normal one and gets no EXIF block at all, so that value also covers files
  // without the tag.
  if (orientation != 1) {
    // Big-endian TIFF with one IFD0 entry: tag 0x0112, SHORT, count 1.
    const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                            0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0};
    // Extra markers go between jpeg_start_compress and the first scanline. EXIF lives in APP1,
    // which is JPEG_APP0 + 1.
    jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
  }
  std::vector<uint8_t> row(16 * c.input_components);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &row[x * c.input_components];
      if (cmyk) {
        // Ink: left half red (M+Y), right half blue (C+M); stored inverted as Adobe does.
        const uint8_t ink[4] = {uint8_t(x < 8 ? 0 : 255), 255, uint8_t(x < 8 ? 255 : 0), 0};
        // Left half: ink 0, 255, 255, 0 is stored as 255, 0, 0, 255. Right half: ink 255, 255, 0,
        // 0 is stored as 0, 0, 255, 255.
        for (int k = 0; k < 4; ++k) p[k] = 255 - ink[k];
      } else {
        p[0] = x < 8 ? 255 : 0;
        p[1] = 0;
        p[2] = x < 8 ? 0 : 255;
      }
    }
    // libjpeg takes an array of row pointers; this is an array of one, since the rows are handed
    // over singly.
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  return sink.finish();
}

}  // namespace

TEST(JpegDecode, AdobeCmykIsInverted) {
  Decoded d = decode(Data::MakeFromVector(writeJpeg(true, 1)));
  ASSERT_EQ(d.result, DecodeResult::Success);
  // Both sample points lie well inside their halves, away from the colour edge at x = 8 where
  // compression error gathers. If the inversion were missed, the colours would be far outside the
  // bound.
  EXPECT_LE(channelDiff(d.at(2, 4), 0xFFFF0000), 4);
  EXPECT_LE(channelDiff(d.at(13, 4), 0xFF0000FF), 4);
}

TEST(JpegDecode, ExifOrientationIsApplied) {
  // Encoded 16 x 8, red left and blue right.
  struct Case {
    // Size as the codec reports it after orientation: values 6 and 8 turn the 16 x 8 picture into
    // 8 x 16.
    int orientation, w, h;
    int redX, redY, blueX, blueY;  // a point inside each half once oriented
  } cases[] = {
      {1, 16, 8, 2, 4, 13, 4},
      {3, 16, 8, 13, 4, 2, 4},   // rotated 180: red on the right
      {6, 8, 16, 4, 2, 4, 13},   // rotated 90 clockwise: red on top
      {8, 8, 16, 4, 13, 4, 2},   // rotated 90 anticlockwise: red at the bottom
      {2, 16, 8, 13, 4, 2, 4},   // mirrored
  };
  for (const auto& c : cases) {
    auto codec = Codec::MakeFromData(Data::MakeFromVector(writeJpeg(false, c.orientation)));
    ASSERT_TRUE(codec);
    // The codec still reports the stored value although its size and pixels are already oriented,
    // so a caller must not rotate the result again.
    EXPECT_EQ(codec->orientation(), c.orientation);
    Decoded d = decode(Data::MakeFromVector(writeJpeg(false, c.orientation)));
    ASSERT_EQ(d.width, c.w) << c.orientation;
    ASSERT_EQ(d.height, c.h) << c.orientation;
    EXPECT_LE(channelDiff(d.at(c.redX, c.redY), 0xFFFF0000), 6) << c.orientation;
    EXPECT_LE(channelDiff(d.at(c.blueX, c.blueY), 0xFF0000FF), 6) << c.orientation;
  }
}

TEST(Encode, WebpLosslessRoundTripAndLossy) {
  const int w = 20, h = 9;
  auto px = pattern(w, h, false);
  std::vector<uint8_t> enc;
  ASSERT_TRUE(encodeWebP(view(px, w, h), &enc, {100, true}));
  Decoded d = decode(Data::MakeFromVector(enc));
  ASSERT_EQ(d.result, DecodeResult::Success);
  ASSERT_EQ(d.width, w);
  // WebP stores unpremultiplied colour, so a translucent pixel is converted on the way in and out;
  // the bound of 1 allows for that rounding.
  for (size_t i = 0; i < px.size(); ++i) EXPECT_LE(channelDiff(d.px[i], px[i]), 1) << i;
  auto opaque = pattern(w, h, true);
  ASSERT_TRUE(encodeWebP(view(opaque, w, h), &enc, {90, false}));
  auto codec = Codec::MakeFromData(Data::MakeFromVector(enc));
  ASSERT_TRUE(codec);
  EXPECT_TRUE(codec->isOpaque());
  EXPECT_EQ(codec->width(), w);
}

TEST(HeifDecode, PrimaryImageThroughTheLibraryLoadedOnDemand) {
  // A 64 x 32 red picture; libheif is loaded when the first one is decoded.
  Decoded red = decode(fixture("red-64x32.heic"));
  ASSERT_EQ(red.result, DecodeResult::Success);
  ASSERT_EQ(red.width, 64);
  ASSERT_EQ(red.height, 32);
  // Two opposite corners and the middle: together they catch a picture that is shifted, cropped or
  // only partly filled. The bound allows for lossy compression.
  for (const auto& [x, y] : {std::pair{0, 0}, {63, 31}, {32, 16}})
    EXPECT_LE(channelDiff(red.at(x, y), 0xFFFF0000), 8) << x << "," << y << " " << std::hex << red.at(x, y);
}

TEST(WebpDecode, AnimationGivesItsFirstFrame) {
  // One 2 x 2 lossless frame, wrapped as the first frame of a 4 x 4 animation at offset (2, 2).
  std::vector<uint32_t> frame = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80808080};
  std::vector<uint8_t> still;
  ASSERT_TRUE(encodeWebP(view(frame, 2, 2), &still, {100, true}));
  // The slice below is right only if the encoder wrote a simple file, where the bitstream chunk
  // follows directly after the 12 bytes of RIFF, size and WEBP. An extended file would have
  // another chunk there.
  ASSERT_EQ(std::memcmp(still.data() + 12, "VP8L", 4), 0);
  std::vector<uint8_t> bitstream(still.begin() + 12, still.end());  // the VP8L chunk with its header
  // Appends the low n bytes of x, least significant first. WebP needs 3-byte fields as well as 2-
  // and 4-byte ones.
  auto le = [](std::vector<uint8_t>& v, uint32_t x, int n) {
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  std::vector<uint8_t> body = {'W', 'E', 'B', 'P'};
  body.insert(body.end(), {'V', 'P', '8', 'X'});
  // The extended header's payload is 10 bytes: 1 of flags, 3 reserved, then 3 each for canvas
  // width and height, both stored minus one, so 3 means 4.
  le(body, 10, 4);
  body.push_back(0x12);  // animation and alpha
  le(body, 0, 3);
  le(body, 3, 3);
  le(body, 3, 3);
  body.insert(body.end(), {'A', 'N', 'I', 'M'});
  // The animation chunk holds 6 bytes: a 4-byte background colour and a 2-byte loop count, where 0
  // means endless.
  le(body, 6, 4);
  le(body, 0, 4);
  le(body, 0, 2);
  body.insert(body.end(), {'A', 'N', 'M', 'F'});
  // The frame's payload is its 16-byte header (five 3-byte fields and a flag byte) followed by the
  // whole VP8L chunk.
  le(body, static_cast<uint32_t>(16 + bitstream.size()), 4);
  // Frame offsets are stored halved, so 1 places the frame at column 2, and the next line does the
  // same for the row.
  le(body, 1, 3);  // x / 2
  le(body, 1, 3);  // y / 2
  le(body, 1, 3);  // width - 1
  le(body, 1, 3);  // height - 1
  // Duration in milliseconds, followed by the blend and dispose flags, both left at zero.
  le(body, 100, 3);
  body.push_back(0);
  body.insert(body.end(), bitstream.begin(), bitstream.end());
  // RIFF chunks are padded to an even length.
  if (body.size() & 1) body.push_back(0);
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
  // The RIFF size counts from WEBP onwards and leaves out the 8 bytes of tag and size in front of
  // it.
  le(file, static_cast<uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  Decoded d = decode(Data::MakeFromVector(file));
  ASSERT_NE(d.result, DecodeResult::Error);
  ASSERT_EQ(d.width, 4);
  ASSERT_EQ(d.height, 4);
  // Canvas outside the frame must be transparent: the result is the size of the animation, not of
  // the frame.
  EXPECT_EQ(d.at(0, 0), 0u);
  EXPECT_EQ(d.at(1, 3), 0u);
  EXPECT_EQ(d.at(2, 2), 0xFFFF0000u);
  EXPECT_EQ(d.at(3, 2), 0xFF00FF00u);
  EXPECT_EQ(d.at(2, 3), 0xFF0000FFu);
  EXPECT_LE(channelDiff(d.at(3, 3), 0x80808080u), 1);
}

TEST(WebpDecode, LosslessAlphaHintDoesNotProveOpacity) {
  // A translucent lossless picture whose header says it uses no alpha, bare and
  // inside an extended header without the alpha flag: the pixels keep their alpha,
  // so the image is not said to be opaque.
  std::vector<uint32_t> px = {0xFFFF0000, 0x40400000};
  std::vector<uint8_t> still;
  ASSERT_TRUE(encodeWebP(view(px, 2, 1), &still, {100, true}));
  ASSERT_EQ(std::memcmp(still.data() + 12, "VP8L", 4), 0);
  // Byte 20 follows the 12-byte file header and the 8-byte chunk header and must be the lossless
  // signature. The next 32 bits hold width - 1 and height - 1 in 14 bits each, then the alpha bit:
  // bit 28, which is 0x10 in byte 24.
  ASSERT_EQ(still[20], 0x2F);
  still[24] &= ~0x10;  // alpha_is_used
  std::vector<uint8_t> chunk(still.begin() + 12, still.end());
  std::vector<uint8_t> extended = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,
                                   0 /* no flags */, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  extended.insert(extended.end(), chunk.begin(), chunk.end());
  // The RIFF size can be filled in only after the chunk is appended. It leaves out the first 8
  // bytes of the file.
  const uint32_t riff = static_cast<uint32_t>(extended.size() - 8);
  for (int i = 0; i < 4; ++i) extended[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  for (const auto& [name, file] : {std::pair{"bare", still}, std::pair{"extended", extended}}) {
    SCOPED_TRACE(name);
    auto codec = Codec::MakeFromData(Data::MakeFromVector(file));
    ASSERT_TRUE(codec);
    EXPECT_FALSE(codec->isOpaque());
    Decoded d = decode(Data::MakeFromVector(file));
    ASSERT_EQ(d.result, DecodeResult::Success);
    EXPECT_EQ(d.at(0, 0), 0xFFFF0000u);
    EXPECT_LE(channelDiff(d.at(1, 0), 0x40400000u), 1);
  }
}

namespace {

// A read cursor over bytes that someone else owns; the vector has to stay alive and unchanged
// until the TIFF is closed.
struct TiffMem {
  const std::vector<uint8_t>* bytes;
  size_t pos;
};
tsize_t tRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<TiffMem*>(h);
  // Takes the smaller of the request and what is left. The inner min covers a position past the
  // end: with 100 bytes and pos 120 the remainder is 0, not a wrapped unsigned value. At pos 90, a
  // request for 20 returns 10.
  size_t take = std::min(static_cast<size_t>(n), m->bytes->size() - std::min(m->pos, m->bytes->size()));
  std::memcpy(buf, m->bytes->data() + m->pos, take);
  m->pos += take;
  return static_cast<tsize_t>(take);
}
tsize_t tWrite(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t tSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMem*>(h);
  // Any other whence counts from the end. The position is not clamped here, since tRead copes with
  // one beyond the data.
  m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->bytes->size() + off;
  return m->pos;
}
int tClose(thandle_t) { return 0; }
toff_t tSize(thandle_t h) { return static_cast<TiffMem*>(h)->bytes->size(); }
// Returning 0 says that mapping is not available, so libtiff goes through the read and seek
// callbacks.
int tMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void tUnmap(thandle_t, tdata_t, toff_t) {}

// A TIFF file written through libtiff in memory: `write` sets the fields and
// writes the directories. Empty when libtiff cannot start a file.
std::vector<uint8_t> writeTiff(const std::function<void(TIFF*)>& write) {
  std::vector<uint8_t> file;
  // State shared by the callbacks below. It travels through the client handle because lambdas must
  // capture nothing to convert to the C function pointers libtiff takes.
  struct Out {
    std::vector<uint8_t>* v;
    size_t pos = 0;
  } out{&file};
  auto wr = [](thandle_t h, tdata_t b, tsize_t n) -> tsize_t {
    auto* o = static_cast<Out*>(h);
    // Grows the file only when a write passes its end; libtiff also goes back to patch directory
    // offsets, and those writes must replace bytes in place.
    if (o->pos + n > o->v->size()) o->v->resize(o->pos + n);
    std::memcpy(o->v->data() + o->pos, b, n);
    o->pos += n;
    return n;
  };
  auto sk = [](thandle_t h, toff_t off, int wh) -> toff_t {
    auto* o = static_cast<Out*>(h);
    o->pos = wh == SEEK_SET ? off : wh == SEEK_CUR ? o->pos + off : o->v->size() + off;
    // Seeking past the end extends the file with zeros, so the position never lies outside the
    // vector.
    if (o->pos > o->v->size()) o->v->resize(o->pos);
    return o->pos;
  };
  auto sz = [](thandle_t h) -> toff_t { return static_cast<Out*>(h)->v->size(); };
  TIFF* t = TIFFClientOpen("w", "w", &out, tRead, wr, sk, tClose, sz, tMap, tUnmap);
  if (!t) return {};
  write(t);
  // Closing flushes what libtiff still holds and frees the handle, so it must happen before the
  // bytes are returned.
  TIFFClose(t);
  return file;
}

}  // namespace

TEST(Encode, TiffCarriesResolutionAndPixels) {
  for (TiffCompression comp : {TiffCompression::None, TiffCompression::LZW, TiffCompression::Deflate}) {
    for (bool opaque : {true, false}) {
      const int w = 13, h = 7;
      auto px = pattern(w, h, opaque);
      std::vector<uint8_t> enc;
      ASSERT_TRUE(encodeTIFF(view(px, w, h), &enc, {300, 150, comp}));
      // The file is read back through libtiff directly and not through Codec, so an error shared
      // by this library's encoder and decoder cannot hide.
      TiffMem mem{&enc, 0};
      TIFF* tif = TIFFClientOpen("t", "r", &mem, tRead, tWrite, tSeek, tClose, tSize, tMap, tUnmap);
      ASSERT_TRUE(tif);
      // TIFFGetField is variadic and writes through the pointer unchecked, so these types must
      // match the tags: float for resolutions, 16 bits for unit and sample count, 32 bits for the
      // size.
      float xr = 0, yr = 0;
      uint16_t unit = 0, spp = 0;
      uint32_t tw = 0, th = 0;
      TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr);
      TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr);
      TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
      TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
      TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &tw);
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &th);
      EXPECT_FLOAT_EQ(xr, 300);
      EXPECT_FLOAT_EQ(yr, 150);
      EXPECT_EQ(unit, RESUNIT_INCH);
      // An opaque picture is written without an alpha sample.
      EXPECT_EQ(spp, opaque ? 3 : 4);
      EXPECT_EQ(tw, uint32_t(w));
      EXPECT_EQ(th, uint32_t(h));
      // libtiff hands back ABGR words with premultiplied (associated) alpha.
      std::vector<uint32_t> rgba(static_cast<size_t>(w) * h);
      // Asks for the top row first, to match px; libtiff's plain RGBA call would start at the
      // bottom.
      ASSERT_TRUE(TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0));
      for (size_t i = 0; i < px.size(); ++i) {
        uint32_t v = rgba[i];
        // Swaps red and blue and leaves alpha and green in place: 0x80112233 becomes 0x80332211.
        uint32_t argb = (v & 0xFF000000u) | (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
        EXPECT_LE(channelDiff(argb, px[i]), 1) << i;
      }
      TIFFClose(tif);
    }
  }
}

TEST(Decode, UnpremultipliedKeepsStoredColour) {
  // rgba8.png: green at alpha 128 and white-free black at alpha 64 come back as stored.
  auto codec = Codec::MakeFromData(fixture("rgba8.png"));
  ASSERT_TRUE(codec);
  std::vector<uint32_t> px(6);
  // The stride is in bytes: three pixels of 4 bytes. The same fixture decoded premultiplied gives
  // 0x80008000 for pixel 1 and 0 for pixel 2.
  ASSERT_EQ(codec->decode(px.data(), 12, AlphaType::Unpremultiplied), DecodeResult::Success);
  EXPECT_EQ(px[1], 0x8000FF00u);
  EXPECT_EQ(px[2], 0x000A141Eu);  // colour under alpha 0 is kept too
  EXPECT_EQ(px[5], 0x40000000u);
  auto bmp = Codec::MakeFromData(fixture("argb32_v5.bmp"));
  std::vector<uint32_t> b(2);
  ASSERT_EQ(bmp->decode(b.data(), 8, AlphaType::Unpremultiplied), DecodeResult::Success);
  // Decoded premultiplied, this pixel is 0x80800000; here the full red of the file comes back.
  EXPECT_EQ(b[0], 0x80FF0000u);
  // Lossless WebP of unpremultiplied colour.
  std::vector<uint32_t> src = {0xFFFF0000, 0x80800000};  // premultiplied: the second is (255, 0, 0) at alpha 128
  std::vector<uint8_t> enc;
  ASSERT_TRUE(encodeWebP(view(src, 2, 1), &enc, {100, true}));
  auto webp = Codec::MakeFromData(Data::MakeFromVector(enc));
  std::vector<uint32_t> w(2);
  ASSERT_EQ(webp->decode(w.data(), 8, AlphaType::Unpremultiplied), DecodeResult::Success);
  // The encoder undoes the premultiplication, 128 * 255 / 128 = 255, and the decoder must not
  // apply it again.
  EXPECT_EQ(w[1], 0x80FF0000u);
}

TEST(JpegSamples, ComponentsAsStored) {
  // CMYK with the Adobe marker: samples stay inverted, as stored.
  auto cmyk = writeJpeg(true, 1);
  JpegSamples s;
  ASSERT_TRUE(decodeJPEGSamples(cmyk.data(), cmyk.size(), &s));
  EXPECT_EQ(s.components, 4);
  EXPECT_TRUE(s.adobe);
  ASSERT_EQ(s.bytes.size(), 16u * 8 * 4);
  // Row 4, column 2 of a 16-pixel row with 4 bytes per pixel: offset 264.
  const uint8_t* left = &s.bytes[(4 * 16 + 2) * 4];  // red ink: C 0, M 255, Y 255, K 0, inverted
  EXPECT_NEAR(left[0], 255, 3);
  EXPECT_NEAR(left[1], 0, 3);
  EXPECT_NEAR(left[2], 0, 3);
  EXPECT_NEAR(left[3], 255, 3);
  auto rgb = writeJpeg(false, 6);  // orientation is not applied to samples
  // The same struct is filled a second time, so the call has to replace the size, component count
  // and samples left by the CMYK picture.
  ASSERT_TRUE(decodeJPEGSamples(rgb.data(), rgb.size(), &s));
  // Still 16 x 8 although the file is marked with orientation 6; Codec would report 8 x 16 for it.
  EXPECT_EQ(s.width, 16);
  EXPECT_EQ(s.height, 8);
  EXPECT_EQ(s.components, 3);
  EXPECT_NEAR(s.bytes[(4 * 16 + 2) * 3], 255, 6);
  EXPECT_FALSE(decodeJPEGSamples(rgb.data(), 10, &s));
  // Prefixes in steps of 7 bytes. The return value is ignored, as a cut late in the file may still
  // give samples.
  for (size_t n = 0; n < rgb.size(); n += 7) decodeJPEGSamples(rgb.data(), n, &s);
}

TEST(PngDecode, GammaChunkIsHonoured) {
  // Linear mid grey is about 188 in sRGB; white stays white.
  Decoded d = decode(fixture("gamma_linear.png"));
  ASSERT_EQ(d.result, DecodeResult::Success);
  // 188 is 0xBC: the sRGB curve maps linear 0.5 to about 0.735, and 0.735 * 255 is about 188.
  EXPECT_LE(channelDiff(d.at(0, 0), 0xFFBCBCBC), 3);
  EXPECT_EQ(d.at(1, 0), 0xFFFFFFFFu);
}

TEST(Codec, StoredResolution) {
  const int w = 5, h = 4;
  auto px = pattern(w, h, true);
  std::vector<uint8_t> enc;
  ASSERT_TRUE(encodePNG(view(px, w, h), &enc, {6, 300}));
  auto png = Codec::MakeFromData(Data::MakeFromVector(enc));
  // PNG stores whole pixels per metre: 300 per inch is 11811.02, stored as 11811, which reads back
  // as about 299.9995.
  EXPECT_NEAR(png->xPixelsPerInch(), 300, 0.01);
  ASSERT_TRUE(encodeJPEG(view(px, w, h), &enc, {90, 150}));
  auto jpg = Codec::MakeFromData(Data::MakeFromVector(enc));
  // JPEG can hold the density per inch as an integer, so this value is exact.
  EXPECT_DOUBLE_EQ(jpg->yPixelsPerInch(), 150);
  auto bmp = Codec::MakeFromData(fixture("rgb24.bmp"));  // 2835 pixels per metre
  // 2835 * 0.0254 = 72.009, just inside the bound.
  EXPECT_NEAR(bmp->xPixelsPerInch(), 72, 0.01);
  auto gif = Codec::MakeFromData(fixture("interlaced.gif"));
  // Zero stands for a resolution the file does not state.
  EXPECT_EQ(gif->xPixelsPerInch(), 0);
}

namespace {

// A 4 x 4 grey JPEG, with or without a JFIF header (its density 150 per
// inch), and an EXIF APP1 segment: big-endian IFD0 of XResolution and
// YResolution (RATIONALs) and ResolutionUnit.
std::vector<uint8_t> jpegWithExifResolution(bool jfif, uint32_t x, uint32_t y, uint32_t den, uint16_t unit) {
  CodecTestJpegSink sink;
  jpeg_compress_struct& c = sink.c;
  c.image_width = c.image_height = 4;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  // Must come after jpeg_set_defaults, which turns the JFIF header on for grey pictures. Without
  // that header the density set below is not written, leaving EXIF as the one source.
  c.write_JFIF_header = jfif ? TRUE : FALSE;
  c.density_unit = 1;
  c.X_density = c.Y_density = 150;
  jpeg_start_compress(&c, TRUE);
  const auto be32 = [](std::vector<uint8_t>& v, uint32_t n) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(n >> s));
  };
  // Header 8 bytes, IFD0 at 8: 3 entries (2 + 36 + 4 bytes), values at 50.
  std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 3};
  // Offsets count from the TIFF header ("MM"), not from the six bytes of "Exif" before it. Each
  // rational takes 8 bytes, so the second value is at 58.
  for (auto [tag, at] : {std::pair<uint16_t, uint32_t>{0x011A, 50}, {0x011B, 58}}) {
    exif.insert(exif.end(), {uint8_t(tag >> 8), uint8_t(tag), 0, 5, 0, 0, 0, 1});
    be32(exif, at);
  }
  // A SHORT sits in the first two bytes of the 4-byte value field and is padded with zeros; the
  // last four zeros say that no further directory follows.
  exif.insert(exif.end(), {0x01, 0x28, 0, 3, 0, 0, 0, 1, uint8_t(unit >> 8), uint8_t(unit), 0, 0, 0, 0, 0, 0});
  // Two rationals, numerator before denominator, sharing one denominator: 600, 2, 300, 2 means 300
  // by 150.
  for (uint32_t v : {x, den, y, den}) be32(exif, v);
  jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
  std::vector<uint8_t> row(4, 128);
  for (int i = 0; i < 4; ++i) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  return sink.finish();
}

}  // namespace

// A JPEG without a JFIF density takes the EXIF one; a JFIF density wins.
TEST(JpegDecode, ExifResolutionWithoutJfif) {
  struct Case {
    bool jfif;
    uint32_t x, y, den;
    uint16_t unit;
    double wantX, wantY;
  };
  // In order: 600/2 and 300/2 per inch; 118 per centimetre, times 2.54 = 299.72; unit 1, which
  // names no length, so 0; a zero denominator, also 0 instead of a division; and a JFIF density of
  // 150 that beats the EXIF 600.
  const Case cases[] = {
      {false, 600, 300, 2, 2, 300, 150}, {false, 118, 118, 1, 3, 299.72, 299.72}, {false, 300, 300, 1, 1, 0, 0},
      {false, 300, 300, 0, 2, 0, 0},     {true, 600, 600, 1, 2, 150, 150},
  };
  for (const Case& c : cases) {
    auto codec = Codec::MakeFromData(Data::MakeFromVector(jpegWithExifResolution(c.jfif, c.x, c.y, c.den, c.unit)));
    ASSERT_TRUE(codec);
    EXPECT_NEAR(codec->xPixelsPerInch(), c.wantX, 1e-9) << c.x << "/" << c.den << " unit " << c.unit;
    EXPECT_NEAR(codec->yPixelsPerInch(), c.wantY, 1e-9) << c.y << "/" << c.den << " unit " << c.unit;
  }
}

TEST(TiffDecode, RoundTripWithResolutionAndOpacity) {
  // libtiff is opened on first use: without it, or without one of its functions, the loader says which.
  std::string error;
  // Checked first, so that a library that cannot be loaded is reported by its own message and not
  // as a decoding failure.
  ASSERT_TRUE(tiffLibraryOpened(&error)) << error;
  for (bool opaque : {true, false}) {
    const int w = 13, h = 7;
    auto px = pattern(w, h, opaque);
    std::vector<uint8_t> enc;
    ASSERT_TRUE(encodeTIFF(view(px, w, h), &enc, {300, 150, TiffCompression::Deflate}));
    DataRef data = Data::MakeFromVector(enc);
    EXPECT_EQ(Codec::TiffPageCount(data), 1);
    auto codec = Codec::MakeFromData(data);
    ASSERT_TRUE(codec);
    EXPECT_EQ(codec->format(), EncodedFormat::TIFF);
    EXPECT_EQ(codec->isOpaque(), opaque);
    EXPECT_DOUBLE_EQ(codec->xPixelsPerInch(), 300);
    EXPECT_DOUBLE_EQ(codec->yPixelsPerInch(), 150);
    Decoded d = decode(data);
    ASSERT_EQ(d.result, DecodeResult::Success);
    // Translucent pixels may move by 1 through alpha rounding; Deflate itself loses nothing.
    for (size_t i = 0; i < px.size(); ++i) EXPECT_LE(channelDiff(d.px[i], px[i]), 1) << i;
  }
}

TEST(TiffDecode, PagesAndDamage) {
  // Two pages written straight through libtiff: 2 x 1 red, then 3 x 2 gray.
  std::vector<uint8_t> file = writeTiff([](TIFF* t) {
    const uint8_t red[6] = {255, 0, 0, 255, 0, 0};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFWriteScanline(t, const_cast<uint8_t*>(red), 0, 0);
    // Ends the page and starts an empty directory, so the second page has to set its own tags
    // again.
    TIFFWriteDirectory(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    uint8_t gray[3] = {0, 128, 255};
    TIFFWriteScanline(t, gray, 0, 0);
    TIFFWriteScanline(t, gray, 1, 0);
    TIFFWriteDirectory(t);
  });
  DataRef data = Data::MakeFromVector(file);
  ASSERT_EQ(Codec::TiffPageCount(data), 2);
  auto p0 = Codec::MakeFromData(data);
  ASSERT_TRUE(p0);
  EXPECT_EQ(p0->width(), 2);
  // Pages are counted from 0; opening the data without a page number gives the first.
  auto p1 = Codec::MakeTiffPage(data, 1);
  ASSERT_TRUE(p1);
  ASSERT_EQ(p1->width(), 3);
  ASSERT_EQ(p1->height(), 2);
  std::vector<uint32_t> px(6);
  ASSERT_EQ(p1->decode(px.data(), 12), DecodeResult::Success);
  EXPECT_EQ(px[0], 0xFF000000u);
  EXPECT_EQ(px[1], 0xFF808080u);
  // Index 5 is (2, 1), the end of the second row, so both scanlines must have been decoded.
  EXPECT_EQ(px[5], 0xFFFFFFFFu);
  // A page past the end, and data that is not a TIFF at all, give no codec.
  EXPECT_FALSE(Codec::MakeTiffPage(data, 2));
  EXPECT_FALSE(Codec::MakeTiffPage(Data::MakeWithCopy("PNG!", 4), 0));
  // Cut and corrupted copies fail or decode without crashing.
  std::mt19937 rng(3);
  for (size_t n = 0; n < file.size(); n += 3) decode(Data::MakeWithCopy(file.data(), n));
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bad = file;
    // The first 4 bytes stay, so the file is still taken for a TIFF, while the offset of the first
    // directory right after them can be hit.
    for (int k = 0; k < 3; ++k) bad[4 + rng() % (bad.size() - 4)] = static_cast<uint8_t>(rng());
    decode(Data::MakeFromVector(bad));
    Codec::TiffPageCount(Data::MakeFromVector(bad));
  }
}

TEST(Data, FileReadsSurviveRewrites) {
  const std::string path = testing::TempDir() + "/gfx_data_test.bin";
  {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::vector<uint8_t> bytes(100000, 0xAB);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  DataRef read = Data::MakeFromFileName(path);
  DataRef mapped = Data::MakeFromFileNameMapped(path);
  ASSERT_TRUE(read && mapped);
  EXPECT_EQ(read->size(), 100000u);
  EXPECT_EQ(mapped->size(), 100000u);
  // The mapping is read before the file is cut below. On POSIX systems, touching mapped pages
  // beyond a file's new end raises a bus error, so mapped must not be used after that.
  EXPECT_EQ(mapped->bytes()[99999], 0xAB);
  // Truncating the file in place leaves the read copy whole.
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fclose(f);
  EXPECT_EQ(read->bytes()[99999], 0xAB);
  std::remove(path.c_str());
  EXPECT_FALSE(Data::MakeFromFileName(path));
  EXPECT_FALSE(Data::MakeFromFileName(testing::TempDir()));  // a folder
}

TEST(TiffDecode, EmbeddedProfileIsConvertedToSRGB) {
  // One Display P3 pixel (234, 51, 35), which is sRGB red, written through libtiff with the profile.
  std::vector<uint8_t> file = writeTiff([](TIFF* t) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const auto& icc = ColorProfile::DisplayP3()->iccBytes();
    // The profile tag takes two arguments, a 32-bit count and a pointer. The cast matters because
    // the variadic call does not convert size_t.
    TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(icc.size()), icc.data());
    uint8_t px[3] = {234, 51, 35};
    TIFFWriteScanline(t, px, 0, 0);
    TIFFWriteDirectory(t);
  });
  Decoded d = decode(Data::MakeFromVector(file));
  ASSERT_EQ(d.result, DecodeResult::Success);
  // Left unconverted, the pixel would be 0xFFEA3323, whose green is 51 away from the expected
  // value.
  EXPECT_LE(channelDiff(d.at(0, 0), 0xFFFF0000u), 6);
}

// Associated alpha as the file stores it can be invalid premultiplied colour:
// a colour above its alpha is held to the alpha.
TEST(TiffDecode, AssociatedColourAboveItsAlphaIsHeldToIt) {
  std::vector<uint8_t> file = writeTiff([](TIFF* t) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Declares the fourth sample as premultiplied alpha, so the decoder takes the colours as they
    // are and does not multiply them again.
    const uint16_t extra = EXTRASAMPLE_ASSOCALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    uint8_t px[8] = {200, 100, 50, 128, 10, 20, 30, 40};
    TIFFWriteScanline(t, px, 0, 0);
    TIFFWriteDirectory(t);
  });
  Decoded d = decode(Data::MakeFromVector(file));
  ASSERT_EQ(d.result, DecodeResult::Success);
  // Red 200 is held to the alpha of 128 (0x80); 100 and 50 are below it and stay 0x64 and 0x32.
  EXPECT_EQ(d.at(0, 0), 0x80806432u);
  // All three colours are below alpha 40, so the pixel passes unchanged.
  EXPECT_EQ(d.at(1, 0), 0x280A141Eu);
}

// A file whose last directory lacks the offset of the next one (the file
// ends right after its entries) still has that page to count.
TEST(TiffDecode, PageWithoutNextDirectoryOffsetIsCounted) {
  std::vector<uint8_t> file = writeTiff([](TIFF* t) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    uint8_t px[1] = {128};
    TIFFWriteScanline(t, px, 0, 0);
    TIFFWriteDirectory(t);
  });
  ASSERT_GT(file.size(), 8u);
  // The directory is written last: cut its next-directory offset off, alone
  // and after a whole first page.
  uint32_t dir = 0;
  // Bytes 4 to 7 of a TIFF hold the offset of the first directory. libtiff writes new files in the
  // host's byte order by default, so copying into an integer reads it correctly.
  std::memcpy(&dir, file.data() + 4, 4);
  uint16_t entries = 0;
  std::memcpy(&entries, file.data() + dir, 2);
  // A directory is a 2-byte entry count, 12 bytes per entry and the 4-byte offset of the next one.
  // Equality shows that it ends the file, so dropping the last 4 bytes removes exactly that
  // offset.
  ASSERT_EQ(file.size(), dir + 2 + 12u * entries + 4);
  file.resize(file.size() - 4);
  DataRef data = Data::MakeFromVector(file);
  ASSERT_TRUE(Codec::MakeFromData(data));
  EXPECT_EQ(Codec::TiffPageCount(data), 1);

  // The same directory as the second page: the first page's next offset
  // points at it (the copy keeps its out-of-line values where they were).
  std::vector<uint8_t> two(file.begin(), file.begin() + dir);
  // The second directory starts after the bytes before dir, the first directory and its 4-byte
  // next offset: dir + (size - dir) + 4. With dir 200 and a cut file of 322 bytes, that is 326.
  const uint32_t second = static_cast<uint32_t>(file.size() + 4);
  std::vector<uint8_t> first(file.begin() + dir, file.end());
  two.insert(two.end(), first.begin(), first.end());
  two.insert(two.end(), {uint8_t(second), uint8_t(second >> 8), uint8_t(second >> 16), uint8_t(second >> 24)});
  // Offsets in a TIFF count from the start of the file, so the repeated directory refers to the
  // same pixel data as the first. It again ends without a next offset.
  two.insert(two.end(), first.begin(), first.end());
  DataRef pair = Data::MakeFromVector(two);
  EXPECT_EQ(Codec::TiffPageCount(pair), 2);
  EXPECT_TRUE(Codec::MakeTiffPage(pair, 1));
  // The missing offset ends the chain: the last page counts, and no third one is made up after it.
  EXPECT_FALSE(Codec::MakeTiffPage(pair, 2));
}
