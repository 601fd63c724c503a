// The numeric dialogs, offscreen, on the 10,000-shape drawing with every shape
// selected, each beside the bare model command doing the same work:
// - Transform Each (90 %, 15°) from the OK click to the committed step and the
//   engine's sync step, against masterTransformEach alone (goal: at most the
//   model's time plus 100 ms); undo of that step timed on its own;
// - Move with Preview on, one committed field (the old preview rolled back,
//   the new one shown, the repaint callback called), against
//   masterMovePreview alone (goal: within 1.1×).
// The engine's own road for Transform Each (command and sync step, no dialog)
// is timed too, to tell the dialog's share from the sync step's.
// No other program does this work.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "app/controller/doc_manager.h"
#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/move_dialogs.h"
#include "app/settings/pref_ui_obj.h"
#include "bench/scene/big_drawing.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "scene/core/scene.h"

namespace {

QApplication& dialogs_app() {
  static int argc = 1;
  static char name[] = "app_dialogs_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A batch program holds several benchmark files: they share one application.
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

void drainAll() {
  for (int i = 0; i < 50 && platform::MainQueue::shared().pending() > 0; ++i) platform::MainQueue::shared().drain();
}

struct DialogsWorld {
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  std::shared_ptr<VXMDocManager> ctl = VXMDocManager::create();
  std::shared_ptr<VXMSkiaEngine> engine = std::make_shared<VXMSkiaEngine>();
  VXMSkiaModel* model = nullptr;
  VXMStrings all;
  int64_t repaints = 0;

  DialogsWorld() {
    dialogs_app();
    ctl->setStores(&defaults, &prefs);
    engine->bootMaster(big_drawing());
    model = engine->skia_model();
    // Every shape (the drawing's top-level groups are its layers).
    std::vector<std::string> ids;
    for (int i = 0; i < 10000; ++i) ids.push_back("s" + std::to_string(i));
    all = model->masterNidsForElementIds(ids);
    model->masterScene()->set_selection(model->masterNodeIdsForNids(all));
    engine->onTransformPreviewRepaint = [this] { ++repaints; };
    ctl->setCurrentSkiaEngine(engine);
  }
  ~DialogsWorld() {
    if (ctl->canvasState().aux_dialog) ctl->canvasState().aux_dialog->close();
    drainAll();
  }
  template <class View>
  View* dialog() const {
    return ctl->canvasState().aux_dialog && ctl->canvasState().aux_dialog->window
               ? ctl->canvasState().aux_dialog->window->findChild<View*>()
               : nullptr;
  }
};

void dialogs_type(QLineEdit* field, const char* text) {
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

void BM_TransformEachModelOnly(benchmark::State& state) {
  DialogsWorld w;
  size_t changed = 0;
  for (auto _ : state) {
    changed = w.model->masterTransformEach(w.all, 90, 90, 0, 0, 15, false, false).size();
    state.PauseTiming();
    w.model->undo();
    state.ResumeTiming();
  }
  state.counters["selected"] = double(w.all.size());
  state.counters["changed"] = double(changed);
}

void BM_TransformEachDialogOk(benchmark::State& state) {
  DialogsWorld w;
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.ctl->x_transform_each();
    auto* view = w.dialog<VXMTransformEachDialogView>();
    if (!view) {
      state.SkipWithError("no Transform Each dialog");
      break;
    }
    dialogs_type(view->field("scaleH"), "90");
    dialogs_type(view->field("scaleV"), "90");
    dialogs_type(view->field("angle"), "15");
    auto* ok = view->findChild<QPushButton*>("ok");
    state.ResumeTiming();
    ok->click();
    drainAll();
    state.PauseTiming();
    steps += w.model->canUndo() ? 1 : 0;
    w.model->undo();
    state.ResumeTiming();
  }
  state.counters["steps"] = double(steps) / double(state.iterations());
}

// The engine's road alone (the command, then its sync step), without the
// dialog and the controller: what the OK click adds is the difference.
void BM_TransformEachEngine(benchmark::State& state) {
  DialogsWorld w;
  int64_t done = 0;
  for (auto _ : state) {
    w.engine->js_transform_each_a(90, 90, 0, 0, 15, false, false, [&done](VXMResult<bool> r) {
      done += r.ok() && r.value();
    });
    drainAll();
    state.PauseTiming();
    w.model->undo();
    state.ResumeTiming();
  }
  state.counters["steps"] = double(done) / double(state.iterations());
}

void BM_TransformEachUndo(benchmark::State& state) {
  DialogsWorld w;
  for (auto _ : state) {
    state.PauseTiming();
    w.model->masterTransformEach(w.all, 90, 90, 0, 0, 15, false, false);
    state.ResumeTiming();
    w.model->undo();
  }
}

void BM_MovePreviewModelOnly(benchmark::State& state) {
  DialogsWorld w;
  double dx = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.model->masterMovePreview(w.all, dx, 2));
    dx = dx == 1 ? 2 : 1;
  }
  w.model->masterTransformClearPreview();
}

void BM_MovePreviewDialogField(benchmark::State& state) {
  DialogsWorld w;
  w.ctl->x_move();
  drainAll();
  auto* view = w.dialog<VXMMoveDialogView>();
  if (!view) return state.SkipWithError("no Move dialog");
  view->findChild<QCheckBox*>("preview")->click();
  drainAll();
  QLineEdit* field = view->field("horizontal");
  const int64_t before = w.repaints;
  bool one = true;
  for (auto _ : state) {
    state.PauseTiming();
    field->selectAll();
    QTest::keyClicks(field, one ? "1" : "2");
    one = !one;
    state.ResumeTiming();
    QTest::keyClick(field, Qt::Key_Return);
    drainAll();
  }
  state.counters["repaints"] = double(w.repaints - before) / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_TransformEachModelOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TransformEachDialogOk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TransformEachEngine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TransformEachUndo)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MovePreviewModelOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovePreviewDialogField)->Unit(benchmark::kMillisecond);
