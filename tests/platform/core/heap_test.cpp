#include <gtest/gtest.h>

#include <gnu/libc-version.h>
#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/heap.h"
#include "platform/core/main_queue.h"

#ifndef VXM_EXPECTED_ALLOCATOR
#error "the build names the allocator this program should have (tests/CMakeLists.txt)"
#endif

#if __has_include(<mimalloc.h>)
#include <mimalloc.h>
#define HEAP_TEST_MIMALLOC_OPTIONS 1
#endif

// Resolves only where mimalloc is linked (as in platform/core/heap.cpp).
extern "C" __attribute__((weak)) bool mi_is_in_heap_region(const void* p) noexcept;
#ifdef HEAP_TEST_MIMALLOC_OPTIONS
extern "C" __attribute__((weak)) bool mi_option_is_enabled(mi_option_t option);
extern "C" __attribute__((weak)) long mi_option_get(mi_option_t option);
#endif

namespace platform {
namespace {

// Blocks from each road into the heap: malloc, operator new, a container's
// buffer, libc's own allocation (strdup), another thread's, and the 2 MiB
// aligned blocks the scene's tables take.
TEST(Heap, TheBuildsAllocatorServesEveryKindOfAllocation) {
  ASSERT_STREQ(heap_allocator(), VXM_EXPECTED_ALLOCATOR);
  if (std::string(VXM_EXPECTED_ALLOCATOR) == "glibc") {
    const std::string v = gnu_get_libc_version();
    EXPECT_EQ(heap_allocator_version(), std::stoi(v) * 100 + std::stoi(v.substr(v.find('.') + 1)));
    return;
  }
  EXPECT_GE(heap_allocator_version(), 200);
  EXPECT_LT(heap_allocator_version(), 300);
  ASSERT_NE(mi_is_in_heap_region, nullptr);

  void* m = std::malloc(24);
  auto n = std::make_unique<int[]>(1000);
  std::string s(500, 'x');
  char* d = strdup("made inside libc");
  void* other = nullptr;
  std::thread([&] { other = std::malloc(40); }).join();
  constexpr size_t kLarge = size_t(2) << 20;
  void* aligned = std::aligned_alloc(kLarge, 2 * kLarge);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % kLarge, 0u);
  std::memset(aligned, 1, 2 * kLarge);

  const struct {
    const char* what;
    const void* p;
  } blocks[] = {{"malloc", m}, {"new[]", n.get()}, {"string", s.data()}, {"strdup", d},
                {"another thread", other}, {"aligned 2 MiB", aligned}};
  for (const auto& b : blocks) EXPECT_TRUE(mi_is_in_heap_region(b.p)) << b.what;
  std::free(m);
  std::free(d);
  std::free(other);  // freed by another thread than the one that made it
  std::free(aligned);
}

// The settings every program gets at start (platform/allocator/start.cpp):
// large pages, and freed memory given back a second after it is freed,
// unless the environment says otherwise.
TEST(Heap, MimallocStartsWithLargePages) {
  if (std::string(VXM_EXPECTED_ALLOCATOR) != "mimalloc") GTEST_SKIP() << "glibc serves this build";
#ifdef HEAP_TEST_MIMALLOC_OPTIONS
  ASSERT_NE(mi_option_is_enabled, nullptr);
  ASSERT_NE(mi_option_get, nullptr);
  if (!std::getenv("MIMALLOC_DECOMMIT_DELAY")) {
    EXPECT_EQ(mi_option_get(mi_option_decommit_delay), 1000);
  }
  if (const char* env = std::getenv("MIMALLOC_LARGE_OS_PAGES")) GTEST_SKIP() << "set by the environment: " << env;
  EXPECT_TRUE(mi_option_is_enabled(mi_option_large_os_pages));
#else
  FAIL() << "mimalloc serves this build, but its header is missing";
#endif
}

// The heap figure grows by what is held and falls again once it is freed
// and released, whichever allocator serves (small blocks: glibc counts the
// blocks of its arenas, not those it maps one by one).
TEST(Heap, InUseFollowsWhatIsHeldAndReleaseGivesItBack) {
  heap_release();
  const size_t before = heap_in_use_bytes();
  constexpr size_t kBlocks = 800000, kBlock = 200;  // 160 MB, beyond what an allocator keeps for reuse
  std::vector<char*> held;
  held.reserve(kBlocks);
  for (size_t i = 0; i < kBlocks; ++i) {
    held.push_back(static_cast<char*>(std::malloc(kBlock)));
    held.back()[0] = char(i);
  }
  const size_t holding = heap_in_use_bytes();
  EXPECT_GE(holding, before + kBlocks * kBlock * 9 / 10);
  for (char* p : held) std::free(p);
  std::vector<char*>().swap(held);
  heap_release();
  EXPECT_LT(heap_in_use_bytes(), before + kBlocks * kBlock / 4);
}

// Paging on keeps freed memory going back as it is freed until the pages
// have been still for half a second; then the kept delay is back.
TEST(Heap, PagingGivesBackUntilThePagesAreStill) {
  MainQueue& q = MainQueue::shared();
  const auto turn = [&] {
    while (q.drain() > 0) {
    }
  };
#ifdef HEAP_TEST_MIMALLOC_OPTIONS
  const bool mimalloc = std::string(VXM_EXPECTED_ALLOCATOR) == "mimalloc" && mi_option_get;
  const long kept = mimalloc ? mi_option_get(mi_option_decommit_delay) : 0;
  const auto delay = [&] { return mimalloc ? mi_option_get(mi_option_decommit_delay) : 0; };
  const bool large = mimalloc && mi_option_is_enabled(mi_option_large_os_pages);
  const auto large_now = [&] { return mimalloc && mi_option_is_enabled(mi_option_large_os_pages); };
#else
  const bool large = false;
  const auto large_now = [] { return false; };
  const long kept = 0;
  const auto delay = [] { return 0L; };
#endif
  ASSERT_FALSE(heap_paging_give_back_lasts());
  heap_give_back_while_paging();
  EXPECT_TRUE(heap_paging_give_back_lasts());
  if (kept > 0) {
    EXPECT_EQ(delay(), 0);
    EXPECT_FALSE(large_now()) << "segments mapped while paging can go back";
  }
  // Each page turn within the half second moves its end.
  for (int i = 0; i < 5; ++i) {
    q.advance(kPagingGiveBackSeconds * 0.8);
    turn();
    EXPECT_TRUE(heap_paging_give_back_lasts()) << "turn " << i;
    heap_give_back_while_paging();
  }
  q.advance(kPagingGiveBackSeconds * 0.8);
  turn();
  EXPECT_TRUE(heap_paging_give_back_lasts());
  q.advance(kPagingGiveBackSeconds * 0.3);
  turn();
  EXPECT_FALSE(heap_paging_give_back_lasts());
  EXPECT_EQ(delay(), kept);
  EXPECT_EQ(large_now(), large);
  // A close that overlaps the paging keeps the delay at 0 until it ends too.
  heap_give_back_while_paging();
  heap_give_back_after_close();
  q.advance(kPagingGiveBackSeconds * 1.2);
  turn();
  EXPECT_FALSE(heap_paging_give_back_lasts());
  EXPECT_EQ(delay(), kept);
  EXPECT_EQ(q.delayed_pending(), 0u);
}

// The bytes of the whole pages inside [p, p + n) that are resident.
size_t resident_bytes(const void* p, size_t n) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) / page * page;
  if (to <= from) return 0;
  std::vector<unsigned char> in((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return 0;  // no longer mapped
  size_t pages = 0;
  for (unsigned char c : in) pages += c & 1;
  return pages * page;
}

// A pool thread frees a large buffer and then idles, its other blocks still
// held; the process exits 0 when the buffer's pages left it, 1 when most stay
// resident. Each run is a process of its own (a death test's), so no segment
// an earlier test freed (in large pages, which never go back) serves it.
void free_a_large_buffer_on_an_idling_thread(bool givesBack) {
  constexpr size_t kBytes = size_t(12) << 20;
  std::mutex mutex;
  std::condition_variable changed;
  bool freed = false, looked = false;
  const char* block = nullptr;
  std::thread worker([&] {
    auto held = std::make_unique<std::string>(200, 'h');  // the thread's own state, kept
    {
      std::optional<HeapGiveBack> giveBack;
      if (givesBack) giveBack.emplace();
      char* buffer = static_cast<char*>(std::malloc(kBytes));
      std::memset(buffer, 1, kBytes);
      block = buffer;
      std::free(buffer);
      if (!givesBack) heap_release();
    }
    std::unique_lock lock(mutex);
    freed = true;
    changed.notify_all();
    changed.wait(lock, [&] { return looked; });  // idle until the test has looked
  });
  size_t resident = 0;
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return freed; });
    resident = resident_bytes(block, kBytes);
    looked = true;
    changed.notify_all();
  }
  worker.join();
  std::_Exit(resident < kBytes / 10 ? 0 : resident > kBytes / 2 ? 1 : 2);
}

// Inside a HeapGiveBack a large buffer's pages leave the process as it is
// freed; with only a release after it, mimalloc 2.0 keeps them resident for
// as long as the thread idles (the fault a give-back mends). The kept delay is
// back once a give-back ends.
TEST(Heap, AGiveBackReturnsWhatAnIdlingThreadFrees) {
  if (std::string(VXM_EXPECTED_ALLOCATOR) != "mimalloc") GTEST_SKIP() << "glibc serves this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(free_a_large_buffer_on_an_idling_thread(true), testing::ExitedWithCode(0), "");
  if (heap_allocator_version() / 10 == 20) {
    EXPECT_EXIT(free_a_large_buffer_on_an_idling_thread(false), testing::ExitedWithCode(1), "")
        << "mimalloc 2.0 keeps a freed run until its thread takes a page again";
  }
#ifdef HEAP_TEST_MIMALLOC_OPTIONS
  const long kept = mi_option_get(mi_option_decommit_delay);
  { HeapGiveBack giveBack; }
  EXPECT_EQ(mi_option_get(mi_option_decommit_delay), kept);
#endif
}

}  // namespace
}  // namespace platform

#undef HEAP_TEST_MIMALLOC_OPTIONS
