// Page thumbnails and PNG export: the page is recorded into a picture under
// the document lock; rasterising and encoding happen after it is released.
// Export draws the picture in bands of rows and encodes them as they come,
// so only the PNG and one band are in memory.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <new>
#include <mutex>

#include "gfx/canvas.h"
#include "gfx/codec.h"
#include "gfx/image.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/render/render.h"
#include "platform/core/perf_trace.h"

namespace {

// Clears the thumbnail flag however the recording ends.
struct ThumbFlag {
  std::atomic<bool>& flag;
  explicit ThumbFlag(std::atomic<bool>& f) : flag(f) { flag.store(true); }
  ~ThumbFlag() { flag.store(false); }
};

// The page's pixel size at `scale` (or with its longer side `longSide`
// pixels, when above 0); false for a size outside 1..maxSide.
bool thumbs_pixel_size(double w, double h, double* scale, double longSide, int maxSide, int* width, int* height) {
  if (!(w > 0) || !(h > 0)) return false;
  if (longSide > 0) *scale = longSide / std::max(w, h);
  double pw = std::round(w * *scale), ph = std::round(h * *scale);
  if (longSide > 0) {  // thumbnails are at least a pixel each way
    pw = std::max(pw, 1.0);
    ph = std::max(ph, 1.0);
  }
  if (!(pw >= 1 && pw <= maxSide) || !(ph >= 1 && ph <= maxSide)) return false;
  *width = int(pw);
  *height = int(ph);
  return true;
}

// Draws the recorded page on white onto `band` (as many rows as it has, the
// page's width), band after band from the top, handing each to `take`; false
// once take answers false.
bool thumbs_draw_bands(const gfx::PictureRef& picture, int w, int h, gfx::Surface& band,
                       const std::function<bool(const gfx::PixmapView&)>& take) {
  const int rows = band.height();
  for (int top = 0; top < h; top += rows) {
    const int n = std::min(rows, h - top);
    gfx::Canvas* canvas = band.getCanvas();
    canvas->clear(gfx::kColorWhite);
    canvas->save();
    canvas->translate(0, -top);
    picture->playback(canvas, gfx::Rect::XYWH(0, top, w, n));
    canvas->restore();
    gfx::PixmapView pixels = band.peekPixels();
    pixels.height = n;
    if (!take(pixels)) return false;
  }
  return true;
}

}  // namespace

gfx::PictureRef VXMPdfModel::vxm_recordPageLocked(int64_t bandIndex, double scale, double longSide, int maxSide,
                                                  int* width, int* height, uint64_t* tooLarge) {
  if (!_doc || bandIndex < 0 || bandIndex >= int64_t(_bands.size())) return nullptr;
  const int32_t pageId = _bands[size_t(bandIndex)].page_id;
  double w = 0, h = 0;
  if (pageId < 0 || !pdfi::page_display_size(*_doc, pageId, &w, &h)) return nullptr;
  if (!thumbs_pixel_size(w, h, &scale, longSide, maxSide, width, height)) return nullptr;
  pdfi::RenderOptions options;
  options.scale = float(scale);
  options.draw_annotations = true;
  options.image_level_scale = scale;
  // Thumbnails (a long side asked) draw their text from glyph masks; exports
  // fill every outline, as the canvas shows the page.
  options.glyph_masks = longSide > 0;
  pdfi::RenderStats stats;
  gfx::PictureRef picture = pdfi::render_page_image(*_doc, pageId, options, tooLarge ? &stats : nullptr);
  if (tooLarge) *tooLarge = stats.images_over_budget;
  vxm_trimParsedPagesLocked();
  return picture;
}

gfx::ImageRef VXMPdfModel::vxm_pageThumbnailRaster(int64_t pageIndex, int64_t longSide) {
  if (!_doc || !_hold || pageIndex < 0 || pageIndex >= int64_t(_bands.size())) return nullptr;
  const double side = double(std::clamp<int64_t>(longSide, 16, 512));
  gfx::PictureRef picture;
  int w = 0, h = 0;
  {
    ThumbFlag flag(_thumbHoldingDocLock);
    std::lock_guard<std::mutex> lock(_hold->mutex);
    const uint64_t t0 = vxm_perf_now();
    picture = vxm_recordPageLocked(pageIndex, 0, side, 512, &w, &h);
    char detail[48];
    std::snprintf(detail, sizeof detail, "page %ld (lock held)", long(pageIndex));
    vxm_perf_end(t0, "thumbnail: record", detail);
  }
  if (!picture) return nullptr;
  const uint64_t t1 = vxm_perf_now();
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(std::max(1, w), std::max(1, h));
  if (!surface) return nullptr;
  surface->getCanvas()->clear(gfx::kColorWhite);
  picture->playback(surface->getCanvas());
  gfx::ImageRef image = surface->makeImageSnapshot();
  vxm_perf_end(t1, "thumbnail: raster (no lock)", "");
  return image;
}

std::optional<std::string> VXMPdfModel::pageThumbnailPNG(int64_t pageIndex, int64_t longSide) {
  gfx::ImageRef image = vxm_pageThumbnailRaster(pageIndex, longSide);
  gfx::PixmapView pixels;
  if (!image || !image->peekPixels(&pixels)) return std::nullopt;
  const uint64_t t0 = vxm_perf_now();
  std::vector<uint8_t> png;
  // A thumbnail is read back at once and never stored: the fastest deflate
  // level (the same pixels; about a third of the default level's time at
  // 256 pixels, for a somewhat larger file), and rows left unfiltered (libpng
  // trying every filter on every row took most of the encoding; on pages of
  // text the files come out smaller, not larger).
  gfx::PngEncodeOptions fast;
  fast.zlibLevel = 1;
  fast.filterRows = false;
  if (!gfx::encodePNG(pixels, &png, fast) || png.empty()) return std::nullopt;
  vxm_perf_end(t0, "thumbnail: png (no lock)", "");
  return std::string(png.begin(), png.end());
}

std::optional<std::string> VXMPdfModel::pageExportPNG(int64_t pageIndex, double dpi, uint64_t* tooLarge) {
  return vxm_pageExportPNG(pageIndex, dpi, kExportBandRows, 6, true, tooLarge);
}

std::optional<std::string> VXMPdfModel::vxm_pageExportPNG(int64_t pageIndex, double dpi, int bandRows, int zlibLevel,
                                                          bool filterRows, uint64_t* tooLarge) {
  if (pageIndex < 0 || !_doc || !_hold || !(dpi > 0) || !std::isfinite(dpi) || bandRows < 1) return std::nullopt;
  if (pageIndex >= int64_t(_bands.size())) return std::nullopt;
  gfx::PictureRef picture;
  int w = 0, h = 0;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    picture = vxm_recordPageLocked(pageIndex, dpi / 72, 0, kMaxExportSide, &w, &h, tooLarge);
  }
  if (!picture) return std::nullopt;
  std::vector<uint8_t> png;
  gfx::PngEncodeOptions encoding;
  encoding.zlibLevel = zlibLevel;
  encoding.filterRows = filterRows;
  std::unique_ptr<gfx::PngRowWriter> writer = gfx::PngRowWriter::Make(w, h, &png, encoding);
  if (!writer) return std::nullopt;
  std::unique_ptr<gfx::Surface> band = gfx::Surface::MakeRaster(w, std::min(bandRows, h));
  if (!band || !thumbs_draw_bands(picture, w, h, *band, [&](const gfx::PixmapView& rows) { return writer->writeRows(rows); }))
    return std::nullopt;
  if (!writer->finish() || png.empty()) return std::nullopt;
  return std::string(png.begin(), png.end());
}

gfx::ImageRef VXMPdfModel::pageExportRaster(int64_t pageIndex, double dpi, uint64_t* tooLarge) {
  if (pageIndex < 0 || !_doc || !_hold || !(dpi > 0) || !std::isfinite(dpi)) return nullptr;
  if (pageIndex >= int64_t(_bands.size())) return nullptr;
  gfx::PictureRef picture;
  int w = 0, h = 0;
  {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    picture = vxm_recordPageLocked(pageIndex, dpi / 72, 0, kMaxExportSide, &w, &h, tooLarge);
  }
  if (!picture) return nullptr;
  // One band the page's height, drawn straight into the pixels handed back.
  std::vector<uint32_t> pixels;
  try {
    pixels.resize(size_t(w) * size_t(h));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRasterDirect(w, h, pixels.data(), size_t(w) * 4);
  if (!surface || !thumbs_draw_bands(picture, w, h, *surface, [](const gfx::PixmapView&) { return true; }))
    return nullptr;
  surface.reset();
  return gfx::Image::MakeRaster(w, h, std::move(pixels));
}

bool VXMPdfModel::pageExportPixelSize(int64_t pageIndex, double dpi, int* width, int* height) {
  if (pageIndex < 0 || !_doc || !_hold || !(dpi > 0) || !std::isfinite(dpi) || !width || !height) return false;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (pageIndex >= int64_t(_bands.size())) return false;
  const int32_t pageId = _bands[size_t(pageIndex)].page_id;
  double w = 0, h = 0, scale = dpi / 72;
  return pageId >= 0 && pdfi::page_display_size(*_doc, pageId, &w, &h) &&
         thumbs_pixel_size(w, h, &scale, 0, kMaxExportSide, width, height);
}
