// Clip paths of many verbs held in a group on raster canvases: what is drawn
// under them must come out as under Cairo's own clip of the same path. Each
// case draws one scene both ways on the same surface size and compares the
// pixels: equal away from the path's edge; on it, the group's coverage (the
// draw's times the path's) and Cairo's (of the intersected outlines) differ
// by a little.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/image.h"
#include "gfx/surface.h"

using namespace gfx;

namespace {

// A star of 700 points around (cx, cy), then 60 small squares as contours of
// their own (holes under even-odd): about 1,700 verbs.
Path clipHoldOutline(bool evenOdd) {
  Path p;
  const double cx = 60, cy = 50;
  for (int i = 0; i < 1400; ++i) {
    const double a = i * M_PI / 700, r = i % 2 ? 44 : 30 + 6 * std::sin(i * 0.05);
    if (i == 0)
      p.moveTo(cx + r * std::cos(a), cy + r * std::sin(a));
    else
      p.lineTo(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  p.close();
  for (int i = 0; i < 60; ++i) {
    const double x = 20 + (i % 10) * 8.3, y = 22 + (i / 10) * 9.1;
    p.moveTo(x, y).lineTo(x + 3.7, y).lineTo(x + 3.7, y + 3.3).lineTo(x, y + 3.3).close();
  }
  if (evenOdd) p.setFillType(FillType::EvenOdd);
  return p;
}

struct ClipHoldCase {
  const char* name;
  Matrix matrix;
  bool evenOdd;
  int scene;  // 0 fills, 1 multiply over the backdrop, 2 a layer with alpha, 3 a nested clip and an image
  bool atBase;  // the clip set outside any save, and the pixels also read while it is open
};

ImageRef clipHoldImage() {
  std::vector<uint32_t> px(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) px[static_cast<size_t>(y * 16 + x)] = (x + y) % 2 ? 0xFF2060C0 : 0x80402000;
  return Image::MakeRaster(16, 16, std::move(px));
}

std::vector<uint32_t> clipHoldPixels(const Surface& s) {
  const PixmapView pm = const_cast<Surface&>(s).peekPixels();
  std::vector<uint32_t> out;
  for (int y = 0; y < pm.height; ++y) out.insert(out.end(), pm.row(y), pm.row(y) + pm.width);
  return out;
}

// Pixels within two of the clip path's partly covered pixels.
std::vector<bool> clipHoldEdge(const ClipHoldCase& c) {
  auto s = Surface::MakeRaster(130, 110);
  Canvas* canvas = s->getCanvas();
  canvas->clear(0xFF000000);
  canvas->concat(c.matrix);
  Paint white(0xFFFFFFFF);
  white.setAntiAlias(true);
  canvas->drawPath(clipHoldOutline(c.evenOdd), white);
  const std::vector<uint32_t> px = clipHoldPixels(*s);
  std::vector<bool> edge(px.size(), false);
  for (int y = 0; y < 110; ++y)
    for (int x = 0; x < 130; ++x) {
      const uint32_t g = px[static_cast<size_t>(y * 130 + x)] & 0xFF;
      if (g == 0 || g == 255) continue;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (x + dx >= 0 && x + dx < 130 && y + dy >= 0 && y + dy < 110)
            edge[static_cast<size_t>((y + dy) * 130 + x + dx)] = true;
    }
  return edge;
}

// The scene's pixels while the clip is open (*open) and at the end.
std::vector<uint32_t> clipHoldDraw(const ClipHoldCase& c, bool hold, std::vector<uint32_t>* open) {
  setComplexClipHolding(hold);
  auto s = Surface::MakeRaster(130, 110);
  Canvas* canvas = s->getCanvas();
  canvas->clear(0xFFFFFFFF);
  Paint backdrop(0xFF30A040);
  canvas->drawRect(Rect::LTRB(0, 40, 130, 70), backdrop);
  if (!c.atBase) canvas->save();
  canvas->concat(c.matrix);
  canvas->clipPath(clipHoldOutline(c.evenOdd), ClipOp::Intersect, true);
  Paint paint(0xE0C03020);
  paint.setAntiAlias(true);
  if (c.scene == 1) paint.setBlendMode(BlendMode::Multiply);
  if (c.scene == 2) {
    Paint layer;
    layer.setAlphaf(0.6f);
    layer.setBlendMode(BlendMode::Screen);
    canvas->saveLayer(nullptr, &layer);
  }
  for (int i = 0; i < 40; ++i) {
    Path dot;
    dot.addOval(Rect::XYWH(5 + (i % 8) * 14.2, 8 + (i / 8) * 17.5, 9.5, 7.25));
    canvas->drawPath(dot, paint);
  }
  if (c.scene == 2) canvas->restore();
  if (c.scene == 3) {
    canvas->save();
    canvas->clipRect(Rect::LTRB(30, 20, 90, 80), true);
    canvas->drawImageRect(clipHoldImage(), Rect::WH(16, 16), Rect::LTRB(25, 15, 95, 85), {}, nullptr);
    canvas->restore();
  }
  *open = clipHoldPixels(*s);
  // More drawing under the clip after the pixels were read.
  canvas->drawRect(Rect::LTRB(50, 0, 58, 110), paint);
  if (!c.atBase) {
    canvas->restore();
    // Past the restore nothing is clipped.
    canvas->drawRect(Rect::LTRB(0, 100, 130, 110), Paint(0xFF0000FF));
  }
  setComplexClipHolding(true);
  return clipHoldPixels(*s);
}

// The largest channel difference away from the edge (first) and on it.
std::pair<int, int> clipHoldCompare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                    const std::vector<bool>& edge) {
  int inner = 0, onEdge = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int d = 0;
    for (int sh = 0; sh < 32; sh += 8)
      d = std::max(d, std::abs(static_cast<int>((a[i] >> sh) & 0xFF) - static_cast<int>((b[i] >> sh) & 0xFF)));
    (edge[i] ? onEdge : inner) = std::max(edge[i] ? onEdge : inner, d);
  }
  return {inner, onEdge};
}

}  // namespace

TEST(ClipHold, DrawingUnderAHeldClipMatchesCairosClip) {
  const Matrix shifted = Matrix::Translate(3.3, 4.6);
  const Matrix turned = Matrix::Translate(66, 55) * Matrix::RotateDeg(21) * Matrix::Scale(1.15, 0.9) *
                        Matrix::Translate(-60, -50);
  const std::vector<ClipHoldCase> cases = {
      {"fills", Matrix(), false, 0, false},
      {"fills even-odd, shifted", shifted, true, 0, false},
      {"multiply over the backdrop", shifted, false, 1, false},
      {"multiply even-odd, turned", turned, true, 1, false},
      {"layer with alpha and screen", turned, false, 2, false},
      {"nested clip and an image", shifted, true, 3, false},
      {"at the outermost level, read while open", turned, false, 1, true},
  };
  for (const ClipHoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> openHeld, openPlain;
    const std::vector<uint32_t> held = clipHoldDraw(c, true, &openHeld);
    const std::vector<uint32_t> plain = clipHoldDraw(c, false, &openPlain);
    const std::vector<bool> edge = clipHoldEdge(c);
    const auto [inner, onEdge] = clipHoldCompare(held, plain, edge);
    EXPECT_LE(inner, 1);
    EXPECT_LE(onEdge, 64);
    if (c.atBase) {
      const auto [openInner, openEdge] = clipHoldCompare(openHeld, openPlain, edge);
      EXPECT_LE(openInner, 1);
      EXPECT_LE(openEdge, 64);
    } else {
      EXPECT_EQ(held[108 * 130 + 65], 0xFF0000FFu);  // drawn after the restore
    }
    // The scene drew under the clip and left the corner outside it alone.
    EXPECT_NE(held, openHeld);
    EXPECT_EQ(held[0], 0xFFFFFFFFu);
  }
}
