// The share of pixels where two drawings differ by more than a quarter of
// a channel, both drawn by the scene renderer on a white raster of the
// given size: how a test tells an edit that keeps what a drawing shows
// from one that does not.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/render/renderer.h"

namespace test {

inline double differing_share(const std::string& a, const std::string& b, int width, int height) {
  auto draw = [&](const std::string& svg) {
    auto scene = std::make_unique<svgscene::Scene>(svgscene::parse_svg(svg));
    svgscene::SceneRenderer r(scene.get());
    std::unique_ptr<gfx::Surface> s = gfx::Surface::MakeRaster(width, height);
    s->getCanvas()->clear(0xffffffff);
    r.draw(s->getCanvas(), svgscene::Rect{});
    return s;
  };
  const std::unique_ptr<gfx::Surface> pa = draw(a), pb = draw(b);
  int differ = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t u = pa->getPixel(x, y), v = pb->getPixel(x, y);
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((u >> shift) & 255) - int((v >> shift) & 255)) > 64) {
          ++differ;
          break;
        }
    }
  return double(differ) / (double(width) * height);
}

}  // namespace test
