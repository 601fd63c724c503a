// The document synchroniser against peer tools, in one run:
// - a scan of 5,000 unchanged PDFs (no content read) against
//   `find -printf '%s %T@'` over the same folder (the goal: within 3x);
// - the first enrolment of 1,000 files against `sha256sum` over them (within 1.3x);
// - a 100 MB PDF from noteLocalChange to its metadata saved against psql COPY
//   of the same bytes into a bytea column, on the private cluster of the tests
//   (within 2x).
// Counters: our seconds, the tool's, their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/temp_folder.h"
#include "platform/core/main_queue.h"
#include "platform/core/run_program.h"
#include "sync/synchroniser/document_sync.h"
#include "tests/support/cloud_cluster.h"

namespace {

// Measures three jobs of the document synchroniser, each beside a command-line tool that handles
// the same amount of data. Every benchmark builds its files off the clock, has a synchroniser made
// over a root folder, times the job by wall clock and then times the tool as a child process. The
// first two hand a scan to the synchroniser's work queue and wait for it; the third needs the test
// cluster and turns the main queue by hand until the row has nothing pending. Counters are
// assigned anew each round, so the last round's figures are the ones reported.
double synchroniserBenchSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lays out one device under root, with documents in Quirnel and the store beside them in data, so
// that the store's own files are not among the scanned documents. Without a cloud argument the
// option keeps its default. Two calls with the same root open the same store file.
std::shared_ptr<vsync::QuendrixDocumentSync> synchroniserBenchMake(const std::filesystem::path& root,
                                                                   std::optional<vsync::SyncCloud> cloud = {}) {
  std::filesystem::create_directories(root / "Quirnel");
  std::filesystem::create_directories(root / "data");
  vsync::QuendrixDocumentSync::Options o;
  o.appKey = "pdf";
  o.storeURL = root / "data" / "Quirnel.sqlite";
  o.documentsDirectory = root / "Quirnel";
  o.deviceName = "Bench";
  o.containerIdentifier = "cloud.bench.docs";
  if (cloud) o.cloud = *cloud;
  return vsync::QuendrixDocumentSync::make(o);
}

// Spreads the files over 20 subfolders, so Doc 25 lands in Folder 5. The body depends on i only
// modulo 256: byte k = 2 of Doc 1 is 2 * 31 + 1 = 63, and Doc 257 has the same bytes as Doc 1.
// Each file is size + 9 bytes long because of the header line.
void synchroniserBenchFiles(const std::filesystem::path& folder, int count, std::size_t size) {
  std::string bytes(size, '\0');
  for (int i = 0; i < count; ++i) {
    for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 31 + static_cast<std::size_t>(i)) & 0xFF);
    const auto sub = folder / ("Folder " + std::to_string(i % 20));
    std::filesystem::create_directories(sub);
    std::ofstream(sub / ("Doc " + std::to_string(i) + ".pdf"), std::ios::binary) << "%PDF-1.4\n" << bytes;
  }
}

void BM_ScanOf5000UnchangedPdfsVsFind(benchmark::State& state) {
  static BenchTempFolder tmp("vxm-bench-sync-scan");
  const std::filesystem::path root(tmp.path());
  auto sync = synchroniserBenchMake(root);
  // The folder is static and outlives a call, so a repeated run finds the rows and skips this. The
  // untimed first scan enrols the files; without it the first timed round would measure enrolment
  // instead of a scan of unchanged files.
  if (sync->store().allRows().empty()) {
    synchroniserBenchFiles(root / "Quirnel", 5000, 2048);
    sync->store().setMetaString(std::string("1"), "syncAll");
    sync->onWork([&] { sync->scanLocalChanges(); }).get();
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Waiting on get() keeps the clock running until the work queue has finished the scan.
    sync->onWork([&] { sync->scanLocalChanges(); }).get();
    const double ours = synchroniserBenchSince(start);
    platform::RunOptions o;
    // The doubled backslash passes a backslash and an n to find, which turns them into a line end
    // itself.
    o.argv = {"find", (root / "Quirnel").string(), "-type", "f", "-printf", "%s %T@\\n"};
    o.max_output = 16u << 20;
    const auto toolStart = std::chrono::steady_clock::now();
    const auto r = platform::run_program(o);
    const double tool = synchroniserBenchSince(toolStart);
    if (!r.ok()) {
      state.SkipWithError("find did not run");
      return;
    }
    state.counters["ours_s"] = ours;
    state.counters["find_s"] = tool;
    state.counters["ratio"] = ours / tool;
  }
  sync->waitUntilIdle();
}
BENCHMARK(BM_ScanOf5000UnchangedPdfsVsFind)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstEnrolmentOf1000FilesVsSha256sum(benchmark::State& state) {
  static BenchTempFolder tmp("vxm-bench-sync-enrol");
  const std::filesystem::path root(tmp.path());
  synchroniserBenchFiles(root / "files", 1000, 256 << 10);
  std::vector<std::string> names;
  // Listed once, off the clock; sha256sum gets all the paths in one command, so it pays for one
  // process start and not 1,000.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root / "files"))
    if (e.is_regular_file()) names.push_back(e.path().string());
  int round = 0;
  for (auto _ : state) {
    const auto here = root / ("run " + std::to_string(round++));
    // The copy below creates only the last folder of its target path, so the round's folder must
    // exist first. A new folder for each round also means an empty store, which makes every round
    // a first enrolment.
    std::filesystem::create_directories(here);
    std::filesystem::copy(root / "files", here / "Quirnel", std::filesystem::copy_options::recursive);
    auto sync = synchroniserBenchMake(here);
    sync->store().setMetaString(std::string("1"), "syncAll");
    const auto start = std::chrono::steady_clock::now();
    sync->onWork([&] { sync->scanLocalChanges(); }).get();
    const double ours = synchroniserBenchSince(start);
    // Guards the figure: a scan that passed over files would look fast. The count must be 1,000
    // although some files share their content, as Doc 0 and Doc 256 do.
    if (sync->store().enrolledCount() != 1000) {
      state.SkipWithError("not every file was enrolled");
      return;
    }
    platform::RunOptions o;
    o.argv = {"sha256sum"};
    o.argv.insert(o.argv.end(), names.begin(), names.end());
    o.max_output = 16u << 20;
    const auto toolStart = std::chrono::steady_clock::now();
    const auto r = platform::run_program(o);
    const double tool = synchroniserBenchSince(toolStart);
    if (!r.ok()) {
      state.SkipWithError("sha256sum did not run");
      return;
    }
    state.counters["ours_s"] = ours;
    state.counters["sha256sum_s"] = tool;
    state.counters["ratio"] = ours / tool;
    sync->waitUntilIdle();
  }
}
BENCHMARK(BM_FirstEnrolmentOf1000FilesVsSha256sum)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_100MBPdfUpToItsMetadataVsPsqlCopy(benchmark::State& state) {
  std::string why;
  test::CloudCluster* cluster = test::CloudCluster::shared(why);
  if (!cluster) {
    state.SkipWithError(("no cloud cluster: " + why).c_str());
    return;
  }
  // Static, so the account is added once per process and later calls reuse its password. The LL
  // matters: 2 to the power 36 does not fit a 32-bit int.
  static const std::string password = cluster->addAccount("bench_syncup", 1LL << 36);
  const auto root = cluster->folder() / "bench-syncup";
  vsync::SyncCloud cloud;
  cloud.containerIdentifier = "cloud.bench.docs";
  cloud.settings = cluster->settingsFor("bench_syncup");
  cloud.password = password;
  auto sync = synchroniserBenchMake(root, cloud);
  sync->store().setMetaString(std::string("1"), "syncAll");
  // Nothing is written or timed unless the engine reports idle after its start.
  if (sync->start().kind != vsync::SyncActivity::Kind::idle) {
    state.SkipWithError("the engine did not start");
    return;
  }
  const auto file = root / "Quirnel" / "Big.pdf";
  constexpr std::size_t kSize = 100u << 20;
  auto& q = platform::MainQueue::shared();
  int round = 0;
  for (auto _ : state) {
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << "%PDF-1.4\n";
      std::string block(1 << 20, '\0');
      // Writes 100 blocks of 1 MiB after the 9-byte header, 104,857,609 bytes in all. The round is
      // mixed in so that the content changes each time: the first byte after the header is 0 in
      // round 0 and 1 in round 1, which gives the second round a real change to send.
      for (std::size_t i = 0; i < kSize / block.size(); ++i) {
        for (std::size_t k = 0; k < block.size(); ++k)
          block[k] = static_cast<char>((k * 131 + i + static_cast<std::size_t>(round)) & 0xFF);
        out << block;
      }
    }
    ++round;
    const auto start = std::chrono::steady_clock::now();
    auto id = sync->noteLocalChangeReturningDocID(file).get();
    bool done = false;
    // Each turn moves the main queue on and then looks at the row; a pendingMask of 0 is taken as
    // the end of the upload. With no id the loop is skipped and done stays false, so that case
    // ends in the same error as running past 600 seconds. The sleep between looks can add about 5
    // ms to the figure.
    while (id && !done && synchroniserBenchSince(start) < 600) {
      q.advance(0.3);
      q.drain();
      auto row = sync->store().row(*id);
      done = row && row->pendingMask == 0;
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double ours = synchroniserBenchSince(start);
    if (!done) {
      state.SkipWithError("the document did not reach the cloud");
      return;
    }
    const auto hex = root / "big.copy";
    {
      std::ifstream in(file, std::ios::binary);
      std::ofstream out(hex, std::ios::binary);
      // Writes two backslashes and an x. COPY's text format reads a doubled backslash as one,
      // which leaves the prefix that marks hex input for bytea.
      out << "\\\\x";
      static const char* digits = "0123456789abcdef";
      std::string block(1 << 20, '\0'), text;
      // The last read comes up short and fails, but gcount still reports its bytes: here 100 full
      // blocks are followed by one of 9 bytes. The next read yields 0 and ends the loop.
      while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        text.clear();
        for (std::streamsize k = 0; k < in.gcount(); ++k) {
          // Unsigned, because a negative char would give a negative index into digits. The percent
          // sign, 0x25, becomes the characters 2 and 5.
          const auto c = static_cast<unsigned char>(block[static_cast<std::size_t>(k)]);
          text.push_back(digits[c >> 4]);
          text.push_back(digits[c & 15]);
        }
        out << text;
      }
      out << "\n";
    }
    // Gives each round an empty table, before the tool's clock starts.
    cluster->adminSQL("DROP TABLE IF EXISTS public.bench_syncup; CREATE TABLE public.bench_syncup (data bytea)");
    platform::RunOptions o;
    o.argv = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c",
              "\\copy public.bench_syncup (data) from '" + hex.string() + "'"};
    o.environment = std::vector<std::string>{"PGHOST=" + cluster->socketFolder(), "PGPORT=5432", "PGUSER=vxm_admin",
                                             "PGDATABASE=postgres", "PGPASSFILE=" + (cluster->folder() / "pgpass").string()};
    o.time_limit = std::chrono::minutes(5);
    const auto psqlStart = std::chrono::steady_clock::now();
    const auto pr = platform::run_program(o);
    const double psql = synchroniserBenchSince(psqlStart);
    std::filesystem::remove(hex);
    if (!pr.ok()) {
      state.SkipWithError(("psql failed: " + pr.err).c_str());
      return;
    }
    state.counters["ours_s"] = ours;
    state.counters["psql_copy_s"] = psql;
    state.counters["ratio"] = ours / psql;
  }
  // Stops the engine first and then waits for work already under way, before the synchroniser is
  // released.
  sync->stop();
  sync->waitUntilIdle();
}
BENCHMARK(BM_100MBPdfUpToItsMetadataVsPsqlCopy)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
