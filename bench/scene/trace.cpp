// The vector tracer on a 2000 × 2000 black-and-white picture, side by side
// with the potrace command on the same bitmap (as a PBM file), in one run.
// Both trace with the same speckle limit, corner threshold and curve
// tolerance; the ratio counter is our time over the command's.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "scene/trace/vector_tracer.h"

extern char** environ;

namespace {

constexpr int kSide = 2000;

// Discs, rings and bars of ink on white paper, like a scanned drawing.
const std::vector<uint8_t>& picture() {
  static const std::vector<uint8_t> px = [] {
    std::vector<uint8_t> p(size_t(kSide) * kSide * 4, 255);
    std::mt19937 rng(17);
    auto ink = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= kSide || y >= kSide) return;
      uint8_t* q = &p[(size_t(y) * kSide + size_t(x)) * 4];
      q[0] = q[1] = q[2] = 0;
    };
    for (int k = 0; k < 400; ++k) {
      const int cx = int(rng() % kSide), cy = int(rng() % kSide), r = 5 + int(rng() % 60), hole = int(rng() % 2) * r / 2;
      for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
          const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
          if (d2 <= r * r && d2 >= hole * hole) ink(x, y);
        }
    }
    for (int k = 0; k < 150; ++k) {
      const int x0 = int(rng() % kSide), y0 = int(rng() % kSide), len = 50 + int(rng() % 400), t = 2 + int(rng() % 10);
      const bool across = rng() % 2;
      for (int a = 0; a < len; ++a)
        for (int b = 0; b < t; ++b) ink(across ? x0 + a : x0 + b, across ? y0 + b : y0 + a);
    }
    return p;
  }();
  return px;
}

// The same picture as a binary PBM file in a private folder.
struct Files {
  std::string dir, pbm, svg;
  Files() {
    char tmpl[] = "/tmp/vxm-trace-bench-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    pbm = dir + "/in.pbm";
    svg = dir + "/out.svg";
    std::ofstream out(pbm, std::ios::binary);
    out << "P4\n" << kSide << " " << kSide << "\n";
    const std::vector<uint8_t>& px = picture();
    std::vector<uint8_t> row((kSide + 7) / 8);
    for (int y = 0; y < kSide; ++y) {
      std::fill(row.begin(), row.end(), 0);
      for (int x = 0; x < kSide; ++x)
        if (px[(size_t(y) * kSide + size_t(x)) * 4] < 128) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
  }
  ~Files() {
    std::remove(pbm.c_str());
    std::remove(svg.c_str());
    rmdir(dir.c_str());
  }
};

Files& files() {
  static Files f;
  return f;
}

double ours_ms() {
  svgscene::TraceOptions o;
  o.mode = 2;
  const auto t = std::chrono::steady_clock::now();
  const svgscene::TraceResult r = svgscene::trace_with_vector_tracer(picture().data(), kSide, kSide, o);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  if (!r.ok) std::abort();
  return ms;
}

// The potrace command, run without a shell; milliseconds, or -1 when it
// cannot run.
double potrace_ms() {
  Files& f = files();
  // Speckles below 4 × 4 pixels (as our default), corners at alphamax 1,
  // curve tolerance 0.2: the same settings as ours.
  std::vector<std::string> args = {"potrace", "-s", "-t", "15", "-a", "1", "-O", "0.2", "-o", f.svg, f.pbm};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "potrace", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void BM_TraceBlackAndWhite(benchmark::State& state) {
  picture();
  for (auto _ : state) state.SetIterationTime(ours_ms() / 1000);
}

void BM_PotraceCommand(benchmark::State& state) {
  files();
  for (auto _ : state) {
    const double ms = potrace_ms();
    if (ms < 0) {
      state.SkipWithError("the potrace command did not run");
      return;
    }
    state.SetIterationTime(ms / 1000);
  }
}

// Both in each round, so that the machine's load weighs on both alike.
void BM_TraceVsPotrace(benchmark::State& state) {
  files();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const double a = ours_ms(), b = potrace_ms();
    if (b < 0) {
      state.SkipWithError("the potrace command did not run");
      return;
    }
    ours += a;
    peer += b;
    state.SetIterationTime(a / 1000);
  }
  state.counters["potrace_ms"] = peer / double(state.iterations());
  state.counters["ratio"] = ours / peer;
}

}  // namespace

BENCHMARK(BM_TraceBlackAndWhite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PotraceCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TraceVsPotrace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
