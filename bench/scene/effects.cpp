// Filters, masks and patterns on the redraw path, beside the Cairo-based
// peer renderer (rsvg-convert, Debian librsvg2-bin) drawing the same files in
// the same run: Gaussian blurs of a 1000 x 1000 drawing at sigma 2, 10 and
// 50, a drop shadow on 1,000 shapes, 10,000 shapes with masks and patterns,
// a text of 2,000 glyphs each at its own x (as page-layout programs and
// PDF converters write text), a vertical paragraph, and the illustrations of
// tests/fixtures/scene_render/illustrations.
//
// Vxm/<case> reads and draws the file in process (as the corpus renderer
// does); Rsvg/<case> runs rsvg-convert on it and counts the process's wall
// time less its start-up, measured on a trivial file first. Compare the two
// times of a case: their ratio is the figure.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "tests/scene/render_corpus/corpus_render.h"

extern char** environ;

namespace {

struct EffectsCase {
  std::string name;
  std::string svg;
  int width = 1000, height = 1000;
  std::string path;
};

std::string blur_drawing(int sigma) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">"
         "<filter id=\"f\" x=\"-0.5\" y=\"-0.5\" width=\"2\" height=\"2\"><feGaussianBlur stdDeviation=\"" +
         std::to_string(sigma) +
         "\"/></filter><rect x=\"150\" y=\"150\" width=\"700\" height=\"700\" fill=\"seagreen\" "
         "filter=\"url(#f)\"/></svg>";
}

// The shadow as drawings write it: blur, offset, tint and merge.
constexpr const char* kShadowFilter =
    "<filter id=\"ds\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\">"
    "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"3\"/><feOffset dx=\"2\" dy=\"3\" result=\"o\"/>"
    "<feFlood flood-color=\"#000\" flood-opacity=\"0.4\"/><feComposite in2=\"o\" operator=\"in\"/>"
    "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge></filter>";

std::string shadow_drawing() {
  std::mt19937 rng(5);
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">";
  s += kShadowFilter;
  for (int i = 0; i < 1000; ++i) {
    int x = int(rng() % 960), y = int(rng() % 960), c = int(rng() % 0xFFFFFF);
    char color[8];
    std::snprintf(color, sizeof color, "#%06x", c);
    if (i % 2)
      s += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"30\" height=\"20\" rx=\"4\" fill=\"" +
           color + "\" filter=\"url(#ds)\"/>";
    else
      s += "<circle cx=\"" + std::to_string(x + 15) + "\" cy=\"" + std::to_string(y + 15) + "\" r=\"14\" fill=\"" + color +
           "\" filter=\"url(#ds)\"/>";
  }
  return s + "</svg>";
}

std::string masked_patterned_drawing() {
  std::mt19937 rng(9);
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\"><defs>";
  for (int p = 0; p < 8; ++p)
    s += "<pattern id=\"p" + std::to_string(p) + "\" width=\"" + std::to_string(6 + p) + "\" height=\"" +
         std::to_string(6 + p) + "\" patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(" + std::to_string(p * 20) +
         ")\"><rect width=\"3\" height=\"" + std::to_string(6 + p) + "\" fill=\"#" + std::to_string(402030 + p * 111) +
         "\"/></pattern>";
  s += "<linearGradient id=\"fade\"><stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/>"
       "</linearGradient>";
  for (int m = 0; m < 4; ++m)
    s += "<mask id=\"m" + std::to_string(m) + "\" maskContentUnits=\"objectBoundingBox\"><rect width=\"1\" height=\"1\" "
         "fill=\"url(#fade)\" transform=\"rotate(" + std::to_string(m * 45) + " 0.5 0.5)\"/></mask>";
  s += "</defs>";
  for (int g = 0; g < 100; ++g) {
    int gx = int(rng() % 900), gy = int(rng() % 900);
    s += "<g transform=\"translate(" + std::to_string(gx) + " " + std::to_string(gy) + ")\"" +
         (g % 2 == 0 ? " mask=\"url(#m" + std::to_string(g % 4) + ")\"" : std::string()) + ">";
    for (int i = 0; i < 100; ++i) {
      int x = int(rng() % 90), y = int(rng() % 90);
      std::string fill = i % 3 == 0 ? "url(#p" + std::to_string(i % 8) + ")" : "#" + std::to_string(300000 + i * 7);
      s += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"12\" height=\"9\" fill=\"" + fill +
           "\"" + (i % 10 == 0 ? " mask=\"url(#m" + std::to_string(i % 4) + ")\"" : std::string()) + "/>";
    }
    s += "</g>";
  }
  return s + "</svg>";
}

// 40 lines of 50 characters, every character at its own x (and some dy and
// rotate lists), as converted page text is written.
std::string positioned_text_drawing() {
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\" "
                  "font-family=\"sans-serif\" font-size=\"18\">";
  const std::string words = "The quick brown fox jumps over the lazy dog again ";
  for (int line = 0; line < 40; ++line) {
    std::string xs;
    for (int c = 0; c < 50; ++c) xs += std::to_string(20 + c * 19) + (c + 1 < 50 ? " " : "");
    s += "<text x=\"" + xs + "\" y=\"" + std::to_string(30 + line * 24) + "\"" +
         (line % 4 == 0 ? " dy=\"0 2 -2 1\" rotate=\"0 5 -5\"" : "") + ">" + words.substr(0, 50) + "</text>";
  }
  return s + "</svg>";
}

// A paragraph of 30 vertical lines of 30 characters, Latin with ideographs.
std::string vertical_paragraph_drawing() {
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\" "
                  "font-family=\"sans-serif\" font-size=\"24\" writing-mode=\"tb\">";
  for (int line = 0; line < 30; ++line)
    s += "<text x=\"" + std::to_string(970 - line * 32) + "\" y=\"20\">Vertical text \xE6\x9C\xAC\xE6\x96\x87 "
         "runs down the line</text>";
  return s + "</svg>";
}

std::vector<EffectsCase>& effects_cases() {
  static std::vector<EffectsCase> all = [] {
    std::vector<EffectsCase> v;
    auto add = [&](std::string name, std::string svg, int w, int h) {
      EffectsCase c;
      c.name = std::move(name);
      c.svg = std::move(svg);
      c.width = w;
      c.height = h;
      v.push_back(std::move(c));
    };
    for (int sigma : {2, 10, 50}) add("blur_sigma_" + std::to_string(sigma), blur_drawing(sigma), 1000, 1000);
    add("drop_shadow_1000_shapes", shadow_drawing(), 1000, 1000);
    add("masks_patterns_10000_shapes", masked_patterned_drawing(), 1000, 1000);
    add("positioned_text_2000_glyphs", positioned_text_drawing(), 1000, 1000);
    add("vertical_paragraph", vertical_paragraph_drawing(), 1000, 1000);
    for (const char* name : {"app_icon", "cards", "landscape", "badge"}) {
      std::string text;
      std::string base = std::string(VXM_FIXTURES_DIR) + "/scene_render/illustrations/" + name;
      if (!corpus::read_file(base + ".svg", text)) continue;
      int w = 0, h = 0;
      if (!corpus::png_size(base + ".rsvg.png", w, h)) continue;
      add(std::string("illustration_") + name, text, w, h);
    }
    // The files and the peer's pictures go with the folder when the program ends.
    static const BenchTempFolder folder("vxm-effects-bench");
    std::filesystem::path dir = folder.path().empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(folder.path());
    for (EffectsCase& c : v) {
      c.path = (dir / (c.name + ".svg")).string();
      std::ofstream(c.path) << c.svg;
    }
    add("trivial", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>", 16, 16);
    v.back().path = (dir / "trivial.svg").string();
    std::ofstream(v.back().path) << v.back().svg;
    return v;
  }();
  return all;
}

// Wall time of one rsvg-convert run on the case, in seconds; negative when
// it could not be run.
double run_rsvg(const EffectsCase& c) {
  std::string w = std::to_string(c.width), h = std::to_string(c.height), out = c.path + ".png";
  const char* argv[] = {"rsvg-convert", "-w", w.c_str(), "-h", h.c_str(), "-o", out.c_str(), c.path.c_str(), nullptr};
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double rsvg_startup() {
  static double s = [] {
    std::vector<double> t;
    for (int i = 0; i < 7; ++i) t.push_back(run_rsvg(effects_cases().back()));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }();
  return s;
}

void BM_EffectsVxm(benchmark::State& state, size_t index) {
  const EffectsCase& c = effects_cases()[index];
  for (auto _ : state) {
    corpus::Rendered r = corpus::render_svg_text(c.svg, c.width, c.height);
    benchmark::DoNotOptimize(r.surface.get());
  }
}

void BM_EffectsRsvg(benchmark::State& state, size_t index) {
  const EffectsCase& c = effects_cases()[index];
  double startup = rsvg_startup();
  if (startup < 0) {
    state.SkipWithError("rsvg-convert not available");
    return;
  }
  for (auto _ : state) {
    double t = run_rsvg(c);
    if (t < 0) {
      state.SkipWithError("rsvg-convert failed");
      return;
    }
    state.SetIterationTime(std::max(t - startup, 1e-6));
  }
  state.counters["startup_ms"] = startup * 1e3;
}

const bool effects_registered = [] {
  for (size_t i = 0; i + 1 < effects_cases().size(); ++i) {
    benchmark::RegisterBenchmark(("Vxm/" + effects_cases()[i].name).c_str(), BM_EffectsVxm, i)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Rsvg/" + effects_cases()[i].name).c_str(), BM_EffectsRsvg, i)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
