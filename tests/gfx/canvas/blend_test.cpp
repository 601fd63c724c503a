// Every blend mode against the reference formulas, as draws and as layers.
#include <gtest/gtest.h>

#include "gfx/canvas.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "golden.h"

using namespace gfx;

namespace {

// Destination colours, one per column, and source colours, one per row.
const Color kDst[] = {0xFF3366CC, 0x80FF8000, 0xFFFFFFFF, 0x00000000, 0xC0204060, 0xFF000000};
const Color kSrc[] = {0xFFCC3333, 0x8000FF80, 0x40FFFFFF, 0xFF808080, 0x00000000};
constexpr int kCols = 6, kRows = 5, kCell = 4;

std::unique_ptr<Surface> drawGrid(BlendMode mode, bool viaLayer) {
  auto s = Surface::MakeRaster(kCols * kCell, kRows * kCell);
  Canvas* c = s->getCanvas();
  for (int col = 0; col < kCols; ++col) {
    Paint d(kDst[col]);
    d.setBlendMode(BlendMode::Src);
    c->drawRect(Rect::XYWH(col * kCell, 0, kCell, kRows * kCell), d);
  }
  for (int row = 0; row < kRows; ++row) {
    Paint p(kSrc[row]);
    Rect r = Rect::XYWH(0, row * kCell, kCols * kCell, kCell);
    if (viaLayer) {
      Paint lp;
      lp.setBlendMode(mode);
      c->save();
      c->clipRect(r);
      c->saveLayer(&r, &lp);
      p.setBlendMode(BlendMode::Src);
      c->drawRect(r, p);
      c->restore();
      c->restore();
    } else {
      p.setBlendMode(mode);
      c->drawRect(r, p);
    }
  }
  return s;
}

void expectMatchesReference(BlendMode mode, bool viaLayer, int tolerance) {
  auto s = drawGrid(mode, viaLayer);
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      uint32_t want = blendPixel(mode, premultiply(kSrc[row]), premultiply(kDst[col]));
      uint32_t got = s->getPixel(col * kCell + 1, row * kCell + 1);
      EXPECT_LE(gfxtest::channelDiff(got, want), tolerance)
          << blendModeName(mode) << (viaLayer ? " layer" : " draw") << " src " << std::hex << kSrc[row] << " dst "
          << kDst[col] << ": got " << got << " want " << want;
    }
  }
}

}  // namespace

TEST(Blend, EveryModeMatchesTheReferenceFormula) {
  for (int m = 0; m < kBlendModeCount; ++m) {
    BlendMode mode = static_cast<BlendMode>(m);
    // Cairo's non-separable and dodge/burn/soft-light arithmetic rounds a little
    // differently from the float reference.
    int tol = m >= static_cast<int>(BlendMode::Overlay) ? 4 : 1;
    expectMatchesReference(mode, false, tol);
    expectMatchesReference(mode, true, tol);
  }
}

TEST(Blend, ModesThatDependOnCoverageLeaveTheDestinationOutsideTheShape) {
  for (BlendMode mode : {BlendMode::SrcIn, BlendMode::SrcOut, BlendMode::DstIn, BlendMode::DstATop,
                         BlendMode::Modulate, BlendMode::Clear, BlendMode::Src}) {
    auto s = Surface::MakeRaster(16, 16);
    Canvas* c = s->getCanvas();
    c->clear(0xFF336699);
    Paint p(0x80FF0000);
    p.setBlendMode(mode);
    p.setAntiAlias(true);
    c->drawOval(Rect::LTRB(4, 4, 12, 12), p);
    EXPECT_EQ(s->getPixel(1, 1), 0xFF336699u) << blendModeName(mode);
    EXPECT_EQ(s->getPixel(14, 8), 0xFF336699u) << blendModeName(mode);
    uint32_t want = blendPixel(mode, premultiply(0x80FF0000), premultiply(0xFF336699));
    EXPECT_LE(gfxtest::channelDiff(s->getPixel(8, 8), want), 1) << blendModeName(mode);
    // A stroke keeps the inside of the ring too.
    c->clear(0xFF336699);
    p.setStyle(PaintStyle::Stroke);
    p.setStrokeWidth(2);
    c->drawRect(Rect::LTRB(3, 3, 13, 13), p);
    EXPECT_EQ(s->getPixel(8, 8), 0xFF336699u) << blendModeName(mode);
    EXPECT_LE(gfxtest::channelDiff(s->getPixel(3, 8), want), 1) << blendModeName(mode);
  }
}

TEST(Blend, GoldenSheet) {
  // One 16x16 tile per mode: a translucent oval over two destination shapes.
  auto s = Surface::MakeRaster(6 * 16, 5 * 16);
  Canvas* c = s->getCanvas();
  for (int m = 0; m < kBlendModeCount; ++m) {
    double x = (m % 6) * 16, y = (m / 6) * 16;
    c->save();
    c->clipRect(Rect::XYWH(x, y, 16, 16));
    c->translate(x, y);
    c->drawRect(Rect::LTRB(0, 0, 10, 16), Paint(0xFF2060C0));
    c->drawRect(Rect::LTRB(6, 6, 16, 16), Paint(0xC0F0C020));
    Paint p(0xB0E02040);
    p.setAntiAlias(true);
    p.setBlendMode(static_cast<BlendMode>(m));
    c->drawOval(Rect::LTRB(2, 2, 14, 14), p);
    c->restore();
  }
  EXPECT_TRUE(gfxtest::matchesGolden(*s, "blend_modes", 3));
}

TEST(Blend, LayersBegunAsACopyOfTheBackdropBlendWithIt) {
  // Blue on the left half, then a layer over all of it at half opacity that
  // multiplies yellow over its whole area. Begun as a copy, the yellow meets
  // the blue (black, halfway over the blue) and the bare white (yellow,
  // halfway); begun empty it meets nothing (yellow over both). Drawn
  // straight, from a recorded picture, inside another layer begun as a
  // copy, and in a layer with bounds (outside them nothing changes).
  struct Case {
    const char* name;
    bool copy, picture, nested, bounded;
    Color left, right;
  };
  const Case cases[] = {
      {"copy", true, false, false, false, 0xFF000080, 0xFFFFFF80},
      {"copy, from a picture", true, true, false, false, 0xFF000080, 0xFFFFFF80},
      {"copy inside a copy", true, false, true, false, 0xFF000080, 0xFFFFFF80},
      {"copy, bounded", true, false, false, true, 0xFF000080, 0xFFFFFFFF},
      {"empty", false, false, false, false, 0xFF808080, 0xFFFFFF80},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto draw = [&](Canvas* c) {
      c->drawRect(Rect::LTRB(0, 0, 8, 8), Paint(0xFF0000FF));
      if (k.nested) {
        SaveLayerRec outer;
        outer.initWithPrevious = true;
        c->saveLayer(outer);
      }
      Paint lp;
      lp.setAlphaf(0.5);
      SaveLayerRec rec;
      rec.paint = &lp;
      rec.initWithPrevious = k.copy;
      const Rect bounds = Rect::LTRB(0, 0, 8, 8);
      if (k.bounded) rec.bounds = &bounds;
      c->saveLayer(rec);
      Paint y(0xFFFFFF00);
      y.setBlendMode(BlendMode::Multiply);
      c->drawRect(Rect::LTRB(0, 0, 16, 8), y);
      c->restore();
      if (k.nested) c->restore();
    };
    auto s = Surface::MakeRaster(16, 8);
    s->getCanvas()->clear(0xFFFFFFFF);
    if (k.picture) {
      PictureRecorder r;
      draw(r.beginRecording(Rect::LTRB(0, 0, 16, 8)));
      r.finishRecordingAsPicture()->playback(s->getCanvas());
    } else {
      draw(s->getCanvas());
    }
    EXPECT_LE(gfxtest::channelDiff(s->getPixel(4, 4), k.left), 1) << std::hex << s->getPixel(4, 4);
    EXPECT_LE(gfxtest::channelDiff(s->getPixel(12, 4), k.right), 1) << std::hex << s->getPixel(12, 4);
  }
  // Over a backdrop that is partly transparent, a copied layer at half
  // opacity leaves what it does not draw on as it was (it does not go over
  // itself), and what it draws is the mix of the two.
  auto s = Surface::MakeRaster(16, 8);
  Canvas* c = s->getCanvas();
  c->drawRect(Rect::LTRB(0, 0, 16, 8), Paint(0x800000FF));
  const uint32_t before = s->getPixel(12, 4);
  Paint lp;
  lp.setAlphaf(0.5);
  SaveLayerRec rec;
  rec.paint = &lp;
  rec.initWithPrevious = true;
  c->saveLayer(rec);
  Paint red(0xFFFF0000);
  red.setBlendMode(BlendMode::Src);
  c->drawRect(Rect::LTRB(0, 0, 8, 8), red);
  c->restore();
  EXPECT_LE(gfxtest::channelDiff(s->getPixel(12, 4), before), 1) << std::hex << s->getPixel(12, 4);
  EXPECT_LE(gfxtest::channelDiff(s->getPixel(4, 4), premultiply(0xC0AA0055)), 2) << std::hex << s->getPixel(4, 4);
}

TEST(Blend, LayersGoBackThroughTheirMask) {
  // A backdrop of half-transparent blue; a layer that fills red, going back
  // through a mask opaque on the left half and clear on the right. Empty at
  // first, the red goes over the blue on the left; begun as a copy, the layer
  // mixes with what lies under it by the mask, so where the mask is clear
  // the backdrop stays as it was (it does not go over itself). Straight and
  // from a recorded picture.
  for (bool picture : {false, true}) {
    for (bool copy : {false, true}) {
      SCOPED_TRACE(std::string(picture ? "picture, " : "") + (copy ? "copy" : "empty"));
      PictureRecorder mr;
      mr.beginRecording(Rect::LTRB(0, 0, 16, 8))->drawRect(Rect::LTRB(0, 0, 8, 8), Paint(0xFFFFFFFF));
      ShaderRef mask = Shader::MakePicture(mr.finishRecordingAsPicture(), TileMode::Decal, TileMode::Decal,
                                           FilterMode::Nearest, nullptr, nullptr);
      auto draw = [&](Canvas* c) {
        c->drawRect(Rect::LTRB(0, 0, 16, 8), Paint(0x800000FF));
        SaveLayerRec rec;
        rec.initWithPrevious = copy;
        rec.mask = mask;
        c->saveLayer(rec);
        Paint red(0xFFFF0000);
        red.setBlendMode(BlendMode::Src);
        c->drawRect(Rect::LTRB(0, 0, 16, 8), red);
        c->restore();
      };
      auto s = Surface::MakeRaster(16, 8);
      if (picture) {
        PictureRecorder r;
        draw(r.beginRecording(Rect::LTRB(0, 0, 16, 8)));
        r.finishRecordingAsPicture()->playback(s->getCanvas());
      } else {
        draw(s->getCanvas());
      }
      EXPECT_LE(gfxtest::channelDiff(s->getPixel(4, 4), 0xFFFF0000), 1) << std::hex << s->getPixel(4, 4);
      EXPECT_LE(gfxtest::channelDiff(s->getPixel(12, 4), premultiply(0x800000FF)), 1) << std::hex << s->getPixel(12, 4);
    }
  }
}
