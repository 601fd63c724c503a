#pragma once

// The process heap, whichever allocator serves malloc and operator new: the
// build links mimalloc into every program where it can (cmake/
// VxmAllocator.cmake), and glibc's malloc serves where it does not (the
// sanitizer and fuzzing builds, or a build without the library). Code that
// frees memory back to the system or measures the heap asks here rather than
// calling one allocator's functions.
#include <cstddef>

namespace platform {

// "mimalloc" when mimalloc serves this process's malloc, else "glibc".
const char* heap_allocator();

// The allocator's version as it numbers it (mimalloc: 209 for 2.0.9;
// glibc: 236 for 2.36).
int heap_allocator_version();

// Gives the freed memory the heap keeps back to the system where it can
// (after a large release, such as dropping parsed pages).
void heap_release();

// Bytes of the heap in use, for comparing two moments of one process: glibc's
// allocated bytes in its arenas; under mimalloc, which counts none, the
// process's resident memory (call heap_release() first: freed pages then
// leave it, though mimalloc may keep a segment of 32 MiB for reuse).
size_t heap_in_use_bytes();

}  // namespace platform
