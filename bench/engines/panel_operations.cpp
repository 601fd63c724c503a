// The palettes' operations through the drawing engine beside the bare model
// calls they make, in the same run (no outside program does an engine round
// trip, so the bare call is the reference):
//
// - Report/...: the text attribute report of 100 and 1,000 selected texts
//   (textAttributeReport) beside masterTextAttrs + masterTextCharReport.
// - Layers/...: the layers list of 50 and 200 layers (js_get_layers_a, its
//   JSON decoded into rows) beside the model's layers JSON.
// - Again/...: Transform Again of a (1, 0) move on 1 and 10,000 elements of
//   the 10,000-shape drawing beside masterMoveSelection; Swatch/...: a swatch
//   applied to them beside masterSwatchApply; Gesture/...: a panel opacity
//   drag of 1,000 changes (begin, changes, end, the queue drained) beside one
//   masterSetOpacity. Each followed by its undo. SyncStep/full/... is the
//   sync step alone on the same selection made to read the drawing, as the
//   road does after a change (SyncStep/... the step over an unchanged
//   drawing, which sends what it sent before), and SelectionRead the frame's
//   read of the selection: Road - Bare - SyncStep/full - SelectionRead is
//   what the engine itself adds (goal under 1 ms). Added/... run the bare
//   command and the road of each of the three in pairs within one
//   iteration, on 1, 10, 100, 1,000 and 10,000 selected elements (one table,
//   from which the fixed part and the part per element are fitted), and
//   report the medians (bare_ms, road_ms, added_ms = the
//   median of road - bare over the pairs): the figure to read for "the
//   engine adds"; road_wall_ms is the road's wall time beside it. Added/.../fresh:0 repeats the same command, so the sync
//   step proves each element unchanged since the step before;
//   Added/.../fresh:1 alternates two values (a move either way, two colours,
//   two last opacities), so each step describes and decodes every element
//   again, as after commands in use.
// - Lists/...: js_list_images_a and js_list_symbols_a on the 50 MB drawing
//   with 100 embedded images and 200 symbols, beside serializeMaster alone
//   (goal under 100 ms, and no text written: "peak_MB" is the heap's peak
//   during the call, far below the 60 MB a written text would hold).
// - Place/png20mb: js_place_image_a of a 20 MB PNG data URI (the sync step
//   and the image list included): "copies" is the heap's peak during the call
//   above what it held before and after, in sizes of the href (goal 1);
//   "list_copies" is the peak of that image list alone, run again after the
//   placement (its entry's "href" and "orig" fields are two copies);
//   Place/png20mb_paste: the model's paste of its markup alone (goal 0: the
//   markup and the drawing's copy are all it holds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/doc_manager.h"
#include "engines/native/skia_engine.h"
#include "engines/panel/selected_panel.h"
#include "engines/values/asset_defs.h"
#include "engines/values/layer_rows.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "scene/big_drawing.h"
#include "scene/core/scene.h"

// ---- heap accounting (live bytes and their peak) ---------------------------------------------

namespace {
std::atomic<int64_t> g_live{0}, g_peak{0};

void* counted_alloc(std::size_t size) {
  void* p = std::malloc(size + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = size;
  const int64_t now = g_live.fetch_add(int64_t(size)) + int64_t(size);
  int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + 16;
}

void counted_free(void* p) {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  g_live.fetch_sub(int64_t(*reinterpret_cast<std::size_t*>(base)));
  std::free(base);
}
}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

class PanelQuietController : public VXMDocManagerProtocol {
 public:
  size_t listed = 0;
  void setUndoStackPointer(int64_t) override {}
  void refreshDependentPalettes() override {}
  bool editor_ready() const override { return true; }
  void markDocumentEdited() override {}
  void applyPaintSummary(const std::optional<std::string>&, const std::optional<std::string>&) override {}
  void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel> panel) override {
    benchmark::DoNotOptimize(panel.get());
  }
  void setCanvasSize(double, double) override {}
  void deliverImageList(const nlohmann::json& entries) override { listed = entries.size(); }
};

struct Bench {
  std::shared_ptr<VXMSkiaEngine> engine = std::make_shared<VXMSkiaEngine>();
  std::shared_ptr<PanelQuietController> controller = std::make_shared<PanelQuietController>();
  VXMSkiaModel& model;

  explicit Bench(const std::string& text) : model(*engine->skia_model()) {
    engine->gui_delegatex_store = controller;
    engine->bootMaster(text);
  }
  void selectIds(const std::string& prefix, int64_t n) {
    VXMStrings ids;
    for (int64_t i = 0; i < n; ++i) ids.push_back(prefix + std::to_string(i));
    model.masterScene()->set_selection(model.masterNodeIdsForNids(model.masterNidsForElementIds(ids)));
  }
  VXMStrings selection() { return model.masterSelectionNids(); }
};

std::string texts_drawing() {
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000"><g><title>Layer 1</title>)";
  for (int i = 0; i < 1000; ++i)
    s += "<text id=\"t" + std::to_string(i) + "\" x=\"" + std::to_string(i % 30 * 30) + "\" y=\"" +
         std::to_string(i / 30 * 30 + 20) + "\" font-family=\"" + (i % 2 ? "Serif" : "Sans") +
         "\" font-size=\"" + std::to_string(10 + i % 5) + "\"" + (i % 3 ? "" : " font-weight=\"bold\"") +
         ">Text <tspan fill=\"#ff0000\">" + std::to_string(i) + "</tspan></text>";
  return s + "</g></svg>";
}

std::string layers_drawing(int layers) {
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000">)";
  for (int i = 0; i < layers; ++i)
    s += "<g id=\"l" + std::to_string(i) + "\"><title>Layer " + std::to_string(i) + "</title><rect x=\"" +
         std::to_string(i) + "\" width=\"10\" height=\"10\"/></g>";
  return s + "</svg>";
}

// The 50 MB drawing with a defs block of 200 symbols, 200 instances and 100
// embedded images of about 10 KB each.
const std::string& assets_drawing() {
  static const std::string text = [] {
    std::string s = fifty_mb_drawing();
    std::string extra = "<defs>";
    for (int i = 0; i < 200; ++i)
      extra += "<symbol id=\"sym" + std::to_string(i) + "\" viewBox=\"0 0 40 20\"><title>Symbol " +
               std::to_string(i) + "</title><path d=\"M0 0 L40 0 L20 20 Z\" fill=\"#" +
               std::to_string(100000 + i) + "\"/><circle cx=\"20\" cy=\"8\" r=\"4\"/></symbol>";
    extra += "</defs><g id=\"assets\">";
    for (int i = 0; i < 200; ++i)
      extra += "<use href=\"#sym" + std::to_string(i) + "\" x=\"" + std::to_string(i * 5) + "\" y=\"10\"/>";
    const std::string payload(10000, 'A');
    for (int i = 0; i < 100; ++i)
      extra += "<image id=\"img" + std::to_string(i) + "\" x=\"" + std::to_string(i * 10) +
               "\" y=\"40\" width=\"10\" height=\"10\" xlink:href=\"data:image/png;base64," + payload + "\"/>";
    extra += "</g>";
    s.insert(s.rfind("</svg>"), extra);
    return s;
  }();
  return text;
}

// ---- the text attribute report ----------------------------------------------------------------

Bench& texts() {
  static Bench b(texts_drawing());
  return b;
}

void BM_ReportRoad(benchmark::State& state) {
  Bench& b = texts();
  b.selectIds("t", state.range(0));
  size_t keys = 0;
  for (auto _ : state) b.engine->textAttributeReport([&](const nlohmann::json& r) { keys = r.size(); });
  state.counters["keys"] = double(keys);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReportRoad)->Name("Report/road")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ReportBare(benchmark::State& state) {
  Bench& b = texts();
  b.selectIds("t", state.range(0));
  const VXMStrings sel = b.selection();
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.model.masterTextAttrs(sel));
    benchmark::DoNotOptimize(b.model.masterTextCharReport(sel));
  }
}
BENCHMARK(BM_ReportBare)->Name("Report/bare")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// ---- the layers list ----------------------------------------------------------------------------

Bench& layers(int n) {
  static Bench fifty(layers_drawing(50)), twoHundred(layers_drawing(200));
  return n == 50 ? fifty : twoHundred;
}

void BM_LayersRoad(benchmark::State& state) {
  Bench& b = layers(int(state.range(0)));
  size_t rows = 0;
  for (auto _ : state)
    b.engine->js_get_layers_a([&](VXMResult<std::vector<VXMLayer>> r) { if (r.ok()) rows = r.value().size(); });
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LayersRoad)->Name("Layers/road")->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_LayersBare(benchmark::State& state) {
  Bench& b = layers(int(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(b.model.masterLayersJSONWithCurrentLayer(b.model.masterCurrentLayerName()));
}
BENCHMARK(BM_LayersBare)->Name("Layers/bare")->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// ---- commands on 1 and 10,000 elements -------------------------------------------------------------

Bench& shapes() {
  static Bench b(big_drawing());
  return b;
}

// One command and its undo, through the engine's road and as the bare model
// command; the single runs and the paired runs below share them.
// With other (the paired runs' "fresh" cases), the command's other value:
// a move the other way, another colour, another last opacity, so the sync
// step finds every element changed since the step before (as in use, where
// each command gives new values), not back at the values that step saw.
void again_road(Bench& b, benchmark::State& state, bool other = false) {
  b.engine->last_transform = VXMSkiaEngine::VXMLastTransform::move(other ? -1 : 1, 0, false);
  b.engine->js_transform_again_a(nullptr);
  if (!b.model.undo()) state.SkipWithError("Transform Again changed nothing");
}
void again_bare(Bench& b, const VXMStrings& sel, bool other = false) {
  b.model.masterMoveSelection(sel, other ? -1 : 1, 0, false, "Move");
  b.model.undo();
}
const char* swatch_colour(bool other) { return other ? "#996633" : "#336699"; }
void swatch_road(Bench& b, benchmark::State& state, bool other = false) {
  b.engine->js_swatch_apply_a("fill", "sw1", swatch_colour(other), nullptr);
  if (!b.model.undo()) state.SkipWithError("the swatch changed nothing");
}
void swatch_bare(Bench& b, const VXMStrings& sel, bool other = false) {
  b.model.masterSwatchApply(sel, "fill", "sw1", swatch_colour(other));
  b.model.undo();
}
// The gesture's 1,000 changes end at 49, or at 50 for the other value.
void gesture_road(Bench& b, benchmark::State& state, bool other = false) {
  SVGInfoPanelVMProtocol& panel = *b.engine;
  panel.svg_begin_undo("opacity");
  for (int i = 0; i < 1000; ++i) panel.svg_change_attribute("opacity", 10 + i % 80 + (other && i == 999), false);
  panel.svg_end_undo();
  platform::MainQueue::shared().drain();
  if (!b.model.undo()) state.SkipWithError("the gesture changed nothing");
}
void gesture_bare(Bench& b, const VXMStrings& sel, bool other = false) {
  b.model.masterSetOpacity(sel, other ? 50 : 49);
  b.model.undo();
}

void BM_AgainRoad(benchmark::State& state) {
  Bench& b = shapes();
  b.selectIds("s", state.range(0));
  b.engine->last_transform = VXMSkiaEngine::VXMLastTransform::move(1, 0, false);
  for (auto _ : state) again_road(b, state);
}
BENCHMARK(BM_AgainRoad)->Name("Again/road")->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_AgainBare(benchmark::State& state) {
  Bench& b = shapes();
  b.selectIds("s", state.range(0));
  const VXMStrings sel = b.selection();
  for (auto _ : state) again_bare(b, sel);
}
BENCHMARK(BM_AgainBare)->Name("Again/bare")->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SwatchRoad(benchmark::State& state) {
  Bench& b = shapes();
  b.selectIds("s", state.range(0));
  for (auto _ : state) swatch_road(b, state);
}
BENCHMARK(BM_SwatchRoad)->Name("Swatch/road")->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SwatchBare(benchmark::State& state) {
  Bench& b = shapes();
  b.selectIds("s", state.range(0));
  const VXMStrings sel = b.selection();
  for (auto _ : state) swatch_bare(b, sel);
}
BENCHMARK(BM_SwatchBare)->Name("Swatch/bare")->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GestureRoad(benchmark::State& state) {
  Bench& b = shapes();
  b.selectIds("s", state.range(0));
  for (auto _ : state) gesture_road(b, state);
}
BENCHMARK(BM_GestureRoad)->Name("Gesture/road")->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GestureBare(benchmark::State& state) {
  Bench& b = shapes();
  b.selectIds("s", state.range(0));
  const VXMStrings sel = b.selection();
  for (auto _ : state) gesture_bare(b, sel);
}
BENCHMARK(BM_GestureBare)->Name("Gesture/bare")->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

// ---- the engine's share, measured in pairs -------------------------------------------------------

// The calling thread's CPU time in milliseconds.
double pair_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The monotonic clock in milliseconds (a road's wall time, which work handed
// to other threads while the caller waits lengthens).
double pair_wall_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double pair_median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration runs the bare model command and the engine's road on the
// same selection, one right after the other (which goes first alternates),
// each followed by its undo. The counters are the medians over the pairs of
// the bare command's and the road's CPU time and of their difference, so
// the load of the machine, which moves both alike, mostly cancels out.
// road_wall_ms is the median of the road's wall time: work moved off the
// calling thread shows there when the caller waits for it.
// The runs take whether to use the command's other value: with fresh
// (argument 1) each iteration alternates, so every road's sync step meets
// values it has not described; without, every iteration repeats the same
// command, which the description proves unchanged element by element.
template <typename BareRun, typename RoadRun>
void run_in_pairs(benchmark::State& state, BareRun bare, RoadRun road) {
  std::vector<double> bares, roads, added, road_walls;
  bool road_first = false;
  const bool fresh = state.range(1) == 1;
  bool other = false;
  auto timed = [&](auto& run) {
    const double start = pair_cpu_ms();
    run(other);
    return pair_cpu_ms() - start;
  };
  auto timed_road = [&] {
    const double wall = pair_wall_ms();
    const double cpu = timed(road);
    road_walls.push_back(pair_wall_ms() - wall);
    return cpu;
  };
  for (auto _ : state) {
    double b = 0, r = 0;
    if (road_first) {
      r = timed_road();
      b = timed(bare);
    } else {
      b = timed(bare);
      r = timed_road();
    }
    road_first = !road_first;
    if (fresh) other = !other;
    bares.push_back(b);
    roads.push_back(r);
    added.push_back(r - b);
  }
  state.counters["bare_ms"] = pair_median(bares);
  state.counters["road_ms"] = pair_median(roads);
  state.counters["added_ms"] = pair_median(added);
  state.counters["road_wall_ms"] = pair_median(road_walls);
}

// The table of the paired cases: 1, 10, 100, 1,000 and 10,000 selected
// elements, each with the same values repeated and with values that
// alternate, so that the engine's fixed part and its part per element can
// be fitted from added_ms (the gesture's 1,000 changes end in one command,
// so its figure divided by 1,000 is the cost per change).
void paired_table(benchmark::internal::Benchmark* b) {
  b->ArgNames({"", "fresh"})->Iterations(31);
  for (int64_t n : {1, 10, 100, 1000, 10000})
    for (int64_t fresh : {0, 1}) b->Args({n, fresh});
}

void BM_AgainPaired(benchmark::State& state) {
  Bench& b = shapes();
  b.selectIds("s", state.range(0));
  const VXMStrings sel = b.selection();
  run_in_pairs(state, [&](bool other) { again_bare(b, sel, other); }, [&](bool other) { again_road(b, state, other); });
}
BENCHMARK(BM_AgainPaired)->Name("Added/again")->Apply(paired_table)->Unit(benchmark::kMillisecond);

void BM_SwatchPaired(benchmark::State& state) {
  Bench& b = shapes();
  b.selectIds("s", state.range(0));
  const VXMStrings sel = b.selection();
  run_in_pairs(state, [&](bool other) { swatch_bare(b, sel, other); },
               [&](bool other) { swatch_road(b, state, other); });
}
BENCHMARK(BM_SwatchPaired)->Name("Added/swatch")->Apply(paired_table)->Unit(benchmark::kMillisecond);

void BM_GesturePaired(benchmark::State& state) {
  Bench& b = shapes();
  b.selectIds("s", state.range(0));
  const VXMStrings sel = b.selection();
  run_in_pairs(state, [&](bool other) { gesture_bare(b, sel, other); },
               [&](bool other) { gesture_road(b, state, other); });
}
BENCHMARK(BM_GesturePaired)->Name("Added/gesture")->Apply(paired_table)->Unit(benchmark::kMillisecond);

// The frame's read of the selection (masterSelectionNids), which every road
// makes after reaching the main thread.
void BM_SelectionRead(benchmark::State& state) {
  Bench& b = state.range(0) == 1000 ? texts() : shapes();
  b.selectIds(state.range(0) == 1000 ? "t" : "s", state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(b.model.masterSelectionNids());
}
BENCHMARK(BM_SelectionRead)->Name("SelectionRead")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PanelSyncStep(benchmark::State& state) {
  Bench& b = shapes();
  b.selectIds("s", state.range(0));
  for (auto _ : state) b.engine->syncAfterEdit("commit");
}
BENCHMARK(BM_PanelSyncStep)->Name("SyncStep")->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PanelSyncStepFull(benchmark::State& state) {
  Bench& b = shapes();
  b.selectIds("s", state.range(0));
  for (auto _ : state) {
    b.engine->forgetSyncMemo();
    b.engine->syncAfterEdit("commit");
  }
}
BENCHMARK(BM_PanelSyncStepFull)->Name("SyncStep/full")->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond);

// ---- the Links and Symbols palettes' lists on the 50 MB drawing ------------------------------------

Bench& assets() {
  static Bench b(assets_drawing());
  return b;
}

// The heap's peak during one call above what it held before, in MB: a
// listing that wrote the drawing's text would hold its 60 MB.
template <class Call>
double panel_operations_peak_mb(Call call) {
  const int64_t before = g_live.load();
  g_peak.store(before);
  call();
  return double(g_peak.load() - before) / 1e6;
}

void BM_ListImages(benchmark::State& state) {
  Bench& b = assets();
  double peak = 0;
  for (auto _ : state) peak = panel_operations_peak_mb([&] { b.engine->js_list_images_a(nullptr); });
  state.counters["images"] = double(b.controller->listed);
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_ListImages)->Name("Lists/images")->Unit(benchmark::kMillisecond);

void BM_ListSymbols(benchmark::State& state) {
  Bench& b = assets();
  size_t symbols = 0;
  double peak = 0;
  for (auto _ : state)
    peak = panel_operations_peak_mb([&] {
      b.engine->js_list_symbols_a([&](VXMResult<std::vector<VXMSymbolDef>> r) {
        if (r.ok()) symbols = r.value().size();
      });
    });
  state.counters["symbols"] = double(symbols);
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_ListSymbols)->Name("Lists/symbols")->Unit(benchmark::kMillisecond);

void BM_Serialize(benchmark::State& state) {
  Bench& b = assets();
  size_t bytes = 0;
  for (auto _ : state) bytes = b.model.serializeMaster().value_or("").size();
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_Serialize)->Name("Lists/serializeMaster")->Unit(benchmark::kMillisecond);

// ---- placing a 20 MB PNG data URI ---------------------------------------------------------------------

void BM_Place(benchmark::State& state) {
  VXMPlacedImage image;
  image.href = "data:image/png;base64," + std::string(20u << 20, 'A');
  image.width = 400;
  image.height = 300;
  double copies = 0, listed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Bench>(layers_drawing(1));
    platform::MainQueue::shared().drain();
    const int64_t before = g_live.load();
    g_peak.store(before);
    state.ResumeTiming();
    b->engine->js_place_image_a(image, nullptr);
    platform::MainQueue::shared().drain();
    state.PauseTiming();
    const int64_t after = g_live.load();
    copies = double(g_peak.load() - std::max(before, after)) / double(image.href.size());
    if (b->model.undoCursor() != 1) state.SkipWithError("the image was not placed");
    // The image list the placement ends with, again on its own.
    g_peak.store(after);
    b->engine->js_list_images_a(nullptr);
    platform::MainQueue::shared().drain();
    listed = double(g_peak.load() - after) / double(image.href.size());
    b.reset();
    state.ResumeTiming();
  }
  state.counters["copies"] = copies;
  state.counters["list_copies"] = listed;
}
BENCHMARK(BM_Place)->Name("Place/png20mb")->Iterations(3)->Unit(benchmark::kMillisecond);

// The paste of the placement's markup alone (the model's masterPasteSVG,
// the markup made before): "copies" is what the paste holds beyond the
// markup and the drawing's own copy (goal 0).
void BM_PlacePaste(benchmark::State& state) {
  const std::string href = "data:image/png;base64," + std::string(20u << 20, 'A');
  double copies = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<Bench>(layers_drawing(1));
    const VXMOptString markup =
        VXMSkiaEngine::placeImageSVG(href, 100, 100, 400, 300, std::nullopt, std::nullopt, std::nullopt, false);
    const int64_t before = g_live.load();
    g_peak.store(before);
    state.ResumeTiming();
    const VXMStrings placed = b->model.masterPasteSVG(markup, std::nullopt, std::string("top"), std::nullopt,
                                                      std::nullopt, std::string("Place Image"));
    state.PauseTiming();
    const int64_t after = g_live.load();
    copies = double(g_peak.load() - std::max(before, after)) / double(href.size());
    if (placed.empty()) state.SkipWithError("the image was not placed");
    b.reset();
    state.ResumeTiming();
  }
  state.counters["copies"] = copies;
}
BENCHMARK(BM_PlacePaste)->Name("Place/png20mb_paste")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace


