// Helpers for the image-filter tests: small premultiplied images and a
// direct evaluation of a filter over them.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/image_filter.h"

namespace ftest {

struct Img {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  Img(int width, int height, uint32_t fill = 0) : w(width), h(height), px(size_t(width) * height, fill) {}
  uint32_t& at(int x, int y) { return px[size_t(y) * w + x]; }
  void fillRect(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) at(x, y) = c;
  }
  gfx::PixmapView view() const { return {px.data(), w, h, size_t(w) * 4}; }
};

// Evaluates f over the whole w x h image area (device = pixels, identity
// matrix unless given).
inline gfx::FilterPixels run(const gfx::ImageFilter& f, const Img& src, const gfx::Matrix& ctm = {}) {
  return f.apply(src.view(), 0, 0, ctm, gfx::IRect{0, 0, src.w, src.h});
}

inline uint32_t packARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
inline int alpha(uint32_t p) { return int(p >> 24); }
inline int red(uint32_t p) { return int((p >> 16) & 0xFF); }
inline int green(uint32_t p) { return int((p >> 8) & 0xFF); }
inline int blue(uint32_t p) { return int(p & 0xFF); }

}  // namespace ftest
