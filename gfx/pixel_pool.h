// Large pixel buffers kept for reuse: filter evaluation makes and drops
// buffers of a layer's size many times a frame, and fresh memory costs a page
// fault for every 4 KiB touched. Blocks of 256 KiB and more are kept per
// thread, up to a bound, and handed out again; smaller ones go through the
// ordinary allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace gfx {

// Most bytes of freed blocks kept per thread.
inline constexpr size_t kPixelPoolBytes = size_t(256) << 20;

void* pixelPoolAllocate(size_t bytes);
void pixelPoolFree(void* p, size_t bytes);

template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(pixelPoolAllocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { pixelPoolFree(p, n * sizeof(T)); }
  // Sized without a value, pixels are left as they are: callers that need
  // them transparent say so (assign(n, 0)).
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
  }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const {
    return true;
  }
};

}  // namespace gfx
