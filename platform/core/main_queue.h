// The main queue: work handed to the main thread from any thread.
//
// In the application a driver (platform/qt/qt_main_queue.h) runs the queue on
// the Qt event loop: each post that makes a turn due asks the driver to wake
// the loop, and the loop drains the queue. In tests and headless modes no
// driver is installed and the queue is a plain task queue that its owner
// drains explicitly with drain().
//
// Delayed posts (post_after) wait on the queue's clock and then join the
// queue like any post. The clock is steady time while a timer driver is
// installed (set_timer; the Qt driver arms a QTimer); without one it is a test
// clock that stands still until advance() moves it, so tests never sleep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

using Task = std::function<void()>;

// The handle of a delayed post. cancel() ends the wait early: the task is
// posted at once and told it was cancelled (a cancelled sleep wakes up; what
// the task then does is its own rule). Once the task was posted, cancel()
// does nothing. Safe from any thread.
class DelayedPost {
 public:
  ~DelayedPost();
  void cancel();
  bool is_cancelled() const;

 private:
  friend class MainQueue;
  struct State;
  explicit DelayedPost(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class MainQueue {
 public:
  // The one main queue of the process, created on first use.
  static MainQueue& shared();

  // True on the process's main thread (the thread that runs main()).
  static bool is_main_thread();

  // Queues task from any thread; it runs in a later turn, never inside post.
  void post(Task task);

  // One turn, on the main thread: runs the tasks queued before the call, in
  // order (a delayed post joins them once it is due). Tasks they post wait for
  // the next turn. A task that throws is logged and the turn goes on. Answers
  // how many tasks ran.
  std::size_t drain();

  // Tasks waiting for a turn.
  std::size_t pending() const;

  // Installs (or with an empty function removes) the driver's wake-up. It is
  // called, under the queue's lock, on the posting thread whenever a turn
  // becomes due (once until the next drain starts), and at once when tasks
  // are already waiting. It must only schedule a drain, never run one.
  void set_wakeup(std::function<void()> wake);

  // ---- delayed posts ----------------------------------------------------------
  // Queues task to be posted once `seconds` have passed on the queue's clock
  // (at once for a delay that is not above 0 or not finite); it receives
  // whether the wait was cancelled. From any thread.
  std::shared_ptr<DelayedPost> post_after(double seconds, std::function<void(bool cancelled)> task);

  // Seconds on the queue's clock.
  double clock() const;
  // Test clock only (no timer driver): moves the clock forward and posts every
  // delayed task now due, earliest first (equal times in the order posted).
  void advance(double seconds);
  // Delayed tasks still waiting.
  std::size_t delayed_pending() const;

  // Installs (or with an empty function removes) the timer driver: arm(s) is
  // called, on the posting thread and outside the queue's lock, to ask for one
  // call of post_due() about s seconds later. While one is installed the clock
  // is steady time.
  void set_timer(std::function<void(double seconds)> arm);
  // Posts every delayed task that is due on the clock (the driver's timer).
  void post_due();

 private:
  friend class DelayedPost;
  MainQueue() = default;
  void post_locked(Task task);
  void post_due_locked();

  mutable std::mutex mu_;
  std::deque<Task> tasks_;
  std::function<void()> wake_;
  bool wake_pending_ = false;

  // Times are whole nanoseconds, so steps of the test clock add up exactly.
  int64_t now_ns_locked() const;
  std::function<void(double)> arm_;
  int64_t test_clock_ns_ = 0;
  uint64_t delayed_seq_ = 0;
  std::map<std::pair<int64_t, uint64_t>, std::shared_ptr<DelayedPost::State>> delayed_;
};

}  // namespace platform
