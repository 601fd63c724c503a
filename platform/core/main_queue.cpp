#include "platform/core/main_queue.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "platform/core/unified_log.h"

namespace platform {

MainQueue& MainQueue::shared() {
  static MainQueue* queue = new MainQueue;  // never destroyed: posts may come while the process ends
  return *queue;
}

bool MainQueue::is_main_thread() { return ::gettid() == ::getpid(); }

void MainQueue::post(Task task) {
  std::lock_guard lock(mu_);
  post_locked(std::move(task));
}

void MainQueue::post_locked(Task task) {
  tasks_.push_back(std::move(task));
  if (!wake_pending_ && wake_) {
    wake_pending_ = true;
    wake_();
  }
}

std::size_t MainQueue::drain() {
  std::deque<Task> turn;
  {
    std::lock_guard lock(mu_);
    turn.swap(tasks_);
    wake_pending_ = false;
  }
  for (Task& task : turn) {
    try {
      task();
    } catch (const std::exception& e) {
      UnifiedLog::shared().write(LogType::error, std::string("main queue: a task threw: ") + e.what());
    } catch (...) {
      UnifiedLog::shared().write(LogType::error, "main queue: a task threw");
    }
  }
  return turn.size();
}

std::size_t MainQueue::pending() const {
  std::lock_guard lock(mu_);
  return tasks_.size();
}

void MainQueue::set_wakeup(std::function<void()> wake) {
  std::lock_guard lock(mu_);
  wake_ = std::move(wake);
  wake_pending_ = false;
  if (wake_ && !tasks_.empty()) {
    wake_pending_ = true;
    wake_();
  }
}

// ---- delayed posts ---------------------------------------------------------------

struct DelayedPost::State {
  MainQueue* queue = nullptr;
  std::function<void(bool)> task;
  std::pair<int64_t, uint64_t> key;
  bool posted = false;     // guarded by the queue's lock
  bool cancelled = false;  // guarded by the queue's lock
};

void DelayedPost::cancel() {
  MainQueue& q = *state_->queue;
  std::lock_guard lock(q.mu_);
  if (state_->posted) return;
  state_->posted = true;
  state_->cancelled = true;
  q.delayed_.erase(state_->key);
  std::function<void(bool)> task = std::move(state_->task);
  q.post_locked([task = std::move(task)] { task(true); });
}

// The handle lets go of its state under the queue's lock, where the queue
// lets go of its own share: whichever of them frees the state, on whatever
// thread, does so after the other's last use of it through the lock, which
// every checker of threads sees (the share count's atomics alone are not seen
// in code built without its instrumentation). The state's task is moved out
// once it is posted or cancelled, so nothing but the state itself goes here.
DelayedPost::~DelayedPost() {
  MainQueue& q = *state_->queue;
  std::lock_guard lock(q.mu_);
  state_.reset();
}

bool DelayedPost::is_cancelled() const {
  std::lock_guard lock(state_->queue->mu_);
  return state_->cancelled;
}

namespace {

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Seconds as whole nanoseconds (at least 0, at most about 290 years).
int64_t to_ns(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return seconds >= 9e9 ? int64_t(9e18) : int64_t(std::llround(seconds * 1e9));
}

}  // namespace

int64_t MainQueue::now_ns_locked() const { return arm_ ? steady_ns() : test_clock_ns_; }

double MainQueue::clock() const {
  std::lock_guard lock(mu_);
  return double(now_ns_locked()) / 1e9;
}

std::shared_ptr<DelayedPost> MainQueue::post_after(double seconds, std::function<void(bool cancelled)> task) {
  auto state = std::make_shared<DelayedPost::State>();
  state->queue = this;
  state->task = std::move(task);
  std::shared_ptr<DelayedPost> handle(new DelayedPost(state));
  const int64_t delay = to_ns(seconds);
  std::function<void(double)> arm;
  {
    std::lock_guard lock(mu_);
    state->key = {now_ns_locked() + delay, ++delayed_seq_};
    delayed_.emplace(state->key, state);
    if (delay == 0) post_due_locked();
    arm = arm_;
  }
  if (arm && delay > 0) arm(double(delay) / 1e9);
  return handle;
}

void MainQueue::post_due_locked() {
  const int64_t now = now_ns_locked();
  while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
    std::shared_ptr<DelayedPost::State> state = delayed_.begin()->second;
    delayed_.erase(delayed_.begin());
    state->posted = true;
    std::function<void(bool)> task = std::move(state->task);
    post_locked([task = std::move(task)] { task(false); });
  }
}

void MainQueue::post_due() {
  std::function<void(double)> arm;
  double next = 0;
  {
    std::lock_guard lock(mu_);
    post_due_locked();
    // A timer that fired early leaves its task waiting: ask for another.
    if (arm_ && !delayed_.empty()) {
      arm = arm_;
      next = std::max(0.001, double(delayed_.begin()->first.first - steady_ns()) / 1e9);
    }
  }
  if (arm) arm(next);
}

void MainQueue::advance(double seconds) {
  std::lock_guard lock(mu_);
  if (arm_) return;
  test_clock_ns_ += to_ns(seconds);
  post_due_locked();
}

std::size_t MainQueue::delayed_pending() const {
  std::lock_guard lock(mu_);
  return delayed_.size();
}

void MainQueue::set_timer(std::function<void(double seconds)> arm) {
  std::vector<double> rearm;
  std::function<void(double)> armed;
  {
    std::lock_guard lock(mu_);
    // Waiting tasks keep their remaining time on the new clock.
    const int64_t before = now_ns_locked();
    arm_ = std::move(arm);
    const int64_t after = now_ns_locked();
    std::map<std::pair<int64_t, uint64_t>, std::shared_ptr<DelayedPost::State>> moved;
    for (auto& [key, state] : delayed_) {
      const int64_t remaining = std::max<int64_t>(0, key.first - before);
      state->key = {after + remaining, key.second};
      moved.emplace(state->key, state);
      rearm.push_back(double(remaining) / 1e9);
    }
    delayed_.swap(moved);
    post_due_locked();
    armed = arm_;
  }
  if (!armed) return;
  for (double s : rearm)
    if (s > 0) armed(s);
}

}  // namespace platform
