// The Text palette's catalogue, family list and hover preview, offscreen:
// - the catalogue's prewarm of every installed family (the three family
//   questions) with the axes of each, from cold caches, beside
//   `fc-list : family variable color` run in the same iteration (fontconfig's
//   cache warmed first); the counter `ratio` is ours over fc-list's (goal 2
//   at most);
// - the family list shown over a catalogue of 5,000 families until its rows
//   are painted (goal under 100 ms), and one keystroke's filtering and repaint
//   (goal under 16 ms);
// - a hover preview on a text of 1,000 words selected in a canvas: the
//   preview call the debounce makes, until the canvas is drawn again (goal
//   under 33 ms), two families in turn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/controller/font_families.h"
#include "app/window/undo_gated_canvas_view.h"
#include "bench/app/pdf_bench_window.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/text/font_family_list_view.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"

namespace {

void text_bench_drain() {
  benchwin::drain();
  QCoreApplication::processEvents();
}

double text_bench_seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TextCatalogPrewarmBesideFcList(benchmark::State& state) {
  benchwin::app();
  platform::RunOptions fc;
  fc.argv = {"fc-list", ":", "family", "variable", "color"};
  if (!platform::run_program(fc).ok()) return state.SkipWithError("fc-list failed");
  const std::vector<std::string> families = vxmSortedFontFamilies();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    fontCatalogueForget();
    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    prewarmFontFamilies(families, [&] { done = true; });
    for (const std::string& family : families) benchmark::DoNotOptimize(fontAxesForFamily(family));
    while (!done) platform::MainQueue::shared().drain();
    const double mine = text_bench_seconds_since(start);
    const auto peer = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(platform::run_program(fc));
    const double peers = text_bench_seconds_since(peer);
    ours += mine;
    theirs += peers;
    state.SetIterationTime(mine);
  }
  state.counters["families"] = double(families.size());
  state.counters["ours_ms"] = benchmark::Counter(ours * 1000 / double(state.iterations()));
  state.counters["fc_list_ms"] = benchmark::Counter(theirs * 1000 / double(state.iterations()));
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_TextCatalogPrewarmBesideFcList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

std::vector<std::string> text_bench_families() {
  std::vector<std::string> entries;
  for (int i = 0; i < 5000; ++i) entries.push_back("Family " + std::to_string(i) + (i % 3 ? " Sans" : " Serif"));
  return entries;
}

void BM_TextFamilyListShown5000(benchmark::State& state) {
  benchwin::app();
  const std::vector<std::string> entries = text_bench_families();
  prewarmFontFamilies({}, {});
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto* list = new vxm::palettes::VXMFontFamilyList(entries, "Family 2500 Sans", "The quick brown fox", nullptr,
                                                     {}, nullptr);
    list->show();
    // Drawn as the screen would draw it (an offscreen popup is not exposed).
    benchmark::DoNotOptimize(list->grab());
    state.SetIterationTime(text_bench_seconds_since(start));
    state.counters["rows_drawn"] = double(list->rows()->facesLookedUp());
    delete list;
    text_bench_drain();
  }
}
BENCHMARK(BM_TextFamilyListShown5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TextFamilyListKeystroke5000(benchmark::State& state) {
  benchwin::app();
  auto* list = new vxm::palettes::VXMFontFamilyList(text_bench_families(), "Family 2500 Sans", "Sample", nullptr, {},
                                                   nullptr);
  list->show();
  text_bench_drain();
  QLineEdit* search = list->searchField();
  const char* const typed[] = {"1", "12", "1", ""};
  size_t at = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    search->setText(QString::fromLatin1(typed[at++ % 4]));
    benchmark::DoNotOptimize(list->grab());
    state.SetIterationTime(text_bench_seconds_since(start));
  }
  delete list;
  text_bench_drain();
}
BENCHMARK(BM_TextFamilyListKeystroke5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_TextHoverPreview1000Words(benchmark::State& state) {
  benchwin::app();
  auto doc = std::make_shared<benchwin::DrawingBenchDocument>();
  std::string words;
  for (int i = 0; i < 1000; ++i) words += (i ? " " : "") + std::string(i % 2 ? "palette" : "word");
  doc->text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"800\">"
              "<text id=\"long\" x=\"10\" y=\"40\" font-family=\"DejaVu Sans\" font-size=\"12\">" + words +
              "</text></svg>";
  std::shared_ptr<VXMDocManager> ctl = VXMDocManager::create();
  ctl->setStores(&benchwin::defaults(), &benchwin::prefs());
  ctl->xdoc = doc;
  auto canvas = std::make_unique<VXMUndoGatedCanvasView>();
  canvas->resize(1200, 800);
  canvas->setSceneMode(true);
  canvas->show();
  ctl->bootNative(canvas.get());
  text_bench_drain();
  std::shared_ptr<VXMSkiaEngine> engine = ctl->current_skia_engine();
  canvas->applySelectionNids(engine->skia_model()->masterNidsForElementIds({"long"}));
  text_bench_drain();
  canvas->renderNow();
  engine->js_font_preview_begin_now();
  const char* const families[] = {"DejaVu Serif", "DejaVu Sans Mono"};
  size_t at = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    engine->js_font_preview_apply_now(families[at++ % 2]);
    canvas->renderNow();
    state.SetIterationTime(text_bench_seconds_since(start));
  }
  engine->js_font_preview_end_now(std::nullopt);
  canvas->renderNow();
  ctl->releaseController();
  canvas.reset();
  text_bench_drain();
}
BENCHMARK(BM_TextHoverPreview1000Words)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
