// Linked into every program that mimalloc serves (cmake/VxmAllocator.cmake):
// the allocator's settings, made before main() runs.
#include <mimalloc.h>

#include <cstdlib>

namespace {

// Heap memory in 2 MiB pages where the system grants them (transparent huge
// pages on Linux; mimalloc falls back to ordinary pages): the drawing
// model's nodes and attribute lists are reached all over the heap, and with
// 4 KiB pages address translation was a large share of a command over
// thousands of elements. The price: mimalloc never gives memory mapped in
// large pages back to the system before its whole segment is free, so a
// closed document leaves more resident (after 50 closes of the 10,000-shape
// drawing about 125 MB, against about 90 MB in ordinary pages), but Image
// Effects and Expand Appearance over 10,000 elements take about 27 % less
// time (bench/README.md, "The process allocator"). An environment that sets the option itself keeps
// its value.
__attribute__((constructor(101))) void vxm_allocator_start() {
  if (!std::getenv("MIMALLOC_LARGE_OS_PAGES")) mi_option_set_enabled(mi_option_large_os_pages, true);
}

}  // namespace
