// A stroke of one opaque colour drawn onto clear pixels and laid over other
// pixels afterwards must give the pixels of drawing it over them: lines at
// sub-pixel places and steep or shallow slopes, widths of one and two device
// pixels, scales 1 and 2, opaque and translucent pixels under it, a clip to a
// band of rows, and only the rows asked for are touched.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/path.h"
#include "gfx/stroke_lay.h"
#include "gfx/surface.h"

using namespace gfx;

namespace {

struct StrokeLayCase {
  const char* name;
  double width;  // in the canvas's units
  double scale;  // the canvas's matrix
  bool steep;    // mostly upright segments rather than mostly level ones
  bool translucentUnder;
  uint32_t colour;
};

// A wavy polyline over the surface with every point at a random sub-pixel place.
Path strokeLayLine(std::mt19937& rng, int w, int h, double scale, bool steep) {
  std::uniform_real_distribution<double> frac(0, 1), jitter(-3, 3);
  Path p;
  const int n = 160;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / (n - 1);
    double x = steep ? (w * 0.5 + jitter(rng) * 12 + frac(rng)) : t * (w - 8) + 4 + frac(rng);
    double y = steep ? t * (h - 8) + 4 + frac(rng) : h * 0.5 + jitter(rng) * 6 + frac(rng) / 7;
    x /= scale, y /= scale;
    if (i == 0)
      p.moveTo(x, y);
    else
      p.lineTo(x, y);
  }
  return p;
}

TEST(StrokeLay, LaidOverAnyPixelsTheyAreThoseOfStrokingThere) {
  const StrokeLayCase cases[] = {
      {"one pixel, level", 1, 1, false, false, 0xFF4F80FF},
      {"one pixel, steep, translucent under", 1, 1, true, true, 0xFF4F80FF},
      {"two pixels, level, translucent under", 2, 1, false, true, 0xFF103060},
      {"half a unit at scale 2", 0.5, 2, true, false, 0xFFFFFFFF},
      {"one unit at scale 2", 1, 2, false, true, 0xFF000000},
      {"one and a half pixels", 1.5, 1, true, true, 0xFFF0A010},
  };
  const int w = 160, h = 120, top = 23, bottom = 91;
  for (const StrokeLayCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(17);
    for (int round = 0; round < 6; ++round) {
      auto under = Surface::MakeRaster(w, h), direct = Surface::MakeRaster(w, h), layer = Surface::MakeRaster(w, h);
      ASSERT_TRUE(under && direct && layer);
      const size_t stride = under->rowBytes() / 4;
      std::uniform_int_distribution<uint32_t> byte(0, 255);
      uint32_t* u = under->pixels();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint32_t a = c.translucentUnder && byte(rng) < 96 ? byte(rng) : 255;
          auto ch = [&] { return a == 0 ? 0u : byte(rng) % (a + 1); };
          u[size_t(y) * stride + size_t(x)] = a << 24 | ch() << 16 | ch() << 8 | ch();
        }
      std::copy_n(u, size_t(h) * stride, direct->pixels());
      const Path line = strokeLayLine(rng, w, h, c.scale, c.steep);
      Paint paint(c.colour);
      paint.setStroke(true);
      paint.setStrokeWidth(c.width);
      paint.setAntiAlias(true);
      for (Surface* s : {direct.get(), layer.get()}) {
        Canvas* k = s->getCanvas();
        k->save();
        k->clipRect(Rect::LTRB(0, top, w, bottom));
        k->scale(c.scale, c.scale);
        k->drawPath(line, paint);
        k->restore();
      }
      std::vector<uint32_t> laid(u, u + size_t(h) * stride);
      layOpaqueStrokeRows(layer->pixels(), layer->rowBytes() / 4, laid.data(), stride, w, top, bottom, c.colour);
      const uint32_t* want = direct->pixels();
      const uint32_t* lay = layer->pixels();
      size_t differing = 0, partly = 0, outside = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const size_t i = size_t(y) * stride + size_t(x);
          differing += laid[i] != want[i];
          const uint32_t a = lay[i] >> 24;
          partly += a > 0 && a < 255;
          if (y < top || y >= bottom) outside += laid[i] != u[i];
        }
      EXPECT_EQ(differing, 0u) << "round " << round;
      EXPECT_EQ(outside, 0u);
      EXPECT_GT(partly, 100u) << "the stroke covers pixels in part";
    }
  }
}

}  // namespace
