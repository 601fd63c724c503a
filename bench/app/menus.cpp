// The menus, offscreen: opening the Edit, Object, View and Window menus
// (validation of every item through its target or the responder chain, the
// builder's symbol images, the palette check marks) with 1 and 20 documents
// open, and one chord routed through the whole main menu (the palette items'
// actions gathered anew on every key, as the router does) and one dispatched
// by the main menu (the first enabled item in menu order, each candidate
// validated). Goals: a menu opens in under 16 ms with 20 documents; a routed
// chord costs under 1 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/menus/chord_router.h"
#include "app/menus/doc_manager_responder.h"
#include "app/menus/main_menu.h"
#include "app/menus/menu_builder.h"
#include "app/menus/menu_item.h"
#include "app/menus/menu_targets.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/undo_gated_canvas_view.h"
#include "platform/qt/user_defaults.h"

namespace {

QApplication& menus_app() {
  static int argc = 1;
  static char name[] = "app_menus_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A batch program holds several benchmark files: they share one application.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

class Palettes : public VXMPaletteManager {
 public:
  std::set<std::string> visible = {"Swatches", "Info", "Pages"};
  bool isPaletteVisible(const std::string& name) const override { return visible.count(name) > 0; }
};

// The patched main menu and n open documents, each a controller with a
// canvas and the responder a document splices into its window's chain.
struct World {
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  VXMMainMenu menu;
  std::unique_ptr<VXMMenuBuilder> builder = std::make_unique<VXMMenuBuilder>();
  struct Doc {
    std::shared_ptr<VXMDocManager> controller;
    std::unique_ptr<VXMUndoGatedCanvasView> canvas;
    std::unique_ptr<VXMDocManagerResponder> responder;
  };
  std::vector<Doc> docs;

  explicit World(int documents) {
    builder->mainMenu = [this] { return menu.root(); };
    builder->readRenderCompareTools = [] { return false; };
    builder->installMenus();
    for (int i = 0; i < documents; ++i) {
      Doc d;
      d.controller = VXMDocManager::create();
      d.controller->setStores(&defaults, &prefs);
      d.canvas = std::make_unique<VXMUndoGatedCanvasView>();
      d.controller->main_skia_view = d.canvas.get();
      d.responder = std::make_unique<VXMDocManagerResponder>(d.controller);
      docs.push_back(std::move(d));
    }
    VXMMenuDocumentSource& src = VXMMenuDocumentSource::shared();
    src.all = [this] {
      std::vector<VXMMenuDocument> out;
      for (Doc& d : docs) out.push_back({d.controller, d.responder.get()});
      return out;
    };
    src.inWindowOrder = src.all;
    src.current = [this]() -> std::optional<VXMMenuDocument> {
      return VXMMenuDocument{docs.back().controller, docs.back().responder.get()};
    };
    auto palettes = std::make_shared<Palettes>();
    VXMPaletteManager::setShared(palettes);
    palettes->setActiveDoc(docs.back().controller);
  }
  ~World() {
    VXMMenuDocumentSource::shared() = {};
    VXMPaletteManager::setShared(nullptr);
  }
};

void BM_OpenMenu(benchmark::State& state, const char* title) {
  menus_app();
  World world(int(state.range(0)));
  QMenu* menu = world.menu.menu(title);
  if (!menu) {
    state.SkipWithError("no such menu");
    return;
  }
  for (auto _ : state) {
    Q_EMIT menu->aboutToShow();
    benchmark::DoNotOptimize(menu->actions().size());
  }
}

void BM_RoutedChord(benchmark::State& state) {
  menus_app();
  World world(20);
  VXMMenuChordRouter::mainMenu() = [&world] { return world.menu.root(); };
  // Ctrl+Alt+Shift+K matches no palette item: the whole main menu is walked.
  const QKeyEvent miss(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  for (auto _ : state) benchmark::DoNotOptimize(VXMMenuChordRouter::routeKeyEquivalent(miss));
  VXMMenuChordRouter::mainMenu() = nullptr;
}

void BM_DispatchedChord(benchmark::State& state) {
  menus_app();
  World world(20);
  // Ctrl+F: Paste In Front, then Find…, each validated in menu order.
  const QKeyEvent key(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);
  const VXMPressedChord chord = vxmPressedChord(key);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        vxmFindChordItem(world.menu.root(), chord, [](QAction* a) { return vxmValidateItem(a); }));
}

}  // namespace

BENCHMARK_CAPTURE(BM_OpenMenu, Edit, "Edit")->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenMenu, Object, "Object")->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenMenu, View, "View")->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenMenu, Window, "Window")->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoutedChord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchedChord)->Unit(benchmark::kMicrosecond);
