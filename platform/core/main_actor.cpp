/*
 * Prints and aborts for a broken main-thread assumption, and pairs a posted body with a handle
 * that tells when it has run.
 */
#include "platform/core/main_actor.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void mainActorIsolationBroken(const char* file, int line) {
  std::fprintf(stderr, "Fatal error: main-thread assumption broken: called off the main thread at %s:%d\n",
               file ? file : "?", line);
  std::fflush(stderr);
  std::abort();
}

std::shared_ptr<MainActorTask> startMainActorTaskNamed(std::optional<std::string> name,
                                                      std::optional<MainActorTaskPriority> /*priority*/,
                                                      std::function<void()> body) {
  auto task = std::make_shared<MainActorTask>(std::move(name));
  MainQueue::shared().post([task, body = std::move(body)] {
    if (body) body();
    // Skipped when the body throws, so finished() then stays false. The release pairs with the
    // acquire in finished(): a thread that reads true also sees what the body wrote.
    task->finished_.store(true, std::memory_order_release);
  });
  return task;
}

}  // namespace platform
