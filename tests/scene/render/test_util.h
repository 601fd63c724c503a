// Helpers shared by the renderer tests: scenes from SVG text and raster draws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

namespace rtest {

inline std::unique_ptr<svgscene::Scene> make_scene(const std::string& svg) {
  return std::make_unique<svgscene::Scene>(svgscene::parse_svg(svg));
}

struct Raster {
  std::unique_ptr<gfx::Surface> surface;
  svgscene::DrawResult result;
  uint32_t at(int x, int y) { return surface->getPixel(x, y); }
};

// Draws the scene on a w × h raster cleared to transparent, one document
// unit per pixel.
inline Raster render(svgscene::SceneRenderer& r, int w, int h, svgscene::Rect world = {}) {
  Raster out;
  out.surface = gfx::Surface::MakeRaster(w, h);
  out.surface->getCanvas()->clear(0);
  out.result = r.draw(out.surface->getCanvas(), world);
  return out;
}

inline Raster render_svg(const std::string& svg, int w, int h) {
  auto scene = make_scene(svg);
  svgscene::SceneRenderer r(scene.get());
  return render(r, w, h);
}

}  // namespace rtest
