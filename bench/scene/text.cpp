// The text engine beside HarfBuzz's own tools, in the same run:
//  - shaping and measuring 1 MB of distinct Latin, Arabic and Devanagari
//    lines with a cold engine, against hb-shape on the same lines and fonts;
//  - the outline pieces of a 12,000-character line, cold and warm, against
//    hb-view writing that line as SVG;
//  - a drawing of 1,000 texts drawn, then redrawn after an unrelated edit
//    (the redraw shapes nothing: the counter "shaped" stays 0).
// Fonts are the corpus fonts, seen through fontconfig.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gfx/font_manager.h"
#include "gfx/surface.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/renderer.h"
#include "scene/render/text_runs.h"
#include "scene/text/text_engine.h"

using namespace svgscene;

namespace {

// Runs before main, so the variable is set before a benchmark asks fontconfig for a font, and the
// hb-shape and hb-view processes inherit it. The constant exists for its initializer; its value is
// always true.
const bool kFonts = [] {
#ifdef VXM_CORPUS_FONTCONFIG
  // The last argument, 0, keeps a value already in the environment.
  setenv("FONTCONFIG_FILE", VXM_CORPUS_FONTCONFIG, 0);
#endif
  return true;
}();

struct Script {
  const char* name;
  const char* family;
  std::vector<std::string> syllables;
};

// The benchmarks index this list by their argument, 0 to 2, so a new script also needs a wider
// DenseRange in both registrations.
const std::vector<Script>& scripts() {
  static const std::vector<Script> s = {
      {"latin", "Noto Sans", {"lo", "rem", "ip", "sum", "do", "lor", "sit", "am", "et", "con", "sec", "te", "tur"}},
      {"arabic", "Amiri", {"\u0628\u0639", "\u0636", "\u0627\u0644", "\u0646\u0635", "\u0637\u0648", "\u064a\u0644",
                           "\u0643\u062a", "\u0627\u0628", "\u0645\u0646", "\u0633\u0644"}},
      {"devanagari", "Noto Sans Devanagari", {"\u0928\u092e", "\u0938\u094d\u0924\u0947", "\u0915\u094d\u0937",
                                              "\u0939\u093f\u0902", "\u0926\u0940", "\u092d\u093e", "\u0937\u093e",
                                              "\u0930\u094d\u092e", "\u0924\u094d\u0930"}},
  };
  return s;
}

// Distinct lines of words made from the script's syllables, about `bytes` in all.
std::vector<std::string> lines_of(const Script& s, size_t bytes) {
  std::vector<std::string> out;
  size_t total = 0;
  uint64_t n = 1;
  while (total < bytes) {
    std::string line;
    for (int w = 0; w < 8; ++w) {
      // The product picks three syllables, as digits in the base of the syllable count. For Latin,
      // with 13 syllables, n = 1 gives 2654435761, whose digits from the lowest are 3, 6 and 3:
      // "sumsitsum".
      uint64_t v = n++ * 2654435761u;
      for (int k = 0; k < 3; ++k, v /= s.syllables.size()) line += s.syllables[v % s.syllables.size()];
      line += ' ';
    }
    // Words can repeat, as Latin has only 2197 combinations, but n grows by eight per line, so the
    // closing number (9, 17, 25) makes each line distinct. The 1 added below counts the newline
    // that temp_file writes.
    line += std::to_string(n);
    total += line.size() + 1;
    out.push_back(std::move(line));
  }
  return out;
}

std::string font_file(const char* family) {
  auto members = gfx::FontManager::Default().familyMembers(family);
  return members.empty() ? std::string() : members.front().path;
}

// Wall time of a command, in seconds; negative when it fails.
double run_seconds(const std::string& cmd) {
  // The command goes through the shell, which the callers need for their quotes and redirection;
  // its start and the program's are part of the time. A nonzero status counts as failure.
  auto t0 = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return rc == 0 ? s : -1;
}

std::string temp_file(const std::string& name, const std::vector<std::string>& lines) {
  std::string path = "/tmp/vxm-text-bench-" + name + ".txt";
  // The stream closes on return, so its text is flushed before the caller starts a command on the
  // file.
  std::ofstream f(path);
  for (const auto& l : lines) f << l << '\n';
  return path;
}

constexpr size_t kBytesPerScript = 1 << 20;

void BM_Measure(benchmark::State& state) {
  const Script& s = scripts()[state.range(0)];
  const std::vector<std::string> lines = lines_of(s, kBytesPerScript);
  TextFont font;
  font.familyList = s.family;
  font.size = 16;
  double advance = 0;
  for (auto _ : state) {
    TextEngine engine;  // cold caches every time
    for (const std::string& l : lines) advance += engine.measure(l, font).advance;
  }
  benchmark::DoNotOptimize(advance);
  state.SetLabel(s.name);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytesPerScript));
}
BENCHMARK(BM_Measure)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_HbShape(benchmark::State& state) {
  const Script& s = scripts()[state.range(0)];
  const std::string file = font_file(s.family);
  if (file.empty()) {
    state.SkipWithError("font not found");
    return;
  }
  const std::string text = temp_file(s.name, lines_of(s, kBytesPerScript));
  for (auto _ : state) {
    double secs = run_seconds("hb-shape --font-size=16 '" + file + "' --text-file='" + text + "' > /dev/null");
    if (secs < 0) {
      state.SkipWithError("hb-shape failed");
      return;
    }
    // Hands over the time of the command alone; it is used because the registration below asks for
    // UseManualTime.
    state.SetIterationTime(secs);
  }
  state.SetLabel(s.name);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytesPerScript));
}
BENCHMARK(BM_HbShape)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string long_line() {
  std::string s;
  const char* words[] = {"quick", "brown", "foxes", "jump", "over", "lazy", "dogs", "while", "text", "flows"};
  // 7 and 10 share no factor, so all ten words take turns: quick, while, over, brown and so on.
  // The cut to 12000 falls inside a word: 218 rounds of 55 characters leave ten, "quick whil".
  for (int i = 0; s.size() < 12000; ++i) s += std::string(words[(i * 7) % 10]) + " ";
  s.resize(12000);
  return s;
}

void outline_line(benchmark::State& state) {
  const std::string line = long_line();
  Scene scene(parse_svg("<svg xmlns=\"http://www.w3.org/2000/svg\"><text id=\"t\" font-family=\"Noto Sans\" "
                        "font-size=\"16\" x=\"0\" y=\"20\">" + line + "</text></svg>"));
  const Node* text = find_by_id(scene.root(), "t");
  size_t pieces = 0;
  for (auto _ : state) pieces = text_outline_pieces(scene.root(), *text).size();
  // An inverted rate: iterations times pieces, divided by the time and turned over, is the time
  // per outline. Ten iterations of 10000 pieces in one second give 0.00001 s, or 10 microseconds.
  state.counters["per_glyph"] = benchmark::Counter(
      double(state.iterations()) * double(pieces), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
  state.SetLabel(std::to_string(pieces) + " glyph outlines");
}

// The first call of the process: no glyph outline and no shaped run is
// cached yet (fontconfig's start-up is left out).
void BM_OutlinePiecesCold(benchmark::State& state) {
  gfx::FontManager::Default().familyNames();
  outline_line(state);
}
// A second iteration would reuse what the first cached. This is registered ahead of the warm
// benchmark, which would otherwise fill the caches first.
BENCHMARK(BM_OutlinePiecesCold)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_OutlinePiecesWarm(benchmark::State& state) { outline_line(state); }
BENCHMARK(BM_OutlinePiecesWarm)->Unit(benchmark::kMillisecond);

void BM_HbViewSvg(benchmark::State& state) {
  const std::string file = font_file("Noto Sans");
  if (file.empty()) {
    state.SkipWithError("font not found");
    return;
  }
  const std::string text = temp_file("line", {long_line()});
  for (auto _ : state) {
    double secs = run_seconds("hb-view --font-size=16 --output-format=svg -o /dev/null '" + file + "' --text-file='" +
                              text + "'");
    if (secs < 0) {
      state.SkipWithError("hb-view failed");
      return;
    }
    state.SetIterationTime(secs);
  }
}
BENCHMARK(BM_HbViewSvg)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string thousand_texts() {
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000" font-family="Noto Sans">)";
  s += R"(<rect id="unrelated" x="0" y="0" width="10" height="10" fill="red"/>)";
  // Ten columns 100 apart and a hundred rows 10 apart: i = 237 lands at x 700, y 240. The number
  // makes each label different, so none can reuse another's whole shaped text.
  for (int i = 0; i < 1000; ++i)
    s += "<text x=\"" + std::to_string((i % 10) * 100) + "\" y=\"" + std::to_string((i / 10) * 10 + 10) +
         "\" font-size=\"9\">Label number " + std::to_string(i) + "</text>";
  return s + "</svg>";
}

void BM_DrawThousandTexts(benchmark::State& state) {
  Scene scene(parse_svg(thousand_texts()));
  SceneRenderer r(&scene);
  scene.add_observer(&r);
  auto surface = gfx::Surface::MakeRaster(1000, 1000);
  const uint64_t rect = find_by_id(scene.root(), "unrelated")->nid;
  TextEngine& engine = shared_text_engine();
  // This untimed draw shapes the labels, so that the loop measures redraws alone.
  r.draw(surface->getCanvas(), Rect{});
  int width = 10;
  size_t shaped = 0;
  for (auto _ : state) {
    Transaction tx = scene.begin("edit");
    // Widths start at 16 and wrap from 24 to 5, so each commit changes the value.
    tx.set_attr(rect, "width", std::to_string(++width % 20 + 5));
    scene.commit(tx);
    // Growth of the cache stands for the runs shaped. The size is read after the commit, so only
    // the clear and the draw are counted.
    const size_t before = engine.caches->shapeCache.size();
    surface->getCanvas()->clear(0);
    r.draw(surface->getCanvas(), Rect{});
    shaped += engine.caches->shapeCache.size() - before;
  }
  state.counters["shaped"] = double(shaped);
  // The renderer is declared after the scene and so destroyed before it; it has to leave the
  // observer list first.
  scene.remove_observer(&r);
}
BENCHMARK(BM_DrawThousandTexts)->Unit(benchmark::kMillisecond);

}  // namespace
