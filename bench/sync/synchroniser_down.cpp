// The document synchroniser's way down against peer tools, in one run:
// - a 100 MB PDF fetched and installed by a second computer against psql
//   reading the same bytes out of a bytea column with COPY plus cp of the
//   result to its place, on the private cluster of the tests (within 2x);
// - 1,000 fetched metadata records applied to rows against the same rows
//   written by the sqlite3 tool into a store of the same schema (within 3x).
// Counters: our seconds, the tools', their ratio.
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

// Measures the receiving side of the synchroniser: one large download, and a batch of records
// turned into rows. For the download, device a uploads a PDF, device b on the same account learns
// of it, and each round puts b's row back to cloud-only before fetching again. The peer's copy of
// the bytes is loaded into a table once, before the rounds, and only reading it out is timed. The
// record benchmark uses no cloud: it builds records in memory, applies them directly and replays
// the resulting rows as SQL. Counters keep the last round's figures.
double downBenchSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each root is a device of its own, with its own store and documents folder; the download
// benchmark makes two of them over the same cloud settings. The folders are created first, and an
// existing one is left as it is.
std::shared_ptr<vsync::QuendrixDocumentSync> downBenchMake(const std::filesystem::path& root,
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

// Turns the main queue until pred holds or the time is up, testing pred after each drain. The last
// test after the loop catches a condition met during the final sleep; with 0 seconds pred is
// tested just once and the queue is not turned. Since pred runs many times, it should only look at
// state.
template <class Pred>
bool downBenchPump(Pred pred, double seconds) {
  auto& q = platform::MainQueue::shared();
  const auto start = std::chrono::steady_clock::now();
  while (downBenchSince(start) < seconds) {
    q.advance(0.3);
    q.drain();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

// Puts each command behind its own -c, and psql runs them in order in one session. They must stay
// apart because a backslash command such as \copy cannot share a -c string with SQL. ON_ERROR_STOP
// makes a failed command end the run with an error status, which the callers check through ok().
platform::RunOptions downBenchPsql(test::CloudCluster& cluster, std::vector<std::string> commands) {
  platform::RunOptions o;
  o.argv = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1"};
  for (auto& c : commands) {
    o.argv.push_back("-c");
    o.argv.push_back(std::move(c));
  }
  o.environment = std::vector<std::string>{"PGHOST=" + cluster.socketFolder(), "PGPORT=5432", "PGUSER=vxm_admin",
                                           "PGDATABASE=postgres", "PGPASSFILE=" + (cluster.folder() / "pgpass").string()};
  o.time_limit = std::chrono::minutes(5);
  return o;
}

// The upload by a, the discovery by b and the loading of the peer's table are all preparation; a
// failure in any of them ends the benchmark before the first round.
void BM_100MBPdfFetchedAndInstalledVsPsqlCopyAndCp(benchmark::State& state) {
  std::string why;
  test::CloudCluster* cluster = test::CloudCluster::shared(why);
  if (!cluster) {
    state.SkipWithError(("no cloud cluster: " + why).c_str());
    return;
  }
  static const std::string password = cluster->addAccount("bench_syncdown", 1LL << 36);
  vsync::SyncCloud cloud;
  cloud.containerIdentifier = "cloud.bench.docs";
  cloud.settings = cluster->settingsFor("bench_syncdown");
  cloud.password = password;
  const auto rootA = cluster->folder() / "bench-syncdown-a";
  const auto rootB = cluster->folder() / "bench-syncdown-b";
  auto a = downBenchMake(rootA, cloud);
  if (a->start().kind != vsync::SyncActivity::Kind::idle) {
    state.SkipWithError("the engine did not start");
    return;
  }
  const auto file = rootA / "Quirnel" / "Big.pdf";
  constexpr std::size_t kSize = 100u << 20;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "%PDF-1.4\n";
    std::string block(1 << 20, '\0');
    // 100 blocks of 1 MiB plus the header make 104,857,609 bytes. One file serves all rounds, so
    // its content needs no round number.
    for (std::size_t i = 0; i < kSize / block.size(); ++i) {
      for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>((k * 131 + i) & 0xFF);
      out << block;
    }
  }
  const vsync::UUID id = a->enrol(file);
  // b can only fetch what a has finished sending, so wait until a's row has nothing pending.
  if (!downBenchPump([&] { auto r = a->store().row(id); return r && r->pendingMask == 0; }, 600)) {
    state.SkipWithError("the document did not reach the cloud");
    return;
  }
  auto b = downBenchMake(rootB, cloud);
  // Set before start, so that it already holds when b's first records arrive.
  b->setAutoDownloadThreshold(-1);
  // The wait is tried only if the start succeeded. Having the row matters later too, because the
  // rounds dereference it without a test.
  if (b->start().kind != vsync::SyncActivity::Kind::idle ||
      !downBenchPump([&] { return b->store().row(id).has_value(); }, 120)) {
    state.SkipWithError("the second computer did not learn of the document");
    return;
  }
  // Lets b finish what learning of the document set off, so that none of it runs into the first
  // timed download.
  b->waitUntilIdle();

  // The peer's bytes in a bytea column, read back with COPY (binary) and cp.
  const auto hex = cluster->folder() / "bench-syncdown.copy";
  {
    std::ifstream in(file, std::ios::binary);
    std::ofstream out(hex, std::ios::binary);
    // Two backslashes and an x reach the file; COPY's text format reduces them to the
    // one-backslash prefix of bytea's hex form. Each byte then takes two characters, so the file
    // is a little over twice the size of the PDF.
    out << "\\\\x";
    static const char* digits = "0123456789abcdef";
    std::string block(1 << 20, '\0'), text;
    // A short final block makes read fail but still sets gcount, so its bytes are written before
    // the loop ends.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
      text.clear();
      for (std::streamsize k = 0; k < in.gcount(); ++k) {
        const auto c = static_cast<unsigned char>(block[static_cast<std::size_t>(k)]);
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
      }
      out << text;
    }
    out << "\n";
  }
  const auto setup = platform::run_program(downBenchPsql(
      *cluster, {"DROP TABLE IF EXISTS public.bench_syncdown; CREATE TABLE public.bench_syncdown (data bytea)",
                 "\\copy public.bench_syncdown (data) from '" + hex.string() + "'"}));
  // Removed before the result is looked at, so the large text file goes away on failure too.
  std::filesystem::remove(hex);
  if (!setup.ok()) {
    state.SkipWithError(("psql failed: " + setup.err).c_str());
    return;
  }

  for (auto _ : state) {
    // Back to a document whose bytes are only in the cloud.
    b->onWork([&] {
       // This is a copy of the row, so the changes below reach the store only through the upsert
       // at the end. The step runs on the work queue, and get() waits for it, so the download
       // cannot start on a half-reset document.
       auto row = *b->store().row(id);
       // In a round where no file is there yet, remove just returns false. From the second round
       // on it deletes what the previous download installed.
       std::filesystem::remove(b->documentsDirectory() / row.relativePath);
       row.bytesState = vsync::QuendrixDocumentStore::BytesState::cloudOnly;
       row.contentHash.clear();
       row.syncedHash.clear();
       b->store().upsert(row);
     }).get();
    const auto start = std::chrono::steady_clock::now();
    std::filesystem::path got;
    try {
      // Blocks until the file is in place and returns its path; failure arrives as an exception,
      // which is turned into a benchmark error here.
      got = b->download(id);
    } catch (const std::exception& e) {
      state.SkipWithError((std::string("the download failed: ") + e.what()).c_str());
      return;
    }
    const double ours = downBenchSince(start);
    // Compares sizes only, which catches a cut-off file but not altered bytes, and costs nothing
    // in the timed span.
    if (std::filesystem::file_size(got) != std::filesystem::file_size(file)) {
      state.SkipWithError("the installed file has the wrong size");
      return;
    }

    const auto out = cluster->folder() / "bench-syncdown.out";
    const auto placed = cluster->folder() / "bench-syncdown.placed";
    const auto toolStart = std::chrono::steady_clock::now();
    // The binary format spares the peer the hex text on the way out. The result is the PDF's bytes
    // with a few bytes of COPY framing around them, which hardly changes the amount cp has to
    // move.
    const auto pr = platform::run_program(downBenchPsql(
        *cluster, {"\\copy (SELECT data FROM public.bench_syncdown) to '" + out.string() + "' with (format binary)"}));
    platform::RunOptions cp;
    cp.argv = {"cp", out.string(), placed.string()};
    // Runs whether or not psql succeeded; both results are tested together once the clock has
    // stopped and the output files are gone.
    const auto cr = platform::run_program(cp);
    const double tool = downBenchSince(toolStart);
    std::filesystem::remove(out);
    std::filesystem::remove(placed);
    if (!pr.ok() || !cr.ok()) {
      state.SkipWithError(("psql or cp failed: " + pr.err + cr.err).c_str());
      return;
    }
    state.counters["ours_s"] = ours;
    state.counters["psql_copy_cp_s"] = tool;
    state.counters["ratio"] = ours / tool;
  }
  b->stop();
  a->stop();
}
BENCHMARK(BM_100MBPdfFetchedAndInstalledVsPsqlCopyAndCp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_1000FetchedRecordsAppliedVsSqlite3(benchmark::State& state) {
  static BenchTempFolder tmp("vxm-bench-sync-down-records");
  const std::filesystem::path root(tmp.path());
  int round = 0;
  for (auto _ : state) {
    // A new folder each round gives an empty store, so every record becomes a new row and none is
    // an update.
    const auto here = root / ("run " + std::to_string(round++));
    auto sync = downBenchMake(here);
    std::vector<cloud::Record> records;
    for (int i = 0; i < 1000; ++i) {
      vsync::QDDocumentRecord r;
      r.id = vsync::UUID::random();
      r.relativePath = "Folder " + std::to_string(i % 20) + "/Doc " + std::to_string(i) + ".pdf";
      r.name = "Doc " + std::to_string(i);
      r.contentType = "com.adobe.pdf";
      r.byteSize = 50000000;  // over the threshold: rows only, no downloads
      // All records carry the same 64-character hash, so the later count of 1,000 also requires
      // that equal content does not merge rows.
      r.contentHash = std::string(64, 'a');
      r.modifiedAt = cloud::Date{1.7e9 + i};
      r.deviceID = "bench-device";
      r.deviceName = "Bench";
      r.platform = "linux";
      // The zone is made from the same key, pdf, that downBenchMake sets as appKey. The record's
      // name comes from the random id, so no two records address the same document.
      cloud::Record rec(vsync::QuendrixDocsSchema::RecordType::document,
                        {vsync::QuendrixDocsSchema::recordName(r.id), vsync::QuendrixDocsSchema::zoneID("pdf")});
      r.write(rec);
      records.push_back(std::move(rec));
    }
    const auto start = std::chrono::steady_clock::now();
    sync->applyFetchedRecords(records, cloud::DatabaseScope::privateScope);
    // Inside the timed span, so work that applying the records leaves for later is counted as
    // well.
    sync->waitUntilIdle();
    const double ours = downBenchSince(start);
    if (sync->store().enrolledCount() != 1000) {
      state.SkipWithError("not every record became a row");
      return;
    }

    // The same rows through the sqlite3 tool, into a store of the same schema.
    platform::RunOptions schema;
    // Reads the table's definition out of the store just filled, so the peer gets the same columns
    // and follows any change to the schema. The store must therefore exist before this runs.
    schema.argv = {"sqlite3", (here / "data" / "Quirnel.sqlite").string(), ".schema documents"};
    const auto sr = platform::run_program(schema);
    const auto peer = here / "peer.sqlite";
    const auto script = here / "peer.sql";
    {
      std::ofstream out(script);
      out << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=NORMAL;\n" << sr.out << "\n";
      // Replays the rows the synchroniser produced and not the input records. The script opens no
      // transaction, so each INSERT commits by itself.
      for (const auto& row : sync->store().allRows()) {
        out << "INSERT INTO documents (docID, relativePath, name, contentType, contentHash, syncedHash, remoteHash, "
               "pendingMask, bytesState, modifiedAt, byteSize, fingerprint, enrolled, remoteModifiedAt, "
               "remoteDeviceID, remoteDeviceName, originDeviceID, remotePlatform, cloudPath) VALUES ('"
            << row.docID.uuidString() << "', '" << row.relativePath << "', '" << row.name << "', '" << row.contentType
            << "', '', '', '" << row.remoteHash << "', 0, 1, " << row.modifiedAt.since1970 << ", " << row.byteSize
            << ", '', 1, " << row.modifiedAt.since1970 << ", '" << row.remoteDeviceID << "', '"
            << row.remoteDeviceName << "', '" << row.originDeviceID << "', '" << row.remotePlatform << "', '"
            << row.relativePath << "');\n";
      }
    }
    platform::RunOptions o;
    // A shell is needed for the input redirection. The single quotes are needed as well, because
    // the round's folder has a space in its name, as in run 0.
    o.argv = {"sh", "-c", "sqlite3 '" + peer.string() + "' < '" + script.string() + "'"};
    const auto toolStart = std::chrono::steady_clock::now();
    const auto r = platform::run_program(o);
    const double tool = downBenchSince(toolStart);
    // The schema step is tested only here: if it failed, the script has no table to insert into,
    // and both error texts are reported together.
    if (!sr.ok() || !r.ok()) {
      state.SkipWithError(("sqlite3 failed: " + sr.err + r.err).c_str());
      return;
    }
    state.counters["ours_s"] = ours;
    state.counters["sqlite3_s"] = tool;
    state.counters["ratio"] = ours / tool;
  }
}
// The count is fixed because the framework's own time covers the preparation and the tool too; the
// figures to read are the counters.
BENCHMARK(BM_1000FetchedRecordsAppliedVsSqlite3)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
