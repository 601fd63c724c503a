/*
 * Turns SVG text into a small picture: the text is prepared and its page measured, one scale is
 * taken from the longer side, and the scene renderer paints straight into the image's own pixel
 * buffer. A null result means that nothing could be drawn, while a picture that was drawn but came
 * out blank is told apart by its alpha bytes.
 */
#include "app/stores/brushes/svg_thumbnail.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "export/engine/svg_export.h"
#include "gfx/canvas.h"
#include "gfx/surface.h"
#include "scene/core/prepare.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

bool VXMThumbImage::anyInk() const {
  return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
}

VXMThumbRef vxmRenderSVGThumbnail(std::string_view svg, int longSide) {
  if (svg.empty() || longSide <= 0) return nullptr;
  std::string storage;
  const std::string_view prepared = svgscene::prepared_text(svg, storage);
  svg_export::Prepared p;
  if (!svg_export::prepare(prepared, p)) return nullptr;
  const double pageW = p.pageWidth, pageH = p.pageHeight;
  if (!(pageW > 0) || !(pageH > 0) || !std::isfinite(pageW) || !std::isfinite(pageH)) return nullptr;
  // A 200 x 50 page with longSide 64 gets the scale 0.32 and so 64 x 16 pixels.
  const double scale = longSide / std::max(pageW, pageH);
  // A very thin page would round to zero pixels, hence the minimum of 1.
  const int w = std::max(1, int(std::lround(pageW * scale)));
  const int h = std::max(1, int(std::lround(pageH * scale)));
  auto image = std::make_shared<VXMThumbImage>();
  image->width = w;
  image->height = h;
  image->pixels.assign(size_t(w) * size_t(h), 0);
  std::unique_ptr<gfx::Surface> surface =
      gfx::Surface::MakeRasterDirect(w, h, image->pixels.data(), size_t(w) * sizeof(uint32_t));
  if (!surface) return nullptr;
  svgscene::SceneRenderer renderer(p.document.get());
  renderer.baseDir.assign(1, '.');  // (GCC 12 misreads a literal assigned here as an overlapping copy)
  svg_export::draw_prepared(renderer, surface->getCanvas(), p, scale);
  surface.reset();
  return image;
}
