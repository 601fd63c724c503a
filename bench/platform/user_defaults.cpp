// User defaults written at each change: a slider dragged over a stored value
// (one change per step, each in the file, synchronised, before the call
// returns), in a store of a lived-in size. Counters: the file's bytes and the
// steps a second the writes allow.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/temp_folder.h"
#include "platform/qt/user_defaults.h"

namespace {

void BM_UserDefaultsSliderStep(benchmark::State& state) {
  static BenchTempFolder folder("vxm-bench-defaults");
  const std::string path = folder.path() + "/defaults.ini";
  std::filesystem::remove(path);
  platform::UserDefaults d(path);
  // About the keys a settled user's store holds: palettes' last values, recent folders, window frames.
  for (int i = 0; i < static_cast<int>(state.range(0)); ++i)
    d.set_string("VXMPaletteValue" + std::to_string(i), "/home/someone/Documents/Projects/folder-" + std::to_string(i));
  std::int64_t step = 0;
  for (auto _ : state) d.set_integer("VXMHatchSize", ++step % 200);
  state.counters["file bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UserDefaultsSliderStep)->Arg(10)->Arg(80)->Arg(400)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
