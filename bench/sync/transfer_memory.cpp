// What large transfers leave behind in a device's memory: the application's
// sync (VXMQuendrixSync, offscreen, on the private cloud cluster), idle after
// its first small document, sends twenty PDFs of 15 MB moved into its folder
// (their page-1 pictures made as it goes) and receives ten of 15 MB that
// another computer (a process of its own) sends; then it idles. The files are
// written before the baseline and moved in with a rename, as a user's move
// does, so none of the benchmark's own buffers is counted. Each idle figure is
// taken the same way: every document sent or received and pictured, then 5 s
// still. Counters: the resident memory idle before (MB), its peak, idle after
// sending, idle after everything, and that less before. Goal: after within
// 50 MB of before.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/sync/sync_bench_util.h"
#include "bench/temp_folder.h"
#include "platform/core/heap.h"
#include "platform/core/main_queue.h"
#include "sync/app/quendrix_sync.h"
#include "tests/sync/synchroniser/crash_upload_run.h"

namespace {

namespace fs = std::filesystem;

// How long a device is left still before an idle figure: past the heap's
// give-back delay and the sync's release of its heap once idle.
constexpr double kStillSeconds = 5;

// The other computer (its child process): sends the documents of its folder.
void BM_TransferMemorySender(benchmark::State& state) {
  if (!crashupload::isChild()) {
    state.SkipWithError("only as the child of BM_LargeTransfersGiveTheirMemoryBack");
    return;
  }
  crashupload::childAndExit();
}
BENCHMARK(BM_TransferMemorySender)->Iterations(1);

void BM_LargeTransfersGiveTheirMemoryBack(benchmark::State& state) {
  std::string why;
  test::CloudCluster* cluster = test::CloudCluster::shared(why);
  if (!cluster) {
    state.SkipWithError(("cloud cluster: " + why).c_str());
    return;
  }
  static int argc = 1;
  static char name[] = "sync_transfer_memory_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  BenchTempFolder tmp("vxm-bench-transfer-memory");
  const fs::path root(tmp.path());
  const std::string role = cluster->freshRole("transfer_memory");
  const std::string password = cluster->addAccount(role, 50000000000LL);
  vsync::SyncCloud cloud;
  cloud.containerIdentifier = synctest::kContainer;
  cloud.settings = cluster->settingsFor(role);
  cloud.password = password;
  VXMQuendrixSync::Environment env;
  env.documentsFolder = [root] { return std::optional<fs::path>(root / "Documents"); };
  env.dataFolder = [root] { return std::optional<fs::path>(root / "data"); };
  env.cloud = [cloud](const std::string&) { return cloud; };
  env.containerIdentifier = synctest::kContainer;
  env.powerSupplyFolder = root / "power";
  VXMQuendrixSync::resetShared(env);
  VXMQuendrixSync& app = VXMQuendrixSync::shared();
  auto turnFor = [&](double seconds, const std::function<bool()>& until = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
      platform::MainQueue::shared().advance(0.05);
      platform::MainQueue::shared().drain();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (until && until()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };
  app.startIfNeeded();
  if (!turnFor(60, [&] { return app.activity().kind == vsync::SyncActivity::Kind::idle; })) {
    state.SkipWithError(("sync did not start: " + app.statusText()).c_str());
    return;
  }
  app.sync()->setSyncAll(true);
  // Every document sent or received, and those this device sent pictured;
  // the peak is noted on the way.
  double peak = 0;
  auto settled = [&](std::size_t n) {
    app.refresh();
    peak = std::max(peak, syncbench::residentMB());
    std::size_t local = 0;
    for (const auto& d : app.documents())
      if (!d.hasPendingUpload && d.bytesState == vsync::QuendrixDocumentBytesState::local() &&
          (d.thumbnailURL.has_value() || d.lastModifiedOnDeviceID != app.sync()->deviceID()))
        ++local;
    return local >= n;
  };
  // The documents to come, written now, outside the synced folder: the
  // twenty this device sends and the ten the other computer sends (the
  // bytes made for them go back to the system as they are freed).
  constexpr std::size_t kBytes = 15u << 20;
  const fs::path waiting = root / "waiting";
  const fs::path other = root / "other";
  {
    platform::HeapGiveBack giveBack;
    for (int i = 0; i < 20; ++i)
      synctest::writeFile(waiting / ("Large " + std::to_string(i) + ".pdf"),
                          synctest::pdfBytes("large " + std::to_string(i), kBytes));
    for (int i = 0; i < 10; ++i)
      synctest::writeFile(other / "Quirnel" / ("Received " + std::to_string(i) + ".pdf"),
                          synctest::pdfBytes("received " + std::to_string(i), kBytes));
  }
  // Its idle baseline: a device that has synced before (its first document
  // sent and pictured, the renderer's fonts and tables loaded once).
  synctest::writeFile(root / "Documents" / "Quirnel" / "First.pdf", synctest::pdfBytes("first"));
  app.syncNow();
  if (!turnFor(60, [&] { return settled(1); })) {
    state.SkipWithError(("the first did not go up: " + app.statusText()).c_str());
    return;
  }
  turnFor(kStillSeconds);
  const double before = syncbench::residentMB();
  peak = before;
  double afterSending = 0;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      const std::string name = "Large " + std::to_string(i) + ".pdf";
      fs::rename(waiting / name, root / "Documents" / "Quirnel" / name);
    }
    app.syncNow();
    if (!turnFor(600, [&] { return settled(21); })) {
      state.SkipWithError(("the twenty did not go up: " + app.statusText()).c_str());
      return;
    }
    turnFor(kStillSeconds);
    afterSending = syncbench::residentMB();
    // Ten more from the other computer.
    platform::RunOptions o;
    o.argv = {fs::read_symlink("/proc/self/exe").string(), "--benchmark_filter=^BM_TransferMemorySender/"};
    std::vector<std::string> childEnv;
    for (char** e = environ; *e; ++e) childEnv.emplace_back(*e);
    for (const std::string& kv :
         {"VXM_CRASH_UPLOAD_ROOT=" + other.string(), std::string("VXM_CRASH_UPLOAD_MODE=finish"),
          std::string("VXM_CRASH_UPLOAD_DOCUMENTS=10"), std::string("VXM_CRASH_UPLOAD_APP_KEY=Quirnel"), std::string("VXM_CRASH_UPLOAD_LIMIT=600"),
          "VXM_CRASH_UPLOAD_HOST=" + cluster->socketFolder(), "VXM_CRASH_UPLOAD_ROLE=" + role,
          "VXM_CRASH_UPLOAD_PASSWORD=" + password})
      childEnv.push_back(kv);
    o.environment = childEnv;
    o.time_limit = std::chrono::minutes(11);
    const platform::RunResult sent = platform::run_program(o);
    if (!sent.ok()) {
      state.SkipWithError(("the other computer did not send: " + sent.err.substr(0, 400)).c_str());
      return;
    }
    app.syncNow();
    if (!turnFor(600, [&] { return settled(31); })) {
      state.SkipWithError(("the ten did not come down: " + app.statusText()).c_str());
      return;
    }
    // Idle again, as a user leaves it.
    turnFor(kStillSeconds);
  }
  const double after = syncbench::residentMB();
  state.counters["idle_before_mb"] = before;
  state.counters["peak_mb"] = peak;
  state.counters["idle_after_sending_mb"] = afterSending;
  state.counters["idle_after_mb"] = after;
  state.counters["after_less_before_mb"] = after - before;
  if (app.sync()) {
    app.sync()->stop();
    app.sync()->waitUntilIdle();
  }
  VXMQuendrixSync::resetShared(VXMQuendrixSync::Environment{});
}
BENCHMARK(BM_LargeTransfersGiveTheirMemoryBack)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
