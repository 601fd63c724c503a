// The rulers and the exception-context recorder.
//
// Rulers (offscreen): one redraw of a 1,600-point horizontal ruler at zoom 1,
// of a 1,000-point vertical ruler numbering ten spreads, and of the ghost's
// cross; goal under 1 ms each.
//
// Recorder: a throw and catch of a std::runtime_error with recording paused
// (the yardstick: what the C++ runtime costs) and recorded, beyond the eighth
// throw of a second (no call stack), with the application's window text and
// a handler on the utility queue, as the running application has them. The
// difference is the recorder's cost; aim under 20 us.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <stdexcept>

#include "app/shell/appkit_utils.h"
#include "canvas/view/rulers.h"
#include "gfx/surface.h"
#include "platform/core/crash_context.h"

namespace {

QApplication& rulers_recorder_app() {
  static int argc = 1;
  static char name[] = "app_rulers_recorder_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A batch program holds several benchmark files: they share one application.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

void BM_RulerRedrawHorizontal(benchmark::State& state) {
  rulers_recorder_app();
  VXMSkiaRulerView r;
  r.resize(1600, 16);
  r.updateWithBase(37.5, 1);
  for (auto _ : state) {
    r.renderNow();
    benchmark::DoNotOptimize(r.frameSurface());
  }
  state.counters["px"] = double(r.frameSurface()->width()) * r.frameSurface()->height();
}
BENCHMARK(BM_RulerRedrawHorizontal)->Unit(benchmark::kMicrosecond);

// Scrolling: the base moves by a fraction of a point every frame.
void BM_RulerRedrawWhileScrolling(benchmark::State& state) {
  rulers_recorder_app();
  VXMSkiaRulerView r;
  r.resize(1600, 16);
  double base = 0;
  for (auto _ : state) {
    base += 0.37;
    r.updateWithBase(base, 1.3);
    r.renderNow();
    benchmark::DoNotOptimize(r.frameSurface());
  }
}
BENCHMARK(BM_RulerRedrawWhileScrolling)->Unit(benchmark::kMicrosecond);

void BM_RulerRedrawVerticalSpreads(benchmark::State& state) {
  rulers_recorder_app();
  VXMSkiaRulerView r;
  r.setHorizontal(false);
  r.resize(16, 1000);
  std::vector<VXMRulerRunInput> runs;
  for (int i = 0; i < 10; ++i) runs.push_back({i * 820.0, i * 820.0 + 800, i * 820.0});
  r.setNumberingRuns(runs);
  r.updateWithBase(-300, 0.4);
  for (auto _ : state) {
    r.renderNow();
    benchmark::DoNotOptimize(r.frameSurface());
  }
}
BENCHMARK(BM_RulerRedrawVerticalSpreads)->Unit(benchmark::kMicrosecond);

void BM_GhostCrossRedraw(benchmark::State& state) {
  rulers_recorder_app();
  QWidget parent;
  parent.resize(1600, 1000);
  auto* g = new VXMSkiaGhostView(&parent);
  g->resize(1600, 1000);
  g->showCrossAt({800, 500}, gfx::Rect::WH(1600, 1000));
  for (auto _ : state) {
    g->renderNow();
    benchmark::DoNotOptimize(g->frameSurface());
  }
}
BENCHMARK(BM_GhostCrossRedraw)->Unit(benchmark::kMicrosecond);

[[gnu::noinline]] void throw_one(int i) { throw std::runtime_error("benchmark throw " + std::to_string(i & 7)); }

void throw_and_catch_loop(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    try {
      throw_one(i++);
    } catch (const std::exception& e) {
      benchmark::DoNotOptimize(e.what());
    }
  }
}

void BM_ThrowCatchBare(benchmark::State& state) {
  vxm_crash_install_preprocessor();
  vxm_crash_pause_recording(true);
  throw_and_catch_loop(state);
  vxm_crash_pause_recording(false);
}
BENCHMARK(BM_ThrowCatchBare)->Unit(benchmark::kMicrosecond);

void BM_ThrowCatchRecorded(benchmark::State& state) {
  rulers_recorder_app();
  QWidget window;
  window.setWindowTitle("Report");
  window.show();
  vxm_crash_install_preprocessor();
  vxm_crash_set_window_text(vxmCrashWindowText);
  vxm_crash_set_handler([](const std::string&, const std::string&) {});
  // Past the eighth throw of the second: no call stack.
  for (int i = 0; i < 16; ++i) {
    try {
      throw_one(i);
    } catch (...) {
    }
  }
  throw_and_catch_loop(state);
  vxm_crash_set_handler({});
  vxm_crash_set_window_text({});
}
BENCHMARK(BM_ThrowCatchRecorded)->Unit(benchmark::kMicrosecond);

}  // namespace
