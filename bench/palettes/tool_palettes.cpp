// The vector tool palettes, offscreen, over the 10,000-shape drawing booted in
// a canvas (bench/scene/big_drawing.h):
// - with 1,000 shapes selected and the Pathfinder palette shown: a selection
//   record published until the operand query answered and the palette
//   repainted;
// - Unite of two shapes from the palette beside the bare js_pathfinder_a on
//   the same two, and a hatch figure clicked in the Hatch palette over 100
//   selected shapes beside the bare js_apply_hatch_to_selection_a, each undone
//   between iterations, in one run;
// - the Hatch palette's 56 figure cells repainted, the 49 swatches of the
//   fills grid painted, and a 180-stamp spray preview painted.
// No other program does this work: figures alone (frame budget 16 ms; the
// grid 8 ms, the preview 2 ms; the palettes' roads under 1 ms beside their
// bare calls).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

#include "app/controller/palette_models.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "bench/palettes/big_drawing_window.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "palettes/common/palette_root.h"
#include "palettes/patterns/pattern_grids.h"
#include "palettes/tools/beta_tools_state.h"
#include "palettes/tools/hatch_views.h"
#include "palettes/tools/pathfinder_view.h"
#include "palettes/tools/pattern_view.h"
#include "palettes/tools/spray_burst.h"
#include "palettes/tools/spray_view.h"

namespace {

struct ToolsWorkspace : palettebench::BigDrawingWindow {
  ToolsWorkspace() : BigDrawingWindow(true) {
    ctl->bindInfoPanelDelegate();
    for (const char* name : {"Pathfinder", "Hatch"}) manager->setPaletteVisible(name, nullptr, QRect());
    palettebench::drain();
  }
  ~ToolsWorkspace() {
    VXMPaletteManager::setShared(nullptr);
    manager.reset();
    ctl->releaseController();
    canvas.reset();
    palettebench::drain();
  }
  QWidget* content(const char* name) const {
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel(name);
    QWidget* body = panel ? panel->body() : nullptr;
    if (auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(body)) body = chrome->body();
    if (auto* root = qobject_cast<vxm::palettes::VXMDocumentPaletteRoot*>(body)) body = root->content();
    return body;
  }
  VXMStrings select(int count, int step) {
    VXMStrings ids;
    for (int i = 0; i < count * step; i += step) ids.push_back("s" + std::to_string(i));
    VXMStrings nids = model().masterNidsForElementIds(ids);
    canvas->applySelectionNids(nids);
    palettebench::drain();
    return nids;
  }
  void undo() {
    model().undo();
    palettebench::drain();
  }
};

ToolsWorkspace& tools_workspace() {
  static ToolsWorkspace* w = new ToolsWorkspace;  // lives for the program
  return *w;
}

// A selection record of 1,000 shapes published until the palette shows the answer, repainted.
void BM_ToolsPathfinderQueryAndRepaint(benchmark::State& state) {
  ToolsWorkspace& w = tools_workspace();
  w.select(1000, 10);
  auto* view = dynamic_cast<vxm::palettes::VXMPathfinderPaletteView*>(w.content("Pathfinder"));
  if (!view) return state.SkipWithError("no Pathfinder palette");
  SVGInfoPanelVM& vm = w.ctl->panelState().svg_info_panel_sui_vm;
  const std::shared_ptr<const SVGSelectedPanel> record = vm.svg_panel();
  for (auto _ : state) {
    vm.set_svg_panel(std::make_shared<SVGSelectedPanel>(*record));
    palettebench::drain();
    view->repaint();
  }
  state.counters["operands"] = double(view->model().operands().total);
}
BENCHMARK(BM_ToolsPathfinderQueryAndRepaint)->Unit(benchmark::kMillisecond);

// Times each iteration's `run` until its turn ended; undoes outside the clock.
template <class Run>
void tools_timed_with_undo(benchmark::State& state, ToolsWorkspace& w, int count, int step, Run run) {
  for (auto _ : state) {
    state.PauseTiming();
    w.select(count, step);
    state.ResumeTiming();
    run();
    palettebench::drain();
    state.PauseTiming();
    w.undo();
    state.ResumeTiming();
  }
}

void BM_ToolsUniteFromThePalette(benchmark::State& state) {
  ToolsWorkspace& w = tools_workspace();
  auto* view = dynamic_cast<vxm::palettes::VXMPathfinderPaletteView*>(w.content("Pathfinder"));
  if (!view) return state.SkipWithError("no Pathfinder palette");
  tools_timed_with_undo(state, w, 2, 1, [view] { view->model().perform(vxm::palettes::VXMPathfinderOp::shapeModes()[0]); });
}
BENCHMARK(BM_ToolsUniteFromThePalette)->Unit(benchmark::kMillisecond);

void BM_ToolsUniteBareCall(benchmark::State& state) {
  ToolsWorkspace& w = tools_workspace();
  std::shared_ptr<VXMSkiaEngine> engine = w.ctl->current_skia_engine();
  tools_timed_with_undo(state, w, 2, 1, [engine] { engine->js_pathfinder_a("unite", {}); });
}
BENCHMARK(BM_ToolsUniteBareCall)->Unit(benchmark::kMillisecond);

void BM_ToolsHatchFigureFromThePalette(benchmark::State& state) {
  ToolsWorkspace& w = tools_workspace();
  auto* view = dynamic_cast<vxm::palettes::VXMHatchPaletteView*>(w.content("Hatch"));
  if (!view) return state.SkipWithError("no Hatch palette");
  tools_timed_with_undo(state, w, 100, 100, [view] { view->applyClassicPreset("grid", true); });
}
BENCHMARK(BM_ToolsHatchFigureFromThePalette)->Unit(benchmark::kMillisecond);

// The palette's own share of a figure click: the figure's tile made and the
// definition stored, without the apply (which is the bare call below). The
// two runs above differ by less than their noise on a loaded machine; this
// one measures the difference itself.
void BM_ToolsHatchFigurePaletteShare(benchmark::State& state) {
  ToolsWorkspace& w = tools_workspace();
  auto* view = dynamic_cast<vxm::palettes::VXMHatchPaletteView*>(w.content("Hatch"));
  if (!view) return state.SkipWithError("no Hatch palette");
  for (auto _ : state) view->applyClassicPreset("grid", false);
  state.SetLabel("goal < 1 ms");
}
BENCHMARK(BM_ToolsHatchFigurePaletteShare)->Unit(benchmark::kMicrosecond);

void BM_ToolsHatchBareCall(benchmark::State& state) {
  ToolsWorkspace& w = tools_workspace();
  std::shared_ptr<VXMSkiaEngine> engine = w.ctl->current_skia_engine();
  if (auto* view = dynamic_cast<vxm::palettes::VXMHatchPaletteView*>(w.content("Hatch")))
    view->applyClassicPreset("grid", false);  // the same definition, not applied
  const VXMHatchDef def = VXMHatchStore::shared().def;
  tools_timed_with_undo(state, w, 100, 100, [engine, def] { engine->js_apply_hatch_to_selection_a(def, {}); });
}
BENCHMARK(BM_ToolsHatchBareCall)->Unit(benchmark::kMillisecond);

// The Hatch palette's 49 fills and 7 classic figures repainted.
void BM_ToolsHatchCellsRepaint(benchmark::State& state) {
  ToolsWorkspace& w = tools_workspace();
  auto* view = dynamic_cast<vxm::palettes::VXMHatchPaletteView*>(w.content("Hatch"));
  if (!view) return state.SkipWithError("no Hatch palette");
  QImage target(240, 700, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    view->fillsGrid()->render(&target);
    int x = 0;
    for (auto* cell : view->classicCells()) {
      cell->render(&target, QPoint(x, 640));
      x = (x + 52) % 208;
    }
  }
}
BENCHMARK(BM_ToolsHatchCellsRepaint)->Unit(benchmark::kMillisecond);

// The fills grid's 49 swatches painted.
void BM_ToolsFillsGridPaint(benchmark::State& state) {
  tools_workspace();
  vxm::palettes::VXMPatternFillsGrid grid;
  grid.setSelected("pf:dots-3");
  QImage target(grid.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    grid.render(&target);
  }
  state.counters["cells"] = grid.lastPainted();
}
BENCHMARK(BM_ToolsFillsGridPaint)->Unit(benchmark::kMillisecond);

// One 180-stamp burst painted into the palette's 198 × 54 preview.
void BM_ToolsSprayPreview(benchmark::State& state) {
  vxm::palettes::VXMSpraySettings s;
  s.density = 100;
  s.shape = "star";
  s.rotate = "random";
  s.seed = 4242;
  QImage target(198, 54, QImage::Format_ARGB32_Premultiplied);
  size_t stamps = 0;
  for (auto _ : state) {
    target.fill(Qt::white);
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    vxm::palettes::VXMSprayPreview::paintBurst(p, s, 198, 54, Qt::black);
    stamps = vxm::palettes::sprayBurst(s, 198, 54).stamps.size();
  }
  state.counters["stamps"] = double(stamps);
}
BENCHMARK(BM_ToolsSprayPreview)->Unit(benchmark::kMillisecond);

}  // namespace
