// The drawing model's text commands on many texts in a drawing of 100,000
// other elements: font size ("masterSetTextAttrNum:") and paragraph options
// ("masterSetTextPara:") on 1,000 area texts and on 10,000 point texts, each
// timed with its commit and its undo. Text is measured by the shared text
// engine with the corpus fonts.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

namespace {

constexpr int kShapes = 100000, kArea = 1000, kPoint = 10000;

std::string drawing() {
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"4000\">";
  s += "<g id=\"L0\"><title>Shapes</title>";
  for (int i = 0; i < kShapes; ++i)
    s += "<rect id=\"r" + std::to_string(i) + "\" x=\"" + std::to_string(i % 2000) + "\" y=\"" +
         std::to_string(i / 50) + "\" width=\"3\" height=\"3\"/>";
  s += "</g><g id=\"L1\"><title>Texts</title>";
  for (int i = 0; i < kArea; ++i)
    s += "<text id=\"a" + std::to_string(i) + "\" x=\"" + std::to_string(i % 20 * 200) + "\" y=\"" +
         std::to_string(i / 20 * 80) +
         "\" font-size=\"12\" data-vxm-area=\"180,70\" data-vxm-text=\"The quick brown fox jumps over the lazy "
         "dog again and again\"/>";
  for (int i = 0; i < kPoint; ++i)
    s += "<text id=\"p" + std::to_string(i) + "\" x=\"" + std::to_string(i % 100 * 40) + "\" y=\"" +
         std::to_string(i / 100 * 40) + "\" font-size=\"12\">label " + std::to_string(i) + "</text>";
  return s + "</g></svg>";
}

struct TextFixture {
  VXMSkiaModel model;
  VXMStrings area, point;
  TextFixture() {
    model.loadMasterSVG(drawing());
    model.masterSeedUnmarkedNids();
    VXMStrings ids;
    for (int i = 0; i < kArea; ++i) ids.push_back("a" + std::to_string(i));
    area = model.masterNidsForElementIds(ids);
    ids.clear();
    for (int i = 0; i < kPoint; ++i) ids.push_back("p" + std::to_string(i));
    point = model.masterNidsForElementIds(ids);
  }
};

TextFixture& text_fixture() {
  static TextFixture f;
  return f;
}

// The command and its undo; a first untimed round lets the model's indexes
// settle.
template <typename Command>
void timed_step(benchmark::State& state, Command&& command) {
  VXMSkiaModel& m = text_fixture().model;
  if (!command()) state.SkipWithError("the command changed nothing");
  m.undo();
  for (auto _ : state) {
    command();
    m.undo();
  }
}

void BM_FontSize(benchmark::State& state) {
  TextFixture& f = text_fixture();
  const VXMStrings& texts = state.range(0) ? f.area : f.point;
  timed_step(state, [&] { return f.model.masterSetTextAttrNum(texts, std::string("font-size"), 14, true); });
  state.counters["texts"] = static_cast<double>(texts.size());
}
// Arg: 1 area texts, 0 point texts.
BENCHMARK(BM_FontSize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Paragraph(benchmark::State& state) {
  TextFixture& f = text_fixture();
  const VXMStrings& texts = state.range(0) ? f.area : f.point;
  timed_step(state, [&] {
    const bool done = f.model.masterSetTextPara(texts, nlohmann::json{{"indentLeft", 4}, {"align", "c"}});
    return done && f.model.canUndo();
  });
  state.counters["texts"] = static_cast<double>(texts.size());
}
BENCHMARK(BM_Paragraph)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
