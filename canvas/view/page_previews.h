// What the page previews keep on the canvas (skia_view_previews.cpp): the
// pixel preview's image of the document rectangle with the picture epoch and
// size it was drawn for, and the comparison images of PDF pages with whether
// they are shown. Whether pixel preview is on is the view's display mode
// (every frame reads it). Main thread only.
#pragma once

#include <cstdint>
#include <utility>

#include "canvas/core/compare_image.h"
#include "gfx/image.h"

class VXMPagePreviews {
 public:
  // The pixel preview's image; null when none is drawn (the document is
  // then drawn live).
  const gfx::ImageRef& pixelImage() const { return pixelImage_; }
  // Whether the image is of the document picture at epoch, of w x h pixels.
  bool pixelImageHolds(uint64_t epoch, int w, int h) const {
    return pixelImage_ && pixelEpoch_ == epoch && pixelW_ == w && pixelH_ == h;
  }
  void keepPixelImage(gfx::ImageRef image, uint64_t epoch, int w, int h) {
    pixelImage_ = std::move(image);
    pixelEpoch_ = epoch;
    pixelW_ = w;
    pixelH_ = h;
  }
  void dropPixelImage() { keepPixelImage(nullptr, 0, 0, 0); }

  bool compareShown() const { return compareShown_; }
  // False when it was so already.
  bool setCompareShown(bool on) {
    if (on == compareShown_) return false;
    compareShown_ = on;
    return true;
  }
  VXMCompareImageCache& compareCache() { return compareCache_; }
  const VXMCompareImageCache& compareCache() const { return compareCache_; }

 private:
  gfx::ImageRef pixelImage_;
  uint64_t pixelEpoch_ = 0;
  int pixelW_ = 0, pixelH_ = 0;
  bool compareShown_ = false;
  VXMCompareImageCache compareCache_;
};
