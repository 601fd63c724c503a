/*
 * Opens a PDF held in memory, renders one page's media box and copies the pixels into a raster
 * image. The size in whole pixels is settled first and the render resolution derived from it, so
 * both agree. A step that fails returns null before its result is used.
 */
#include "canvas/core/pdf_page_image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>
#include <vector>

gfx::ImageRef vxmDrawPdfPage(const std::string& bytes, int pageIndex, double scale, VXMPdfPageOutside outside) {
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return nullptr;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(bytes.data(), int(bytes.size())));
  if (!doc || doc->is_locked() || doc->pages() < 1) return nullptr;
  if (pageIndex < 0 || pageIndex >= doc->pages()) {
    if (outside == VXMPdfPageOutside::Nothing) return nullptr;
    pageIndex = 0;
  }
  std::unique_ptr<poppler::page> page(doc->create_page(pageIndex));
  if (!page) return nullptr;
  const poppler::rectf box = page->page_rect(poppler::media_box);
  // Negated comparisons, so that a NaN side is refused as well.
  if (!(box.width() > 0) || !(box.height() > 0)) return nullptr;
  double s = scale > 0 && std::isfinite(scale) ? scale : 1;
  s = std::clamp(s, 0.25, 8.0);
  double w = std::round(box.width() * s), h = std::round(box.height() * s);
  if (w > kVXMMaxPdfPageSide || h > kVXMMaxPdfPageSide) {
    // A 612 x 792 page at scale 8 wants 4896 x 6336 pixels; k is 4096 / 6336, which gives 3165 x
    // 4096.
    const double k = kVXMMaxPdfPageSide / std::max(w, h);
    w = std::round(w * k), h = std::round(h * k);
  }
  if (!(w >= 1) || !(h >= 1)) return nullptr;
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  renderer.set_paper_color(0xFFFFFFFF);
  renderer.set_image_format(poppler::image::format_argb32);
  // Rounding changes each side on its own, so each axis gets the resolution that fills its pixel
  // count exactly.
  const poppler::image img =
      renderer.render_page(page.get(), 72.0 * w / box.width(), 72.0 * h / box.height(), 0, 0, int(w), int(h));
  if (!img.is_valid() || img.width() != int(w) || img.height() != int(h)) return nullptr;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < img.height(); ++y) {
    // Steps by bytes_per_row, since a row may be longer than its pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(img.const_data() + size_t(y) * size_t(img.bytes_per_row()));
    std::copy(row, row + img.width(), px.begin() + long(y) * img.width());
  }
  return gfx::Image::MakeRaster(int(w), int(h), std::move(px));
}
