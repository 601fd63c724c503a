// The main actor: the serial executor of the process's main thread, where the
// user interface and the engines' work run. Two thin helpers over the main
// queue (main_queue.h):
//
// - mainActorAssumeIsolated runs a body at once on the calling thread, which
//   must already be the main thread: called anywhere else it stops the
//   program with a message naming the caller's file and line (a programming
//   error no caller recovers from). It serves every result type, and an
//   exception of the body passes through unchanged.
// - startMainActorTaskNamed posts a body to the main thread from any thread
//   and returns at once; the body runs in a later turn of the main queue.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/main_queue.h"

namespace platform {

// Writes the broken assumption with the caller's file and line to standard
// error and aborts.
[[noreturn]] void mainActorIsolationBroken(const char* file, int line);

template <class Body>
decltype(auto) mainActorAssumeIsolated(Body&& body, const char* file = __builtin_FILE(),
                                       int line = __builtin_LINE()) {
  if (!MainQueue::is_main_thread()) mainActorIsolationBroken(file, line);
  return std::forward<Body>(body)();
}

// A task's priority; only a label here (the main queue has one order).
enum class MainActorTaskPriority { background, utility, standard, userInitiated };

// A posted task: its name (for diagnostics) and whether it has run.
class MainActorTask {
 public:
  explicit MainActorTask(std::optional<std::string> name) : name_(std::move(name)) {}
  const std::optional<std::string>& name() const { return name_; }
  bool finished() const { return finished_.load(std::memory_order_acquire); }

 private:
  friend std::shared_ptr<MainActorTask> startMainActorTaskNamed(std::optional<std::string>,
                                                               std::optional<MainActorTaskPriority>,
                                                               std::function<void()>);
  std::optional<std::string> name_;
  std::atomic<bool> finished_{false};
};

// Posts the body to the main queue, from any thread; no priority is the
// default one. The caller does not wait.
std::shared_ptr<MainActorTask> startMainActorTaskNamed(std::optional<std::string> name,
                                                      std::optional<MainActorTaskPriority> priority,
                                                      std::function<void()> body);

}  // namespace platform
