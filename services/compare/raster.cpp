/*
 * Renders a scene to straight RGBA pixels, measures and pictures the difference of two such
 * rasters, and converts rasters to and from encoded images. Pixel sizes are worked out separately
 * and passed to the renderer, which stretches the page box to fill them. Failures give a raster
 * without pixels, an empty string or a null image, so callers must check the result. The last part
 * resolves references to placed PDF graphics for a renderer.
 */
#include "services/compare/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "gfx/codec.h"
#include "gfx/surface.h"
#include "pdf/project/links.h"
#include "scene/core/scene.h"

// All four channels are 255, so the white is opaque. A side below 1 returns before pixels or a
// size are set.
Raster Raster::white(int32_t width, int32_t height) {
  Raster r;
  if (width < 1 || height < 1) return r;
  r.pixels.assign(size_t(width) * size_t(height) * 4, uint8_t(255));
  r.width = width;
  r.height = height;
  return r;
}

bool vxm_page_pixel_size(double w, double h, double scale, int32_t* pxW, int32_t* pxH) {
  // The negated comparisons also turn down NaN. On false the outputs are left unwritten.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(scale)) return false;
  double fw = std::round(w * scale), fh = std::round(h * scale);  // halves away from zero
  if (!(fw >= 1) || !(fh >= 1)) return false;
  const double m = std::max(fw, fh);
  // A side exactly at the limit passes. Above it, both sides shrink by the same factor to keep the
  // proportions, and neither drops below one pixel: if the limit were 1000, 10000 x 2 would become
  // 1000 x 1.
  if (m >= kVXMMaxRasterSide + 1) {
    const double f = kVXMMaxRasterSide / m;
    fw = std::max(1.0, std::round(f * fw));
    fh = std::max(1.0, std::round(f * fh));
  }
  *pxW = int32_t(fw);
  *pxH = int32_t(fh);
  return true;
}

Raster render_scene_raster(svgscene::Scene& scene, svgscene::PlacedGraphicProvider* provider, int32_t pxW,
                           int32_t pxH, bool doubleInk, double x, double y, double w, double h) {
  Raster out;
  if (!(w > 0) || !(h > 0) || pxW <= 0 || pxH <= 0) return out;
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(pxW, pxH);
  if (!surface) return out;
  gfx::Canvas* canvas = surface->getCanvas();
  canvas->clear(gfx::kColorWhite);
  // The two factors can differ slightly because each pixel side was rounded on its own; scaling
  // them apart makes the box fill the bitmap to its edges.
  const double sx = double(pxW) / w, sy = double(pxH) / h;
  canvas->scale(double(float(sx)), double(float(sy)));
  // The clip must be set before the translation: at this point the box starts at 0, 0. Afterwards
  // the translation brings its corner x, y to that origin.
  canvas->clipRect(gfx::Rect::WH(w, h), false);
  canvas->translate(-x, -y);
  {
    svgscene::SceneRenderer renderer(&scene);
    renderer.baseDir = std::string(1, '.');
    renderer.placedGraphics = provider;
    // The size of one pixel in scene units, on the axis with the finer scale: 0.5 at two pixels
    // per unit.
    const double unit = 1 / std::max(sx, sy);
    renderer.strokeUnit = unit > 0 && std::isfinite(unit) ? unit : 1;
    renderer.doubleTextFill = doubleInk;
    renderer.draw(canvas, svgscene::Rect{x, y, x + w, y + h});
  }
  const gfx::PixmapView view = surface->peekPixels();
  if (view.isEmpty() || view.width != pxW || view.height != pxH) return out;
  try {
    out.pixels.resize(size_t(pxW) * size_t(pxH) * 4);
  } catch (const std::bad_alloc&) {
    out.pixels.clear();
    return out;
  }
  for (int32_t row = 0; row < pxH; ++row) {
    const uint32_t* src = view.row(row);
    uint8_t* dst = out.pixels.data() + size_t(row) * size_t(pxW) * 4;
    for (int32_t col = 0; col < pxW; ++col, dst += 4) {
      const uint32_t p = src[col];
      const uint32_t a = p >> 24;
      // Undoes the alpha premultiplication with rounding: c = 64 at a = 128 gives (16320 + 64) /
      // 128 = 128. Alpha 0 would divide by zero and gives 0, and the minimum keeps a colour above
      // its alpha from wrapping round in 8 bits.
      auto straight = [a](uint32_t c) { return a == 0 ? uint8_t(0) : uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
      dst[0] = straight((p >> 16) & 0xFF);
      dst[1] = straight((p >> 8) & 0xFF);
      dst[2] = straight(p & 0xFF);
      dst[3] = uint8_t(a);
    }
  }
  // The size is set last, so the early returns above do not leave a size without pixels.
  out.width = pxW;
  out.height = pxH;
  return out;
}

// Rasters of different size are laid over each other at the top left, and what one lacks counts as
// white. Alpha is not compared.
RasterDiff diff_rasters(const Raster& a, const Raster& b, bool makeImage) {
  RasterDiff d;
  if (!a.valid() || !b.valid()) return d;
  d.width = std::max(a.width, b.width);
  d.height = std::max(a.height, b.height);
  d.sizeMismatch = a.width != b.width || a.height != b.height;
  const int64_t n = int64_t(d.width) * d.height;
  if (makeImage) d.diff.pixels.assign(size_t(n) * 4, uint8_t(255));
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  double sum = 0;
  int64_t counted = 0;
  for (int32_t y = 0; y < d.height; ++y) {
    const uint8_t* rowA = y < a.height ? a.pixels.data() + size_t(y) * size_t(a.width) * 4 : nullptr;
    const uint8_t* rowB = y < b.height ? b.pixels.data() + size_t(y) * size_t(b.width) * 4 : nullptr;
    uint8_t* out = makeImage ? d.diff.pixels.data() + size_t(y) * size_t(d.width) * 4 : nullptr;
    for (int32_t x = 0; x < d.width; ++x) {
      const uint8_t* pa = rowA && x < a.width ? rowA + size_t(x) * 4 : kWhite;
      const uint8_t* pb = rowB && x < b.width ? rowB + size_t(x) * 4 : kWhite;
      int dmax = 0;
      for (int c = 0; c < 3; ++c) {
        const int dc = std::abs(int(pa[c]) - int(pb[c]));
        sum += dc;
        dmax = std::max(dmax, dc);
      }
      if (dmax > 32) ++counted;
      if (out) {
        // Red and alpha keep their 255, so equal pixels stay white and differences turn red. A
        // largest channel difference of 20 gives 195 for green and blue; from 85 on they are 0.
        const uint8_t gb = uint8_t(255 - std::min(3 * dmax, 255));
        out[size_t(x) * 4 + 1] = gb;
        out[size_t(x) * 4 + 2] = gb;
      }
    }
  }
  // The mean runs over three channels per pixel, from 0 to 255. One black pixel against white
  // among four gives 765 / 12 = 63.75, and a frac32 of 0.25.
  d.mad = sum / (3.0 * double(n));
  d.frac32 = double(counted) / double(n);
  if (makeImage) {
    d.diff.width = d.width;
    d.diff.height = d.height;
  }
  return d;
}

std::string encode_raster_png(const Raster& raster) {
  if (!raster.valid()) return {};
  std::vector<uint8_t> bytes;
  gfx::PngEncodeOptions options;
  options.zlibLevel = 6;
  std::unique_ptr<gfx::PngRowWriter> writer = gfx::PngRowWriter::Make(raster.width, raster.height, &bytes, options);
  if (!writer || !writer->writeRGBARows(raster.pixels.data(), size_t(raster.width) * 4, raster.height) ||
      !writer->finish() || bytes.empty())
    return {};
  return std::string(bytes.begin(), bytes.end());
}

// Any result other than full success, a partial decode included, gives the empty raster. The codec
// fills packed ARGB words, which the loop reorders into R, G, B, A bytes.
Raster decode_raster(std::string_view encoded) {
  Raster out;
  if (encoded.empty()) return out;
  std::unique_ptr<gfx::Codec> codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(encoded.data(), encoded.size()));
  if (!codec || codec->width() < 1 || codec->height() < 1) return out;
  const int w = codec->width(), h = codec->height();
  std::vector<uint32_t> argb;
  try {
    argb.resize(size_t(w) * size_t(h));
  } catch (const std::bad_alloc&) {
    return out;
  }
  if (codec->decode(argb.data(), size_t(w) * 4, gfx::AlphaType::Unpremultiplied) != gfx::DecodeResult::Success)
    return out;
  out.pixels.resize(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    const uint32_t p = argb[i];
    out.pixels[i * 4 + 0] = uint8_t(p >> 16);
    out.pixels[i * 4 + 1] = uint8_t(p >> 8);
    out.pixels[i * 4 + 2] = uint8_t(p);
    out.pixels[i * 4 + 3] = uint8_t(p >> 24);
  }
  out.width = w;
  out.height = h;
  return out;
}

namespace vxm_ours {

gfx::ImageRef PdfProxyPlacedGraphics::provide(const std::string& reference, double scale) {
  if (reference.empty()) return nullptr;
  // The renderer's keys carry the zoom level after a unit separator.
  const std::string link = reference.substr(0, reference.find('\x1F'));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // zoom in the key is dropped and the scale argument is used; other kinds of reference give null.
  if (link.rfind("pdfobj://", 0) == 0) return pdfp::resolve_object_url(link, scale);
  if (link.rfind("pdfpage://", 0) == 0) return pdfp::resolve_page_url(link, scale);
  return nullptr;
}

}  // namespace vxm_ours
