// Group opacity, masks and blend layers at large sizes, beside the peers
// drawing the same files in the same run: 300 squares each with its own
// opacity on a 4000 x 4000 drawing (and the same with fill-opacity, which
// needs no layer), nested translucent groups at 4000 x 4000, and the
// illustrations of tests/fixtures/scene_render/illustrations at four times
// their size.
//
// Vxm/<case> reads and draws the file in process on one thread (as the
// corpus renderer does). Rsvg/<case> runs rsvg-convert (Debian librsvg2-bin)
// and counts the process's wall time less that of a trivial file drawn at
// the same size (start-up and PNG writing). Resvg/<case> runs resvg-js
// (npm @resvg/resvg-js, the version pinned in bench/scene/peers) in one node
// process and counts the draws alone. On a loaded machine compare CPU times:
// the Vxm rows' CPU column beside the peers' draw_cpu_ms counters. resvg-js is installed with `npm ci`
// into VXM_PEERS_DIR (default ~/.cache/vxm-bench-peers) on first use; without
// node and npm its rows are skipped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "tests/scene/render_corpus/corpus_render.h"

extern char** environ;

namespace {

struct Case {
  std::string name;
  std::string svg;
  int width = 4000, height = 4000;
  std::string path;
  std::string trivialPath;  // an empty drawing of the same size
};

std::string color_of(std::mt19937& rng) {
  char c[8];
  std::snprintf(c, sizeof c, "#%06x", unsigned(rng() % 0xFFFFFF));
  return c;
}

// 300 squares of 60 x 60 scattered over 4000 x 4000, each translucent as a
// whole ("opacity") or by its fill alone ("fill-opacity").
std::string squares_drawing(const char* property) {
  std::mt19937 rng(61);
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"4000\" viewBox=\"0 0 4000 4000\">";
  for (int i = 0; i < 300; ++i)
    s += "<rect x=\"" + std::to_string(rng() % 3940) + "\" y=\"" + std::to_string(rng() % 3940) +
         "\" width=\"60\" height=\"60\" fill=\"" + color_of(rng) + "\" style=\"" + property + ":0.5\"/>";
  return s + "</svg>";
}

// Translucent groups three deep, as illustrations nest them: 20 groups at
// 0.8, each holding 3 groups at 0.7, each holding 5 shapes with a fill and a
// stroke at 0.6 (a layer each): 380 layers.
std::string nested_groups_drawing() {
  std::mt19937 rng(62);
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"4000\" viewBox=\"0 0 4000 4000\">";
  for (int g = 0; g < 20; ++g) {
    s += "<g opacity=\"0.8\" transform=\"translate(" + std::to_string(rng() % 3500) + " " + std::to_string(rng() % 3500) +
         ")\">";
    for (int h = 0; h < 3; ++h) {
      s += "<g style=\"opacity:0.7\" transform=\"translate(" + std::to_string(rng() % 300) + " " +
           std::to_string(rng() % 300) + ")\">";
      for (int i = 0; i < 5; ++i) {
        const int x = int(rng() % 150), y = int(rng() % 150), w = 20 + int(rng() % 60);
        if (i % 2)
          s += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(w) +
               "\" height=\"" + std::to_string(w / 2 + 10) + "\" rx=\"6\"";
        else
          s += "<circle cx=\"" + std::to_string(x + w / 2) + "\" cy=\"" + std::to_string(y + w / 2) + "\" r=\"" +
               std::to_string(w / 2) + "\"";
        s += " fill=\"" + color_of(rng) + "\" stroke=\"" + color_of(rng) + "\" stroke-width=\"4\" opacity=\"0.6\"/>";
      }
      s += "</g>";
    }
    s += "</g>";
  }
  return s + "</svg>";
}

std::string empty_drawing(int w, int h) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
         "\"/>";
}

std::vector<Case>& cases() {
  static std::vector<Case> all = [] {
    std::vector<Case> v;
    auto add = [&](std::string name, std::string svg, int w, int h) {
      Case c;
      c.name = std::move(name);
      c.svg = std::move(svg);
      c.width = w;
      c.height = h;
      v.push_back(std::move(c));
    };
    add("opacity_squares_300", squares_drawing("opacity"), 4000, 4000);
    add("fill_opacity_squares_300", squares_drawing("fill-opacity"), 4000, 4000);
    add("nested_translucent_groups", nested_groups_drawing(), 4000, 4000);
    for (const char* name : {"app_icon", "cards", "landscape", "badge"}) {
      std::string text;
      std::string base = std::string(VXM_FIXTURES_DIR) + "/scene_render/illustrations/" + name;
      int w = 0, h = 0;
      if (!corpus::read_file(base + ".svg", text) || !corpus::png_size(base + ".rsvg.png", w, h)) continue;
      add(std::string("illustration_4x_") + name, text, 4 * w, 4 * h);
    }
    static const BenchTempFolder folder("vxm-layers-bench");
    std::filesystem::path dir =
        folder.path().empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(folder.path());
    for (Case& c : v) {
      c.path = (dir / (c.name + ".svg")).string();
      std::ofstream(c.path) << c.svg;
      c.trivialPath = (dir / (c.name + ".empty.svg")).string();
      std::ofstream(c.trivialPath) << empty_drawing(c.width, c.height);
    }
    return v;
  }();
  return all;
}

// Runs a program without a shell; answers its exit status (-1 when it could
// not be run) and, with out, what it printed; with cpuSeconds, the user and
// system time the process took.
int run(const std::vector<std::string>& args, std::string* out = nullptr, double* cpuSeconds = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int pipeFd[2] = {-1, -1};
  if (out && pipe(pipeFd) == 0) {
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipeFd[0]);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (pipeFd[1] >= 0) close(pipeFd[1]);
  if (rc != 0) {
    if (pipeFd[0] >= 0) close(pipeFd[0]);
    return -1;
  }
  if (pipeFd[0] >= 0) {
    char buf[4096];
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) out->append(buf, size_t(n));
    close(pipeFd[0]);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  if (cpuSeconds)
    *cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WEXITSTATUS(status);
}

// The wall time of one rsvg-convert run (-1 when it failed), and its CPU time.
double rsvg_seconds(const std::string& path, const Case& c, double* cpuSeconds) {
  std::string out = path + ".png";
  auto t0 = std::chrono::steady_clock::now();
  if (run({"rsvg-convert", "-w", std::to_string(c.width), "-h", std::to_string(c.height), "-o", out, path}, nullptr,
          cpuSeconds) != 0)
    return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The folder resvg-js is installed in, or empty when it cannot be.
const std::string& resvg_dir() {
  static const std::string dir = []() -> std::string {
    const char* env = std::getenv("VXM_PEERS_DIR");
    const char* home = std::getenv("HOME");
    std::filesystem::path d = env && *env ? env : std::string(home ? home : "/tmp") + "/.cache/vxm-bench-peers";
    const std::filesystem::path src = std::filesystem::path(VXM_FIXTURES_DIR) / ".." / ".." / "bench" / "scene" / "peers";
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    for (const char* f : {"package.json", "package-lock.json", "resvg_render.js"})
      std::filesystem::copy_file(src / f, d / f, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return {};
    if (!std::filesystem::exists(d / "node_modules" / "@resvg" / "resvg-js") &&
        run({"npm", "ci", "--no-audit", "--no-fund", "--prefix", d.string()}) != 0)
      return {};
    return d.string();
  }();
  return dir;
}

void BM_Vxm(benchmark::State& state, size_t index) {
  const Case& c = cases()[index];
  for (auto _ : state) {
    corpus::Rendered r = corpus::render_svg_text(c.svg, c.width, c.height);
    benchmark::DoNotOptimize(r.surface.get());
  }
}

void BM_Rsvg(benchmark::State& state, size_t index) {
  const Case& c = cases()[index];
  // The empty drawing's times, the least of three runs.
  double base = -1, baseCpu = -1;
  for (int i = 0; i < 3; ++i) {
    double cpu = 0;
    const double t = rsvg_seconds(c.trivialPath, c, &cpu);
    if (t >= 0 && (base < 0 || t < base)) base = t;
    if (t >= 0 && (baseCpu < 0 || cpu < baseCpu)) baseCpu = cpu;
  }
  if (base < 0) {
    state.SkipWithError("rsvg-convert not available");
    return;
  }
  double whole = 0, drawCpu = 0;
  for (auto _ : state) {
    double cpu = 0;
    const double t = rsvg_seconds(c.path, c, &cpu);
    if (t < 0) {
      state.SkipWithError("rsvg-convert failed");
      return;
    }
    whole += t;
    drawCpu += std::max(cpu - baseCpu, 0.0);
    state.SetIterationTime(std::max(t - base, 1e-6));
  }
  state.counters["startup_and_png_ms"] = base * 1e3;
  state.counters["process_ms"] = benchmark::Counter(whole * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["draw_cpu_ms"] = benchmark::Counter(drawCpu * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_Resvg(benchmark::State& state, size_t index) {
  const Case& c = cases()[index];
  const std::string& dir = resvg_dir();
  if (dir.empty()) {
    state.SkipWithError("resvg-js could not be installed (node and npm needed)");
    return;
  }
  double drawCpu = 0;
  for (auto _ : state) {
    std::string out;
    if (run({"node", dir + "/resvg_render.js", c.path, std::to_string(c.width), std::to_string(c.height), "1"}, &out) !=
        0) {
      state.SkipWithError("resvg-js failed");
      return;
    }
    // "wall cpu" in seconds, one pair a draw.
    char* end = nullptr;
    const double wall = std::strtod(out.c_str(), &end);
    drawCpu += std::strtod(end, nullptr);
    state.SetIterationTime(std::max(wall, 1e-6));
  }
  state.counters["draw_cpu_ms"] = benchmark::Counter(drawCpu * 1e3, benchmark::Counter::kAvgIterations);
}

const bool registered = [] {
  for (size_t i = 0; i < cases().size(); ++i) {
    const std::string& n = cases()[i].name;
    benchmark::RegisterBenchmark(("Vxm/" + n).c_str(), BM_Vxm, i)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark(("Rsvg/" + n).c_str(), BM_Rsvg, i)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark(("Resvg/" + n).c_str(), BM_Resvg, i)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  return true;
}();

}  // namespace
