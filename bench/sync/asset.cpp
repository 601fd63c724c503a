// A 50 MB asset saved and fetched through the cloud client against psql
// COPY of the same bytes in and out of a bytea column, on the private
// cluster of the tests. Counters: our seconds, psql's, their ratio (the goal:
// within 2) and our peak resident growth in MB (the goal: under 16).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/cloud/cloud_client.h"
#include "platform/core/run_program.h"
#include "tests/support/cloud_cluster.h"

namespace {

// Each round saves the file as a record's asset, fetches that record back, then has psql load and
// dump the same bytes. The client answers through callbacks, so each step fills a promise and the
// benchmark thread blocks on its future before the next step starts. Memory growth is the
// difference of two peak readings in kB taken around our half only, with the kernel's mark reset
// first. File, account and zone are made once before the loop. Counters are assigned, not summed,
// so the last round's figures are reported.
long assetBenchPeakKB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The label must open the line; stol then skips the blanks after its six characters and stops at
  // the unit, so "VmHWM:   51200 kB" gives 51200.
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

void BM_Asset50MBSaveAndFetchVsPsqlCopy(benchmark::State& state) {
  std::string why;
  test::CloudCluster* cluster = test::CloudCluster::shared(why);
  if (!cluster) {
    state.SkipWithError(("no cloud cluster: " + why).c_str());
    return;
  }
  static const std::string password = cluster->addAccount("bench_asset", 1LL << 34);
  const auto folder = cluster->folder() / "bench";
  std::filesystem::create_directories(folder);
  const auto file = folder / "asset.bin";
  constexpr std::size_t kSize = 50u << 20;
  {
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < kSize / block.size(); ++i) {
      // Adding the block number shifts the pattern: block 0 starts 0, 131 and block 1 starts 1,
      // 132. With 50 blocks, fewer than 256, no block repeats another.
      for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>((k * 131 + i) & 0xFF);
      out << block;
    }
  }
  cloud::CloudClient client(cluster->settingsFor("bench_asset"), password);
  std::promise<void> zone;
  client.modifyRecordZones({cloud::ZoneID{"B"}}, {}, [&](auto, auto, auto) { zone.set_value(); });
  // The records go into this zone, so the loop must not start before the callback has run; the
  // callback also holds a reference to the local promise.
  zone.get_future().get();
  int round = 0;
  for (auto _ : state) {
    // Writing 5 resets the peak to the current resident size, so an earlier, higher peak cannot
    // hide this round's growth. The temporary stream closes at the semicolon, before the reading
    // below.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = assetBenchPeakKB();
    const auto start = std::chrono::steady_clock::now();
    cloud::Record r("Blob", {"asset-" + std::to_string(round++), {"B"}});
    r.set("content", cloud::Asset{file, 0, ""});
    std::promise<bool> saved;
    cloud::ModifyRecordsCallbacks cb;
    cb.done = [&](std::optional<cloud::CloudError> e) { saved.set_value(!e); };
    client.modifyRecords({r}, {}, cb);
    if (!saved.get_future().get()) {
      state.SkipWithError("the save failed");
      return;
    }
    std::promise<std::filesystem::path> fetched;
    cloud::FetchRecordsCallbacks fb;
    fb.perRecordResult = [&](const cloud::RecordID&, const cloud::Record* rec, const cloud::CloudError*) {
      fetched.set_value(rec ? std::get<cloud::Asset>(*rec->get("content")).fileURL : std::filesystem::path());
    };
    client.fetchRecords({r.recordID()}, std::nullopt, fb);
    const auto got = fetched.get_future().get();
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long growthKB = assetBenchPeakKB() - before;
    // Removed after the clock and the memory reading, so rounds do not pile up 50 MB downloads.
    std::filesystem::remove(got);

    // psql: the same bytes into a bytea column with COPY, and out again.
    const auto hex = folder / "asset.copy";
    {
      std::ifstream in(file, std::ios::binary);
      std::ofstream out(hex, std::ios::binary);
      // The file gets two backslashes and an x; COPY's text format reads the pair as one, leaving
      // the \x that opens a hex bytea value.
      out << "\\\\x";
      static const char* digits = "0123456789abcdef";
      std::string block(1 << 20, '\0'), text;
      // A short last read fails but still has a count, so its bytes are converted too; a read of
      // nothing ends the loop.
      while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        text.clear();
        for (std::streamsize k = 0; k < in.gcount(); ++k) {
          // Unsigned, because a negative char would index before the digits: 0x83 must give 8 and
          // 3.
          const auto c = static_cast<unsigned char>(block[static_cast<std::size_t>(k)]);
          text.push_back(digits[c >> 4]);
          text.push_back(digits[c & 15]);
        }
        out << text;
      }
      out << "\n";
    }
    cluster->adminSQL("DROP TABLE IF EXISTS public.bench_blob; CREATE TABLE public.bench_blob (data bytea)");
    platform::RunOptions o;
    o.argv = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c",
              "\\copy public.bench_blob (data) from '" + hex.string() + "'", "-c",
              "\\copy public.bench_blob (data) to '" + (folder / "asset.out").string() + "'"};
    o.environment = std::vector<std::string>{"PGHOST=" + cluster->socketFolder(), "PGPORT=5432", "PGUSER=vxm_admin",
                                             "PGDATABASE=postgres", "PGPASSFILE=" + (cluster->folder() / "pgpass").string()};
    o.time_limit = std::chrono::minutes(5);
    const auto psqlStart = std::chrono::steady_clock::now();
    const auto pr = platform::run_program(o);
    const double psql = std::chrono::duration<double>(std::chrono::steady_clock::now() - psqlStart).count();
    if (!pr.ok()) {
      state.SkipWithError(("psql failed: " + pr.err).c_str());
      return;
    }
    state.counters["ours_s"] = ours;
    state.counters["psql_copy_s"] = psql;
    state.counters["ratio"] = ours / psql;
    state.counters["rss_growth_MB"] = static_cast<double>(growthKB) / 1024.0;
  }
}
BENCHMARK(BM_Asset50MBSaveAndFetchVsPsqlCopy)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
