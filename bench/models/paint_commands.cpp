// The drawing model's paint and effect commands over 10,000 selected
// elements of the generated 100,000-element drawing of bench/scene/paint.cpp,
// each timed with its commit and its undo. The argument chooses how
// attribute edits are recorded: 0 one change per edit, 1 batched (the
// default); the two together are the figures before and after batching.
// Arrangement through the model is timed beside the structure operation
// alone on the same scene, and the mesh previews on 100 mesh-painted shapes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "models/vector/skia_model.h"
#include "scene/core/attr_batch.h"
#include "scene/core/scene.h"
#include "scene/paint_drawing.h"
#include "scene/structure/arrange.h"
#include "spread_shapes.h"

namespace {

constexpr size_t kPaintSelected = 10000;

struct PaintFixture {
  VXMSkiaModel model;
  VXMStrings selected;  // 10,000 shapes spread over the drawing
  PaintFixture() {
    model.loadMasterSVG(paintbench::drawing());
    model.masterSwatchSetLibrary(paintbench::library(), false);
    model.masterSeedUnmarkedNids();
    selected = modelbench::spread_shapes(model, kPaintSelected);
  }
};

PaintFixture& paint_fixture() {
  static PaintFixture f;
  return f;
}

struct Road {
  bool saved = svgscene::detail::g_attr_batching;
  explicit Road(const benchmark::State& state) { svgscene::detail::g_attr_batching = state.range(0) != 0; }
  ~Road() { svgscene::detail::g_attr_batching = saved; }
};

// The command and its undo; a first untimed round lets child lists and the
// model's indexes settle.
template <typename Command>
void paint_timed_step(benchmark::State& state, Command&& command) {
  Road road(state);
  VXMSkiaModel& m = paint_fixture().model;
  if (!command()) state.SkipWithError("the command changed nothing");
  m.undo();
  for (auto _ : state) {
    command();
    m.undo();
  }
}

void BM_DropShadow(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  paint_timed_step(state, [&] { return f.model.masterDropShadow(f.selected, 4, 4, 3, "#000000", 50, false); });
}

void BM_ImageEffects(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  paint_timed_step(state, [&] {
    return f.model.masterImageFilter(f.selected, true, false, false, 0.2, 0.1, 0, 0, false);
  });
}

void BM_ExpandAppearance(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  f.model.masterDropShadow(f.selected, 4, 4, 3, "#000000", 50, false);
  paint_timed_step(state, [&] { return !f.model.masterExpandAppearance(f.selected).empty(); });
  f.model.undo();
}

void BM_FlattenTransparency(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  f.model.masterChangeAttribute(f.selected, "fill-opacity", 0.5);
  paint_timed_step(state, [&] { return f.model.masterFlattenTransparency(f.selected, "#ffffff"); });
  f.model.undo();
}

void BM_AdjustColors(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  paint_timed_step(state, [&] { return f.model.masterAdjustColors(f.selected, 40, -10, 5); });
}

void BM_InvertColors(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  paint_timed_step(state, [&] { return f.model.masterFilterColors(f.selected, true); });
}

void BM_ConvertToGrayscale(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  paint_timed_step(state, [&] { return f.model.masterFilterColors(f.selected, false); });
}

void BM_NonScalingStroke(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  paint_timed_step(state, [&] { return f.model.masterSetNonScalingStroke(f.selected, true); });
}

void BM_SwatchApply(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  paint_timed_step(state, [&] { return f.model.masterSwatchApply(f.selected, "fill", "s7", paintbench::swatch_hex(7)); });
}

void BM_Pattern(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  paint_timed_step(state, [&] {
    return f.model.masterSetPattern(f.selected, "fill", "grid", "#000000", "", 12, std::nullopt, 0, 0);
  });
}

// One step of a colour preview: the previous value rolled back, the next
// one shown.
void BM_ColorPreviewStep(benchmark::State& state) {
  Road road(state);
  PaintFixture& f = paint_fixture();
  int i = 0;
  f.model.masterSetColorPreview(f.selected, "fill", "#102030");
  for (auto _ : state) f.model.masterSetColorPreview(f.selected, "fill", ++i % 2 ? "#405060" : "#102030");
  f.model.masterClearColorPreview();
}

// "top" and distribution through the model, and the structure operations
// alone on the same scene and elements.
void BM_ZOrderTopModel(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  paint_timed_step(state, [&] { return f.model.masterZOrder(f.selected, "top"); });
}

void BM_ZOrderTopScene(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  std::vector<uint64_t> nids = f.model.masterNodeIdsForNids(f.selected);
  std::reverse(nids.begin(), nids.end());
  svgscene::Scene& scene = *f.model.masterScene();
  paint_timed_step(state, [&] { return svgscene::move_to_top(scene, nids); });
}

void BM_DistributeModel(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  paint_timed_step(state, [&] { return f.model.masterDistribute(f.selected, "hg"); });
}

void BM_DistributeScene(benchmark::State& state) {
  PaintFixture& f = paint_fixture();
  std::vector<std::vector<uint64_t>> units;
  for (uint64_t n : f.model.masterNodeIdsForNids(f.selected)) units.push_back({n});
  svgscene::Scene& scene = *f.model.masterScene();
  paint_timed_step(state, [&] { return svgscene::distribute(scene, units, 6); });
}

// 100 rects of 200 x 200, each filled with its own 4 x 4 mesh: the previews
// of all of them (rasterising and encoding); the counter is per shape.
void BM_MeshPreviews(benchmark::State& state) {
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\">";
  for (int i = 0; i < 100; ++i)
    text += "<rect id=\"m" + std::to_string(i) + "\" x=\"" + std::to_string(i % 10 * 200) + "\" y=\"" +
            std::to_string(i / 10 * 200) + "\" width=\"200\" height=\"200\" fill=\"#" +
            std::to_string(100000 + i * 37) + "\"/>";
  text += "</svg>";
  VXMSkiaModel m;
  m.loadMasterSVG(text);
  const VXMStrings all = m.masterSelectAllNids(std::nullopt);
  for (const std::string& nid : all) m.masterApplyMesh({nid}, "fill", 4, 4, nullptr);
  size_t bytes = 0;
  for (auto _ : state) bytes = m.masterMeshPreviewsJSON().value_or("").size();
  if (bytes < 100 * 1000) state.SkipWithError("fewer previews than shapes");
  state.SetItemsProcessed(int64_t(state.iterations()) * 100);  // shapes
  state.counters["json_MB"] = double(bytes) / (1 << 20);
}

}  // namespace

#define OVER_10000 ->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)
BENCHMARK(BM_DropShadow) OVER_10000;
BENCHMARK(BM_ImageEffects) OVER_10000;
BENCHMARK(BM_ExpandAppearance) OVER_10000;
BENCHMARK(BM_FlattenTransparency) OVER_10000;
BENCHMARK(BM_AdjustColors) OVER_10000;
BENCHMARK(BM_InvertColors) OVER_10000;
BENCHMARK(BM_ConvertToGrayscale) OVER_10000;
BENCHMARK(BM_NonScalingStroke) OVER_10000;
BENCHMARK(BM_SwatchApply) OVER_10000;
BENCHMARK(BM_Pattern) OVER_10000;
BENCHMARK(BM_ColorPreviewStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ZOrderTopModel)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ZOrderTopScene)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DistributeModel)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DistributeScene)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MeshPreviews)->Unit(benchmark::kMillisecond)->Iterations(3);
#undef OVER_10000
