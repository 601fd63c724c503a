// Comparing two frames of the canvas. Drawn in a tile instead of the whole
// frame, Cairo may rasterise an anti-aliased edge a few levels differently and
// evaluate a gradient a level or two off (its fixed-point matrices see another
// translation). Equal frames are allowed that noise: differences of at most 8
// levels anywhere, or a handful of edge pixels up to 48. A missing, stale or
// misplaced shape changes pixels by much more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gfx/surface.h"

struct VXMPixelDiff {
  int width = 0, height = 0;
  int worst = 0;        // largest difference of one channel
  long over2 = 0;       // pixels with a channel more than 2 levels off
  int firstX = -1, firstY = -1;
  bool sizeMismatch = false;

  bool exact() const { return !sizeMismatch && worst == 0; }
  bool acceptable() const {
    return !sizeMismatch && (worst <= 8 || (worst <= 48 && over2 <= std::max(8L, long(width) * height / 2000)));
  }
  std::string describe() const {
    return sizeMismatch ? "size mismatch"
                        : "worst " + std::to_string(worst) + ", " + std::to_string(over2) + " pixels over 2, first at " +
                              std::to_string(firstX) + "," + std::to_string(firstY);
  }
};

template <typename PixelA, typename PixelB>
VXMPixelDiff vxmComparePixelsWith(int width, int height, PixelA a, PixelB b) {
  VXMPixelDiff d;
  d.width = width, d.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = a(x, y), q = b(x, y);
      int m = 0;
      for (int sh = 0; sh < 32; sh += 8) m = std::max(m, std::abs(int((p >> sh) & 0xFF) - int((q >> sh) & 0xFF)));
      d.worst = std::max(d.worst, m);
      if (m > 2 && d.over2++ == 0) d.firstX = x, d.firstY = y;
    }
  return d;
}

// A surface's pixels read in place, pixel after pixel: the surface is flushed
// once, not once a pixel as getPixel does. Valid until it is drawn on again;
// x and y must lie inside it.
struct VXMSurfacePixels {
  const uint32_t* pixels = nullptr;
  size_t stride = 0;  // pixels from one row to the next
  uint32_t operator()(int x, int y) const { return pixels[size_t(y) * stride + size_t(x)]; }
};

inline VXMSurfacePixels vxmSurfacePixels(gfx::Surface* s) {
  const gfx::PixmapView v = s->peekPixels();
  return {v.pixels, v.rowBytes / 4};
}

inline VXMPixelDiff vxmComparePixels(gfx::Surface* a, gfx::Surface* b) {
  if (a->width() != b->width() || a->height() != b->height()) {
    VXMPixelDiff d;
    d.sizeMismatch = true;
    return d;
  }
  return vxmComparePixelsWith(a->width(), a->height(), vxmSurfacePixels(a), vxmSurfacePixels(b));
}
