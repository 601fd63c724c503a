// The Layers palette on the 10,000-shape drawing (bench/scene/big_drawing.h)
// laid out as one layer of 10,000 objects, in the drawing engine, the
// palette shown offscreen with the layer opened:
// - the first parse of the drawing's text, beside xmllint --noout reading the
//   same text in the same run (goal: at most 3 times its time), and the
//   parse's peak memory over the text's size (goal: at most 3);
// - a refresh after a selection change that edits nothing, until the
//   palette's rows are bound again (goal: under 16 ms of main-thread time);
// - opening the layer to its first screen of rows and thumbnails, the
//   thumbnail cache empty (goal: under 250 ms);
// - scrolling by a screen whose thumbnails are cached (goal: under 16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "app/controller/layers_vm.h"
#include "bench/pdf/peer_tools.h"
#include "bench/scene/big_drawing.h"
#include "engines/native/skia_engine.h"
#include "palettes/layers/layers_thumbnails.h"
#include "palettes/layers/layers_view.h"
#include "platform/core/heap.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "scene/core/reader.h"

namespace {

QApplication& layers_bench_app() {
  static int argc = 1;
  static char name[] = "palettes_layers_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

// The drawing's 10,000 shapes straight in one layer (its groups dropped).
std::string layers_bench_drawing() {
  std::string s = std::regex_replace(big_drawing(), std::regex("<g id=\"g[0-9]+\"[^>]*>|</g>"), "");
  const size_t body = s.find("</defs>") + 7;
  s.insert(body, "<g id=\"layer1\"><title>Layer 1</title>");
  s.insert(s.rfind("</svg>"), "</g>");
  return s;
}

struct LayersBench {
  platform::UserDefaults defaults{""};
  std::shared_ptr<VXMSkiaEngine> engine = std::make_shared<VXMSkiaEngine>();
  std::unique_ptr<VXMLayersVM> vm;
  std::unique_ptr<vxm::layers::VXMLayersPaletteView> view;
  std::string text;  // the drawing's text as the refresh parses it
  VXMLayerBounds bounds;
  VXMMeshPreviews previews;

  LayersBench() {
    layers_bench_app();
    engine->bootMaster(layers_bench_drawing());
    vm = std::make_unique<VXMLayersVM>(&defaults);
    vm->setJs(engine);
    VXMEditorEngine& e = *engine;
    e.js_get_svg_string_a([&](VXMResult<VXMOptString> r) { text = VXMLayersVM::stripDataPayloads(*r.value()); });
    e.js_layer_bboxes_a([&](VXMResult<VXMLayerBounds> r) { bounds = r.value(); });
    e.js_mesh_previews_a([&](VXMResult<VXMMeshPreviews> r) { previews = r.value(); });
    view = std::make_unique<vxm::layers::VXMLayersPaletteView>(*vm, nullptr, "", true);
    view->resize(240, 420);
    view->show();
    vm->reload();
    QCoreApplication::processEvents();
  }
  void open(bool opened) {
    if (vm->expanded().count("Layer 1") != (opened ? 1u : 0u)) vm->toggleExpanded("Layer 1");
  }
};

LayersBench& layers_bench() {
  static LayersBench* b = new LayersBench;
  return *b;
}

void BM_LayersFirstParse(benchmark::State& state) {
  LayersBench& b = layers_bench();
  for (auto _ : state) benchmark::DoNotOptimize(VXMLayersVM::parse(b.text, b.bounds, b.previews));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.text.size()));
  state.counters["rows"] = double(VXMLayersVM::parse(b.text, b.bounds, b.previews).objects["Layer 1"].size());
}
BENCHMARK(BM_LayersFirstParse)->Name("Layers/first_parse")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// xmllint reading the same text: a whole process, as a peer reading the file would.
void BM_LayersPeerXmllint(benchmark::State& state) {
  LayersBench& b = layers_bench();
  const std::string file = benchpeer::temp_file("layers.svg", b.text);
  for (auto _ : state)
    if (benchpeer::run_timed({"xmllint", "--noout", "--huge", file}) < 0) state.SkipWithError("xmllint failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.text.size()));
}
BENCHMARK(BM_LayersPeerXmllint)->Name("Peer/xmllint_noout")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The resident memory a parse adds at its peak, in a child process: the heap
// given back and the peak mark reset with the text in hand, then the parse
// runs. The text is 40 such layers (about 44 MB), so that the allocator's own
// reserve (up to 32 MiB kept for reuse) cannot hide the parse's memory.
std::string layers_bench_big_text() {
  const std::string one = layers_bench().text;
  const size_t begin = one.find("<g id=\"layer1\">"), end = one.rfind("</svg>");
  const std::string layer = one.substr(begin, end - begin);
  std::string out = one.substr(0, begin);
  for (int k = 0; k < 40; ++k) {
    std::string copy = std::regex_replace(layer, std::regex("id=\"(s[0-9]+|layer1)\""), "id=\"k" + std::to_string(k) + "$1\"");
    const size_t title = copy.find("Layer 1");
    copy.replace(title, 7, "Layer " + std::to_string(k + 1));
    out += copy;
  }
  return out + "</svg>";
}
long layers_bench_status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

// The resident memory `work` adds at its peak, in a child process, in kB.
long layers_bench_child_peak_kb(const std::function<void()>& work) {
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    platform::heap_release();
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = layers_bench_status_kb("VmRSS:");
    work();
    const long grown = layers_bench_status_kb("VmHWM:") - before;
    if (write(pipe_fd[1], &grown, sizeof grown) != sizeof grown) _exit(1);
    _exit(0);
  }
  long grown = -1;
  if (read(pipe_fd[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  waitpid(pid, nullptr, 0);
  close(pipe_fd[0]);
  close(pipe_fd[1]);
  return grown;
}

void BM_LayersFirstParsePeakMemory(benchmark::State& state) {
  const std::string text = layers_bench_big_text();
  long parse = 0, tree = 0;
  for (auto _ : state) {
    // The parse keeps the text it is given: the child hands it its own copy,
    // made before the measure starts, as the model hands it the fetched text.
    std::string owned = text;
    parse = layers_bench_child_peak_kb([&] { benchmark::DoNotOptimize(VXMLayersVM::parse(std::move(owned), {}, {})); });
    // The scene's lossless tree of the same text alone, for comparison.
    tree = layers_bench_child_peak_kb([&] { benchmark::DoNotOptimize(svgscene::parse_svg(text)); });
  }
  state.counters["peak_over_text"] = double(parse) * 1024 / double(text.size());
  state.counters["tree_alone_over_text"] = double(tree) * 1024 / double(text.size());
  state.counters["text_MB"] = double(text.size()) / (1 << 20);
}
BENCHMARK(BM_LayersFirstParsePeakMemory)->Name("Layers/first_parse_peak_memory")->Iterations(1);

// A selection change that edits nothing: the model's ids, then its refresh
// (which the drawing's standing content revision spares the text) with the
// palette's rows bound again, the layer opened.
void BM_LayersRefreshAfterSelection(benchmark::State& state) {
  LayersBench& b = layers_bench();
  b.open(true);
  QCoreApplication::processEvents();
  int i = 0;
  for (auto _ : state) {
    b.vm->setSelectedIds({"s" + std::to_string(i++ % 10000)});
    b.vm->reload();
  }
  state.counters["parses"] = double(b.vm->parses());
}
BENCHMARK(BM_LayersRefreshAfterSelection)->Name("Layers/refresh_after_selection")->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Opening the layer of 10,000 objects to its first screen, thumbnails drawn.
void BM_LayersOpenLayer(benchmark::State& state) {
  LayersBench& b = layers_bench();
  for (auto _ : state) {
    state.PauseTiming();
    b.open(false);
    b.view->list()->verticalScrollBar()->setValue(0);
    vxm::layers::clearLayerThumbnailCache();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    b.open(true);
    benchmark::DoNotOptimize(b.view->grab());
  }
  state.counters["row_widgets"] = double(b.view->list()->rowWidgetCount());
}
BENCHMARK(BM_LayersOpenLayer)->Name("Layers/open_layer_of_10000")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Scrolling a screen down and back, every thumbnail on both screens cached.
void BM_LayersScrollCached(benchmark::State& state) {
  LayersBench& b = layers_bench();
  b.open(true);
  QScrollBar* bar = b.view->list()->verticalScrollBar();
  bar->setValue(0);
  const int page = bar->pageStep();
  for (int v : {page, 0}) {
    bar->setValue(v);
    b.view->grab();
  }
  bool down = true;
  for (auto _ : state) {
    bar->setValue(down ? page : 0);
    down = !down;
    benchmark::DoNotOptimize(b.view->grab());
  }
}
BENCHMARK(BM_LayersScrollCached)->Name("Layers/scroll_cached_screen")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
