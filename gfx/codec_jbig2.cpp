// JBIG2 embedded streams through jbig2dec, with a bounded allocator.
#include "gfx/document_codecs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// jbig2.h defines `inline` away when it thinks the compiler lacks it: include
// it last and take the definition back.
#include <jbig2.h>
#ifdef inline
#undef inline
#endif

namespace gfx {

namespace {

// Allocations are prefixed with their size so the total stays within the
// budget.
struct Budget {
  Jbig2Allocator base;
  size_t used = 0;
  size_t limit = 0;
};

void* budgetAlloc(Jbig2Allocator* a, size_t n) {
  auto* b = reinterpret_cast<Budget*>(a);
  if (n > b->limit || b->used + n > b->limit) return nullptr;
  auto* p = static_cast<size_t*>(std::malloc(n + sizeof(size_t) * 2));
  if (!p) return nullptr;
  p[0] = n;
  b->used += n;
  return p + 2;
}

void budgetFree(Jbig2Allocator* a, void* ptr) {
  if (!ptr) return;
  auto* b = reinterpret_cast<Budget*>(a);
  auto* p = static_cast<size_t*>(ptr) - 2;
  b->used -= p[0];
  std::free(p);
}

void* budgetRealloc(Jbig2Allocator* a, void* ptr, size_t n) {
  if (!ptr) return budgetAlloc(a, n);
  auto* b = reinterpret_cast<Budget*>(a);
  auto* p = static_cast<size_t*>(ptr) - 2;
  const size_t old = p[0];
  if (n > old && (n - old > b->limit || b->used + (n - old) > b->limit)) return nullptr;
  auto* q = static_cast<size_t*>(std::realloc(p, n + sizeof(size_t) * 2));
  if (!q) return nullptr;
  b->used = b->used - old + n;
  q[0] = n;
  return q + 2;
}

void quiet(void*, const char*, Jbig2Severity, uint32_t) {}

}  // namespace

bool decodeJBIG2(const uint8_t* data, size_t size, const uint8_t* globals, size_t globalsSize, Jbig2Bitmap* out,
                 size_t maxBytes) {
  if (!data || !out) return false;
  Budget budget;
  budget.base = {budgetAlloc, budgetFree, budgetRealloc};
  budget.limit = maxBytes;
  Jbig2Allocator* alloc = &budget.base;
  Jbig2GlobalCtx* global = nullptr;
  if (globals && globalsSize) {
    Jbig2Ctx* g = jbig2_ctx_new(alloc, JBIG2_OPTIONS_EMBEDDED, nullptr, quiet, nullptr);
    if (g) {
      jbig2_data_in(g, globals, globalsSize);
      global = jbig2_make_global_ctx(g);
    }
  }
  Jbig2Ctx* ctx = jbig2_ctx_new(alloc, JBIG2_OPTIONS_EMBEDDED, global, quiet, nullptr);
  bool ok = false;
  if (ctx) {
    jbig2_data_in(ctx, data, size);
    jbig2_complete_page(ctx);
    if (Jbig2Image* page = jbig2_page_out(ctx)) {
      if (page->width > 0 && page->height > 0 && page->data) {
        out->width = static_cast<int>(page->width);
        out->height = static_cast<int>(page->height);
        out->stride = page->stride;
        out->bits.assign(page->data, page->data + static_cast<size_t>(page->stride) * page->height);
        ok = true;
      }
      jbig2_release_page(ctx, page);
    }
    jbig2_ctx_free(ctx);
  }
  if (global) jbig2_global_ctx_free(global);
  return ok;
}

}  // namespace gfx
