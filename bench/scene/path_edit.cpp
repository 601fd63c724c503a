// Path editing: curve fitting beside lib2geom's fitter, corner-aware fitting,
// smoothing, brush stamping beside gfx's 1D path effect, the spray, and the
// anchor edits a drag repeats on every mouse move.
#include <benchmark/benchmark.h>

#include <2geom/bezier-utils.h>

#include <cmath>
#include <random>
#include <string>

#include "gfx/path.h"
#include "gfx/path_effects.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/arc_sampler.h"
#include "scene/geometry/brush.h"
#include "scene/geometry/curve_fit.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_smooth.h"
#include "scene/geometry/pencil.h"
#include "scene/geometry/spray.h"

using namespace svgscene;

namespace {

constexpr double kPathEditPi = 3.141592653589793;

// A freehand stroke: a wandering line sampled about every 1.5 units, with a
// little hand tremor on every sample.
std::vector<Point> freehand(size_t n) {
  std::mt19937 rng(42);
  std::normal_distribution<double> turn(0, 0.06), tremor(0, 0.25);
  std::vector<Point> pts;
  pts.reserve(n);
  double heading = 0, bend = 0, x = 0, y = 0;
  for (size_t i = 0; i < n; ++i) {
    bend = 0.97 * bend + turn(rng);
    heading += bend * 0.2;
    x += 1.5 * std::cos(heading);
    y += 1.5 * std::sin(heading);
    pts.push_back({x + tremor(rng), y + tremor(rng)});
  }
  return pts;
}

// A closed wavy ring of n cubics with single-precision noise on its points,
// written the way boolean results come back ("M x y C … Z").
std::string noisy_ring(int n) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> noise(-2e-4, 2e-4);
  auto at = [&](double a) {
    const double r = 400 + 30 * std::sin(7 * a);
    return Point{500 + r * std::cos(a), 500 + r * std::sin(a)};
  };
  auto tangent = [&](double a) { return (at(a + 1e-5) - at(a - 1e-5)) * (1 / 2e-5); };
  const double step = 2 * kPathEditPi / n;
  auto pt = [&](std::string& s, Point p) {
    s += fmt_g6(p.x + noise(rng));
    s += ' ';
    s += fmt_g6(p.y + noise(rng));
  };
  std::string d = "M ";
  pt(d, at(0));
  for (int i = 0; i < n; ++i) {
    const double a0 = i * step, a1 = (i + 1) * step;
    d += " C ";
    pt(d, at(a0) + tangent(a0) * (step / 3));
    d += ' ';
    pt(d, at(a1) - tangent(a1) * (step / 3));
    d += ' ';
    pt(d, at(a1));
  }
  return d + " Z";
}

// A spine of n cubics winding across the page.
std::string spine_d(int n) {
  std::string d = "M0 0";
  for (int i = 0; i < n; ++i) {
    const double x = 10.0 * i;
    d += " C" + fmt_num(x + 3) + " " + fmt_num(i % 2 ? -8 : 8) + " " + fmt_num(x + 7) + " " +
         fmt_num(i % 2 ? -8 : 8) + " " + fmt_num(x + 10) + " 0";
  }
  return d;
}

void BM_FitPoints(benchmark::State& st) {
  const std::vector<Point> pts = freehand(static_cast<size_t>(st.range(0)));
  size_t cubics = 0;
  for (auto _ : st) {
    std::vector<Cubic> c = fit_points(pts, 2.5);
    cubics = c.size();
    benchmark::DoNotOptimize(c);
  }
  st.counters["cubics"] = static_cast<double>(cubics);
}
BENCHMARK(BM_FitPoints)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: lib2geom's fitter on the same points (its error is a squared
// distance too).
void BM_Lib2geomFit(benchmark::State& st) {
  const std::vector<Point> pts = freehand(static_cast<size_t>(st.range(0)));
  std::vector<Geom::Point> data;
  for (const Point& p : pts) data.emplace_back(p.x, p.y);
  const unsigned max_beziers = static_cast<unsigned>(pts.size());
  std::vector<Geom::Point> out(4 * static_cast<size_t>(max_beziers));
  int cubics = 0;
  for (auto _ : st) {
    cubics = Geom::bezier_fit_cubic_r(out.data(), data.data(), static_cast<int>(data.size()), 2.5, max_beziers);
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["cubics"] = cubics;
}
BENCHMARK(BM_Lib2geomFit)->Arg(10000)->Unit(benchmark::kMillisecond);

// The whole pencil command: fit, write, build and insert the path.
void BM_PencilStroke(benchmark::State& st) {
  const std::vector<Point> pts = freehand(10000);
  Scene scene(parse_svg("<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"layer\"/></svg>"));
  const uint64_t layer = scene.svg_root()->children[0].nid;
  int n = 0;
  const IdSource ids = [&] { return "p" + std::to_string(++n); };
  for (auto _ : st) {
    StrokeInsertResult r = pencil_stroke(scene, layer, 0, pts, {"#000", "none", 1, 1, 1}, ids, true);
    benchmark::DoNotOptimize(r);
    st.PauseTiming();
    scene.undo();
    scene.clear_history();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_PencilStroke)->Unit(benchmark::kMillisecond);

// Corner-aware fitting of a stroke with sharp turns; twice the points should
// take about twice the time.
void BM_FitWithCorners(benchmark::State& st) {
  std::vector<Point> pts = freehand(static_cast<size_t>(st.range(0)));
  for (size_t i = 500; i < pts.size(); i += 1000) std::swap(pts[i].x, pts[i].y);  // sharp detours
  size_t cubics = 0;
  for (auto _ : st) {
    CurveFitResult r = fit_with_corners(pts, false, 0.5, 30);
    cubics = r.cubics.size();
    benchmark::DoNotOptimize(r);
  }
  st.counters["cubics"] = static_cast<double>(cubics);
}
BENCHMARK(BM_FitWithCorners)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Corner detection on a closed wobbly ring of n points a unit apart, with a
// short window and with one a quarter of the ring long: both stay linear.
void BM_DetectCorners(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const double r = n / (2 * kPathEditPi);
  std::vector<Point> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * kPathEditPi * i / n, rr = r + 3 * std::sin(i * 0.05) + (i % 97 == 0 ? 8 : 0);
    ring.push_back({rr * std::cos(a), rr * std::sin(a)});
  }
  const double window = st.range(1) ? n / 4.0 : 4.0;
  size_t corners = 0;
  for (auto _ : st) {
    std::vector<int32_t> c = detect_corners(ring, true, window, 30);
    corners = c.size();
    benchmark::DoNotOptimize(c);
  }
  st.counters["corners"] = static_cast<double>(corners);
}
BENCHMARK(BM_DetectCorners)->Args({10000, 0})->Args({40000, 0})->Args({10000, 1})->Args({40000, 1})
    ->Unit(benchmark::kMillisecond);

// The Smooth command on a path of n lines.
void BM_SmoothPath(benchmark::State& st) {
  const std::vector<Point> pts = freehand(static_cast<size_t>(st.range(0)));
  std::string d = "M";
  for (size_t i = 0; i < pts.size(); ++i) d += (i ? " L" : "") + fmt_num(pts[i].x) + " " + fmt_num(pts[i].y);
  for (auto _ : st) benchmark::DoNotOptimize(smooth_path(d));
}
BENCHMARK(BM_SmoothPath)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Refitting a boolean result: a noisy closed curve of 10,000 cubics at 0.1.
void BM_SmoothPathD(benchmark::State& st) {
  const std::string d = noisy_ring(10000);
  size_t out = 0;
  for (auto _ : st) {
    std::string s = smooth_path_d(d, 0.1);
    out = s.size();
    benchmark::DoNotOptimize(s);
  }
  st.counters["in_bytes"] = static_cast<double>(d.size());
  st.counters["out_bytes"] = static_cast<double>(out);
}
BENCHMARK(BM_SmoothPathD)->Unit(benchmark::kMillisecond);

// 10,000 stamps of three-element art along a 1,000-cubic spine.
void BM_BrushGroup(benchmark::State& st) {
  const std::unique_ptr<ArcSampler> spine = make_spine_sampler(spine_d(1000));
  BrushDef def;
  def.markup = R"(<rect width="10" height="10" fill="#c00"/><circle cx="5" cy="5" r="3" fill="#fff"/>)"
               R"(<path d="M0 0L10 10" stroke="#000"/>)";
  def.spacing = spine->length() / 9999;
  int32_t stamps = 0;
  for (auto _ : st) {
    BrushGroupResult r = build_brush_group(*spine, {0, 0, 10, 10}, def, [] { return std::string("g"); });
    stamps = r.stamps;
    benchmark::DoNotOptimize(r);
  }
  st.counters["stamps"] = stamps;
}
BENCHMARK(BM_BrushGroup)->Unit(benchmark::kMillisecond);

// The layout alone: the stamps' transforms, before any node is built.
void BM_BrushLayout(benchmark::State& st) {
  const std::unique_ptr<ArcSampler> spine = make_spine_sampler(spine_d(1000));
  BrushDef def;
  def.markup = "<rect/>";
  def.spacing = spine->length() / 9999;
  for (auto _ : st) benchmark::DoNotOptimize(layout_brush_stamps(*spine, {0, 0, 10, 10}, def));
}
BENCHMARK(BM_BrushLayout)->Unit(benchmark::kMillisecond);

// The yardstick: gfx's 1D path effect stamping a square at the same spacing
// along the same spine.
void BM_PathEffectStamps(benchmark::State& st) {
  const std::unique_ptr<ArcSampler> spine = make_spine_sampler(spine_d(1000));
  gfx::Path path;
  path.moveTo(0, 0);
  for (int i = 0; i < 1000; ++i) {
    const double x = 10.0 * i, y = i % 2 ? -8 : 8;
    path.cubicTo(x + 3, y, x + 7, y, x + 10, 0);
  }
  gfx::Path square;
  square.moveTo(-5, -5).lineTo(5, -5).lineTo(5, 5).lineTo(-5, 5).close();
  const gfx::PathEffectRef effect =
      gfx::makePath1DPathEffect(square, spine->length() / 9999, 0, gfx::Path1DStyle::Rotate);
  for (auto _ : st) {
    gfx::Path out;
    benchmark::DoNotOptimize(effect->filterPath(path, &out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PathEffectStamps)->Unit(benchmark::kMillisecond);

// Emission points at density 50; four times the points, four times the dots.
void BM_Spray(benchmark::State& st) {
  SprayParams p;
  p.density = 50;
  p.width = 40;
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(0, 1);
  const SprayRandom random = [&] { return u(rng); };
  size_t dots_made = 0;
  for (auto _ : st) {
    SprayKeys used;
    std::vector<SprayDot> dots;
    for (int64_t i = 0; i < st.range(0); ++i) spray_dots(p, random, used, dots, 3.0 * i, 0.5 * i, 40);
    dots_made = dots.size();
    benchmark::DoNotOptimize(dots);
  }
  st.counters["dots"] = static_cast<double>(dots_made);
}
BENCHMARK(BM_Spray)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

// One mouse move of a convert-anchor drag on a 10,000-command path.
void BM_SetAnchorHandles(benchmark::State& st) {
  const std::vector<Point> pts = freehand(10000);
  std::string d = "M0 0";
  for (size_t i = 1; i < pts.size(); ++i)
    d += (i % 3 ? " L" : " C") + std::string(i % 3 ? "" : fmt_num(pts[i - 1].x) + " " + fmt_num(pts[i].y) + " " +
                                                            fmt_num(pts[i].x) + " " + fmt_num(pts[i - 1].y) + " ") +
         fmt_num(pts[i].x) + " " + fmt_num(pts[i].y);
  for (auto _ : st) benchmark::DoNotOptimize(set_anchor_handles(d, 5000, 3, 4));
}
BENCHMARK(BM_SetAnchorHandles)->Unit(benchmark::kMillisecond);

// Deleting anchors of a 100,000-command path with many subpaths left empty.
void BM_DeleteAnchors(benchmark::State& st) {
  std::string d;
  std::vector<int> anchors;
  for (int i = 0; i < 25000; ++i) {
    d += "M0 0 L1 0 L1 1 Z ";
    anchors.push_back(4 * i + 1);
  }
  bool gone = false;
  for (auto _ : st) benchmark::DoNotOptimize(delete_anchors(d, anchors, &gone, false));
}
BENCHMARK(BM_DeleteAnchors)->Unit(benchmark::kMillisecond);

}  // namespace
