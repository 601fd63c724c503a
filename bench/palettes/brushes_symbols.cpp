// The Brushes and Symbols palettes' figures: 64 x 64 thumbnails of the six
// presets and 200 user brushes drawn cold, beside rsvg-convert drawing the
// same wrapper files in the same run; the shape library read as the symbols
// store is made, and one search keystroke over it; the Document tab of a
// drawing with 1,000 symbols listed and its visible cells drawn; a brush
// applied to 100 selected paths through a cell click beside the bare
// js_apply_brush_to_selection_a. Goals: thumbnails no slower than the peer,
// the library under 50 ms, a keystroke under 16 ms, the tab under 200 ms, the
// click under 1 ms over the bare call.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/stores/brushes/brushes_store.h"
#include "app/stores/symbols/symbols_store.h"
#include "engines/core/doc_manager.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/brushes/brushes_palette_view.h"
#include "palettes/symbols/symbols_palette_view.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"
#include "platform/qt/user_defaults.h"
#include "scene/core/scene.h"

namespace {

QApplication& brushes_bench_app() {
  static int argc = 1;
  static char name[] = "palettes_brushes_symbols_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

void brushes_bench_drain() {
  for (int i = 0; i < 50 && platform::MainQueue::shared().pending() > 0; ++i) platform::MainQueue::shared().drain();
  QCoreApplication::processEvents();
}

std::string brushes_bench_folder() {
  return (std::filesystem::path(VXM_BRUSHES_BENCH_RESOURCES) / "plimbard" / "shapelib").string();
}

// The six presets and 200 user brushes (stars of varying points).
std::vector<VXMBrushDef> brushes_bench_brushes() {
  std::vector<VXMBrushDef> all = VXMBrushesStore::presets();
  for (int i = 0; i < 200; ++i) {
    VXMBrushDef b = VXMBrushesStore::presets()[size_t(i % 6)];
    b.id = "user-" + std::to_string(i);
    b.preset = false;
    b.w += i % 7;
    all.push_back(b);
  }
  return all;
}

void BM_BrushThumbnailsCold(benchmark::State& state) {
  const std::vector<VXMBrushDef> brushes = brushes_bench_brushes();
  for (auto _ : state) {
    platform::UserDefaults defaults("");
    VXMBrushesStore store(defaults);  // empty caches: every picture is drawn
    for (const VXMBrushDef& b : brushes) benchmark::DoNotOptimize(store.thumbnail(b));
  }
  state.counters["thumbnails"] = double(brushes.size());
}
BENCHMARK(BM_BrushThumbnailsCold)->Unit(benchmark::kMillisecond);

// The peer: rsvg-convert drawing the same wrapper files, one run each.
void BM_BrushThumbnailsRsvgConvert(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vxm-bench-brush-thumbs";
  std::filesystem::create_directories(dir);
  std::vector<std::string> files;
  for (const VXMBrushDef& b : brushes_bench_brushes()) {
    files.push_back((dir / (b.id + ".svg")).string());
    std::ofstream(files.back()) << VXMBrushesStore::thumbnailSVG(b, "");
  }
  for (auto _ : state) {
    for (const std::string& f : files) {
      platform::RunOptions o;
      o.argv = {"rsvg-convert", "-w", "64", "-h", "64", "-o", f + ".png", f};
      if (!platform::run_program(o).ok()) return state.SkipWithError("rsvg-convert is not installed");
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BrushThumbnailsRsvgConvert)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ShapeLibraryLoad(benchmark::State& state) {
  const std::string folder = brushes_bench_folder();
  size_t items = 0;
  for (auto _ : state) {
    platform::UserDefaults defaults("");
    VXMSymbolsStore store(defaults, folder);
    items = store.libraryCount();
  }
  state.counters["shapes"] = double(items);
}
BENCHMARK(BM_ShapeLibraryLoad)->Unit(benchmark::kMillisecond);

// One keystroke: the filter set, the visible sections computed and the
// Library grid laid out anew.
void BM_LibrarySearchKeystroke(benchmark::State& state) {
  brushes_bench_app();
  platform::UserDefaults defaults("");
  VXMSymbolsStore store(defaults, brushes_bench_folder());
  vxm::palettes::VXMSymbolsPaletteView view(store);
  view.resize(242, 420);
  const char* queries[] = {"a", "ar", "arr", "arro", "arrow"};
  size_t i = 0;
  for (auto _ : state) {
    store.setFilter(queries[i++ % 5]);
    benchmark::DoNotOptimize(store.visibleSections().size());
  }
}
BENCHMARK(BM_LibrarySearchKeystroke)->Unit(benchmark::kMillisecond);

class BrushesBenchSymbols : public VXMEngineDefaults {
 public:
  std::vector<VXMSymbolDef> symbols;
  void js_list_symbols_a(VXMCompletion<std::vector<VXMSymbolDef>> done) override { vxm_complete(done, symbols); }
};

// The Document tab of 1,000 symbols: the list read, the grid built and the
// cells in view drawn with their thumbnails (cold each time).
void BM_DocumentTabThousandSymbols(benchmark::State& state) {
  brushes_bench_app();
  auto engine = std::make_shared<BrushesBenchSymbols>();
  for (int i = 0; i < 1000; ++i)
    engine->symbols.push_back({"sym" + std::to_string(i), "Symbol " + std::to_string(i),
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><circle cx=\"5\" cy=\"5\" r=\"" +
                                   std::to_string(1 + i % 4) + "\" fill=\"#336699\"/></svg>",
                               int64_t(i % 3)});
  for (auto _ : state) {
    platform::UserDefaults defaults("");
    VXMSymbolsStore store(defaults, "");
    VXMSymbolsHost host;
    host.engine = [engine]() -> std::shared_ptr<VXMEditorEngine> { return engine; };
    store.setHost(host);
    store.setTab(VXMSymbolsTab::document);
    vxm::palettes::VXMSymbolsPaletteView view(store);
    view.resize(242, 420);
    view.show();
    store.reload();
    brushes_bench_drain();
    benchmark::DoNotOptimize(view.grab());
    if (store.symbols().size() != 1000) return state.SkipWithError("the list did not arrive");
  }
}
BENCHMARK(BM_DocumentTabThousandSymbols)->Unit(benchmark::kMillisecond);

// A drawing of 100 paths, all selected, and a brush.
struct BrushesBenchDrawing {
  std::shared_ptr<VXMSkiaEngine> engine = std::make_shared<VXMSkiaEngine>();
  VXMSkiaModel& model;
  VXMStrings all;
  BrushesBenchDrawing() : model(*engine->skia_model()) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\">";
    VXMStrings ids;
    for (int i = 0; i < 100; ++i) {
      svg += "<path id=\"p" + std::to_string(i) + "\" d=\"M10 " + std::to_string(10 * i) + " L990 " +
             std::to_string(10 * i) + "\" stroke=\"#000\"/>";
      ids.push_back("p" + std::to_string(i));
    }
    svg += "</svg>";
    engine->bootMaster(svg);
    all = model.masterNidsForElementIds(ids);
  }
  void selectAll() { model.masterScene()->set_selection(model.masterNodeIdsForNids(all)); }
};

void BM_ApplyBrushBare(benchmark::State& state) {
  BrushesBenchDrawing d;
  const VXMBrushDef dot = VXMBrushesStore::presets()[0];
  for (auto _ : state) {
    d.selectAll();
    d.engine->js_apply_brush_to_selection_a(dot, nullptr);
    brushes_bench_drain();
    state.PauseTiming();
    d.engine->js_menu_undo_now();
    brushes_bench_drain();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ApplyBrushBare)->Unit(benchmark::kMillisecond);

void BM_ApplyBrushCellClick(benchmark::State& state) {
  brushes_bench_app();
  BrushesBenchDrawing d;
  platform::UserDefaults defaults("");
  VXMBrushesHost host;
  host.engine = [&]() -> std::shared_ptr<VXMEditorEngine> { return d.engine; };
  host.hasDocument = [] { return true; };
  host.hasSelection = [] { return true; };
  VXMBrushesStore store(defaults, host);
  vxm::palettes::VXMBrushesPaletteView view(store);
  vxm::palettes::VXMBrushCell* cell = view.cellFor(std::string("preset.dot"));
  for (auto _ : state) {
    d.selectAll();
    cell->click();
    brushes_bench_drain();
    state.PauseTiming();
    d.engine->js_menu_undo_now();
    brushes_bench_drain();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ApplyBrushCellClick)->Unit(benchmark::kMillisecond);

}  // namespace
