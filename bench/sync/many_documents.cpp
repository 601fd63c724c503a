// A thousand documents between two real vxm programs on the private cloud
// cluster (tests/sync/app/many_documents_run.h): the first starts with half of
// them in its synced folder, the other half are copied in while it sends, and
// it enrols and sends them all; then the second starts and receives them all.
// Counters: seconds until every document is on the server and on the second
// computer, each program's peak resident memory (MB), its main thread's
// longest wait (ms, wall time), the main thread's own CPU time in it and that
// wait less its time waiting for a processor ("held"); then
// the peak and the longest wait of both started again with all in place.
// Outside the harness the benchmark runs itself alone inside it and reports
// that run's figures.
// Goals: each peak under 300 MB, each longest wait under 100 ms, and the
// main thread's own CPU in it (main_busy_*) under 100 ms: the lists, cards
// and thumbnails are built lazily and in small steps. (The test of the same
// run holds what a loaded machine cannot change: everything arrives, the
// memory bound, a main thread that keeps turning.)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/temp_folder.h"
#include "platform/core/run_program.h"
#include "tests/sync/app/many_documents_run.h"

namespace {

bool manyDocumentsInHarness() { return std::getenv("VXM_X_HARNESS") && std::getenv("VXM_TEST_PRIVATE_KEYRING"); }

// Outside the harness: this benchmark alone, again in this program, inside
// it; its counters are this run's.
bool manyDocumentsInChild(benchmark::State& state) {
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  platform::RunOptions o;
  o.argv = {std::string(VXM_SOURCE_DIR) + "/tests/app/xserver/x_harness.sh",
            std::string(VXM_SOURCE_DIR) + "/tests/platform/keystore/private_keyring.sh", self,
            "--benchmark_filter=^BM_AThousandDocumentsBetweenTwoComputers/" + std::to_string(state.range(0)) + "/",
            "--benchmark_format=json"};
  o.time_limit = std::chrono::minutes(40);
  const platform::RunResult r = platform::run_program(o);
  // (What the harness says before the report is no part of it.)
  const std::size_t start = r.out.find('{');
  const auto json = nlohmann::json::parse(start == std::string::npos ? std::string() : r.out.substr(start), nullptr,
                                          false);
  if (json.is_discarded() || !json.contains("benchmarks") || json["benchmarks"].empty()) {
    state.SkipWithError(("the run in the X server harness gave no figures: " + r.err.substr(0, 400)).c_str());
    return false;
  }
  const auto& b = json["benchmarks"][0];
  if (b.contains("error_message")) {
    state.SkipWithError(b["error_message"].get<std::string>().c_str());
    return false;
  }
  for (auto _ : state) state.SetIterationTime(b.value("real_time", 0.0));
  for (const char* name : {"to_server_s", "to_second_s", "peak_first_MB", "peak_second_MB", "main_wait_first_ms",
                           "main_wait_second_ms", "main_busy_first_ms", "main_busy_second_ms", "peak_again_first_MB",
                           "peak_again_second_MB", "main_wait_again_first_ms", "main_wait_again_second_ms",
                           "main_busy_again_first_ms", "main_busy_again_second_ms", "main_held_first_ms",
                           "main_held_second_ms", "main_held_again_first_ms", "main_held_again_second_ms"})
    if (b.contains(name)) state.counters[name] = b[name].get<double>();
  return true;
}

void BM_AThousandDocumentsBetweenTwoComputers(benchmark::State& state) {
  if (!manyDocumentsInHarness()) {
    manyDocumentsInChild(state);
    return;
  }
  std::string why;
  test::CloudCluster* cluster = test::CloudCluster::shared(why);
  if (!cluster) {
    state.SkipWithError(("cloud cluster: " + why).c_str());
    return;
  }
  for (auto _ : state) {
    BenchTempFolder tmp("vxm-bench-many-docs");
    const manydocs::Figures f = manydocs::run(*cluster, tmp.path(), int(state.range(0)), 6000,
                                              std::chrono::minutes(15), VXM_MAIN_THREAD_PROBE_LIBRARY);
    if (!f.onServer || !f.onSecond) {
      state.SkipWithError(f.why.c_str());
      return;
    }
    state.SetIterationTime(f.toServerSeconds + f.toSecondSeconds);
    state.counters["to_server_s"] = f.toServerSeconds;
    state.counters["to_second_s"] = f.toSecondSeconds;
    state.counters["peak_first_MB"] = f.peakFirstMB;
    state.counters["peak_second_MB"] = f.peakSecondMB;
    state.counters["main_wait_first_ms"] = f.waitFirstMs;
    state.counters["main_wait_second_ms"] = f.waitSecondMs;
    state.counters["main_busy_first_ms"] = f.busyFirstMs;
    state.counters["main_busy_second_ms"] = f.busySecondMs;
    state.counters["peak_again_first_MB"] = f.peakFirstAgainMB;
    state.counters["peak_again_second_MB"] = f.peakSecondAgainMB;
    state.counters["main_wait_again_first_ms"] = f.waitFirstAgainMs;
    state.counters["main_wait_again_second_ms"] = f.waitSecondAgainMs;
    state.counters["main_busy_again_first_ms"] = f.busyFirstAgainMs;
    state.counters["main_busy_again_second_ms"] = f.busySecondAgainMs;
    state.counters["main_held_first_ms"] = f.heldFirstMs;
    state.counters["main_held_second_ms"] = f.heldSecondMs;
    state.counters["main_held_again_first_ms"] = f.heldFirstAgainMs;
    state.counters["main_held_again_second_ms"] = f.heldSecondAgainMs;
  }
}
BENCHMARK(BM_AThousandDocumentsBetweenTwoComputers)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Name("BM_AThousandDocumentsBetweenTwoComputers");

}  // namespace
