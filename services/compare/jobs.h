// Background work of the comparison and the rendering test: a job is a serial
// queue of its own, an engine the job's first task opens (and keeps; a failed
// opening is tried again by the next task) and a cancelled flag set on the
// main thread and read by the work between pages. A call already running is
// never interrupted. Tasks keep their job alive, so a job dropped by its
// window ends on its own thread once its last task has run.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/serial_queue.h"

// An opening failure: its error domain, code and message.
struct VXMEngineError {
  std::string domain;
  long code = 0;
  std::string description;
};

template <class Runner>
class VXMEngineJob : public std::enable_shared_from_this<VXMEngineJob<Runner>> {
 public:
  using Opener = std::function<std::unique_ptr<Runner>(VXMEngineError* error)>;
  // The engine, or null with the opening error's message.
  using Body = std::function<void(Runner* runner, const std::string& error)>;

  static std::shared_ptr<VXMEngineJob> make(std::string label, Opener opener) {
    return std::shared_ptr<VXMEngineJob>(new VXMEngineJob(std::move(label), std::move(opener)));
  }

  // Queues the body behind the job's earlier tasks.
  void run(Body body) {
    std::shared_ptr<VXMEngineJob> self = this->shared_from_this();
    queue_.async([self, body = std::move(body)] {
      std::string error;
      if (!self->runner_) {
        VXMEngineError failure;
        self->runner_ = self->opener_(&failure);
        if (!self->runner_) error = failure.description;
      }
      body(self->runner_.get(), error);
    });
  }
  void cancel() {
    std::lock_guard<std::mutex> hold(mutex_);
    cancelled_ = true;
  }
  bool isCancelled() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return cancelled_;
  }
  const std::string& label() const { return queue_.label(); }
  // Blocks until the tasks queued so far have run (tests; never from the job's own tasks).
  void waitIdle() { queue_.wait_idle(); }

 private:
  VXMEngineJob(std::string label, Opener opener) : queue_(std::move(label)), opener_(std::move(opener)) {}

  platform::SerialQueue queue_;
  Opener opener_;
  std::unique_ptr<Runner> runner_;  // on the queue only
  mutable std::mutex mutex_;
  bool cancelled_ = false;
};
