#include "platform/core/main_queue.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <string>

#include "platform/core/unified_log.h"

namespace platform {

MainQueue& MainQueue::shared() {
  static MainQueue* queue = new MainQueue;  // never destroyed: posts may come while the process ends
  return *queue;
}

bool MainQueue::is_main_thread() { return ::gettid() == ::getpid(); }

void MainQueue::post(Task task) {
  std::lock_guard lock(mu_);
  tasks_.push_back(std::move(task));
  if (!wake_pending_ && wake_) {
    wake_pending_ = true;
    wake_();
  }
}

void MainQueue::post_after(std::chrono::nanoseconds delay, Task task) {
  std::lock_guard lock(mu_);
  delayed_.push_back({std::chrono::steady_clock::now() + delay, std::move(task)});
  if (timer_) timer_(delay);
}

std::size_t MainQueue::drain() {
  std::deque<Task> turn;
  {
    std::lock_guard lock(mu_);
    turn.swap(tasks_);
    wake_pending_ = false;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = delayed_.begin(); it != delayed_.end();) {
      if (it->due <= now) {
        turn.push_back(std::move(it->task));
        it = delayed_.erase(it);
      } else {
        ++it;
      }
    }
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

std::size_t MainQueue::delayed() const {
  std::lock_guard lock(mu_);
  return delayed_.size();
}

void MainQueue::set_timer(std::function<void(std::chrono::nanoseconds)> timer) {
  std::lock_guard lock(mu_);
  timer_ = std::move(timer);
  if (timer_) {
    const auto now = std::chrono::steady_clock::now();
    for (const Delayed& d : delayed_) timer_(std::max(d.due - now, std::chrono::steady_clock::duration::zero()));
  }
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

}  // namespace platform
