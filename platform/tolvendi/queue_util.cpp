/*
 * Runs a callable immediately on the main thread, or moves it to the main queue from elsewhere; an
 * empty one is dropped.
 */
#include "platform/tolvendi/queue_util.h"

#include "platform/core/main_queue.h"

namespace tolvendi {

void TLQueueUtil::tl_mt(std::function<void()> block) {
  if (!block) return;
  if (platform::MainQueue::is_main_thread()) {
    block();
    return;
  }
  platform::MainQueue::shared().post(std::move(block));
}

}  // namespace tolvendi
