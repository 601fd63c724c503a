// A rendering-test reference that draws as another one does, except for a
// dark top half on the first page: the page a test wants to differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "services/compare/render_test.h"

namespace cmpfix {

class DarkTopReference : public VXMRenderReference {
 public:
  explicit DarkTopReference(std::unique_ptr<VXMRenderReference> inner) : inner_(std::move(inner)) {}
  int64_t pageCount() const override { return inner_->pageCount(); }
  bool pageBox(int64_t page, double* w, double* h) const override { return inner_->pageBox(page, w, h); }
  bool draw(int64_t page, int32_t w, int32_t h, uint8_t* rgba) override {
    if (!inner_->draw(page, w, h, rgba)) return false;
    if (page == 0)
      for (size_t i = 0; i < size_t(w) * size_t(h) / 2 * 4; i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 20;
    return true;
  }

 private:
  std::unique_ptr<VXMRenderReference> inner_;
};

}  // namespace cmpfix
