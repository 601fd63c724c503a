// The document controller on the 10,000-shape drawing, offscreen at 1920 x
// 1080: opening (from the document's text to the first presented frame),
// beside rsvg-convert drawing the same file at that size in the same run (its
// start-up, measured on a one-pixel file, taken off) and inkscape's PNG export
// where it is installed; an edit's round trip from the canvas's report to the
// finished sync step and on to the next frame; the memory after opening
// and closing the drawing 50 times; the command capability refresh of a
// 1,000-element selection; and what the controller adds to each frame of a
// pan drag.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/undo_gated_canvas_view.h"
#include "bench/scene/big_drawing.h"
#include "platform/core/heap.h"
#include "bench/temp_folder.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"
#include "platform/qt/user_defaults.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's processor time in milliseconds (what the main thread spent,
// whatever else the machine runs).
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QApplication& doc_controller_app() {
  static int argc = 1;
  static char name[] = "app_doc_controller_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A batch program holds several benchmark files: they share one application.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

const std::string& drawing() {
  static const std::string text = big_drawing();
  return text;
}

void drain() {
  for (int i = 0; i < 200 && platform::MainQueue::shared().pending() > 0; ++i) platform::MainQueue::shared().drain();
}

// Delayed work of closed documents (settle windows, debounces) runs out.
void runDelayed() {
  drain();
  platform::MainQueue::shared().advance(5);
  drain();
}

// The least of a document: its text, never edited.
class BenchDocument : public VXMDocumentHost {
 public:
  std::string text;
  std::string svg_string() const override { return text; }
  void set_svg_string(const std::string& t) override { text = t; }
  std::optional<std::string> fileURL() const override { return std::nullopt; }
  bool is_pdf_document() const override { return false; }
  void markEditedDeferred() override {}
  void markEdited() override {}
  void closeBootDirtyWindow() override {}
  int64_t changeCount() const override { return 0; }
  void updateChangeCount(VXMChangeKind) override {}
  bool isDocumentEdited() const override { return false; }
};

platform::UserDefaults& defaults() {
  static platform::UserDefaults d("");
  return d;
}
vxm::KDPrefUIObj& prefs() {
  static vxm::KDPrefUIObj p(defaults());
  return p;
}

// One open document window: a controller booted into a shown canvas.
struct OpenDocument {
  QApplication& application = doc_controller_app();
  std::shared_ptr<BenchDocument> doc = std::make_shared<BenchDocument>();
  std::shared_ptr<VXMDocManager> ctl = VXMDocManager::create();
  std::unique_ptr<VXMUndoGatedCanvasView> canvas = std::make_unique<VXMUndoGatedCanvasView>();

  OpenDocument(int w, int h) {
    doc->text = drawing();
    ctl->setStores(&defaults(), &prefs());
    ctl->xdoc = doc;
    canvas->resize(w, h);  // device pixels at ratio 1
    canvas->setSceneMode(true);
    canvas->show();
    drain();
  }
  // Boot and the first frame.
  void open() {
    ctl->bootNative(canvas.get());
    drain();
    canvas->renderNow();
  }
  ~OpenDocument() {
    ctl->releaseController();
    ctl.reset();
    canvas.reset();
    runDelayed();
  }
};

void BM_OpenToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<OpenDocument>(int(state.range(0)), int(state.range(1)));
    state.ResumeTiming();
    d->open();
    state.PauseTiming();
    if (d->canvas->renderCount() < 1) state.SkipWithError("no frame was presented");
    d.reset();
    state.ResumeTiming();
  }
}

// A peer program drawing the file to PNG, net of its start-up on a one-pixel file.
void peer(benchmark::State& state, const std::string& program,
          const std::function<std::vector<std::string>(const std::string& in, const std::string& out, int w, int h)>& args) {
  const BenchTempFolder folder("vxm-controller-bench");
  if (folder.path().empty()) return state.SkipWithError("no temporary folder");
  const std::string big = folder.path() + "/big.svg", tiny = folder.path() + "/tiny.svg",
                    out = folder.path() + "/out.png";
  std::ofstream(big) << drawing();
  std::ofstream(tiny) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)";
  auto run = [&](const std::string& file, int w, int h) {
    platform::RunOptions o;
    o.argv = args(file, out, w, h);
    o.argv.insert(o.argv.begin(), program);
    o.time_limit = std::chrono::minutes(5);
    const auto t0 = Clock::now();
    const platform::RunResult r = platform::run_program(o);
    return r.ok() ? ms(Clock::now() - t0) : -1.0;
  };
  const int w = int(state.range(0)), h = int(state.range(1)), side = std::min(w, h);
  double net = 0;
  for (auto _ : state) {
    const double startup = run(tiny, 1, 1), full = run(big, side, side);
    if (startup < 0 || full < 0) return state.SkipWithError((program + " is not installed or failed").c_str());
    net = full - startup;
    state.SetIterationTime(net / 1000);
  }
  state.counters["net_ms"] = net;
}

void BM_RsvgConvert(benchmark::State& state) {
  peer(state, "rsvg-convert", [](const std::string& in, const std::string& out, int w, int h) {
    return std::vector<std::string>{"-w", std::to_string(w), "-h", std::to_string(h), in, "-o", out};
  });
}

void BM_InkscapeExport(benchmark::State& state) {
  peer(state, "inkscape", [](const std::string& in, const std::string& out, int w, int h) {
    return std::vector<std::string>{"--export-type=png", "--export-width=" + std::to_string(w),
                                    "--export-height=" + std::to_string(h), "--export-filename=" + out, in};
  });
}

void BM_EditRoundTrip(benchmark::State& state) {
  OpenDocument d(int(state.range(0)), int(state.range(1)));
  d.open();
  double toSync = 0, toFrame = 0, canvasShare = 0, syncCpu = 0, frameCpu = 0;
  int i = 0;
  for (auto _ : state) {
    const double x = 100 + (i % 50) * 15, y = 100 + (i / 50 % 50) * 15;
    ++i;
    const double c0 = cpuMs();
    const auto t0 = Clock::now();
    d.canvas->onNativeCreateShape("rect", x, y, 12, 12);
    platform::MainQueue::shared().drain();  // the handler's task: command, commit and sync step
    const auto t1 = Clock::now();
    const double c1 = cpuMs();
    drain();  // the canvas hears of the change
    d.canvas->renderNow();
    const auto t2 = Clock::now();
    syncCpu += c1 - c0;
    frameCpu += cpuMs() - c1;
    toSync += ms(t1 - t0);
    toFrame += ms(t2 - t0);
    canvasShare += ms(t2 - t1);
  }
  if (d.ctl->current_skia_engine()->skia_model()->undoCursor() != i) state.SkipWithError("not one step per edit");
  const double n = double(state.iterations());
  state.counters["to_sync_ms"] = toSync / n;
  state.counters["to_frame_ms"] = toFrame / n;
  state.counters["canvas_ms"] = canvasShare / n;
  state.counters["to_sync_cpu_ms"] = syncCpu / n;
  state.counters["canvas_cpu_ms"] = frameCpu / n;
}

long rssKB() {
  platform::heap_release();
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The heap in use (platform/core/heap.h: glibc's allocated bytes; under mimalloc, resident memory).
double heapInUseKB() { return double(platform::heap_in_use_bytes()) / 1024; }

// Resident memory and the heap in use after the first and the last close.
// The heap figure tells what closing frees; the resident one also counts the
// freed pages the allocator keeps (under glibc's malloc, in the arenas of the
// canvas's and engine's worker threads: run with
// GLIBC_TUNABLES=glibc.malloc.arena_max=1 to see it without).
// The close's wall and main-thread times run from the window's release
// through the delayed work it leaves (the heap given back among it); the
// release's own time is taken once more with nothing left to give back.
void BM_OpenClose50(benchmark::State& state) {
  double first = 0, last = 0, heapFirst = 0, heapLast = 0, closeMs = 0, closeCpu = 0, idleReleaseMs = 0;
  for (auto _ : state) {
    for (int k = 0; k < 50; ++k) {
      auto d = std::make_unique<OpenDocument>(int(state.range(0)), int(state.range(1)));
      d->open();
      const double c0 = cpuMs();
      const auto t0 = Clock::now();
      d.reset();
      runDelayed();
      closeMs += ms(Clock::now() - t0);
      closeCpu += cpuMs() - c0;
      if (k == 0) {
        first = double(rssKB());
        heapFirst = heapInUseKB();
      }
    }
    last = double(rssKB());
    heapLast = heapInUseKB();
    const auto t0 = Clock::now();
    platform::heap_release();
    idleReleaseMs = ms(Clock::now() - t0);
  }
  state.counters["close_ms"] = closeMs / 50 / double(state.iterations());
  state.counters["close_cpu_ms"] = closeCpu / 50 / double(state.iterations());
  state.counters["idle_release_ms"] = idleReleaseMs;
  state.counters["rss_after_first_MB"] = first / 1024;
  state.counters["rss_after_last_MB"] = last / 1024;
  state.counters["growth_pct"] = first > 0 ? (last - first) * 100 / first : 0;
  state.counters["heap_after_first_KB"] = heapFirst;
  state.counters["heap_after_last_KB"] = heapLast;
  state.counters["heap_growth_pct"] = heapFirst > 0 ? (heapLast - heapFirst) * 100 / heapFirst : 0;
}

// The sync step alone after a model command.
void BM_SyncStepOnly(benchmark::State& state) {
  OpenDocument d(int(state.range(0)), int(state.range(1)));
  d.open();
  VXMSkiaModel& model = *d.ctl->current_skia_engine()->skia_model();
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    model.masterCreateShape("rect", std::nullopt, 10 + i % 500, 10, 12, 12);
    ++i;
    state.ResumeTiming();
    d.ctl->current_skia_engine()->resyncFromMaster("commit", {});
  }
}

// The capability refresh with 1,000 elements selected: the twelve engine
// questions, the canvas's four and the hatch store, on the main thread.
void BM_CapabilityRefresh1000(benchmark::State& state) {
  OpenDocument d(int(state.range(0)), int(state.range(1)));
  d.open();
  VXMSkiaModel& model = *d.ctl->current_skia_engine()->skia_model();
  // The first 1,000 shapes inside the drawing's groups, by their nids.
  VXMStrings all;
  const std::string text = model.serializeMaster().value_or("");
  for (size_t at = text.find('<'); at != std::string::npos && all.size() < 1000; at = text.find('<', at + 1)) {
    if (text.compare(at, 3, "<g ") == 0 || text.compare(at, 2, "</") == 0) continue;
    const size_t end = text.find('>', at);
    const size_t nid = text.find("data-vxm-nid=\"", at);
    if (nid == std::string::npos || nid > end) continue;
    all.push_back(text.substr(nid + 14, text.find('"', nid + 14) - nid - 14));
  }
  if (all.size() < 1000) return state.SkipWithError("the drawing has fewer than 1,000 elements");
  d.canvas->applySelectionNids(all);
  drain();
  if (model.masterSelectionNids().size() != 1000) return state.SkipWithError("the selection did not take");
  runDelayed();
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = cpuMs();
    d.ctl->runCapabilityRefresh(false);
    drain();
    cpu += cpuMs() - c0;
  }
  state.counters["main_cpu_ms"] = cpu / double(state.iterations());
  state.counters["engine_queries"] = double(d.ctl->menuState().capability_engine_queries) / double(state.iterations());
}

// A pan drag: three camera steps per main-queue turn (as a fast drag gives),
// with the controller's camera report attached and then without it. The
// frame's drawing is the canvas's and is left out of both.
void BM_PanDragControllerShare(benchmark::State& state) {
  OpenDocument d(int(state.range(0)), int(state.range(1)));
  d.open();
  d.canvas->setZoomPercent(400);  // zoomed in, so that the drag moves the view
  runDelayed();
  int published = 0;
  QObject::connect(&d.ctl->panelState().svg_bottom_panel_sui_vm, &SVGBottomPanelVM::changed,
                   [&published](const QString& p) {
                     if (p == QLatin1String("svg_workarea_scroll")) ++published;
                   });
  auto drag = [&d](int frames) {
    const double c0 = cpuMs();
    for (int f = 0; f < frames; ++f) {
      const double dx = (f / 50) % 2 ? -2 : 2;
      for (int step = 0; step < 3; ++step) d.canvas->panByViewDelta({dx, 1});
      platform::MainQueue::shared().drain();
    }
    return (cpuMs() - c0) / frames;
  };
  double with = 0, without = 0;
  const int frames = 400;
  const int64_t updatesBefore = d.ctl->canvasState().camera_updates;
  for (auto _ : state) {
    with = drag(frames);
    std::function<void()> attached = d.canvas->onCameraChanged;
    d.canvas->onCameraChanged = nullptr;
    without = drag(frames);
    d.canvas->onCameraChanged = attached;
  }
  const double turns = double(frames) * double(state.iterations());
  state.counters["with_ms_per_frame"] = with;
  state.counters["without_ms_per_frame"] = without;
  state.counters["controller_ms_per_frame"] = with - without;
  state.counters["status_updates_per_turn"] = double(d.ctl->canvasState().camera_updates - updatesBefore) / turns;
  state.counters["scroll_publications_per_turn"] = double(published) / turns;
}

}  // namespace

BENCHMARK(BM_CapabilityRefresh1000)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PanDragControllerShare)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenToFirstFrame)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RsvgConvert)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_InkscapeExport)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_EditRoundTrip)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_OpenClose50)->Args({1920, 1080})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SyncStepOnly)->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->Iterations(2000);
