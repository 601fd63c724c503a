// Global queues: work that may run on any of a few shared background threads,
// in no particular order, one queue per quality of service. They stand where
// the design hands work to a concurrent system queue ("a global queue of
// utility quality of service") rather than to a serial queue of its own.
#pragma once

#include <cstddef>

#include "platform/core/main_queue.h"

namespace platform {

enum class QualityOfService { userInitiated, standard, utility };

class GlobalQueue {
 public:
  // The queue of a quality of service, created on first use and never
  // destroyed (tasks may still be posted while the process ends).
  static GlobalQueue& shared(QualityOfService qos);

  // Queues task from any thread and returns at once; it runs on one of the
  // queue's threads (at most kMaxThreads, started as work arrives). A task
  // that throws is logged; the queue goes on. Tasks still waiting when
  // finish_before_exit() runs (or the process exits) do not run; those running
  // then finish before it returns (within 2 s).
  void async(Task task);

  static constexpr std::size_t kMaxThreads = 4;

  GlobalQueue(const GlobalQueue&) = delete;
  GlobalQueue& operator=(const GlobalQueue&) = delete;

 private:
  explicit GlobalQueue(const char* label);

 public:
  struct State;

 private:
  State* state_;  // never freed, like the queue
};

}  // namespace platform
