// What the feedback tests share: the application's folders in a fresh
// temporary folder (before the standard defaults open), a memory key store,
// a clean slate of the feedback settings, and the main queue pumped until a
// condition holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/feedback/feedback_backend.h"
#include "platform/core/main_queue.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/settings/isolated_folders.h"

// Runs the main queue until done() holds or seconds passed; answers done().
inline bool pumpUntil(const std::function<bool()>& done, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (platform::MainQueue::shared().drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the main queue until the server has seen n requests of path.
template <typename Server>
bool arrived(Server& server, const std::string& path, std::size_t n, double seconds = 10) {
  return pumpUntil([&] { return server.count(path) >= n; }, seconds);
}

// Runs the main queue for a while (to see that nothing more happens).
inline void pumpFor(double seconds) {
  pumpUntil([] { return false; }, seconds);
}

struct FeedbackTest : ::testing::Test {
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();

  void SetUp() override {
    vxmSetFeedbackKeyStore(keys.get());
    for (const char* key : {"VXMFeedbackEndpoint", "VXMFeedbackIngestKey", "VXMSendDiagnosticLogs", "VXMDeviceId",
                            "VXMFeedbackDeviceID"})
      defaults().remove(key);
  }
  void TearDown() override {
    pumpFor(0.05);
    vxmSetFeedbackKeyStore(nullptr);
  }
  static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
  void useBackend(const std::string& endpoint, const std::string& key = "ingest-key-1") {
    defaults().set_string("VXMFeedbackEndpoint", endpoint);
    keys->set(kFeedbackKeyService, kFeedbackKeyAccount, "test", key);
  }
};
