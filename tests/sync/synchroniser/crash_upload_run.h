// A sending computer killed (SIGKILL) at a random moment of its upload, then
// started again, and a second computer of the same account that receives
// everything: every document must reach the second computer with the
// sender's bytes, no document record on the server may lack its name or path,
// and both must end with nothing waiting and nothing failed.
//
// The sender runs as a child process of the program (crashupload::child(),
// run by a test or benchmark of the program that names it), so that its kill
// is a real one: the process ends mid-send, whatever it was writing. The moment
// is chosen by a seed: either once the server holds k of its content records
// (a session of its own asks every few milliseconds), or after the k-th
// upload line it logs (content or record) and up to 20 milliseconds more.
//
// Shared by the test (tests/sync/synchroniser/road_up_test.cpp, a few
// documents) and the benchmark (bench/sync/crash_upload.cpp, 20 runs of 1,000).
#pragma once

#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/run_program.h"
#include "sync/documents/file_ops.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace crashupload {

namespace fs = std::filesystem;

struct Outcome {
  int documents = 0;
  bool killed = false;          // the sender died by the signal (not done before its moment)
  bool byServer = false;        // the moment: content records on the server, else upload lines logged
  int killedAfterLines = 0;     // how many of them
  int received = 0;             // on the second computer with the sender's bytes
  int halfRecords = 0;          // document records on the server without name or path
  int senderWaiting = 0;        // the sender's rows with changes left, once it finished
  int receiverWaiting = 0;      // the second computer's rows not local or with changes left
  int receiverFailures = 0;     // downloads the second computer reported failed
  bool receiverIdle = false;    // its engine settled idle (no error)
  double resumeSeconds = 0;     // the sender's second run, until it had sent everything
  double receiveSeconds = 0;    // the second computer, until it had everything
  std::string why;              // what went wrong, when something did
  bool ok() const {
    return why.empty() && received == documents && halfRecords == 0 && senderWaiting == 0 && receiverWaiting == 0 &&
           receiverFailures == 0 && receiverIdle;
  }
};

inline std::string crashEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The sender, in the child: its folder's documents enrolled (Send All
// Documents), sent until nothing waits; in "kill" mode it dies at its moment.
inline bool isChild() { return !crashEnv("VXM_CRASH_UPLOAD_ROOT").empty(); }

inline int child() {
  const fs::path root = crashEnv("VXM_CRASH_UPLOAD_ROOT");
  vsync::SyncCloud c;
  c.containerIdentifier = synctest::kContainer;
  c.settings.host = crashEnv("VXM_CRASH_UPLOAD_HOST");
  c.settings.port = "5432";
  c.settings.database = "postgres";
  c.settings.account = crashEnv("VXM_CRASH_UPLOAD_ROLE");
  c.settings.sslmode = "disable";
  c.settings.connectTimeoutSeconds = 5;
  c.settings.assetFolder = root / "child-assets";
  c.password = crashEnv("VXM_CRASH_UPLOAD_PASSWORD");
  const bool kill = crashEnv("VXM_CRASH_UPLOAD_MODE") == "kill";
  const bool byServer = crashEnv("VXM_CRASH_UPLOAD_MOMENT") == "server";
  const int after = std::atoi(crashEnv("VXM_CRASH_UPLOAD_AFTER").c_str());
  if (kill && byServer) {
    // Dies as soon as the server holds `after` content records of its own.
    std::thread([c, after] {
      const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
      const char* values[] = {c.settings.host.c_str(), "5432", "postgres", c.settings.account.c_str(),
                              c.password->c_str(), nullptr};
      PGconn* conn = PQconnectdbParams(keys, values, 0);
      for (;;) {
        PGresult* r = PQexec(conn, "SELECT count(*) FROM cloud.records WHERE record_type = 'QDDocumentBytes'");
        const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : 0;
        PQclear(r);
        if (n >= after) ::kill(::getpid(), SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }).detach();
  }
  const int delayMs = std::atoi(crashEnv("VXM_CRASH_UPLOAD_DELAY_MS").c_str());
  static std::atomic<int> lines{0};
  static std::atomic<bool> armed{false};
  const std::string appKey = crashEnv("VXM_CRASH_UPLOAD_APP_KEY").empty() ? "pdf" : crashEnv("VXM_CRASH_UPLOAD_APP_KEY");
  synctest::Device d(root, c, appKey, [kill, byServer, after, delayMs](const std::string& line) {
    if (!kill || byServer || line.find("\u21E7 ") == std::string::npos) return;
    if (lines.fetch_add(1) + 1 < after || armed.exchange(true)) return;
    std::thread([delayMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      ::kill(::getpid(), SIGKILL);
    }).detach();
  });
  d.sync->setSyncAll(true);
  // Its work queue as busy as a loaded computer's: each copy for upload
  // takes a few milliseconds, so that the queue lags behind what the server
  // has taken (the moments a kill loses most are those with the most saved
  // and not yet noted).
  d.sync->setOutboxCopyHook([](const fs::path&) { std::this_thread::sleep_for(std::chrono::milliseconds(4)); });
  if (d.sync->start().kind != vsync::SyncActivity::Kind::idle) return 3;
  if (kill && !byServer && after == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ::kill(::getpid(), SIGKILL);
  }
  const int documents = std::atoi(crashEnv("VXM_CRASH_UPLOAD_DOCUMENTS").c_str());
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::seconds(std::atoi(crashEnv("VXM_CRASH_UPLOAD_LIMIT").c_str()));
  while (std::chrono::steady_clock::now() < until) {
    platform::MainQueue::shared().advance(0.3);
    platform::MainQueue::shared().drain();
    try {
      const auto rows = d.sync->store().allRows();
      // (Rows of documents other computers sent may be there too.)
      if (rows.size() >= static_cast<std::size_t>(documents) &&
          std::all_of(rows.begin(), rows.end(), [](const auto& r) { return r.pendingMask == 0; }))
        return 0;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 4;
}

// Runs as the child computer and ends the process with its code, past every
// destructor of the parent's harness (gtest or the benchmark's).
[[noreturn]] inline void childAndExit() {
  const int code = child();
  std::fflush(nullptr);
  std::_Exit(code);
}

// One run below root: an account, `documents` PDFs of about `bytes` each in
// the sender's folder, the sender killed at the seed's moment and started
// again, then the second computer. program and childArguments run the child;
// limit bounds the sender's second run and the second computer's wait.
// The kind of moment: chosen by the seed, or one of the two.
enum class Moment { either, contentOnServer, uploadLines };

inline Outcome run(test::CloudCluster& cluster, const fs::path& root, const std::string& program,
                   const std::vector<std::string>& childArguments, int documents, std::size_t bytes,
                   unsigned seed, std::chrono::seconds limit, Moment moment = Moment::either) {
  Outcome out;
  out.documents = documents;
  const std::string role = cluster.freshRole("crash_upload");
  const std::string password = cluster.addAccount(role, 50000000000LL);
  if (password.empty()) {
    out.why = "the account could not be made";
    return out;
  }
  const fs::path sender = root / "sender";
  std::vector<std::string> hashes;
  for (int i = 0; i < documents; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "Document %04d.pdf", i);
    const fs::path file = sender / "Quirnel" / name;
    synctest::writeFile(file, synctest::pdfBytes("document " + std::to_string(i) + " of run " + std::to_string(seed),
                                                 bytes));
    hashes.push_back(vsync::QuendrixFileHash::sha256Hex(file));
  }
  std::mt19937 random(seed);
  const bool byServer = moment == Moment::either ? random() % 2 == 0 : moment == Moment::contentOnServer;
  const int after = byServer ? 1 + static_cast<int>(random() % static_cast<unsigned>(documents))
                             : static_cast<int>(random() % static_cast<unsigned>(2 * documents));
  const int delayMs = static_cast<int>(random() % 20);
  out.byServer = byServer;
  out.killedAfterLines = after;
  auto runChild = [&](const std::string& mode) {
    platform::RunOptions o;
    o.argv = {program};
    o.argv.insert(o.argv.end(), childArguments.begin(), childArguments.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("VXM_CRASH_UPLOAD_ROOT=" + sender.string());
    env.push_back("VXM_CRASH_UPLOAD_MODE=" + mode);
    env.push_back(std::string("VXM_CRASH_UPLOAD_MOMENT=") + (byServer ? "server" : "lines"));
    env.push_back("VXM_CRASH_UPLOAD_AFTER=" + std::to_string(after));
    env.push_back("VXM_CRASH_UPLOAD_DELAY_MS=" + std::to_string(delayMs));
    env.push_back("VXM_CRASH_UPLOAD_DOCUMENTS=" + std::to_string(documents));
    env.push_back("VXM_CRASH_UPLOAD_LIMIT=" + std::to_string(limit.count()));
    env.push_back("VXM_CRASH_UPLOAD_HOST=" + cluster.socketFolder());
    env.push_back("VXM_CRASH_UPLOAD_ROLE=" + role);
    env.push_back("VXM_CRASH_UPLOAD_PASSWORD=" + password);
    o.environment = env;
    o.time_limit = limit + std::chrono::seconds(60);
    return platform::run_program(o);
  };
  const platform::RunResult killed = runChild("kill");
  out.killed = killed.signal == SIGKILL;
  if (!out.killed && !killed.ok()) {
    out.why = "the sender failed before its moment: " + killed.err.substr(0, 2000);
    return out;
  }
  const auto resume = std::chrono::steady_clock::now();
  const platform::RunResult resumed = runChild("finish");
  out.resumeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - resume).count();
  if (!resumed.ok()) {
    out.why = "the sender started again did not send everything (exit " + std::to_string(resumed.exit_code) +
              "): " + resumed.err.substr(0, 2000);
    return out;
  }
  {
    vsync::QuendrixDocumentStore store(sender / "VXMData" / "QuendrixSync" / "Quirnel.sqlite", "check");
    for (const auto& row : store.allRows())
      if (row.pendingMask != 0) ++out.senderWaiting;
  }
  out.halfRecords = std::stoi("0" + cluster.adminSQL("SELECT count(*) FROM cloud.records WHERE owner = '" + role +
                                                     "' AND record_type = 'QDDocument' AND (coalesce(fields -> 'name' "
                                                     "->> 'v', '') = '' OR coalesce(fields -> 'relativePath' ->> 'v', "
                                                     "'') = '')"));

  // The second computer, with every document downloaded.
  const auto receive = std::chrono::steady_clock::now();
  synctest::Device b(root / "receiver", synctest::cloudFor(cluster, role, password));
  b.sync->setAutoDownloadThreshold(1LL << 40);
  if (b.sync->start().kind != vsync::SyncActivity::Kind::idle) {
    out.why = "the second computer did not start";
    return out;
  }
  auto arrived = [&] {
    int n = 0;
    for (int i = 0; i < documents; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "Document %04d.pdf", i);
      const fs::path file = b.docs() / name;
      std::error_code ec;
      if (fs::exists(file, ec) && vsync::QuendrixFileHash::sha256Hex(file) == hashes[i]) ++n;
    }
    return n;
  };
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    platform::MainQueue::shared().advance(0.3);
    platform::MainQueue::shared().drain();
    if (!b.sync->engine().isFetchRequestRunning()) b.sync->engine().requestFetch();
    std::size_t files = 0;
    std::error_code ec;
    for (fs::directory_iterator it(b.docs(), ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".pdf") ++files;
    if (files >= static_cast<std::size_t>(documents) && arrived() == documents) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  out.receiveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - receive).count();
  out.received = arrived();
  b.sync->waitUntilIdle();
  for (const auto& doc : b.sync->documents())
    if (doc.hasPendingUpload || doc.bytesState != vsync::QuendrixDocumentBytesState::local()) ++out.receiverWaiting;
  out.receiverFailures = b.changeCount(vsync::QuendrixDocumentChange::Kind::downloadFailed);
  out.receiverIdle = b.sync->engine().settledActivity().kind == vsync::SyncActivity::Kind::idle;
  if (out.received != documents)
    out.why = std::to_string(out.received) + " of " + std::to_string(documents) + " reached the second computer";
  return out;
}

}  // namespace crashupload
