// The Gradient palette on the 10,000-shape drawing (bench/scene/big_drawing.h)
// booted in a canvas, one shape with a linear gradient selected and the
// palette shown for it, beside the bare model commands in the same run:
// - Preview/palette: one event of a slider drag (the angle), from the
//   slider's value to the engine's preview on the drawing (the palette's
//   model, its view's refresh, the engine's preview command and the canvas
//   frame the engine draws at once for a preview); Preview/bare:
//   masterSetGradientPreview with the same gradient and the same frame.
//   Goals: under 1 ms added, under 16 ms in all ("frame_ms": what the turns
//   after the event still drew).
// - StopDrag/palette: one drag event on the stop bar (the stop moved in the
//   model, the bar, the ramp and the rows redrawn, the deferred apply moved
//   on); the stop bar previews nothing (the apply follows 180 ms after the
//   last event).
// - Apply/palette: an edit settled: once the 180 ms wait is over (the
//   queue's clock moved on), the turn of the deferred apply and the engine's
//   command with its sync step (the edit before it and the canvas's frame
//   after them not timed); Apply/bare: masterSetGradient with the same gradient, and
//   Apply/bare_sync the same followed by the engine's sync step of it. Each
//   followed by its undo. Goal: within 10 % of the bare command.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "bench/palettes/big_drawing_window.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/common/palette_root.h"
#include "palettes/gradient/gradient_model.h"
#include "palettes/gradient/gradient_palette_view.h"
#include "palettes/gradient/gradient_stop_bar.h"
#include "platform/core/main_queue.h"

namespace {

struct GradientWorkspace : palettebench::BigDrawingWindow {
  VXMStrings selected;

  GradientWorkspace() : BigDrawingWindow(true) {
    // "s0" is a rectangle filled with a linear gradient.
    selected = model().masterNidsForElementIds({"s0"});
    canvas->applySelectionNids(selected);
    palettebench::drain();
    manager->setPaletteVisible("Gradient", nullptr, QRect());
    palettebench::drain();
    platform::MainQueue::shared().advance(2);
    palettebench::drain();
  }
  vxm::palettes::VXMGradientPaletteView* palette() const {
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Gradient");
    auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
    auto* root = chrome ? qobject_cast<vxm::palettes::VXMDocumentPaletteRoot*>(chrome->body()) : nullptr;
    return root ? qobject_cast<vxm::palettes::VXMGradientPaletteView*>(root->content()) : nullptr;
  }
};

GradientWorkspace& gradient_workspace() {
  static GradientWorkspace* w = new GradientWorkspace;  // lives for the program
  return *w;
}

// The bare model's arguments of the palette's gradient dictionary.
struct GradientBenchArgs {
  std::string kind, spread;
  double angle = 0;
  nlohmann::json stops;
  explicit GradientBenchArgs(const nlohmann::json& d)
      : kind(d["type"]), spread(d["spreadMethod"]), angle(d.value("angle", 0.0)), stops(d["stops"]) {}
};

void BM_GradientPreview(benchmark::State& state, bool palette) {
  GradientWorkspace& w = gradient_workspace();
  vxm::palettes::VXMGradientPaletteView* view = w.palette();
  if (!view) return state.SkipWithError("no Gradient palette");
  vxm::palettes::VXMGradientPaletteModel& model = view->model();
  QSlider* slider = view->angleSlider();
  model.sliderEditingChanged(true);
  int i = 0;
  double frames = 0;
  for (auto _ : state) {
    const double angle = 10 + (++i % 300);
    if (palette) {
      slider->setValue(int(angle * 100));
    } else {
      // The model's preview and the frame the engine draws for it at once.
      const GradientBenchArgs a(model.gradientDictionary());
      w.model().masterSetGradientPreview(w.selected, std::string("fill"), a.kind, angle, a.spread, a.stops, nullptr);
      if (std::shared_ptr<VXMSkiaEngine> engine = w.ctl->current_skia_engine(); engine->onPreviewRepaintNow)
        engine->onPreviewRepaintNow();
    }
    state.PauseTiming();
    // The queue's clock moves on a frame, so every event previews.
    platform::MainQueue::shared().advance(1.0 / 60);
    const auto t0 = std::chrono::steady_clock::now();
    palettebench::drain();
    frames += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
  }
  state.counters["frame_ms"] = frames / double(state.iterations());
  model.endPreviewOnDisappear();
  palettebench::drain();
}
BENCHMARK_CAPTURE(BM_GradientPreview, palette, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GradientPreview, bare, false)->Unit(benchmark::kMillisecond);

void BM_GradientStopDrag(benchmark::State& state) {
  GradientWorkspace& w = gradient_workspace();
  vxm::palettes::VXMGradientPaletteView* view = w.palette();
  if (!view) return state.SkipWithError("no Gradient palette");
  vxm::palettes::VXMGradientBarView* bar = view->ramp()->bar();
  const QPointF press(bar->markerX(view->model().vm().stops().front().offset), 26);
  QMouseEvent down(QEvent::MouseButtonPress, press, bar->mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(bar, &down);
  int i = 0;
  for (auto _ : state) {
    const QPointF at(bar->markerX(0.1 + 0.4 * ((++i) % 50) / 50.0), 30);
    QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    bar->repaint();
    view->repaint();
  }
  QMouseEvent up(QEvent::MouseButtonRelease, press, bar->mapToGlobal(press), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QCoreApplication::sendEvent(bar, &up);
  platform::MainQueue::shared().advance(1);
  palettebench::drain();
  w.model().undo();
  palettebench::drain();
}
BENCHMARK(BM_GradientStopDrag)->Unit(benchmark::kMillisecond);

enum class GradientBenchApply { palette, bare, bareSync };

void BM_GradientApply(benchmark::State& state, GradientBenchApply road) {
  const bool palette = road == GradientBenchApply::palette;
  GradientWorkspace& w = gradient_workspace();
  vxm::palettes::VXMGradientPaletteView* view = w.palette();
  if (!view) return state.SkipWithError("no Gradient palette");
  vxm::palettes::VXMGradientVM& vm = view->model().vm();
  double measured = 0;
  int i = 0;
  for (auto _ : state) {
    const std::string spread = ++i % 2 ? "reflect" : "repeat";
    auto t0 = std::chrono::steady_clock::now();
    if (palette) {
      // The edit itself (the model's change, the palette redrawn) is not the apply.
      state.PauseTiming();
      vm.setSpreadMethod(spread);
      platform::MainQueue::shared().advance(vxm::palettes::VXMGradientPaletteModel::kApplyDelaySeconds);
      state.ResumeTiming();
      t0 = std::chrono::steady_clock::now();
      // The deferred apply's turn, then the engine's command with its sync step.
      platform::MainQueue::shared().drain();
      platform::MainQueue::shared().drain();
    } else {
      const GradientBenchArgs a(view->model().gradientDictionary());
      w.model().masterSetGradient(w.selected, std::string("fill"), a.kind, a.angle, spread, a.stops, nullptr);
      if (road == GradientBenchApply::bareSync) w.ctl->current_skia_engine()->syncAfterEdit("commit");
    }
    measured += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    w.model().undo();
    palettebench::drain();
    platform::MainQueue::shared().advance(2);
    palettebench::drain();
    state.ResumeTiming();
  }
  state.counters["apply_ms"] = measured / double(state.iterations());
}
BENCHMARK_CAPTURE(BM_GradientApply, palette, GradientBenchApply::palette)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GradientApply, bare, GradientBenchApply::bare)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GradientApply, bare_sync, GradientBenchApply::bareSync)->Unit(benchmark::kMillisecond);

}  // namespace
