// PDF pages as the application draws them: any bytes opened as a document,
// every page (up to a few) drawn small with annotations, under render budgets
// far below the defaults so that one input stays small in time and memory.
// Every pixel drawn is valid premultiplied colour, on white as the editor
// shows a page and on a clear raster as a pasted page is drawn (where a colour
// above its alpha cannot hide under an opaque backdrop); drawing the page a
// second time, from the document's caches, gives the same pixels; the budgets
// hold.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/render/interp.h"

namespace {

constexpr int kSide = 48;  // the longer side of a page drawn, in pixels
constexpr size_t kRenderMaxPages = 4;
constexpr uint64_t kRenderMaxDecodedStream = 8u << 20;
constexpr uint64_t kCacheBudget = 16u << 20;

pdfi::detail::RenderBudgets fuzz_budgets() {
  pdfi::detail::RenderBudgets b;
  b.ops = 100000;
  b.image_bytes = 32u << 20;
  b.recorded_bytes = 16u << 20;
  b.smask_area = 1u << 22;
  return b;
}

// Draws one page row on white (or on a clear raster); the pixels, or empty
// when the page has no usable size.
std::vector<uint32_t> draw(pdfm::Doc& doc, int row, int* width, int* height, bool clear = false) {
  double w = 0, h = 0;
  if (!pdfi::page_display_size(doc, row, &w, &h) || !(w > 0) || !(h > 0) || !std::isfinite(w) ||
      !std::isfinite(h))
    return {};
  const double scale = kSide / std::max(w, h);
  *width = std::clamp(static_cast<int>(std::ceil(w * scale)), 1, kSide);
  *height = std::clamp(static_cast<int>(std::ceil(h * scale)), 1, kSide);
  auto surface = gfx::Surface::MakeRaster(*width, *height);
  FUZZ_CHECK(surface != nullptr);
  if (!clear) surface->getCanvas()->clear(gfx::kColorWhite);
  pdfi::RenderOptions options;
  options.scale = static_cast<float>(scale);
  options.image_level_scale = scale;
  options.draw_annotations = true;
  const pdfi::detail::RenderBudgets budgets = fuzz_budgets();
  pdfi::detail::Interp in(doc, surface->getCanvas(), options);
  in.budgets = budgets;
  if (in.prepare_page(row)) in.run_page();
  // A soft mask drawn from the document's cache counts the operators of its
  // recording without running them, which can pass the budget once: no
  // operator runs after that.
  FUZZ_CHECK_MSG(in.stats.ops_executed <= 2 * budgets.ops, "operators past the budget");
  FUZZ_CHECK_MSG(in.image_bytes <= budgets.image_bytes, "image bytes past the budget");
  FUZZ_CHECK_MSG(in.smask_area <= budgets.smask_area, "soft-mask area past the budget");
  std::vector<uint32_t> px(static_cast<size_t>(*width) * static_cast<size_t>(*height));
  FUZZ_CHECK(surface->readPixels(px.data(), static_cast<size_t>(*width) * 4, 0, 0, *width, *height));
  return px;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = vxmfuzz::bytes(data, size);
  pdfm::Doc doc;
  doc.limits.max_decoded_stream = kRenderMaxDecodedStream;
  doc.render_cache_budget = kCacheBudget;
  if (!pdfm::Doc::open(doc, input, "").ok) return 0;
  const size_t pages = std::min(doc.page_order.size(), kRenderMaxPages);
  for (size_t i = 0; i < pages; ++i) {
    const int row = doc.page_order[i];
    int w = 0, h = 0;
    int wc = 0, hc = 0;
    for (uint32_t p : draw(doc, row, &wc, &hc, true)) {
      const uint32_t a = p >> 24;
      FUZZ_CHECK_MSG(((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a,
                     "page " + std::to_string(i) + " drawn clear: a colour above its alpha");
    }
    const std::vector<uint32_t> first = draw(doc, row, &w, &h);
    if (first.empty()) continue;
    for (uint32_t p : first) {
      const uint32_t a = p >> 24;
      FUZZ_CHECK(((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a);
    }
    int w2 = 0, h2 = 0;
    const std::vector<uint32_t> second = draw(doc, row, &w2, &h2);
    FUZZ_CHECK(w2 == w && h2 == h);
    size_t at = 0;
    while (at < first.size() && first[at] == second[at]) ++at;
    FUZZ_CHECK_MSG(at == first.size(), "page " + std::to_string(i) + ": the second draw differs at pixel " +
                                           std::to_string(at));
  }
  return 0;
}
