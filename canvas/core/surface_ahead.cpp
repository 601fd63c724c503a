#include "canvas/core/surface_ahead.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/core/global_queue.h"

struct VXMSurfaceAhead::Job {
  enum class State { queued, making, made, claimed };
  std::mutex m;
  std::condition_variable cv;
  int w = 0, h = 0;
  State state = State::queued;
  std::unique_ptr<gfx::Surface> surface;
};

VXMSurfaceAhead::VXMSurfaceAhead(Post post) : post_(std::move(post)) {
  if (!post_)
    post_ = [](std::function<void()> task) {
      platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async(std::move(task));
    };
}

VXMSurfaceAhead::~VXMSurfaceAhead() { drop(); }

void VXMSurfaceAhead::start(int width, int height) {
  if (width < 1 || height < 1) return;
  if (job_ && job_->w == width && job_->h == height) return;
  drop();
  auto job = std::make_shared<Job>();
  job->w = width;
  job->h = height;
  job_ = job;
  post_([job] {
    {
      std::lock_guard<std::mutex> lock(job->m);
      if (job->state != Job::State::queued) return;  // taken or dropped before this ran
      job->state = Job::State::making;
    }
    std::unique_ptr<gfx::Surface> made = gfx::Surface::MakeRaster(job->w, job->h);
    {
      std::lock_guard<std::mutex> lock(job->m);
      job->surface = std::move(made);
      job->state = Job::State::made;
    }
    job->cv.notify_all();
  });
}

std::unique_ptr<gfx::Surface> VXMSurfaceAhead::take(int width, int height) {
  std::shared_ptr<Job> job = std::move(job_);
  job_.reset();
  if (!job) return nullptr;
  std::unique_lock<std::mutex> lock(job->m);
  const bool fits = job->w == width && job->h == height;
  if (job->state == Job::State::queued) {
    // The worker has not started: it never will, and the caller makes its own.
    job->state = Job::State::claimed;
    return nullptr;
  }
  if (!fits) return nullptr;  // one being made is freed by its worker
  job->cv.wait(lock, [&] { return job->state == Job::State::made; });
  return std::move(job->surface);
}

void VXMSurfaceAhead::drop() {
  std::shared_ptr<Job> job = std::move(job_);
  job_.reset();
  if (!job) return;
  std::lock_guard<std::mutex> lock(job->m);
  if (job->state == Job::State::queued) job->state = Job::State::claimed;
  // A made surface goes with the last holder of the job; one being made goes with its worker.
}
