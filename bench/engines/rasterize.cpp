// Rasterize Selection on 1,000 shapes of the drawing of
// bench/scene/big_drawing.h at 300 ppi:
// - Rasterize/command: the whole command through VXMEditorEngine, with the
//   counter main_ms: the part that ran on the main thread (the plan, then the
//   replacement with its sync step; goal: under 16 ms);
// - Render/vxm: drawing the plan's SVG text to PNG (VXMSkiaExport), beside
//   Render/rsvg: rsvg-convert (Debian librsvg2-bin) drawing the same text at
//   the same pixel size, wall time less its start-up on a trivial file (goal:
//   the ratio of the two at most 1).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/native/skia_engine.h"
#include "export/engine/skia_export.h"
#include "models/vector/skia_model.h"
#include "pdf/peer_tools.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/text.h"
#include "scene/big_drawing.h"
#include "scene/core/scene.h"

extern char** environ;

namespace {

constexpr double kPpi = 300;
using RasterizeClock = std::chrono::steady_clock;

struct Raster {
  std::shared_ptr<VXMSkiaEngine> engine = std::make_shared<VXMSkiaEngine>();
  VXMSkiaModel& model;
  VXMStrings shapes;
  nlohmann::json plan;
  int width = 0, height = 0;  // the picture's pixels

  Raster() : model(*engine->skia_model()) {
    engine->bootMaster(big_drawing());
    VXMStrings ids;
    for (int i = 0; i < 1000; ++i) ids.push_back("s" + std::to_string(i));
    shapes = model.masterNidsForElementIds(ids);
    plan = model.masterRasterizePlan(shapes);
    if (plan.is_object()) {
      width = int(std::max(1.0, std::round(plan["width"].get<double>() * kPpi / 72)));
      height = int(std::max(1.0, std::round(plan["height"].get<double>() * kPpi / 72)));
    }
  }
  void select() { model.masterScene()->set_selection(model.masterNodeIdsForNids(shapes)); }
};

Raster& raster() {
  static Raster r;
  return r;
}

void BM_Command(benchmark::State& state) {
  Raster& r = raster();
  double main = 0, worst = 0, plan = 0, replace = 0;
  for (auto _ : state) {
    r.select();
    const int64_t cursor = r.model.undoCursor();
    bool finished = false;
    const RasterizeClock::time_point t0 = RasterizeClock::now();
    static_cast<VXMEditorEngine&>(*r.engine).js_rasterize_selection_a(false, kPpi,
                                                                        [&](VXMResult<void>) { finished = true; });
    const RasterizeClock::time_point t1 = RasterizeClock::now();
    // The picture is drawn on a background thread, which then hands the
    // replacement to the main queue.
    while (platform::MainQueue::shared().pending() == 0 && !finished) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const RasterizeClock::time_point t2 = RasterizeClock::now();
    platform::MainQueue::shared().drain();
    const RasterizeClock::time_point t3 = RasterizeClock::now();
    if (!finished || r.model.undoCursor() != cursor + 1) {
      state.SkipWithError("the selection was not rasterized");
      break;
    }
    const double ms = std::chrono::duration<double, std::milli>((t1 - t0) + (t3 - t2)).count();
    main += ms;
    plan += std::chrono::duration<double, std::milli>(t1 - t0).count();
    replace += std::chrono::duration<double, std::milli>(t3 - t2).count();
    worst = std::max(worst, ms);
    state.PauseTiming();
    r.model.undo();
    state.ResumeTiming();
  }
  state.counters["main_ms"] = main / double(std::max<int64_t>(1, state.iterations()));
  state.counters["main_worst_ms"] = worst;
  state.counters["plan_ms"] = plan / double(std::max<int64_t>(1, state.iterations()));
  state.counters["replace_ms"] = replace / double(std::max<int64_t>(1, state.iterations()));
  state.counters["pixels"] = double(r.width) * r.height;
}
BENCHMARK(BM_Command)->Name("Rasterize/command")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RenderVxm(benchmark::State& state) {
  Raster& r = raster();
  const std::string svg = r.plan.value("svg", "");
  for (auto _ : state) {
    std::optional<std::vector<uint8_t>> png = VXMSkiaExport::pngDataForSVG(svg, kPpi);
    if (!png) state.SkipWithError("no picture");
    benchmark::DoNotOptimize(png);
  }
  state.counters["pixels"] = double(r.width) * r.height;
}
BENCHMARK(BM_RenderVxm)->Name("Render/vxm")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Wall time of one rsvg-convert run, in seconds; negative when it failed.
double run_rsvg(const std::string& in, int w, int h) {
  const std::string ws = std::to_string(w), hs = std::to_string(h), out = in + ".png";
  const char* argv[] = {"rsvg-convert", "-w", ws.c_str(), "-h", hs.c_str(), "-o", out.c_str(), in.c_str(), nullptr};
  const RasterizeClock::time_point t0 = RasterizeClock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(RasterizeClock::now() - t0).count();
}

void BM_RenderRsvg(benchmark::State& state) {
  Raster& r = raster();
  const std::string in = benchpeer::temp_file("plan.svg", r.plan.value("svg", ""));
  const std::string trivial =
      benchpeer::temp_file("trivial.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>");
  std::vector<double> startups;
  for (int i = 0; i < 7; ++i) startups.push_back(run_rsvg(trivial, 16, 16));
  std::sort(startups.begin(), startups.end());
  const double startup = startups[startups.size() / 2];
  if (startup < 0) {
    state.SkipWithError("rsvg-convert is not installed");
    return;
  }
  for (auto _ : state) {
    const double t = run_rsvg(in, r.width, r.height);
    if (t < 0) {
      state.SkipWithError("rsvg-convert failed");
      break;
    }
    state.SetIterationTime(std::max(0.0, t - startup));
  }
  state.counters["startup_ms"] = startup * 1000;
  state.counters["pixels"] = double(r.width) * r.height;
}
BENCHMARK(BM_RenderRsvg)->Name("Render/rsvg")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// What the main thread's share is made of: the model's replacement of the
// 1,000 shapes by the image with the picture's data URI (Arg 1) and with an
// empty one (Arg 0), and the sync step after it.
void BM_ReplaceStep(benchmark::State& state) {
  Raster& r = raster();
  std::string href = "data:,";
  if (state.range(0)) {
    std::optional<std::vector<uint8_t>> png = VXMSkiaExport::pngDataForSVG(r.plan.value("svg", ""), kPpi);
    if (!png) {
      state.SkipWithError("no picture");
      return;
    }
    href = "data:image/png;base64," +
           tolvendi::to_base64(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  }
  double replace = 0, sync = 0;
  for (auto _ : state) {
    r.select();
    const RasterizeClock::time_point t0 = RasterizeClock::now();
    const VXMStrings inserted = r.model.masterReplaceSelectionWithImage(
        r.shapes, href, r.plan["x"].get<double>(), r.plan["y"].get<double>(), r.plan["width"].get<double>(),
        r.plan["height"].get<double>());
    const RasterizeClock::time_point t1 = RasterizeClock::now();
    r.engine->syncAfterEdit("commit");
    const RasterizeClock::time_point t2 = RasterizeClock::now();
    if (inserted.empty()) state.SkipWithError("nothing replaced");
    replace += std::chrono::duration<double, std::milli>(t1 - t0).count();
    sync += std::chrono::duration<double, std::milli>(t2 - t1).count();
    state.PauseTiming();
    r.model.undo();
    state.ResumeTiming();
  }
  const double n = double(std::max<int64_t>(1, state.iterations()));
  state.counters["href_MB"] = double(href.size()) / 1e6;
  state.counters["model_replace_ms"] = replace / n;
  state.counters["sync_ms"] = sync / n;
}
BENCHMARK(BM_ReplaceStep)->Name("Rasterize/replace_step")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
