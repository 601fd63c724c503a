// Private to the codec files: per-format decoder factories and pixel helpers.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>

#include "gfx/codec.h"

namespace gfx::codec_detail {

std::unique_ptr<Codec> makePngCodec(DataRef data);
std::unique_ptr<Codec> makeJpegCodec(DataRef data);
std::unique_ptr<Codec> makeWebpCodec(DataRef data);
std::unique_ptr<Codec> makeGifCodec(DataRef data);
std::unique_ptr<Codec> makeBmpCodec(DataRef data);
std::unique_ptr<Codec> makeTiffCodec(DataRef data, int page);
int tiffPageCount(const DataRef& data);
// HEIC and HEIF: the ISO base media file brands libheif reads.
bool looksLikeHeif(const uint8_t* bytes, size_t size);
std::unique_ptr<Codec> makeHeifCodec(DataRef data);

inline uint32_t premul(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
  if (a == 0) return 0;
  auto mul = [a](uint32_t c) {
    uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

// Converts a row of R, G, B, A bytes to ARGB words, premultiplied or not, in
// place (the row holds width*4 bytes either way).
inline void rgbaRowToArgb(void* row, int width, bool premultiply) {
  uint8_t* p = static_cast<uint8_t*>(row);
  uint32_t* o = static_cast<uint32_t*>(row);
  for (int x = 0; x < width; ++x, p += 4) {
    uint32_t v = premultiply ? premul(p[3], p[0], p[1], p[2])
                             : uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    std::memcpy(&o[x], &v, 4);
  }
}

// Unpremultiplies one ARGB word into R, G, B, A bytes.
inline void unpremulToRGBA(uint32_t px, uint8_t* out) {
  uint32_t a = px >> 24;
  uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
  if (a != 255 && a != 0) {
    r = (r * 255 + a / 2) / a;
    g = (g * 255 + a / 2) / a;
    b = (b * 255 + a / 2) / a;
    if (r > 255) r = 255;
    if (g > 255) g = 255;
    if (b > 255) b = 255;
  } else if (a == 0) {
    r = g = b = 0;
  }
  out[0] = static_cast<uint8_t>(r);
  out[1] = static_cast<uint8_t>(g);
  out[2] = static_cast<uint8_t>(b);
  out[3] = static_cast<uint8_t>(a);
}

inline bool pixmapIsOpaque(const PixmapView& src) {
  for (int y = 0; y < src.height; ++y) {
    const uint32_t* row = src.row(y);
    for (int x = 0; x < src.width; ++x)
      if ((row[x] >> 24) != 255) return false;
  }
  return true;
}

// Converts rows of R, G, B, A bytes (unpremultiplied) in the given ICC profile
// to sRGB in place. False (pixels untouched) when the profile cannot be used.
bool rgbaRowsToSRGB(const std::vector<uint8_t>& icc, uint8_t* rows, int width, int height, size_t rowBytes);

}  // namespace gfx::codec_detail
