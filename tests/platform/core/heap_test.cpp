#include <gtest/gtest.h>

#include <gnu/libc-version.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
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

}  // namespace
}  // namespace platform

#undef HEAP_TEST_MIMALLOC_OPTIONS
