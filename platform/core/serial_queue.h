// A serial queue: tasks run one at a time, first in first out, on a thread of
// its own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/main_queue.h"

namespace platform {

class SerialQueue {
 public:
  // label names the thread (its first 15 bytes) and the queue in log lines.
  explicit SerialQueue(std::string label);
  // Runs every task queued so far, then ends the thread. Destroying the queue
  // from one of its own tasks does not wait: the thread finishes the queue on
  // its own and ends.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Queues task from any thread and returns at once. A task that throws is
  // logged; the queue goes on.
  void async(Task task);

  // Blocks until every task queued before the call has run. Must not be
  // called from the queue's own tasks.
  void wait_idle();

  const std::string& label() const;

 private:
  struct State;
  static void run(const std::shared_ptr<State>& s);
  std::shared_ptr<State> state_;
};

// Background work that must end before the process's statics are destroyed
// (a queue whose tasks read a library's statics). A queue registers how it
// finishes once; main(), or a test program's environment, calls
// finish_before_exit() after its event loop ended, on the main thread. Each
// registered finish runs once, newest first; later calls do nothing more.
void register_finish_before_exit(std::function<void()> finish);
void finish_before_exit();

}  // namespace platform
