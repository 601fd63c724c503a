// The Links and Navigator palettes:
// - LinksRefresh/1000: a drawing's 1,000 placed images, from the end of the
//   0.2 s debounce after an edit to the palette's rows rebuilt (the list
//   request, the entries read, the missing and changed passes, the rows
//   made in the next turn). Goal: under 100 ms.
// - NavigatorThumb/vxm: the navigator's thumbnail of the 10,000-shape drawing
//   (bench/scene/big_drawing.h): guides stripped, drawn at 25920 / 1000 dpi
//   (360 pixels on the long side) to PNG, on the main thread as the palette
//   does. NavigatorThumb/rsvg: rsvg-convert drawing the same text at the same
//   pixel size, less a trivial drawing's run of the same size (start-up and
//   writing). Goal: vxm within 1.0 × rsvg.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/controller/links/link_payload.h"
#include "app/controller/links/links_model.h"
#include "bench/app/pdf_bench_window.h"
#include "bench/scene/big_drawing.h"
#include "engines/core/engine_defaults.h"
#include "export/commands/guides.h"
#include "export/engine/skia_export.h"
#include "palettes/links/links_view.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"
#include "platform/qt/user_defaults.h"

namespace {

// Lists the same 1,000 entries every time it is asked.
class LinksNavigatorEngine : public VXMEngineDefaults {
 public:
  VXMLinksVM* model = nullptr;
  nlohmann::json entries = nlohmann::json::array();
  void js_list_images_a(VXMDone done) override {
    if (model) model->applyList(entries);
    vxm_complete(done);
  }
};

void links_navigator_drain() {
  for (int i = 0; i < 50 && platform::MainQueue::shared().pending() > 0; ++i) {
    platform::MainQueue::shared().drain();
    QCoreApplication::processEvents();
  }
}

void BM_LinksRefresh(benchmark::State& state) {
  benchwin::app();
  platform::UserDefaults defaults("");
  VXMLinksVM vm;
  vm.setDefaults(&defaults);
  auto engine = std::make_shared<LinksNavigatorEngine>();
  engine->model = &vm;
  vm.setJs(engine);
  const std::string uri = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  for (int i = 0; i < state.range(0); ++i)
    engine->entries.push_back({{"id", "img" + std::to_string(i)},
                               {"name", "picture " + std::to_string(i) + ".png"},
                               {"linked", i % 2 == 0},
                               {"link", i % 2 == 0 ? "/nowhere/picture" + std::to_string(i) + ".png" : ""},
                               {"href", uri},
                               {"w", 64 + i},
                               {"h", 48}});
  vxm::links::VXMLinksPaletteView view(vm, {}, true);
  view.show();
  // The rows on screen before the first edit.
  vm.requestList(engine);
  links_navigator_drain();
  for (auto _ : state) {
    state.PauseTiming();
    // Each round lists different widths, so the rows are made again.
    for (auto& e : engine->entries) e["w"] = e["w"].get<int>() + 1;
    vm.scheduleRefresh();
    platform::MainQueue::shared().advance(0.2);
    state.ResumeTiming();
    links_navigator_drain();
    benchmark::DoNotOptimize(view.rows().size());
  }
  state.counters["rows"] = double(view.rows().size());
}
BENCHMARK(BM_LinksRefresh)->Arg(1000)->Name("LinksRefresh")->Unit(benchmark::kMillisecond);

const std::string& links_navigator_text() {
  static const std::string text = big_drawing();
  return text;
}

void BM_NavigatorThumbVxm(benchmark::State& state) {
  const std::string& text = links_navigator_text();
  for (auto _ : state) {
    VXMSkiaExport::Bytes png = VXMSkiaExport::pngDataForSVG(vxm_export::strip_guides_layer(text), 25920.0 / 1000);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_NavigatorThumbVxm)->Name("NavigatorThumb/vxm")->Unit(benchmark::kMillisecond);

double links_navigator_rsvg(const std::string& path, const std::string& out) {
  platform::RunOptions o;
  o.argv = {"rsvg-convert", "-w", "360", "-h", "360", "-o", out, path};
  const auto t0 = std::chrono::steady_clock::now();
  if (!platform::run_program(o).ok()) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_NavigatorThumbRsvg(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::string big = (dir / "vxm-navigator-bench.svg").string(), empty = (dir / "vxm-navigator-empty.svg").string();
  std::ofstream(big) << links_navigator_text();
  std::ofstream(empty) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\"/>";
  const std::string out = (dir / "vxm-navigator-bench.png").string();
  if (links_navigator_rsvg(empty, out) < 0) return state.SkipWithError("rsvg-convert is not installed");
  for (auto _ : state) {
    const double base = links_navigator_rsvg(empty, out);
    const double full = links_navigator_rsvg(big, out);
    state.SetIterationTime(std::max(full - base, 0.0));
  }
}
BENCHMARK(BM_NavigatorThumbRsvg)->Name("NavigatorThumb/rsvg")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
