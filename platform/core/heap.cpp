#include "platform/core/heap.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

// mimalloc's functions, weak: they resolve only in a program that links it,
// so this library is the same whichever allocator the program has.
extern "C" {
__attribute__((weak)) int mi_version(void) noexcept;
__attribute__((weak)) bool mi_is_in_heap_region(const void* p) noexcept;
__attribute__((weak)) void mi_collect(bool force) noexcept;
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

}  // namespace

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
