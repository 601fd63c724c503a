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

uint32_t jbig2U32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Whether a text region segment of the embedded stream declares more symbol
// instances than its region has pixels. The decoder runs through every
// declared instance, placeable or not, whatever the data holds: 32 bytes
// declaring 567 million instances of no symbol took over a minute. Instances
// are the characters of a page, far fewer than its pixels, so such a stream
// is damaged. Segments after one of unknown length are not looked at.
bool jbig2DeclaresTooManyInstances(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (size - at >= 11) {
    const uint8_t* h = data + at;
    const uint32_t number = jbig2U32(h);
    const uint8_t flags = h[4];
    size_t i = 5;
    uint64_t refs = h[i] >> 5;
    if (refs == 7) {
      if (size - at < i + 4) return false;
      refs = jbig2U32(h + i) & 0x1fffffffu;
      i += 4 + (refs + 8) / 8;  // the retention bits, one for the segment and one a referred segment
    } else {
      i += 1;
    }
    const uint64_t refSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
    i += refs * refSize + ((flags & 0x40) ? 4 : 1);
    if (i + 4 > size - at) return false;
    const uint32_t length = jbig2U32(h + i);
    i += 4;
    if (length == 0xffffffffu) return false;
    const size_t body = at + i;
    if (length > size - body) return false;
    const int type = flags & 0x3f;
    // Intermediate, immediate and immediate lossless text regions: the
    // region's width and height, 9 more bytes of its information, the flags,
    // then (for Huffman coding) their table choice or (for arithmetic coding
    // with refinement on its first template) its adaptive pixels, then the
    // instance count.
    if ((type == 4 || type == 6 || type == 7) && length >= 19) {
      const uint8_t* d = data + body;
      const uint64_t pixels = uint64_t(jbig2U32(d)) * jbig2U32(d + 4);
      const unsigned textFlags = unsigned(d[17]) << 8 | d[18];
      size_t count = 19;
      if (textFlags & 0x0001)
        count += 2;
      else if ((textFlags & 0x0002) && !(textFlags & 0x8000))
        count += 4;
      if (length >= count + 4 && jbig2U32(d + count) > pixels) return true;
    }
    at = body + length;
  }
  return false;
}

}  // namespace

bool decodeJBIG2(const uint8_t* data, size_t size, const uint8_t* globals, size_t globalsSize, Jbig2Bitmap* out,
                 size_t maxBytes) {
  if (!data || !out) return false;
  if (jbig2DeclaresTooManyInstances(data, size) ||
      (globals && globalsSize && jbig2DeclaresTooManyInstances(globals, globalsSize)))
    return false;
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
