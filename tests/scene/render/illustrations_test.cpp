// Illustrations with soft shadows, glows, gradients, patterns and masks
// compared with the pictures the Cairo-based peer renderer (rsvg-convert)
// drew of them, up to anti-aliasing.
#include <gtest/gtest.h>

#include "scene/render_corpus/corpus_render.h"

namespace {

class Illustration : public testing::TestWithParam<const char*> {};

TEST_P(Illustration, MatchesThePeerRenderer) {
  std::string base = std::string(VXM_FIXTURES_DIR) + "/scene_render/illustrations/" + GetParam();
  std::vector<uint32_t> ref;
  int w = 0, h = 0;
  ASSERT_TRUE(corpus::decode_png(base + ".rsvg.png", ref, w, h));
  corpus::Rendered r = corpus::render_svg_file(base + ".svg", w, h);
  ASSERT_TRUE(r.surface);
  EXPECT_EQ(r.result.unsupportedCount, 0);
  EXPECT_GT(r.result.filtersApplied, 0);
  std::vector<uint32_t> out(size_t(w) * h);
  r.surface->readPixels(out.data(), size_t(w) * 4, 0, 0, w, h);
  EXPECT_TRUE(corpus::same_picture(ref.data(), out.data(), w, h));
}

INSTANTIATE_TEST_SUITE_P(SceneRender, Illustration, testing::Values("app_icon", "cards", "landscape", "badge"));

}  // namespace
