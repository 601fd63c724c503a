// A thousand documents sent by a computer killed (SIGKILL) at a random
// moment of the upload, then started again, and received by a second
// computer of the account (tests/sync/synchroniser/crash_upload_run.h), twenty
// times, on the private cloud cluster. Each run's moment is its seed's: once
// the server holds k content records, or after the k-th upload line.
// Counters: runs, runs killed while sending, runs whole (every document on the
// second computer with the sender's SHA-256, no record without name or path,
// nothing waiting or failed on either), documents lost over all runs, and the
// slowest resumed send and receipt in seconds.
// Goal: every run whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench/temp_folder.h"
#include "tests/sync/synchroniser/crash_upload_run.h"

namespace {

// The sending computer of a run (its child process).
void BM_CrashUploadSender(benchmark::State& state) {
  if (!crashupload::isChild()) {
    state.SkipWithError("only as the child of BM_AThousandDocumentsThroughAKillAtARandomMoment");
    return;
  }
  crashupload::childAndExit();
}
BENCHMARK(BM_CrashUploadSender)->Iterations(1);

void BM_AThousandDocumentsThroughAKillAtARandomMoment(benchmark::State& state) {
  std::string why;
  test::CloudCluster* cluster = test::CloudCluster::shared(why);
  if (!cluster) {
    state.SkipWithError(("cloud cluster: " + why).c_str());
    return;
  }
  const int runs = static_cast<int>(state.range(0));
  const int documents = static_cast<int>(state.range(1));
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  int killed = 0, whole = 0, lost = 0;
  double slowestResume = 0, slowestReceive = 0;
  std::random_device device;
  for (auto _ : state) {
    for (int run = 0; run < runs; ++run) {
      BenchTempFolder tmp("vxm-crash-upload");
      const unsigned seed = device();
      const crashupload::Outcome o =
          crashupload::run(*cluster, std::filesystem::path(tmp.path()), self, {"--benchmark_filter=^BM_CrashUploadSender/"}, documents, 6000,
                           seed, std::chrono::minutes(20));
      killed += o.killed;
      whole += o.ok();
      lost += o.documents - o.received;
      slowestResume = std::max(slowestResume, o.resumeSeconds);
      slowestReceive = std::max(slowestReceive, o.receiveSeconds);
      std::fprintf(stderr,
                   "run %d (seed %u): killed %d after %d %s; %d of %d received; %d half records; %d waiting on the "
                   "sender, %d on the receiver; %d failed downloads; receiver idle %d; resumed %.1f s, received %.1f "
                   "s%s%s\n",
                   run, seed, o.killed, o.killedAfterLines, o.byServer ? "content records on the server" : "upload lines",
                   o.received, o.documents, o.halfRecords, o.senderWaiting, o.receiverWaiting, o.receiverFailures,
                   o.receiverIdle, o.resumeSeconds, o.receiveSeconds, o.why.empty() ? "" : " — ", o.why.c_str());
    }
  }
  state.counters["runs"] = runs;
  state.counters["killed_while_sending"] = killed;
  state.counters["runs_whole"] = whole;
  state.counters["documents_lost"] = lost;
  state.counters["slowest_resume_s"] = slowestResume;
  state.counters["slowest_receive_s"] = slowestReceive;
}
BENCHMARK(BM_AThousandDocumentsThroughAKillAtARandomMoment)
    ->Args({20, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
