#include "pdf/raster/page_image.h"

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
  if (!(box.width() > 0) || !(box.height() > 0)) return nullptr;
  double s = scale > 0 && std::isfinite(scale) ? scale : 1;
  s = std::clamp(s, 0.25, 8.0);
  double w = std::round(box.width() * s), h = std::round(box.height() * s);
  if (w > kVXMMaxPdfPageSide || h > kVXMMaxPdfPageSide) {
    const double k = kVXMMaxPdfPageSide / std::max(w, h);
    w = std::round(w * k), h = std::round(h * k);
  }
  if (!(w >= 1) || !(h >= 1)) return nullptr;
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  renderer.set_paper_color(0xFFFFFFFF);
  renderer.set_image_format(poppler::image::format_argb32);
  const poppler::image img =
      renderer.render_page(page.get(), 72.0 * w / box.width(), 72.0 * h / box.height(), 0, 0, int(w), int(h));
  if (!img.is_valid() || img.width() != int(w) || img.height() != int(h)) return nullptr;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.const_data() + size_t(y) * size_t(img.bytes_per_row()));
    std::copy(row, row + img.width(), px.begin() + long(y) * img.width());
  }
  return gfx::Image::MakeRaster(int(w), int(h), std::move(px));
}

VXMPdfCropBoxImage vxmDrawPdfCropBox(const std::string& bytes, int pageIndex, double longestSide, double maxScale) {
  VXMPdfCropBoxImage out;
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return out;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(bytes.data(), int(bytes.size())));
  if (!doc || doc->is_locked() || pageIndex < 0 || pageIndex >= doc->pages()) return out;
  std::unique_ptr<poppler::page> page(doc->create_page(pageIndex));
  if (!page) return out;
  const poppler::rectf box = page->page_rect(poppler::crop_box);
  out.boxWidth = box.width(), out.boxHeight = box.height();
  if (!(out.boxWidth >= 1) || !(out.boxHeight >= 1) || !std::isfinite(out.boxWidth) || !std::isfinite(out.boxHeight)) {
    out.status = VXMPdfCropBoxStatus::NoPageSize;
    return out;
  }
  out.status = VXMPdfCropBoxStatus::NotDrawn;
  const double scale = std::min(longestSide / std::max(out.boxWidth, out.boxHeight), maxScale);
  if (!(scale > 0) || !std::isfinite(scale)) return out;
  const double fw = std::max(std::floor(out.boxWidth * scale), 1.0), fh = std::max(std::floor(out.boxHeight * scale), 1.0);
  if (fw > kVXMMaxPdfPageSide * 4.0 || fh > kVXMMaxPdfPageSide * 4.0) return out;
  const int w = int(fw), h = int(fh);
  // poppler turns the page by its /Rotate; turning it back draws the box as stored.
  int quarter = 0;  // the page's own turn, in quarters
  switch (page->orientation()) {
    case poppler::page::portrait: quarter = 0; break;
    case poppler::page::landscape: quarter = 1; break;
    case poppler::page::upside_down: quarter = 2; break;
    case poppler::page::seascape: quarter = 3; break;
  }
  const int turns = (4 - quarter) % 4;
  // poppler's raster is opaque: the page drawn on white and on black gives
  // each pixel's coverage (the difference) and its premultiplied colour (on black).
  auto draw = [&](poppler::argb paper) {
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    renderer.set_paper_color(paper);
    renderer.set_image_format(poppler::image::format_argb32);
    return renderer.render_page(page.get(), 72.0 * w / out.boxWidth, 72.0 * h / out.boxHeight, 0, 0, w, h,
                                poppler::rotation_enum(turns));
  };
  const poppler::image white = draw(0xFFFFFFFF), black = draw(0xFF000000);
  for (const poppler::image* img : {&white, &black})
    if (!img->is_valid() || img->width() != w || img->height() != h) return out;
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    const auto* on_white = reinterpret_cast<const uint32_t*>(white.const_data() + size_t(y) * size_t(white.bytes_per_row()));
    const auto* on_black = reinterpret_cast<const uint32_t*>(black.const_data() + size_t(y) * size_t(black.bytes_per_row()));
    for (int x = 0; x < w; ++x) {
      const uint32_t a = on_white[x], b = on_black[x];
      // Coverage from the channel that differs most (rounding can split them by one).
      int uncovered = 0;
      for (int shift : {16, 8, 0}) uncovered = std::max(uncovered, int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
      const uint32_t alpha = uint32_t(255 - std::clamp(uncovered, 0, 255));
      uint32_t pixel = alpha << 24;
      for (int shift : {16, 8, 0}) pixel |= std::min((b >> shift) & 0xFF, alpha) << shift;
      px[size_t(y) * size_t(w) + size_t(x)] = pixel;
    }
  }
  out.image = gfx::Image::MakeRaster(w, h, std::move(px));
  out.status = out.image ? VXMPdfCropBoxStatus::Drawn : VXMPdfCropBoxStatus::NotDrawn;
  return out;
}

struct VXMPopplerPages::Impl {
  std::string bytes;  // poppler reads the bytes in place
  std::unique_ptr<poppler::document> doc;
};

std::unique_ptr<VXMPopplerPages> VXMPopplerPages::open(std::string bytes) {
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  impl->doc.reset(poppler::document::load_from_raw_data(impl->bytes.data(), int(impl->bytes.size())));
  if (!impl->doc || impl->doc->is_locked() || impl->doc->pages() < 1) return nullptr;
  std::unique_ptr<VXMPopplerPages> pages(new VXMPopplerPages());
  pages->impl_ = std::move(impl);
  return pages;
}

VXMPopplerPages::~VXMPopplerPages() = default;

int VXMPopplerPages::pageCount() const { return impl_->doc->pages(); }

namespace {

// The page's own quarter turns (its /Rotate).
int popplerPageQuarters(const poppler::page& page) {
  switch (page.orientation()) {
    case poppler::page::landscape: return 1;
    case poppler::page::upside_down: return 2;
    case poppler::page::seascape: return 3;
    default: return 0;
  }
}

}  // namespace

bool VXMPopplerPages::displayBox(int pageIndex, double* width, double* height) const {
  if (pageIndex < 0 || pageIndex >= impl_->doc->pages()) return false;
  std::unique_ptr<poppler::page> page(impl_->doc->create_page(pageIndex));
  if (!page) return false;
  const poppler::rectf box = page->page_rect(poppler::crop_box);
  const bool turned = popplerPageQuarters(*page) % 2 == 1;
  *width = turned ? box.height() : box.width();
  *height = turned ? box.width() : box.height();
  return true;
}

bool VXMPopplerPages::drawDisplayBox(int pageIndex, int width, int height, uint8_t* rgba) const {
  if (width < 1 || height < 1) return false;
  std::fill(rgba, rgba + size_t(width) * size_t(height) * 4, uint8_t(255));
  double w = 0, h = 0;
  if (!displayBox(pageIndex, &w, &h) || !(w > 0) || !(h > 0)) return false;
  std::unique_ptr<poppler::page> page(impl_->doc->create_page(pageIndex));
  if (!page) return false;
  poppler::page_renderer renderer;
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  renderer.set_paper_color(0xFFFFFFFF);
  renderer.set_image_format(poppler::image::format_argb32);
  // poppler turns the page by its /Rotate itself and draws its crop box.
  const poppler::image img = renderer.render_page(page.get(), 72.0 * width / w, 72.0 * height / h, 0, 0, width, height);
  if (!img.is_valid()) return false;
  const int rows = std::min(img.height(), height), cols = std::min(img.width(), width);
  for (int y = 0; y < rows; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.const_data() + size_t(y) * size_t(img.bytes_per_row()));
    uint8_t* out = rgba + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < cols; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      // Premultiplied; the paper is opaque, so this only guards against a
      // translucent pixel, which is set on white.
      auto channel = [a](uint32_t c) { return uint8_t(std::min<uint32_t>(255, c + 255 - a)); };
      out[x * 4 + 0] = channel((p >> 16) & 0xFF);
      out[x * 4 + 1] = channel((p >> 8) & 0xFF);
      out[x * 4 + 2] = channel(p & 0xFF);
      out[x * 4 + 3] = 255;
    }
  }
  return true;
}
