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
// (after a large release, such as dropping parsed pages). Cheap when there is
// nothing to give back (well under a millisecond), but it walks the calling
// thread's heap: never call it from a frame.
void heap_release();

// A document is closing: what its teardown frees from now on (the model,
// the history, the canvas's buffers; partly in later turns of the main queue,
// as the window's deferred deletion and debounced tasks run out) goes back
// to the system as it is freed, and kCloseGiveBackSeconds later on the main
// queue's clock the heap is released. mimalloc otherwise keeps a freed run
// of pages committed a while, for reuse, and gives it back only once a later
// allocation lands in the same region: after a close none may come, and the
// release cannot reach such runs. Frames drawn meanwhile pay page faults for
// memory they take anew, so this is for closes only. Main thread; closes may
// overlap.
void heap_give_back_after_close();
constexpr double kCloseGiveBackSeconds = 0.5;

// A document window moved to another page (or laid out a long document's
// pages for the first time, as its opening ends): paging on through a long
// document frees the parsed content, text and pictures of the pages passed
// while it makes those of the next, and what it frees goes back to the
// system as it is freed, as for a close, until kPagingGiveBackSeconds pass
// on the main queue's clock without a further call; then the heap is
// released. Cheap to call on every page turn. Main thread.
void heap_give_back_while_paging();
constexpr double kPagingGiveBackSeconds = 0.5;

// Background work that frees large buffers on a worker thread (a large
// document read for its page-1 picture): while a HeapGiveBack lasts, what the
// process frees goes back to the system as it is freed, as for a close, and
// when it ends the calling thread's heap is released before the kept delay is
// back. Without it such a thread keeps what it freed resident for good once it
// idles: mimalloc 2.0 gives a freed run of pages back only when its owner
// thread next takes a page in the same segment, and heap_release() does not
// reach the run. Frames drawn meanwhile pay page faults for memory they take
// anew, so keep it to the work that frees the large buffers. Any thread;
// scopes (and closes, pagings) may overlap. Under glibc it only releases.
class HeapGiveBack {
 public:
  HeapGiveBack();
  ~HeapGiveBack();
  HeapGiveBack(const HeapGiveBack&) = delete;
  HeapGiveBack& operator=(const HeapGiveBack&) = delete;
};

// Whether a paging give-back lasts now (for tests).
bool heap_paging_give_back_lasts();

// Bytes of the heap in use, for comparing two moments of one process: glibc's
// allocated bytes in its arenas; under mimalloc, which counts none, the
// process's resident memory (call heap_release() first: freed pages then
// leave it, though mimalloc may keep a segment of 32 MiB for reuse).
size_t heap_in_use_bytes();

}  // namespace platform
