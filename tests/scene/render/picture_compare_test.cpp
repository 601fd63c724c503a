// The corpus comparison's neighbourhood ranges against a direct scan of every
// pixel's clipped 3×3 window, and its verdicts on pictures made to pass or fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "scene/render_corpus/corpus_render.h"

namespace {

void picture_compare_direct_ranges(const std::vector<int16_t>& p, int w, int h, int c, std::vector<int16_t>& lo,
                                   std::vector<int16_t>& hi) {
  lo.assign(p.size(), 0);
  hi.assign(p.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < c; ++k) {
        int16_t mn = 32767, mx = -32768;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int xx = std::clamp(x + dx, 0, w - 1), yy = std::clamp(y + dy, 0, h - 1);
            const int16_t v = p[(size_t(yy) * w + xx) * c + k];
            mn = std::min(mn, v);
            mx = std::max(mx, v);
          }
        lo[(size_t(y) * w + x) * c + k] = mn;
        hi[(size_t(y) * w + x) * c + k] = mx;
      }
}

TEST(PictureCompare, NeighbourhoodRangesMatchADirectScan) {
  std::mt19937 rng(7);
  struct Size {
    int w, h, c;
  };
  for (const Size s : {Size{1, 1, 6}, Size{1, 9, 6}, Size{9, 1, 6}, Size{2, 2, 6}, Size{7, 3, 6}, Size{3, 7, 1},
                       Size{64, 48, 6}, Size{33, 17, 3}}) {
    std::vector<int16_t> p(size_t(s.w) * s.h * s.c);
    for (int16_t& v : p) v = int16_t(int(rng() % 511) - 255);
    std::vector<int16_t> lo(p.size()), hi(p.size()), wantLo, wantHi;
    corpus::neighbourhood_ranges(p.data(), s.w, s.h, s.c, lo.data(), hi.data());
    picture_compare_direct_ranges(p, s.w, s.h, s.c, wantLo, wantHi);
    EXPECT_EQ(lo, wantLo) << s.w << "x" << s.h << "x" << s.c;
    EXPECT_EQ(hi, wantHi) << s.w << "x" << s.h << "x" << s.c;
  }
}

TEST(PictureCompare, VerdictsOnShiftedEdgesAndWrongPixels) {
  const int w = 40, h = 30;
  // An opaque edge between black and white, and the same edge anti-aliased
  // one pixel over: explained by the neighbourhoods.
  std::vector<uint32_t> a(size_t(w) * h), b(a.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      a[size_t(y) * w + x] = x < 20 ? 0xff000000u : 0xffffffffu;
      b[size_t(y) * w + x] = x < 20 ? 0xff000000u : x == 20 ? 0xff808080u : 0xffffffffu;
    }
  EXPECT_TRUE(corpus::same_picture(a.data(), a.data(), w, h));
  EXPECT_TRUE(corpus::same_picture(a.data(), b.data(), w, h));
  EXPECT_TRUE(corpus::same_picture(b.data(), a.data(), w, h));
  // One wrong pixel in the flat white: more than 0.03% of 1200 pixels.
  std::vector<uint32_t> c = a;
  c[size_t(15) * w + 30] = 0xff000000u;
  EXPECT_FALSE(corpus::same_picture(a.data(), c.data(), w, h));
  EXPECT_FALSE(corpus::same_picture(c.data(), a.data(), w, h));
  // A transparent pixel in the white: the same over white, not over black.
  std::vector<uint32_t> d = a;
  d[size_t(15) * w + 30] = 0;
  EXPECT_FALSE(corpus::same_picture(a.data(), d.data(), w, h));
  // A one-pixel picture: equal passes, different fails.
  const uint32_t white = 0xffffffffu, black = 0xff000000u;
  EXPECT_TRUE(corpus::same_picture(&white, &white, 1, 1));
  EXPECT_FALSE(corpus::same_picture(&white, &black, 1, 1));
}

}  // namespace
