// The feedback outbox: every report waits on disk, in its own file of the
// outbox folder, until the backend accepts it or refuses it for good. Passes
// send the files one at a time, oldest first, while the network is
// reachable; a failure that may pass ends the pass and a retry follows after
// 15, 30, 60, 120, then 300 s. Each outcome goes to the report's first-outcome
// handler (once) and to every observer.
//
// Main thread only; file work runs on the serial queue
// "vexmira.feedback.outbox.io", replies and retry timers come back through
// the main queue (whose test clock tests advance).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/feedback/feedback_requests.h"
#include "platform/core/serial_queue.h"

namespace platform {
class DelayedPost;
}

inline constexpr const char* kFeedbackNotConfigured = "Feedback backend not configured";
inline constexpr const char* kFeedbackNotSaved = "could not be saved to disk \u2014 will try to send now";
inline constexpr const char* kFeedbackOffline =
    "you\u2019re offline \u2014 it will be sent automatically when you\u2019re back online";

// One outcome as observers see it: state "queued", "failed" or "delivered";
// reason for the first two.
struct VXMFeedbackQueueUpdate {
  double id = 0;
  std::string state;
  std::optional<std::string> reason;
};

class VXMFeedbackQueue {
 public:
  // The application's outbox over "$XDG_DATA_HOME/vxm/feedback-outbox".
  static VXMFeedbackQueue& shared();
  // An outbox over folder (none: writing fails, listing finds nothing).
  explicit VXMFeedbackQueue(std::optional<std::filesystem::path> folder);
  ~VXMFeedbackQueue();
  VXMFeedbackQueue(const VXMFeedbackQueue&) = delete;
  VXMFeedbackQueue& operator=(const VXMFeedbackQueue&) = delete;

  // The application's folder: "feedback-outbox" in the data folder.
  static std::optional<std::filesystem::path> defaultFolder();
  // The folder, made (0700) when missing; none when there is no folder.
  std::optional<std::filesystem::path> folder() const;

  // Once: follows the network's reachability, counts the files and starts a
  // pass. Later calls do nothing.
  void start();
  // start() with the reachability monitor (which loads the network
  // plugins) left for startMonitorNow(), or for the first enqueue.
  void startLeavingMonitor();
  // Once: follows the network's reachability.
  void startMonitorNow();
  bool started() const { return started_; }
  bool monitorStarted() const { return monitor_started_; }
  // Stores the report (file "<enqueue ms, 15 digits>-<id>-<8 hex>.json",
  // mode 0600) and starts a pass; with no backend address set nothing is
  // stored and the outcome is failedPermanent "Feedback backend not configured".
  void enqueue(nlohmann::json payload, std::function<void(const VXMFeedbackDelivery&)> onFirstOutcome, double id);
  // Starts a pass, or asks for one more after the running one.
  void flush();
  // The network's reachability changed (any thread).
  void pathChanged(bool reachable);

  int pendingCount() const { return pending_count_; }
  bool isOnline() const { return online_; }
  bool flushing() const { return flushing_; }
  int backoffStep() const { return backoff_step_; }
  bool retryPending() const { return retry_ != nullptr; }
  static constexpr double backoffSchedule[5] = {15, 30, 60, 120, 300};

  // Told on the main thread of every outcome, and of every new count.
  int observe(std::function<void(const VXMFeedbackQueueUpdate&)> observer);
  int observeCount(std::function<void(int)> observer);
  void unobserve(int token);

  // Tests: blocks until the file work queued so far has run.
  void waitForFiles() { io_.wait_idle(); }
  // The report files of a folder (extension exactly "json"), by name.
  static std::vector<std::filesystem::path> reportFiles(const std::optional<std::filesystem::path>& folder);

 private:
  struct Alive {};
  void refreshCount(std::function<void()> then = {});
  void sendFile(std::shared_ptr<std::vector<std::filesystem::path>> files, std::size_t index);
  void handleOutcome(std::shared_ptr<std::vector<std::filesystem::path>> files, std::size_t index, double id,
                     const VXMFeedbackDelivery& outcome);
  void endPass();
  void scheduleRetry();
  void publish(double id, const VXMFeedbackDelivery& outcome);
  void startMonitor();

  std::optional<std::filesystem::path> folder_;
  int pending_count_ = 0;
  platform::SerialQueue io_{"vexmira.feedback.outbox.io"};
  bool online_ = true;
  bool started_ = false;
  bool monitor_started_ = false;
  bool flushing_ = false;
  bool needs_another_pass_ = false;
  int backoff_step_ = 0;
  std::shared_ptr<platform::DelayedPost> retry_;
  std::map<double, std::function<void(const VXMFeedbackDelivery&)>> first_outcome_;
  std::vector<std::pair<int, std::function<void(const VXMFeedbackQueueUpdate&)>>> observers_;
  std::vector<std::pair<int, std::function<void(int)>>> count_observers_;
  int next_token_ = 0;
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
};
