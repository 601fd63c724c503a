// Clips (intersect, difference, anti-aliased, inverse) and layers (alpha, bounds,
// blend, colour filters).
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/canvas.h"
#include "gfx/picture.h"
#include "gfx/shader.h"
#include "gfx/surface.h"
#include "golden.h"

using namespace gfx;

namespace {

Path star() {  // five-point star: its centre has winding 2, even-odd 0
  Path p;
  p.moveTo(16, 2).lineTo(24.2, 27.3).lineTo(2.7, 11.7).lineTo(29.3, 11.7).lineTo(7.8, 27.3).close();
  return p;
}

}  // namespace

TEST(Clip, DifferenceRectAndPaths) {
  auto s = Surface::MakeRaster(32, 32);
  Canvas* c = s->getCanvas();
  c->save();
  c->clipRect(Rect::LTRB(8, 8, 24, 24), ClipOp::Difference, false);
  c->drawPaint(Paint(kColorRed));
  c->restore();
  EXPECT_EQ(s->getPixel(4, 4), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(16, 16), 0u);
  EXPECT_EQ(s->getPixel(23, 23), 0u);
  EXPECT_EQ(s->getPixel(24, 24), 0xFFFF0000u);

  // Winding star: the whole star (centre included) is excluded.
  c->clear(0);
  c->save();
  c->clipPath(star(), ClipOp::Difference, true);
  c->drawPaint(Paint(kColorBlue));
  c->restore();
  EXPECT_EQ(s->getPixel(16, 16), 0u);
  EXPECT_EQ(s->getPixel(1, 30), 0xFF0000FFu);
  EXPECT_TRUE(gfxtest::matchesGolden(*s, "clip_difference_star"));

  // Even-odd star: the centre stays drawable.
  Path eo = star();
  eo.setFillType(FillType::EvenOdd);
  c->clear(0);
  c->save();
  c->clipPath(eo, ClipOp::Difference, true);
  c->drawPaint(Paint(kColorBlue));
  c->restore();
  EXPECT_EQ(s->getPixel(16, 16), 0xFF0000FFu);
  EXPECT_EQ(s->getPixel(16, 5), 0u);

  // Inverse fill intersect equals difference.
  Path inv = star();
  inv.setFillType(FillType::InverseWinding);
  c->clear(0);
  c->save();
  c->clipPath(inv, ClipOp::Intersect, true);
  c->drawPaint(Paint(kColorBlue));
  c->restore();
  EXPECT_EQ(s->getPixel(16, 16), 0u);
  EXPECT_EQ(s->getPixel(1, 30), 0xFF0000FFu);
}

TEST(Clip, WindingDifferenceAtTheOutermostLevelIsVisibleInPixels) {
  auto s = Surface::MakeRaster(32, 32);
  Canvas* c = s->getCanvas();
  c->clipPath(star(), ClipOp::Difference, false);
  c->drawPaint(Paint(kColorGreen));
  EXPECT_EQ(s->getPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(s->getPixel(16, 16), 0u);
  // Drawing after the read stays clipped.
  c->drawPaint(Paint(kColorRed));
  EXPECT_EQ(s->getPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(16, 16), 0u);
}

TEST(Clip, AntiAliasedEdgesAndRestore) {
  auto s = Surface::MakeRaster(16, 16);
  Canvas* c = s->getCanvas();
  c->save();
  c->clipRect(Rect::LTRB(0, 0, 8.5, 16), ClipOp::Intersect, true);
  c->drawPaint(Paint(kColorBlack));
  c->restore();
  EXPECT_EQ(s->getPixel(7, 0), 0xFF000000u);
  EXPECT_NEAR(static_cast<int>(s->getPixel(8, 0) >> 24), 128, 3);
  EXPECT_EQ(s->getPixel(9, 0), 0u);
  c->clipRect(Rect::LTRB(0, 0, 8.5, 16), ClipOp::Intersect, false);  // snapped
  c->drawPaint(Paint(kColorWhite));
  EXPECT_EQ(s->getPixel(8, 0) >> 24, 0xFFu);
}

TEST(Clip, HugeRectsUnderATurnStayWithinCairosRange) {
  // A rectangle reaching 1e16 device pixels, turned: Cairo's fixed point
  // cannot hold its corners, and a layer composited with an unbounded mode
  // through such a clip crashed inside Cairo. Cut to a window around the
  // device, the clip keeps what it covers there.
  for (ClipOp op : {ClipOp::Intersect, ClipOp::Difference}) {
    SCOPED_TRACE(static_cast<int>(op));
    auto s = Surface::MakeRaster(48, 48);
    Canvas* c = s->getCanvas();
    c->concat(Matrix::RotateDeg(10));
    c->clipRect(Rect::LTRB(-5, -5, 3e16, 3e16), op, true);
    c->saveLayer(nullptr, nullptr);
    c->drawPaint(Paint(kColorGreen));
    Paint mask;
    mask.setBlendMode(BlendMode::DstIn);
    c->saveLayer(nullptr, &mask);
    c->drawPaint(Paint(kColorWhite));
    c->restore();
    c->restore();
    // Inside the turned rectangle, and outside it (above its turned top edge).
    const bool inside = op == ClipOp::Intersect;
    EXPECT_EQ(s->getPixel(30, 30), inside ? 0xFF00FF00u : 0u);
    EXPECT_EQ(s->getPixel(46, 0), inside ? 0u : 0xFF00FF00u);
  }
}

TEST(Layer, AlphaCompositesOnce) {
  auto s = Surface::MakeRaster(16, 16);
  Canvas* c = s->getCanvas();
  c->saveLayerAlphaf(nullptr, 0.5);
  c->drawRect(Rect::LTRB(0, 0, 10, 10), Paint(kColorRed));
  c->drawRect(Rect::LTRB(5, 5, 15, 15), Paint(kColorRed));
  c->restore();
  // The overlap is as translucent as the rest: the layer was blended once.
  EXPECT_EQ(s->getPixel(2, 2), s->getPixel(7, 7));
  EXPECT_NEAR(static_cast<int>(s->getPixel(7, 7) >> 24), 128, 1);
}

TEST(Layer, BoundsLimitTheLayer) {
  auto s = Surface::MakeRaster(16, 16);
  Canvas* c = s->getCanvas();
  Rect b = Rect::LTRB(4, 4, 12, 12);
  c->saveLayer(&b, nullptr);
  c->drawPaint(Paint(kColorBlue));
  c->restore();
  EXPECT_EQ(s->getPixel(3, 3), 0u);
  EXPECT_EQ(s->getPixel(4, 4), 0xFF0000FFu);
  EXPECT_EQ(s->getPixel(12, 12), 0u);
}

TEST(Layer, TightBoundsUnderATurnedMatrixLeaveTheEdgesAsTheyAre) {
  // A turned rectangle drawn in a half-transparent layer whose bounds are
  // exactly its own: the bounds drop nothing, so the anti-aliased edge
  // pixels match those of the same layer without bounds.
  auto draw = [](const Rect* bounds) {
    auto s = Surface::MakeRaster(40, 40);
    Canvas* c = s->getCanvas();
    c->rotate(15, 20, 20);
    c->saveLayerAlphaf(bounds, 0.6);
    Paint red(kColorRed);
    red.setAntiAlias(true);
    c->drawRect(Rect::LTRB(8.5, 10.5, 31.5, 29.5), red);
    c->restore();
    return s;
  };
  const Rect tight = Rect::LTRB(8.5, 10.5, 31.5, 29.5);
  auto bounded = draw(&tight), free = draw(nullptr);
  int differing = 0, edges = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const uint32_t a = free->getPixel(x, y) >> 24;
      edges += a != 0 && a != free->getPixel(20, 20) >> 24;
      differing += bounded->getPixel(x, y) != free->getPixel(x, y);
    }
  EXPECT_GT(edges, 40);  // the edges are anti-aliased
  EXPECT_EQ(differing, 0);
}

TEST(Layer, KnockoutPassesReplaceEarlierChildren) {
  // A knockout group: each child first erases (dst-out) then adds (plus).
  auto s = Surface::MakeRaster(16, 16);
  Canvas* c = s->getCanvas();
  c->saveLayer(nullptr, nullptr);
  auto child = [&](const Rect& r, Color col, double opacity) {
    Paint erase;
    erase.setBlendMode(BlendMode::DstOut);
    c->saveLayer(nullptr, &erase);
    c->drawRect(r, Paint(col));
    c->restore();
    Paint add;
    add.setBlendMode(BlendMode::Plus);
    c->saveLayer(nullptr, &add);
    c->saveLayerAlphaf(nullptr, opacity);
    c->drawRect(r, Paint(col));
    c->restore();
    c->restore();
  };
  child(Rect::LTRB(0, 0, 10, 10), kColorRed, 1);
  child(Rect::LTRB(5, 5, 15, 15), kColorBlue, 0.5);
  c->restore();
  EXPECT_EQ(s->getPixel(2, 2), 0xFFFF0000u);
  uint32_t overlap = s->getPixel(7, 7);  // only the half-transparent blue: no red under it
  EXPECT_EQ((overlap >> 16) & 0xFF, 0u);
  EXPECT_NEAR(static_cast<int>(overlap >> 24), 128, 1);
}

TEST(Layer, BegunAsACopyOfTheBackdropOfTheInnermostLayer) {
  // Blue backdrop; a layer holding red; inside it a layer begun as a copy of
  // the backdrop takes blue (not the red it is drawn over), directly and
  // played back from a recording, with plain saves between; a copy of what
  // lies under it takes red. Without a layer open it starts empty.
  auto draw = [](bool backdrop, bool recorded, bool outer) {
    auto s = Surface::MakeRaster(8, 8);
    Canvas* target = s->getCanvas();
    target->drawPaint(Paint(kColorBlue));
    PictureRecorder r;
    Canvas* c = recorded ? r.beginRecording(Rect::LTRB(0, 0, 8, 8)) : target;
    if (outer) {
      c->saveLayer(nullptr, nullptr);
      c->drawPaint(Paint(kColorRed));
    }
    c->save();
    SaveLayerRec rec;
    rec.initWithBackdrop = backdrop;
    rec.initWithPrevious = !backdrop;
    c->saveLayer(rec);
    c->restoreToCount(1);
    if (recorded) target->drawPicture(r.finishRecordingAsPicture());
    return s->getPixel(4, 4);
  };
  for (const bool recorded : {false, true}) {
    SCOPED_TRACE(recorded ? "recorded" : "direct");
    EXPECT_EQ(draw(true, recorded, true), kColorBlue);
    EXPECT_EQ(draw(false, recorded, true), kColorRed);
    EXPECT_EQ(draw(true, recorded, false), kColorBlue);  // nothing drawn: what lay there
  }
}

TEST(Layer, ColourFilterLuminanceMask) {
  // Masking as the renderer does it: content layer, then the mask content in a
  // dst-in layer whose colour filter turns luminance into alpha.
  float lumToAlpha[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2126f, 0.7152f, 0.0722f, 0, 0};
  struct Case {
    Color mask;
    int alpha;
  } cases[] = {{kColorWhite, 255}, {kColorBlack, 0}, {kColorRed, 54}};
  for (const Case& k : cases) {
    auto s = Surface::MakeRaster(8, 8);
    Canvas* c = s->getCanvas();
    c->saveLayer(nullptr, nullptr);
    c->drawPaint(Paint(kColorGreen));
    Paint maskPaint;
    maskPaint.setBlendMode(BlendMode::DstIn);
    maskPaint.setColorFilter(ColorFilter::MakeMatrix(lumToAlpha));
    c->saveLayer(nullptr, &maskPaint);
    c->drawPaint(Paint(k.mask));
    c->restore();
    c->restore();
    EXPECT_NEAR(static_cast<int>(s->getPixel(3, 3) >> 24), k.alpha, 1) << std::hex << k.mask;
  }
}

TEST(Layer, ModulateLayer) {
  auto s = Surface::MakeRaster(8, 8);
  Canvas* c = s->getCanvas();
  c->clear(0xFF808080);
  Paint lp;
  lp.setBlendMode(BlendMode::Modulate);
  c->saveLayer(nullptr, &lp);
  c->drawRect(Rect::LTRB(0, 0, 4, 8), Paint(0xFFFF8000));
  c->restore();
  EXPECT_EQ(s->getPixel(1, 1), blendPixel(BlendMode::Modulate, 0xFFFF8000, 0xFF808080));
  EXPECT_EQ(s->getPixel(6, 1), 0u);  // modulate with a transparent layer pixel clears
}

TEST(ColorFilterTest, FiltersOnPaints) {
  auto s = Surface::MakeRaster(8, 8);
  Canvas* c = s->getCanvas();
  // Swap red and blue.
  float swap[20] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  Paint p(kColorRed);
  p.setColorFilter(ColorFilter::MakeMatrix(swap));
  c->drawRect(Rect::LTRB(0, 0, 4, 4), p);
  EXPECT_EQ(s->getPixel(1, 1), 0xFF0000FFu);
  // On a gradient shader the filter applies per pixel.
  Paint g;
  g.setShader(Shader::MakeLinearGradient({4, 0}, {8, 0}, {Color4f{1, 0, 0, 1}, Color4f{1, 0, 0, 1}}, {}, TileMode::Clamp));
  g.setColorFilter(ColorFilter::MakeMatrix(swap));
  c->drawRect(Rect::LTRB(4, 0, 8, 4), g);
  EXPECT_EQ(s->getPixel(6, 1), 0xFF0000FFu);
  // Tables invert green; blend filter recolours keeping alpha (source-in).
  uint8_t inv[256];
  for (int i = 0; i < 256; ++i) inv[i] = static_cast<uint8_t>(255 - i);
  Paint t(0xFF10FF10);
  t.setColorFilter(ColorFilter::MakeTableARGB(nullptr, nullptr, inv, nullptr));
  c->drawRect(Rect::LTRB(0, 4, 4, 8), t);
  EXPECT_EQ(s->getPixel(1, 5), 0xFF100010u);
  Paint r(0x80FFFFFF);
  r.setColorFilter(ColorFilter::MakeBlend(0xFF00FF00, BlendMode::SrcIn));
  c->drawRect(Rect::LTRB(4, 4, 8, 8), r);
  EXPECT_EQ(s->getPixel(5, 5), 0x80008000u);
}

TEST(ColorFilterTest, MatrixBuilders) {
  auto grey = ColorFilter::MakeMatrix(ColorFilter::SaturationMatrix(0).data());
  Color4f g = grey->filterColor4f(Color4f{1, 0, 0, 1});
  EXPECT_NEAR(g.r, 0.213f, 1e-5);
  EXPECT_NEAR(g.g, 0.213f, 1e-5);
  EXPECT_NEAR(g.b, 0.213f, 1e-5);
  auto same = ColorFilter::MakeMatrix(ColorFilter::SaturationMatrix(1).data());
  EXPECT_NEAR(same->filterColor4f(Color4f{0.2f, 0.5f, 0.9f, 1}).b, 0.9f, 1e-5);
  auto alphaOnly = ColorFilter::MakeMatrix(ColorFilter::ScaleMatrix(0, 0, 0, 1).data());
  EXPECT_EQ(alphaOnly->filterColor4f(Color4f{0.2f, 0.5f, 0.9f, 0.4f}), (Color4f{0, 0, 0, 0.4f}));
  EXPECT_TRUE(alphaOnly->keepsTransparent());
  float addAlpha[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_FALSE(ColorFilter::MakeMatrix(addAlpha)->keepsTransparent());
}

TEST(ColorFilterTest, GammaRoundTripAndCompose) {
  auto toLin = ColorFilter::MakeSRGBToLinearGamma();
  auto toSrgb = ColorFilter::MakeLinearToSRGBGamma();
  Color4f mid{0.5f, 0.5f, 0.5f, 1};
  EXPECT_NEAR(toLin->filterColor4f(mid).r, 0.2140f, 1e-3);
  EXPECT_NEAR(toSrgb->filterColor4f(Color4f{0.2140f, 0, 1, 1}).r, 0.5f, 1e-3);
  auto both = ColorFilter::MakeCompose(toSrgb, toLin);
  for (float v : {0.f, 0.02f, 0.3f, 0.77f, 1.f}) EXPECT_NEAR(both->filterColor4f(Color4f{v, v, v, 1}).g, v, 1e-4);
  EXPECT_EQ(ColorFilter::MakeCompose(nullptr, toLin), toLin);
  uint32_t px[2] = {0xFF808080, 0x80404040};
  both->filterPixels(px, 2);
  EXPECT_LE(gfxtest::channelDiff(px[0], 0xFF808080), 1);
  EXPECT_LE(gfxtest::channelDiff(px[1], 0x80404040), 1);
}

TEST(Clip, BlendModesInsideAWindingDifferenceSeeTheBackdrop) {
  for (BlendMode mode : {BlendMode::Multiply, BlendMode::DstIn, BlendMode::Src, BlendMode::Xor}) {
    auto s = Surface::MakeRaster(32, 32);
    Canvas* c = s->getCanvas();
    c->clear(0xFF40A0E0);
    c->save();
    c->translate(1, 1);  // keep the group's origin off the surface's
    c->clipRect(Rect::LTRB(1, 1, 30, 30));
    c->clipPath(star(), ClipOp::Difference, true);
    Paint p(0x80FF8000);
    p.setBlendMode(mode);
    c->drawRect(Rect::LTRB(-1, -1, 31, 31), p);
    c->restore();
    uint32_t want = blendPixel(mode, premultiply(0x80FF8000), 0xFF40A0E0);
    EXPECT_LE(gfxtest::channelDiff(s->getPixel(4, 29), want), 4) << blendModeName(mode);
    EXPECT_EQ(s->getPixel(17, 17), 0xFF40A0E0u) << blendModeName(mode);  // inside the star: untouched
    EXPECT_EQ(s->getPixel(0, 0), 0xFF40A0E0u) << blendModeName(mode);    // outside the rect clip
  }
}

TEST(Layer, TransparentLayerStillAppliesModesThatClear) {
  auto s = Surface::MakeRaster(8, 8);
  Canvas* c = s->getCanvas();
  c->clear(kColorRed);
  Paint lp;
  lp.setAlphaf(0);
  lp.setBlendMode(BlendMode::SrcIn);
  c->saveLayer(nullptr, &lp);
  c->drawPaint(Paint(kColorBlue));
  c->restore();
  EXPECT_EQ(s->getPixel(3, 3), 0u);
  c->clear(kColorRed);
  lp.setBlendMode(BlendMode::SrcOver);
  c->saveLayer(nullptr, &lp);
  c->drawPaint(Paint(kColorBlue));
  c->restore();
  EXPECT_EQ(s->getPixel(3, 3), 0xFFFF0000u);
}

TEST(Layer, UnderAnAntiAliasedClipTheEdgeFadesOnce) {
  // Red over a grey backdrop, cut by a circle with anti-aliased edges: drawn
  // straight, and inside a layer of each kind, which goes back through the
  // clip. The clip fades the edge pixels once either way.
  Path circle;
  circle.addOval(Rect::LTRB(4.3, 4.3, 35.7, 35.7));
  Path manySided;  // a clip of many verbs, which the canvas holds apart
  for (int i = 0; i < 1200; ++i) {
    const double t = 2 * 3.14159265358979 * i / 1200;
    const double x = 20 + 15.7 * std::cos(t), y = 20 + 15.7 * std::sin(t);
    if (i == 0) manySided.moveTo(x, y);
    else manySided.lineTo(x, y);
  }
  manySided.close();
  PictureRecorder mr;
  mr.beginRecording(Rect::LTRB(0, 0, 40, 40))->drawPaint(Paint(0xFFFFFFFF));
  const ShaderRef opaqueMask = Shader::MakePicture(mr.finishRecordingAsPicture(), TileMode::Decal,
                                                   TileMode::Decal, FilterMode::Nearest, nullptr, nullptr);
  enum Kind { kStraight, kLayer, kHalfLayer, kCopiedLayer, kMaskedLayer };
  auto draw = [&](const Path& clip, Kind kind, Color red) {
    auto s = Surface::MakeRaster(40, 40);
    Canvas* c = s->getCanvas();
    c->drawPaint(Paint(0xFF808080));
    c->save();
    c->clipPath(clip, ClipOp::Intersect, true);
    Paint half;
    half.setAlphaf(0.5);
    if (kind != kStraight) {
      SaveLayerRec rec;
      if (kind == kHalfLayer) rec.paint = &half;
      rec.initWithPrevious = kind == kCopiedLayer;
      if (kind == kMaskedLayer) rec.mask = opaqueMask;
      c->saveLayer(rec);
    }
    c->drawRect(Rect::LTRB(0, 0, 40, 40), Paint(red));
    if (kind != kStraight) c->restore();
    c->restore();
    return s;
  };
  for (const Path* clip : {&circle, &manySided}) {
    for (Kind kind : {kLayer, kHalfLayer, kCopiedLayer, kMaskedLayer}) {
      SCOPED_TRACE(testing::Message() << (clip == &circle ? "circle" : "many sides") << ", layer kind " << kind);
      // Half red in a half layer is a quarter red drawn straight.
      auto want = draw(*clip, kStraight, kind == kHalfLayer ? 0x40FF0000 : 0xFFFF0000);
      auto got = draw(*clip, kind, kind == kHalfLayer ? 0x80FF0000 : 0xFFFF0000);
      int edges = 0, worst = 0;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
          const uint32_t w = want->getPixel(x, y);
          edges += w != want->getPixel(0, 0) && w != want->getPixel(20, 20);
          worst = std::max(worst, gfxtest::channelDiff(got->getPixel(x, y), w));
        }
      EXPECT_GT(edges, 40);  // the clip's edge is anti-aliased
      EXPECT_LE(worst, 2);
    }
  }
}
