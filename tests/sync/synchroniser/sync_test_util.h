// A synchroniser over a fresh folder, with what it logged and reported, for
// the synchroniser's tests; on the private cluster when given an account.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/main_queue.h"
#include "sync/synchroniser/document_sync.h"
#include "tests/platform/platform_test_util.h"
#include "tests/sync/cloud/cloud_test_util.h"

namespace synctest {

inline constexpr const char* kContainer = "cloud.test.docs";

inline vsync::SyncCloud cloudFor(test::CloudCluster& cluster, const std::string& role, const std::string& password) {
  vsync::SyncCloud c;
  c.containerIdentifier = kContainer;
  c.settings = cluster.settingsFor(role);
  c.password = password;
  return c;
}

// Turns the main queue a number of rounds (moving its clock).
inline void turns(int rounds, double advanceEach = 0.3) {
  auto& q = platform::MainQueue::shared();
  for (int i = 0; i < rounds; ++i) {
    q.advance(advanceEach);
    q.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Turns the main queue (moving its clock) until pred holds or 30 s passed.
template <class Pred>
bool pump(Pred pred, double advanceEach = 0.3) {
  auto& q = platform::MainQueue::shared();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    q.advance(advanceEach);
    q.drain();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A small valid PDF whose text line makes its bytes differ per call.
inline std::string pdfBytes(const std::string& text, std::size_t padTo = 0) {
  std::string content = "BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET";
  if (content.size() < padTo) content += "\n%" + std::string(padTo - content.size(), 'x');
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

class Device {
 public:
  // root holds the synced folder "Quirnel" and the store's folder.
  explicit Device(const std::filesystem::path& root, std::optional<vsync::SyncCloud> cloud = std::nullopt,
                  std::string appKey = "pdf", std::function<void(const std::string&)> onLine = {},
                  bool watchesFolder = false)
      : root_(root), appKey_(std::move(appKey)) {
    std::filesystem::create_directories(docs());
    std::filesystem::create_directories(storeURL().parent_path());
    vsync::QuendrixDocumentSync::Options o;
    o.appKey = appKey_;
    o.storeURL = storeURL();
    o.documentsDirectory = docs();
    o.deviceName = "Test PC";
    o.containerIdentifier = kContainer;
    o.watchesFolder = watchesFolder;
    if (cloud) o.cloud = *cloud;
    o.log = [this, onLine](const std::string& l) {
      {
        std::lock_guard lock(mu_);
        lines_.push_back(l);
      }
      if (onLine) onLine(l);
    };
    sync = vsync::QuendrixDocumentSync::make(o);
    sync->onChange = [this](const vsync::QuendrixDocumentChange& c) {
      std::lock_guard lock(mu_);
      changes_.push_back(c);
    };
    sync->onEvent = [this](const vsync::QuendrixDocumentEvent& e) {
      std::lock_guard lock(mu_);
      events_.push_back(e);
    };
  }
  // Stops the engine and waits until no background work holds it.
  ~Device() {
    if (!sync) return;
    sync->stop();
    sync->setDownloadStarter(nullptr);
    sync->waitUntilIdle();
    std::weak_ptr<vsync::QuendrixDocumentSync> weak = sync;
    // The engine's background work may hold it a little longer, and it logs
    // through this device.
    std::weak_ptr<vsync::QuendrixSyncEngine> engine = sync->engine().shared_from_this();
    sync.reset();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((!weak.expired() || !engine.expired()) && std::chrono::steady_clock::now() < until) {
      platform::MainQueue::shared().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A report delivered while the synchroniser was let go (a background
    // download's, say) was written under mu_: taking it orders that write
    // before the lists are destroyed.
    std::lock_guard lock(mu_);
  }

  std::filesystem::path docs() const { return root_ / "Quirnel"; }
  std::filesystem::path storeURL() const { return root_ / "VXMData" / "QuendrixSync" / "Quirnel.sqlite"; }

  // Runs body on the work queue and waits, then lets the reports arrive.
  template <class F>
  auto onWork(F body) {
    auto f = sync->onWork(std::move(body));
    auto r = f.get();
    sync->waitUntilIdle();
    return r;
  }
  void onWorkVoid(std::function<void()> body) {
    sync->onWork(std::move(body)).get();
    sync->waitUntilIdle();
  }
  void scan() { onWorkVoid([this] { sync->scanLocalChanges(); }); }
  vsync::QuendrixDocumentStore::DocumentRow row(const vsync::UUID& id) { return *sync->store().row(id); }

  std::string prefix() const { return "\u2601\uFE0F QuendrixSync[" + appKey_ + "]: "; }
  bool logged(const std::string& line) {
    std::lock_guard lock(mu_);
    return std::count(lines_.begin(), lines_.end(), prefix() + line) > 0;
  }
  int loggedCount(const std::string& line) {
    std::lock_guard lock(mu_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), prefix() + line));
  }
  bool loggedStart(const std::string& start) {
    std::lock_guard lock(mu_);
    return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.starts_with(prefix() + start); });
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  std::vector<vsync::QuendrixDocumentChange> changes() {
    std::lock_guard lock(mu_);
    return changes_;
  }
  std::vector<vsync::QuendrixDocumentEvent> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  int changeCount(vsync::QuendrixDocumentChange::Kind kind) {
    std::lock_guard lock(mu_);
    return static_cast<int>(std::count_if(changes_.begin(), changes_.end(), [&](const auto& c) { return c.kind == kind; }));
  }
  int eventCount(vsync::QuendrixDocumentEvent::Kind kind) {
    std::lock_guard lock(mu_);
    return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const auto& e) { return e.kind == kind; }));
  }
  // Forgets what was reported so far (once everything queued was delivered).
  void clearReports() {
    if (sync) sync->waitUntilIdle();
    std::lock_guard lock(mu_);
    changes_.clear();
    events_.clear();
    lines_.clear();
  }

  std::shared_ptr<vsync::QuendrixDocumentSync> sync;

 private:
  std::filesystem::path root_;
  std::string appKey_;
  std::mutex mu_;
  std::vector<std::string> lines_;
  std::vector<vsync::QuendrixDocumentChange> changes_;
  std::vector<vsync::QuendrixDocumentEvent> events_;
};

}  // namespace synctest
