// Small drawings whose pixels matter, compared with golden images up to
// anti-aliasing. VXM_UPDATE_GOLDENS=1 rewrites the images (check them by eye).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "scene/render_corpus/corpus_render.h"

namespace {

class Golden : public testing::TestWithParam<const char*> {};

TEST_P(Golden, MatchesImage) {
  std::string base = std::string(VXM_FIXTURES_DIR) + "/scene_render/golden/" + GetParam();
  std::string text;
  ASSERT_TRUE(corpus::read_file(base + ".svg", text));
  corpus::Rendered r = corpus::render_svg_text(text, 128, 128, std::string(VXM_FIXTURES_DIR) + "/scene_render/golden");
  ASSERT_TRUE(r.surface);
  EXPECT_EQ(r.result.unsupportedCount, 0);
  if (std::getenv("VXM_UPDATE_GOLDENS")) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(gfx::encodePNG(r.surface->peekPixels(), &png));
    FILE* f = std::fopen((base + ".png").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
    return;
  }
  std::vector<uint32_t> ref;
  int w = 0, h = 0;
  ASSERT_TRUE(corpus::decode_png(base + ".png", ref, w, h));
  ASSERT_EQ(w, 128);
  ASSERT_EQ(h, 128);
  std::vector<uint32_t> out(size_t(w) * h);
  r.surface->readPixels(out.data(), size_t(w) * 4, 0, 0, w, h);
  EXPECT_TRUE(corpus::same_picture(ref.data(), out.data(), w, h));
}

INSTANTIATE_TEST_SUITE_P(SceneRender, Golden,
                         testing::Values("shapes_strokes", "gradients", "compositing", "markers", "use_clip"));

// One drawing for each filter primitive and for the other effects.
INSTANTIATE_TEST_SUITE_P(Effects, Golden,
                         testing::Values("filter_blur", "filter_offset_flood_merge", "filter_color_matrix",
                                         "filter_component_transfer", "filter_composite_arithmetic", "filter_convolve",
                                         "filter_morphology", "filter_displacement", "filter_tile",
                                         "filter_turbulence", "filter_diffuse_lighting", "filter_specular_lighting",
                                         "filter_drop_shadow", "custom_effects", "mask_luminance",
                                         "pattern_transform_viewbox", "mesh_gradient", "images"));

}  // namespace
