// Replays of small test pictures: onto a white 200 x 160 raster at a
// sub-pixel offset (whole or by area), and the count of pixels two differ in.
#pragma once

#include <memory>

#include "gfx/picture.h"
#include "gfx/surface.h"

inline std::unique_ptr<gfx::Surface> vxmTestPictureReplay(const gfx::PictureRef& pic, const gfx::Rect* area) {
  auto s = gfx::Surface::MakeRaster(200, 160);
  s->getCanvas()->clear(0xFFFFFFFF);
  s->getCanvas()->translate(0.25, 0.5);
  if (area)
    pic->playback(s->getCanvas(), *area);
  else
    pic->playback(s->getCanvas());
  return s;
}

inline int vxmTestPixelsDiffering(const std::unique_ptr<gfx::Surface>& a, const std::unique_ptr<gfx::Surface>& b) {
  int n = 0;
  for (int y = 0; y < a->height(); ++y)
    for (int x = 0; x < a->width(); ++x) n += a->getPixel(x, y) != b->getPixel(x, y);
  return n;
}
