#include "gfx/surface.h"

#include <cairo.h>

#include <cstring>
#include <new>
#include <vector>

#include "gfx/cairo_canvas.h"

namespace gfx {

struct Surface::Impl {
  cairo_surface_t* surface = nullptr;
  std::unique_ptr<CairoCanvas> canvas;
  ~Impl() {
    canvas.reset();
    if (surface) cairo_surface_destroy(surface);
  }
};

namespace {

std::unique_ptr<Surface::Impl> makeImpl(cairo_surface_t* s, int w, int h) {
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  auto impl = std::make_unique<Surface::Impl>();
  impl->surface = s;
  cairo_t* cr = cairo_create(s);
  impl->canvas = std::make_unique<CairoCanvas>(cr, Rect::WH(w, h), false);
  cairo_destroy(cr);
  return impl;
}

}  // namespace

std::unique_ptr<Surface> Surface::MakeRaster(int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  auto impl = makeImpl(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), width, height);
  if (!impl) return nullptr;
  std::unique_ptr<Surface> s(new Surface());
  s->width_ = width;
  s->height_ = height;
  s->impl_ = std::move(impl);
  return s;
}

std::unique_ptr<Surface> Surface::MakeRasterDirect(int width, int height, uint32_t* pixels, size_t rowBytes) {
  if (!pixels || width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  if (rowBytes % 4 != 0 || rowBytes < static_cast<size_t>(width) * 4 || rowBytes > 0x7FFFFFFF) return nullptr;
  auto impl = makeImpl(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                           CAIRO_FORMAT_ARGB32, width, height, static_cast<int>(rowBytes)),
                       width, height);
  if (!impl) return nullptr;
  std::unique_ptr<Surface> s(new Surface());
  s->width_ = width;
  s->height_ = height;
  s->impl_ = std::move(impl);
  return s;
}

Surface::~Surface() = default;

Canvas* Surface::getCanvas() { return impl_->canvas.get(); }

uint32_t* Surface::pixels() {
  impl_->canvas->flushPending();
  cairo_surface_flush(impl_->surface);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(impl_->surface));
}

size_t Surface::rowBytes() const { return static_cast<size_t>(cairo_image_surface_get_stride(impl_->surface)); }

PixmapView Surface::peekPixels() { return PixmapView{pixels(), width_, height_, rowBytes()}; }

bool Surface::readPixels(uint32_t* dst, size_t dstRowBytes, int x, int y, int w, int h) {
  if (!dst || w <= 0 || h <= 0 || dstRowBytes < static_cast<size_t>(w) * 4) return false;
  // In 64 bits: x + w and the offsets into dst can pass the int range.
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(x) + w, width_), y1 = std::min<int64_t>(int64_t(y) + h, height_);
  if (x0 >= x1 || y0 >= y1) return false;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels());
  size_t stride = rowBytes();
  for (int64_t row = y0; row < y1; ++row) {
    std::memcpy(reinterpret_cast<uint8_t*>(dst) + size_t(row - y) * dstRowBytes + size_t(x0 - x) * 4,
                src + size_t(row) * stride + size_t(x0) * 4, size_t(x1 - x0) * 4);
  }
  return true;
}

uint32_t Surface::getPixel(int x, int y) {
  uint32_t p = 0;
  readPixels(&p, 4, x, y, 1, 1);
  return p;
}

ImageRef Surface::makeImageSnapshot() {
  std::vector<uint32_t> px(static_cast<size_t>(width_) * height_);
  readPixels(px.data(), static_cast<size_t>(width_) * 4, 0, 0, width_, height_);
  return Image::MakeRaster(width_, height_, std::move(px));
}

ImageRef Surface::DrawImage(int width, int height, const std::function<void(Canvas*)>& draw) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  // Rows of width * 4 bytes, the stride Cairo gives ARGB32 at any width.
  std::vector<uint32_t> px;
  try {
    px.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::unique_ptr<Surface> s = MakeRasterDirect(width, height, px.data(), static_cast<size_t>(width) * 4);
  if (!s) return nullptr;
  // Cairo draws onto a surface it knows to be clear by simpler operators
  // than onto pixels it was handed, which round a level apart here and
  // there: a clearing paint tells it what MakeRaster's surface starts as.
  cairo_t* cr = cairo_create(s->impl_->surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_destroy(cr);
  Canvas* c = s->getCanvas();
  const int base = c->getSaveCount();
  draw(c);
  // A draw that leaves a layer open: the surface would compose it into the
  // pixels as it goes, which a snapshot leaves out.
  if (c->getSaveCount() != base) return s->makeImageSnapshot();
  s->pixels();  // what the canvas holds back goes into the pixels before the surface goes
  s.reset();
  return Image::MakeRaster(width, height, std::move(px));
}

}  // namespace gfx
