// What the canvas benchmarks share: their offscreen application and the pan
// frame they measure their tools against.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

#include "canvas/view/skia_view.h"

// Made on first use and never destroyed: at exit Qt's own statics go first,
// and an application torn down after them crashes the run.
inline QApplication& vxmCanvasBenchApp() {
  static int argc = 1;
  static char name[] = "canvas_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A batch program holds several benchmark files: they share one application.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

// One pan frame after another: 6 view points each way, back and forth every
// 40 frames, each frame drawn; the rate as the "fps" counter.
inline void vxmCanvasBenchPanFrames(benchmark::State& state, VXMSkiaView& view) {
  int i = 0;
  for (auto _ : state) {
    const double d = (i++ / 40) % 2 ? 6 : -6;
    view.panByViewDelta({d, d / 2});
    view.renderNow();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
