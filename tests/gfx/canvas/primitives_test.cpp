// Golden images of each drawing primitive.
#include <gtest/gtest.h>

#include "gfx/canvas.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "golden.h"

using namespace gfx;

namespace {

Paint aa(Color c) {
  Paint p(c);
  p.setAntiAlias(true);
  return p;
}

Paint stroke(Color c, double w, StrokeCap cap = StrokeCap::Butt, StrokeJoin join = StrokeJoin::Miter) {
  Paint p = aa(c);
  p.setStyle(PaintStyle::Stroke);
  p.setStrokeWidth(w);
  p.setStrokeCap(cap);
  p.setStrokeJoin(join);
  return p;
}

}  // namespace

TEST(Primitives, ShapesGolden) {
  auto s = Surface::MakeRaster(64, 64);
  Canvas* c = s->getCanvas();
  c->drawRect(Rect::LTRB(2, 2, 14, 14), Paint(0xFFC03030));
  c->drawOval(Rect::LTRB(18, 2, 46, 14), aa(0xFF3080C0));
  c->drawRoundRect(Rect::LTRB(50, 2, 62, 14), 4, 3, aa(0xFF30A040));
  c->drawCircle({8, 24}, 6, stroke(0xFF202020, 2));
  Paint sf = aa(0x8000A0FF);
  sf.setStyle(PaintStyle::StrokeAndFill);
  sf.setStrokeWidth(3);
  c->drawRect(Rect::LTRB(20, 19, 30, 29), sf);  // the stroke's inner half is not painted twice
  c->drawLine({34, 18}, {62, 30}, stroke(0xFFE08000, 1.5, StrokeCap::Round));
  // Caps and joins.
  Path zig;
  zig.moveTo(6, 44).lineTo(14, 36).lineTo(22, 44);
  c->drawPath(zig, stroke(0xFF6040A0, 4, StrokeCap::Butt, StrokeJoin::Miter));
  zig.offset(20, 0);
  c->drawPath(zig, stroke(0xFF6040A0, 4, StrokeCap::Round, StrokeJoin::Round));
  zig.offset(20, 0);
  c->drawPath(zig, stroke(0xFF6040A0, 4, StrokeCap::Square, StrokeJoin::Bevel));
  // Fill rules, quads and conics.
  Path star;
  star.moveTo(12, 48).lineTo(18, 62).lineTo(4, 53).lineTo(20, 53).lineTo(6, 62).close();
  c->drawPath(star, aa(0xFF804020));
  star.offset(18, 0);
  star.setFillType(FillType::EvenOdd);
  c->drawPath(star, aa(0xFF804020));
  Path curve;
  curve.moveTo(44, 62).quadTo(50, 46, 56, 62).conicTo({60, 50}, {62, 62}, 0.5).close();
  c->drawPath(curve, aa(0xFF208080));
  EXPECT_TRUE(gfxtest::matchesGolden(*s, "primitives"));
  // Stroke-and-fill with a translucent colour is uniform across fill and stroke.
  EXPECT_EQ(s->getPixel(25, 24), s->getPixel(20, 24));
}

TEST(Primitives, ImagesGolden) {
  std::vector<uint32_t> px(4 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) px[y * 4 + x] = ((x + y) % 2) ? 0xFFFFFFFF : premultiply(ColorSetARGB(0xC0, 0x20, 0x40, 0xE0));
  auto img = Image::MakeRaster(4, 4, px);
  auto s = Surface::MakeRaster(48, 16);
  Canvas* c = s->getCanvas();
  c->drawImage(img, 1, 1);
  c->drawImageRect(img, Rect::LTRB(6, 0, 22, 16), SamplingOptions());
  c->drawImageRect(img, Rect::LTRB(24, 0, 40, 16), SamplingOptions(FilterMode::Linear));
  Paint half;
  half.setAlphaf(0.5);
  c->drawImageRect(img, Rect::LTRB(1, 1, 3, 3), Rect::LTRB(40, 8, 48, 16), SamplingOptions(), &half,
                   SrcRectConstraint::Strict);
  EXPECT_TRUE(gfxtest::matchesGolden(*s, "images"));
  EXPECT_EQ(s->getPixel(1, 1), px[0]);
  EXPECT_EQ(s->getPixel(2, 1), 0xFFFFFFFFu);
  EXPECT_EQ(s->getPixel(6, 0), px[0]);   // nearest, scaled 4x
  EXPECT_EQ(s->getPixel(9, 3), px[0]);
  EXPECT_EQ(s->getPixel(10, 0), 0xFFFFFFFFu);
  EXPECT_NEAR(static_cast<int>(s->getPixel(41, 9) >> 24), 96, 1);  // subset pixel (1,1): alpha 0xC0 halved
  EXPECT_EQ(s->getPixel(45, 9) >> 24, 128u);                        // pixel (2,1): white halved
}

TEST(Primitives, CubicSampledImagesStayPremultiplied) {
  // Opaque white, clear and half-clear red cells meeting at hard edges: the
  // best filter rings there, and no pixel may come out with a colour above its
  // alpha, drawn directly or replayed from a recording (an SVG document drawn
  // as an image), scaled up, down or turned, opaque or faded.
  std::vector<uint32_t> px(8 * 8);
  const uint32_t cells[] = {0xFFFFFFFFu, 0u, premultiply(ColorSetARGB(0x80, 0xFF, 0, 0)), 0xFF0000FFu};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) px[y * 8 + x] = cells[(x / 2 + y / 2) % 4];
  auto img = Image::MakeRaster(8, 8, px);
  struct Case {
    const char* name;
    Rect dst;
    double turn;
    float alpha;
    bool recorded;
  };
  const Case cases[] = {
      {"magnified", Rect::LTRB(1.5, 1.5, 46.5, 46.5), 0, 1, false},
      {"reduced", Rect::LTRB(3.3, 2.7, 8.9, 9.1), 0, 1, false},
      {"turned", Rect::LTRB(10, 2, 40, 33), 17, 1, false},
      {"faded", Rect::LTRB(1.5, 1.5, 46.5, 46.5), 0, 0.6f, false},
      {"recorded", Rect::LTRB(1.5, 1.5, 37.5, 37.5), 0, 1, true},
      {"recorded, turned and faded", Rect::LTRB(10, 2, 40, 33), 17, 0.6f, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto s = Surface::MakeRaster(48, 48);
    Canvas* c = s->getCanvas();
    PictureRecorder rec;
    Canvas* target = k.recorded ? rec.beginRecording(Rect::WH(48, 48)) : c;
    target->rotate(k.turn);
    Paint p;
    p.setAlphaf(k.alpha);
    target->drawImageRect(img, Rect::WH(8, 8), k.dst, SamplingOptions::Cubic(), &p, SrcRectConstraint::Fast);
    if (k.recorded) {
      const Matrix grow = Matrix::Scale(1.25, 1.25);
      c->drawPicture(rec.finishRecordingAsPicture(), &grow);
    }
    std::vector<uint32_t> out(48 * 48);
    ASSERT_TRUE(s->readPixels(out.data(), 48 * 4, 0, 0, 48, 48));
    size_t bad = 0, drawn = 0;
    for (uint32_t q : out) {
      const uint32_t a = q >> 24;
      bad += ((q >> 16) & 0xFF) > a || ((q >> 8) & 0xFF) > a || (q & 0xFF) > a;
      drawn += a != 0;
    }
    EXPECT_EQ(bad, 0u) << "pixels whose colour exceeds their alpha";
    EXPECT_GT(drawn, 10u);
  }
}

TEST(Primitives, DrawPaintFillsTheClipAndInverseFills) {
  auto s = Surface::MakeRaster(16, 16);
  Canvas* c = s->getCanvas();
  Path hole;
  hole.addCircle({8, 8}, 4);
  hole.setFillType(FillType::InverseWinding);
  c->drawPath(hole, Paint(kColorRed));
  EXPECT_EQ(s->getPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(s->getPixel(8, 8), 0u);
  // Inverse even-odd of two nested squares: outside and the inner square.
  Path sq;
  sq.addRect(Rect::LTRB(2, 2, 14, 14));
  sq.addRect(Rect::LTRB(5, 5, 11, 11));
  sq.setFillType(FillType::InverseEvenOdd);
  c->clear(0);
  c->drawPath(sq, Paint(kColorBlue));
  EXPECT_EQ(s->getPixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(s->getPixel(3, 3), 0u);
  EXPECT_EQ(s->getPixel(8, 8), 0xFF0000FFu);
}

TEST(Primitives, TranslucentShaderInverseFillUnderAMatrix) {
  // An image shader with paint alpha takes the layered road; the inverse fill
  // must keep its hole where the matrix puts it.
  auto img = Image::MakeRaster(1, 1, {0xFF00FF00});
  auto s = Surface::MakeRaster(16, 16);
  Canvas* c = s->getCanvas();
  c->translate(4, 4);
  c->scale(2, 2);
  Path hole;
  hole.addRect(Rect::LTRB(0, 0, 2, 2));
  hole.setFillType(FillType::InverseWinding);
  Paint p;
  p.setShader(Shader::MakeImage(img, TileMode::Repeat, TileMode::Repeat, SamplingOptions()));
  p.setAlphaf(0.5);
  p.setBlendMode(BlendMode::Screen);
  c->drawPath(hole, p);
  EXPECT_EQ(s->getPixel(5, 5), 0u);  // inside the hole (device 4..8)
  EXPECT_EQ(s->getPixel(1, 1), 0x80008000u);
  EXPECT_EQ(s->getPixel(12, 12), 0x80008000u);
}

// Primitives the first sheet leaves out: cubics filled and stroked, hairlines
// (one device pixel whatever the matrix), drawPaint under a clip, pictures
// under a matrix and through a paint, and a glyph run.
TEST(Primitives, CurvesHairlinesPicturesGolden) {
  auto s = Surface::MakeRaster(64, 64);
  Canvas* c = s->getCanvas();
  Path cubic;
  cubic.moveTo(2, 20).cubicTo(2, 0, 30, 0, 30, 20).cubicTo(20, 14, 12, 26, 2, 20).close();
  c->drawPath(cubic, aa(0xFF2060C0));
  Path wave;
  wave.moveTo(34, 10).cubicTo(42, -4, 48, 24, 62, 6);
  c->drawPath(wave, stroke(0xFFC04020, 3, StrokeCap::Round));
  // Hairlines: plain, then under a scale of 4 and a rotation; still one pixel wide.
  Paint hair = stroke(0xFF000000, 0);
  hair.setAntiAlias(false);
  c->drawLine({2.5, 26.5}, {30.5, 26.5}, hair);
  c->save();
  c->translate(34, 20);
  c->scale(4, 4);
  c->rotate(30);
  c->drawRect(Rect::LTRB(0, 0, 5, 2), hair);
  c->restore();
  // drawPaint fills exactly the clip, here a circle, with a gradient.
  c->save();
  Path disc;
  disc.addCircle({14, 44}, 10);
  c->clipPath(disc, true);
  Paint grad;
  grad.setShader(Shader::MakeLinearGradient({4, 34}, {24, 54}, {Color4f{1, 1, 0, 1}, Color4f{0, 0.6f, 0, 1}}, {},
                                            TileMode::Clamp));
  c->drawPaint(grad);
  c->restore();
  // A picture drawn twice: as recorded, and scaled and half transparent.
  PictureRecorder rec;
  Canvas* pc = rec.beginRecording(Rect::LTRB(0, 0, 12, 12));
  pc->drawRect(Rect::LTRB(0, 0, 12, 12), Paint(0xFF8040C0));
  pc->drawCircle({6, 6}, 4, aa(0xFFFFFFFF));
  PictureRef pic = rec.finishRecordingAsPicture();
  const Matrix at = Matrix::Translate(30, 34);
  c->drawPicture(pic, &at);
  const Matrix big = Matrix::Translate(44, 34) * Matrix::Scale(1.5, 1.5);
  Paint half;
  half.setAlphaf(0.5);
  c->drawPicture(pic, &big, &half);
  EXPECT_TRUE(gfxtest::matchesGolden(*s, "primitives_curves"));
  // The hairline is one pixel: the row above and below it stay clear.
  EXPECT_EQ(s->getPixel(16, 26), 0xFF000000u);
  EXPECT_EQ(s->getPixel(16, 25), 0u);
  EXPECT_EQ(s->getPixel(16, 27), 0u);
  // The clip bounds drawPaint: outside the disc nothing; pixel (14, 44) is
  // sampled at its centre (14.5, 44.5), t = 0.525 along the gradient.
  EXPECT_EQ(s->getPixel(5, 35), 0u);
  const uint32_t mid = s->getPixel(14, 44);
  EXPECT_EQ(mid >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>((mid >> 16) & 0xFF), 121, 2);   // red 1 - t
  EXPECT_NEAR(static_cast<int>((mid >> 8) & 0xFF), 201, 2);    // green 1 - 0.4 t
  // The picture's corner, as recorded and at half alpha.
  EXPECT_EQ(s->getPixel(30, 34), 0xFF8040C0u);
  EXPECT_EQ(s->getPixel(44, 34) >> 24, 128u);
}

// A stroke with square caps on a contour of zero (or near zero) length shows a
// square of the stroke width: along the x axis of user space when the contour
// has no direction, along the contour when it has one. Round caps show a dot,
// butt caps nothing.
TEST(Primitives, ZeroLengthContoursWithCaps) {
  struct Case {
    const char* what;
    StrokeCap cap;
    Matrix m;
    bool closed;
    Point to;           // end point of the contour, from (0, 0)
    Point inside, outside;  // device pixels
  };
  const Matrix at = Matrix::Translate(20, 20);
  const Case cases[] = {
      {"square, open", StrokeCap::Square, at, false, {0, 0}, {24, 24}, {27, 20}},
      {"square, closed", StrokeCap::Square, at, true, {0, 0}, {16, 16}, {20, 27}},
      // Rotated by 45 degrees the square becomes a diamond: its corner lies on the diagonal axis.
      {"square, rotated", StrokeCap::Square, at * Matrix::RotateDeg(45), false, {0, 0}, {25, 20}, {24, 24}},
      // A tiny but directed contour (as a zero-length dash leaves) keeps its own direction.
      {"square, directed", StrokeCap::Square, at, false, {1e-9, 1e-9}, {25, 20}, {24, 24}},
      {"round", StrokeCap::Round, at, false, {0, 0}, {22, 22}, {24, 24}},
      {"butt", StrokeCap::Butt, at, false, {0, 0}, {100, 100}, {20, 20}},
  };
  for (const Case& k : cases) {
    auto s = Surface::MakeRaster(40, 40);
    Canvas* c = s->getCanvas();
    c->concat(k.m);
    Path p;
    p.moveTo(0, 0).lineTo(k.to);
    if (k.closed) p.close();
    c->drawPath(p, stroke(0xFF000000, 10, k.cap));
    if (k.inside.x < 40) {
      EXPECT_EQ(s->getPixel(int(k.inside.x), int(k.inside.y)), 0xFF000000u) << k.what;
    }
    EXPECT_EQ(s->getPixel(int(k.outside.x), int(k.outside.y)), 0u) << k.what;
  }
}
