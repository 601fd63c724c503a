// Replaying an area from the topmost opaque fill that covers it: what lies
// below is passed over and the pixels stay those of a full replay; fills that
// do not hide what is below (translucent, shaded with a translucent or
// undefined colour somewhere, in a layer, clipped, stroked, concave, too
// small, replaced by a splice) are no cover. The same fills hide, block by
// block of the area, the draws below them that they paint over whole.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "gfx/cairo_canvas.h"
#include "gfx/canvas.h"
#include "gfx/image_filter.h"
#include "gfx/picture.h"
#include "gfx/shader.h"
#include "gfx/surface.h"
#include "picture_replay.h"

using namespace gfx;

namespace {

const Rect kPictureCoverArea = Rect::LTRB(60, 40, 140, 110);

Paint pictureCoverAA(Color c) {
  Paint p(c);
  p.setAntiAlias(true);
  return p;
}

// Translucent shapes, a faded layer and a clipped group below; the case's
// draw (marked as element 7); a translucent circle and a stroke above.
PictureRef pictureCoverDrawing(const std::function<void(Canvas*)>& cover, const std::function<void(Canvas*)>& extra = nullptr) {
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  c->drawRect(Rect::LTRB(0, 0, 200, 160), Paint(0xC0E0D8C0));
  c->drawCircle({90, 70}, 50, pictureCoverAA(0x8030A0C0));
  c->saveLayerAlphaf(nullptr, 0.5);
  c->drawOval(Rect::LTRB(40, 30, 160, 120), pictureCoverAA(0xFFC02060));
  c->restore();
  c->save();
  c->clipRect(Rect::LTRB(70, 50, 130, 100), true);
  c->rotate(15, 100, 75);
  c->drawRect(Rect::LTRB(50, 30, 150, 120), pictureCoverAA(0xC0208040));
  c->restore();
  c->markElement(7, true);
  cover(c);
  c->markElement(7, false);
  if (extra) extra(c);
  c->drawCircle({120, 60}, 30, pictureCoverAA(0x602040E0));
  Paint line = pictureCoverAA(0xFF101010);
  line.setStyle(PaintStyle::Stroke);
  line.setStrokeWidth(3);
  c->drawLine({50, 100}, {150, 50}, line);
  return rec.finishRecordingAsPicture();
}

std::unique_ptr<Surface> pictureCoverPlay(const PictureRef& pic, bool covered) {
  auto s = Surface::MakeRaster(200, 160);
  s->getCanvas()->clear(0xFFFFFFFF);
  s->getCanvas()->clipRect(kPictureCoverArea);
  if (covered)
    pic->playbackCovered(s->getCanvas(), kPictureCoverArea);
  else
    pic->playback(s->getCanvas(), kPictureCoverArea);
  return s;
}

Path pictureCoverTriangle() {
  Path p;
  p.setFillType(FillType::EvenOdd);
  p.moveTo(0, 0).lineTo(250, 20).lineTo(80, 200).close();
  return p;
}

// A circle of four cubics about (100, 75); only the square of its ends is
// known to be inside it.
Path pictureCoverCircle(double r) {
  const double k = 0.5523 * r, cx = 100, cy = 75;
  Path p;
  p.moveTo(cx + r, cy)
      .cubicTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r)
      .cubicTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy)
      .cubicTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r)
      .cubicTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy)
      .close();
  return p;
}

TEST(PictureCover, AnAreaIsReplayedFromTheTopmostOpaqueFillThatCoversIt) {
  struct Case {
    const char* name;
    bool covers;
    std::function<void(Canvas*)> draw;
  };
  const Paint solid = pictureCoverAA(0xFF4060A0);
  const std::vector<Color4f> opaque = {Color4f{1, 0, 0, 1}, Color4f{0, 0, 1, 1}};
  auto shaded = [&](ShaderRef sh) {
    return [&solid, sh](Canvas* c) {
      Paint p = solid;
      p.setShader(sh);
      c->drawRect(Rect::LTRB(55, 35, 145, 115), p);
    };
  };
  const std::vector<Case> cases = {
      {"a rectangle", true, [&](Canvas* c) { c->drawRect(Rect::LTRB(55, 35, 145, 115), solid); }},
      {"an oval", true, [&](Canvas* c) { c->drawOval(Rect::LTRB(35, 15, 165, 135), solid); }},
      {"a rounded rectangle", true, [&](Canvas* c) { c->drawRoundRect(Rect::LTRB(50, 30, 150, 120), 8, 8, solid); }},
      {"a triangle path", true, [&](Canvas* c) { c->drawPath(pictureCoverTriangle(), solid); }},
      {"a circle of curves", true, [&](Canvas* c) { c->drawPath(pictureCoverCircle(80), solid); }},
      {"a turned rectangle", true,
       [&](Canvas* c) {
         c->save();
         c->rotate(30, 100, 75);
         c->drawRect(Rect::LTRB(20, -10, 180, 160), solid);
         c->restore();
       }},
      {"one of several, the highest", true,
       [&](Canvas* c) {
         c->drawRect(Rect::LTRB(0, 0, 200, 160), solid);
         c->drawCircle({110, 60}, 20, pictureCoverAA(0x80FF0000));
         c->drawOval(Rect::LTRB(35, 15, 165, 135), pictureCoverAA(0xFF20C040));
       }},
      {"under a clip that holds the area", true,
       [&](Canvas* c) {
         c->save();
         c->clipRect(Rect::LTRB(50, 30, 150, 120));
         c->drawRect(Rect::LTRB(55, 35, 145, 115), solid);
         c->restore();
       }},
      {"translucent", false, [&](Canvas* c) { c->drawRect(Rect::LTRB(55, 35, 145, 115), pictureCoverAA(0xF04060A0)); }},
      {"an opaque linear gradient", true, shaded(Shader::MakeLinearGradient({60, 0}, {140, 0}, opaque, {}, TileMode::Clamp))},
      {"an opaque radial gradient", true, shaded(Shader::MakeRadialGradient({100, 75}, 30, opaque, {}, TileMode::Repeat))},
      {"an opaque focal gradient", true,
       shaded(Shader::MakeTwoPointConical({90, 70}, 0, {100, 75}, 40, opaque, {}, TileMode::Clamp))},
      {"a gradient with a translucent stop", false,
       shaded(Shader::MakeLinearGradient({60, 0}, {140, 0}, {Color4f{1, 0, 0, 1}, Color4f{0, 0, 1, 0.9f}}, {},
                                         TileMode::Clamp))},
      {"a decal gradient", false, shaded(Shader::MakeLinearGradient({80, 0}, {120, 0}, opaque, {}, TileMode::Decal))},
      // Outside the cone of two circles apart there is no colour.
      {"a focal gradient from outside its circle", false,
       shaded(Shader::MakeTwoPointConical({20, 75}, 0, {100, 75}, 30, opaque, {}, TileMode::Clamp))},
      {"two circles, neither in the other", false,
       shaded(Shader::MakeTwoPointConical({80, 75}, 20, {120, 75}, 20, opaque, {}, TileMode::Clamp))},
      {"too small", false, [&](Canvas* c) { c->drawRect(Rect::LTRB(62, 35, 145, 115), solid); }},
      {"a circle of curves too small", false, [&](Canvas* c) { c->drawPath(pictureCoverCircle(52), solid); }},
      {"in a layer", false,
       [&](Canvas* c) {
         c->saveLayerAlphaf(nullptr, 0.7);
         c->drawRect(Rect::LTRB(55, 35, 145, 115), solid);
         c->restore();
       }},
      {"clipped", false,
       [&](Canvas* c) {
         c->save();
         c->clipRect(Rect::LTRB(55, 35, 100, 115));
         c->drawRect(Rect::LTRB(55, 35, 145, 115), solid);
         c->restore();
       }},
      {"stroked", false,
       [&](Canvas* c) {
         Paint p = solid;
         p.setStyle(PaintStyle::Stroke);
         p.setStrokeWidth(200);
         c->drawRect(Rect::LTRB(55, 35, 145, 115), p);
       }},
      {"concave around the area's middle", false,
       [&](Canvas* c) {
         Path u;
         u.moveTo(40, 20).lineTo(160, 20).lineTo(160, 130).lineTo(110, 130).lineTo(100, 70).lineTo(90, 130)
             .lineTo(40, 130).close();
         c->drawPath(u, solid);
       }},
      {"blended another way", false,
       [&](Canvas* c) {
         Paint p = solid;
         p.setBlendMode(BlendMode::Multiply);
         c->drawRect(Rect::LTRB(55, 35, 145, 115), p);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const PictureRef pic = pictureCoverDrawing(k.draw);
    const size_t cut = pic->coveringCall(kPictureCoverArea);
    EXPECT_EQ(cut != 0, k.covers);
    EXPECT_EQ(vxmTestPixelsDiffering(pictureCoverPlay(pic, true), pictureCoverPlay(pic, false)), 0);
  }
  // The highest of several covers is the cut.
  const PictureRef two = pictureCoverDrawing([&](Canvas* c) { c->drawRect(Rect::LTRB(0, 0, 200, 160), solid); },
                                             [&](Canvas* c) { c->drawRect(Rect::LTRB(55, 35, 145, 115), solid); });
  const PictureRef one = pictureCoverDrawing([&](Canvas* c) { c->drawRect(Rect::LTRB(0, 0, 200, 160), solid); });
  EXPECT_GT(two->coveringCall(kPictureCoverArea), one->coveringCall(kPictureCoverArea));
}

// In a spliced picture the calls a splice stands for are not known: a cover
// replaced by a translucent edit is no cover, a cover below an edit still cuts
// it off, and the replay stays that of the whole spliced picture.
TEST(PictureCover, SplicedEditsAreNeitherCoversNorDrawnBelowOne) {
  const Paint solid = pictureCoverAA(0xFF4060A0);
  auto edited = [](const std::function<void(Canvas*)>& draw) {
    PictureRecorder rec;
    Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
    c->markElement(7, true);
    draw(c);
    c->markElement(7, false);
    return rec.finishRecordingAsPicture();
  };
  auto splice = [](const PictureRef& doc, const PictureRef& edit) {
    Picture::Splice s;
    EXPECT_TRUE(doc->markedRange(7, &s.at));
    EXPECT_TRUE(edit->markedRange(7, &s.from));
    s.source = edit;
    return Picture::spliced(doc, {s});
  };
  // The cover itself edited to a translucent fill.
  const PictureRef doc = pictureCoverDrawing([&](Canvas* c) { c->drawRect(Rect::LTRB(55, 35, 145, 115), solid); });
  ASSERT_NE(doc->coveringCall(kPictureCoverArea), 0u);
  const PictureRef faded = splice(doc, edited([](Canvas* c) { c->drawRect(Rect::LTRB(55, 35, 145, 115), pictureCoverAA(0x804060A0)); }));
  ASSERT_TRUE(faded);
  EXPECT_EQ(faded->coveringCall(kPictureCoverArea), 0u);
  EXPECT_EQ(vxmTestPixelsDiffering(pictureCoverPlay(faded, true), pictureCoverPlay(faded, false)), 0);
  // An edit below a cover that comes after it.
  const PictureRef below = pictureCoverDrawing([](Canvas* c) { c->drawCircle({100, 75}, 20, pictureCoverAA(0xFF00FF00)); },
                                               [&](Canvas* c) { c->drawRect(Rect::LTRB(55, 35, 145, 115), solid); });
  const PictureRef moved = splice(below, edited([](Canvas* c) { c->drawCircle({90, 60}, 25, pictureCoverAA(0xFFFF00FF)); }));
  ASSERT_TRUE(moved);
  EXPECT_NE(moved->coveringCall(kPictureCoverArea), 0u);
  EXPECT_EQ(vxmTestPixelsDiffering(pictureCoverPlay(moved, true), pictureCoverPlay(moved, false)), 0);
  // An edit that becomes the cover is not seen as one (its calls are the splice's).
  const PictureRef grown = splice(below, edited([&](Canvas* c) { c->drawRect(Rect::LTRB(0, 0, 200, 160), solid); }));
  ASSERT_TRUE(grown);
  EXPECT_EQ(vxmTestPixelsDiffering(pictureCoverPlay(grown, true), pictureCoverPlay(grown, false)), 0);
  // Nor is a cover among an edit's many calls (their places are the edit
  // recording's, not the document's).
  const PictureRef many = splice(doc, edited([&](Canvas* c) {
    for (int i = 0; i < 60; ++i) c->drawRect(Rect::LTRB(i, 0, i + 1, 1), pictureCoverAA(0xFF00FF00));
    c->drawRect(Rect::LTRB(0, 0, 200, 160), solid);
  }));
  ASSERT_TRUE(many);
  EXPECT_EQ(vxmTestPixelsDiffering(pictureCoverPlay(many, true), pictureCoverPlay(many, false)), 0);
}

// Large overlapping triangles, opaque (solid, focal and linear gradients)
// and translucent, some in faded, blurred and clipped groups, over small
// shapes: no fill covers a whole tile, but each block of one is painted over
// many times. Element 7 is one of the opaque triangles.
PictureRef pictureHidingDrawing() {
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  uint32_t seed = 7;
  auto rnd = [&](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (seed >> 8) / double(1 << 24) * (hi - lo);
  };
  for (int i = 0; i < 40; ++i)
    c->drawRect(Rect::LTRB(i * 5, (i * 37) % 150, i * 5 + 12, (i * 37) % 150 + 9), pictureCoverAA(0xFF000000 | (i * 0x050911)));
  const std::vector<Color4f> stops = {Color4f{1, 0.8f, 0, 1}, Color4f{0.1f, 0.2f, 0.7f, 1}};
  for (int i = 0; i < 300; ++i) {
    if (i % 10 == 3) c->saveLayerAlphaf(nullptr, 0.8);
    // Blurred: what a draw leaves in the layer spreads around it.
    Paint blur;
    blur.setImageFilter(ImageFilter::MakeBlur(3, 3, TileMode::Decal, nullptr));
    if (i % 50 == 21) c->saveLayer(nullptr, &blur);
    if (i % 10 == 6) {
      c->save();
      Path clip;
      clip.addOval(Rect::LTRB(rnd(-20, 100), rnd(-20, 80), rnd(120, 220), rnd(90, 180)));
      c->clipPath(clip, true);
    }
    Path t;
    t.setFillType(i % 2 ? FillType::EvenOdd : FillType::Winding);
    t.moveTo(rnd(-60, 260), rnd(-60, 220)).lineTo(rnd(-60, 260), rnd(-60, 220)).lineTo(rnd(-60, 260), rnd(-60, 220)).close();
    Paint p = pictureCoverAA(0xFF000000 | uint32_t(rnd(0, 0xFFFFFF)));
    const Rect box = t.bounds();
    switch (i % 4) {
      case 1:
        p.setShader(Shader::MakeTwoPointConical({box.left + box.width() * 0.3, box.top + box.height() / 2}, 0,
                                                {box.left + box.width() / 2, box.top + box.height() / 2},
                                                box.width() / 2, stops, {}, TileMode::Clamp));
        break;
      case 2:
        p.setShader(Shader::MakeLinearGradient({box.left, box.top}, {box.right, box.bottom}, stops, {}, TileMode::Clamp));
        break;
      case 3: p.setAlphaf(0.6); break;
      default: break;
    }
    if (i == 120) c->markElement(7, true);
    c->drawPath(t, p);
    if (i == 120) c->markElement(7, false);
    if (i % 10 == 5 || i % 10 == 8 || i % 50 == 22) c->restore();
  }
  return rec.finishRecordingAsPicture();
}

// Cameras over the 200 x 160 view, each with the area a replay draws: the
// whole view, a tile (at a quarter and half pixel), zoomed in 2.5 times on
// the corner of an area of 80 x 64, zoomed out, turned.
struct PictureHidingCase {
  const char* name;
  Matrix m;
  Rect area;
};

std::vector<PictureHidingCase> pictureHidingCases(const Rect& tile, Point zoomed) {
  return {
      {"the whole view", Matrix(), Rect::LTRB(0, 0, 200, 160)},
      {"a tile at a sub-pixel offset", Matrix::Translate(0.25, 0.5), tile},
      {"zoomed in", Matrix::Scale(2.5, 2.5) * Matrix::Translate(-zoomed.x, -zoomed.y),
       Rect::XYWH(zoomed.x, zoomed.y, 80, 64)},
      {"zoomed out", Matrix::Translate(3, 7) * Matrix::Scale(0.6, 0.6), Rect::LTRB(-5, -11.6, 300, 230)},
      {"turned", Matrix::RotateDeg(12, {100, 80}), Rect::LTRB(10, 10, 190, 150)},
  };
}

// The draws a replay of area under matrix m makes (recorded).
int pictureHidingDraws(const PictureRef& pic, const Matrix& m, const Rect& area) {
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  c->concat(m);
  pic->playbackCovered(c, area);
  return rec.finishRecordingAsPicture()->approximateOpCount();
}

std::unique_ptr<Surface> pictureHidingPlay(const PictureRef& pic, const Matrix& m, const Rect& area, bool covered) {
  auto s = Surface::MakeRaster(200, 160);
  Canvas* c = s->getCanvas();
  c->clear(0xFFFFFFFF);
  c->concat(m);
  c->clipRect(area);
  if (covered)
    pic->playbackCovered(c, area);
  else
    pic->playback(c, area);
  return s;
}

TEST(PictureCover, DrawsThatLaterFillsPaintOverBlockByBlockAreLeftOut) {
  const PictureRef pic = pictureHidingDrawing();
  // The edited triangle moved and made a gradient: spliced in.
  PictureRecorder editRec;
  Canvas* e = editRec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  e->markElement(7, true);
  Path moved;
  moved.moveTo(-30, -20).lineTo(230, 40).lineTo(60, 190).close();
  Paint mp = pictureCoverAA(0xFF208040);
  mp.setShader(Shader::MakeRadialGradient({100, 80}, 60, {Color4f{0, 1, 0, 1}, Color4f{1, 0, 1, 1}}, {}, TileMode::Mirror));
  e->drawPath(moved, mp);
  e->markElement(7, false);
  const PictureRef edit = editRec.finishRecordingAsPicture();
  Picture::Splice sp;
  ASSERT_TRUE(pic->markedRange(7, &sp.at));
  ASSERT_TRUE(edit->markedRange(7, &sp.from));
  sp.source = edit;
  const PictureRef spliced = Picture::spliced(pic, {sp});
  ASSERT_TRUE(spliced);
  for (const PictureHidingCase& k : pictureHidingCases(Rect::LTRB(37.75, 20.5, 165.75, 148.5), {20.3, 10.1})) {
    SCOPED_TRACE(k.name);
    for (const PictureRef& p : {pic, spliced}) {
      EXPECT_EQ(vxmTestPixelsDiffering(pictureHidingPlay(p, k.m, k.area, true), pictureHidingPlay(p, k.m, k.area, false)),
                0);
      // No fill covers the whole area: the draws left out (a tenth or
      // more) are those the blocks hide.
      EXPECT_EQ(p->coveringCall(k.area.outset(2, 2), k.m), 0u);
      Picture::setHidingBlocks(false);
      const int all = pictureHidingDraws(p, k.m, k.area);
      Picture::setHidingBlocks(true);
      const int kept = pictureHidingDraws(p, k.m, k.area);
      EXPECT_LT(kept * 10, all * 9) << kept << " of " << all;
    }
  }
}

// Opaque rectangles, rounded rectangles, ovals and a convex path over a
// field of small squares: under every camera the squares just outside a cover's edges stay
// (a block is hidden only where the cover holds all of it), those well
// inside go.
TEST(PictureCover, RectanglesOvalsAndPolygonsHideTheBlocksTheyHoldWhole) {
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  for (int y = 0; y < 160; y += 4)
    for (int x = 0; x < 200; x += 4)
      c->drawRect(Rect::LTRB(x + 0.5, y + 0.5, x + 2.5, y + 2.5), pictureCoverAA(0xFF000000 | uint32_t(x * 977 + y * 131)));
  c->drawRect(Rect::LTRB(13.3, 9.7, 97.6, 71.2), pictureCoverAA(0xFF3050C0));
  c->drawRoundRect(Rect::LTRB(104.4, 12.1, 191.7, 83.9), 9, 6, pictureCoverAA(0xFFC05030));
  c->drawOval(Rect::LTRB(21.6, 79.3, 128.2, 151.4), pictureCoverAA(0xFF30A050));
  Paint grad = pictureCoverAA(0xFF000000);
  grad.setShader(Shader::MakeLinearGradient({130, 90}, {190, 150}, {Color4f{1, 0.8f, 0, 1}, Color4f{0.1f, 0.2f, 0.7f, 1}},
                                            {}, TileMode::Mirror));
  c->drawRect(Rect::LTRB(133.8, 92.2, 187.1, 148.6), grad);
  // A convex path with upright and level edges.
  Path house;
  house.moveTo(75.3, 96.1).lineTo(118.6, 118.2).lineTo(118.6, 149.4).lineTo(32.1, 149.4).lineTo(32.1, 118.2).close();
  c->drawPath(house, pictureCoverAA(0xFF806020));
  const PictureRef pic = rec.finishRecordingAsPicture();
  struct Case {
    const char* name;
    Matrix m;
    Rect area;
  };
  const std::vector<Case> cases = {
      {"the whole view", Matrix(), Rect::LTRB(0, 0, 200, 160)},
      {"a tile at a sub-pixel offset", Matrix::Translate(0.25, 0.5), Rect::LTRB(7.75, 4.5, 165.75, 148.5)},
      {"zoomed in", Matrix::Scale(2.5, 2.5) * Matrix::Translate(-20.3, -10.1), Rect::LTRB(20.3, 10.1, 100.3, 74.1)},
      {"mirrored", Matrix::Translate(200, 0) * Matrix::Scale(-1, 1), Rect::LTRB(0, 0, 200, 160)},
      {"turned", Matrix::RotateDeg(12, {100, 80}), Rect::LTRB(10, 10, 190, 150)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(vxmTestPixelsDiffering(pictureHidingPlay(pic, k.m, k.area, true), pictureHidingPlay(pic, k.m, k.area, false)),
              0);
    Picture::setHidingBlocks(false);
    const int all = pictureHidingDraws(pic, k.m, k.area);
    Picture::setHidingBlocks(true);
    const int kept = pictureHidingDraws(pic, k.m, k.area);
    EXPECT_LT(kept * 10, all * 9) << kept << " of " << all;
  }
}

// Fills whose top and bottom rows opaque bands drawn later paint over are
// drawn without those rows (and a draw wholly under them not at all): the
// pixels equal those of drawing every row, of a replay that hides nothing,
// and of a replay with no loose rows left out, on both the shaded gradient
// road and the solid colour one, for curves, polygons and rectangles that
// end on, just past and well past a block's rows, under every camera.
TEST(PictureCover, FillsLeaveOutTheRowsLaterFillsPaintOver) {
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  const std::vector<Color4f> stops = {Color4f{1, 0.6f, 0, 0.8f}, Color4f{0.1f, 0.3f, 0.9f, 0.5f}};
  for (int i = 0; i < 24; ++i) {
    const double x = 5 + i * 7.9, top = -12 + (i % 5) * 9.37, bottom = 118 + (i % 7) * 8.11;
    Path p;
    switch (i % 3) {
      case 0:  // a triangle
        p.moveTo(x, top).lineTo(x + 60, (top + bottom) / 2).lineTo(x - 10, bottom).close();
        break;
      case 1:  // an oval of cubics
        p.addOval(Rect::LTRB(x - 15, top, x + 35, bottom));
        break;
      default:
        p.addRect(Rect::LTRB(x, top, x + 23.3, bottom));
    }
    Paint paint = pictureCoverAA(0xA0000000 | uint32_t(i * 0x0a1b2c));
    if (i % 2)
      paint.setShader(Shader::MakeLinearGradient({x, top}, {x + 40, bottom}, stops, {}, TileMode::Clamp));
    c->drawPath(p, paint);
  }
  // A small fill and a stroke wholly under a band.
  c->drawCircle({60, 20}, 6, pictureCoverAA(0xC0208040));
  Paint ring = pictureCoverAA(0xFF101010);
  ring.setStyle(PaintStyle::Stroke);
  ring.setStrokeWidth(2);
  c->drawCircle({140, 145}, 5, ring);
  // The bands, their inner edges slanting across the rows of blocks.
  Path high, low;
  high.moveTo(-40, -40).lineTo(240, -40).lineTo(240, 71.3).lineTo(-40, 27.9).close();
  c->drawPath(high, pictureCoverAA(0xFF3050C0));
  low.moveTo(-40, 122.6).lineTo(240, 87.2).lineTo(240, 220).lineTo(-40, 220).close();
  c->drawPath(low, pictureCoverAA(0xFFC05030));
  const PictureRef pic = rec.finishRecordingAsPicture();
  for (const PictureHidingCase& k : pictureHidingCases(Rect::LTRB(7.75, 4.5, 165.75, 148.5), {20.3, 30.1})) {
    SCOPED_TRACE(k.name);
    const auto trimmed = pictureHidingPlay(pic, k.m, k.area, true);
    setLooseRowTrimming(false);
    const auto whole = pictureHidingPlay(pic, k.m, k.area, true);
    setLooseRowTrimming(true);
    EXPECT_EQ(vxmTestPixelsDiffering(trimmed, whole), 0);
    EXPECT_EQ(vxmTestPixelsDiffering(trimmed, pictureHidingPlay(pic, k.m, k.area, false)), 0);
    Picture::setHidingBlocks(false);
    EXPECT_EQ(vxmTestPixelsDiffering(trimmed, pictureHidingPlay(pic, k.m, k.area, true)), 0);
    Picture::setHidingBlocks(true);
  }
}

// A save pair whose draws are all hidden goes whole, its saves, matrices,
// clips and faded layers with it, unless it holds what acts on other
// pixels: a layer that composites an empty content as something (DstIn
// clears all it spans but what it draws), a clip the raster canvas lays as a
// group (a difference clip, a clip path of many verbs). The pixels stay
// those of a full replay either way.
TEST(PictureCover, SavePairsWhoseDrawsAreAllHiddenAreSteppedOver) {
  Path many;  // a clip path the raster canvas holds as a group
  many.moveTo(20, 20);
  for (int i = 0; i < kHeldClipVerbs; ++i) many.lineTo(20 + 160.0 * (i % 2), 20 + 120.0 * i / kHeldClipVerbs);
  many.close();
  struct Kind {
    const char* name;
    std::function<int(Canvas*)> open;  // answers the saves it made
    bool steppedOver;
  };
  Paint dstIn;
  dstIn.setBlendMode(BlendMode::DstIn);
  const std::vector<Kind> kinds = {
      {"a save with a turn and a clip",
       [](Canvas* c) {
         c->save();
         c->rotate(10, 100, 80);
         c->clipRect(Rect::LTRB(80, 60, 130, 100), true);
         return 1;
       },
       true},
      {"a faded layer", [](Canvas* c) { return c->saveLayerAlphaf(nullptr, 0.5), 1; }, true},
      {"a faded layer in a save",
       [](Canvas* c) {
         c->save();
         c->saveLayerAlphaf(nullptr, 0.5);
         return 2;
       },
       true},
      {"a DstIn layer", [&](Canvas* c) { return c->saveLayer(nullptr, &dstIn), 1; }, false},
      {"a DstIn layer in a save",
       [&](Canvas* c) {
         c->save();
         c->saveLayer(nullptr, &dstIn);
         return 2;
       },
       false},
      {"a difference clip",
       [](Canvas* c) {
         c->save();
         c->clipRect(Rect::LTRB(100, 70, 104, 74), ClipOp::Difference, true);
         return 1;
       },
       false},
      {"a held clip path",
       [&](Canvas* c) {
         c->save();
         c->clipPath(many, true);
         return 1;
       },
       false},
  };
  // A backdrop, a translucent circle beside the pair, the pair's two draws
  // and an opaque fill that holds every block they touch.
  auto drawing = [](const Kind* k) {
    PictureRecorder rec;
    Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
    c->drawRect(Rect::LTRB(0, 0, 200, 160), Paint(0xFFE0D8C0));
    c->drawCircle({45, 50}, 35, pictureCoverAA(0x8030A0C0));
    const int saves = k ? k->open(c) : 0;
    c->drawCircle({105, 82}, 10, pictureCoverAA(0xFF20C040));
    c->drawRect(Rect::LTRB(98, 76, 112, 90), pictureCoverAA(0xC0A02040));
    for (int i = 0; i < saves; ++i) c->restore();
    c->drawRect(Rect::LTRB(60, 36, 156, 128), pictureCoverAA(0xFF4060A0));
    return rec.finishRecordingAsPicture();
  };
  const Rect view = Rect::LTRB(0, 0, 200, 160);
  const int bare = pictureHidingDraws(drawing(nullptr), Matrix(), view);
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const PictureRef pic = drawing(&k);
    EXPECT_EQ(vxmTestPixelsDiffering(pictureHidingPlay(pic, Matrix(), view, true),
                                     pictureHidingPlay(pic, Matrix(), view, false)),
              0);
    // Stepped over, the replay makes the calls of the drawing without the pair.
    const int made = pictureHidingDraws(pic, Matrix(), view);
    if (k.steppedOver)
      EXPECT_EQ(made, bare);
    else
      EXPECT_GT(made, bare);
  }
}

// A fill covering the whole area part way (where the replay starts to
// draw): the pairs closed below it, the one open across it and a pair after
// it whose draws a later fill hides, then a draw that shows. The pixels are
// a full replay's, and the pair after the fill is stepped over as it is with
// no such fill.
TEST(PictureCover, SavePairsAfterAFillCoveringTheAreaAreSteppedOver) {
  auto drawing = [](bool cover, bool pair) {
    PictureRecorder rec;
    Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
    c->drawRect(Rect::LTRB(0, 0, 200, 160), Paint(0xFFE0D8C0));
    c->save();
    c->translate(3, 2);
    c->drawCircle({40, 40}, 20, pictureCoverAA(0x8030A0C0));
    c->restore();
    c->save();  // open across the fill, with a clip that holds the area
    c->clipRect(Rect::LTRB(-50, -50, 250, 210), true);
    c->save();
    c->drawCircle({150, 120}, 25, pictureCoverAA(0xC0C04020));
    c->restore();
    if (cover) c->drawRect(Rect::LTRB(-10, -10, 210, 170), Paint(0xFFF0E8D0));
    c->drawCircle({45, 50}, 35, pictureCoverAA(0x8030A0C0));
    if (pair) {
      c->save();
      c->rotate(10, 100, 80);
      c->clipRect(Rect::LTRB(80, 60, 130, 100), true);
      c->drawCircle({105, 82}, 10, pictureCoverAA(0xFF20C040));
      c->drawRect(Rect::LTRB(98, 76, 112, 90), pictureCoverAA(0xC0A02040));
      c->restore();
    }
    c->drawCircle({150, 40}, 15, pictureCoverAA(0xA0E02080));  // partly beside the last fill
    c->restore();
    c->drawRect(Rect::LTRB(60, 36, 156, 128), pictureCoverAA(0xFF4060A0));
    return rec.finishRecordingAsPicture();
  };
  const Rect view = Rect::LTRB(0, 0, 200, 160);
  for (bool cover : {false, true}) {
    SCOPED_TRACE(cover ? "a fill covers the area" : "no fill covers it");
    const PictureRef pic = drawing(cover, true);
    EXPECT_EQ(vxmTestPixelsDiffering(pictureHidingPlay(pic, Matrix(), view, true),
                                     pictureHidingPlay(pic, Matrix(), view, false)),
              0);
    EXPECT_EQ(pictureHidingDraws(pic, Matrix(), view), pictureHidingDraws(drawing(cover, false), Matrix(), view));
  }
  // The fill is where the replay starts: what lies below it is not made.
  EXPECT_LT(pictureHidingDraws(drawing(true, true), Matrix(), view),
            pictureHidingDraws(drawing(false, true), Matrix(), view));
}

// A covered replay told of the pixels where element 7's calls begin, and
// one taken up from those pixels there: under every camera it gives the
// pixels of a full replay, of the picture itself and of one whose element 7
// was edited since (the calls before it are the same). The calls before a
// mark inside a layer are not told of, nor taken up after.
TEST(PictureCover, AReplayTakenUpWhereAnElementBeginsDrawsWhatAFullOneDoes) {
  const PictureRef pic = pictureHidingDrawing();
  PictureRecorder editRec;
  Canvas* e = editRec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  e->markElement(7, true);
  e->saveLayerAlphaf(nullptr, 0.45);
  Path moved;
  moved.moveTo(-30, -20).lineTo(230, 40).lineTo(60, 190).close();
  e->drawPath(moved, pictureCoverAA(0xFF208040));
  e->restore();
  e->markElement(7, false);
  const PictureRef edit = editRec.finishRecordingAsPicture();
  Picture::Splice sp;
  ASSERT_TRUE(pic->markedRange(7, &sp.at));
  ASSERT_TRUE(edit->markedRange(7, &sp.from));
  sp.source = edit;
  const PictureRef edited = Picture::spliced(pic, {sp});
  ASSERT_TRUE(edited);
  const uint32_t at = sp.at.begin;
  EXPECT_EQ(edited->firstDifference(*pic), at);
  EXPECT_EQ(edited->callsBefore(at), pic->callsBefore(at));
  EXPECT_NE(edited->callsBefore(sp.at.end), pic->callsBefore(sp.at.end));
  ASSERT_TRUE(pic->resumableAt(at));
  auto start = [](const Matrix& m, const Rect& area) {
    auto s = Surface::MakeRaster(200, 160);
    s->getCanvas()->clear(0xFFFFFFFF);
    s->getCanvas()->concat(m);
    s->getCanvas()->clipRect(area);
    return s;
  };
  for (const PictureHidingCase& k : pictureHidingCases(Rect::LTRB(37.75, 20.5, 165.75, 148.5), {20.3, 10.1})) {
    SCOPED_TRACE(k.name);
    auto told = start(k.m, k.area);
    ImageRef below;
    EXPECT_TRUE(pic->playbackCoveredTelling(told->getCanvas(), k.area, at, [&] { below = told->makeImageSnapshot(); }));
    ASSERT_TRUE(below);
    EXPECT_EQ(vxmTestPixelsDiffering(told, pictureHidingPlay(pic, k.m, k.area, false)), 0);
    for (const PictureRef& p : {pic, edited}) {
      auto s = Surface::MakeRaster(200, 160);
      Paint copy;
      copy.setBlendMode(BlendMode::Src);
      s->getCanvas()->drawImage(below, 0, 0, {}, &copy);
      s->getCanvas()->concat(k.m);
      s->getCanvas()->clipRect(k.area);
      EXPECT_TRUE(p->playbackCoveredFrom(s->getCanvas(), k.area, at));
      EXPECT_EQ(vxmTestPixelsDiffering(s, pictureHidingPlay(p, k.m, k.area, false)), 0);
    }
  }
  // Element 8 begins inside a faded layer.
  PictureRecorder rec;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  c->drawRect(Rect::LTRB(0, 0, 200, 160), Paint(0xFFE0D8C0));
  c->saveLayerAlphaf(nullptr, 0.5);
  c->markElement(8, true);
  c->drawCircle({100, 80}, 40, pictureCoverAA(0xFF2040C0));
  c->markElement(8, false);
  c->restore();
  const PictureRef layered = rec.finishRecordingAsPicture();
  Picture::Mark inLayer;
  ASSERT_TRUE(layered->markedRange(8, &inLayer));
  EXPECT_FALSE(layered->resumableAt(inLayer.begin));
  // Asked in turns of a call inside the layer and of one before it: each
  // keeps its own answer.
  for (int turn = 0; turn < 2; ++turn) {
    EXPECT_TRUE(layered->resumableAt(1));
    EXPECT_FALSE(layered->resumableAt(inLayer.begin));
  }
  const Rect view = Rect::LTRB(0, 0, 200, 160);
  auto s = start(Matrix(), view);
  bool reached = false;
  EXPECT_FALSE(layered->playbackCoveredTelling(s->getCanvas(), view, inLayer.begin, [&] { reached = true; }));
  EXPECT_FALSE(reached);
  EXPECT_EQ(vxmTestPixelsDiffering(s, pictureHidingPlay(layered, Matrix(), view, false)), 0);
  EXPECT_FALSE(layered->playbackCoveredFrom(s->getCanvas(), view, inLayer.begin));
}

}  // namespace

// The covers of a recording of many calls are found in parts on threads and
// joined: each call keeps its own cover, the last part's as the first's. The
// area's replay starts at the opaque rectangle over it, and draws what a
// recording of that rectangle and the calls after it draws.
TEST(PictureCover, ALargeRecordingsCallsKeepTheirOwnCovers) {
  auto squares = [](Canvas* c, int from, int count) {
    for (int i = from; i < from + count; ++i)
      c->drawRect(Rect::XYWH((i * 7) % 190, (i * 13) % 150, 6, 6),
                  Paint(i % 3 ? 0xFF000000u | (uint32_t(i) * 2654435761u >> 8) : 0x80206040u));
  };
  PictureRecorder rec, above;
  Canvas* c = rec.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  Canvas* a = above.beginRecording(Rect::LTRB(-1000, -1000, 1000, 1000));
  squares(c, 0, 30000);
  const size_t cover = rec.recordedCalls();
  for (Canvas* k : {c, a}) {
    k->drawRect(Rect::LTRB(50, 30, 150, 120), Paint(0xFF3060C0));
    squares(k, 30000, 5000);
  }
  const PictureRef pic = rec.finishRecordingAsPicture(), top = above.finishRecordingAsPicture();
  EXPECT_EQ(pic->coveringCall(kPictureCoverArea), cover);
  EXPECT_EQ(pictureHidingDraws(pic, Matrix(), kPictureCoverArea), pictureHidingDraws(top, Matrix(), kPictureCoverArea));
  EXPECT_EQ(vxmTestPixelsDiffering(pictureCoverPlay(pic, true), pictureCoverPlay(pic, false)), 0);
}
