// SVG as the application shows it: prepared, read into a scene and drawn on a
// small raster. The input is the drawing, then any number of style sheets of
// its folder, each after the two bytes NUL and RS (0x00 0x1e, never in the
// drawing's text): an href whose last step starts with a number N reads sheet
// N (modulo their count), any other the sheet its hash chooses.
// Preparation that changes nothing hands the text on as it was, and it keeps
// the text exactly when prepare_keeps_text says it does; every pixel drawn
// is valid premultiplied colour; drawing a second time from the renderer's
// caches gives the same pixels.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The sheet an href names among those the input carries.
std::optional<std::string> sheet_for(const std::vector<std::string_view>& sheets, std::string_view href) {
  if (sheets.empty()) return std::nullopt;
  const std::string_view last = href.substr(href.rfind('/') == std::string_view::npos ? 0 : href.rfind('/') + 1);
  size_t n = 0, digits = 0;
  while (digits < last.size() && digits < 9 && last[digits] >= '0' && last[digits] <= '9')
    n = n * 10 + size_t(last[digits++] - '0');
  if (digits == 0) {
    n = 2166136261u;
    for (char c : href) n = (n ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return std::string(sheets[n % sheets.size()]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kSheetMark("\0\x1e", 2);
  const std::string input(whole.substr(0, whole.find(kSheetMark)));
  std::vector<std::string_view> sheets;
  for (size_t at = whole.find(kSheetMark); at != std::string_view::npos;) {
    const size_t from = at + kSheetMark.size();
    at = whole.find(kSheetMark, from);
    sheets.push_back(whole.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
  }
  PrepareOptions options;
  if (!sheets.empty()) options.readSheet = [&sheets](std::string_view href) { return sheet_for(sheets, href); };
  PrepareResult prepared = prepare_svg(input, options);
  if (!prepared.changed) FUZZ_CHECK_SAME(input, prepared.text);
  if (prepare_keeps_text(input, options)) FUZZ_CHECK_SAME(input, prepared.text);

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
