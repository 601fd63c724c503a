/*
 * Makes raster images that own their pixel vector and lend it out as a view, with ids drawn from
 * one atomic counter.
 */
#include "gfx/image.h"

#include <atomic>

namespace gfx {

namespace {

std::atomic<uint64_t> g_nextImageId{1};

class RasterImage final : public Image {
 public:
  RasterImage(int w, int h, std::vector<uint32_t> px) : Image(w, h), px_(std::move(px)) {}
  bool peekPixels(PixmapView* out) const override {
    // A vector with fewer words than width times height is refused here, so a view's rows do not
    // run past its end.
    if (px_.size() < static_cast<size_t>(width()) * height() || width() <= 0 || height() <= 0) {
      *out = {};
      return false;
    }
    *out = {px_.data(), width(), height(), static_cast<size_t>(width()) * 4};
    return true;
  }

 private:
  std::vector<uint32_t> px_;
};

}  // namespace

Image::Image(int width, int height) : width_(width), height_(height), id_(g_nextImageId++) {}

ImageRef Image::MakeRaster(int width, int height, std::vector<uint32_t> pixels) {
  if (width < 0 || height < 0) width = height = 0;
  return std::make_shared<RasterImage>(width, height, std::move(pixels));
}

}  // namespace gfx
