// The exit's wait for the comparison jobs: a job its window already dropped
// must end on the thread that waits, not on its own thread after the wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/core/serial_queue.h"
#include "services/compare/jobs.h"

namespace {

struct JobsExitProbe {
  explicit JobsExitProbe(std::atomic<std::thread::id>* ended) : endedOn(ended) {}
  JobsExitProbe(const JobsExitProbe&) = delete;
  std::atomic<std::thread::id>* endedOn;
  ~JobsExitProbe() { endedOn->store(std::this_thread::get_id()); }
};
using JobsExitJob = VXMEngineJob<JobsExitProbe>;

// A task that runs until its job is cancelled (at most 120 s), counting in
// `cancelled` the tasks that ended because they saw the cancel.
void jobsExitRunUntilCancelled(const std::shared_ptr<JobsExitJob>& job, std::atomic<bool>* started,
                               std::atomic<int>* cancelled) {
  std::weak_ptr<JobsExitJob> weak = job;
  job->run([weak, started, cancelled](JobsExitProbe*, const std::string&) {
    started->store(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until) {
      std::shared_ptr<JobsExitJob> self = weak.lock();
      if (!self || self->isCancelled()) {
        ++*cancelled;
        return;
      }
      self.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
}

void jobsExitWaitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 30000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

TEST(EngineJobsAtExit, CancelsLiveJobsAndEndsDroppedOnesOnTheWaitingThread) {
  std::atomic<std::thread::id> droppedEndedOn{}, keptEndedOn{};
  std::atomic<bool> droppedStarted{false}, keptStarted{false};

  auto dropped = JobsExitJob::make("test.jobs.dropped", [&](VXMEngineError*) {
    return std::make_unique<JobsExitProbe>(&droppedEndedOn);
  });
  auto kept = JobsExitJob::make("test.jobs.kept", [&](VXMEngineError*) {
    return std::make_unique<JobsExitProbe>(&keptEndedOn);
  });
  std::atomic<int> cancelled{0};
  jobsExitRunUntilCancelled(dropped, &droppedStarted, &cancelled);
  jobsExitRunUntilCancelled(kept, &keptStarted, &cancelled);
  jobsExitWaitFor(droppedStarted);
  jobsExitWaitFor(keptStarted);
  ASSERT_TRUE(droppedStarted.load() && keptStarted.load());
  dropped.reset();  // as a closed window does: the running task holds the job now

  vxmCancelAndWaitForEngineJobs();
  // Both tasks were cancelled, not run out to their end.
  EXPECT_EQ(cancelled.load(), 2);

  // The dropped job (and its engine) ended inside the call, on this thread.
  EXPECT_EQ(droppedEndedOn.load(), std::this_thread::get_id());
  // The kept one is cancelled and idle, and still alive for its owner.
  EXPECT_TRUE(kept->isCancelled());
  EXPECT_EQ(keptEndedOn.load(), std::thread::id());
  kept.reset();
  EXPECT_EQ(keptEndedOn.load(), std::this_thread::get_id());
}

TEST(EngineJobsAtExit, NothingAliveIsNothingToWaitFor) {
  vxmCancelAndWaitForEngineJobs();
  std::atomic<std::thread::id> endedOn{};
  {
    auto job = JobsExitJob::make("test.jobs.idle", [&](VXMEngineError*) {
      return std::make_unique<JobsExitProbe>(&endedOn);
    });
  }
  vxmCancelAndWaitForEngineJobs();  // an expired entry is skipped
  EXPECT_EQ(endedOn.load(), std::thread::id());  // never opened: no engine was made
}

// A program ends its background work with finish_before_exit() (the test
// programs' environments do, not only the application's main): a job still
// running then is cancelled and ends inside that call. In a child process, as
// the call ends the program's other background queues too.
TEST(EngineJobsAtExit, FinishBeforeExitEndsThem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<std::thread::id> endedOn{};
        std::atomic<bool> started{false};
        auto job = JobsExitJob::make("test.jobs.finish", [&](VXMEngineError*) {
          return std::make_unique<JobsExitProbe>(&endedOn);
        });
        std::atomic<int> cancelled{0};
        jobsExitRunUntilCancelled(job, &started, &cancelled);
        jobsExitWaitFor(started);
        job.reset();
        platform::finish_before_exit();
        std::_Exit(started && cancelled == 1 && endedOn.load() == std::this_thread::get_id() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}
