// What the document comparison and the rendering test share to judge pages by
// their pixels: the RGBA raster, the page pixel size rule, the page raster of
// a projected PDF scene drawn by the system's own renderer, the raster
// difference (MAD, FRAC32 and the red difference image) and PNG coding.
// Every failure is an empty result; nothing keeps state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/render/renderer.h"

namespace svgscene {
class Scene;
}

// Straight (not premultiplied) R, G, B, A bytes, rows top to bottom with no
// padding. Valid when both sides are at least 1 and the bytes fill them.
struct Raster {
  std::vector<uint8_t> pixels;
  int32_t width = 0;
  int32_t height = 0;

  bool valid() const {
    return width >= 1 && height >= 1 && pixels.size() == size_t(width) * size_t(height) * 4;
  }
  // An opaque white raster; empty for a side below 1.
  static Raster white(int32_t width, int32_t height);
};

struct RasterDiff {
  double mad = 0;     // mean absolute R, G, B difference, 0 … 255
  double frac32 = 0;  // share of pixels whose largest channel difference exceeds 32
  int32_t width = 0, height = 0;  // the union area
  Raster diff;                    // the difference image, when asked for
  bool sizeMismatch = false;
};

// The largest side a page raster may have.
inline constexpr int32_t kVXMMaxRasterSide = 6000;

// The pixel size of a page of w x h points at scale: each side rounded (halves
// away from zero), both scaled down when the longer one would exceed 6000.
// False when a side is not above 0 or rounds below 1.
bool vxm_page_pixel_size(double w, double h, double scale, int32_t* pxW, int32_t* pxH);

// The world rectangle (x, y, w, h) of the scene drawn by the scene renderer
// to fill pxW x pxH pixels over opaque white; doubleInk paints text twice.
Raster render_scene_raster(svgscene::Scene& scene, svgscene::PlacedGraphicProvider* provider, int32_t pxW,
                           int32_t pxH, bool doubleInk, double x, double y, double w, double h);

// Pixels outside the smaller raster compare with white; alpha never counts.
RasterDiff diff_rasters(const Raster& a, const Raster& b, bool makeImage);

// One PNG file (zlib level 6, every row filter); empty for an invalid raster.
std::string encode_raster_png(const Raster& raster);
// The decoded pixels of a PNG (or any image the codecs read); empty on failure.
Raster decode_raster(std::string_view encoded);

namespace vxm_ours {

// The pictures of projected PDF pages and page objects ("pdfpage://" and
// "pdfobj://" links through the projection's registries); anything else is
// the empty picture.
class PdfProxyPlacedGraphics final : public svgscene::PlacedGraphicProvider {
 public:
  gfx::ImageRef provide(const std::string& reference, double scale) override;
};

}  // namespace vxm_ours
