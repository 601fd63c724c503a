// What the tests of the application's end of sync share: a fresh shared
// VXMQuendrixSync over a private Documents and data folder (on the private
// cloud cluster when given an account), turns of the main queue and the Qt
// loop until a condition holds, and the process log's lines since a mark.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/controller/doc_manager.h"
#include "platform/core/local_time.h"
#include "platform/core/main_queue.h"
#include "platform/core/unified_log.h"
#include "sync/app/quendrix_sync.h"
#include "tests/app/controller/controller_test_util.h"
#include "tests/support/cloud_cluster.h"
#include "tests/support/scratch_folder.h"

namespace syncapp {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    path = vxmtest::scratchFolder("vxm-syncapp-");
  }
  ~Folder() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

inline void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Turns the main queue (moving its clock) and the Qt loop until pred holds or `seconds` passed.
template <class Pred>
bool pumpUntil(Pred pred, double seconds = 30) {
  auto& q = platform::MainQueue::shared();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
  while (std::chrono::steady_clock::now() < until) {
    q.advance(0.3);
    ctltest::drain();
    QCoreApplication::processEvents();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

inline void pumpFor(double seconds) {
  pumpUntil([] { return false; }, seconds);
}

// The process log from the moment it was made.
struct LogMark {
  platform::TimePoint since = platform::TimePoint::clock::now();
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const platform::LogEntry& e : platform::UnifiedLog::shared().entries(since)) out.push_back(e.message);
    return out;
  }
  // Lines that hold the text.
  int count(const std::string& text) const {
    const auto l = lines();
    return int(std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; }));
  }
  bool has(const std::string& text) const { return count(text) > 0; }
  std::string dump() const {
    std::string all;
    for (const std::string& s : lines())
      if (s.find("uendrix") != std::string::npos) all += s + "\n";
    return all;
  }
};

// A fresh shared instance over its own folders; started unless asked not to.
struct Rig {
  Folder root;
  std::optional<vsync::SyncCloud> cloud;
  int windowShown = 0;

  explicit Rig(std::optional<vsync::SyncCloud> c = std::nullopt, bool start = true) : cloud(std::move(c)) {
    ctltest::app();
    VXMQuendrixSync::Environment env;
    const fs::path base = root.path;
    env.documentsFolder = [base] { return std::optional<fs::path>(base / "Documents"); };
    env.dataFolder = [base] { return std::optional<fs::path>(base / "data"); };
    std::optional<vsync::SyncCloud> given = cloud;
    env.cloud = [given](const std::string&) { return given.value_or(vsync::SyncCloud{}); };
    env.containerIdentifier = "cloud.test.docs";
    env.powerSupplyFolder = base / "power";
    VXMQuendrixSync::resetShared(std::move(env));
    VXMQuendrixSync::cloudDocumentsWindowShower() = [this] { ++windowShown; };
    if (start) {
      sync().startIfNeeded();
      // The start's own pass (the engine's start) has come back.
      pumpUntil([this] { return sync().activity().kind != vsync::SyncActivity::Kind::stopped; }, 20);
    }
  }
  ~Rig() {
    VXMQuendrixSync::cloudDocumentsWindowShower() = [] {};
    if (sync().sync()) sync().sync()->waitUntilIdle();
    ctltest::drain();
  }
  VXMQuendrixSync& sync() { return VXMQuendrixSync::shared(); }
  fs::path folder() const { return root.path / "Documents" / "Quirnel"; }
  // Runs body on the synchroniser's work queue and waits, then lets its reports arrive.
  template <class F>
  void onWork(F body) {
    sync().sync()->onWork(std::move(body)).get();
    sync().sync()->waitUntilIdle();
    ctltest::drain();
  }
};

// Answers message boxes with the button of the title, counting them; the
// runner is restored when it goes.
struct BoxAnswer {
  std::string title;
  int shown = 0;
  std::string lastText, lastInformative;
  bool lastHadWindow = false;
  std::function<int(QMessageBox&, QWidget*)> saved = VXMQuendrixSync::messageBoxRunner();
  explicit BoxAnswer(std::string t) : title(std::move(t)) {
    VXMQuendrixSync::messageBoxRunner() = [this](QMessageBox& box, QWidget* window) {
      ++shown;
      lastText = box.text().toStdString();
      lastInformative = box.informativeText().toStdString();
      lastHadWindow = window != nullptr;
      for (QAbstractButton* b : box.buttons())
        if (b->text().toStdString() == title) {
          b->click();
          return 0;
        }
      return -1;
    };
  }
  ~BoxAnswer() { VXMQuendrixSync::messageBoxRunner() = saved; }
};

}  // namespace syncapp
