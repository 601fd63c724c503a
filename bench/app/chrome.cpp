// The window's chrome beside the bare canvas (offscreen, 1920 x 1080 device
// pixels of canvas, the 10,000-shape drawing): a pan drag on the canvas alone,
// and the same drag inside the main layout with the status row, scrollbars
// and band bound to the status model, which gets the camera's scroll record
// and zoom once per frame as the controller gives them (one update per
// main-queue turn). The frame rates should stay within 5 % of each other;
// the two are also timed frame by frame in turn (BM_PanChromeBesideBare).
// Also: one performance-palette poll of 4,096 new events with its table and
// tape updates (goal: under 5 ms), and the selection record of a
// 10,000-element selection read from its parsed JSON beside parsing its text
// (the reading should cost less than the parse).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/perf/perf_palette.h"
#include "app/window/main_layout.h"
#include "app/window/pages_sidebar_state.h"
#include "app/window/panel_view_models.h"
#include "bench/scene/big_drawing.h"
#include "canvas/view/skia_view.h"
#include "engines/panel/selected_panel.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"
#include "platform/qt/user_defaults.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "app_chrome_bench";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own statics may already be gone.
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The band remembers its tab in the user defaults: keep them out of the home folder.
    const std::string home = std::filesystem::temp_directory_path() / "vxm-chrome-bench";
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    // A batch program holds several benchmark files: they share one application.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

struct Pan {
  std::shared_ptr<VXMSkiaModel> model = std::make_shared<VXMSkiaModel>();
  VXMSkiaView* view = nullptr;
  std::unique_ptr<QWidget> owner;
  SVGInfoPanelVM info;
  SVGBottomPanelVM bottom;
  SVGToolVM tool;
  std::unique_ptr<platform::UserDefaults> defaults;
  std::unique_ptr<VXMPagesSidebarState> sidebar;
  bool chrome;
  bool feed = true;

  // plainHost: the bare canvas as a child of an otherwise empty window as
  // large as the layout's, to tell the window's size from the chrome.
  explicit Pan(bool withChrome, bool feedChrome = true, bool plainHost = false)
      : chrome(withChrome), feed(feedChrome) {
    app();
    static const std::string drawing = big_drawing();
    model->loadMasterSVG(drawing);
    view = new VXMSkiaView();
    view->setSceneMode(true);
    view->setMasterModel(model);
    if (chrome) {
      defaults = std::make_unique<platform::UserDefaults>("");
      sidebar = std::make_unique<VXMPagesSidebarState>(*defaults);
      sidebar->setVisible(false);
      owner = std::make_unique<SVGMainSUI>(view, info, bottom, tool, *sidebar);
      owner->resize(1920, 1080);
    } else if (plainHost) {
      owner = std::make_unique<QWidget>();
      view->setParent(owner.get());
      owner->resize(1937, 1212);
      view->setGeometry(0, 110, 1920, 1080);
    } else {
      owner.reset(view);
      owner->resize(1920, 1080);
    }
    owner->show();
    drain();
    // The canvas gets 1920 x 1080; the chrome adds its band, rows and bars around it.
    if (chrome) owner->resize(owner->size() + (QSize(1920, 1080) - view->size()));
    drain();  // the layout gives the canvas its size before it is bound
    view->bindMasterScene();
    drain();
    view->zoomInStep();
    view->zoomInStep();
    view->renderNow();
    drain();
    // One whole back-and-forth of the drag untimed: the tiles of its range are
    // drawn before any frame is timed, for the bare canvas and the layout alike.
    for (int i = 0; i < 80; ++i) frame((i / 40) % 2 ? 6 : -6);
  }
  static void drain() {
    QApplication::processEvents();
    platform::MainQueue::shared().drain();
  }
  void frame(double d) {
    view->panByViewDelta({d, d / 2});
    view->renderNow();
    if (chrome && feed) {
      // What the controller hands the status model after a camera report.
      const VXMCamera& cam = view->camera();
      bottom.set_svg_workarea_scroll(VXMWorkareaScroll{cam.pan.x, cam.pan.y, 8000, 6000, 1920, 1080});
      bottom.set_svg_zoom(float(cam.zoomPercent()));
    }
    drain();  // the chrome repaints what changed
  }
};

void panDrag(benchmark::State& state, bool chrome, bool feed = true, bool plainHost = false) {
  Pan p(chrome, feed, plainHost);
  int i = 0;
  for (auto _ : state) p.frame((i++ / 40) % 2 ? 6 : -6);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The bare canvas and the canvas in the fed layout, one frame of each in
// turn, so that the machine's load falls on both alike: wall and main-thread
// time per frame of each, and the layout's frame rate as a share of the bare
// canvas's (goal: at least 0.95). Argument 0: the layout left unfed.
void BM_PanChromeBesideBare(benchmark::State& state) {
  Pan bare(false), chrome(true, state.range(0) != 0);
  using Clock = std::chrono::steady_clock;
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  double wall[2] = {0, 0}, main[2] = {0, 0};
  int i = 0;
  for (auto _ : state) {
    const double d = (i++ / 40) % 2 ? 6 : -6;
    for (int k = 0; k < 2; ++k) {
      Pan& p = k == 0 ? bare : chrome;
      const double c0 = cpu();
      const auto t0 = Clock::now();
      p.frame(d);
      wall[k] += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      main[k] += cpu() - c0;
    }
  }
  const double n = double(state.iterations());
  state.counters["bare_ms"] = wall[0] / n;
  state.counters["chrome_ms"] = wall[1] / n;
  state.counters["bare_main_ms"] = main[0] / n;
  state.counters["chrome_main_ms"] = main[1] / n;
  state.counters["fps_ratio"] = wall[1] > 0 ? wall[0] / wall[1] : 0;
}

void BM_PanBareCanvas(benchmark::State& state) { panDrag(state, false); }
void BM_PanWithChrome(benchmark::State& state) { panDrag(state, true); }
// The canvas inside the layout with the status model left alone: what the
// layout itself costs, apart from the chrome's updates.
void BM_PanInLayoutUnfed(benchmark::State& state) { panDrag(state, true, false); }
void BM_PanInPlainLargerWindow(benchmark::State& state) { panDrag(state, false, false, true); }

void BM_PerfPalettePoll4096(benchmark::State& state) {
  app();
  uint32_t seq = 0;
  std::vector<VXMPerfEvent> ring(kVXMPerfRingSize);
  auto fill = [&] {
    for (VXMPerfEvent& e : ring) {
      e = VXMPerfEvent{};
      const std::string name = "op." + std::to_string(seq % 97);
      std::strncpy(e.name, name.c_str(), sizeof e.name - 1);
      e.ms = double(seq % 40);
      e.t_end = seq * 0.001;
      e.seq = ++seq;
      e.main_thread = seq % 2;
    }
  };
  VXMPerfSource source{[&](VXMPerfEvent* out, std::size_t cap, uint32_t since) {
                         std::size_t n = 0;
                         for (const VXMPerfEvent& e : ring)
                           if (e.seq > since && n < cap) out[n++] = e;
                         return n;
                       },
                       [] {}, [](bool) {}, [] { return true; }};
  VXMPerformancePaletteView view(source);
  view.resize(520, 520);
  view.show();
  view.vm().stop();
  for (auto _ : state) {
    state.PauseTiming();
    fill();
    state.ResumeTiming();
    view.vm().poll();
  }
}

// The selection panel text of a multiple selection of n rectangles.
std::string selectionText(int n) {
  nlohmann::json elements = nlohmann::json::array();
  for (int i = 0; i < n; ++i) {
    elements.push_back({{"tag", "rect"},
                        {"attributes",
                         {{"id", "r" + std::to_string(i)},
                          {"fill", "#3366cc"},
                          {"stroke", "#000000"},
                          {"stroke-width", 1},
                          {"transform", "translate(" + std::to_string(i % 100) + " 4)"},
                          {"x", i % 100 * 10},
                          {"y", i / 100 * 10},
                          {"width", 8},
                          {"height", 8}}}});
  }
  const nlohmann::json panel = {{"has_selection", true},
                                {"multiselected", n},
                                {"opacity", 100},
                                {"svgMultiElements", elements},
                                {"svgMultiElementsFrame", {{"x", 0}, {"y", 0}, {"width", 1000}, {"height", 1000}}}};
  return panel.dump();
}

void BM_SelectionRecordRead10k(benchmark::State& state) {
  const nlohmann::json parsed = nlohmann::json::parse(selectionText(10000));
  for (auto _ : state) {
    SVGSelectedPanel record(parsed);
    benchmark::DoNotOptimize(&record.svgMultiElements[0]);
  }
}

void BM_SelectionJSONParse10k(benchmark::State& state) {
  const std::string text = selectionText(10000);
  for (auto _ : state) {
    nlohmann::json parsed = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(parsed.size());
  }
}

}  // namespace

BENCHMARK(BM_SelectionRecordRead10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionJSONParse10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanChromeBesideBare)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(6);
BENCHMARK(BM_PanBareCanvas)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PanWithChrome)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PanInLayoutUnfed)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PanInPlainLargerWindow)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PerfPalettePoll4096)->Unit(benchmark::kMillisecond);
