/*
 * Times path operations on outlines that are built once, before each timed loop. All but the
 * polyline benchmark work on wavyRing's smooth closed ring of 1,000 cubics, used twice with
 * shifted centres where shapes have to cross. Operations that produce a path write into a new
 * empty one on each pass, so no pass builds on an earlier result. Results go through
 * DoNotOptimize, which keeps the compiler from dropping the calls.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "gfx/contour_measure.h"
#include "gfx/path_effects.h"
#include "gfx/path_ops.h"
#include "gfx/stroke.h"

namespace {

// A closed wavy ring of n cubic segments around (cx, cy).
gfx::Path wavyRing(int n, double cx, double cy, double r, double wave) {
  gfx::Path p;
  auto at = [&](double a) {
    // Seven waves to a turn; with r = 400 and wave = 30 the radius runs from 370 to 430.
    double rr = r + wave * std::sin(a * 7);
    return gfx::Point{cx + rr * std::cos(a), cy + rr * std::sin(a)};
  };
  const double step = 2 * std::numbers::pi / n;
  p.moveTo(at(0));
  for (int i = 0; i < n; ++i) {
    double a0 = i * step, a1 = (i + 1) * step;
    gfx::Point p0 = at(a0), p3 = at(a1);
    // The central difference over 2e-4 gives the ring's derivative by angle, and a third of the
    // step turns it into a cubic's handle. Neighbouring segments use the same derivative at their
    // shared angle, so the joints are smooth.
    gfx::Point d0 = (at(a0 + 1e-4) - at(a0 - 1e-4)) * (step / 3 / 2e-4);
    gfx::Point d1 = (at(a1 + 1e-4) - at(a1 - 1e-4)) * (step / 3 / 2e-4);
    p.cubicTo(p0 + d0, p3 - d1, p3);
  }
  p.close();
  return p;
}

void BM_BooleanOp(benchmark::State& state) {
  const gfx::PathOp op = static_cast<gfx::PathOp>(state.range(0));
  const gfx::Path a = wavyRing(1000, 500, 500, 400, 30);
  // The centres are 150 apart and the radii about 400, so the outlines cross.
  const gfx::Path b = wavyRing(1000, 650, 500, 400, 30);
  for (auto _ : state) {
    gfx::Path r;
    bool ok = gfx::Op(a, b, op, &r);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_BooleanOp)
    ->Arg(static_cast<int>(gfx::PathOp::Union))
    ->Arg(static_cast<int>(gfx::PathOp::Intersect))
    ->Arg(static_cast<int>(gfx::PathOp::Difference))
    ->Arg(static_cast<int>(gfx::PathOp::XOR))
    ->Unit(benchmark::kMillisecond);

void BM_Simplify(benchmark::State& state) {
  gfx::Path a = wavyRing(1000, 500, 500, 400, 30);
  // Both rings end up in one path, so Simplify has to resolve crossings within a single operand.
  a.addPath(wavyRing(1000, 650, 500, 400, 30));
  for (auto _ : state) {
    gfx::Path r;
    benchmark::DoNotOptimize(gfx::Simplify(a, &r));
  }
}
BENCHMARK(BM_Simplify)->Unit(benchmark::kMillisecond);

void BM_Stroke(benchmark::State& state) {
  const gfx::Path a = wavyRing(1000, 500, 500, 400, 30);
  gfx::StrokeStyle s;
  // Segments are about 2.5 units long, so at width 40 the offset of 20 to each side far exceeds
  // them.
  s.width = static_cast<double>(state.range(0));
  s.join = gfx::StrokeJoin::Round;
  for (auto _ : state) {
    gfx::Path r;
    benchmark::DoNotOptimize(gfx::strokeToPath(a, s, &r));
  }
}
BENCHMARK(BM_Stroke)->Arg(2)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_StrokePolyline(benchmark::State& state) {
  // A long polyline of sharp corners, like a chart or a hand-drawn line.
  gfx::Path p;
  p.moveTo(0, 0);
  for (int i = 1; i <= 5000; ++i) p.lineTo(i * 2.0, (i % 2) * 10.0);
  gfx::StrokeStyle s;
  s.width = 3;
  for (auto _ : state) {
    gfx::Path r;
    benchmark::DoNotOptimize(gfx::strokeToPath(p, s, &r));
  }
}
BENCHMARK(BM_StrokePolyline)->Unit(benchmark::kMillisecond);

void BM_ContourMeasure(benchmark::State& state) {
  const gfx::Path a = wavyRing(1000, 500, 500, 400, 30);
  for (auto _ : state) {
    // Built inside the loop, so measuring the contour is timed together with the 1,000 lookups.
    gfx::ContourMeasureIter it(a, false, 64);
    auto m = it.next();
    double sum = 0;
    for (int i = 0; i < 1000; ++i) {
      gfx::Point pos;
      m->getPosTan(m->length() * i / 1000, &pos, nullptr);
      sum += pos.x;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ContourMeasure)->Unit(benchmark::kMillisecond);

void BM_Dash(benchmark::State& state) {
  const gfx::Path a = wavyRing(1000, 500, 500, 400, 30);
  // A dash of 6 and a gap of 4 cut the ring, over 2,500 units long, into some 250 pieces or more.
  auto dash = gfx::makeDashPathEffect({6, 4}, 0);
  for (auto _ : state) {
    gfx::Path r;
    benchmark::DoNotOptimize(dash->filterPath(a, &r));
  }
}
BENCHMARK(BM_Dash)->Unit(benchmark::kMillisecond);

}  // namespace
