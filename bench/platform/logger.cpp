// The levelled logger: a dropped line, a passed line (one thread and eight),
// and the key store's call times on whatever backend this session offers.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/qt/key_store.h"
#include "platform/tolvendi/logger.h"

namespace {

using tolvendi::ALog;
using tolvendi::tapp_env;
using tolvendi::tlog_level;

// Passed lines go to stderr; the benchmark sends it to /dev/null so that the
// terminal's speed is not what is measured.
struct QuietStderr {
  QuietStderr() {
    saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  ~QuietStderr() {
    platform::UnifiedLog::shared().flush();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
  }
  int saved;
};

const std::string kLine = "document controller: page 12 of 40 projected in 3.2 ms";

void BM_GenericLogDropped(benchmark::State& state) {
  ALog.configure(tapp_env::prd);
  for (auto _ : state) ALog.generic_log(kLine, tlog_level::debug);
  ALog.configure(tapp_env::dev);
}
BENCHMARK(BM_GenericLogDropped);

void BM_GenericLogPassed(benchmark::State& state) {
  static QuietStderr* quiet = nullptr;
  if (state.thread_index() == 0) quiet = new QuietStderr;
  for (auto _ : state) ALog.generic_log(kLine, tlog_level::warning);
  if (state.thread_index() == 0) {
    delete quiet;
    quiet = nullptr;
  }
}
BENCHMARK(BM_GenericLogPassed)->Threads(1)->Threads(8)->UseRealTime();

// Key-store calls on the backend open_key_store() picks here (the Secret
// Service when the session bus has one; run the program through
// tests/platform/keystore/private_keyring.sh for a throw-away keyring).
platform::KeyStore& store() {
  static std::unique_ptr<platform::KeyStore> s = platform::open_key_store();
  return *s;
}

void BM_KeyStoreSet(benchmark::State& state) {
  state.SetLabel(std::string(store().backend()));
  for (auto _ : state) benchmark::DoNotOptimize(store().set("vxm-bench", "account", "bench key", "sk-0123456789"));
}
BENCHMARK(BM_KeyStoreSet)->Unit(benchmark::kMicrosecond);

void BM_KeyStoreGet(benchmark::State& state) {
  state.SetLabel(std::string(store().backend()));
  store().set("vxm-bench", "account", "bench key", "sk-0123456789");
  for (auto _ : state) benchmark::DoNotOptimize(store().get("vxm-bench", "account"));
}
BENCHMARK(BM_KeyStoreGet)->Unit(benchmark::kMicrosecond);

void BM_KeyStoreSetAndRemove(benchmark::State& state) {
  state.SetLabel(std::string(store().backend()));
  for (auto _ : state) {
    store().set("vxm-bench", "removed", "bench key", "sk-0123456789");
    benchmark::DoNotOptimize(store().remove("vxm-bench", "removed"));
  }
}
BENCHMARK(BM_KeyStoreSetAndRemove)->Unit(benchmark::kMicrosecond);

}  // namespace
