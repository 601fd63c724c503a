// The Character Styles palette over an engine that lists 10,000 styles, shown
// offscreen (no peer exists):
// - a load: the list's text read into rows, the swatches and languages after
//   it, and the palette's first screen of rows drawn (goal: under 100 ms);
// - a text-editing state change (the caret's applied style) repainting the
//   rows on screen (goal: under 16 ms);
// - a Text Wrap edit sent and the state read back (goal: under 2 ms beyond
//   the engine's own calls);
// - with 10,000 object styles, a selection change refreshing the applied mark
//   and repainting (goal: under 16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>

#include <cstdlib>
#include <memory>
#include <string>

#include "engines/core/engine_defaults.h"
#include "engines/core/text_edit_state.h"
#include "palettes/styles/object_styles_view.h"
#include "palettes/styles/style_palette_view.h"
#include "palettes/styles/text_wrap_model.h"

namespace {

QApplication& style_bench_app() {
  static int argc = 1;
  static char name[] = "palettes_styles_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return running;
    return new QApplication(argc, argv);
  }();
  return *a;
}

std::string style_bench_list(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) {
    if (i) s += ",";
    s += R"({"self":"CharacterStyle/S)" + std::to_string(i) + R"(","name":"Style )" + std::to_string(i) +
         R"(","font":"DejaVu Sans","fontStyle":"Bold","size":)" + std::to_string(8 + i % 20) +
         R"(,"fillHex":"#336699","fillRef":"Color/Blue","own":{"font":"DejaVu Sans","size":"12"}})";
  }
  return s + "]";
}

class StyleBenchEngine : public VXMEngineDefaults {
 public:
  std::string list = style_bench_list(10000);
  void js_char_styles_a(VXMCompletion<std::string> done) override { answer(std::move(done), list); }
};

struct StyleBenchPalette {
  QApplication& app = style_bench_app();
  std::shared_ptr<StyleBenchEngine> engine = std::make_shared<StyleBenchEngine>();
  vxm::palettes::VXMStylesPaletteView view{vxm::palettes::VXMStyleKind::character};
  StyleBenchPalette() {
    view.resize(250, 400);
    view.setEngineLookup([e = engine](const std::shared_ptr<VXMDocManager>&) { return e; });
    view.show();
    QApplication::processEvents();
  }
  void drawn() {
    QApplication::processEvents();
    view.list()->viewport()->repaint();
  }
};

void BM_StylesLoadAndFirstRows(benchmark::State& state) {
  StyleBenchPalette p;
  for (auto _ : state) {
    p.view.reloadStyles();
    p.drawn();
  }
  state.counters["rows"] = double(p.view.list()->model()->rowCount());
}
BENCHMARK(BM_StylesLoadAndFirstRows)->Name("Styles/load_and_first_rows")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StylesCaretChangeRepaint(benchmark::State& state) {
  StyleBenchPalette p;
  p.view.reloadStyles();
  p.drawn();
  VXMTextEditState& s = VXMTextEditState::shared();
  s.set_is_text_editing(true);
  int i = 0;
  for (auto _ : state) {
    s.set_applied_char_ref("CharacterStyle/S" + std::to_string(i++ % 10));
    p.drawn();
  }
  s.set_is_text_editing(false);
}
BENCHMARK(BM_StylesCaretChangeRepaint)->Name("Styles/caret_change_repaint")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The Text Wrap palette's model: an edit sent and the state read back, over
// an engine answering at once (goal: under 2 ms beyond the engine's own calls).
class WrapBenchEngine : public VXMEngineDefaults {
 public:
  void js_text_wrap_state_a(VXMCompletion<std::string> done) override {
    answer(std::move(done), std::string(R"({"count":3,"mode":"BoundingBoxTextWrap","side":"BothSides","top":2})"));
  }
  void js_text_wrap_apply_a(const VXMJSON&, VXMCompletion<VXMJSON> done) override {
    answer(std::move(done), VXMJSON{{"ok", true}});
  }
};

void BM_TextWrapEditAndReadBack(benchmark::State& state) {
  auto engine = std::make_shared<WrapBenchEngine>();
  auto model = std::make_shared<vxm::palettes::VXMTextWrapModel>();
  model->engine = [engine] { return engine; };
  model->loadState();
  double v = 0;
  for (auto _ : state) model->setOffset(vxm::palettes::VXMTextWrapEdge::left, v += 1);
}
BENCHMARK(BM_TextWrapEditAndReadBack)->Name("TextWrap/edit_and_read_back")->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The Object Styles palette with 10,000 object styles listed: a selection
// change refreshes the applied mark and repaints the rows on screen (goal:
// under 16 ms).
class ObjectStylesBenchEngine : public VXMEngineDefaults {
 public:
  std::string list;
  int n = 0;
  ObjectStylesBenchEngine() {
    list = "[";
    for (int i = 0; i < 10000; ++i)
      list += std::string(i ? "," : "") + R"({"self":"ObjectStyle/S)" + std::to_string(i) + R"(","name":"Style )" +
              std::to_string(i) + R"(","fillRef":"Color/Red","fillHex":"#FF0000","strokeRef":"Color/Blue",)" +
              R"("strokeHex":"#0000FF","strokeWeight":1})";
    list += "]";
  }
  void js_object_styles_a(VXMCompletion<std::string> done) override { answer(std::move(done), list); }
  void js_object_style_current_a(VXMCompletion<std::string> done) override {
    answer(std::move(done), "ObjectStyle/S" + std::to_string(n++ % 10));
  }
};

void BM_ObjectStylesSelectionChange(benchmark::State& state) {
  style_bench_app();
  auto engine = std::make_shared<ObjectStylesBenchEngine>();
  vxm::palettes::VXMObjectStylesPaletteView view;
  view.resize(260, 400);
  view.setEngineLookup([engine](const std::shared_ptr<VXMDocManager>&) { return engine; });
  view.show();
  view.loadStyles();
  QApplication::processEvents();
  bool selected = false;
  for (auto _ : state) {
    view.model().selectionChanged(selected = !selected, engine);
    QApplication::processEvents();
    view.list()->viewport()->repaint();
  }
  state.counters["rows"] = double(view.list()->model()->rowCount());
}
BENCHMARK(BM_ObjectStylesSelectionChange)->Name("ObjectStyles/selection_change")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
