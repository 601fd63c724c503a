// The drawing engine's command road on the 10,000-shape drawing of
// bench/scene/big_drawing.h: a command through VXMEditorEngine (main thread,
// recovery check, selection read, the model command, the sync step with its
// debug line, undo position, edited mark and selection panels) beside the
// bare model call, on one element and on all 10,000, each followed by its
// undo; and the sync step alone over selections of growing size.
//
// The colour set is js_set_color_a; the move is js_move_selection_a. Compare
// Road/... with Bare/... of the same size: their difference is what the road
// adds (goal: under 1 ms for one element); the sync step should grow linearly
// with the selection and stay under 100 ms for 10,000. A step over a drawing
// that did not change at all sends what the step before sent (the engine
// keeps it with the drawing's revision), so SyncStep/N (nothing changed
// between steps) measures that; SyncStep/full/N is the same step made to
// read the drawing (the model keeps what it read of unchanged elements),
// and SyncStep/after_change_of_all the one after a command that changed
// everything. SyncStep/part/... are the writer and the decoding alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engines/core/doc_manager.h"
#include "engines/native/skia_engine.h"
#include "engines/panel/panel_decoder.h"
#include "engines/panel/selected_panel.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "scene/big_drawing.h"
#include "scene/core/scene.h"

namespace {

// A controller that takes every sync step and keeps nothing.
class QuietController : public VXMDocManagerProtocol {
 public:
  int64_t steps = 0;
  void setUndoStackPointer(int64_t) override { ++steps; }
  void refreshDependentPalettes() override {}
  bool editor_ready() const override { return true; }
  void markDocumentEdited() override {}
  void applyPaintSummary(const std::optional<std::string>&, const std::optional<std::string>&) override {}
  void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel> panel) override {
    benchmark::DoNotOptimize(panel.get());
  }
  void setCanvasSize(double, double) override {}
};

struct Road {
  std::shared_ptr<VXMSkiaEngine> engine = std::make_shared<VXMSkiaEngine>();
  std::shared_ptr<QuietController> controller = std::make_shared<QuietController>();
  VXMSkiaModel& model;
  VXMStrings all;

  Road() : model(*engine->skia_model()) {
    engine->gui_delegatex_store = controller;
    engine->bootMaster(big_drawing());
    VXMStrings ids;
    for (int i = 0; i < 10000; ++i) ids.push_back("s" + std::to_string(i));
    all = model.masterNidsForElementIds(ids);
  }
  void select(int64_t n) {
    model.masterScene()->set_selection(model.masterNodeIdsForNids(VXMStrings(all.begin(), all.begin() + n)));
  }
  VXMStrings selection() { return model.masterSelectionNids(); }
};

Road& road() {
  static Road r;
  return r;
}

const VXMColor kRed{1, 0, 0, 1};

void BM_RoadColour(benchmark::State& state) {
  Road& r = road();
  r.select(state.range(0));
  VXMEditorEngine& api = *r.engine;
  const int64_t before = r.model.undoCursor();
  api.js_set_color_a("fill", kRed, nullptr);
  if (r.model.undoCursor() == before) {
    state.SkipWithError("js_set_color_a changes nothing on this drawing engine");
    return;
  }
  r.model.undo();
  for (auto _ : state) {
    api.js_set_color_a("fill", kRed, nullptr);
    r.model.undo();
  }
  platform::MainQueue::shared().drain();
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RoadColour)->Name("Road/colour")->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BareColour(benchmark::State& state) {
  Road& r = road();
  r.select(state.range(0));
  const VXMStrings sel = r.selection();
  for (auto _ : state) {
    if (!r.model.masterSetColor(sel, "fill", "FF0000")) state.SkipWithError("the drawing refused the colour");
    r.model.undo();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BareColour)->Name("Bare/colour")->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RoadMove(benchmark::State& state) {
  Road& r = road();
  r.select(state.range(0));
  VXMEditorEngine& api = *r.engine;
  for (auto _ : state) {
    api.js_move_selection_a(1, 0, nullptr);
    r.model.undo();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RoadMove)->Name("Road/move")->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BareMove(benchmark::State& state) {
  Road& r = road();
  r.select(state.range(0));
  const VXMStrings sel = r.selection();
  for (auto _ : state) {
    if (r.model.masterMoveSelection(sel, 1, 0, false, "Move").empty()) state.SkipWithError("nothing moved");
    r.model.undo();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BareMove)->Name("Bare/move")->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The sync step alone (debug line, controller, panels, paint summary).
void BM_SyncStep(benchmark::State& state) {
  Road& r = road();
  r.select(state.range(0));
  for (auto _ : state) r.engine->syncAfterEdit("commit");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SyncStep)
    ->Name("SyncStep")
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void BM_SyncStepFull(benchmark::State& state) {
  Road& r = road();
  r.select(state.range(0));
  for (auto _ : state) {
    r.engine->forgetSyncMemo();
    r.engine->syncAfterEdit("commit");
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SyncStepFull)
    ->Name("SyncStep/full")
    ->Arg(1)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// The sync step after a command that changed every one of the 10,000
// selected elements (the command itself untimed): a fill colour, which
// leaves each element's geometry and frame as they were (argument 0), or a
// move, which moves every frame (argument 1); or after a fill colour of one
// of them (argument 2; the colour also links or unlinks the library's
// swatch on every element of that colour, so more than one element
// changes), or after an opacity of one of them (argument 3, exactly one
// element changed). The two states alternate, so no description of the
// previous state of a changed element is ever of use; compare with
// SyncStep/10000, after which nothing changed.
void BM_SyncAfterChange(benchmark::State& state) {
  Road& r = road();
  r.select(10000);
  const VXMStrings sel = r.selection();
  const bool move = state.range(0) == 1;
  const bool opacity = state.range(0) == 3;
  const VXMStrings targets = state.range(0) >= 2 ? VXMStrings(sel.begin(), sel.begin() + 1) : sel;
  const uint64_t steps = uint64_t(r.model.undoCursor());
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool changed = move      ? !r.model.masterMoveSelection(sel, ++i % 2 ? 1 : -1, 0, false, "Move").empty()
                         : opacity ? r.model.masterSetOpacity(targets, ++i % 2 ? 40 : 60)
                                   : r.model.masterSetColor(targets, "fill", ++i % 2 ? "FF0000" : "00FF00");
    if (!changed) state.SkipWithError("the command changed nothing");
    r.select(10000);  // a command on one element selects it
    state.ResumeTiming();
    r.engine->syncAfterEdit("commit");
  }
  while (uint64_t(r.model.undoCursor()) > steps) r.model.undo();
}
BENCHMARK(BM_SyncAfterChange)
    ->Name("SyncStep/after_change_of_all")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(12);

// The two parts of the sync step that grow with the selection: the model's
// panel description and its decoding into the panel record.
void BM_PanelJSON(benchmark::State& state) {
  Road& r = road();
  r.select(state.range(0));
  const VXMStrings sel = r.selection();
  size_t size = 0;
  for (auto _ : state) size = r.model.selectedPanelJSONForNids(sel, false).value_or("").size();
  state.counters["bytes"] = double(size);
}
BENCHMARK(BM_PanelJSON)->Name("SyncStep/part/panel_json")->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PanelDecode(benchmark::State& state) {
  Road& r = road();
  r.select(state.range(0));
  const std::string text = r.model.selectedPanelJSONForNids(r.selection(), false).value_or("");
  for (auto _ : state) benchmark::DoNotOptimize(SVGSelectedPanel::fromJSONText(text));
}
BENCHMARK(BM_PanelDecode)->Name("SyncStep/part/panel_decode")->Arg(10000)->Unit(benchmark::kMicrosecond);

// The sync step's decoding of the description in pieces, after none, one or
// all of the 10,000 pieces changed (argument 0, 1, 2; a changed piece is a
// new serial and record, made untimed): compare with panel_decode, the whole
// text's decoding, and with argument 3, all 10,000 changed and handed over
// as their description texts (the road before records).
void BM_PanelDecodePieces(benchmark::State& state) {
  Road& r = road();
  r.select(10000);
  svgscene::PanelDescriptionParts parts = *r.model.selectedPanelPartsForNids(r.selection(), false);
  const bool as_text = state.range(0) == 3;
  if (as_text)
    for (svgscene::PanelDescriptionPiece& p : parts.elements)
      p = {p.serial, std::make_shared<std::string>(p.joined()), nullptr, 0, 0};
  VXMPanelDecoder decoder;
  decoder.decode(parts);
  const size_t changing = state.range(0) == 0 ? 0 : state.range(0) == 1 ? 1 : parts.elements.size();
  uint64_t serial = uint64_t(1) << 62;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < changing; ++i) {
      svgscene::PanelDescriptionPiece& p = parts.elements[i];
      if (as_text) {
        const std::string& t = *p.text;
        const std::string next = t.back() == ' ' ? t.substr(0, t.size() - 1) : t + " ";
        p = {++serial, std::make_shared<const std::string>(next), nullptr, 0, 0};
      } else {
        auto record = std::make_shared<svgscene::PanelElementRecord>(*p.record);
        record->tag = record->tag.back() == ' ' ? record->tag.substr(0, record->tag.size() - 1) : record->tag + " ";
        p = {++serial, nullptr, std::move(record)};
      }
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(decoder.decode(parts));
  }
  state.counters["decoded"] = double(decoder.last_decoded());
}
BENCHMARK(BM_PanelDecodePieces)
    ->Name("SyncStep/part/panel_decode_pieces")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMicrosecond);

// The peer of panel_decode: nlohmann's DOM of the same text, which the record
// was once decoded from (its parse alone, before any decoding).
void BM_PanelNlohmannParse(benchmark::State& state) {
  Road& r = road();
  r.select(state.range(0));
  const std::string text = r.model.selectedPanelJSONForNids(r.selection(), false).value_or("");
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
}
BENCHMARK(BM_PanelNlohmannParse)
    ->Name("SyncStep/peer/nlohmann_parse")
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
