// Background work of the comparison and the rendering test: a job is a serial
// queue of its own, an engine the job's first task opens (and keeps; a failed
// opening is tried again by the next task) and a cancelled flag set on the
// main thread and read by the work between pages. A call already running is
// never interrupted. Tasks keep their job alive, so a job dropped by its
// window ends on its own thread once its last task has run. Before the
// process exits, vxmCancelAndWaitForEngineJobs() cancels the jobs still alive
// and waits for their tasks, so that no job thread tears its engine down while
// the process's statics are being destroyed; the first job registers it with
// platform::finish_before_exit(), so a program that calls that gets it too.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/serial_queue.h"

// Every live job, for the exit: each entry cancels or waits for its job.
struct VXMEngineJobEntry {
  std::weak_ptr<void> job;
  void (*cancel)(void* job) = nullptr;
  void (*waitIdle)(void* job) = nullptr;
};
void vxmRegisterEngineJob(VXMEngineJobEntry entry);
// Cancels every live job, waits until the tasks queued on each have run, and
// drops the references it took on the calling thread: a job whose owner has
// already let it go ends here, not on its own thread. Call it on the main
// thread once the event loop has returned; never from a job's task.
void vxmCancelAndWaitForEngineJobs();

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
    std::shared_ptr<VXMEngineJob> job(new VXMEngineJob(std::move(label), std::move(opener)));
    vxmRegisterEngineJob({job, [](void* j) { static_cast<VXMEngineJob*>(j)->cancel(); },
                          [](void* j) { static_cast<VXMEngineJob*>(j)->waitIdle(); }});
    return job;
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
