// Blend modes with image sources over opaque and transparent destinations
// (pixman's own hue, saturation, colour and luminosity operators go wrong on
// transparent destinations; the canvas blends those on pixels).
#include <gtest/gtest.h>

#include "gfx/canvas.h"
#include "gfx/image.h"
#include "gfx/surface.h"
#include "golden.h"

using namespace gfx;

TEST(Blend, ImageSourcesMatchTheReferenceFormulaOnAnyDestination) {
  const Color kDst[] = {0xFFFFFFFF, 0x00000000, 0xFF204060, 0x80C08040};
  const PMColor kSrc = premultiply(0xB340A020);
  auto image = Image::MakeRaster(2, 2, std::vector<uint32_t>(4, kSrc));
  for (int m = static_cast<int>(BlendMode::Overlay); m < kBlendModeCount; ++m) {
    const BlendMode mode = static_cast<BlendMode>(m);
    for (Color dst : kDst) {
      auto s = Surface::MakeRaster(8, 8);
      Paint d(dst);
      d.setBlendMode(BlendMode::Src);
      s->getCanvas()->drawPaint(d);
      Paint p;
      p.setBlendMode(mode);
      s->getCanvas()->drawImageRect(image, Rect::WH(8, 8), SamplingOptions(FilterMode::Nearest), &p);
      const uint32_t want = blendPixel(mode, kSrc, premultiply(dst));
      EXPECT_LE(gfxtest::channelDiff(s->getPixel(4, 4), want), 4)
          << blendModeName(mode) << " dst " << std::hex << dst << ": got " << s->getPixel(4, 4) << " want " << want;
    }
  }
}
