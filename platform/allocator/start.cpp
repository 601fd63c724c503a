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
//
// Freed memory goes back to the system a second after it is freed, not after
// mimalloc's 25 ms: a command over thousands of elements and its undo free and
// take again tens of megabytes within that second, and each page given back
// in between was cleared again by the kernel when it was taken (a sixth of
// Expand Appearance over 10,000 elements, and a frame's or tile's buffers
// after each ghost commit). What a closed document frees still goes back at
// once (platform::heap_give_back_after_close sets the delay to 0 while the
// close tears down and puts this value back after).
constexpr long kVxmGiveBackDelayMs = 1000;

__attribute__((constructor(101))) void vxm_allocator_start() {
  if (!std::getenv("MIMALLOC_LARGE_OS_PAGES")) mi_option_set_enabled(mi_option_large_os_pages, true);
  if (!std::getenv("MIMALLOC_DECOMMIT_DELAY")) mi_option_set(mi_option_decommit_delay, kVxmGiveBackDelayMs);
}

}  // namespace
