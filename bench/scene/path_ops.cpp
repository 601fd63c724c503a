// Path operations beside their peers in one run: booleans of curved rings
// against lib2geom's intersection graph and of polygons against Clipper,
// offsets and the open stroke band against ClipperOffset, the eraser over
// fifty curved shapes, and every selection command at two sizes (time should
// grow with the shapes: four times the shapes, about four times the time).
#include <benchmark/benchmark.h>

#include <2geom/bezier-curve.h>
#include <2geom/intersection-graph.h>
#include <2geom/path.h>
#include <2geom/pathvector.h>
#include <clipper.hpp>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/derived_paths.h"
#include "scene/geometry/distortions.h"
#include "scene/geometry/eraser.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/offset_path.h"
#include "scene/geometry/outline_effects.h"
#include "scene/geometry/path_boolean.h"
#include "scene/geometry/reset_bbox.h"
#include "scene/geometry/stroke_band.h"
#include "scene/geometry/stroke_commands.h"

using namespace svgscene;

namespace {

constexpr double kPi = 3.141592653589793;

// The curved ring of bench/gfx/path_ops.cpp: n cubics around (cx, cy), the
// radius waving seven times around.
std::vector<Cubic> wavy_ring(int n, double cx, double cy, double r, double wave) {
  auto at = [&](double a) {
    const double rr = r + wave * std::sin(a * 7);
    return Point{cx + rr * std::cos(a), cy + rr * std::sin(a)};
  };
  const double step = 2 * kPi / n;
  std::vector<Cubic> out;
  for (int i = 0; i < n; ++i) {
    const double a0 = i * step, a1 = (i + 1) * step;
    const Point p0 = at(a0), p3 = at(a1);
    const Point d0 = (at(a0 + 1e-4) - at(a0 - 1e-4)) * (step / 3 / 2e-4);
    const Point d1 = (at(a1 + 1e-4) - at(a1 - 1e-4)) * (step / 3 / 2e-4);
    out.push_back({p0, p0 + d0, p3 - d1, p3});
  }
  return out;
}

PathData ring_path(const std::vector<Cubic>& ring) {
  PathData p;
  PathCmd m;
  m.x = ring[0].p0.x, m.y = ring[0].p0.y;
  p.cmds.push_back(m);
  for (const Cubic& c : ring) {
    PathCmd k;
    k.op = PathOp::C;
    k.x = c.c1.x, k.y = c.c1.y, k.x2 = c.c2.x, k.y2 = c.c2.y, k.x3 = c.p3.x, k.y3 = c.p3.y;
    p.cmds.push_back(k);
  }
  PathCmd z;
  z.op = PathOp::Z;
  p.cmds.push_back(z);
  return p;
}

Geom::PathVector ring_geom(const std::vector<Cubic>& ring) {
  Geom::Path gp(Geom::Point(ring[0].p0.x, ring[0].p0.y));
  for (const Cubic& c : ring)
    gp.appendNew<Geom::CubicBezier>(Geom::Point(c.c1.x, c.c1.y), Geom::Point(c.c2.x, c.c2.y),
                                    Geom::Point(c.p3.x, c.p3.y));
  gp.close(true);
  return Geom::PathVector(gp);
}

// A closed polygon of n vertices around (cx, cy): a radius waving thirteen
// times around, each vertex off by up to a twentieth of a unit (a traced or
// flattened outline).
std::vector<Point> ragged_polygon(int n, double cx, double cy, double r, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.05, 0.05);
  std::vector<Point> pts;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * kPi * i / n, rr = r * (1 + 0.1 * std::sin(a * 13)) + jitter(rng);
    pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  return pts;
}

PathData polygon_path(const std::vector<Point>& pts, bool closed) {
  PathData p;
  for (const Point& q : pts) {
    PathCmd c;
    c.op = p.cmds.empty() ? PathOp::M : PathOp::L;
    c.x = q.x, c.y = q.y;
    p.cmds.push_back(c);
  }
  if (closed) {
    PathCmd z;
    z.op = PathOp::Z;
    p.cmds.push_back(z);
  }
  return p;
}

// Clipper's integer grid: a thousand steps per unit.
constexpr double kGrid = 1000;

ClipperLib::Path clipper_path(const std::vector<Point>& pts) {
  ClipperLib::Path out;
  for (const Point& p : pts) out.push_back({std::llround(p.x * kGrid), std::llround(p.y * kGrid)});
  return out;
}

// ---- booleans

void BM_BooleanCurvedRings(benchmark::State& state) {
  const PathData a = ring_path(wavy_ring(1000, 500, 500, 400, 30)), b = ring_path(wavy_ring(1000, 650, 500, 400, 30));
  for (auto _ : state) benchmark::DoNotOptimize(path_boolean(a, b, kBooleanUnion, false, false));
}
BENCHMARK(BM_BooleanCurvedRings)->Unit(benchmark::kMillisecond);

void BM_BooleanCurvedRings_Lib2geom(benchmark::State& state) {
  const Geom::PathVector a = ring_geom(wavy_ring(1000, 500, 500, 400, 30));
  const Geom::PathVector b = ring_geom(wavy_ring(1000, 650, 500, 400, 30));
  for (auto _ : state) {
    Geom::PathIntersectionGraph graph(a, b);
    benchmark::DoNotOptimize(graph.getUnion());
  }
}
BENCHMARK(BM_BooleanCurvedRings_Lib2geom)->Unit(benchmark::kMillisecond);

void BM_BooleanPolygons(benchmark::State& state) {
  const PathData a = polygon_path(ragged_polygon(8000, 500, 500, 400, 1), true);
  const PathData b = polygon_path(ragged_polygon(8000, 650, 500, 400, 2), true);
  for (auto _ : state) benchmark::DoNotOptimize(path_boolean(a, b, kBooleanUnion, false, false));
}
BENCHMARK(BM_BooleanPolygons)->Unit(benchmark::kMillisecond);

void BM_BooleanPolygons_Clipper(benchmark::State& state) {
  const ClipperLib::Path a = clipper_path(ragged_polygon(8000, 500, 500, 400, 1));
  const ClipperLib::Path b = clipper_path(ragged_polygon(8000, 650, 500, 400, 2));
  for (auto _ : state) {
    ClipperLib::Clipper c;
    c.AddPath(a, ClipperLib::ptSubject, true);
    c.AddPath(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    c.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BooleanPolygons_Clipper)->Unit(benchmark::kMillisecond);

// ---- offsets: args are the vertex count and the join (0 miter, 1 round)

void BM_OffsetOutline(benchmark::State& state) {
  const PathData p = polygon_path(ragged_polygon(static_cast<int>(state.range(0)), 500, 500, 400, 3), true);
  const char* join = state.range(1) ? "round" : "miter";
  for (auto _ : state) benchmark::DoNotOptimize(offset_outline(p, join, false, 5, 4));
}
BENCHMARK(BM_OffsetOutline)->Args({2000, 0})->Args({2000, 1})->Args({16000, 0})->Args({16000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_OffsetOutline_ClipperOffset(benchmark::State& state) {
  const ClipperLib::Path p = clipper_path(ragged_polygon(static_cast<int>(state.range(0)), 500, 500, 400, 3));
  for (auto _ : state) {
    ClipperLib::ClipperOffset co(4, 0.25 * kGrid);
    co.AddPath(p, state.range(1) ? ClipperLib::jtRound : ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    ClipperLib::Paths out;
    co.Execute(out, 5 * kGrid);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_OffsetOutline_ClipperOffset)->Args({2000, 0})->Args({2000, 1})->Args({16000, 0})->Args({16000, 1})
    ->Unit(benchmark::kMillisecond);

// ---- the open stroke band of a long line: a plotted signal, and a
// scribble that crosses itself (its band overlaps, so the outline is the
// stroke's union)

std::vector<Point> signal_line(size_t n) {
  std::mt19937 rng(9);
  std::normal_distribution<double> step(0, 0.3);
  std::vector<Point> pts;
  double y = 0, v = 0;
  for (size_t i = 0; i < n; ++i) {
    v = 0.9 * v + step(rng);
    y = 0.995 * y + v;
    pts.push_back({i * 2.0, y});
  }
  return pts;
}

std::vector<Point> scribble(size_t n) {
  std::vector<Point> pts;
  for (size_t i = 0; i < n; ++i) {
    const double t = i * 0.01;
    pts.push_back({400 * std::sin(t * 1.3) + t * 2, 300 * std::cos(t * 0.7)});
  }
  return pts;
}

std::vector<Point> line_of(int64_t kind, size_t n) { return kind == 0 ? signal_line(n) : scribble(n); }

// Args: the points, and the line (0 the signal, 1 the scribble).
void BM_StrokeOutlineD(benchmark::State& state) {
  const Polyline line{line_of(state.range(1), static_cast<size_t>(state.range(0))), false};
  for (auto _ : state) benchmark::DoNotOptimize(stroke_outline_d(line, "butt", 1.5));
}
BENCHMARK(BM_StrokeOutlineD)->Args({25000, 0})->Args({100000, 0})->Args({25000, 1})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_StrokeOutlineD_ClipperOffset(benchmark::State& state) {
  const ClipperLib::Path line = clipper_path(line_of(state.range(1), static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    ClipperLib::ClipperOffset co(kBandMiterLimit, 0.25 * kGrid);
    co.AddPath(line, ClipperLib::jtMiter, ClipperLib::etOpenButt);
    ClipperLib::Paths out;
    co.Execute(out, 1.5 * kGrid);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_StrokeOutlineD_ClipperOffset)->Args({25000, 0})->Args({100000, 0})->Args({25000, 1})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// ---- the eraser: one 200-point stroke across fifty curved shapes

void BM_EraserAcrossShapes(benchmark::State& state) {
  std::vector<PathData> shapes;
  for (int i = 0; i < 50; ++i)
    shapes.push_back(ring_path(wavy_ring(24, 40.0 + (i % 10) * 90, 40.0 + (i / 10) * 90, 35, 4)));
  std::vector<Point> stroke;
  for (int i = 0; i < 200; ++i) stroke.push_back({i * 4.5, 20 + i * 2.0 + 15 * std::sin(i * 0.2)});
  for (auto _ : state) {
    const PathData footprint = eraser_footprint(stroke, 10);
    int cut = 0;
    for (const PathData& s : shapes) cut += erase_from_shape(s, footprint, false, 10).status;
    benchmark::DoNotOptimize(cut);
  }
}
BENCHMARK(BM_EraserAcrossShapes)->Unit(benchmark::kMillisecond);

// ---- selection commands over many shapes

// A drawing of n shapes in rows, every fourth a rotated rectangle, the rest
// stroked paths with a curve and a straight corner.
std::string path_ops_drawing(int n) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"layer\">";
  for (int i = 0; i < n; ++i) {
    const double x = (i % 100) * 30, y = (i / 100) * 30;
    if (i % 4 == 0) {
      svg += "<rect x=\"" + fmt_num(x) + "\" y=\"" + fmt_num(y) + "\" width=\"20\" height=\"12\" fill=\"#c33\" " +
             "stroke=\"#000\" stroke-width=\"2\" transform=\"rotate(15 " + fmt_num(x) + " " + fmt_num(y) + ")\"/>";
    } else {
      svg += "<path d=\"M" + fmt_num(x) + " " + fmt_num(y) + " L" + fmt_num(x + 20) + " " + fmt_num(y) + " C" +
             fmt_num(x + 25) + " " + fmt_num(y + 5) + " " + fmt_num(x + 20) + " " + fmt_num(y + 15) + " " +
             fmt_num(x + 10) + " " + fmt_num(y + 20) + " L" + fmt_num(x) + " " + fmt_num(y + 18) +
             " Z\" fill=\"#39c\" stroke=\"#036\" stroke-width=\"1.5\"/>";
    }
  }
  return svg + "</g></svg>";
}

using Run = std::function<void(Scene&, const std::vector<uint64_t>&, const IdSource&)>;

void run_command(benchmark::State& state, const Run& run) {
  const std::string svg = path_ops_drawing(static_cast<int>(state.range(0)));
  int counter = 0;
  IdSource ids = [&counter] { return "b" + std::to_string(++counter); };
  std::optional<Scene> scene;
  for (auto _ : state) {
    // Reading the drawing and freeing the last one are not timed.
    state.PauseTiming();
    scene.reset();
    scene.emplace(parse_svg(svg));
    // Every shape selected (the commands that do not descend into groups
    // need them one by one).
    std::vector<uint64_t> sel;
    for (const Node& shape : scene->svg_root()->children[0].children) sel.push_back(shape.nid);
    state.ResumeTiming();
    run(*scene, sel, ids);
  }
}

#define SELECTION_BENCH(name, body)                                                               \
  void BM_Select_##name(benchmark::State& state) {                                                \
    run_command(state, [](Scene& s, const std::vector<uint64_t>& n, [[maybe_unused]] const IdSource& id) { body; }); \
  }                                                                                               \
  BENCHMARK(BM_Select_##name)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)

SELECTION_BENCH(RoundCorners, round_corners_selection(s, n, 2, id));
SELECTION_BENCH(Roughen, roughen_selection(s, n, 4, 1, 3, id));
SELECTION_BENCH(TrimPath, trim_selection(s, n, 0.2, 0.8, false, id));
SELECTION_BENCH(HatchFill, hatch_selection(s, n, 30, 3, 0.5, id));
SELECTION_BENCH(PatternAlongPath, pattern_along_selection(s, n, PatternStamp::Circle, 2, 6, 0, StampStyle::Rotate, id));
SELECTION_BENCH(PunkBloat, punk_bloat_selection(s, n, 30));
SELECTION_BENCH(Twirl, twirl_selection(s, n, 90));
SELECTION_BENCH(FreeDistort, free_distort_selection(s, n, 0.1, 0, 0.2, 0, 0, 0.1, 0, 0));
SELECTION_BENCH(ZigZag, zigzag_selection(s, n, 2, 4, false));
SELECTION_BENCH(Tweak, tweak_selection(s, n, 2, 2, true, true, true, 1));
SELECTION_BENCH(OffsetPath, offset_selection(s, n, "round", id, 2));
SELECTION_BENCH(OutlineStroke, outline_stroke_selection(s, n, id));
SELECTION_BENCH(Expand, expand_selection(s, n, id, true));
SELECTION_BENCH(ResetBoundingBox, reset_bbox_selection(s, n, id));

}  // namespace
#undef SELECTION_BENCH
