// Image filters evaluated directly over small images: exact pixel values,
// comparison with brute-force references, bounds in both directions, and
// arguments that cannot make a filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "gfx/color_filter.h"
#include "gfx/image_filter.h"
#include "gfx/picture.h"
#include "gfx/shader.h"
#include "gfx/filter/filter_test_util.h"

using namespace gfx;
using namespace ftest;

namespace {

constexpr uint32_t kOpaqueBlue = 0xFF0000FFu;

// A Gaussian applied in double precision: the reference a blur is held to.
std::vector<double> reference_blur_alpha(const Img& src, double sigma) {
  int r = int(std::ceil(4 * sigma));
  std::vector<double> k(size_t(2 * r + 1));
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[size_t(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& v : k) v /= sum;
  std::vector<double> a(size_t(src.w) * src.h), t(a.size(), 0), out(a.size(), 0);
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) a[size_t(y) * src.w + x] = alpha(src.px[size_t(y) * src.w + x]);
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x)
      for (int i = -r; i <= r; ++i)
        if (x + i >= 0 && x + i < src.w) t[size_t(y) * src.w + x] += k[size_t(i + r)] * a[size_t(y) * src.w + x + i];
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x)
      for (int i = -r; i <= r; ++i)
        if (y + i >= 0 && y + i < src.h) out[size_t(y) * src.w + x] += k[size_t(i + r)] * t[size_t(y + i) * src.w + x];
  return out;
}

}  // namespace

TEST(Blur, FollowsTheGaussianAcrossSigmas) {
  // Exact kernel below sigma 2, boxes from there on: both stay within a few
  // levels of the true Gaussian, and the area is kept.
  const double sigmas[] = {0.5, 1.5, 2, 3, 4, 9.5, 20};
  for (double sigma : sigmas) {
    SCOPED_TRACE(sigma);
    Img src(240, 240);
    src.fillRect(100, 110, 140, 130, kOpaqueBlue);
    auto f = ImageFilter::MakeBlur(sigma, sigma, TileMode::Decal, nullptr);
    FilterPixels out = run(*f, src);
    std::vector<double> ref = reference_blur_alpha(src, sigma);
    double worst = 0, sumOut = 0, sumRef = 0;
    for (int y = 0; y < src.h; ++y)
      for (int x = 0; x < src.w; ++x) {
        double got = alpha(out.at(x, y)), want = ref[size_t(y) * src.w + x];
        worst = std::max(worst, std::fabs(got - want));
        sumOut += got;
        sumRef += want;
      }
    // The boxes stay within 5% of full scale of the true kernel.
    EXPECT_LE(worst, sigma < 2 ? 2 : 13);
    // Each 8-bit pass rounds away a little of a wide blur's thin tails.
    EXPECT_NEAR(sumOut / sumRef, 1, sigma < 10 ? 0.01 : 0.02);
  }
}

TEST(Blur, OneAxisEdgesAndCrop) {
  Img src(40, 40);
  src.fillRect(0, 5, 40, 35, kOpaqueBlue);  // a band touching the left and right edges
  // Sigma 0 across: the band's edges along x stay sharp, those along y soften.
  FilterPixels v = run(*ImageFilter::MakeBlur(0, 3, TileMode::Decal, nullptr), src);
  EXPECT_EQ(v.at(20, 20), kOpaqueBlue);
  EXPECT_GT(alpha(v.at(20, 3)), 0);
  EXPECT_LT(alpha(v.at(20, 5)), 255);
  // Decal: beyond the image is transparent, so the band's ends fade.
  FilterPixels h = run(*ImageFilter::MakeBlur(3, 0, TileMode::Decal, nullptr), src);
  EXPECT_LT(alpha(h.at(0, 20)), 200);
  EXPECT_EQ(alpha(h.at(20, 20)), 255);
  EXPECT_EQ(h.at(20, 2), 0u);
  // Clamp with a crop extends the band past the crop: its ends stay opaque.
  Rect crop = Rect::LTRB(0, 0, 40, 40);
  FilterPixels c = run(*ImageFilter::MakeBlur(3, 0, TileMode::Clamp, nullptr, &crop), src);
  EXPECT_EQ(alpha(c.at(0, 20)), 255);
  // A crop leaves nothing outside it.
  Rect small = Rect::LTRB(10, 10, 20, 20);
  FilterPixels cropped = run(*ImageFilter::MakeBlur(2, 2, TileMode::Decal, nullptr, &small), src);
  EXPECT_EQ(cropped.at(25, 20), 0u);
  EXPECT_GT(alpha(cropped.at(15, 18)), 0);
}

TEST(Blur, ScalesWithTheMatrix) {
  // Sigma 2 under a scale of 3 is sigma 6 in device pixels.
  Img src(120, 120);
  src.fillRect(40, 40, 80, 80, kOpaqueBlue);
  FilterPixels scaled = run(*ImageFilter::MakeBlur(2, 2, TileMode::Decal, nullptr), src, Matrix::Scale(3, 3));
  FilterPixels direct = run(*ImageFilter::MakeBlur(6, 6, TileMode::Decal, nullptr), src);
  EXPECT_EQ(scaled.pixels, direct.pixels);
}

// A device sigma too small to move any pixel (down to ones whose square
// underflows to zero) is no blur: the source comes back as it is, reaching no
// further; a drop shadow of such a sigma is a sharp copy. Just above, a blur
// starts to show.
TEST(Blur, SigmasTooSmallToDrawLeaveTheSource) {
  Img src(12, 12);
  src.fillRect(4, 4, 8, 8, kOpaqueBlue);
  const Rect box = Rect::LTRB(4, 4, 8, 8);
  const struct {
    double sigma;
    Matrix ctm;
  } cases[] = {{1e-200, {}}, {1e-160, {}}, {0.1, {}}, {0.19, {}}, {1e-200, Matrix::Scale(1e100, 1e100)},
               {0.5, Matrix::Scale(0.1, 0.1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sigma);
    auto blur = ImageFilter::MakeBlur(c.sigma, c.sigma, TileMode::Decal, nullptr);
    ASSERT_NE(blur, nullptr);
    const FilterPixels out = run(*blur, src, c.ctm);
    EXPECT_TRUE(std::equal(out.pixels.begin(), out.pixels.end(), src.px.begin(), src.px.end()));
    EXPECT_EQ(blur->filterBounds(box, c.ctm), box);
    if (!c.ctm.isIdentity()) continue;
    auto shadow = ImageFilter::MakeDropShadow(2, 0, c.sigma, c.sigma, kColorBlack, nullptr);
    ASSERT_NE(shadow, nullptr);
    FilterPixels s = run(*shadow, src);
    EXPECT_EQ(alpha(s.at(9, 5)), 255);
    EXPECT_EQ(alpha(s.at(10, 5)), 0);
  }
  auto visible = ImageFilter::MakeBlur(0.3, 0.3, TileMode::Decal, nullptr);
  EXPECT_GT(alpha(run(*visible, src).at(3, 5)), 0);
  EXPECT_EQ(visible->filterBounds(box, {}), Rect::LTRB(3, 3, 9, 9));
}

TEST(Offset, MovesByWholeDevicePixelsCutTowardZero) {
  Img src(10, 10);
  src.at(2, 3) = kOpaqueBlue;
  FilterPixels o = run(*ImageFilter::MakeOffset(3, -1, nullptr), src);
  EXPECT_EQ(o.at(5, 2), kOpaqueBlue);
  EXPECT_EQ(o.at(2, 3), 0u);
  // 1.4 under a scale of 2 is 2.8 device pixels: 2.
  FilterPixels s = run(*ImageFilter::MakeOffset(1.4, 0, nullptr), src, Matrix::Scale(2, 2));
  EXPECT_EQ(s.at(4, 3), kOpaqueBlue);
  EXPECT_EQ(s.at(5, 3), 0u);
}

// A shadow whose source would lie past the coordinate limit: only the part of
// the request whose source lies within it is shadowed, at either edge.
TEST(DropShadow, NearTheCoordinateLimitShadowsOnlyWhatLiesWithinIt) {
  const int limit = 1 << 22;
  const uint32_t halfRed = packARGB(0x80, 0x80, 0, 0), blue = packARGB(0xFF, 0, 0, 0xFF);
  const uint32_t redOverHalfBlue = packARGB(0xC0, 0x80, 0, 0x40);
  Img src(100, 10, halfRed);
  for (int side : {1, -1}) {
    const int ox = side > 0 ? limit - 100 : -limit;
    // The shadow moves 50 pixels towards the middle: its source for the outer
    // half of the request lies beyond the limit.
    FilterPixels out = ImageFilter::MakeDropShadow(-50.0 * side, 0, 0, 0, blue, nullptr)
                           ->apply(src.view(), ox, 0, Matrix(), IRect{ox, 0, ox + 100, 10});
    ASSERT_EQ(out.bounds, (IRect{ox, 0, ox + 100, 10}));
    ASSERT_EQ(out.pixels.size(), 1000u);
    for (int y : {0, 9})
      for (int i : {0, 49, 50, 99}) {
        const int x = side > 0 ? ox + i : ox + 99 - i;
        EXPECT_EQ(out.at(x, y), i < 50 ? redOverHalfBlue : halfRed) << side << " " << i << "," << y;
      }
  }
}

TEST(PointFilters, ArithmeticTable) {
  // fg opaque red at half coverage, bg opaque blue.
  const uint32_t fg = 0x80800000u, bg = kOpaqueBlue;
  struct Case {
    float k1, k2, k3, k4;
    bool pm;
    uint32_t want;
  } cases[] = {
      {0, 1, 0, 0, true, fg},                // foreground alone
      {0, 0, 1, 0, true, bg},                // background alone
      {1, 0, 0, 0, true, 0x80000000u},       // product: only alpha and red x blue = 0
      {0, 1, 1, 0, true, 0xFF8000FFu},       // sum, alpha clamped
      {0, 0, 0, 0.5, true, 0x80808080u},     // a constant grey
      {0, 0, 0, 0.5, false, 0x80808080u},
      {0, 2, 0, 0, true, 0xFFFF0000u},       // doubled: clamped at 1
      {0, -1, 0, 0, true, 0u},               // negative: clamped at 0
      {0, 0, 1, -0.5, true, 0x7F00007Fu},    // colour kept within alpha
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.k1 << " " << c.k2 << " " << c.k3 << " " << c.k4);
    Img fgImg(1, 1, fg), bgImg(1, 1, bg);
    // Two inputs from one source: the background is the source moved, the
    // foreground is built with a colour filter that yields fg from bg.
    Img both(2, 1);
    both.at(0, 0) = bg;
    both.at(1, 0) = fg;
    auto bgF = ImageFilter::MakeOffset(0, 0, nullptr);
    auto fgF = ImageFilter::MakeOffset(-1, 0, nullptr);
    auto f = ImageFilter::MakeArithmetic(c.k1, c.k2, c.k3, c.k4, c.pm, bgF, fgF);
    FilterPixels out = f->apply(both.view(), 0, 0, Matrix(), IRect{0, 0, 1, 1});
    int d = 0;
    for (int s = 0; s < 32; s += 8) d = std::max(d, std::abs(int((out.at(0, 0) >> s) & 0xFF) - int((c.want >> s) & 0xFF)));
    EXPECT_LE(d, 1) << std::hex << out.at(0, 0);
  }
}

TEST(PointFilters, CompositeModesMergeAndColourFilter) {
  Img src(2, 1);
  src.at(0, 0) = kOpaqueBlue;   // background
  src.at(1, 0) = 0x80800000u;   // foreground: half red
  auto bg = ImageFilter::MakeOffset(0, 0, nullptr);
  auto fg = ImageFilter::MakeOffset(-1, 0, nullptr);
  struct Case {
    BlendMode mode;
    uint32_t want;
  } cases[] = {
      {BlendMode::SrcOver, 0xFF80007Fu}, {BlendMode::SrcIn, 0x80800000u}, {BlendMode::SrcOut, 0u},
      {BlendMode::SrcATop, 0xFF80007Fu}, {BlendMode::Xor, 0x7F00007Fu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(blendModeName(c.mode));
    FilterPixels out = ImageFilter::MakeBlend(c.mode, bg, fg)->apply(src.view(), 0, 0, Matrix(), IRect{0, 0, 1, 1});
    EXPECT_EQ(out.at(0, 0), c.want);
  }
  // Merge composites in order: the later input on top.
  FilterPixels merged = ImageFilter::MakeMerge({fg, bg})->apply(src.view(), 0, 0, Matrix(), IRect{0, 0, 1, 1});
  EXPECT_EQ(merged.at(0, 0), kOpaqueBlue);
  // A colour filter that changes transparent pixels fills its whole crop.
  float m[20] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  Rect crop = Rect::LTRB(0, 0, 4, 1);
  Img empty(4, 1);
  FilterPixels red = run(*ImageFilter::MakeColorFilter(ColorFilter::MakeMatrix(m), nullptr, &crop), empty);
  EXPECT_EQ(red.at(3, 0), 0xFFFF0000u);
}

TEST(PointFilters, TileRepeatsTheSourceRectangle) {
  Img src(12, 12);
  src.at(2, 2) = kOpaqueBlue;  // the source tile is (2, 2)-(5, 5)
  FilterPixels t = run(*ImageFilter::MakeTile(Rect::LTRB(2, 2, 5, 5), Rect::LTRB(0, 0, 12, 12), nullptr), src);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      bool dot = (x - 2 + 30) % 3 == 0 && (y - 2 + 30) % 3 == 0;
      EXPECT_EQ(t.at(x, y), dot ? kOpaqueBlue : 0u) << x << "," << y;
    }
}

TEST(Convolution, KernelTargetBiasEdgesAndAlpha) {
  Img src(5, 1);
  for (int x = 0; x < 5; ++x) src.at(x, 0) = packARGB(255, uint32_t(x * 50), 0, 0);
  auto conv = [&](std::vector<float> k, int tx, TileMode tile, bool alpha, float bias = 0) {
    Rect crop = Rect::LTRB(0, 0, 5, 1);
    auto f = ImageFilter::MakeMatrixConvolution(int(k.size()), 1, k, 1, bias, tx, 0, tile, alpha, nullptr, &crop);
    return run(*f, src);
  };
  // The kernel [1 0 0] with target 1 reads the pixel to the left.
  FilterPixels left = conv({1, 0, 0}, 1, TileMode::Clamp, true);
  EXPECT_EQ(red(left.at(3, 0)), 100);
  EXPECT_EQ(red(left.at(0, 0)), 0);  // clamped at the edge
  // Decal edges read transparent beyond the crop; repeat wraps around.
  EXPECT_EQ(conv({1, 0, 0}, 1, TileMode::Decal, true).at(0, 0), 0u);
  EXPECT_EQ(red(conv({1, 0, 0}, 1, TileMode::Repeat, true).at(0, 0)), 200);
  // Bias adds to alpha, and to the premultiplied colour in proportion to
  // the alpha it gives: 50 + 10 x 137 / 255.
  EXPECT_EQ(alpha(conv({0, 1, 0}, 1, TileMode::Clamp, true, 10).at(2, 0)), 255);
  EXPECT_EQ(alpha(conv({0.5f, 0, 0}, 1, TileMode::Clamp, true, 10).at(3, 0)), 137);
  EXPECT_EQ(red(conv({0.5f, 0, 0}, 1, TileMode::Clamp, true, 10).at(3, 0)), 55);
  // Kept alpha: the colour is convolved alone and the pixel's alpha kept.
  FilterPixels kept = conv({0, 0.5f, 0}, 1, TileMode::Clamp, false);
  EXPECT_EQ(alpha(kept.at(2, 0)), 255);
  EXPECT_EQ(red(kept.at(2, 0)), 50);
  // Refused: wrong kernel length, target outside, too many cells.
  EXPECT_EQ(ImageFilter::MakeMatrixConvolution(3, 3, std::vector<float>(8, 1), 1, 0, 1, 1, TileMode::Clamp, true,
                                               nullptr),
            nullptr);
  EXPECT_EQ(ImageFilter::MakeMatrixConvolution(3, 1, {1, 1, 1}, 1, 0, 3, 0, TileMode::Clamp, true, nullptr), nullptr);
  EXPECT_EQ(ImageFilter::MakeMatrixConvolution(64, 64, std::vector<float>(4096, 1), 1, 0, 0, 0, TileMode::Clamp, true,
                                               nullptr),
            nullptr);
}

// A radius of r is a window of 2r pixels, r before the pixel and r - 1
// after it; a radius of 0 keeps the pixel.
TEST(Morphology, MatchesBruteForceExtremes) {
  std::mt19937 rng(3);
  Img src(23, 17);
  for (uint32_t& p : src.px) {
    uint32_t a = rng() % 256;
    p = rng() % 3 == 0 ? 0 : packARGB(a, rng() % (a + 1), rng() % (a + 1), rng() % (a + 1));
  }
  const int radii[][2] = {{0, 0}, {1, 0}, {0, 2}, {2, 3}, {5, 1}, {30, 30}};
  for (auto& r : radii) {
    for (bool dilate : {true, false}) {
      SCOPED_TRACE(testing::Message() << r[0] << "," << r[1] << (dilate ? " dilate" : " erode"));
      auto f = dilate ? ImageFilter::MakeDilate(r[0], r[1], nullptr) : ImageFilter::MakeErode(r[0], r[1], nullptr);
      FilterPixels out = run(*f, src);
      for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
          uint32_t want = 0;
          for (int c = 0; c < 32; c += 8) {
            int e = dilate ? 0 : 255;
            for (int dy = -r[1]; dy <= std::max(r[1] - 1, 0); ++dy)
              for (int dx = -r[0]; dx <= std::max(r[0] - 1, 0); ++dx) {
                int xx = x + dx, yy = y + dy;
                int v = (xx < 0 || yy < 0 || xx >= src.w || yy >= src.h) ? 0 : int((src.at(xx, yy) >> c) & 0xFF);
                e = dilate ? std::max(e, v) : std::min(e, v);
              }
            want |= uint32_t(e) << c;
          }
          ASSERT_EQ(out.at(x, y), want) << x << "," << y;
        }
    }
  }
  EXPECT_EQ(ImageFilter::MakeDilate(-1, 0, nullptr), nullptr);
}

// Radii around and far beyond the layer's size, with the source inside a
// larger requested area: a dilated pixel takes the extreme of the source
// pixels its window reaches, an eroded one is transparent once its window
// reaches past the source.
TEST(Morphology, RadiiAtAndBeyondTheLayerSize) {
  std::mt19937 rng(11);
  // A layer, and one a single pixel wide; requests around both sides and
  // reaching past one side only.
  for (Img src : {Img(9, 6), Img(1, 4)}) {
    for (uint32_t& p : src.px) {
      uint32_t a = 1 + rng() % 255;
      p = packARGB(a, rng() % (a + 1), rng() % (a + 1), rng() % (a + 1));
    }
    const IRect wanteds[] = {{-5, -4, src.w + 6, src.h + 3}, {0, 1, src.w + 4, src.h + 5}};
    const int radii[][2] = {{8, 0}, {9, 1}, {10, 5}, {1, 6}, {3, 7}, {9, 6}, {12, 40}, {2048, 3}, {9999, 9999}};
    for (const IRect& wanted : wanteds)
      for (auto& r : radii)
        for (bool dilate : {true, false}) {
          SCOPED_TRACE(testing::Message() << src.w << "x" << src.h << " from " << wanted.left << "," << wanted.top
                                          << " radii " << r[0] << "," << r[1] << (dilate ? " dilate" : " erode"));
          auto f =
              dilate ? ImageFilter::MakeDilate(r[0], r[1], nullptr) : ImageFilter::MakeErode(r[0], r[1], nullptr);
          FilterPixels out = f->apply(src.view(), 0, 0, Matrix(), wanted);
          // Radii are capped at 2048 device pixels.
          const int rx = std::min(r[0], 2048), ry = std::min(r[1], 2048);
          const int ax = std::max(rx - 1, 0), ay = std::max(ry - 1, 0);  // the reach after the pixel
          for (int y = wanted.top; y < wanted.bottom; ++y)
            for (int x = wanted.left; x < wanted.right; ++x) {
              const int x0 = std::max(x - rx, 0), x1 = std::min(x + ax, src.w - 1);
              const int y0 = std::max(y - ry, 0), y1 = std::min(y + ay, src.h - 1);
              const bool past = x - rx < 0 || y - ry < 0 || x + ax >= src.w || y + ay >= src.h;
              uint32_t want = 0;
              if (x0 <= x1 && y0 <= y1 && (dilate || !past))
                for (int c = 0; c < 32; c += 8) {
                  int e = dilate ? 0 : 255;
                  for (int yy = y0; yy <= y1; ++yy)
                    for (int xx = x0; xx <= x1; ++xx) {
                      int v = int((src.at(xx, yy) >> c) & 0xFF);
                      e = dilate ? std::max(e, v) : std::min(e, v);
                    }
                  want |= uint32_t(e) << c;
                }
              ASSERT_EQ(out.at(x, y), want) << x << "," << y;
            }
        }
  }
}

TEST(Displacement, ShiftsByTheMapChannels) {
  // Map pixels: red 255 moves by +scale/2 in x, 128 (about the middle) not
  // at all; green 128 keeps y.
  Img src(8, 2);
  for (int x = 0; x < 8; ++x) src.at(x, 1) = packARGB(255, uint32_t(x * 30), 0, 0);  // colour row
  src.at(2, 0) = 0xFFFF8000u;  // map: full red
  src.at(3, 0) = 0xFF808000u;  // map: middle red
  auto colour = ImageFilter::MakeOffset(0, -1, nullptr);  // the colour row moved onto row 0
  auto map = ImageFilter::MakeOffset(0, 0, nullptr);
  auto f = ImageFilter::MakeDisplacementMap(ColorChannel::R, ColorChannel::G, 4, map, colour);
  FilterPixels out = f->apply(src.view(), 0, 0, Matrix(), IRect{0, 0, 8, 1});
  EXPECT_EQ(red(out.at(2, 0)), 4 * 30);  // from x + 2
  EXPECT_EQ(red(out.at(3, 0)), 3 * 30);  // stays
}

TEST(Lighting, FlatSurfaceAndLightKinds) {
  Img flat(20, 20, 0xFF000000u);  // opaque: a flat surface at height surfaceScale
  const Color white = kColorWhite;
  // Light straight above a flat surface: N.L = 1, full kd.
  auto top = ImageFilter::MakeDistantLitDiffuse({0, 0, 1}, white, 1, 0.5, nullptr);
  EXPECT_EQ(run(*top, flat).at(10, 10), 0xFF808080u);
  // At 60 degrees elevation: kd sin(60).
  auto slant = ImageFilter::MakeDistantLitDiffuse({std::cos(M_PI / 3), 0, std::sin(M_PI / 3)}, 0xFFFF0000u, 1, 1,
                                                  nullptr);
  EXPECT_EQ(run(*slant, flat).at(10, 10), 0xFFDD0000u);
  // A point light above (10, 10) at height 10 over a surface at height 0
  // (transparent): the pixel below is fully lit, one further away less.
  Img empty(20, 20);
  FilterPixels point = run(*ImageFilter::MakePointLitDiffuse({10, 10, 10}, white, 1, 1, nullptr), empty);
  EXPECT_EQ(point.at(10, 10), 0xFFFFFFFFu);
  EXPECT_LT(red(point.at(0, 10)), 255 * 0.8);
  // Specular: alpha is the largest channel.
  FilterPixels spec = run(*ImageFilter::MakeDistantLitSpecular({0, 0, 1}, 0xFF00FF00u, 1, 1, 1, nullptr), flat);
  EXPECT_EQ(spec.at(10, 10), 0xFF00FF00u);
  // A spot light pointing away from the surface lights nothing; pointing at
  // it within the cone, lights the pixel below.
  FilterPixels away = run(*ImageFilter::MakeSpotLitDiffuse({10, 10, 10}, {10, 10, 20}, 1, 30, white, 1, 1, nullptr),
                          empty);
  EXPECT_EQ(away.at(10, 10), 0xFF000000u);
  FilterPixels at = run(*ImageFilter::MakeSpotLitDiffuse({10, 10, 10}, {10, 10, 0}, 1, 30, white, 1, 1, nullptr), empty);
  EXPECT_EQ(at.at(10, 10), 0xFFFFFFFFu);
  EXPECT_EQ(at.at(0, 10), 0xFF000000u);  // 45 degrees off: outside the 30 degree cone
  // The cone ends sharply: 28.3 degrees off is lit in full (cos squared, for
  // the cone and the slant), 30.3 degrees off not at all.
  const double c = 10 / std::sqrt(100 + 29.0);
  EXPECT_NEAR(red(at.at(15, 12)), 255 * c * c, 1);
  EXPECT_EQ(at.at(15, 13), 0xFF000000u);
}

TEST(Noise, DeterministicSeededAndStitched) {
  auto shade = [](const ShaderRef& s, int w, int h) {
    Img empty(w, h);
    Rect crop = Rect::LTRB(0, 0, w, h);
    return run(*ImageFilter::MakeShader(s, false, &crop), empty);
  };
  auto a = shade(Shader::MakeTurbulence(0.05, 0.05, 2, 7), 32, 32);
  EXPECT_EQ(shade(Shader::MakeTurbulence(0.05, 0.05, 2, 7), 32, 32).pixels, a.pixels);
  EXPECT_NE(shade(Shader::MakeTurbulence(0.05, 0.05, 2, 8), 32, 32).pixels, a.pixels);
  // No octaves: turbulence is transparent, fractal noise mid grey at half alpha.
  EXPECT_EQ(shade(Shader::MakeTurbulence(0.05, 0.05, 0, 0), 4, 4).at(1, 1), 0u);
  EXPECT_EQ(shade(Shader::MakeFractalNoise(0.05, 0.05, 0, 0), 4, 4).at(1, 1), 0x80404040u);
  // Stitched: the frequency is adjusted to a whole number of lattice cells a
  // tile (0.1 becomes 2 cells of 8 pixels in 16), and the next tile starts
  // on the first tile's lattice, so the seam is continuous.
  Shader::NoiseTile tile{0, 0, 16, 16};
  auto st = shade(Shader::MakeFractalNoise(0.1, 0.1, 1, 1, &tile), 48, 48);
  auto unstitched = shade(Shader::MakeFractalNoise(0.1, 0.1, 1, 1), 48, 48);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(st.at(x, y), st.at(x + 16, y + 16)) << x << "," << y;
  EXPECT_NE(st.pixels, unstitched.pixels);
  // A tile away from the origin wraps at its own far edges: what follows it
  // continues its first cells (the lattice position of its corner counts).
  Shader::NoiseTile away{8, 8, 16, 16};
  auto moved = shade(Shader::MakeTurbulence(0.125, 0.125, 1, 3, &away), 48, 48);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(moved.at(8 + x, 8 + y), moved.at(24 + x, 24 + y)) << x << "," << y;
  EXPECT_EQ(Shader::MakeTurbulence(-0.1, 0, 1, 0), nullptr);
  // Far octaves and frequencies stay finite and bounded.
  auto far = shade(Shader::MakeFractalNoise(1e9, 1e9, 1000000, 5), 8, 8);
  EXPECT_EQ(far.pixels.size(), 64u);
}

TEST(Bounds, ForwardAndBackward) {
  Matrix id;
  // A blur reaches about three sigmas; an offset moves the bounds.
  auto blur = ImageFilter::MakeBlur(4, 4, TileMode::Decal, nullptr);
  Rect out = blur->filterBounds(Rect::LTRB(0, 0, 10, 10), id);
  EXPECT_LE(out.left, -10);
  EXPECT_GE(out.left, -16);
  Rect need = blur->inputBoundsFor(Rect::LTRB(0, 0, 10, 10), id);
  EXPECT_EQ(need, out);
  auto off = ImageFilter::MakeOffset(5, 0, nullptr);
  EXPECT_EQ(off->filterBounds(Rect::LTRB(0, 0, 10, 10), id), Rect::LTRB(5, 0, 15, 10));
  EXPECT_EQ(off->inputBoundsFor(Rect::LTRB(0, 0, 10, 10), id), Rect::LTRB(-5, 0, 5, 10));
  // A crop bounds even a flood, which has no input.
  Rect crop = Rect::LTRB(2, 2, 4, 4);
  auto flood = ImageFilter::MakeShader(Shader::MakeColor({1, 0, 0, 1}), false, &crop);
  EXPECT_EQ(flood->filterBounds(Rect(), id), crop);
  EXPECT_TRUE(flood->inputBoundsFor(Rect::LTRB(0, 0, 10, 10), id).isEmpty());
  // Shared inputs are evaluated once and read by both consumers.
  auto shared = ImageFilter::MakeOffset(1, 0, nullptr);
  Img src(4, 1);
  src.at(0, 0) = kOpaqueBlue;
  FilterPixels m = run(*ImageFilter::MakeMerge({shared, ImageFilter::MakeOffset(1, 0, shared)}), src);
  EXPECT_EQ(m.at(1, 0), kOpaqueBlue);
  EXPECT_EQ(m.at(2, 0), kOpaqueBlue);
}

TEST(Factories, RefuseWhatCannotBeFiltered) {
  const double nan = std::nan("");
  EXPECT_EQ(ImageFilter::MakeBlur(-1, 1, TileMode::Decal, nullptr), nullptr);
  EXPECT_EQ(ImageFilter::MakeBlur(nan, 1, TileMode::Decal, nullptr), nullptr);
  EXPECT_EQ(ImageFilter::MakeOffset(INFINITY, 0, nullptr), nullptr);
  EXPECT_EQ(ImageFilter::MakeDropShadow(1, 1, -2, 2, kColorBlack, nullptr), nullptr);
  EXPECT_EQ(ImageFilter::MakeColorFilter(nullptr, nullptr), nullptr);
  EXPECT_EQ(ImageFilter::MakeShader(nullptr, false), nullptr);
  EXPECT_EQ(ImageFilter::MakeDistantLitDiffuse({nan, 0, 1}, kColorWhite, 1, 1, nullptr), nullptr);
  // Enormous sigmas are bounded: the result is finite, faint and complete.
  Img src(64, 64);
  src.fillRect(0, 0, 64, 64, kOpaqueBlue);
  FilterPixels huge = run(*ImageFilter::MakeBlur(1e9, 1e9, TileMode::Decal, nullptr), src);
  EXPECT_EQ(huge.bounds, (IRect{0, 0, 64, 64}));
  EXPECT_LT(alpha(huge.at(32, 32)), 8);
}

// Under a matrix that turns or shears, a filter works along the device
// axes: offsets, noise and blurs are those of the scale and translate whose
// axes take the lengths of the matrix's rows, crops are the device boxes of
// the local ones (from the pixel of their corner, their size rounded up),
// and light heights scale by the root mean square of the diagonal.
TEST(UnderTurnOrShear, FiltersWorkAlongTheDeviceAxes) {
  const double t = std::tan(M_PI / 6);
  const Matrix shear{1, 0, t, 1, 3, 2};            // skewX(30), then a move
  const Matrix turn = Matrix::RotateDeg(30, {20, 20});
  Img src(48, 48);
  src.fillRect(14, 10, 30, 22, kOpaqueBlue);
  struct Case {
    const char* name;
    ImageFilterRef filter;
  };
  const Case cases[] = {
      {"offset", ImageFilter::MakeOffset(7, 9, nullptr)},
      {"blur", ImageFilter::MakeBlur(3, 1, TileMode::Decal, nullptr)},
      {"drop shadow", ImageFilter::MakeDropShadow(4, 5, 1, 2, 0xFF00FF00u, nullptr)},
      {"noise", ImageFilter::MakeShader(Shader::MakeTurbulence(0.07, 0.05, 2, 3), false)},
  };
  for (const Matrix* mp : {&shear, &turn}) {
    const Matrix& m = *mp;
    const Matrix along{std::hypot(m.a, m.c), 0, 0, std::hypot(m.b, m.d), m.e, m.f};
    for (const Case& c : cases) {
      ASSERT_TRUE(c.filter) << c.name;
      FilterPixels under = run(*c.filter, src, m), aligned = run(*c.filter, src, along);
      EXPECT_EQ(under.pixels, aligned.pixels) << c.name;
      // The shear's x axis takes a length of 1.155 from the local axes.
      if (mp == &shear) {
        EXPECT_NE(under.pixels, run(*c.filter, src, Matrix::Translate(m.e, m.f)).pixels) << c.name;
      }
    }
  }
  // The skew moves a local (7, 9) by (7 × 1.155, 9) device pixels: (8, 9).
  Img dot(30, 30);
  dot.at(4, 4) = kOpaqueBlue;
  FilterPixels moved = run(*ImageFilter::MakeOffset(7, 9, nullptr), dot, Matrix{1, 0, t, 1, 0, 0});
  EXPECT_EQ(moved.at(12, 13), kOpaqueBlue);

  // A flood over a crop whose device box is x 2.5 .. 6.5 (an exact width of
  // 4 from a half pixel) covers 4 columns from column 2, not the 5 a
  // rounding out of both edges would.
  const Matrix quarter = Matrix::RotateDeg(90, {0, 0}) * Matrix::Translate(0, -6.5);  // x' = 6.5 - y
  Rect crop = Rect::LTRB(1, 0, 9, 4);  // device x 2.5 .. 6.5, y 1 .. 9
  FilterPixels flood =
      run(*ImageFilter::MakeShader(Shader::MakeColor({1, 0, 0, 1}), false, &crop), Img(12, 12), quarter);
  for (int x = 0; x < 12; ++x)
    EXPECT_EQ(alpha(flood.at(x, 5)), x >= 2 && x < 6 ? 255 : 0) << x;
  // Without a turn the crop's box is cut the same way.
  Rect half = Rect::LTRB(2.5, 0, 6.5, 12);
  FilterPixels plain = run(*ImageFilter::MakeShader(Shader::MakeColor({1, 0, 0, 1}), false, &half), Img(12, 12));
  for (int x = 0; x < 12; ++x)
    EXPECT_EQ(alpha(plain.at(x, 5)), x >= 2 && x < 6 ? 255 : 0) << x;

  // A point light at local (10, 10, 8) under the skew is at device
  // (10 + 10t, 10) and height 8 × sqrt((1 + 1) / 2).
  const Matrix skew{1, 0, t, 1, 0, 0};
  Img empty(40, 40);
  FilterPixels lit = run(*ImageFilter::MakePointLitDiffuse({10, 10, 8}, kColorWhite, 1, 1, nullptr), empty, skew);
  FilterPixels direct =
      run(*ImageFilter::MakePointLitDiffuse({10 + 10 * t, 10, 8}, kColorWhite, 1, 1, nullptr), empty);
  EXPECT_EQ(lit.pixels, direct.pixels);
  const Matrix stretch{2, 0, t, 1, 0, 0};  // diagonal 2 and 1: heights × sqrt(2.5)
  FilterPixels tall = run(*ImageFilter::MakePointLitDiffuse({10, 10, 8}, kColorWhite, 1, 1, nullptr), empty, stretch);
  FilterPixels tallDirect = run(
      *ImageFilter::MakePointLitDiffuse({20 + 10 * t, 10, 8 * std::sqrt(2.5)}, kColorWhite, 1, 1, nullptr), empty);
  EXPECT_EQ(tall.pixels, tallDirect.pixels);
}

// A bounded node's crop is cut to its bound along the device axes: under an
// eighth of a turn the device boxes of a wide crop and a tall bound share a
// band 11.3 wide and 19.8 tall, twice the height of the device box of their
// cut in local units; a tile repeats what that band leaves of its source.
TEST(UnderTurnOrShear, BoundedCropsAreCutAlongTheDeviceAxes) {
  const Matrix m = Matrix::Translate(20, 5) * Matrix::RotateDeg(45, {0, 0});
  const Rect wide = Rect::LTRB(0, 0, 20, 8), tall = Rect::LTRB(0, 0, 8, 20), both = Rect::LTRB(0, 0, 8, 8);
  const ImageFilterRef red = ImageFilter::MakeShader(Shader::MakeColor({1, 0, 0, 1}), false, &wide);
  const FilterPixels bounded = run(*ImageFilter::Bounded(red, tall), Img(40, 40), m);
  const FilterPixels cut =
      run(*ImageFilter::MakeShader(Shader::MakeColor({1, 0, 0, 1}), false, &both), Img(40, 40), m);
  // Device x 14.3 .. 25.7, y 5 .. 24.8; the local cut's box ends at y 16.3.
  for (auto [x, y] : {std::pair{20, 8}, {15, 12}, {24, 12}, {20, 22}}) {
    EXPECT_EQ(bounded.at(x, y), 0xFFFF0000u) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{12, 12}, {27, 12}, {20, 3}, {20, 26}}) {
    EXPECT_EQ(alpha(bounded.at(x, y)), 0) << x << "," << y;
  }
  EXPECT_EQ(alpha(cut.at(20, 22)), 0);
  EXPECT_EQ(cut.at(20, 8), 0xFFFF0000u);
  // A node held elsewhere is cut alike, and is not changed.
  const ImageFilterRef held = red;
  EXPECT_EQ(run(*ImageFilter::Bounded(held, tall), Img(40, 40), m).pixels, bounded.pixels);
  EXPECT_FALSE(red->hasBound());

  // A tile of the wide rectangle, its target the whole plane, both bounded
  // by the tall one: the tile is the band (device columns 14 to 24), so a
  // source column at 16 repeats 11 columns apart, at 5, inside the tall
  // rectangle's device box (columns 5 to 24); uncut, the tile would be 20
  // columns wide and the copy would fall outside.
  Img stripe(40, 40);
  stripe.fillRect(16, 0, 17, 40, kOpaqueBlue);
  const ImageFilterRef tiled =
      ImageFilter::Bounded(ImageFilter::MakeTile(wide, Rect::LTRB(-40, -40, 40, 40), nullptr), tall);
  const FilterPixels tile = run(*tiled, stripe, m);
  EXPECT_EQ(tile.at(16, 12), kOpaqueBlue);
  EXPECT_EQ(tile.at(5, 12), kOpaqueBlue);
  for (int x : {4, 10, 15, 17, 25, 27}) EXPECT_EQ(alpha(tile.at(x, 12)), 0) << x;
}

// A picture filled over a crop (an feImage) is not turned or sheared: it is
// scaled along the device axes with the crop's corner at the corner of the
// crop's device box.
TEST(UnderTurnOrShear, PicturesLieUnturnedAtTheCropsDeviceBox) {
  PictureRecorder rec;
  const Rect crop = Rect::LTRB(10, 10, 30, 30);
  Canvas* c = rec.beginRecording(crop);
  c->drawRect(Rect::LTRB(10, 10, 14, 14), Paint(Color(0xFFFF0000u)));  // the crop's top-left corner
  ImageFilterRef f = ImageFilter::MakeShader(
      Shader::MakePicture(rec.finishRecordingAsPicture(), TileMode::Decal, TileMode::Decal, FilterMode::Linear, nullptr,
                          &crop),
      false, &crop);
  ASSERT_TRUE(f);
  // A quarter turn about the crop's centre keeps its device box: the red
  // corner stays top left (turned, it would lie top right).
  FilterPixels quarter = run(*f, Img(40, 40), Matrix::RotateDeg(90, {20, 20}));
  EXPECT_EQ(quarter.at(11, 11), 0xFFFF0000u);
  EXPECT_EQ(alpha(quarter.at(28, 11)), 0);
  // An eighth of a turn widens the box to 28.3 units from 5.86: the corner
  // lies at (5, 5), unscaled, since the rows of a turn are of unit length.
  FilterPixels eighth = run(*f, Img(40, 40), Matrix::RotateDeg(45, {20, 20}));
  EXPECT_EQ(eighth.at(6, 6), 0xFFFF0000u);
  EXPECT_EQ(eighth.at(8, 8), 0xFFFF0000u);
  EXPECT_EQ(alpha(eighth.at(10, 10)), 0);
}
