// Runs the main queue (platform/core/main_queue.h) on the Qt event loop.
#pragma once

namespace platform {

// While one exists, every post to the main queue schedules a drain on the
// thread of the QCoreApplication, which must exist first and outlive it.
// Tasks waiting when it is made run at the loop's next turn. Delayed posts
// wait on steady time, each wait a single-shot QTimer on that thread.
class QtMainQueueDriver {
 public:
  QtMainQueueDriver();
  ~QtMainQueueDriver();
  QtMainQueueDriver(const QtMainQueueDriver&) = delete;
  QtMainQueueDriver& operator=(const QtMainQueueDriver&) = delete;
};

}  // namespace platform
