// The rasterising fallbacks that vector targets (PDF pages) use, run over a
// pixel surface so their placement can be checked against direct drawing.
#include <gtest/gtest.h>

#include <functional>

#include "gfx/cairo_canvas.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "golden.h"

using namespace gfx;

namespace {

void scene(Canvas* c) {
  c->translate(3, 2);
  c->scale(1.5, 1.25);
  Paint sweep;
  sweep.setShader(Shader::MakeSweepGradient({12, 12}, 0, 360, {Color4f{1, 0, 0, 1}, Color4f{0, 0, 1, 1}, Color4f{1, 0, 0, 1}},
                                            {}, TileMode::Clamp));
  c->drawCircle({12, 12}, 10, sweep);
  float swap[20] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  Paint layer;
  layer.setColorFilter(ColorFilter::MakeMatrix(swap));
  c->saveLayer(nullptr, &layer);
  c->drawRect(Rect::LTRB(26, 2, 40, 16), Paint(0xFFFF8000));
  c->restore();
  PictureRecorder rec;
  rec.beginRecording(Rect::WH(6, 6))->drawRect(Rect::WH(3, 3), Paint(kColorGreen));
  Paint tiles;
  Matrix row = Matrix::Translate(0, 28);  // the one row of tiles that decal leaves
  tiles.setShader(Shader::MakePicture(rec.finishRecordingAsPicture(), TileMode::Repeat, TileMode::Decal,
                                      FilterMode::Nearest, &row));
  c->drawRect(Rect::LTRB(2, 26, 40, 40), tiles);
  PictureRecorder rec2;
  Canvas* rc = rec2.beginRecording(Rect::LTRB(0.5, 0, 5.5, 5));
  rc->drawCircle({3, 2.5}, 2, Paint(kColorBlue));
  Paint dots;
  dots.setShader(Shader::MakePicture(rec2.finishRecordingAsPicture(), TileMode::Repeat, TileMode::Repeat,
                                     FilterMode::Linear));
  c->drawRect(Rect::LTRB(26, 18, 40, 26), dots);
}

}  // namespace

TEST(VectorFallbacks, RasterisedPartsLandWhereDirectDrawingPutsThem) {
  auto direct = Surface::MakeRaster(64, 64);
  scene(direct->getCanvas());

  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(img);
  {
    CairoCanvas vc(cr, Rect::WH(64, 64), /*vectorTarget=*/true, /*rasterScale=*/2.0);
    scene(&vc);
  }
  cairo_destroy(cr);
  cairo_surface_flush(img);
  const unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  int bad = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint32_t v = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
      // Resampling softens edges by up to about half a step; anything
      // misplaced by a pixel or more differs by far more.
      if (gfxtest::channelDiff(v, direct->getPixel(x, y)) > 150) ++bad;
    }
  }
  auto at = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(data + y * stride)[x]; };
  // Inside each feature the two agree closely.
  for (auto [x, y] : {std::pair{10, 16}, {30, 16}, {50, 10}, {8, 37}, {17, 37}, {44, 29}, {38, 44}}) {
    EXPECT_LE(gfxtest::channelDiff(at(x, y), direct->getPixel(x, y)), 24) << x << "," << y;
  }
  cairo_surface_destroy(img);
  EXPECT_LE(bad, 12) << bad;
  EXPECT_EQ(direct->getPixel(50, 10), 0xFF0080FFu);  // the layer's colours swapped
}

TEST(VectorFallbacks, CoverageDependentModesOnStrokesAndFills) {
  auto draw = [](Canvas* c) {
    c->clear(0xFF336699);
    for (BlendMode mode : {BlendMode::SrcIn, BlendMode::DstATop}) {
      Paint p(0xC0FF8000);
      p.setAntiAlias(true);
      p.setBlendMode(mode);
      p.setStyle(PaintStyle::Stroke);
      p.setStrokeWidth(4);
      c->drawOval(Rect::LTRB(4, 4, 28, 28), p);
      p.setStyle(PaintStyle::Fill);
      c->drawRect(Rect::LTRB(36, 4, 60, 28), p);
      c->translate(0, 32);
    }
  };
  auto direct = Surface::MakeRaster(64, 64);
  draw(direct->getCanvas());
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(img);
  {
    CairoCanvas vc(cr, Rect::WH(64, 64), true, 2.0);
    draw(&vc);
  }
  cairo_destroy(cr);
  cairo_surface_flush(img);
  const unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  int bad = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (gfxtest::channelDiff(reinterpret_cast<const uint32_t*>(data + y * stride)[x], direct->getPixel(x, y)) > 24)
        ++bad;
  cairo_surface_destroy(img);
  EXPECT_LE(bad, 8) << bad;
  EXPECT_EQ(direct->getPixel(16, 16), 0xFF336699u);  // inside the ring: untouched
}

// A hairline has no outline to clip with; in vector mode it is outlined one
// device unit wide, so a mode that depends on coverage still leaves the rest
// of the page alone.
TEST(VectorFallbacks, CoverageDependentModesOnHairlines) {
  auto draw = [](Canvas* c) {
    c->clear(0xFF336699);
    Paint p(0xFFFF8000);
    p.setStyle(PaintStyle::Stroke);
    p.setStrokeWidth(0);
    p.setBlendMode(BlendMode::SrcIn);
    c->scale(4, 4);  // hairlines stay one device pixel
    c->drawLine({1, 2.125}, {15, 2.125}, p);
    c->drawRect(Rect::LTRB(2.125, 4.125, 14.125, 14.125), p);
  };
  auto direct = Surface::MakeRaster(64, 64);
  draw(direct->getCanvas());
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(img);
  {
    CairoCanvas vc(cr, Rect::WH(64, 64), true, 2.0);
    draw(&vc);
  }
  cairo_destroy(cr);
  cairo_surface_flush(img);
  const unsigned char* data = cairo_image_surface_get_data(img);
  const int stride = cairo_image_surface_get_stride(img);
  auto vectorPixel = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(data + y * stride)[x]; };
  // Away from the lines both keep the background; on them both paint.
  for (auto [x, y] : {std::pair{30, 30}, std::pair{2, 40}, std::pair{30, 2}, std::pair{60, 60}}) {
    EXPECT_EQ(direct->getPixel(x, y), 0xFF336699u) << x << "," << y;
    EXPECT_EQ(vectorPixel(x, y), 0xFF336699u) << x << "," << y;
  }
  EXPECT_EQ(direct->getPixel(30, 8), 0xFFFF8000u);
  EXPECT_EQ(gfxtest::channelDiff(vectorPixel(30, 8), 0xFFFF8000u) <= 24, true) << std::hex << vectorPixel(30, 8);
  cairo_surface_destroy(img);
}

// Every kind of draw with a coverage-dependent mode leaves the page outside
// the shape alone in vector mode too.
TEST(VectorFallbacks, CoverageDependentModesOutsideTheShape) {
  auto img = Image::MakeRaster(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
  const std::function<void(Canvas*, const Paint&)> draws[] = {
      [](Canvas* c, const Paint& p) {
        Paint q = p;
        q.setStyle(PaintStyle::StrokeAndFill);
        q.setStrokeWidth(2);
        c->drawRect(Rect::LTRB(20, 20, 40, 40), q);
      },
      [&](Canvas* c, const Paint& p) { c->drawImageRect(img, Rect::LTRB(20, 20, 40, 40), SamplingOptions(), &p); },
      [](Canvas* c, const Paint& p) {
        Paint q = p;
        q.setAlphaf(0.5);
        q.setStyle(PaintStyle::Stroke);
        q.setStrokeWidth(3);
        c->drawCircle({30, 30}, 8, q);
      },
  };
  int i = 0;
  for (const auto& draw : draws) {
    for (BlendMode mode : {BlendMode::SrcIn, BlendMode::DstIn, BlendMode::SrcOut, BlendMode::DstATop}) {
      cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
      cairo_t* cr = cairo_create(target);
      {
        CairoCanvas vc(cr, Rect::WH(64, 64), true, 2.0);
        vc.clear(0xFF336699);
        Paint p(0xFFFF8000);
        p.setBlendMode(mode);
        draw(&vc, p);
      }
      cairo_destroy(cr);
      cairo_surface_flush(target);
      const uint32_t* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(target));
      const int stride = cairo_image_surface_get_stride(target) / 4;
      EXPECT_EQ(px[2 * stride + 2], 0xFF336699u) << "draw " << i << " " << blendModeName(mode);
      EXPECT_EQ(px[60 * stride + 50], 0xFF336699u) << "draw " << i << " " << blendModeName(mode);
      cairo_surface_destroy(target);
    }
    ++i;
  }
}
