// A page drawn small, for the fuzz targets that compare what a page shows
// before and after an edit and a save (header only).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/render/interp.h"
#include "pdf/render/render.h"

namespace vxmfuzz {

// Page row `row` drawn on white into at most `side` pixels a side, with its
// annotations, under small budgets; the pixels and then the width; empty when
// the page has no usable size.
inline std::vector<uint32_t> small_page_picture(pdfm::Doc& doc, int32_t row, int side = 32) {
  double w = 0, h = 0;
  if (!pdfi::page_display_size(doc, row, &w, &h) || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
    return {};
  const double scale = side / std::max(w, h);
  const int pw = std::clamp(static_cast<int>(std::ceil(w * scale)), 1, side);
  const int ph = std::clamp(static_cast<int>(std::ceil(h * scale)), 1, side);
  auto surface = gfx::Surface::MakeRaster(pw, ph);
  FUZZ_CHECK(surface != nullptr);
  surface->getCanvas()->clear(gfx::kColorWhite);
  pdfi::RenderOptions options;
  options.scale = static_cast<float>(scale);
  options.image_level_scale = scale;
  options.draw_annotations = true;
  pdfi::detail::Interp in(doc, surface->getCanvas(), options);
  in.budgets.ops = 5000;
  in.budgets.image_bytes = 16u << 20;
  in.budgets.recorded_bytes = 1u << 20;
  in.budgets.smask_area = 1u << 16;
  if (in.prepare_page(row)) in.run_page();
  std::vector<uint32_t> px(static_cast<size_t>(pw) * static_cast<size_t>(ph) + 1);
  px.back() = static_cast<uint32_t>(pw);
  FUZZ_CHECK(surface->readPixels(px.data(), static_cast<size_t>(pw) * 4, 0, 0, pw, ph));
  return px;
}

// Fails the input when a page drawn again (drawn) differs from the picture it
// drew before (want), naming what was drawn and the first pixel that differs.
inline void check_same_picture(const std::vector<uint32_t>& drawn, const std::vector<uint32_t>& want,
                               const std::string& what) {
  size_t at = 0;
  while (at < drawn.size() && at < want.size() && drawn[at] == want[at]) ++at;
  FUZZ_CHECK_MSG(drawn.size() == want.size() && at == drawn.size(), what + " draws otherwise at pixel " + std::to_string(at));
}

}  // namespace vxmfuzz
