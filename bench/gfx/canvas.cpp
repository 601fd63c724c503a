// The canvas against the same Cairo calls made directly: fills, strokes,
// per-call overhead on many small paths, and gradients.
#include <benchmark/benchmark.h>
#include <cairo/cairo.h>

#include <cmath>

#include "gfx/canvas.h"
#include "gfx/gradient_shade.h"
#include "gfx/picture.h"
#include "gfx/surface.h"

using namespace gfx;

namespace {

// Side of the square surfaces in pixels. The shapes below write their coordinates as plain numbers
// around (256, 256), so a new size here would leave them off centre or cut off.
constexpr int kSize = 512;

// A closed wavy ring of n cubic segments around the centre.
Path wavyPath(int n) {
  Path p;
  // Runs n + 1 times: i = 0 only moves to the start, and each later i adds one cubic from angle a0
  // to a1. The last one ends at angle 2π, back on the start but for rounding, so close() has next
  // to nothing to bridge. n must be positive, since both angles divide by it.
  for (int i = 0; i <= n; ++i) {
    double a0 = 2 * M_PI * (i - 1) / n, a1 = 2 * M_PI * i / n;
    double r0 = 200 + 30 * std::sin(7 * a0), r1 = 200 + 30 * std::sin(7 * a1);
    Point e{256 + r1 * std::cos(a1), 256 + r1 * std::sin(a1)};
    if (i == 0) {
      p.moveTo(e);
      continue;
    }
    Point s{256 + r0 * std::cos(a0), 256 + r0 * std::sin(a0)};
    // The handles are 20 units along the circle's tangent whatever n is, and ignore the slope of
    // the wave. At angle 0 the point is (456, 256) and the tangent (0, 1), so the handle arriving
    // there starts from (456, 236).
    Point c1 = s + Point{-std::sin(a0), std::cos(a0)} * 20, c2 = e - Point{-std::sin(a1), std::cos(a1)} * 20;
    p.cubicTo(c1, c2, e);
  }
  p.close();
  return p;
}

// Appends p to Cairo's current path without clearing it, so callers start with cairo_new_path. For
// lines and cubics pts[0] is the point the segment starts from, which Cairo already holds as its
// current point; the new points therefore begin at pts[1].
void cairoPath(cairo_t* cr, const Path& p) {
  Path::Iter it(p);
  Verb v;
  Point pts[4];
  while (it.next(&v, pts)) {
    switch (v) {
      case Verb::Move: cairo_move_to(cr, pts[0].x, pts[0].y); break;
      case Verb::Line: cairo_line_to(cr, pts[1].x, pts[1].y); break;
      case Verb::Cubic: cairo_curve_to(cr, pts[1].x, pts[1].y, pts[2].x, pts[2].y, pts[3].x, pts[3].y); break;
      case Verb::Close: cairo_close_path(cr); break;
      // Other verbs add nothing to the Cairo path. That is enough for wavyPath, which makes one
      // move, cubics and a close.
      default: break;
    }
  }
}

// The same colour as the Cairo benchmarks set: 0x33 / 255 = 0.2, 0x66 / 255 = 0.4, 0xCC / 255 =
// 0.8, with full alpha. Change both sides together.
Paint fillPaint() {
  Paint p(0xFF3366CC);
  p.setAntiAlias(true);
  return p;
}

// Width and join must match those set in BM_StrokePath_Cairo, or the two timings cover different
// strokes.
Paint strokePaint() {
  Paint p = fillPaint();
  p.setStyle(PaintStyle::Stroke);
  p.setStrokeWidth(3);
  p.setStrokeJoin(StrokeJoin::Round);
  return p;
}

void BM_FillPath_Gfx(benchmark::State& st) {
  auto s = Surface::MakeRaster(kSize, kSize);
  Path path = wavyPath(static_cast<int>(st.range(0)));
  Paint p = fillPaint();
  for (auto _ : st) s->getCanvas()->drawPath(path, p);
  // Called after the timed loop, so its cost is not in the result.
  s->pixels();
}

void BM_FillPath_Cairo(benchmark::State& st) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(s);
  Path path = wavyPath(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    cairo_new_path(cr);
    // cairo_fill empties the current path, so the outline has to be handed over again on each
    // pass, and walking it counts in the time.
    cairoPath(cr, path);
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 1);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
  // The context holds its own reference to the surface, so both have to be released before the
  // pixels are freed.
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

void BM_StrokePath_Gfx(benchmark::State& st) {
  auto s = Surface::MakeRaster(kSize, kSize);
  Path path = wavyPath(static_cast<int>(st.range(0)));
  Paint p = strokePaint();
  for (auto _ : st) s->getCanvas()->drawPath(path, p);
  s->pixels();
}

void BM_StrokePath_Cairo(benchmark::State& st) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(s);
  Path path = wavyPath(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    cairo_new_path(cr);
    cairoPath(cr, path);
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 1);
    // Line width and join are set inside the loop, so their small cost is part of what is timed.
    cairo_set_line_width(cr, 3);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

// Many small shapes: what the wrapper adds per call.
void BM_SmallPaths_Gfx(benchmark::State& st) {
  auto s = Surface::MakeRaster(kSize, kSize);
  Canvas* c = s->getCanvas();
  Path tri;
  tri.moveTo(0, 0).lineTo(6, 1).lineTo(2, 5).close();
  Paint p = fillPaint();
  for (auto _ : st) {
    for (int i = 0; i < 1000; ++i) {
      c->save();
      // The offsets stay below 500, so the triangle, 6 by 5 units, fits on the surface. At i = 14
      // they are 518 % 500 = 18 and 1274 % 500 = 274. From i = 500 the positions repeat. The save
      // and restore around this keep the offsets from adding up.
      c->translate((i * 37) % 500, (i * 91) % 500);
      c->drawPath(tri, p);
      c->restore();
    }
  }
  // Counts single paths, so the reported rate can be read as the cost per draw call.
  st.SetItemsProcessed(st.iterations() * 1000);
}

void BM_SmallPaths_Cairo(benchmark::State& st) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(s);
  for (auto _ : st) {
    for (int i = 0; i < 1000; ++i) {
      cairo_save(cr);
      // Cairo transforms points as they are added to the path, so the translation has to come
      // before the move and the lines.
      cairo_translate(cr, (i * 37) % 500, (i * 91) % 500);
      // The current path is not part of what cairo_save keeps, so each triangle starts from an
      // explicitly empty one.
      cairo_new_path(cr);
      cairo_move_to(cr, 0, 0);
      cairo_line_to(cr, 6, 1);
      cairo_line_to(cr, 2, 5);
      cairo_close_path(cr);
      cairo_set_source_rgba(cr, 0.2, 0.4, 0.8, 1);
      cairo_fill(cr);
      cairo_restore(cr);
    }
  }
  st.SetItemsProcessed(st.iterations() * 1000);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

void BM_Gradient(benchmark::State& st) {
  auto s = Surface::MakeRaster(kSize, kSize);
  // The middle stop is half transparent, so the fill has to blend with what is already on the
  // surface and cannot simply overwrite it.
  std::vector<Color4f> colors = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 1}};
  ShaderRef shader;
  switch (st.range(0)) {
    case 0: shader = Shader::MakeLinearGradient({0, 0}, {512, 512}, colors, {}, TileMode::Clamp); break;
    case 1: shader = Shader::MakeRadialGradient({256, 256}, 200, colors, {}, TileMode::Repeat); break;
    case 2: shader = Shader::MakeTwoPointConical({200, 200}, 10, {256, 256}, 250, colors, {}, TileMode::Clamp); break;
    default: shader = Shader::MakeSweepGradient({256, 256}, 0, 360, colors, {}, TileMode::Clamp); break;
  }
  Paint p;
  p.setShader(shader);
  for (auto _ : st) s->getCanvas()->drawRect(Rect::WH(kSize, kSize), p);
  // Repeats the order of the switch above; a gradient added there needs its name here too.
  st.SetLabel(st.range(0) == 0 ? "linear" : st.range(0) == 1 ? "radial" : st.range(0) == 2 ? "conical" : "sweep");
  st.SetItemsProcessed(st.iterations() * kSize * kSize);
}

// Curved and concave shapes filled with two-stop gradients, as drawings hold
// them (a linear one at an angle, a radial one with its focus off centre), by
// the canvas's own shading (0) and by Cairo's gradient patterns (1), in the
// same run.
void BM_GradientShapes(benchmark::State& st) {
  auto s = Surface::MakeRaster(kSize, kSize);
  const std::vector<Color4f> two = {{0.9f, 0.5f, 0.1f, 1}, {0.1f, 0.1f, 0.5f, 0.6f}};
  Paint linear, focal;
  linear.setAntiAlias(true);
  focal.setAntiAlias(true);
  linear.setShader(Shader::MakeLinearGradient({40, 60}, {470, 420}, two, {}, TileMode::Clamp));
  // The first circle has radius 0 and serves as the focus. It lies about 67 units from (256, 256),
  // well inside the outer radius of 240.
  focal.setShader(Shader::MakeTwoPointConical({200, 220}, 0, {256, 256}, 240, two, {}, TileMode::Clamp));
  Path star;
  star.moveTo(30, 480);
  star.lineTo(256, 20);
  star.lineTo(482, 480);
  star.lineTo(10, 180);
  star.lineTo(502, 180);
  star.close();
  // The five lines cross each other and go round the middle twice, so even-odd leaves the central
  // pentagon empty.
  star.setFillType(FillType::EvenOdd);
  setGradientShading(st.range(0) == 0);
  for (auto _ : st) {
    Canvas* c = s->getCanvas();
    c->drawOval(Rect::LTRB(20, 30, 490, 470), linear);
    c->drawPath(star, focal);
  }
  // Turned on again because the run with argument 1 switches it off, and BM_Gradient draws
  // gradients without setting it.
  setGradientShading(true);
  st.SetLabel(st.range(0) == 0 ? "shaded" : "cairo");
}

// 2,000 small fills under one clip outline of 20,000 verbs, drawn inside a
// layer: the clip held in a group (0) and Cairo's own clip (1), in one run.
void BM_ComplexClipFills(benchmark::State& st) {
  auto s = Surface::MakeRaster(kSize, kSize);
  Path outline;
  for (int i = 0; i < 20000; ++i) {
    // 20,000 steps of π / 10000 make one full turn, with the radius alternating between 200 and
    // 240. Inner and outer points are a small fraction of a pixel apart along the circle, so the
    // edge is a dense fringe of spikes.
    const double a = i * M_PI / 10000, r = i % 2 ? 240 : 200;
    if (i == 0) outline.moveTo(256 + r * std::cos(a), 256 + r * std::sin(a));
    else outline.lineTo(256 + r * std::cos(a), 256 + r * std::sin(a));
  }
  outline.close();
  Path dot;
  dot.addOval(Rect::XYWH(0, 0, 3.5, 2.5));
  Paint p = fillPaint();
  setComplexClipHolding(st.range(0) == 0);
  for (auto _ : st) {
    Canvas* c = s->getCanvas();
    c->save();
    // Set anew on each pass, so the cost of the clip itself is timed and spread over the 2,000
    // fills.
    c->clipPath(outline, ClipOp::Intersect, true);
    c->saveLayer(nullptr, nullptr);
    for (int i = 0; i < 2000; ++i) {
      c->save();
      // Some dots fall wholly outside the clip: at i = 0 the dot is at (60, 60), about 277 units
      // from the centre, while the outline reaches 240.
      c->translate(60 + (i * 37) % 390, 60 + (i * 91) % 390);
      c->drawPath(dot, p);
      c->restore();
    }
    // The first restore ends the layer while the clip is still in force; the second drops the
    // clip.
    c->restore();
    c->restore();
  }
  // Puts the switch back on after the run with argument 1, so that later benchmarks do not inherit
  // it.
  setComplexClipHolding(true);
  st.SetLabel(st.range(0) == 0 ? "held" : "cairo clip");
  st.SetItemsProcessed(st.iterations() * 2000);
}

}  // namespace

BENCHMARK(BM_ComplexClipFills)->Arg(0)->Arg(1);
BENCHMARK(BM_GradientShapes)->Arg(0)->Arg(1);
BENCHMARK(BM_FillPath_Gfx)->Arg(100)->Arg(1000);
BENCHMARK(BM_FillPath_Cairo)->Arg(100)->Arg(1000);
BENCHMARK(BM_StrokePath_Gfx)->Arg(100)->Arg(1000);
BENCHMARK(BM_StrokePath_Cairo)->Arg(100)->Arg(1000);
BENCHMARK(BM_SmallPaths_Gfx);
BENCHMARK(BM_SmallPaths_Cairo);
BENCHMARK(BM_Gradient)->DenseRange(0, 3);

namespace {

void BM_DrawImageRect(benchmark::State& st) {
  std::vector<uint32_t> px(256 * 256);
  // The product is taken before the shift, and bits that spill into the alpha byte do no harm
  // because it is already FF. So i = 1 gives 0xFF9E3779, and every pixel is opaque.
  for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  auto img = Image::MakeRaster(256, 256, std::move(px));
  auto s = Surface::MakeRaster(kSize, kSize);
  SamplingOptions sampling = st.range(0) ? SamplingOptions(FilterMode::Linear) : SamplingOptions();
  for (auto _ : st) s->getCanvas()->drawImageRect(img, Rect::WH(kSize, kSize), sampling);
  st.SetLabel(st.range(0) ? "linear 2x" : "nearest 2x");
  st.SetItemsProcessed(st.iterations() * kSize * kSize);
}

// Replaying a recorded picture against drawing the same calls directly.
void BM_PictureReplay(benchmark::State& st) {
  PictureRecorder rec;
  Canvas* rc = rec.beginRecording(Rect::WH(kSize, kSize));
  Path tri;
  tri.moveTo(0, 0).lineTo(6, 1).lineTo(2, 5).close();
  Paint p = fillPaint();
  // Same triangle, paint and offsets as BM_SmallPaths_Gfx, so the per-item figures of the two can
  // be compared. Recording is done before the loop and is not timed.
  for (int i = 0; i < 1000; ++i) {
    rc->save();
    rc->translate((i * 37) % 500, (i * 91) % 500);
    rc->drawPath(tri, p);
    rc->restore();
  }
  PictureRef pic = rec.finishRecordingAsPicture();
  auto s = Surface::MakeRaster(kSize, kSize);
  for (auto _ : st) s->getCanvas()->drawPicture(pic);
  st.SetItemsProcessed(st.iterations() * 1000);
}

}  // namespace

BENCHMARK(BM_DrawImageRect)->Arg(0)->Arg(1);
BENCHMARK(BM_PictureReplay);

namespace {

// The bookkeeping alone: save, translate, restore.
void BM_SaveTranslateRestore_Gfx(benchmark::State& st) {
  auto s = Surface::MakeRaster(64, 64);
  Canvas* c = s->getCanvas();
  for (auto _ : st) {
    c->save();
    c->translate(3, 4);
    // Takes the translation back, so the state is the same at the start of each pass however many
    // there are.
    c->restore();
  }
}

void BM_SaveTranslateRestore_Cairo(benchmark::State& st) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(s);
  for (auto _ : st) {
    cairo_save(cr);
    cairo_translate(cr, 3, 4);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace

BENCHMARK(BM_SaveTranslateRestore_Gfx);
BENCHMARK(BM_SaveTranslateRestore_Cairo);
