// Memory for the large flat tables of the scene (the lookup index above
// all). A table of a large drawing spans tens of megabytes that lookups
// reach at random, and with small pages nearly every such reach also
// misses the address translation cache: tables from one large page up are
// aligned to large pages and asked to be backed by them (where the system
// offers that); smaller ones come from the ordinary heap.
#pragma once

#include <cstddef>

namespace svgscene::detail {

void* table_memory_allocate(size_t bytes);
void table_memory_free(void* p, size_t bytes);

template <typename T>
struct TableAllocator {
  using value_type = T;
  TableAllocator() = default;
  template <typename U>
  TableAllocator(const TableAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(table_memory_allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { table_memory_free(p, n * sizeof(T)); }
  friend bool operator==(const TableAllocator&, const TableAllocator&) { return true; }
};

}  // namespace svgscene::detail
