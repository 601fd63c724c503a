// The object palettes, offscreen, over the 10,000-shape drawing booted in a
// canvas, with 1,000 shapes selected and the Colors, Align, Info,
// Transparency, Stroke and Debug palettes and the toolbox shown:
// - a selection record published (the engine's sync step) until every
//   palette repainted, and the whole road from the canvas's selection;
// - a stroke weight committed with Return in the Stroke palette, and Align
//   Left and Right from the Align palette, each until the engine's step ran,
//   beside the bare model command on the same selection (masterChangeAttribute,
//   masterAlign) in the same run;
// - 100,000 debug lines from four threads while the main thread turns its
//   queue with the Debug palette shown: main-thread work a line, the longest
//   turn.
// No other program does this work: figures alone (frame budget 16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/log/debug_log.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/tools_palette.h"
#include "bench/palettes/big_drawing_window.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/common/palette_root.h"
#include "palettes/objects/align_view.h"
#include "palettes/objects/stroke_controls.h"
#include "palettes/objects/stroke_view.h"
#include "platform/core/main_queue.h"

namespace {

const char* const kObjectsPalettes[] = {"Colors", "Align", "Info", "Transparency", "Stroke", "Debug"};

struct ObjectsWorkspace : palettebench::BigDrawingWindow {
  VXMStrings selected;

  ObjectsWorkspace() : BigDrawingWindow(true) {
    vxm::toolbox::registerToolboxPalette();
    ctl->bindInfoPanelDelegate();
    manager->setPaletteVisible("Tools", nullptr, QRect());
    for (const char* name : kObjectsPalettes) manager->setPaletteVisible(name, nullptr, QRect());
    palettebench::drain();
    // 1,000 shapes: every tenth of the drawing's 10,000 ("s0" ... "s9999").
    VXMStrings ids;
    for (int i = 0; i < 10000; i += 10) ids.push_back("s" + std::to_string(i));
    selected = model().masterNidsForElementIds(ids);
    canvas->applySelectionNids(selected);
    palettebench::drain();
  }
  ~ObjectsWorkspace() {
    VXMPaletteManager::setShared(nullptr);
    manager.reset();
    ctl->releaseController();
    canvas.reset();
    palettebench::drain();
  }
  template <class View>
  View* content(const char* name) const {
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel(name);
    auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
    auto* root = chrome ? qobject_cast<vxm::palettes::VXMDocumentPaletteRoot*>(chrome->body()) : nullptr;
    return root ? dynamic_cast<View*>(root->content()) : nullptr;
  }
  void repaintPalettes() {
    for (const char* name : kObjectsPalettes)
      if (QWidget* panel = manager->existingPanel(name)) panel->repaint();
    if (QWidget* tools = manager->existingPanel("Tools")) tools->repaint();
  }
};

ObjectsWorkspace& objects_workspace() {
  static ObjectsWorkspace* w = new ObjectsWorkspace;  // lives for the program
  return *w;
}

double objects_thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A selection record published (the sync step's last act) until every palette repainted.
void BM_ObjectsRecordToPalettesRepainted(benchmark::State& state) {
  ObjectsWorkspace& w = objects_workspace();
  SVGInfoPanelVM& vm = w.ctl->panelState().svg_info_panel_sui_vm;
  const std::shared_ptr<const SVGSelectedPanel> record = vm.svg_panel();
  for (auto _ : state) {
    // A record of its own each time, as every step publishes one.
    vm.set_svg_panel(std::make_shared<SVGSelectedPanel>(*record));
    w.ctl->applySelectedPanel(vm.svg_panel());
    palettebench::drain();
    w.repaintPalettes();
  }
}
BENCHMARK(BM_ObjectsRecordToPalettesRepainted)->Unit(benchmark::kMillisecond);

// The whole road: the engine's sync step of 1,000 selected shapes, then every palette repainted.
void BM_ObjectsSyncStepToPalettesRepainted(benchmark::State& state) {
  ObjectsWorkspace& w = objects_workspace();
  std::shared_ptr<VXMSkiaEngine> engine = w.ctl->current_skia_engine();
  for (auto _ : state) {
    engine->publishSelection(w.selected);
    palettebench::drain();
    w.repaintPalettes();
  }
}
BENCHMARK(BM_ObjectsSyncStepToPalettesRepainted)->Unit(benchmark::kMillisecond);

// The palette's share of one change (the click or Return handled, the
// request sent) and the engine's turn after it (its model command, commit
// step, the palettes' redraw from the record it publishes and the canvas's
// frame of the edited shapes, drawn on its tile threads; the main thread's CPU
// time of that turn beside it), each iteration `change(i)`.
template <class Change>
void objects_time_changes(benchmark::State& state, Change change) {
  double palette = 0, engine = 0, engine_cpu = 0;
  int i = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    change(i++);
    const auto t1 = std::chrono::steady_clock::now();
    const double c1 = objects_thread_seconds();
    palettebench::drain();
    palette += std::chrono::duration<double, std::milli>(t1 - t0).count();
    engine += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
    engine_cpu += (objects_thread_seconds() - c1) * 1e3;
  }
  state.counters["palette_ms"] = palette / double(state.iterations());
  state.counters["engine_turn_ms"] = engine / double(state.iterations());
  state.counters["engine_turn_main_cpu_ms"] = engine_cpu / double(state.iterations());
}

// A weight typed and committed with Return in the Stroke palette, 2 and 3 in turn.
void BM_ObjectsWeightWithReturn(benchmark::State& state) {
  ObjectsWorkspace& w = objects_workspace();
  auto* stroke = w.content<vxm::palettes::VXMStrokeSettingsView>("Stroke");
  if (!stroke) return state.SkipWithError("no Stroke palette");
  QLineEdit* field = stroke->weightField()->field();
  objects_time_changes(state, [field](int i) {
    field->setText(QString::number(i % 2 == 0 ? 3 : 2));
    Q_EMIT field->textEdited(field->text());
    QTest::keyClick(field, Qt::Key_Return);
  });
}
BENCHMARK(BM_ObjectsWeightWithReturn)->Unit(benchmark::kMillisecond);

// The bare model command the weight becomes, on the same selection.
void BM_ObjectsModelChangeAttribute(benchmark::State& state) {
  ObjectsWorkspace& w = objects_workspace();
  int weight = 2;
  for (auto _ : state) {
    weight = weight == 2 ? 3 : 2;
    benchmark::DoNotOptimize(w.model().masterChangeAttribute(w.selected, std::string("stroke-width"), weight));
  }
}
BENCHMARK(BM_ObjectsModelChangeAttribute)->Unit(benchmark::kMillisecond);

// Align Left and Align Right in turn from the Align palette.
void BM_ObjectsAlignFromThePalette(benchmark::State& state) {
  ObjectsWorkspace& w = objects_workspace();
  auto* align = w.content<vxm::palettes::VXMAlignPaletteView>("Align");
  if (!align) return state.SkipWithError("no Align palette");
  align->model().setAlignToPage(false);
  align->refresh();
  objects_time_changes(state, [align](int i) { align->alignButtons()[i % 2 == 0 ? 0 : 2]->click(); });
}
BENCHMARK(BM_ObjectsAlignFromThePalette)->Unit(benchmark::kMillisecond);

// The bare model command, left and right in turn.
void BM_ObjectsModelAlign(benchmark::State& state) {
  ObjectsWorkspace& w = objects_workspace();
  bool left = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.model().masterAlign(w.selected, std::string(left ? "l" : "r"), std::string("selected")));
    left = !left;
  }
}
BENCHMARK(BM_ObjectsModelAlign)->Unit(benchmark::kMillisecond);

// 100,000 lines from four threads; the main thread turns its queue (the Debug
// palette redraws once a turn) until every line arrived.
void BM_ObjectsDebugLinesFromFourThreads(benchmark::State& state) {
  objects_workspace();
  // The Debug palette's first rows drawn before the figures.
  for (int i = 0; i < 600; ++i) vxmDebugLog("warm", std::to_string(i));
  palettebench::drain();
  double per_line_us = 0, longest_ms = 0;
  for (auto _ : state) {
    std::atomic<int> done{0};
    const double cpu0 = objects_thread_seconds();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t, &done] {
        for (int i = 0; i < 25000; ++i) vxmDebugLog("bench", std::to_string(t) + ":" + std::to_string(i));
        ++done;
      });
    double longest = 0;
    while (done.load() < 4 || platform::MainQueue::shared().pending() > 0) {
      const auto t0 = std::chrono::steady_clock::now();
      platform::MainQueue::shared().drain();
      QCoreApplication::processEvents();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (std::thread& t : threads) t.join();
    palettebench::drain();
    per_line_us += (objects_thread_seconds() - cpu0) * 1e6 / 100000;
    longest_ms = std::max(longest_ms, longest);
  }
  state.counters["main_us_per_line"] = per_line_us / double(state.iterations());
  state.counters["longest_turn_ms"] = longest_ms;
}
BENCHMARK(BM_ObjectsDebugLinesFromFourThreads)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
