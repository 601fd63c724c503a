// Gradients, image, picture and mesh shaders.
#include <gtest/gtest.h>

#include <functional>

#include "gfx/canvas.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "golden.h"

using namespace gfx;

namespace {

const Color4f kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kGreen{0, 1, 0, 1};
const Color4f kHalfGreen{0, 1, 0, 0.5f};

std::unique_ptr<Surface> fillWith(const ShaderRef& shader, int w = 32, int h = 32, float alpha = 1) {
  auto s = Surface::MakeRaster(w, h);
  Paint p;
  p.setShader(shader);
  p.setAlphaf(alpha);
  s->getCanvas()->drawPaint(p);
  return s;
}

int ch(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// A 20 x 20 tile: a square of colour side units wide in a corner, blue in
// the rest of the diagonal.
PictureRef squares(Color colour, double side) {
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::WH(20, 20));
  Paint p(colour);
  p.setAntiAlias(true);
  rc->drawRect(Rect::WH(side, side), p);
  rc->drawRect(Rect::LTRB(side, side, 20, 20), Paint(kColorBlue));
  return rec.finishRecordingAsPicture();
}

// The pixels of a and b that differ.
int differing(Surface& a, Surface& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.getPixel(x, y) != b.getPixel(x, y);
  return n;
}

}  // namespace

TEST(Gradient, LinearTileModesGolden) {
  auto s = Surface::MakeRaster(64, 64);
  Canvas* c = s->getCanvas();
  TileMode modes[] = {TileMode::Clamp, TileMode::Repeat, TileMode::Mirror, TileMode::Decal};
  for (int i = 0; i < 4; ++i) {
    Paint p;
    p.setShader(Shader::MakeLinearGradient({16, 0}, {48, 0}, {kRed, kHalfGreen, kBlue}, {0, 0.3f, 1}, modes[i]));
    c->drawRect(Rect::XYWH(0, i * 16, 64, 16), p);
  }
  EXPECT_TRUE(gfxtest::matchesGolden(*s, "gradient_linear_tiles"));
  // Clamp: flat ends; decal: transparent outside [16, 48].
  EXPECT_EQ(s->getPixel(2, 8), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(62, 8), 0xFF0000FFu);
  EXPECT_EQ(s->getPixel(2, 56), 0u);
  EXPECT_EQ(s->getPixel(62, 56), 0u);
  // Repeat: x = 50 is 2 px into the second period, like x = 18; mirror: like x = 46.
  EXPECT_LE(gfxtest::channelDiff(s->getPixel(50, 24), s->getPixel(18, 24)), 1);
  EXPECT_LE(gfxtest::channelDiff(s->getPixel(50, 40), s->getPixel(45, 40)), 1);
}

TEST(Gradient, InterpolatesUnpremultipliedColours) {
  // Opaque red to transparent blue: halfway is purple at half alpha, not dark red.
  auto s = fillWith(Shader::MakeLinearGradient({0, 0}, {32, 0}, {kRed, Color4f{0, 0, 1, 0}}, {}, TileMode::Clamp));
  uint32_t mid = s->getPixel(16, 0);  // t = 16.5 / 32
  EXPECT_NEAR(ch(mid, 24), 124, 3);
  EXPECT_NEAR(ch(mid, 16), 60, 3);
  EXPECT_NEAR(ch(mid, 0), 64, 3);
}

TEST(Gradient, RadialConicalAndSweepGoldens) {
  auto radial = fillWith(Shader::MakeRadialGradient({16, 16}, 12, {kRed, kHalfGreen, kBlue}, {}, TileMode::Clamp));
  EXPECT_TRUE(gfxtest::matchesGolden(*radial, "gradient_radial"));
  EXPECT_EQ(radial->getPixel(0, 0), 0xFF0000FFu);  // beyond the radius: last stop
  EXPECT_NEAR(ch(radial->getPixel(16, 16), 16), 212, 6);  // t = 0.06: mostly red, a little green

  auto conical = fillWith(
      Shader::MakeTwoPointConical({10, 12}, 2, {16, 16}, 14, {kRed, kHalfGreen, kBlue}, {}, TileMode::Repeat));
  EXPECT_TRUE(gfxtest::matchesGolden(*conical, "gradient_conical"));

  auto sweep = fillWith(Shader::MakeSweepGradient({16, 16}, 0, 360, {kRed, kBlue, kRed}, {}, TileMode::Clamp));
  EXPECT_TRUE(gfxtest::matchesGolden(*sweep, "gradient_sweep"));
  // Angle 180 (left of centre) is blue; angle 90 (below, y down) is halfway.
  EXPECT_LE(gfxtest::channelDiff(sweep->getPixel(1, 16), 0xFF0000FF), 8);
  uint32_t below = sweep->getPixel(16, 30);
  EXPECT_NEAR(ch(below, 16), 128, 8);
  EXPECT_NEAR(ch(below, 0), 128, 8);

  // A partial sweep, repeated.
  auto partial =
      fillWith(Shader::MakeSweepGradient({16, 16}, 45, 135, {kRed, kHalfGreen, kBlue}, {}, TileMode::Mirror));
  EXPECT_TRUE(gfxtest::matchesGolden(*partial, "gradient_sweep_mirror"));
}

TEST(Gradient, DegenerateAndInvalidInput) {
  EXPECT_EQ(Shader::MakeLinearGradient({0, 0}, {1, 0}, {}, {}, TileMode::Clamp), nullptr);
  auto one = Shader::MakeLinearGradient({0, 0}, {1, 0}, {kGreen}, {}, TileMode::Clamp);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->kind(), Shader::Kind::Color);
  // Coincident end points: clamp shows the last colour, repeat the average.
  auto same = Shader::MakeLinearGradient({5, 5}, {5, 5}, {kRed, kBlue}, {}, TileMode::Clamp);
  ASSERT_EQ(same->kind(), Shader::Kind::Color);
  EXPECT_EQ(same->colors()[0], kBlue);
  auto avg = Shader::MakeRadialGradient({5, 5}, 0, {kRed, kBlue}, {}, TileMode::Repeat);
  EXPECT_NEAR(avg->colors()[0].r, 0.5f, 1e-6);
  EXPECT_EQ(Shader::MakeRadialGradient({0, 0}, -1, {kRed, kBlue}, {}, TileMode::Clamp), nullptr);
  EXPECT_EQ(Shader::MakeLinearGradient({0, NAN}, {1, 0}, {kRed, kBlue}, {}, TileMode::Clamp), nullptr);
  // Positions are clamped and made non-decreasing, with end stops added.
  auto g = Shader::MakeLinearGradient({0, 0}, {1, 0}, {kRed, kGreen, kBlue}, {0.2f, 0.1f, 2.f}, TileMode::Clamp);
  std::vector<float> want = {0, 0.2f, 0.2f, 1};
  EXPECT_EQ(g->positions(), want);
  EXPECT_EQ(g->gradientColorAt(0.1f), kRed);
}

TEST(Gradient, LocalMatrixAndPaintAlpha) {
  Matrix rot = Matrix::RotateDeg(90, {16, 16});
  auto s = fillWith(Shader::MakeLinearGradient({0, 16}, {32, 16}, {kRed, kBlue}, {}, TileMode::Clamp, &rot), 32, 32,
                    0.5f);
  // Rotated: the ramp runs down the y axis; paint alpha halves it.
  uint32_t top = s->getPixel(16, 0), bottom = s->getPixel(16, 31);
  EXPECT_NEAR(ch(top, 24), 128, 1);
  EXPECT_GT(ch(top, 16), ch(top, 0));
  EXPECT_GT(ch(bottom, 0), ch(bottom, 16));
  EXPECT_LE(gfxtest::channelDiff(s->getPixel(0, 5), s->getPixel(31, 5)), 1);
}

TEST(ImageShader, TileModesAndSampling) {
  // 2x2 checker: red, green / blue, white.
  auto img = Image::MakeRaster(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
  auto rep = fillWith(Shader::MakeImage(img, TileMode::Repeat, TileMode::Repeat, SamplingOptions()), 8, 8);
  EXPECT_EQ(rep->getPixel(4, 4), 0xFFFF0000u);
  EXPECT_EQ(rep->getPixel(4, 5), 0xFF0000FFu);
  EXPECT_EQ(rep->getPixel(5, 6), 0xFF00FF00u);
  EXPECT_EQ(rep->getPixel(7, 7), 0xFFFFFFFFu);
  auto mir = fillWith(Shader::MakeImage(img, TileMode::Mirror, TileMode::Mirror, SamplingOptions()), 8, 8);
  EXPECT_EQ(mir->getPixel(2, 0), 0xFF00FF00u);  // mirrored column
  EXPECT_EQ(mir->getPixel(3, 0), 0xFFFF0000u);
  // Different modes per axis: repeat across, decal down.
  auto mixed = fillWith(Shader::MakeImage(img, TileMode::Repeat, TileMode::Decal, SamplingOptions()), 8, 8);
  EXPECT_EQ(mixed->getPixel(6, 1), 0xFF0000FFu);
  EXPECT_EQ(mixed->getPixel(6, 3), 0u);
  // Linear sampling blends neighbours when scaled up.
  Matrix up = Matrix::Scale(8, 8);
  auto lin = fillWith(
      Shader::MakeImage(img, TileMode::Clamp, TileMode::Clamp, SamplingOptions(FilterMode::Linear), &up), 16, 16);
  uint32_t between = lin->getPixel(7, 2);  // between red and green
  EXPECT_GT(ch(between, 16), 40);
  EXPECT_GT(ch(between, 8), 40);
  EXPECT_EQ(lin->getPixel(0, 0), 0xFFFF0000u);
}

TEST(PictureShader, RepeatsTheRecordedTile) {
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::WH(4, 4));
  rc->drawRect(Rect::WH(2, 2), Paint(kColorRed));
  auto pic = rec.finishRecordingAsPicture();
  auto s = fillWith(Shader::MakePicture(pic, TileMode::Repeat, TileMode::Repeat, FilterMode::Nearest), 12, 12);
  EXPECT_EQ(s->getPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(9, 1), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(2, 2), 0u);
  EXPECT_EQ(s->getPixel(7, 6), 0u);
  // Under a scale the tile is rendered at the drawn resolution.
  auto big = Surface::MakeRaster(16, 16);
  big->getCanvas()->scale(4, 4);
  Paint p;
  p.setShader(Shader::MakePicture(pic, TileMode::Repeat, TileMode::Repeat, FilterMode::Nearest));
  big->getCanvas()->drawPaint(p);
  EXPECT_EQ(big->getPixel(7, 7), 0xFFFF0000u);
  EXPECT_EQ(big->getPixel(8, 8), 0u);
}

TEST(PictureShader, NestedTilesAreRenderedOncePerCanvasAndResolution) {
  // c fills twice with b's tiles, b twice with a's: a canvas drawing c twice
  // renders each tile once (fourteen times when each replay rendered the
  // tiles inside again), and once more each at a new resolution.
  auto fillingWith = [](const PictureRef& inner) {
    PictureRecorder rec;
    Canvas* rc = rec.beginRecording(Rect::WH(8, 8));
    Paint p;
    if (inner)
      p.setShader(Shader::MakePicture(inner, TileMode::Repeat, TileMode::Repeat, FilterMode::Nearest));
    else
      p.setColor(kColorRed);
    rc->drawRect(Rect::WH(4, 4), p);
    rc->drawRect(Rect::LTRB(4, 4, 8, 8), p);
    return rec.finishRecordingAsPicture();
  };
  const PictureRef c = fillingWith(fillingWith(fillingWith(nullptr)));
  const ShaderRef shader = Shader::MakePicture(c, TileMode::Repeat, TileMode::Repeat, FilterMode::Nearest);
  auto s = Surface::MakeRaster(16, 16);
  Paint p;
  p.setShader(shader);
  const uint64_t before = pictureTileRasterCount();
  s->getCanvas()->drawPaint(p);
  s->getCanvas()->drawRect(Rect::WH(8, 8), p);
  EXPECT_EQ(pictureTileRasterCount() - before, 3u);
  s->getCanvas()->clear(kColorTransparent);
  s->getCanvas()->scale(2, 2);
  s->getCanvas()->drawPaint(p);
  EXPECT_EQ(pictureTileRasterCount() - before, 6u);
  // Every level fills the two squares on the diagonal of its tile, so the
  // innermost red lands there (c's tile spans the canvas at scale 2).
  EXPECT_EQ(s->getPixel(1, 1), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(12, 12), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(12, 4), 0u);
}

TEST(PictureShader, ATileDrawnAgainIsThatOfItsPictureTileAndResolution) {
  // A tile drawn after another on the same canvas gives the pixels it gives
  // drawn alone.
  const PictureRef red = squares(kColorRed, 10);
  const Rect half = Rect::WH(10, 20);
  const Matrix fine = Matrix::Scale(2.25 / 20, 2.25 / 20), coarse = Matrix::Scale(0.5, 0.5);
  auto make = [](const PictureRef& pic, TileMode mode, const Matrix& local, const Rect* tile = nullptr) {
    return Shader::MakePicture(pic, mode, mode, FilterMode::Linear, &local, tile);
  };
  const struct Case {
    const char* name;
    std::function<ShaderRef()> first, second;
  } cases[] = {
      {"another resolution", [&] { return make(red, TileMode::Repeat, coarse); },
       [&] { return make(red, TileMode::Repeat, Matrix::Scale(1.5, 1.5)); }},
      {"another tile", [&] { return make(red, TileMode::Repeat, coarse); },
       [&] { return make(red, TileMode::Repeat, coarse, &half); }},
      {"another tile mode", [&] { return make(red, TileMode::Decal, fine); },
       [&] { return make(red, TileMode::Repeat, fine); }},
      {"another picture", [&] { return make(red, TileMode::Repeat, coarse); },
       [&] { return make(squares(kColorGreen, 6), TileMode::Repeat, coarse); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto alone = fillWith(c.second(), 40, 40);
    auto s = Surface::MakeRaster(40, 40);
    {
      Paint p;
      p.setShader(c.first());
      s->getCanvas()->drawPaint(p);
    }
    s->getCanvas()->clear(kColorTransparent);
    Paint p;
    p.setShader(c.second());
    s->getCanvas()->drawPaint(p);
    EXPECT_EQ(differing(*s, *alone), 0);
  }
}

TEST(PictureShader, APictureMadeWhereADeadOneLayIsRenderedAnew) {
  const Matrix local = Matrix::Scale(0.5, 0.5);
  auto s = Surface::MakeRaster(40, 40);
  const Picture* dead = nullptr;
  {
    const PictureRef green = squares(kColorGreen, 10);
    dead = green.get();
    Paint p;
    p.setShader(Shader::MakePicture(green, TileMode::Repeat, TileMode::Repeat, FilterMode::Linear, &local));
    s->getCanvas()->drawPaint(p);
  }
  PictureRef red;
  for (int i = 0; i < 64 && red.get() != dead; ++i) {
    red.reset();
    red = squares(kColorRed, 4);
  }
  if (red.get() != dead) GTEST_SKIP() << "no new picture was made where the dead one lay";
  const ShaderRef shader = Shader::MakePicture(red, TileMode::Repeat, TileMode::Repeat, FilterMode::Linear, &local);
  auto alone = fillWith(shader, 40, 40);
  s->getCanvas()->clear(kColorTransparent);
  Paint p;
  p.setShader(shader);
  s->getCanvas()->drawPaint(p);
  EXPECT_EQ(differing(*s, *alone), 0);
}

TEST(Mesh, PatchCornerColoursAndGolden) {
  auto s = Surface::MakeRaster(32, 32);
  Point cubics[12] = {{2, 2},   {12, 0},  {20, 4},  {30, 2},  {32, 12}, {28, 20},
                      {30, 30}, {20, 28}, {12, 32}, {2, 30},  {4, 20},  {0, 12}};
  Color colors[4] = {kColorRed, kColorGreen, kColorBlue, kColorWhite};
  Paint p;
  s->getCanvas()->drawPatch(cubics, colors, p);
  EXPECT_TRUE(gfxtest::matchesGolden(*s, "patch"));
  EXPECT_LE(gfxtest::channelDiff(s->getPixel(3, 3), 0xFFFF0000), 40);
  EXPECT_LE(gfxtest::channelDiff(s->getPixel(28, 3), 0xFF00FF00), 40);
  EXPECT_LE(gfxtest::channelDiff(s->getPixel(28, 28), 0xFF0000FF), 40);
  EXPECT_LE(gfxtest::channelDiff(s->getPixel(3, 28), 0xFFFFFFFF), 40);
  EXPECT_EQ(s->getPixel(0, 0), 0u);
  // The same patch as a mesh shader filling a rectangle: nothing outside the patch.
  CoonsPatch patch;
  std::copy(cubics, cubics + 12, patch.cubics.begin());
  patch.colors = {kRed, kGreen, kBlue, Color4f{1, 1, 1, 1}};
  auto m = fillWith(Shader::MakeCoonsMesh({patch}));
  EXPECT_LE(gfxtest::channelDiff(m->getPixel(16, 16), s->getPixel(16, 16)), 2);
  EXPECT_EQ(m->getPixel(0, 0), 0u);
}

TEST(PictureShader, AxesTileIndependently) {
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::WH(4, 4));
  rc->drawRect(Rect::WH(2, 2), Paint(kColorRed));
  auto pic = rec.finishRecordingAsPicture();
  // Repeat across, decal down: one row of tiles only.
  auto s = fillWith(Shader::MakePicture(pic, TileMode::Repeat, TileMode::Decal, FilterMode::Nearest), 12, 12);
  EXPECT_EQ(s->getPixel(1, 1), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(9, 1), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(9, 3), 0u);
  EXPECT_EQ(s->getPixel(1, 5), 0u);
  EXPECT_EQ(s->getPixel(9, 9), 0u);
}

TEST(PictureShader, TilesOfAFewPixelsKeepTheirInk) {
  // Squares covering half of a tile repeated every 1.8 to 3.6 pixels (a
  // whole number of tiles in the area): the tile's edges lie inside pixels,
  // and the area still gets half its ink, a quarter of it red (drawn at its
  // own size the tile lost a fifth to a quarter of it).
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::WH(20, 20));
  Paint red(kColorRed), blue(kColorBlue);
  red.setAntiAlias(true);
  blue.setAntiAlias(true);
  rc->drawRect(Rect::WH(10, 10), red);
  rc->drawRect(Rect::LTRB(10, 10, 20, 20), blue);
  auto pic = rec.finishRecordingAsPicture();
  Rect tile = Rect::WH(20, 20);
  for (double period : {1.8, 2.25, 3.6}) {
    SCOPED_TRACE(period);
    const Matrix local = Matrix::Scale(period / 20, period / 20);
    auto s = fillWith(Shader::MakePicture(pic, TileMode::Repeat, TileMode::Repeat, FilterMode::Linear, &local, &tile),
                      90, 90);
    double alpha = 0, red = 0;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 90; ++x) {
        alpha += ch(s->getPixel(x, y), 24);
        red += ch(s->getPixel(x, y), 16);
      }
    EXPECT_NEAR(alpha / (90 * 90 * 255.0), 0.5, 0.02);
    EXPECT_NEAR(red / (90 * 90 * 255.0), 0.25, 0.02);
  }
}
