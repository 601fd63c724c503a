// The application log file: what write() costs its caller, and the drained
// throughput (two files, a sync per line and file) against a bare
// write+fdatasync loop doing the same work on the same folder.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/log/log_file.h"

namespace {

namespace fs = std::filesystem;

// A folder on the disk the logs live on ($VXM_BENCH_DIR, else the system's
// temporary folder), emptied between runs.
fs::path bench_folder() {
  const char* env = std::getenv("VXM_BENCH_DIR");
  fs::path base = env && *env ? fs::path(env) : fs::temp_directory_path();
  fs::path dir = base / ("vxm-logfile-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

const std::string kTag = "BRIDGE";
const std::string kMessage = "js_get_svg_string_a answered 48211 bytes in 3.1 ms";

vxm::VXMLogFileOptions options(const fs::path& dir) {
  vxm::VXMLogFileOptions o;
  o.folder = dir.string();
  return o;
}

constexpr int kCallerLines = 5000;

void BM_LogFileWriteCaller(benchmark::State& state) {
  const fs::path dir = bench_folder();
  // Distinct lines (no folding), made before the measurement.
  std::vector<std::string> messages;
  for (int i = 0; i < kCallerLines; ++i) messages.push_back(kMessage + std::to_string(i));
  {
    vxm::VXMLogFile log(options(dir));
    std::size_t i = 0;
    for (auto _ : state) log.write(kTag, messages[i++ % messages.size()]);
  }  // the queue drains after the measurement
  fs::remove_all(dir);
}
BENCHMARK(BM_LogFileWriteCaller)->Iterations(kCallerLines)->Repetitions(3);

constexpr int kLines = 400;

void BM_LogFileDrained(benchmark::State& state) {
  const fs::path dir = bench_folder();
  vxm::VXMLogFile log(options(dir));
  log.flush();
  int i = 0;
  for (auto _ : state) {
    for (int n = 0; n < kLines; ++n) log.write(kTag, kMessage + std::to_string(i++));
    log.flush();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  fs::remove_all(dir);
}
BENCHMARK(BM_LogFileDrained)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same work by hand: each line written to two files, then each file synced.
void BM_BareWriteFdatasync(benchmark::State& state) {
  const fs::path dir = bench_folder();
  const int a = ::open((dir / "a.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int b = ::open((dir / "b.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int i = 0;
  for (auto _ : state) {
    for (int n = 0; n < kLines; ++n) {
      const std::string line = "12:00:00.000 [" + kTag + "] " + kMessage + std::to_string(i++) + "\n";
      for (int fd : {a, b})
        if (::write(fd, line.data(), line.size()) < 0) state.SkipWithError("write failed");
      for (int fd : {a, b}) ::fdatasync(fd);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  ::close(a);
  ::close(b);
  fs::remove_all(dir);
}
BENCHMARK(BM_BareWriteFdatasync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
