// The page and object raster providers and their caches.
#include <algorithm>
#include <cmath>

#include "gfx/canvas.h"
#include "gfx/surface.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/project/object_raster.h"
#include "pdf/render/render.h"

namespace {

// Upper limit for the longer side of a raster, in pixels; raster_scale lowers the scale to keep
// it.
constexpr double kMaxRasterSide = 4096;

// The raster scale of a step for a page whose longer side is `longer` points.
double raster_scale(int32_t step, double longer) {
  // Step 1 gives scale 2 and step -2 gives 0.25. A page 842 points long at step 3 would need 6736
  // pixels, so its scale falls from 8 to 4096 / 842, about 4.86.
  double r = std::clamp(std::ldexp(1.0, step), 0.25, 8.0);
  if (longer > 0 && longer * r > kMaxRasterSide) r = kMaxRasterSide / longer;
  return r;
}

}  // namespace

// Rounds a scale down to a power of two, so that nearby zooms share one cached raster: 1.5 gives
// step 0, 3 gives 1, and 0.1 is raised to 0.25 and gives -2. Zero, negative and non-finite scales
// count as 1. Results run from -2 to 3.
int32_t vxmPdfScaleStep(double scale) {
  double s = scale > 0 && std::isfinite(scale) ? scale : 1.0;
  s = std::clamp(s, 0.25, 8.0);
  return static_cast<int32_t>(std::floor(std::log2(s)));
}

// The returned function shares ownership of the hold and the cache, so it can be called after the
// model is gone; the released check then answers null. Lookup, drawing and insertion all happen
// under the document lock.
pdfp::PageSource vxmPdfPageRasterProvider(std::shared_ptr<VXMPdfDocHold> hold,
                                          std::shared_ptr<VXMPdfRasterCache> cache) {
  return [hold, cache](int32_t page, double scale) -> gfx::ImageRef {
    if (!hold || !cache) return nullptr;
    const int32_t step = vxmPdfScaleStep(scale);
    std::lock_guard<std::mutex> lock(hold->mutex);
    if (hold->released || !hold->doc) return nullptr;
    if (gfx::ImageRef hit = cache->find(page, step)) return hit;
    pdfm::Doc& doc = *hold->doc;
    if (page < 0 || size_t(page) >= doc.rows.size() || doc.rows[size_t(page)].deleted) return nullptr;
    // A page id is an index into the rows, while render_page takes the position in the page order.
    // With the order 2, 0, 1, page 0 is drawn as position 1. A page missing from the order has no
    // raster.
    const auto order = std::find(doc.page_order.begin(), doc.page_order.end(), page);
    if (order == doc.page_order.end()) return nullptr;
    double w = 0, h = 0;
    pdfm::display_size(doc.rows[size_t(page)], &w, &h);
    if (!(w > 0) || !(h > 0)) return nullptr;
    const double r = raster_scale(step, std::max(w, h));
    // A very thin page still gets one pixel each way.
    const int pw = std::max(1, int(std::lround(w * r))), ph = std::max(1, int(std::lround(h * r)));
    std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(pw, ph);
    if (!surface) return nullptr;
    surface->getCanvas()->clear(gfx::kColorWhite);
    pdfi::RenderOptions options;
    options.scale = float(r);
    options.draw_annotations = true;
    options.image_level_scale = r;
    pdfi::render_page(doc, int(order - doc.page_order.begin()), surface->getCanvas(), options);
    gfx::ImageRef image = surface->makeImageSnapshot();
    if (!image) return nullptr;
    cache->insert(page, step, image);
    // The new raster is in the cache before the limits are applied; `image` keeps its own
    // reference for the caller whatever is evicted.
    while (cache->count > VXMPdfRasterCache::kMaxEntries || cache->bytes > VXMPdfRasterCache::kMaxBytes)
      cache->evict_oldest();
    cache->settle();
    return image;
  };
}

pdfp::ObjectSource vxmPdfObjectRasterProvider(std::shared_ptr<VXMPdfDocHold> hold,
                                              std::shared_ptr<VXMPdfObjCache> cache,
                                              std::shared_ptr<std::atomic<int>> token) {
  return [hold, cache, token](const std::string& key, double scale) -> gfx::ImageRef {
    if (!hold || !cache) return nullptr;
    const int32_t step = vxmPdfScaleStep(scale);
    std::lock_guard<std::mutex> lock(hold->mutex);
    if (hold->released || !hold->doc) return nullptr;
    if (gfx::ImageRef hit = cache->find(key, step)) return hit;
    pdfm::Doc& doc = *hold->doc;
    const size_t slash = key.find('/');
    // The key must read "p<digits>/...". A slash before position 2 would leave no digit between it
    // and the 'p'.
    if (slash == std::string::npos || key.empty() || key[0] != 'p' || slash < 2) return nullptr;
    int64_t page = 0;
    for (size_t i = 1; i < slash; ++i) {
      if (key[i] < '0' || key[i] > '9') return nullptr;
      page = page * 10 + (key[i] - '0');
      // Checked after each digit, so a long number is refused before it can overflow.
      if (page > INT32_MAX) return nullptr;
    }
    if (size_t(page) >= doc.rows.size()) return nullptr;
    double w = 0, h = 0;
    pdfm::display_size(doc.rows[size_t(page)], &w, &h);
    const double r = raster_scale(step, std::max(w, h));
    gfx::ImageRef image = pdfp::render_object_image(doc, token ? token->load() : 0, key, r);
    if (!image) return nullptr;
    // The eviction below stops at one entry, so a single raster larger than the byte limit still
    // stays cached.
    cache->insert(key, step, image);
    while (cache->bytes > VXMPdfObjCache::kMaxBytes && cache->count > 1) cache->evict_oldest();
    cache->settle();
    return image;
  };
}
