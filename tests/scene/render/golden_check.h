// Golden images of the renderer: a fixture SVG drawn at 128 × 128, every
// pixel valid premultiplied colour, and compared with its PNG up to
// anti-aliasing. VXM_UPDATE_GOLDENS=1 rewrites
// the PNG instead (check it by eye).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scene/render_corpus/corpus_render.h"

namespace rtest {

inline void expect_golden(const std::string& name) {
  std::string base = std::string(VXM_FIXTURES_DIR) + "/scene_render/golden/" + name;
  std::string text;
  ASSERT_TRUE(corpus::read_file(base + ".svg", text));
  corpus::Rendered r = corpus::render_svg_text(text, 128, 128, std::string(VXM_FIXTURES_DIR) + "/scene_render/golden");
  ASSERT_TRUE(r.surface);
  EXPECT_EQ(r.result.unsupportedCount, 0);
  // Whatever the drawing, every pixel is valid premultiplied colour.
  {
    std::vector<uint32_t> px(size_t(128) * 128);
    ASSERT_TRUE(r.surface->readPixels(px.data(), size_t(128) * 4, 0, 0, 128, 128));
    size_t bad = 0;
    for (uint32_t p : px) {
      const uint32_t a = p >> 24;
      bad += ((p >> 16) & 0xFF) > a || ((p >> 8) & 0xFF) > a || (p & 0xFF) > a;
    }
    EXPECT_EQ(bad, 0u) << "pixels whose colour exceeds their alpha";
  }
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

}  // namespace rtest
