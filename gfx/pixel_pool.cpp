/*
 * Hands out and takes back pixel memory, keeping big blocks in a list that belongs to the calling
 * thread, so no lock is needed. A freed block joins the list of the thread that frees it,
 * whichever thread allocated it. Both functions choose their route by the size passed, so a free
 * must give the size that was requested.
 */
#include "gfx/pixel_pool.h"

#include <cstdlib>
#include <vector>

namespace gfx {

namespace {

constexpr size_t kPooledBytes = size_t(256) << 10;

struct Pool {
  struct Block {
    void* p;
    // The size given at the last free: after a reuse it can be less than the block really holds.
    size_t bytes;
  };
  std::vector<Block> free;
  size_t kept = 0;
  ~Pool() {
    for (const Block& b : free) std::free(b.p);
  }
};

Pool& pool() {
  thread_local Pool p;
  return p;
}

}  // namespace

void* pixelPoolAllocate(size_t bytes) {
  if (bytes >= kPooledBytes) {
    Pool& pl = pool();
    // The smallest kept block that fits without wasting more than half of it.
    size_t best = pl.free.size();
    for (size_t i = 0; i < pl.free.size(); ++i)
      if (pl.free[i].bytes >= bytes && pl.free[i].bytes / 2 <= bytes &&
          (best == pl.free.size() || pl.free[i].bytes < pl.free[best].bytes))
        best = i;
    if (best < pl.free.size()) {
      void* p = pl.free[best].p;
      pl.kept -= pl.free[best].bytes;
      pl.free[best] = pl.free.back();
      pl.free.pop_back();
      return p;
    }
  }
  // malloc(0) may return null, which the next line would take for a failure.
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void pixelPoolFree(void* p, size_t bytes) {
  if (!p) return;
  if (bytes >= kPooledBytes) {
    Pool& pl = pool();
    // The largest blocks are dropped first when the pool would grow too big.
    while (pl.kept + bytes > kPixelPoolBytes && !pl.free.empty()) {
      size_t big = 0;
      for (size_t i = 1; i < pl.free.size(); ++i)
        if (pl.free[i].bytes > pl.free[big].bytes) big = i;
      std::free(pl.free[big].p);
      pl.kept -= pl.free[big].bytes;
      pl.free[big] = pl.free.back();
      pl.free.pop_back();
    }
    // Still false with an empty pool when the block alone exceeds the bound; it is then released.
    if (pl.kept + bytes <= kPixelPoolBytes) {
      pl.free.push_back({p, bytes});
      pl.kept += bytes;
      return;
    }
  }
  std::free(p);
}

}  // namespace gfx
