// SVG as the application shows it: prepared, read into a scene and drawn on a
// small raster. Preparation that changes nothing hands the text on as it was;
// every pixel drawn is valid premultiplied colour; drawing a second time from
// the renderer's caches gives the same pixels.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "gfx/surface.h"
#include "scene/core/prepare.h"
#include "scene/render_corpus/corpus_render.h"

using namespace svgscene;

namespace {

constexpr int kSide = 48;

std::vector<uint32_t> pixels_of(gfx::Surface& surface) {
  std::vector<uint32_t> px(size_t(kSide) * kSide);
  FUZZ_CHECK(surface.readPixels(px.data(), kSide * 4, 0, 0, kSide, kSide));
  return px;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = vxmfuzz::bytes(data, size);
  PrepareResult prepared = prepare_svg(input);
  if (!prepared.changed) FUZZ_CHECK_SAME(input, prepared.text);

  Scene scene(parse_svg(prepared.text));
  const Node* root = findSvgRoot(scene.root());
  if (!root) return 0;
  SceneRenderer renderer(&scene);
  std::vector<uint32_t> first;
  for (int pass = 0; pass < 2; ++pass) {
    auto surface = gfx::Surface::MakeRaster(kSide, kSide);
    FUZZ_CHECK(surface != nullptr);
    corpus::draw_fitted(renderer, *root, surface->getCanvas(), kSide, kSide);
    std::vector<uint32_t> px = pixels_of(*surface);
    for (uint32_t p : px) {
      const uint32_t a = p >> 24;
      FUZZ_CHECK(((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a);
    }
    if (pass == 0) {
      first = std::move(px);
    } else {
      size_t i = 0;
      while (i < px.size() && px[i] == first[i]) ++i;
      FUZZ_CHECK_MSG(i == px.size(), "the second draw differs at pixel " + std::to_string(i));
    }
  }
  return 0;
}
