#include "gfx/stroke_lay.h"

namespace gfx {

namespace {

// Two channels (bits 0-7 and 16-23) of x times a / 255, rounded as the raster
// canvas's span filler rounds them.
inline uint32_t mulTwo(uint32_t x, uint32_t a) {
  const uint32_t t = (x & 0xFF00FFu) * a + 0x7F007Fu;
  return ((t + ((t >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
}

// Two channels added, each saturating at 255.
inline uint32_t addTwo(uint32_t a, uint32_t b) {
  uint32_t t = a + b;
  t |= 0x1000100u - ((t >> 8) & 0xFF00FFu);
  return t & 0xFF00FFu;
}

inline uint32_t lerp(uint32_t src, uint32_t a, uint32_t dst) {
  const uint32_t na = 255u - a;
  return addTwo(mulTwo(src, a), mulTwo(dst, na)) | (addTwo(mulTwo(src >> 8, a), mulTwo(dst >> 8, na)) << 8);
}

}  // namespace

void layOpaqueStrokeRows(const uint32_t* layer, size_t layerStride, uint32_t* dst, size_t dstStride, int width,
                         int top, int bottom, uint32_t colour) {
  const uint32_t src = colour | 0xFF000000u;
  for (int y = top; y < bottom; ++y) {
    const uint32_t* from = layer + size_t(y) * layerStride;
    uint32_t* to = dst + size_t(y) * dstStride;
    int x = 0;
    while (x < width) {
      // Most of a row is clear: pass over it eight pixels at a time.
      if (x + 8 <= width) {
        uint32_t any = 0;
        for (int k = 0; k < 8; ++k) any |= from[x + k];
        if (any == 0) {
          x += 8;
          continue;
        }
      }
      const uint32_t a = from[x] >> 24;
      if (a == 255)
        to[x] = src;
      else if (a != 0)
        to[x] = lerp(src, a, to[x]);
      ++x;
    }
  }
}

}  // namespace gfx
