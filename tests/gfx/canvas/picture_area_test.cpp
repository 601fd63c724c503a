// Replaying the part of a picture that touches an area: what lands inside the
// area equals a full replay, and calls far from the area are not replayed.
#include <gtest/gtest.h>

#include "gfx/canvas.h"
#include "gfx/image_filter.h"
#include "gfx/picture.h"
#include "gfx/surface.h"

using namespace gfx;

namespace {

PictureRef record(void (*draw)(Canvas*)) {
  PictureRecorder rec;
  draw(rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000)));
  return rec.finishRecordingAsPicture();
}

void busyScene(Canvas* c) {
  Paint stroke(0xFF203080);
  stroke.setStroke(true);
  stroke.setStrokeWidth(6);
  stroke.setAntiAlias(true);
  Paint fill(0xFFC04020);
  fill.setAntiAlias(true);
  for (int i = 0; i < 12; ++i) {
    c->save();
    c->translate(i * 17.5, i * 9.25);
    c->rotate(i * 13);
    c->drawRect(Rect::LTRB(0, 0, 30, 18), fill);
    c->drawOval(Rect::LTRB(-5, -5, 25, 12), stroke);
    c->restore();
  }
  // A miter spike reaching far beyond the path's points.
  Paint miter(0xFF10A010);
  miter.setStroke(true);
  miter.setStrokeWidth(8);
  miter.setStrokeMiter(10);
  Path spike;
  spike.moveTo(100, 160);
  spike.lineTo(140, 163);
  spike.lineTo(100, 166);
  c->drawPath(spike, miter);
  Paint hair(0xFF000000);
  hair.setStroke(true);
  hair.setStrokeWidth(0);
  c->drawLine({0, 199.5}, {220, 199.5}, hair);
  // A blurred layer moves pixels away from where they were drawn.
  Paint blur;
  blur.setImageFilter(ImageFilter::MakeBlur(6, 6, TileMode::Decal, nullptr));
  c->saveLayer(nullptr, &blur);
  c->drawRect(Rect::LTRB(150, 20, 170, 40), Paint(0xFF8000FF));
  c->restore();
  c->saveLayerAlphaf(nullptr, 0.5);
  c->drawCircle({60, 150}, 30, fill);
  c->restore();
}

TEST(PictureArea, ReplayingAnAreaEqualsAFullReplayInsideIt) {
  auto pic = record(busyScene);
  const int W = 240, H = 220, T = 32;
  auto play = [&](int tx, int ty, bool area) {
    auto tile = Surface::MakeRaster(T, T);
    Canvas* c = tile->getCanvas();
    c->clear(0xFFFFFFFF);
    c->translate(-tx + 0.25, -ty + 0.5);
    if (area)
      pic->playback(c, Rect::XYWH(tx - 0.25, ty - 0.5, T, T));
    else
      pic->playback(c);
    return tile;
  };
  for (int ty = 0; ty < H; ty += T) {
    for (int tx = 0; tx < W; tx += T) {
      auto part = play(tx, ty, true), whole = play(tx, ty, false);
      for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x)
          ASSERT_EQ(part->getPixel(x, y), whole->getPixel(x, y)) << "tile " << tx << "," << ty << " at " << x << "," << y;
    }
  }
}

TEST(PictureArea, FarCallsAreSkippedButStateIsKept) {
  auto pic = record([](Canvas* c) {
    c->save();
    c->translate(500, 0);
    c->drawRect(Rect::LTRB(0, 0, 10, 10), Paint(0xFFFF0000));  // lands at x 500..510
    c->restore();
    c->drawRect(Rect::LTRB(0, 0, 10, 10), Paint(0xFF0000FF));
  });
  auto countOps = [&](const Rect* area) {
    PictureRecorder rec;
    Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
    if (area) pic->playback(c, *area); else pic->playback(c);
    return rec.finishRecordingAsPicture()->approximateOpCount();
  };
  const Rect nearOrigin = Rect::LTRB(0, 0, 20, 20), nearFar = Rect::LTRB(495, 0, 505, 5);
  const Rect nowhere = Rect::LTRB(-500, -500, -400, -400);
  const int all = countOps(nullptr);
  // A save ... restore pair that draws nothing in the area is stepped over whole.
  EXPECT_EQ(countOps(&nearOrigin), all - 4);
  EXPECT_EQ(countOps(&nearFar), all - 1);
  EXPECT_EQ(countOps(&nowhere), all - 5);
  // The translate before the far rectangle still applies to what follows it.
  auto s = Surface::MakeRaster(20, 20);
  s->getCanvas()->translate(-495, 0);
  pic->playback(s->getCanvas(), Rect::LTRB(495, 0, 515, 20));
  EXPECT_EQ(s->getPixel(10, 5), 0xFFFF0000u);
}

// An empty layer with plain alpha composites as nothing and is stepped over;
// one whose blend mode acts on the destination without content is replayed.
TEST(PictureArea, EmptyLayersAreSkippedOnlyWhenTheyChangeNothing) {
  auto layered = [](BlendMode mode) {
    PictureRecorder rec;
    Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
    c->drawRect(Rect::LTRB(0, 0, 100, 100), Paint(0xFF0000FF));
    Paint p(0x80000000);
    p.setBlendMode(mode);
    c->saveLayer(nullptr, &p);
    c->drawRect(Rect::LTRB(80, 80, 90, 90), Paint(0xFFFF0000));
    c->restore();
    return rec.finishRecordingAsPicture();
  };
  const Rect corner = Rect::LTRB(0, 0, 20, 20);
  for (BlendMode mode : {BlendMode::SrcOver, BlendMode::DstIn, BlendMode::Src, BlendMode::Clear}) {
    auto pic = layered(mode);
    auto part = Surface::MakeRaster(20, 20), whole = Surface::MakeRaster(20, 20);
    part->getCanvas()->clear(0xFFFFFFFF);
    whole->getCanvas()->clear(0xFFFFFFFF);
    pic->playback(part->getCanvas(), corner);
    pic->playback(whole->getCanvas());
    EXPECT_EQ(part->getPixel(10, 10), whole->getPixel(10, 10)) << int(mode);
    PictureRecorder rec;
    pic->playback(rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000)), corner);
    const int replayed = rec.finishRecordingAsPicture()->approximateOpCount();
    EXPECT_EQ(replayed, mode == BlendMode::SrcOver ? 3 : 5) << int(mode);  // with the replay's own save pair
  }
}

}  // namespace
