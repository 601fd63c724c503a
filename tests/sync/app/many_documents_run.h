// Two real vxm programs, two computers of one account on the private cloud
// cluster, with a folder of many documents: the first starts with them in its
// synced folder (Send All Documents on) and sends them all; once the server
// holds them the second starts with an empty folder and receives them all.
// Both show the welcome window (its synced documents' cards) the whole time.
// Measured: the time until every document is on the server and until every
// one is on the second computer, each program's peak resident memory, and its
// main thread's longest wait (wall time, and the main thread's own CPU time
// in it) from the probe preloaded into it (tests/support/main_thread_probe.cpp).
//
// Shared by the test (tests/sync/app/many_documents_x_test.cpp) and the
// benchmark (bench/sync/many_documents.cpp); both run inside the X server
// harness and the private keyring.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "sync/app/cloud_account.h"
#include "sync/documents/document_store.h"
#include "sync/synchroniser/document_sync.h"
#include "tests/app/xserver/vxm_process.h"
#include "tests/support/cloud_cluster.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace manydocs {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Figures {
  bool onServer = false;      // every document reached the server
  bool onSecond = false;      // and the second computer, byte for byte
  double toServerSeconds = 0;  // from the first program's start
  double toSecondSeconds = 0;  // from the second program's start
  double picturesSeconds = 0;  // from then until every page-1 picture is on the server
  bool pictures = false;
  std::string picturesOnServer;  // how many, at the end
  double peakFirstMB = 0, peakSecondMB = 0;     // VmHWM
  double waitFirstMs = 0, waitSecondMs = 0;     // longest main-thread wait, wall time
  double busyFirstMs = 0, busySecondMs = 0;     // the main thread's CPU time in its longest busy wait
  double heldFirstMs = 0, heldSecondMs = 0;     // the longest wait less its time waiting for a processor
  long pingsFirst = 0, pingsSecond = 0;         // how many waits the probes measured
  // Both programs started again, every document synced: the same figures of
  // their first 300 main-thread waits (six seconds of a responsive loop).
  double peakFirstAgainMB = 0, peakSecondAgainMB = 0;
  double waitFirstAgainMs = 0, waitSecondAgainMs = 0;
  double busyFirstAgainMs = 0, busySecondAgainMs = 0;
  double heldFirstAgainMs = 0, heldSecondAgainMs = 0;
  long pingsFirstAgain = 0, pingsSecondAgain = 0;
  std::string why;                              // what went wrong, when something did
  std::string outputFirst, outputSecond;        // the programs' output, for a failure
};

inline std::string manyDocsRead(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A field of /proc/<pid>/status in MB ("VmHWM", "VmRSS"); 0 when unreadable.
inline double manyDocsMemoryMB(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream value(line.substr(field.size() + 1));
      double kb = 0;
      value >> kb;
      return kb / 1024.0;
    }
  return 0;
}

// The probe's "wait_ms busy_ms pings held_ms".
inline void manyDocsProbe(const fs::path& file, double& wait, double& busy, long& pings, double& held) {
  std::ifstream in(file);
  in >> wait >> busy >> pings >> held;
}

inline std::string manyDocsCount(test::CloudCluster& cluster, const std::string& role, const std::string& type) {
  return cluster.adminSQL("SELECT count(*) FROM cloud.records WHERE owner = '" + role + "' AND record_type = '" + type +
                          "'");
}

inline std::size_t manyDocsFiles(const fs::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".pdf" && it->path().filename().string()[0] != '.') ++n;
  return n;
}

// Runs the two programs below root with `count` documents of about `bytes`
// each; `limit` bounds each of the two waits. probeLibrary is the preloaded
// probe (tests/support/main_thread_probe.cpp).
inline Figures run(test::CloudCluster& cluster, const fs::path& root, int count, std::size_t bytes,
                   std::chrono::seconds limit, const std::string& probeLibrary) {
  Figures f;
  const std::string role = cluster.freshRole("many_docs");
  const std::string password = cluster.addAccount(role, 50000000000LL);
  if (password.empty()) {
    f.why = "the account could not be made";
    return f;
  }
  std::unique_ptr<platform::KeyStore> keys = platform::open_key_store();
  VXMCloudAccount account;
  account.host = cluster.socketFolder();
  account.account = role;
  const fs::path rootA = root / "a", rootB = root / "b";
  for (const fs::path& r : {rootA, rootB}) {
    fs::create_directories(r / "config" / "vxm");
    platform::UserDefaults defaults((r / "config" / "vxm" / "defaults.ini").string());
    if (!account.store(defaults, *keys, password)) {
      f.why = "the key store did not keep the password";
      return f;
    }
  }
  // The first computer's store with Send All Documents on, made while its
  // folder is empty: the program itself enrols every document.
  const fs::path folderA = rootA / "home" / "Documents" / "Quirnel";
  const fs::path folderB = rootB / "home" / "Documents" / "Quirnel";
  fs::create_directories(folderA);
  // Documents [from, to) into the first folder, each as another program
  // copies one in: written under a hidden name, then renamed.
  auto copyIn = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Document %04d.pdf", i);
      const fs::path partial = folderA / ("." + std::string(name) + ".part");
      std::ofstream(partial, std::ios::binary) << synctest::pdfBytes("Document " + std::to_string(i), bytes);
      fs::rename(partial, folderA / name);
    }
  };
  {
    const fs::path store = rootA / "data" / "vxm" / "QuendrixSync" / "Quirnel.sqlite";
    fs::create_directories(store.parent_path());
    vsync::QuendrixDocumentSync::Options o;
    o.appKey = "Quirnel";
    o.storeURL = store;
    o.documentsDirectory = folderA;
    auto sync = vsync::QuendrixDocumentSync::make(o);
    sync->setSyncAll(true);
    sync->waitUntilIdle();
  }
  // Half lie in the folder when the program starts; the other half are
  // copied in while it sends the first, for its folder's watch to find.
  const int atStart = count / 2;
  copyIn(0, atStart);
  bool copied = false;
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  auto envFor = [&](const fs::path& r, const std::string& probe = "probe") {
    return std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + std::string(bus ? bus : ""),
                                    "LD_PRELOAD=" + probeLibrary,
                                    "VXM_MAIN_THREAD_PROBE=" + (r / probe).string()};
  };
  auto readFigures = [&](const vxm_process::Vxm& p, const fs::path& r, double& peak, double& wait, double& busy,
                         double& held, long& pings, const std::string& probe = "probe") {
    peak = std::max(peak, manyDocsMemoryMB(p.pid(), "VmHWM"));
    manyDocsProbe(r / probe, wait, busy, pings, held);
  };
  using vxm_process::Vxm;
  Vxm a(rootA, {}, Vxm::Runtime::none, envFor(rootA));
  const auto startA = Clock::now();
  while (Clock::now() - startA < limit) {
    readFigures(a, rootA, f.peakFirstMB, f.waitFirstMs, f.busyFirstMs, f.heldFirstMs, f.pingsFirst);
    if (!copied && std::stoi("0" + manyDocsCount(cluster, role, "QDDocumentBytes")) >= atStart / 2) {
      copyIn(atStart, count);
      copied = true;
    }
    if (manyDocsCount(cluster, role, "QDDocumentBytes") == std::to_string(count) &&
        manyDocsCount(cluster, role, "QDDocument") == std::to_string(count)) {
      f.onServer = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  f.toServerSeconds = std::chrono::duration<double>(Clock::now() - startA).count();
  if (!f.onServer) {
    f.why = "the server holds " + manyDocsCount(cluster, role, "QDDocumentBytes") + " of " + std::to_string(count);
    f.outputFirst = a.output();
    return f;
  }
  Vxm b(rootB, {}, Vxm::Runtime::none, envFor(rootB));
  const auto startB = Clock::now();
  while (Clock::now() - startB < limit) {
    readFigures(a, rootA, f.peakFirstMB, f.waitFirstMs, f.busyFirstMs, f.heldFirstMs, f.pingsFirst);
    readFigures(b, rootB, f.peakSecondMB, f.waitSecondMs, f.busySecondMs, f.heldSecondMs, f.pingsSecond);
    if (manyDocsFiles(folderB) == std::size_t(count)) {
      f.onSecond = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  f.toSecondSeconds = std::chrono::duration<double>(Clock::now() - startB).count();
  if (f.onSecond) {
    for (int i = 0; i < count && f.onSecond; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Document %04d.pdf", i);
      if (manyDocsRead(folderB / name) != manyDocsRead(folderA / name)) {
        f.onSecond = false;
        f.why = std::string(name) + " differs on the second computer";
      }
    }
  } else {
    f.why = "the second computer holds " + std::to_string(manyDocsFiles(folderB)) + " of " + std::to_string(count);
  }
  // Then until the first computer has made and sent every page-1 picture
  // (the second takes them in), within the limit.
  const auto settle = Clock::now();
  const std::string thumbs = "SELECT count(*) FROM cloud.records WHERE owner = '" + role +
                             "' AND record_type = 'QDDocument' AND fields ? 'thumb'";
  while (Clock::now() - settle < limit) {
    readFigures(a, rootA, f.peakFirstMB, f.waitFirstMs, f.busyFirstMs, f.heldFirstMs, f.pingsFirst);
    readFigures(b, rootB, f.peakSecondMB, f.waitSecondMs, f.busySecondMs, f.heldSecondMs, f.pingsSecond);
    if (cluster.adminSQL(thumbs) == std::to_string(count)) {
      f.pictures = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  f.picturesSeconds = std::chrono::duration<double>(Clock::now() - settle).count();
  f.picturesOnServer = cluster.adminSQL(thumbs);
  const auto quiet = Clock::now();
  while (Clock::now() - quiet < std::chrono::seconds(3)) {
    readFigures(a, rootA, f.peakFirstMB, f.waitFirstMs, f.busyFirstMs, f.heldFirstMs, f.pingsFirst);
    readFigures(b, rootB, f.peakSecondMB, f.waitSecondMs, f.busySecondMs, f.heldSecondMs, f.pingsSecond);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  f.outputFirst = a.output();
  f.outputSecond = b.output();
  // Both started again with every document in place: what a start of a
  // thousand synced documents costs.
  a.stop();
  b.stop();
  {
    Vxm again1(rootA, {}, Vxm::Runtime::none, envFor(rootA, "probe-again"));
    Vxm again2(rootB, {}, Vxm::Runtime::none, envFor(rootB, "probe-again"));
    const auto startAgain = Clock::now();
    while (Clock::now() - startAgain < limit && (f.pingsFirstAgain < 300 || f.pingsSecondAgain < 300)) {
      readFigures(again1, rootA, f.peakFirstAgainMB, f.waitFirstAgainMs, f.busyFirstAgainMs, f.heldFirstAgainMs,
                  f.pingsFirstAgain, "probe-again");
      readFigures(again2, rootB, f.peakSecondAgainMB, f.waitSecondAgainMs, f.busySecondAgainMs, f.heldSecondAgainMs,
                  f.pingsSecondAgain, "probe-again");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (manyDocsFiles(folderA) != std::size_t(count) || manyDocsFiles(folderB) != std::size_t(count))
      f.why = "a document went at the start again";
  }
  // Both stopped: every row of each store settled, nothing left to send.
  for (const fs::path& r : {rootA, rootB}) {
    vsync::QuendrixDocumentStore store(r / "data" / "vxm" / "QuendrixSync" / "Quirnel.sqlite", "check");
    const auto rows = store.allRows();
    const auto unsettled = std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.pendingMask != 0; });
    if (rows.size() != std::size_t(count) || unsettled != 0)
      f.why += (f.why.empty() ? "" : "; ") + r.filename().string() + " holds " + std::to_string(rows.size()) +
               " rows, " + std::to_string(unsettled) + " with changes left to send";
  }
  keys->remove(VXMCloudAccount::keyStoreService, role);
  return f;
}

}  // namespace manydocs
