// Gradients shaded by the raster canvas itself: close to the raster library's
// own gradients over a table of cases, never a colour above its alpha, and the
// same pixels whatever split of the area (rows, bands, tiles, threads) draws
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/color_filter.h"
#include "gfx/gradient_shade.h"
#include "gfx/picture.h"
#include "gfx/shader.h"
#include "gfx/surface.h"

using namespace gfx;

namespace {

const Color4f kGsRed{1, 0, 0, 1}, kGsBlue{0, 0, 1, 1}, kGsGreen{0, 1, 0, 1}, kGsClear{1, 1, 0, 0};
const Color4f kGsHalfWhite{1, 1, 1, 0.5f};

struct GradientShadeCase {
  std::string name;
  std::function<ShaderRef()> shader;
  float alpha = 1;
  int allowance = 26;  // pixels more than a level from the other road
};

Matrix gradientShadeTurn() { return Matrix::RotateDeg(30, {60, 50}) * Matrix::SkewDeg(10, 0); }

std::vector<GradientShadeCase> gradientShadeCases() {
  const std::vector<Color4f> two = {kGsRed, kGsBlue};
  std::vector<Color4f> many;
  std::vector<float> manyPos;
  for (int i = 0; i < 12; ++i) {
    many.push_back(Color4f{i % 3 == 0 ? 1.f : 0.f, i % 3 == 1 ? 1.f : 0.f, i % 3 == 2 ? 1.f : 0.f, 1 - i / 24.f});
    manyPos.push_back(i / 11.f);
  }
  const Matrix turn = gradientShadeTurn();
  std::vector<GradientShadeCase> cases;
  const TileMode modes[] = {TileMode::Clamp, TileMode::Repeat, TileMode::Mirror, TileMode::Decal};
  const char* modeNames[] = {"pad", "repeat", "reflect", "decal"};
  for (int k = 0; k < 4; ++k) {
    const TileMode m = modes[k];
    const std::string mn = modeNames[k];
    cases.push_back({"linear " + mn, [=] { return Shader::MakeLinearGradient({30, 20}, {90, 70}, two, {}, m); }});
    cases.push_back({"radial " + mn, [=] { return Shader::MakeRadialGradient({60, 50}, 25, two, {}, m); }});
    // The focus inside the outer circle, and two circles side by side (a cone).
    cases.push_back({"focal " + mn, [=] {
                       return Shader::MakeTwoPointConical({50, 45}, 0, {60, 50}, 40, many, manyPos, m);
                     }});
    cases.push_back({"cone " + mn, [=] {
                       return Shader::MakeTwoPointConical({20, 50}, 10, {90, 50}, 25, two, {}, m);
                     }});
    // The focus on the outer circle: the circles touch from inside. Repeated
    // or reflected, the rings crowd without end towards the focus, where
    // neither road's colours mean anything (about 60 pixels).
    const bool endless = m == TileMode::Repeat || m == TileMode::Mirror;
    cases.push_back({"touching " + mn,
                     [=] { return Shader::MakeTwoPointConical({40, 50}, 0, {60, 50}, 20, two, {}, m); }, 1,
                     endless ? 90 : 26});
  }
  cases.push_back({"many stops", [=] { return Shader::MakeLinearGradient({0, 0}, {120, 0}, many, manyPos, TileMode::Clamp); }});
  cases.push_back({"hard stop", [] {
                     return Shader::MakeLinearGradient({10, 0}, {110, 0}, {kGsRed, kGsGreen, kGsBlue, kGsRed},
                                                       {0, 0.4f, 0.4f, 1}, TileMode::Clamp);
                   }});
  // A hard stop at an end: the padded area beyond it shows the outer stop.
  cases.push_back({"hard stop at the start", [] {
                     return Shader::MakeLinearGradient({40, 0}, {100, 0}, {kGsRed, kGsGreen, kGsHalfWhite, kGsBlue},
                                                       {0, 0, 0.9f, 1}, TileMode::Clamp);
                   }});
  cases.push_back({"hard stop at the end", [] {
                     return Shader::MakeRadialGradient({60, 50}, 30, {kGsRed, kGsGreen, kGsBlue}, {0, 1, 1},
                                                       TileMode::Clamp);
                   }});
  cases.push_back({"hard stops repeated", [] {
                     return Shader::MakeRadialGradient({60, 50}, 30, {kGsRed, kGsRed, kGsBlue, kGsBlue},
                                                       {0, 0.5f, 0.5f, 1}, TileMode::Repeat);
                   }});
  cases.push_back({"transparent stops", [] {
                     return Shader::MakeLinearGradient({0, 0}, {0, 100}, {kGsClear, kGsRed, kGsHalfWhite, kGsClear},
                                                       {0, 0.3f, 0.6f, 1}, TileMode::Clamp);
                   }});
  cases.push_back({"local matrix", [=] {
                     return Shader::MakeLinearGradient({20, 50}, {100, 50}, two, {}, TileMode::Mirror, &turn);
                   }});
  cases.push_back({"radial local matrix", [=] {
                     return Shader::MakeRadialGradient({60, 50}, 20, many, manyPos, TileMode::Repeat, &turn);
                   }});
  cases.push_back({"paint alpha", [=] { return Shader::MakeLinearGradient({0, 0}, {120, 100}, two, {}, TileMode::Clamp); },
                   0.4f});
  return cases;
}

// A rectangle, an oval, a concave outline and a stroke, with the gradient,
// under a scale and a sub-pixel shift.
void gradientShadeScene(Canvas* c, const ShaderRef& shader, float alpha) {
  c->save();
  c->translate(3.25, 1.5);
  c->scale(1.5, 1.5);
  Paint p;
  p.setAntiAlias(true);
  p.setShader(shader);
  p.setAlphaf(alpha);
  c->drawRect(Rect::LTRB(2, 2, 60, 45), p);
  c->drawOval(Rect::LTRB(62, 4, 118, 46), p);
  Path star;
  star.moveTo(10, 95);
  star.lineTo(40, 50);
  star.lineTo(70, 95);
  star.lineTo(5, 65);
  star.lineTo(75, 65);
  star.close();
  star.setFillType(FillType::EvenOdd);
  c->drawPath(star, p);
  p.setStyle(PaintStyle::Stroke);
  p.setStrokeWidth(6);
  Path wave;
  wave.moveTo(80, 60);
  wave.cubicTo(95, 40, 105, 110, 118, 70);
  c->drawPath(wave, p);
  c->restore();
}

std::unique_ptr<Surface> gradientShadeDraw(const ShaderRef& shader, float alpha, bool ours) {
  setGradientShading(ours);
  auto s = Surface::MakeRaster(190, 160);
  s->getCanvas()->clear(0xFFFFFFFF);
  gradientShadeScene(s->getCanvas(), shader, alpha);
  setGradientShading(true);
  return s;
}

int gradientShadeChannelDiff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int sh = 0; sh < 32; sh += 8)
    m = std::max(m, std::abs(static_cast<int>((a >> sh) & 0xFF) - static_cast<int>((b >> sh) & 0xFF)));
  return m;
}

bool gradientShadePremultiplied(uint32_t p) {
  const uint32_t a = p >> 24;
  return ((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a;
}

struct GradientShadeDiff {
  int maxDiff = 0, over1 = 0, invalid = 0;
};

GradientShadeDiff gradientShadeCompare(Surface& a, Surface& b) {
  GradientShadeDiff d;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const uint32_t pa = a.getPixel(x, y), pb = b.getPixel(x, y);
      const int k = gradientShadeChannelDiff(pa, pb);
      d.maxDiff = std::max(d.maxDiff, k);
      d.over1 += k > 1;
      d.invalid += !gradientShadePremultiplied(pa);
    }
  return d;
}

int gradientShadePixelsDiffering(Surface& a, Surface& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.getPixel(x, y) != b.getPixel(x, y);
  return n;
}

}  // namespace

// Against the raster library's gradients: within one level nearly everywhere.
// Where they differ more it is at a hard stop or a decal edge that passes
// through a pixel centre (the library steps a 16.16 fixed-point parameter
// along each run of pixels) or where a repeated gradient's colours change by
// most of their range within a pixel.
TEST(GradientShade, ClosesToTheRasterLibrarysGradients) {
  for (const auto& c : gradientShadeCases()) {
    SCOPED_TRACE(c.name);
    const ShaderRef shader = c.shader();
    ASSERT_TRUE(shader);
    ASSERT_TRUE(isShadedGradient(*shader));
    auto ours = gradientShadeDraw(shader, c.alpha, true);
    auto theirs = gradientShadeDraw(shader, c.alpha, false);
    const GradientShadeDiff d = gradientShadeCompare(*ours, *theirs);
    EXPECT_EQ(d.invalid, 0);
    // Pixels of the scene that are more than a level apart: at most 1 in 500
    // (the scene's shapes cover about 13,000 pixels), but for the case's own
    // allowance.
    EXPECT_LE(d.over1, c.allowance) << "max " << d.maxDiff;
    // Something was drawn: the background is white, and the gradients are not.
    EXPECT_GT(gradientShadePixelsDiffering(*ours, *Surface::MakeRaster(190, 160)), 1000);
  }
}

// Degenerate and hostile geometry: as the other road draws it (nothing, or a
// plain colour), never a colour above its alpha.
TEST(GradientShade, DegenerateAndHugeInput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Matrix flat = Matrix::Scale(0, 1);
  const Matrix withNaN{1, 0, nan, 1, 0, 0};
  struct Degenerate {
    const char* name;
    ShaderRef shader;
    Matrix canvas;
  };
  const std::vector<Color4f> two = {kGsRed, kGsBlue};
  const Degenerate cases[] = {
      {"zero length", Shader::MakeLinearGradient({40, 40}, {40, 40}, two, {}, TileMode::Clamp), Matrix()},
      {"zero radius", Shader::MakeRadialGradient({40, 40}, 0, two, {}, TileMode::Repeat), Matrix()},
      {"equal circles", Shader::MakeTwoPointConical({40, 40}, 10, {40, 40}, 10, two, {}, TileMode::Clamp), Matrix()},
      {"flat local matrix", Shader::MakeLinearGradient({0, 0}, {50, 0}, two, {}, TileMode::Clamp, &flat), Matrix()},
      {"NaN local matrix", Shader::MakeLinearGradient({0, 0}, {50, 0}, two, {}, TileMode::Clamp, &withNaN), Matrix()},
      {"NaN canvas matrix", Shader::MakeLinearGradient({0, 0}, {50, 0}, two, {}, TileMode::Clamp), withNaN},
      {"flat canvas matrix", Shader::MakeLinearGradient({0, 0}, {50, 0}, two, {}, TileMode::Clamp), flat},
      {"huge linear", Shader::MakeLinearGradient({-1e12, 0}, {1e12, 1}, two, {}, TileMode::Repeat),
       Matrix::Translate(-3e9, 7e8)},
      {"huge radial", Shader::MakeRadialGradient({1e15, -1e15}, 1e-3, two, {}, TileMode::Mirror), Matrix()},
      {"tiny linear", Shader::MakeLinearGradient({0, 0}, {1e-3, 1e-3}, two, {}, TileMode::Repeat), Matrix()},
      {"huge cone", Shader::MakeTwoPointConical({-1e14, 5}, 1e10, {1e14, 5}, 3e10, two, {}, TileMode::Clamp),
       Matrix::Scale(1e-6, 1e6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.shader);
    std::unique_ptr<Surface> out[2];
    for (int ours = 0; ours < 2; ++ours) {
      setGradientShading(ours != 0);
      out[ours] = Surface::MakeRaster(96, 80);
      Canvas* cv = out[ours]->getCanvas();
      cv->concat(c.canvas);
      Paint p;
      p.setShader(c.shader);
      cv->drawPaint(p);
      cv->drawRect(Rect::LTRB(5, 5, 90, 70), p);
      setGradientShading(true);
    }
    const GradientShadeDiff d = gradientShadeCompare(*out[1], *out[0]);
    EXPECT_EQ(d.invalid, 0);
    // Far from the device, or repeating many times within a pixel, both roads
    // are only checked for valid colours.
    const std::string name = c.name;
    if (name.rfind("huge", 0) == 0 || name.rfind("tiny", 0) == 0) continue;
    EXPECT_LE(d.maxDiff, 1);
  }
}

// The property every split rests on: a pixel's colour depends on its own
// position only, so an area shaded at once, by rows, by bands and by columns
// holds the same pixels.
TEST(GradientShade, AnySplitOfAnAreaShadesTheSamePixels) {
  const Matrix toDevice = Matrix::Translate(-17.3, 4.1) * Matrix::Scale(0.7, 0.9) * Matrix::RotateDeg(12);
  constexpr int kW = 97, kH = 61, kX0 = -13, kY0 = 29;
  for (const auto& c : gradientShadeCases()) {
    SCOPED_TRACE(c.name);
    const ShaderRef shader = c.shader();
    std::vector<uint32_t> whole(kW * kH), split(kW * kH, 0xDEADBEEF);
    ASSERT_TRUE(shadeGradient(*shader, c.alpha, toDevice, kX0, kY0, kW, kH, whole.data(), kW));
    for (int y = 0; y < kH; ++y)  // single rows
      shadeGradient(*shader, c.alpha, toDevice, kX0, kY0 + y, kW, 1, split.data() + y * kW, kW);
    EXPECT_EQ(split, whole);
    for (int x = 0; x < kW; x += 7) {  // columns in bands of rows
      const int w = std::min(7, kW - x);
      for (int y = 0; y < kH; y += 20)
        shadeGradient(*shader, c.alpha, toDevice, kX0 + x, kY0 + y, w, std::min(20, kH - y),
                      split.data() + y * kW + x, kW);
    }
    EXPECT_EQ(split, whole);
  }
}

// Where the processor has AVX2 the loops compiled for it take the shading;
// they must give the baseline loops' pixels bit for bit (no fused
// multiply-add, the same operations in the same order), for every kind and
// tile mode, through the table of many stops and the two-stop segment, over
// runs longer than one batch of the loops with ragged ends, with and without
// a coverage mask, and far from the origin.
TEST(GradientShade, WideLoopsShadeTheBaselinePixels) {
  if (!gradientShadingWideAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
  constexpr int kW = 203, kH = 37;
  std::vector<uint8_t> mask(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) mask[y * kW + x] = uint8_t((x * 7 + y * 3) % 5 == 0 ? 0 : (x + y) % 256);
  const Matrix matrices[] = {
      Matrix::Translate(-17.3, 4.1) * Matrix::Scale(0.7, 0.9) * Matrix::RotateDeg(12),
      Matrix::Scale(2.5, 2.5),
      Matrix::Translate(1e6 + 0.25, -3e5) * Matrix::SkewDeg(20, 5),
  };
  struct Restore {
    ~Restore() { setGradientShadingWide(true); }
  } restore;
  for (const auto& c : gradientShadeCases())
    for (const Matrix& m : matrices)
      for (const bool masked : {false, true}) {
        SCOPED_TRACE(c.name + (masked ? " masked" : ""));
        const ShaderRef shader = c.shader();
        const int x0 = m.e > 1e5 ? -1000000 : -11, y0 = m.e > 1e5 ? 300000 : 7;
        std::vector<uint32_t> base(kW * kH, 0xDEADBEEF), wide(kW * kH, 0xFEEDFACE);
        const uint8_t* cov = masked ? mask.data() : nullptr;
        setGradientShadingWide(false);
        ASSERT_TRUE(shadeGradient(*shader, c.alpha, m, x0, y0, kW, kH, base.data(), kW, cov, kW));
        setGradientShadingWide(true);
        ASSERT_TRUE(shadeGradient(*shader, c.alpha, m, x0, y0, kW, kH, wide.data(), kW, cov, kW));
        EXPECT_EQ(wide, base);
      }
}

namespace {

// Rectangles at fractional positions, and a paint under a clip: geometry whose
// coverage the rasteriser gives alike in any tile.
void gradientShadeRectScene(Canvas* c, const ShaderRef& shader, float alpha, int k) {
  Paint p;
  p.setAntiAlias(true);
  p.setShader(shader);
  p.setAlphaf(alpha * 0.7f);
  c->drawRect(Rect::LTRB(3.3 + k, 2.6 + k, 120.2 - k, 90.7 - 2 * k), p);
  c->save();
  c->clipRect(Rect::LTRB(60.5 + k, 40.25, 150 - k, 130 - 3 * k));
  c->drawPaint(p);
  c->restore();
}

PictureRef gradientShadePicture(const std::function<void(Canvas*, const ShaderRef&, float, int)>& scene,
                                bool solid) {
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::WH(190, 160));
  int k = 0;
  for (const auto& c : gradientShadeCases()) {
    // Solid stand-ins: translucent colours, one per case.
    const ShaderRef s = solid ? Shader::MakeColor(Color4f{k % 3 / 2.f, k % 5 / 4.f, k % 7 / 6.f, 0.6f}) : c.shader();
    scene(rc, s, c.alpha, k++);
  }
  return rec.finishRecordingAsPicture();
}

// The pixels where a replay in tiles of the given size, each tile on a canvas
// of its own shifted to the tile's corner and drawn on one of four threads (as
// the canvas view's tile cache draws), differs from one direct replay.
int gradientShadeTilesDiffering(const PictureRef& pic, int tile) {
  const Matrix view = Matrix::Translate(-7.75, 3.5) * Matrix::Scale(1.25, 1.25);
  Matrix inv;
  if (!view.invert(&inv)) return -1;
  auto direct = Surface::MakeRaster(190, 160);
  direct->getCanvas()->clear(0xFFFFFFFF);
  direct->getCanvas()->concat(view);
  pic->playback(direct->getCanvas());
  std::vector<std::pair<int, int>> corners;
  for (int ty = 0; ty < 160; ty += tile)
    for (int tx = 0; tx < 190; tx += tile) corners.emplace_back(tx, ty);
  std::vector<std::unique_ptr<Surface>> tiles(corners.size());
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      for (size_t i = k; i < corners.size(); i += 4) {
        const auto [tx, ty] = corners[i];
        const int w = std::min(tile, 190 - tx), h = std::min(tile, 160 - ty);
        tiles[i] = Surface::MakeRaster(w, h);
        Canvas* c = tiles[i]->getCanvas();
        c->clear(0xFFFFFFFF);
        c->translate(-tx, -ty);
        c->concat(view);
        pic->playback(c, inv.mapRect(Rect::XYWH(tx, ty, w, h)));
      }
    });
  for (auto& t : threads) t.join();
  int differing = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const auto [tx, ty] = corners[i];
    for (int y = 0; y < tiles[i]->height(); ++y)
      for (int x = 0; x < tiles[i]->width(); ++x)
        differing += tiles[i]->getPixel(x, y) != direct->getPixel(tx + x, ty + y);
  }
  return differing;
}

}  // namespace

// A recording replayed in tiles of any size equals one direct replay pixel
// for pixel where the geometry's coverage does not depend on the tile. The
// raster library's own gradients step their parameter from each run's first
// pixel, so there they differ.
TEST(GradientShade, TilesOfAnySizeEqualOneDirectReplay) {
  const PictureRef rects = gradientShadePicture(gradientShadeRectScene, false);
  for (int tile : {1, 13, 64, 100}) {
    SCOPED_TRACE(tile);
    EXPECT_EQ(gradientShadeTilesDiffering(rects, tile), 0);
  }
  setGradientShading(false);
  const int theirs = gradientShadeTilesDiffering(rects, 13);
  setGradientShading(true);
  EXPECT_GT(theirs, 100);
}

// Curved and stroked shapes: the rasteriser's coverage of an edge pixel varies
// a little with the tile, for solid colours too. Gradients add nothing to it:
// no more pixels differ than when the same shapes are filled with solid
// colours.
TEST(GradientShade, TilesDifferOnlyWhereTheGeometryDoes) {
  const auto scene = [](Canvas* c, const ShaderRef& s, float alpha, int) { gradientShadeScene(c, s, alpha); };
  const PictureRef shaded = gradientShadePicture(scene, false);
  const PictureRef solid = gradientShadePicture(scene, true);
  for (int tile : {13, 64, 100}) {
    SCOPED_TRACE(tile);
    const int geometry = gradientShadeTilesDiffering(solid, tile);
    EXPECT_LE(gradientShadeTilesDiffering(shaded, tile), geometry + geometry / 4 + 4);
  }
}

// Blend modes on each road, under a scale and a shift: through the coverage
// mask (multiply, screen) and blended on pixels (source and destination-in,
// which act outside the shape too, and hue), with a colour filter too: the
// shaded pixels are the source on every one, in place and close to the
// raster library's gradients.
TEST(GradientShade, EveryBlendRoadTakesTheShadedPixels) {
  const BlendMode modes[] = {BlendMode::Multiply, BlendMode::Screen, BlendMode::Src, BlendMode::DstIn,
                             BlendMode::Hue};
  const ShaderRef shader = Shader::MakeTwoPointConical({50, 45}, 0, {60, 50}, 40, {kGsRed, kGsHalfWhite, kGsBlue},
                                                       {}, TileMode::Mirror);
  for (BlendMode mode : modes) {
    for (bool filtered : {false, true}) {
      SCOPED_TRACE(static_cast<int>(mode) * 2 + filtered);
      std::unique_ptr<Surface> out[2];
      for (int ours = 0; ours < 2; ++ours) {
        setGradientShading(ours != 0);
        out[ours] = Surface::MakeRaster(120, 100);
        Canvas* c = out[ours]->getCanvas();
        c->clear(0xFF60A040);
        c->drawRect(Rect::LTRB(0, 0, 60, 100), Paint(0x80202080));
        Paint p;
        p.setAntiAlias(true);
        p.setShader(shader);
        p.setBlendMode(mode);
        if (filtered) p.setColorFilter(ColorFilter::MakeLinearToSRGBGamma());
        c->translate(12.5, 6.25);
        c->scale(0.8, 0.85);
        c->drawOval(Rect::LTRB(10, 8, 110, 90), p);
        setGradientShading(true);
      }
      const GradientShadeDiff d = gradientShadeCompare(*out[1], *out[0]);
      EXPECT_EQ(d.invalid, 0);
      // Hue takes the source's hue, which a level's difference turns far
      // round where a colour is nearly grey: at most 1% of the oval there.
      EXPECT_LE(d.over1, mode == BlendMode::Hue ? 65 : 20) << "max " << d.maxDiff;
    }
  }
}

// A fill whose box reaches the target while its shape does not draws
// nothing there, and one whose edge passes within a pixel of the target's
// corner draws that pixel: triangles x + y >= c beside the corner (16, 16)
// of a 16 x 16 target (the box of each covers all of it), in both turns.
TEST(GradientShade, AFillBesideTheTargetDrawsOnlyWhatReachesIt) {
  struct Beside {
    const char* name;
    double c;
    bool reaches;
  };
  const std::vector<Beside> cases = {
      {"far beyond", 40, false},
      {"beyond the corner by a pixel and a half", 34.5, false},
      {"over a corner of the last pixel", 31.6, true},
      {"over the corner", 28, true},
  };
  const ShaderRef shader = Shader::MakeLinearGradient({0, 0}, {60, 60}, {kGsRed, kGsBlue}, {}, TileMode::Clamp);
  for (const Beside& k : cases)
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (reversed ? ", reversed" : ""));
      const Point a{k.c - 60, 60}, b{60, k.c - 60}, d{60, 60};
      Path path;
      path.moveTo(a).lineTo(reversed ? d : b).lineTo(reversed ? b : d).close();
      auto s = Surface::MakeRaster(16, 16);
      Paint p;
      p.setAntiAlias(true);
      p.setShader(shader);
      s->getCanvas()->drawPath(path, p);
      int drawn = 0;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) drawn += s->getPixel(x, y) != 0;
      EXPECT_EQ(drawn > 0, k.reaches) << drawn;
      if (k.reaches) {
        EXPECT_NE(s->getPixel(15, 15) >> 24, 0u);
      }
    }
}
