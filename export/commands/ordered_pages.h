// Page exports draw and encode several pages at once and write them in order:
// pages are independent, and a file's bytes do not depend on the thread that
// made them.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vxm_export {

// How many pages an export makes at once: up to kOrderedPageThreads, fewer
// when that many pages of `largestPageBytes` each would pass
// kOrderedPageMemory together; at least one.
inline constexpr int kOrderedPageThreads = 4;
inline constexpr uint64_t kOrderedPageMemory = uint64_t(512) << 20;
int orderedPageThreads(uint64_t largestPageBytes);

// Makes items 0 to count - 1 on up to `threads` threads (one: all on the
// calling thread) and hands each to `take` on the calling thread, in order,
// once it and every item before it are made; at most `threads` items are
// made ahead of the one taken. After `take` answers false or throws, no later
// item is handed on (those being made finish and are dropped) and what it
// threw is thrown again once the threads have ended. `make` runs on several
// threads at once and must not throw.
template <class Item, class Make, class Take>
void makePagesInOrder(size_t count, int threads, const Make& make, const Take& take) {
  threads = int(std::min<size_t>(size_t(std::max(threads, 1)), count));
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i)
      if (!take(i, make(i))) return;
    return;
  }
  struct Slot {
    bool made = false;
    std::optional<Item> item;
  };
  std::vector<Slot> slots(count);
  std::mutex mutex;
  std::condition_variable changed;
  size_t claimed = 0, taken = 0;
  bool stop = false;
  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      // No more than `threads` items ahead of the one the caller waits for.
      changed.wait(lock, [&] { return stop || claimed == count || claimed < taken + size_t(threads); });
      if (stop || claimed == count) return;
      const size_t i = claimed++;
      lock.unlock();
      Item item = make(i);
      lock.lock();
      slots[i].item.emplace(std::move(item));
      slots[i].made = true;
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(size_t(threads));
  for (int t = 0; t < threads; ++t) workers.emplace_back(work);
  std::exception_ptr thrown;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (taken < count) {
      changed.wait(lock, [&] { return slots[taken].made; });
      Item item = std::move(*slots[taken].item);
      slots[taken].item.reset();
      const size_t i = taken;
      lock.unlock();
      bool more = false;
      try {
        more = take(i, std::move(item));
      } catch (...) {
        thrown = std::current_exception();
      }
      lock.lock();
      ++taken;
      if (!more) break;
      changed.notify_all();
    }
    stop = true;
    changed.notify_all();
  }
  for (std::thread& worker : workers) worker.join();
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace vxm_export
