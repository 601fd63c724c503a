// SHA-256 of a 200 MB file against sha256sum. Counters: our seconds, the
// tool's, and their ratio (the goal: within 1.1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/temp_folder.h"
#include "platform/core/run_program.h"
#include "sync/documents/file_ops.h"

namespace {

// Times our hash and then a sha256sum process on the same file, and ends with an error if the
// digests differ, so a fast wrong answer cannot pass. The tool's time includes starting its
// process. The folder is static and the file is written only if absent, so another call of the
// function reuses it.
void BM_Sha256Of200MBVsSha256sum(benchmark::State& state) {
  static BenchTempFolder tmp("vxm-bench-hash");
  const auto file = std::filesystem::path(tmp.path()) / "big.bin";
  if (!std::filesystem::exists(file)) {
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (int i = 0; i < 200; ++i) {
      // The block number shifts the pattern, and 200 blocks are fewer than 256, so no two are
      // alike.
      for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>((k * 31 + static_cast<std::size_t>(i)) & 0xFF);
      out << block;
    }
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::string ours = vsync::QuendrixFileHash::sha256Hex(file);
    const double oursS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    platform::RunOptions o;
    o.argv = {"sha256sum", file.string()};
    const auto toolStart = std::chrono::steady_clock::now();
    const auto r = platform::run_program(o);
    const double toolS = std::chrono::duration<double>(std::chrono::steady_clock::now() - toolStart).count();
    // The tool prints 64 hex digits before the file name, so only those are compared.
    if (!r.ok() || r.out.substr(0, 64) != ours) {
      state.SkipWithError("sha256sum did not run or disagrees");
      return;
    }
    state.counters["ours_s"] = oursS;
    state.counters["sha256sum_s"] = toolS;
    state.counters["ratio"] = oursS / toolS;
  }
}
BENCHMARK(BM_Sha256Of200MBVsSha256sum)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
