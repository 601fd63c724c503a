// The main queue: work handed to the main thread from any thread.
//
// In the application a driver (platform/qt/qt_main_queue.h) runs the queue on
// the Qt event loop: each post that makes a turn due asks the driver to wake
// the loop, and the loop drains the queue. In tests and headless modes no
// driver is installed and the queue is a plain task queue that its owner
// drains explicitly with drain().
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

using Task = std::function<void()>;

class MainQueue {
 public:
  // The one main queue of the process, created on first use.
  static MainQueue& shared();

  // True on the process's main thread (the thread that runs main()).
  static bool is_main_thread();

  // Queues task from any thread; it runs in a later turn, never inside post.
  void post(Task task);

  // Queues task to run in the first turn that starts once `delay` has passed
  // (from any thread). With a driver installed the driver's timer starts that
  // turn; without one, the owner's next drain() after the delay runs it.
  void post_after(std::chrono::nanoseconds delay, Task task);

  // One turn, on the main thread: runs the tasks queued before the call and
  // the delayed tasks that are due, in order. Tasks they post wait for the
  // next turn. A task that throws is logged and the turn goes on. Answers how
  // many tasks ran.
  std::size_t drain();

  // Tasks waiting for a turn.
  std::size_t pending() const;

  // Installs (or with an empty function removes) the driver's wake-up. It is
  // called, under the queue's lock, on the posting thread whenever a turn
  // becomes due (once until the next drain starts), and at once when tasks
  // are already waiting. It must only schedule a drain, never run one.
  void set_wakeup(std::function<void()> wake);
  // Installs (or removes) the driver's timer: called, under the queue's lock,
  // with a delay after which it must schedule a drain.
  void set_timer(std::function<void(std::chrono::nanoseconds)> timer);
  // Delayed tasks not yet due.
  std::size_t delayed() const;

 private:
  MainQueue() = default;

  mutable std::mutex mu_;
  std::deque<Task> tasks_;
  struct Delayed {
    std::chrono::steady_clock::time_point due;
    Task task;
  };
  std::deque<Delayed> delayed_;
  std::function<void()> wake_;
  std::function<void(std::chrono::nanoseconds)> timer_;
  bool wake_pending_ = false;
};

}  // namespace platform
