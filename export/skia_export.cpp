/*
 * Turns SVG text into PNG bytes in one pass: prepare and parse, settle the size, draw on a raster
 * surface, encode. The drawing size and the viewBox are settled before the surface exists, because
 * both the pixel count and the camera depend on them.
 */
#include "export/skia_export.h"

#include <cmath>
#include <memory>

#include "gfx/codec.h"
#include "gfx/surface.h"
#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/render/context.h"
#include "scene/render/renderer.h"

std::optional<std::vector<uint8_t>> VXMSkiaExport::pngDataForSVG(std::string_view svg, double ppi) {
  if (!std::isfinite(ppi) || !(ppi > 0)) return std::nullopt;
  svgscene::PrepareResult prepared = svgscene::prepare_svg(svg);
  svgscene::Scene scene(svgscene::parse_svg(prepared.text));
  const svgscene::Node* root = svgscene::findSvgRoot(scene.root());
  if (!root) return std::nullopt;

  double vb[4] = {0, 0, 0, 0};
  const bool hasViewBox = svgscene::read_viewbox(*root, vb);
  double width = root->attr_num("width", 0), height = root->attr_num("height", 0);
  // Each side falls back to the viewBox on its own, so a root with only a width keeps it. Writing
  // !(width > 0) also catches NaN.
  if (!(width > 0) || !std::isfinite(width)) width = hasViewBox ? vb[2] : 0;
  if (!(height > 0) || !std::isfinite(height)) height = hasViewBox ? vb[3] : 0;
  if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  if (!hasViewBox) {
    vb[0] = vb[1] = 0;
    vb[2] = width;
    vb[3] = height;
  }

  // One unit is 1/72 inch, so a width of 100 at 144 ppi becomes 200 pixels.
  const double scale = ppi / 72.0;
  const double pw = std::max(1.0, std::round(width * scale)), ph = std::max(1.0, std::round(height * scale));
  // The limit is tested on doubles, before the casts. As each side is at least 1, neither can
  // exceed kMaxPixels, which fits an int.
  if (!std::isfinite(pw) || !std::isfinite(ph) || pw * ph > double(kMaxPixels)) return std::nullopt;
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(int(pw), int(ph));
  if (!surface) return std::nullopt;
  gfx::Canvas* canvas = surface->getCanvas();
  canvas->clear(0);

  const svgscene::Mat3 camera =
      svgscene::Mat3::scale(scale, scale) *
      svgscene::viewbox_fit(vb[0], vb[1], vb[2], vb[3], width, height,
                            svgscene::parse_preserve_aspect_ratio(root->attr("preserveAspectRatio")));
  svgscene::SceneRenderer renderer(&scene);
  canvas->save();
  canvas->concat(svgscene::to_skmatrix(camera));
  // The root of the determinant is the camera's mean scale, so this is the length of one pixel in
  // drawing units: a scale of 2 gives 1 / √4 = 0.5. A collapsed camera uses 1 instead of dividing
  // by zero.
  const double det = std::abs(camera.determinant());
  renderer.strokeUnit = det > 0 ? 1 / std::sqrt(det) : 1;
  renderer.draw(canvas, svgscene::Rect{1, 1, 0, 0});
  canvas->restore();

  std::vector<uint8_t> png;
  if (!gfx::encodePNG(surface->peekPixels(), &png)) return std::nullopt;
  return png;
}
