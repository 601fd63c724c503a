// Handing work to the main thread.
#pragma once

#include <functional>

namespace tolvendi {

struct TLQueueUtil {
  // On the main thread, runs block before returning; elsewhere posts it to
  // the main queue and returns at once. Never blocks, never waits for block.
  static void tl_mt(std::function<void()> block);
};

}  // namespace tolvendi
