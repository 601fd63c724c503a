// The document store against the sqlite3 tool: 10,000 upserts and 10,000
// reads by id on a WAL file, each statement committing by itself, both ways
// the same statements. Counters: our seconds, the tool's, and their ratio
// (the goal: within 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "platform/core/run_program.h"
#include "sync/documents/document_store.h"

namespace {

// Runs one workload twice, first through the document store in this process and then as an SQL
// script fed to the sqlite3 tool. The ids are made once and shared, so both sides write and read
// the same keys. Each side begins with its database file removed, so creating the file falls
// within its time. The script is written before the tool's clock starts, which leaves the tool's
// figure with process start, parsing and the statements themselves.
constexpr int kStoreBenchRows = 10000;

double storeBenchSeconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_StoreUpsertsAndReadsVsSqliteTool(benchmark::State& state) {
  static BenchTempFolder tmp("vxm-bench-store");
  std::vector<vsync::UUID> ids;
  for (int i = 0; i < kStoreBenchRows; ++i) ids.push_back(vsync::UUID::random());
  for (auto _ : state) {
    const auto file = std::filesystem::path(tmp.path()) / "ours.sqlite";
    std::filesystem::remove(file);
    // The clock starts before the store is opened, so ours_upserts_s holds the opening as well as
    // the upserts.
    const auto start = std::chrono::steady_clock::now();
    {
      vsync::QuendrixDocumentStore store(file, "quendrixsync.store.bench");
      // One row serves the whole loop, which sets four of its fields: for i = 7 the name is
      // Document 7, the path Folder/Document 7.pdf and the size 7.
      vsync::QuendrixDocumentStore::DocumentRow row;
      for (int i = 0; i < kStoreBenchRows; ++i) {
        row.docID = ids[static_cast<std::size_t>(i)];
        row.name = "Document " + std::to_string(i);
        row.relativePath = "Folder/Document " + std::to_string(i) + ".pdf";
        row.byteSize = i;
        store.upsert(row);
      }
      state.counters["ours_upserts_s"] = storeBenchSeconds(start);
      const auto reads = std::chrono::steady_clock::now();
      // DoNotOptimize keeps the compiler from dropping a read whose result nobody uses.
      for (const auto& id : ids) benchmark::DoNotOptimize(store.row(id));
      state.counters["ours_reads_s"] = storeBenchSeconds(reads);
    }
    // Taken after the block has destroyed the store, so closing it counts too, and ours is at
    // least the sum of the two partial counters.
    const double ours = storeBenchSeconds(start);

    // The same statements through the sqlite3 tool.
    const auto script = std::filesystem::path(tmp.path()) / "script.sql";
    const auto toolFile = std::filesystem::path(tmp.path()) / "tool.sqlite";
    std::filesystem::remove(toolFile);
    {
      std::ofstream out(script);
      // The script has no BEGIN, so each statement is a transaction of its own; under WAL with
      // synchronous NORMAL such a commit does not sync the log by itself.
      out << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=NORMAL;\n"
             "CREATE TABLE documents (docID TEXT PRIMARY KEY NOT NULL, relativePath TEXT NOT NULL DEFAULT '', "
             "bookmark BLOB, name TEXT NOT NULL DEFAULT '', contentType TEXT NOT NULL DEFAULT '', contentHash "
             "TEXT NOT NULL DEFAULT '', syncedHash TEXT NOT NULL DEFAULT '', remoteHash TEXT NOT NULL DEFAULT '', "
             "changeTag TEXT, systemFields BLOB, bytesSystemFields BLOB, pendingMask INTEGER NOT NULL DEFAULT 0, "
             "bytesState INTEGER NOT NULL DEFAULT 0, modifiedAt REAL NOT NULL DEFAULT 0, byteSize INTEGER NOT "
             "NULL DEFAULT 0, fingerprint TEXT NOT NULL DEFAULT '', fileModifiedAt REAL, enrolled INTEGER NOT "
             "NULL DEFAULT 1, remoteModifiedAt REAL, remoteDeviceID TEXT NOT NULL DEFAULT '', remoteDeviceName "
             "TEXT NOT NULL DEFAULT '', referencedPath TEXT, companionOf TEXT, originDeviceID TEXT NOT NULL "
             "DEFAULT '', remotePlatform TEXT NOT NULL DEFAULT '', cloudPath TEXT);\n"
             "CREATE TABLE meta (key TEXT PRIMARY KEY NOT NULL, value BLOB);\n"
             "CREATE INDEX documents_path ON documents(relativePath);\n"
             "CREATE INDEX documents_fingerprint ON documents(fingerprint);\n"
             "CREATE INDEX documents_pending ON documents(pendingMask);\n"
             "CREATE INDEX documents_referenced ON documents(referencedPath);\n";
      // These INSERTs name no columns, so their 26 values must follow the order of the CREATE
      // TABLE above; a column added or moved there has to be matched here.
      for (int i = 0; i < kStoreBenchRows; ++i)
        out << "INSERT OR REPLACE INTO documents VALUES ('" << ids[static_cast<std::size_t>(i)].uuidString()
            << "', 'Folder/Document " << i << ".pdf', NULL, 'Document " << i
            << "', '', '', '', '', NULL, NULL, NULL, 0, 0, 0, " << i << ", '', NULL, 1, NULL, '', '', NULL, NULL, "
            << "'', '', NULL);\n";
      for (const auto& id : ids) out << "SELECT * FROM documents WHERE docID = '" << id.uuidString() << "';\n";
    }
    platform::RunOptions o;
    o.argv = {"sqlite3", toolFile.string(), ".read " + script.string()};
    // The SELECTs print every row they find, so the output limit must hold 10,000 printed rows: 64
    // MiB leaves about 6,700 bytes for each.
    o.max_output = 64u << 20;
    o.time_limit = std::chrono::minutes(5);
    const auto toolStart = std::chrono::steady_clock::now();
    const auto r = platform::run_program(o);
    const double tool = storeBenchSeconds(toolStart);
    if (!r.ok()) {
      state.SkipWithError("the sqlite3 tool did not run");
      return;
    }
    state.counters["ours_s"] = ours;
    state.counters["sqlite3_s"] = tool;
    state.counters["ratio"] = ours / tool;
  }
}
BENCHMARK(BM_StoreUpsertsAndReadsVsSqliteTool)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
