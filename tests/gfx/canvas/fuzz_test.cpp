// Random call sequences with hostile numbers must never wedge a canvas: after
// them, an ordinary draw still lands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "gfx/canvas.h"
#include "gfx/pdf_document.h"
#include "gfx/picture.h"
#include "gfx/surface.h"

using namespace gfx;

namespace {

// One generator feeds all the values, so a seed stands for one whole call sequence and a failing
// seed can be run again in the same build. Adding or removing a single draw anywhere shifts
// everything that follows it.
class Fuzzer {
 public:
  explicit Fuzzer(uint32_t seed) : rng_(seed) {}

  // Cases 0 to 5 each come up one time in ten. The default takes the other four in ten and stays
  // between -20 and 80, around the 48-pixel canvases used below, so that part of the geometry can
  // land on or near the pixels.
  double num() {
    switch (pick(10)) {
      case 0: return std::numeric_limits<double>::quiet_NaN();
      case 1: return pick(2) ? 1e300 : -1e300;
      case 2: return std::numeric_limits<double>::infinity();
      case 3: return 1e-300;
      case 4: return 0;
      case 5: return std::uniform_real_distribution<double>(-1e7, 1e7)(rng_);
      default: return std::uniform_real_distribution<double>(-20, 80)(rng_);
    }
  }
  Point pt() { return {num(), num()}; }
  Rect rect() { return Rect::LTRB(num(), num(), num(), num()); }
  // The distribution includes both ends, hence n - 1: pick(4) gives 0 to 3. n must be at least 1,
  // or the range would be empty.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  Paint paint() {
    Paint p(static_cast<Color>(rng_()));
    p.setAntiAlias(pick(2));
    p.setStyle(static_cast<PaintStyle>(pick(3)));
    p.setStrokeWidth(num());
    p.setStrokeMiter(num());
    p.setStrokeCap(static_cast<StrokeCap>(pick(3)));
    p.setStrokeJoin(static_cast<StrokeJoin>(pick(3)));
    p.setBlendMode(static_cast<BlendMode>(pick(kBlendModeCount)));
    std::vector<Color4f> cols = {Color4f{1, 0, 0, 1}, Color4f{0, 0, 1, 0.5f}};
    // Only 0 to 3 set a shader, so about half of the paints keep their plain colour.
    switch (pick(8)) {
      case 0: p.setShader(Shader::MakeLinearGradient(pt(), pt(), cols, {}, static_cast<TileMode>(pick(4)))); break;
      case 1: p.setShader(Shader::MakeTwoPointConical(pt(), num(), pt(), num(), cols, {}, TileMode::Clamp)); break;
      case 2: p.setShader(Shader::MakeSweepGradient(pt(), num(), num(), cols, {}, TileMode::Repeat)); break;
      case 3: {
        Matrix m{num(), num(), num(), num(), num(), num()};
        p.setShader(Shader::MakeImage(Image::MakeRaster(2, 2, {0xFFFF0000, 0, 0x80008000, 0xFFFFFFFF}),
                                      static_cast<TileMode>(pick(4)), static_cast<TileMode>(pick(4)),
                                      SamplingOptions(FilterMode::Linear), &m));
        break;
      }
      default: break;
    }
    if (pick(6) == 0) {
      float m[20];
      for (float& v : m) v = static_cast<float>(num());
      p.setColorFilter(ColorFilter::MakeMatrix(m));
    }
    return p;
  }

  Path path() {
    Path p;
    int n = 1 + pick(6);
    // Starting with a move gives the first segment a current point. A close can still come first
    // or twice running, and segments may follow it with no new move.
    p.moveTo(pt());
    for (int i = 0; i < n; ++i) {
      switch (pick(5)) {
        case 0: p.lineTo(pt()); break;
        case 1: p.quadTo(pt(), pt()); break;
        case 2: p.conicTo(pt(), pt(), num()); break;
        case 3: p.cubicTo(pt(), pt(), pt()); break;
        default: p.close(); break;
      }
    }
    p.setFillType(static_cast<FillType>(pick(4)));
    return p;
  }

  // Expects a canvas at save count 1 and hands it back at that count with an identity matrix,
  // whatever happened in between.
  void run(Canvas* c, int steps) {
    c->save();  // clips made at the outermost level would otherwise stay
    for (int i = 0; i < steps; ++i) {
      switch (pick(16)) {
        case 0: c->save(); break;
        case 1: {
          Rect r = rect();
          Paint p = paint();
          c->saveLayer(pick(2) ? &r : nullptr, pick(2) ? &p : nullptr);
          break;
        }
        case 2:
          // The save above brings the count to 2, so stopping there keeps that base level from
          // being popped early. At count 3 a restore goes ahead; at 2 the step does nothing.
          if (c->getSaveCount() > 2) c->restore();
          break;
        case 3: c->concat(Matrix{num(), num(), num(), num(), num(), num()}); break;
        case 4: c->translate(num(), num()); break;
        case 5: c->clipRect(rect(), static_cast<ClipOp>(pick(2)), pick(2)); break;
        case 6: c->clipPath(path(), static_cast<ClipOp>(pick(2)), pick(2)); break;
        case 7: c->drawPath(path(), paint()); break;
        case 8: c->drawRect(rect(), paint()); break;
        case 9: c->drawOval(rect(), paint()); break;
        case 10: c->drawRoundRect(rect(), num(), num(), paint()); break;
        case 11: c->drawLine(pt(), pt(), paint()); break;
        case 12: {
          Paint p = paint();
          c->drawImageRect(Image::MakeRaster(2, 2, {1, 2, 3, 4}), rect(), rect(), SamplingOptions(), &p,
                           static_cast<SrcRectConstraint>(pick(2)));
          break;
        }
        case 13: {
          Point cubics[12];
          for (Point& q : cubics) q = pt();
          Color colors[4] = {kColorRed, kColorGreen, kColorBlue, kColorWhite};
          c->drawPatch(cubics, pick(2) ? colors : nullptr, paint());
          break;
        }
        case 14: c->drawPaint(paint()); break;
        // Replacing the matrix lets drawing recover after concat has multiplied in a NaN. All six
        // numbers are finite about one time in four (0.8 to the sixth power is 0.26).
        default: c->setMatrix(Matrix{num(), num(), num(), num(), num(), num()}); break;
      }
    }
    // Saves and layers still open are closed here, which also drops their clips.
    c->restoreToCount(1);
    c->resetMatrix();
  }

 private:
  std::mt19937 rng_;
};

}  // namespace

TEST(Fuzz, RasterCanvasSurvivesHostileCalls) {
  for (uint32_t seed = 1; seed <= 80; ++seed) {
    auto s = Surface::MakeRaster(48, 48);
    Fuzzer f(seed);
    f.run(s->getCanvas(), 250);
    Canvas* c = s->getCanvas();
    c->clear(0);
    c->drawRect(Rect::LTRB(10, 10, 20, 20), Paint(kColorBlue));
    // The inner pixel fails if a clip or matrix outlived the run, and the outer one shows that the
    // clear wiped the random drawing.
    ASSERT_EQ(s->getPixel(15, 15), 0xFF0000FFu) << "seed " << seed;
    ASSERT_EQ(s->getPixel(5, 5), 0u) << "seed " << seed;
  }
}

TEST(Fuzz, RecordedAndPdfCanvasesSurviveHostileCalls) {
  for (uint32_t seed = 100; seed <= 115; ++seed) {
    PictureRecorder rec;
    Fuzzer f(seed);
    f.run(rec.beginRecording(Rect::WH(48, 48)), 120);
    PictureRef pic = rec.finishRecordingAsPicture();
    auto s = Surface::MakeRaster(48, 48);
    s->getCanvas()->drawPicture(pic);
    // Playback has to leave the target's save stack balanced.
    EXPECT_EQ(s->getCanvas()->getSaveCount(), 1);

    auto doc = PdfDocument::Make();
    Canvas* page = doc->beginPage(48, 48);
    page->drawPicture(pic);
    // The same seed and step count make g repeat the random choices recorded by f, so the page
    // gets them once through the picture and once directly.
    Fuzzer g(seed);
    g.run(page, 120);
    page->drawRect(Rect::LTRB(10, 10, 20, 20), Paint(kColorBlue));
    EXPECT_TRUE(doc->close()) << "seed " << seed;
    EXPECT_GT(doc->bytes().size(), 100u);
  }
}
