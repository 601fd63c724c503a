// The colour picker on the 10,000-shape drawing (bench/scene/big_drawing.h)
// booted in a canvas, one shape selected, its fill picker open as the info
// panel opens it. Each event is a pick on the 2-D field, handled as a drag
// event is: the model's pick, the live preview of the fill on the drawing
// (the engine's preview command and repaint request), and the picker
// window's repaint run at once, as the event loop runs it next (what the
// pick marked dirty: the field, the strip, the value rows). "new_fixed" moves the strip first, so each event's
// field image is rendered anew (a fixed value in another 1/512 step); "cached"
// keeps the fixed value, so the field image comes from the cache. Goals:
// under 8 ms and under 1 ms an event. The canvas's frame that the preview
// asks for runs in a later turn, outside the timing ("frame_ms", the turns
// after each event, the 10,000 shapes drawn again); "paint_ms" is the share
// of an event spent painting the picker window, "field_paints" the field's
// paint events an event (none would mean nothing was timed). No other program
// does this work: figures alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

#include "bench/app/pdf_bench_window.h"
#include "bench/palettes/big_drawing_window.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/colour/colour_picker_panel.h"
#include "palettes/colour/colour_picker_view.h"
#include "palettes/colour/picker_controls.h"
#include "platform/core/main_queue.h"

namespace {

struct ColourPickerWorkspace : palettebench::BigDrawingWindow {
  ColourPickerWorkspace() : BigDrawingWindow(false) {
    // "s2" is a path with a plain fill.
    canvas->applySelectionNids(model().masterNidsForElementIds({"s2"}));
    palettebench::drain();
    ctl->current_skia_engine()->svg_open_color_picker("#d02020", SVGPanelEnumColorType::fill);
    palettebench::drain();
  }
  vxm::palettes::VXMColorPickerView* picker() const {
    auto* panel = qobject_cast<vxm::palettes::VXMColorPickerPanel*>(ctl->panelState().color_window.data());
    return panel ? panel->picker() : nullptr;
  }
};

// Counts the paint events of the widget it watches.
class ColourPickerPaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

ColourPickerWorkspace& colour_picker_workspace() {
  static ColourPickerWorkspace* w = new ColourPickerWorkspace;  // lives for the program
  return *w;
}

void colour_picker_field_drag(benchmark::State& state, bool newFixed) {
  ColourPickerWorkspace& w = colour_picker_workspace();
  vxm::palettes::VXMColorPickerView* picker = w.picker();
  if (!picker) return state.SkipWithError("no picker");
  vxm::palettes::VXMColorPickerModel& model = picker->model();
  ColourPickerPaintCounter fieldPaints;
  picker->field()->installEventFilter(&fieldPaints);
  int i = 0;
  double frames = 0, painting = 0;
  for (auto _ : state) {
    ++i;
    // 509 is prime to 512: the fixed value visits every step before one comes back.
    if (newFixed) model.pickInStrip(360.0 * ((i * 509) % 512) / 512.0 + 0.1);
    model.pickInField(0.2 + 0.6 * ((i * 7) % 100) / 100.0, 0.3 + 0.5 * ((i * 13) % 100) / 100.0);
    const auto p0 = std::chrono::steady_clock::now();
    // The picker window's pending repaint, as the event loop runs it after
    // the event: what the pick marked dirty, painted and flushed at once.
    QCoreApplication::sendPostedEvents(picker->window(), QEvent::UpdateRequest);
    painting += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0).count();
    state.PauseTiming();
    const auto t0 = std::chrono::steady_clock::now();
    benchwin::drain();
    frames += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
  }
  state.counters["frame_ms"] = frames / double(state.iterations());
  state.counters["paint_ms"] = painting / double(state.iterations());
  state.counters["field_paints"] = fieldPaints.paints / double(state.iterations());
  picker->field()->removeEventFilter(&fieldPaints);
  if (fieldPaints.paints == 0) state.SkipWithError("the field was never painted");
}

void BM_ColourPickerFieldDrag(benchmark::State& state, bool newFixed) { colour_picker_field_drag(state, newFixed); }
BENCHMARK_CAPTURE(BM_ColourPickerFieldDrag, new_fixed, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColourPickerFieldDrag, cached, false)->Unit(benchmark::kMillisecond);

// The engine's preview of the fill alone, as each pick asks for it, on the
// same shape (the frame that follows untimed): the part of an event that is
// not the picker's.
void BM_ColourPickerBarePreview(benchmark::State& state) {
  ColourPickerWorkspace& w = colour_picker_workspace();
  std::shared_ptr<VXMSkiaEngine> engine = w.ctl->current_skia_engine();
  VXMSkiaModel& model = *engine->skia_model();
  const VXMStrings nids = model.masterNidsForElementIds({"s2"});
  int i = 0;
  for (auto _ : state) {
    const std::string hex = (++i % 2) ? "3366CC" : "CC6633";
    model.masterSetColorPreview(nids, std::string("fill"), hex);
    if (engine->onTransformPreviewRepaint) engine->onTransformPreviewRepaint();
    state.PauseTiming();
    benchwin::drain();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ColourPickerBarePreview)->Unit(benchmark::kMillisecond);

// The field image alone, rendered without the cache (128 x 128 through make).
void BM_ColourPickerFieldImage(benchmark::State& state, VXMColorAxis axis) {
  int i = 0;
  for (auto _ : state) {
    const VXMAxisSpec spec = VXMAxisSpec::of(axis, (++i % 360), 0.5, 0.5);
    benchmark::DoNotOptimize(vxm::palettes::renderFieldImage(128, 128, spec, 128));
  }
}
BENCHMARK_CAPTURE(BM_ColourPickerFieldImage, hue, VXMColorAxis::hue)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColourPickerFieldImage, labL, VXMColorAxis::labL)->Unit(benchmark::kMillisecond);

}  // namespace
