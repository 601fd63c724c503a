/*
 * Serves blocks from one of two heaps, chosen by byte count alone. Nothing is stored with a block,
 * so the free must pass the same count as the allocation, or the block goes back to the wrong
 * heap.
 */
#include "scene/core/table_memory.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace svgscene::detail {

namespace {

constexpr size_t kTableMemoryLargePage = size_t(2) << 20;

bool table_memory_is_large(size_t bytes) { return bytes >= kTableMemoryLargePage; }

}  // namespace

void* table_memory_allocate(size_t bytes) {
  if (!table_memory_is_large(bytes)) return ::operator new(bytes);
  // aligned_alloc wants a size that is a multiple of the alignment: 3 MiB becomes 4 MiB.
  const size_t rounded = (bytes + kTableMemoryLargePage - 1) & ~(kTableMemoryLargePage - 1);
  void* p = std::aligned_alloc(kTableMemoryLargePage, rounded);
  if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Advice only: where large pages cannot be had the table works as it is.
  madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return p;
}

void table_memory_free(void* p, size_t bytes) {
  if (!p) return;
  if (table_memory_is_large(bytes))
    std::free(p);
  else
    ::operator delete(p);
}

}  // namespace svgscene::detail
