// The paint commands after a click in a panel, on a generated drawing of
// 100,000 elements whose fills are linked to a library of 500 swatches.
// Each command is timed with its commit and its undo (which restores the
// drawing for the next round); the selection description only reads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/paint/color_adjust.h"
#include "scene/paint/gradients.h"
#include "scene/paint/markers.h"
#include "scene/paint/panel_json.h"
#include "scene/paint/swatch_library.h"
#include "scene/paint/swatches.h"
#include "scene/paint_drawing.h"

using namespace svgscene;

namespace {

using paintbench::drawing;
using paintbench::library;
constexpr size_t kSelected = 10000;

// Holds the parsed drawing and the node ids that the benchmarks select. The ids stay valid between
// benchmarks only because each editing command is undone before the next one runs.
struct Fixture {
  Scene scene;
  uint64_t graded = 0;
  uint64_t one = 0;                // a rect
  std::vector<uint64_t> shapes;    // 10,000 elements spread over the drawing
  std::vector<uint64_t> paths;     // 10,000 paths
  Fixture() : scene(parse_svg(drawing())) {
    // The library's ids s0 to s499 are the same ones the drawing names in its se:fill-swatch and
    // se:stroke-swatch attributes.
    swatch_set_library(scene, library(), false);
    std::vector<uint64_t> all_paths, all_shapes;
    collect(*scene.svg_root(), all_shapes, all_paths);
    // The gradient-filled rect is written before the generated elements, so document order puts it
    // first.
    graded = all_shapes.front();
    one = all_shapes[all_shapes.size() / 2 + 1];
    // Starts at 1 to leave out the gradient rect. With 100,001 shapes the step is 100001 / 10000 =
    // 10, giving indices 1, 11, up to 99991. The drawing needs at least kSelected shapes, or the
    // step becomes 0 and one id is repeated.
    for (size_t i = 1; i < all_shapes.size() && shapes.size() < kSelected; i += all_shapes.size() / kSelected)
      shapes.push_back(all_shapes[i]);
    // 50,000 paths give a step of 5.
    for (size_t i = 0; i < all_paths.size() && paths.size() < kSelected; i += all_paths.size() / kSelected)
      paths.push_back(all_paths[i]);
  }
  static void collect(const Node& n, std::vector<uint64_t>& shapes, std::vector<uint64_t>& paths) {
    for (const Node& c : n.children) {
      if (!c.is_element()) continue;
      const std::string_view name = local_name(c.name);
      // Only groups are entered, so the contents of defs are never collected.
      if (name == "g") collect(c, shapes, paths);
      if (name == "rect" || name == "path") shapes.push_back(c.nid);
      if (name == "path") paths.push_back(c.nid);
    }
  }
};

// Built on the first call and then shared; callers fetch it before their loop, so parsing stays
// out of the timings.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// Times the command with its undo; a first untimed round lets child lists
// grow their buffers once.
template <typename Command>
void timed_step(benchmark::State& state, Scene& scene, Command&& command) {
  command();
  scene.undo();
  for (auto _ : state) {
    // One undo follows each command, so a command has to commit exactly one history step for the
    // drawing to come back unchanged.
    command();
    scene.undo();
  }
}

void BM_SetColorOne(benchmark::State& state) {
  Fixture& f = fixture();
  SwatchContext context;
  int n = 0;
  // The counter keeps rising across rounds, so no id is handed out twice within a run.
  context.make_id = [&] { return "new" + std::to_string(++n); };
  timed_step(state, f.scene, [&] {
    // This colour matches no library swatch: their green byte is 17 or 81, here it is 1.
    benchmark::DoNotOptimize(set_color(f.scene, {f.one}, PaintTarget::Fill, "#FE0102", context, {}));
  });
}

void BM_PanelJsonGradient(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(selected_panel_json(f.scene, {f.graded}, false));
}

void BM_PanelJsonMany(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(selected_panel_json(f.scene, f.shapes, false));
}

void BM_SetGradientMany(benchmark::State& state) {
  Fixture& f = fixture();
  GradientSpec spec;
  spec.kind = int32_t(GradientKind::Radial);
  spec.stops = {{0, "#ff0000", 1}, {1, "#00ff00", 1}};
  timed_step(state, f.scene, [&] {
    // The fixed id can be used every round because the undo takes the previous gradient away.
    benchmark::DoNotOptimize(set_gradient(f.scene, f.shapes, PaintTarget::Fill, spec, "bench-gradient"));
  });
}

void BM_AdjustColorsMany(benchmark::State& state) {
  Fixture& f = fixture();
  timed_step(state, f.scene, [&] { benchmark::DoNotOptimize(adjust_colors(f.scene, f.shapes, {40, -10, 5})); });
}

void BM_SetMarkerMany(benchmark::State& state) {
  Fixture& f = fixture();
  timed_step(state, f.scene, [&] {
    benchmark::DoNotOptimize(set_marker(f.scene, f.paths, MarkerPosition::End, MarkerSpec{0, "", 150}));
  });
}

}  // namespace

// Fixes the count at five timed rounds instead of letting the library choose it.
#define ONE_CLICK ->Unit(benchmark::kMillisecond)->Iterations(5)
BENCHMARK(BM_SetColorOne) ONE_CLICK;
BENCHMARK(BM_PanelJsonGradient)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanelJsonMany) ONE_CLICK;
BENCHMARK(BM_SetGradientMany) ONE_CLICK;
BENCHMARK(BM_AdjustColorsMany) ONE_CLICK;
BENCHMARK(BM_SetMarkerMany) ONE_CLICK;
#undef ONE_CLICK
