// Menu validation, offscreen: every item of the main menu (as the menu
// builder installs it) validated by the document controller, on the
// 10,000-shape drawing with 1,000 shapes selected and on a PDF document of
// 1,000 pages: the 1,000-page file of bench/pdf/page_files.h open in the PDF
// model with its engine, and a stand-in that counts the calls the PDF model
// answers per pass. Goal: the whole menu in under 2 ms, reading flags and
// counts only; no peer does this work.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/pdf_model_calls.h"
#include "app/menus/main_menu.h"
#include "app/menus/menu_builder.h"
#include "app/settings/pref_ui_obj.h"
#include "app/toolbox/toolbox_lists.h"
#include "app/window/panel_view_models.h"
#include "bench/pdf/page_files.h"
#include "bench/scene/big_drawing.h"
#include "engines/pdf/pdf_engine.h"
#include "models/pdf/pdf_model.h"
#include "engines/native/skia_engine.h"
#include "engines/panel/selected_panel.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/vector/skia_model.h"
#include "platform/qt/user_defaults.h"
#include "scene/core/scene.h"

namespace {

// Times full passes of validateMenuItem over the actions of an installed main menu, under three
// document states. Each benchmark first makes sure the Qt application exists, then builds a
// ValidationWorld, which holds the menu, the stores and the controller, and plugs a drawing or PDF
// engine into that controller. All this happens before the timed loop, which does nothing but
// validate and add up the results. The totals are then divided by the number of passes to give
// counters for a single pass.
QApplication& validation_app() {
  // QApplication keeps references to argc and argv for its whole life, so they are static, not
  // locals of the initialiser.
  static int argc = 1;
  static char name[] = "app_validation_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    // Must run before QApplication is constructed, which is when Qt picks its platform. The final
    // 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A batch program holds several benchmark files: they share one application.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

// A PDF document's answers to the menus' questions, counted.
class CountingPdf : public VXMPdfControllerCalls {
 public:
  // Mutable because the counted queries are const. Only the methods that increment it show up in
  // pdf_calls; isDirty and the text and save methods don't.
  mutable int64_t calls = 0;
  std::string textForObjectIds(const std::vector<std::string>&, int64_t*) override { return {}; }
  std::optional<pdfm::SavedBytes> assembleSaveData(std::exception_ptr*) override { return std::nullopt; }
  std::optional<pdfm::SavedBytes> assembleDataFullWithOptions(const nlohmann::json&, std::exception_ptr*) override {
    return std::nullopt;
  }
  void markCleanAfterSave() override {}
  bool isDirty() const override { return false; }
  std::string lastSaveReport() const override { return {}; }
  std::optional<std::string> textBoxFontRefusalForFamily(const std::string&) override { return std::nullopt; }
  int64_t pageCount() const override { return ++calls, 1000; }
  // A page in the middle of the 1,000, with neighbours on both sides.
  int64_t currentPageIndex() const override { return ++calls, 499; }
  int64_t redactionMarkCount() const override { return ++calls, 0; }
  int64_t removableWatermarkCount() const override { return ++calls, 0; }
  bool canRedactPageIndex(int64_t) const override { return ++calls, true; }
  int64_t signingSpotCount() const override { return ++calls, 0; }
  int64_t sceneSelectionCount() const override { return ++calls, 0; }
  bool hasTextSelection() const override { return ++calls, false; }
};

// Members are destroyed in reverse order, so the controller goes before the stores it was given
// pointers to, and prefs before the defaults it is built on. The object has to stay where it was
// built, because the builder's mainMenu callback holds its address.
struct ValidationWorld {
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  VXMMainMenu menu;
  std::unique_ptr<VXMMenuBuilder> builder = std::make_unique<VXMMenuBuilder>();
  std::shared_ptr<VXMDocManager> ctl = VXMDocManager::create();
  std::vector<QAction*> items;

  ValidationWorld() {
    // Both callbacks are in place before installMenus runs, so the builder can ask them while it
    // installs.
    builder->mainMenu = [this] { return menu.root(); };
    builder->readRenderCompareTools = [] { return true; };
    builder->installMenus();
    // Keeps the leaves only: separators and the actions that open a submenu are left out, so
    // "items" counts commands.
    for (QAction* a : menu.allItems())
      if (!a->isSeparator() && !a->menu()) items.push_back(a);
    ctl->setStores(&defaults, &prefs);
  }
};

void BM_ValidateWholeMenuDrawing(benchmark::State& state) {
  validation_app();
  ValidationWorld world;
  auto engine = std::make_shared<VXMSkiaEngine>();
  // The engine is booted with the drawing before its model is asked for.
  engine->bootMaster(big_drawing());
  VXMSkiaModel& model = *engine->skia_model();
  VXMStrings all = model.masterSelectAllNids(std::nullopt);
  // The min matters for a drawing with fewer than 1,000 shapes: a plain resize to 1,000 would pad
  // the list with empty ids.
  all.resize(std::min<size_t>(all.size(), 1000));
  // The scene selects by its own node ids, so the nid strings are translated first.
  model.masterScene()->set_selection(model.masterNodeIdsForNids(all));
  world.ctl->setCurrentSkiaEngine(engine);
  auto panel = std::make_shared<SVGSelectedPanel>(nlohmann::json::object());
  // The panel starts from an empty JSON object, so its selection state is filled in by hand, with
  // the same count as the list selected in the scene.
  panel->has_selection = true;
  panel->multiselected = int64_t(all.size());
  world.ctl->panelState().svg_info_panel_sui_vm.set_svg_panel(panel);
  // Summed over every pass and used after the loop, which also keeps the compiler from dropping
  // the results. With 3 passes of 40 enabled items the sum is 120, and the counter shows 120 / 3 =
  // 40.
  int64_t enabled = 0;
  for (auto _ : state)
    for (QAction* a : world.items) enabled += world.ctl->validateMenuItem(a);
  state.counters["items"] = double(world.items.size());
  state.counters["enabled"] = double(enabled) / double(state.iterations());
}

void BM_ValidateWholeMenuPdf(benchmark::State& state) {
  validation_app();
  ValidationWorld world;
  auto pdf = std::make_shared<CountingPdf>();
  // Model answers and tools engine are separate controller fields, and both are set here. The
  // local pointer is kept to read the call count afterwards.
  world.ctl->pdf_model = pdf;
  world.ctl->current_pdf_engine = std::make_shared<vxm::toolbox::VXMPdfToolsEngine>();
  int64_t enabled = 0;
  for (auto _ : state)
    for (QAction* a : world.items) enabled += world.ctl->validateMenuItem(a);
  state.counters["items"] = double(world.items.size());
  state.counters["enabled"] = double(enabled) / double(state.iterations());
  // Calls for one walk over the menu: 400 calls in 50 passes give 8.
  state.counters["pdf_calls"] = double(pdf->calls) / double(state.iterations());
}

// The 1,000-page file open in the PDF model, with the PDF engine.
void BM_ValidateWholeMenuPdfFile(benchmark::State& state) {
  validation_app();
  ValidationWorld world;
  VXMPdfModelError error;
  std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(benchpdf::vector_pages_file(1000), &error);
  // A null model means the file could not be opened; the benchmark then reports the model's own
  // description and returns before the timed loop.
  if (!model) return state.SkipWithError(error.description.c_str());
  // The adapter and the engine below share one model, so the controller's questions and its engine
  // concern the same document.
  world.ctl->pdf_model = std::make_shared<VXMPdfModelCalls>(model);
  world.ctl->current_pdf_engine = VXMPdfEngine::create(model, world.ctl, {});
  int64_t enabled = 0;
  for (auto _ : state)
    for (QAction* a : world.items) enabled += world.ctl->validateMenuItem(a);
  state.counters["items"] = double(world.items.size());
  state.counters["enabled"] = double(enabled) / double(state.iterations());
  // Read from the opened model, not from the number requested, so the report shows what was really
  // loaded.
  state.counters["pages"] = double(model->pageCount());
}

}  // namespace

// In this unit the 2 ms goal reads as 2000.
BENCHMARK(BM_ValidateWholeMenuDrawing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValidateWholeMenuPdfFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ValidateWholeMenuPdf)->Unit(benchmark::kMicrosecond);
