#include "platform/core/heap.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/core/main_queue.h"

// The option numbers of the mimalloc the build found (the header is there
// wherever the library is; the package ships both).
#if __has_include(<mimalloc.h>)
#include <mimalloc.h>
#define HEAP_MIMALLOC_HEADER_VERSION MI_MALLOC_VERSION
#else
#define HEAP_MIMALLOC_HEADER_VERSION 0
#endif

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

// mimalloc's functions, weak: they resolve only in a program that links it,
// so this library is the same whichever allocator the program has.
extern "C" {
__attribute__((weak)) int mi_version(void) noexcept;
__attribute__((weak)) bool mi_is_in_heap_region(const void* p) noexcept;
__attribute__((weak)) void mi_collect(bool force) noexcept;
#if HEAP_MIMALLOC_HEADER_VERSION
__attribute__((weak)) long mi_option_get(mi_option_t option);
__attribute__((weak)) void mi_option_set(mi_option_t option, long value);
__attribute__((weak)) bool mi_option_is_enabled(mi_option_t option);
__attribute__((weak)) void mi_option_set_enabled(mi_option_t option, bool enable);
#endif
}

namespace platform {

namespace {

// Linked is not enough: malloc must reach it (a library loaded ahead of it,
// or LD_PRELOAD, would keep glibc's). A block of malloc's answers.
bool heap_is_mimalloc() {
  static const bool served = [] {
    if (!mi_version || !mi_is_in_heap_region || !mi_collect) return false;
    void* probe = std::malloc(64);
    const bool in = probe && mi_is_in_heap_region(probe);
    std::free(probe);
    return in;
  }();
  return served;
}

// mimalloc 2.0 gives a freed run of pages back to the system only once its
// delay (25 ms) has passed and an allocation lands in the same segment, and
// its forced collect does not reach such runs (later versions purge them on
// collect). So while a close's give-back lasts, the delay is 0: a run goes
// back as it is freed. Only where the library is of the header's series,
// whose option numbers these are.
bool heap_delays_give_back() {
#if HEAP_MIMALLOC_HEADER_VERSION && HEAP_MIMALLOC_HEADER_VERSION < 210
  static const bool delays = heap_is_mimalloc() && mi_option_get && mi_option_set && mi_option_is_enabled &&
                             mi_option_set_enabled &&
                             mi_version() / 10 == HEAP_MIMALLOC_HEADER_VERSION / 10;
  return delays;
#else
  return false;
#endif
}

// The closes and pagings whose give-back lasts, and the delay and large
// pages setting the first of them found. Memory mapped in large pages never
// goes back before its whole segment is free, so the segments mapped
// meanwhile (paging on through a long document maps them as it goes) are
// mapped in ordinary pages.
std::mutex g_heap_give_back_mutex;
int g_heap_give_backs = 0;
long g_heap_kept_delay = 0;
bool g_heap_kept_large = false;

void heap_give_back_begin() {
  if (!heap_delays_give_back()) return;
#if HEAP_MIMALLOC_HEADER_VERSION
  std::lock_guard<std::mutex> lock(g_heap_give_back_mutex);
  if (g_heap_give_backs++ > 0) return;
  g_heap_kept_delay = mi_option_get(mi_option_decommit_delay);
  g_heap_kept_large = mi_option_is_enabled(mi_option_large_os_pages);
  mi_option_set(mi_option_decommit_delay, 0);
  mi_option_set_enabled(mi_option_large_os_pages, false);
#endif
}

// Releases the calling thread's heap first, while the delay is still 0: the
// pages the release frees (blocks other threads freed into them) go back too.
void heap_give_back_end() {
  heap_release();
#if HEAP_MIMALLOC_HEADER_VERSION
  if (heap_delays_give_back()) {
    std::lock_guard<std::mutex> lock(g_heap_give_back_mutex);
    if (--g_heap_give_backs == 0) {
      mi_option_set(mi_option_decommit_delay, g_heap_kept_delay);
      mi_option_set_enabled(mi_option_large_os_pages, g_heap_kept_large);
    }
  }
#endif
}

// The paging give-back (main thread): whether one lasts, and the main
// queue's time at which it ends unless the pages turn again.
bool g_paging_gives_back = false;
double g_paging_give_back_until = 0;

void heap_paging_give_back_check() {
  const double left = g_paging_give_back_until - MainQueue::shared().clock();
  if (left > 0) {
    MainQueue::shared().post_after(left, [](bool) { heap_paging_give_back_check(); });
    return;
  }
  g_paging_gives_back = false;
  heap_give_back_end();
}

}  // namespace

void heap_give_back_after_close() {
  heap_give_back_begin();
  MainQueue::shared().post_after(kCloseGiveBackSeconds, [](bool) { heap_give_back_end(); });
}

void heap_give_back_while_paging() {
  g_paging_give_back_until = MainQueue::shared().clock() + kPagingGiveBackSeconds;
  if (g_paging_gives_back) return;
  g_paging_gives_back = true;
  heap_give_back_begin();
  MainQueue::shared().post_after(kPagingGiveBackSeconds, [](bool) { heap_paging_give_back_check(); });
}

bool heap_paging_give_back_lasts() { return g_paging_gives_back; }

HeapGiveBack::HeapGiveBack() { heap_give_back_begin(); }
HeapGiveBack::~HeapGiveBack() { heap_give_back_end(); }

const char* heap_allocator() { return heap_is_mimalloc() ? "mimalloc" : "glibc"; }

int heap_allocator_version() {
  if (heap_is_mimalloc()) return mi_version();
#if defined(__GLIBC__)
  const char* v = gnu_get_libc_version();
  char* end = nullptr;
  const long major = std::strtol(v, &end, 10);
  const long minor = (end && *end == '.') ? std::strtol(end + 1, nullptr, 10) : 0;
  return int(major * 100 + minor);
#else
  return 0;
#endif
}

void heap_release() {
  if (heap_is_mimalloc())
    mi_collect(true);
  else
    malloc_trim(0);
}

size_t heap_in_use_bytes() {
  if (!heap_is_mimalloc()) return mallinfo2().uordblks;
  // mimalloc counts no bytes in use, and with its memory in large pages it
  // commits whole segments ahead; the resident pages follow what it holds.
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

}  // namespace platform

#undef HEAP_MIMALLOC_HEADER_VERSION
