// The palettes and the toolbox, offscreen, with the 10,000-shape drawing open
// in a canvas and a PDF document beside it, the toolbox and every catalogue
// palette shown (bodies not yet registered are placeholders of their sizing
// class): a selection change, from the end of the engine's sync step until
// every open palette has repainted (the canvas's side reported beside it); switching the active document between the drawing
// and the PDF document until the toolbox shows the other grid; Tab hiding and
// showing all palettes; the first show of every palette; Reset All. No other
// program offers this work: figures alone (the frame budget is 16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <memory>
#include <string>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/palettes/palette_catalogue.h"
#include "app/palettes/palette_window_manager.h"
#include "app/settings/pref_ui_obj.h"
#include "app/toolbox/toolbox_lists.h"
#include "app/toolbox/tools_palette.h"
#include "app/window/undo_gated_canvas_view.h"
#include "bench/scene/big_drawing.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {

QApplication& palettes_app() {
  static int argc = 1;
  static char name[] = "app_palettes_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A batch program holds several benchmark files: they share one application.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

void palettes_drain() {
  for (int i = 0; i < 200 && platform::MainQueue::shared().pending() > 0; ++i) platform::MainQueue::shared().drain();
  QCoreApplication::processEvents();
}

class PalettesDocument : public VXMDocumentHost {
 public:
  std::string text;
  bool pdf = false;
  std::string svg_string() const override { return text; }
  void set_svg_string(const std::string& t) override { text = t; }
  std::optional<std::string> fileURL() const override { return std::nullopt; }
  bool is_pdf_document() const override { return pdf; }
  void markEditedDeferred() override {}
  void markEdited() override {}
  void closeBootDirtyWindow() override {}
  int64_t changeCount() const override { return 0; }
  void updateChangeCount(VXMChangeKind) override {}
  bool isDocumentEdited() const override { return false; }
};

// The drawing booted in a shown canvas, a PDF document's controller, and a
// palette manager showing the toolbox and every catalogue palette.
struct Workspace {
  QApplication& application = palettes_app();
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  std::shared_ptr<PalettesDocument> drawing_doc = std::make_shared<PalettesDocument>();
  std::shared_ptr<PalettesDocument> pdf_doc = std::make_shared<PalettesDocument>();
  std::shared_ptr<VXMDocManager> drawing = VXMDocManager::create();
  std::shared_ptr<VXMDocManager> pdf = VXMDocManager::create();
  std::unique_ptr<VXMUndoGatedCanvasView> canvas = std::make_unique<VXMUndoGatedCanvasView>();
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  Workspace() {
    vxm::toolbox::registerToolboxPalette();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(defaults);
    manager->setScreensForTesting({QRectF(0, 25, 1920, 1055)});
    VXMPaletteManager::setShared(manager);
    drawing_doc->text = big_drawing();
    drawing->setStores(&defaults, &prefs);
    drawing->xdoc = drawing_doc;
    canvas->resize(1200, 800);
    canvas->setSceneMode(true);
    canvas->show();
    drawing->bootNative(canvas.get());
    palettes_drain();
    canvas->renderNow();
    pdf_doc->pdf = true;
    pdf->setStores(&defaults, &prefs);
    pdf->xdoc = pdf_doc;
    pdf->current_pdf_engine = std::make_shared<vxm::toolbox::VXMPdfToolsEngine>();
    manager->setActiveDoc(drawing);
    showAll();
  }
  void showAll() {
    for (const vxm::palettes::PaletteTraits& p : vxm::palettes::allPalettes())
      manager->setPaletteVisible(std::string(p.name), nullptr, QRect());
    palettes_drain();
  }
  // Every visible panel paints now.
  void repaintPanels() {
    for (const vxm::palettes::PaletteTraits& p : vxm::palettes::allPalettes())
      if (QWidget* panel = manager->existingPanel(std::string(p.name)); panel && panel->isVisible()) panel->repaint();
  }
  ~Workspace() {
    VXMPaletteManager::setShared(nullptr);
    manager.reset();
    drawing->releaseController();
    pdf->releaseController();
    canvas.reset();
    palettes_drain();
  }
};

Workspace& workspace() {
  static Workspace* w = new Workspace;  // lives for the program
  return *w;
}

void BM_SelectionChangeToPalettesRepainted(benchmark::State& state) {
  Workspace& w = workspace();
  VXMSkiaModel* model = w.drawing->current_skia_engine()->skia_model();
  const VXMStrings all = model->masterSelectAllNids(std::nullopt);
  size_t i = 0;
  double whole = 0;
  for (auto _ : state) {
    // The canvas's selection, its sync step and the canvas's own frame (untimed,
    // reported as whole_ms), then what the palettes add.
    state.PauseTiming();
    const auto t0 = std::chrono::steady_clock::now();
    w.canvas->applySelectionNids({all[i++ % all.size()]});
    palettes_drain();
    whole += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
    w.repaintPanels();
    QCoreApplication::processEvents();
  }
  state.counters["whole_ms"] = whole / double(state.iterations());
}

void BM_SwitchActiveDocument(benchmark::State& state) {
  Workspace& w = workspace();
  bool to_pdf = true;
  for (auto _ : state) {
    w.drawing->x_toggle_layers_palette();  // keeps the models' rebinding in the measured path
    w.manager->setActiveDoc(to_pdf ? w.pdf : w.drawing);
    palettes_drain();
    w.repaintPanels();
    to_pdf = !to_pdf;
  }
  w.manager->setActiveDoc(w.drawing);
  w.showAll();
}

void BM_TabHide(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    w.manager->toggleAllPaletteWindows();  // hides
    palettes_drain();
    state.PauseTiming();
    w.manager->toggleAllPaletteWindows();  // shows again
    palettes_drain();
    state.ResumeTiming();
  }
}

void BM_TabShow(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    state.PauseTiming();
    w.manager->toggleAllPaletteWindows();
    palettes_drain();
    state.ResumeTiming();
    w.manager->toggleAllPaletteWindows();
    palettes_drain();
  }
}

void BM_FirstShowOfEveryPalette(benchmark::State& state) {
  palettes_app();
  for (auto _ : state) {
    state.PauseTiming();
    platform::UserDefaults defaults("");
    auto manager = std::make_unique<vxm::palettes::PaletteWindowManager>(defaults);
    manager->setScreensForTesting({QRectF(0, 25, 1920, 1055)});
    state.ResumeTiming();
    for (const vxm::palettes::PaletteTraits& p : vxm::palettes::allPalettes())
      manager->setPaletteVisible(std::string(p.name), nullptr, QRect());
    palettes_drain();
    state.PauseTiming();
    manager.reset();
    palettes_drain();
    state.ResumeTiming();
  }
}

void BM_ResetAll(benchmark::State& state) {
  Workspace& w = workspace();
  for (auto _ : state) {
    w.manager->resetAllPalettes(nullptr);
    palettes_drain();
    state.PauseTiming();
    w.showAll();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_SelectionChangeToPalettesRepainted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchActiveDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabHide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstShowOfEveryPalette)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResetAll)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
