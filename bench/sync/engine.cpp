// The sync engine on the private cluster of the tests, in one run: 1,000
// metadata-sized records from queued to their saved events, and 10,000
// changed records fetched from empty tokens into a downstream that keeps
// nothing; against psql saving the same rows in one transaction and selecting
// them. Counters: our seconds, psql's and their ratio (the goal: within 3).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/run_program.h"
#include "sync/core/sync_engine.h"
#include "tests/support/cloud_cluster.h"

namespace {

// Two engines share one fresh account per round: the first queues 10,000 record IDs and sends
// them, the second starts with an empty store and fetches them all. The source fills a record when
// the engine asks for it, the downstream only counts what arrives, and the store keeps engine
// state in memory for the life of one engine. The saved hook raises a counter, and that counter
// ends the send loops. psql then runs scripts whose rows have the same shape; the constant below
// sets the number of fields on both sides.
constexpr int kEngineBenchFields = 6;

struct EngineBenchSource : vsync::SyncRecordSource {
  std::optional<std::string> recordType(const cloud::RecordID&) override { return std::string("QDDocument"); }
  // Every field holds the record's name and 40 letters, so s12 gets six values of 43 characters.
  // Nothing is looked up, which keeps the source's share of the send time small.
  vsync::SyncRecordPopulation populate(cloud::Record& r) override {
    for (int i = 0; i < kEngineBenchFields; ++i)
      r.set("field" + std::to_string(i), r.recordID().name + std::string(40, 'm'));
    return vsync::SyncRecordPopulation::ready;
  }
};

// Batches are counted and dropped, so the fetch time holds no cost of storing them. The counter is
// atomic, so it may be raised from any thread.
struct EngineBenchDownstream : vsync::SyncDownstreamApplying {
  std::atomic<long> records{0};
  void applyFetchedRecords(const std::vector<cloud::Record>& r, cloud::DatabaseScope) override {
    records += static_cast<long>(r.size());
  }
  void applyFetchedDeletions(const std::vector<cloud::RecordID>&, cloud::DatabaseScope) override {}
  void zoneDeleted(const cloud::ZoneID&, cloud::ZoneDeletionReason, cloud::DatabaseScope) override {}
  void fetchFinished(cloud::DatabaseScope) override {}
};

// The mutex guards the map in both state calls. Change tags are dropped and no last known record
// is ever returned, so the engine gets no earlier version of a record from here.
struct EngineBenchStore : vsync::SyncStateStore {
  std::mutex mu;
  std::map<std::string, std::string> states;
  std::optional<std::string> loadState(const std::string& key) override {
    std::lock_guard lock(mu);
    auto it = states.find(key);
    return it == states.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // Saving nullopt erases the key, so a later load answers nullopt just as for a key never saved.
  void saveState(const std::optional<std::string>& b, const std::string& key) override {
    std::lock_guard lock(mu);
    if (b) states[key] = *b;
    else states.erase(key);
  }
  void setChangeTag(const std::optional<std::string>&, const cloud::RecordID&) override {}
  std::optional<cloud::Record> lastKnownRecord(const cloud::RecordID&) override { return std::nullopt; }
};

// The hook set in the constructor captures this, so the object must stay where it was built; the
// atomic member already rules out copying and moving. The hook is in place before the benchmark
// calls start().
struct EngineBenchEngine {
  std::shared_ptr<EngineBenchSource> source = std::make_shared<EngineBenchSource>();
  std::shared_ptr<EngineBenchDownstream> downstream = std::make_shared<EngineBenchDownstream>();
  std::shared_ptr<EngineBenchStore> store = std::make_shared<EngineBenchStore>();
  std::shared_ptr<vsync::QuendrixSyncEngine> engine;
  std::atomic<long> saved{0};
  EngineBenchEngine(test::CloudCluster& cluster, const std::string& role, const std::string& password) {
    vsync::QuendrixSyncConfiguration c;
    c.containerIdentifier = "bench";
    c.privateStateKey = "engineState";
    c.sharedStateKey = "sharedEngineState";
    c.automaticallySync = false;
    c.logPrefix = "bench";
    c.cloud.containerIdentifier = "bench";
    c.cloud.settings = cluster.settingsFor(role);
    c.cloud.password = password;
    engine = vsync::QuendrixSyncEngine::make(c, source, downstream, store);
    engine->hooks.onSaved = [this](const cloud::Record&) { ++saved; };
  }
  // The destructor's body runs before any member is destroyed, so the engine is stopped while the
  // counter its hook raises still exists.
  ~EngineBenchEngine() { engine->stop(); }
};

// Gives the seconds of one psql process, its start and connection included, or -1 when it fails.
// Query output goes to /dev/null, so selected rows are received but not written to disk.
double engineBenchPsql(test::CloudCluster& cluster, const std::filesystem::path& script) {
  platform::RunOptions o;
  o.argv = {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-o", "/dev/null", "-f", script.string()};
  o.environment = std::vector<std::string>{"PGHOST=" + cluster.socketFolder(), "PGPORT=5432", "PGUSER=vxm_admin",
                                           "PGDATABASE=postgres", "PGPASSFILE=" + (cluster.folder() / "pgpass").string()};
  o.time_limit = std::chrono::minutes(5);
  const auto start = std::chrono::steady_clock::now();
  const auto r = platform::run_program(o);
  if (!r.ok()) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Names are the prefix and a number from 0, so "s" with 1000 gives s0 to s999; different prefixes
// keep the two batches of a round apart.
std::vector<cloud::RecordID> engineBenchIDs(const std::string& prefix, int n) {
  std::vector<cloud::RecordID> ids;
  for (int i = 0; i < n; ++i) ids.push_back(cloud::RecordID{prefix + std::to_string(i), cloud::ZoneID{"Docs"}});
  return ids;
}

// One INSERT per row in one transaction.
std::filesystem::path engineBenchScript(test::CloudCluster& cluster, const std::string& name, int rows) {
  const auto path = cluster.folder() / (name + ".sql");
  std::ofstream out(path);
  // Dropping the table first lets the script run again on a cluster that still has it. DROP and
  // CREATE stand before BEGIN, outside the transaction of the inserts, but inside the measured
  // psql time.
  out << "DROP TABLE IF EXISTS public." << name << ";\nCREATE TABLE public." << name
      << " (name text PRIMARY KEY, fields jsonb);\nBEGIN;\n";
  for (int i = 0; i < rows; ++i) {
    out << "INSERT INTO public." << name << " VALUES ('r" << i << "', '{";
    // A comma goes before each field but the first, which keeps the JSON valid; row 12 begins
    // {"field0": "r12mmm.
    for (int f = 0; f < kEngineBenchFields; ++f)
      out << (f ? "," : "") << "\"field" << f << "\": \"r" << i << std::string(40, 'm') << "\"";
    out << "}');\n";
  }
  out << "COMMIT;\n";
  return path;
}

void BM_EngineSend1000AndFetch10000VsPsql(benchmark::State& state) {
  std::string why;
  test::CloudCluster* cluster = test::CloudCluster::shared(why);
  if (!cluster) {
    state.SkipWithError(("no cloud cluster: " + why).c_str());
    return;
  }
  int round = 0;
  for (auto _ : state) {
    // A new account each round, so records of an earlier round cannot count towards this round's
    // fetch.
    const std::string role = "bench_engine_" + std::to_string(round++);
    const std::string password = cluster->addAccount(role, 1LL << 34);
    // Send: 1,000 records from queued to saved.
    double sendSeconds = 0, fetchSeconds = 0;
    {
      // The block ends this engine before the second one is built, so the two never run side by
      // side.
      EngineBenchEngine a(*cluster, role, password);
      if (a.engine->start().kind != vsync::SyncActivity::Kind::idle) {
        state.SkipWithError("the engine did not start");
        return;
      }
      const auto start = std::chrono::steady_clock::now();
      // Queuing alone is not the end of the work: the loop below calls sendAllNow until the hook
      // has counted 1,000 saves, and only then is the clock read.
      a.engine->queueSaves(engineBenchIDs("s", 1000));
      while (a.saved < 1000) a.engine->sendAllNow();
      sendSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The rest of the 10,000 to fetch (not timed).
      a.engine->queueSaves(engineBenchIDs("f", 9000));
      while (a.saved < 10000) a.engine->sendAllNow();
    }
    {
      // Its store is new and empty, so it loads no state left by the first engine and has the
      // whole account to fetch.
      EngineBenchEngine b(*cluster, role, password);
      b.engine->start();
      const auto start = std::chrono::steady_clock::now();
      auto outcome = b.engine->fetchAllDatabases();
      fetchSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // 1,000 "s" records and 9,000 "f" records make the 10,000 expected; with fewer, the time
      // would not be for the same work as psql's select.
      if (!outcome || outcome->changed < 10000) {
        state.SkipWithError("the fetch did not bring every record");
        return;
      }
    }
    // The script is written while the argument is evaluated, before the clock inside
    // engineBenchPsql starts, so writing it is not timed.
    const double psqlSend = engineBenchPsql(*cluster, engineBenchScript(*cluster, "bench_send", 1000));
    // The rows to select are written first; the select runs on its own.
    const double psqlInsert = engineBenchPsql(*cluster, engineBenchScript(*cluster, "bench_fetch", 10000));
    const auto selectScript = cluster->folder() / "bench_fetch_select.sql";
    // The temporary stream closes at the end of the statement, so the query is on disk before psql
    // opens it.
    std::ofstream(selectScript) << "SELECT * FROM public.bench_fetch;\n";
    const double psqlSelect = engineBenchPsql(*cluster, selectScript);
    // Catches the -1 of a failed run and also keeps zero out of the divisions below.
    if (psqlSend <= 0 || psqlInsert <= 0 || psqlSelect <= 0) {
      state.SkipWithError("psql failed");
      return;
    }
    state.counters["send_s"] = sendSeconds;
    // This is the 1,000-row script's time; the 10,000-row insert only prepares the select and is
    // checked but not reported.
    state.counters["psql_insert_s"] = psqlSend;
    state.counters["send_ratio"] = sendSeconds / psqlSend;
    state.counters["fetch_s"] = fetchSeconds;
    state.counters["psql_select_s"] = psqlSelect;
    state.counters["fetch_ratio"] = fetchSeconds / psqlSelect;
  }
}
BENCHMARK(BM_EngineSend1000AndFetch10000VsPsql)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
