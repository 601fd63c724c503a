// The drawing engine's canvas members on the 10,000-shape drawing and the
// 50 MB drawing, each beside the bare model command in the same run: create
// shape, nudge, duplicate, delete, eyedropper pick and paste of one element
// through the engine (frame, command, sync step with the panel description)
// and straight on the model. No other program does an engine round trip, so
// the bare command is the reference: the engine's share is the difference.
// Also select-all nudge and copy/paste of 1,000 and 10,000 elements, undo of
// one step of the 50 MB drawing, and its page size.
//
// Each iteration times the command only (manual time); the drawing is put
// back by an untimed undo. Logging runs at the production level.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "engines/native/skia_engine.h"
#include "engines/panel/selected_panel.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"
#include "scene/big_drawing.h"
#include "scene/core/scene.h"

namespace {

using Clock = std::chrono::steady_clock;

// A controller that keeps what the sync step hands it, as the real one does.
class KeepingController final : public VXMDocManagerProtocol {
 public:
  void setUndoStackPointer(int64_t cursor) override { cursor_ = cursor; }
  void refreshDependentPalettes() override {}
  bool editor_ready() const override { return true; }
  void markDocumentEdited() override { ++edits_; }
  void applyPaintSummary(const std::optional<std::string>& fill, const std::optional<std::string>&) override {
    fill_ = fill;
  }
  void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel> panel) override { panel_ = std::move(panel); }
  void setCanvasSize(double, double) override {}

 private:
  int64_t cursor_ = 0;
  int64_t edits_ = 0;
  std::optional<std::string> fill_;
  std::shared_ptr<const SVGSelectedPanel> panel_;
};

enum Drawing { kShapes10k = 0, kFiftyMB = 1 };

struct Loaded {
  std::shared_ptr<VXMSkiaEngine> engine = std::make_shared<VXMSkiaEngine>();
  std::shared_ptr<KeepingController> controller = std::make_shared<KeepingController>();
  std::shared_ptr<VXMMemoryPasteboard> board = std::make_shared<VXMMemoryPasteboard>();
  VXMSkiaModel& model;
  std::string target, source;  // nids of one element and of another to pick paint from
  std::string oneSVG;           // the target copied

  Loaded(const std::string& text, const char* targetId, const char* sourceId) : model(*engine->skia_model()) {
    tolvendi::ALog.configure(tolvendi::tapp_env::prd);
    engine->gui_delegatex_store = controller;
    engine->pasteboard = board;
    engine->bootMaster(text);
    target = model.masterNidsForElementIds({targetId}).at(0);
    source = model.masterNidsForElementIds({sourceId}).at(0);
    oneSVG = model.masterCopySelectionSVG({target}).value_or("");
    // The first duplicate numbers the whole drawing once; later ones do not.
    model.masterDuplicateSelection({target});
    model.undo();
  }
  void select(const VXMStrings& nids) { model.masterScene()->set_selection(model.masterNodeIdsForNids(nids)); }
};

Loaded& drawing(int which) {
  static std::unique_ptr<Loaded> shapes, fifty;
  if (which == kShapes10k) {
    if (!shapes) shapes = std::make_unique<Loaded>(big_drawing(), "s5001", "s5002");
    return *shapes;
  }
  if (!fifty) fifty = std::make_unique<Loaded>(fifty_mb_drawing(), "p5001", "p5011");
  return *fifty;
}

// Records the time since t0 as the iteration's and puts the drawing back
// with an untimed undo; false (the benchmark ends) when the command made no step.
bool timed_step(benchmark::State& state, Loaded& d, int64_t cursor, Clock::time_point t0) {
  const Clock::time_point t1 = Clock::now();
  if (d.model.undoCursor() != cursor + 1) {
    state.SkipWithError("the command made no step");
    return false;
  }
  d.model.undo();
  state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  return true;
}

enum Op { kCreate, kNudge, kDuplicate, kDelete, kEyedropper, kPaste };
const char* const kOpNames[] = {"create_shape", "nudge", "duplicate", "delete", "eyedropper_pick", "paste"};

void run_engine(Loaded& d, Op op) {
  VXMSkiaEngine& e = *d.engine;
  switch (op) {
    case kCreate: e.js_create_shape_nid_a("rect", 10, 10, 50, 40, nullptr); break;
    case kNudge: e.nudgeSelected(false, 1, 0, nullptr); break;
    case kDuplicate: e.duplicateSelected(nullptr); break;
    case kDelete: e.deleteSelected(nullptr); break;
    case kEyedropper: e.eyedropperApply(d.source, nullptr); break;
    case kPaste: e.pasteSVG(VXMPoint{500, 500}, nullptr); break;
  }
}

void run_bare(Loaded& d, Op op) {
  VXMSkiaModel& m = d.model;
  switch (op) {
    case kCreate: m.masterCreateShape(std::string("rect"), std::nullopt, 10, 10, 50, 40); break;
    case kNudge: m.masterNudgeSelection({d.target}, 1, 0); break;
    case kDuplicate: m.masterDuplicateSelection({d.target}); break;
    case kDelete: m.masterDeleteSelection({d.target}); break;
    case kEyedropper: m.masterEyedropperApply(d.source, {d.target}); break;
    case kPaste:
      m.masterPasteSVG(d.oneSVG, std::nullopt, std::string("top"), std::nullopt, VXMPoint{500, 500},
                       std::string("Paste elements"));
      break;
  }
}

void BM_OneElement(benchmark::State& state, int which, Op op, bool engine) {
  Loaded& d = drawing(which);
  writeSVGToPasteboard(*d.board, d.oneSVG, std::nullopt);
  const int64_t cursor = d.model.undoCursor();
  // One untimed round first: the model's bookkeeping of earlier benchmarks'
  // edits (nid and id indexes, brought up to date lazily) is paid here.
  d.select({d.target});
  engine ? run_engine(d, op) : run_bare(d, op);
  if (d.model.undoCursor() == cursor + 1) d.model.undo();
  for (auto _ : state) {
    d.select({d.target});
    const Clock::time_point t0 = Clock::now();
    engine ? run_engine(d, op) : run_bare(d, op);
    if (!timed_step(state, d, cursor, t0)) break;
  }
}

// Select-all nudge and copy/paste of n elements of the 10,000-shape drawing.
void BM_Many(benchmark::State& state, bool copyPaste, bool engine) {
  Loaded& d = drawing(kShapes10k);
  const int64_t n = state.range(0);
  VXMStrings ids;
  for (int64_t i = 0; i < n; ++i) ids.push_back("s" + std::to_string(i));
  const VXMStrings nids = d.model.masterNidsForElementIds(ids);
  const int64_t cursor = d.model.undoCursor();
  const auto once = [&] {
    d.select(nids);
    if (!copyPaste) {
      engine ? d.engine->nudgeSelected(false, 1, 1, nullptr) : (void)d.model.masterNudgeSelection(nids, 1, 1);
    } else if (engine) {
      d.engine->copySelection(nullptr);
      d.engine->pasteSVG(VXMPoint{500, 500}, nullptr);
    } else {
      const std::string svg = d.model.masterCopySelectionSVG(nids).value_or("");
      d.model.masterPasteSVG(svg, std::nullopt, std::string("top"), std::nullopt, VXMPoint{500, 500},
                             std::string("Paste elements"));
    }
  };
  // One untimed round first, as for one element.
  once();
  if (d.model.undoCursor() == cursor + 1) d.model.undo();
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    once();
    if (!timed_step(state, d, cursor, t0)) break;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// The selection's panel description, which every sync step sends: for n
// elements of the 10,000-shape drawing.
void BM_PanelDescription(benchmark::State& state) {
  Loaded& d = drawing(kShapes10k);
  VXMStrings ids;
  for (int64_t i = 0; i < state.range(0); ++i) ids.push_back("s" + std::to_string(i));
  const VXMStrings nids = d.model.masterNidsForElementIds(ids);
  for (auto _ : state) benchmark::DoNotOptimize(d.model.selectedPanelJSONForNids(nids, false));
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// Undo of one step on the 50 MB drawing through the engine: the step itself
// (what the menu handler waits for) and, in "sync_ms", the sync step that
// follows on the next turn.
void BM_UndoOneStepFiftyMB(benchmark::State& state) {
  Loaded& d = drawing(kFiftyMB);
  double sync = 0;
  for (auto _ : state) {
    d.model.masterNudgeSelection({d.target}, 1, 0);
    const Clock::time_point t0 = Clock::now();
    d.engine->js_menu_undo_now();
    const Clock::time_point t1 = Clock::now();
    platform::MainQueue::shared().drain();
    sync += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["sync_ms"] = sync / double(state.iterations());
}

// Undo of a paste of 10,000 elements through the engine (the step, its
// seeding of nids and, on the next turn, the sync step, which describes the
// one element selected before the paste).
void BM_UndoPasteOf10000(benchmark::State& state) {
  Loaded& d = drawing(kShapes10k);
  VXMStrings ids;
  for (int i = 0; i < 10000; ++i) ids.push_back("s" + std::to_string(i));
  const std::string svg = d.model.masterCopySelectionSVG(d.model.masterNidsForElementIds(ids)).value_or("");
  // One untimed round first, as for one element.
  d.model.masterPasteSVG(svg, std::nullopt, std::string("top"), std::nullopt, VXMPoint{500, 500},
                         std::string("Paste elements"));
  d.engine->js_menu_undo_now();
  platform::MainQueue::shared().drain();
  for (auto _ : state) {
    d.select({d.target});  // what the undo brings back as the selection
    d.model.masterPasteSVG(svg, std::nullopt, std::string("top"), std::nullopt, VXMPoint{500, 500},
                           std::string("Paste elements"));
    const Clock::time_point t0 = Clock::now();
    d.engine->js_menu_undo_now();
    platform::MainQueue::shared().drain();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

void BM_PageSizeFiftyMB(benchmark::State& state) {
  Loaded& d = drawing(kFiftyMB);
  for (auto _ : state) benchmark::DoNotOptimize(d.engine->documentPageSize());
}

[[maybe_unused]] const bool registered = [] {
  for (int which : {kShapes10k, kFiftyMB})
    for (Op op : {kCreate, kNudge, kDuplicate, kDelete, kEyedropper, kPaste})
      for (bool engine : {true, false}) {
        const std::string name = std::string("OneElement/") + (which == kShapes10k ? "shapes10k/" : "fiftyMB/") +
                                 kOpNames[op] + (engine ? "/engine" : "/model");
        benchmark::RegisterBenchmark(name.c_str(), BM_OneElement, which, op, engine)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
      }
  for (bool copyPaste : {false, true})
    for (bool engine : {true, false}) {
      const std::string name =
          std::string("Many/") + (copyPaste ? "copy_paste" : "select_all_nudge") + (engine ? "/engine" : "/model");
      benchmark::RegisterBenchmark(name.c_str(), BM_Many, copyPaste, engine)
          ->Arg(1000)
          ->Arg(10000)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::RegisterBenchmark("PanelDescription/shapes10k", BM_PanelDescription)
      ->Arg(1000)
      ->Arg(10000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("UndoOneStep/fiftyMB/engine", BM_UndoOneStepFiftyMB)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("UndoPaste/shapes10k/10000/engine", BM_UndoPasteOf10000)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PageSize/fiftyMB", BM_PageSizeFiftyMB)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
