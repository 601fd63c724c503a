// Script runs on the big drawing: the start of a run (engine, runner scripts,
// an empty script), 10,000 rectangles through pathItems.rectangle beside the
// same edits as one native transaction, and the boxes of 1,000 text elements
// read through `bbox` beside the text engine's direct measure.
// Goals: start under 30 ms; the rectangles at most 10x the native transaction
// and under 2 s; bbox within 1.5x the direct measure.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <filesystem>
#include <time.h>

#include "bench/scene/big_drawing.h"
#include "scene/core/reader.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/text_runs.h"
#include "scene/structure/layers.h"
#include "scene/text/text_engine.h"
#include "services/scripting/jsx_runner.h"

namespace {

void setup() {
  static bool done = [] {
    static int argc = 1;
    static char name[] = "scripting_run_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    std::string res = std::filesystem::weakly_canonical(std::filesystem::path(VXM_FIXTURES_DIR) / "../../resources");
    svgscene::set_asset_root(res + "/plimbard/jsadd/illustrator/", res + "/scripting_dom.js");
    return true;
  }();
  (void)done;
}

void BM_RunStart(benchmark::State& state) {
  setup();
  svgscene::Scene scene(svgscene::parse_svg(big_drawing()));
  for (auto _ : state) benchmark::DoNotOptimize(svgscene::run_jsx("", scene, {}, {}, ""));
}
BENCHMARK(BM_RunStart)->Unit(benchmark::kMillisecond);

void BM_ScriptRectangles(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    state.PauseTiming();
    svgscene::Scene scene(svgscene::parse_svg(big_drawing()));
    state.ResumeTiming();
    auto r = svgscene::run_jsx("var p = app.activeDocument.pathItems;"
                               "for (var i = 0; i < 10000; i++) p.rectangle(i % 100 * 10, (i / 100 | 0) * 10, 8, 8);",
                               scene, {}, {}, "");
    if (!r.ok) state.SkipWithError(r.error.c_str());
  }
}
BENCHMARK(BM_ScriptRectangles)->Unit(benchmark::kMillisecond);

void BM_NativeRectangles(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    svgscene::Scene scene(svgscene::parse_svg(big_drawing()));
    state.ResumeTiming();
    svgscene::IdAllocator ids(scene);
    std::vector<svgscene::LayerInfo> layers = svgscene::list_layers(scene);
    uint64_t parent = layers.empty() ? scene.svg_root()->nid : layers.back().nid;
    svgscene::Transaction tx = scene.begin("Run script");
    for (int i = 0; i < 10000; ++i) {
      svgscene::Node n = svgscene::make_element(
          "rect", {{"x", std::to_string(i / 100 * 10)}, {"y", std::to_string(i % 100 * 10)}, {"width", "8"},
                   {"height", "8"}, {"fill", "#ffffff"}, {"stroke", "#000000"}, {"id", ids.next()}});
      tx.insert_node(parent, SIZE_MAX, std::move(n));
    }
    scene.commit(tx);
  }
}
BENCHMARK(BM_NativeRectangles)->Unit(benchmark::kMillisecond);

std::string texts() {
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg"><g><title>L</title>)";
  for (int i = 0; i < 1000; ++i)
    s += "<text x=\"" + std::to_string(i) + "\" y=\"20\" font-size=\"14\">Label " + std::to_string(i) + "</text>";
  return s + "</g></svg>";
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The run that reads 1,000 boxes, beside, in the same iterations, a run of an
// empty script (the start, which has its own goal) and the text engine's
// direct measures of the same texts: the goal is on the boxes, so the ratio
// that counts is the run's time net of its start against the direct measure.
// The engine's lighter extent measure (no clusters), which the boxes use, is
// shown beside. Times are this thread's CPU milliseconds, steadier than wall
// time on a loaded machine.
void BM_ScriptTextBBox(benchmark::State& state) {
  setup();
  svgscene::Scene scene(svgscene::parse_svg(texts()));
  svgscene::TextEngine* engine = svgscene::shared_usable_text_engine();
  if (!engine) return state.SkipWithError("no usable text engine");
  svgscene::TextFont font;
  font.size = 14;
  double run = 0, start = 0, direct = 0, extent = 0;
  for (auto _ : state) {
    double t = thread_cpu_ms();
    auto r = svgscene::run_jsx("var t = __scene.descendants(__scene.currentLayer(), 'text'), s = 0;"
                               "for (var i = 0; i < t.length; i++) s += __scene.bbox(t[i])[2]; s",
                               scene, {}, {}, "");
    if (!r.ok) return state.SkipWithError(r.error.c_str());
    run += thread_cpu_ms() - t;
    t = thread_cpu_ms();
    benchmark::DoNotOptimize(svgscene::run_jsx("", scene, {}, {}, ""));
    start += thread_cpu_ms() - t;
    t = thread_cpu_ms();
    double s = 0;
    for (int i = 0; i < 1000; ++i) s += engine->measure("Label " + std::to_string(i), font).advance;
    direct += thread_cpu_ms() - t;
    t = thread_cpu_ms();
    for (int i = 0; i < 1000; ++i) s += engine->measure_extent("Label " + std::to_string(i), font).advance;
    extent += thread_cpu_ms() - t;
    benchmark::DoNotOptimize(s);
  }
  const double n = double(state.iterations());
  state.counters["run_ms"] = run / n;
  state.counters["start_ms"] = start / n;
  state.counters["direct_ms"] = direct / n;
  state.counters["extent_ms"] = extent / n;
  state.counters["ratio_with_start"] = direct > 0 ? run / direct : -1;
  state.counters["ratio_net"] = direct > 0 ? (run - start) / direct : -1;
  state.counters["ratio_net_extent"] = extent > 0 ? (run - start) / extent : -1;
}
BENCHMARK(BM_ScriptTextBBox)->Unit(benchmark::kMillisecond);

void BM_DirectTextMeasure(benchmark::State& state) {
  svgscene::TextEngine* engine = svgscene::shared_usable_text_engine();
  if (!engine) {
    state.SkipWithError("no usable text engine");
    return;
  }
  svgscene::TextFont font;
  font.size = 14;
  for (auto _ : state) {
    double s = 0;
    for (int i = 0; i < 1000; ++i) s += engine->measure("Label " + std::to_string(i), font).advance;
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_DirectTextMeasure)->Unit(benchmark::kMillisecond);

}  // namespace

