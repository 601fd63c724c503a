/*
 * Rasterises glyph outlines into coverage masks and keeps them in a sharded cache. glyphMask
 * hashes its arguments to one shard and looks there under that shard's lock; on a miss it lets go
 * of the lock, rasterises, then locks again to insert and to evict from the old end. Masks are
 * shared and const, so a drawer may go on using one after its eviction. clearGlyphMasks and
 * glyphMaskBytes visit the shards in turn, holding one lock at a time.
 */
#include "gfx/glyph_masks.h"

#include <cairo/cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

#include "gfx/cairo_canvas.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/typeface.h"

namespace gfx::detail {

namespace {

// A mask wider or taller than this many ems (an outline far from its origin,
// as hostile programs have) is not made: the caller fills the outline.
constexpr double kGlyphMaskMaxExtentEm = 8;
// Shards of the cache, each with its own lock and its share of the budget,
// so raster threads drawing at once seldom wait for one another.
constexpr size_t kGlyphMaskShards = 8;
// What one entry costs beyond its coverage: the mask, the list node and the
// index slot.
constexpr size_t kGlyphMaskEntryOverhead = sizeof(GlyphMask) + 96;

struct GlyphMaskKey {
  uint32_t face = 0;
  uint16_t glyph = 0;
  uint8_t phaseX = 0, phaseY = 0;
  double scaleX = 0, scaleY = 0, embolden = 0;
  bool operator==(const GlyphMaskKey&) const = default;
};

uint64_t glyphMaskBits(double v) {
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

struct GlyphMaskKeyHash {
  size_t operator()(const GlyphMaskKey& k) const {
    // Each field has bits of its own (phases in the low sixteen, then the glyph, then the face),
    // so different glyphs start from different values.
    uint64_t h = uint64_t(k.face) << 32 | uint64_t(k.glyph) << 16 | uint64_t(k.phaseX) << 8 | k.phaseY;
    for (double v : {k.scaleX, k.scaleY, k.embolden}) {
      h ^= glyphMaskBits(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    }
    h ^= h >> 33;
    // The multiplication carries low bits up into the top five, from which glyphMask picks the
    // shard.
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return size_t(h);
  }
};

struct GlyphMaskEntry {
  GlyphMaskKey key;
  std::shared_ptr<const GlyphMask> mask;
  size_t bytes = 0;
};

struct GlyphMaskShard {
  std::mutex mutex;
  std::list<GlyphMaskEntry> order;  // most recently used first
  // Iterators into `order`: they stay valid while their node lives, wherever it moves in the list,
  // so an entry must leave both containers together.
  std::unordered_map<GlyphMaskKey, std::list<GlyphMaskEntry>::iterator, GlyphMaskKeyHash> index;
  // Sum of the entries' bytes, kept in step with `order` under the mutex.
  size_t bytes = 0;
};

GlyphMaskShard* glyphMaskShards() {
  // Never destroyed: raster threads may still draw while statics go.
  static GlyphMaskShard* shards = new GlyphMaskShard[kGlyphMaskShards];
  return shards;
}

std::atomic<uint64_t> g_glyphMasksMade{0};
std::atomic<bool> g_glyphMasksEnabled{true};

// Fills the outline through the Cairo canvas, as a run's path would be
// filled, and keeps the rows and columns that have ink.
std::shared_ptr<const GlyphMask> makeGlyphMask(const Path& outline, double scaleX, double scaleY, int phaseX,
                                               int phaseY) {
  auto mask = std::make_shared<GlyphMask>();
  if (outline.isEmpty()) return mask;
  const Matrix m{scaleX, 0, 0, scaleY, double(phaseX) / kGlyphMaskPhases, double(phaseY) / kGlyphMaskPhases};
  const Rect b = m.mapRect(outline.bounds());
  // Tested before the casts to int and the surface's allocation. At a scale of 10 a bound more
  // than 84 pixels from the origin is refused; at 64 the limit is 516.
  const double reach = kGlyphMaskMaxExtentEm * std::max(std::fabs(scaleX), std::fabs(scaleY)) + 4;
  if (!b.isFinite() || std::fabs(b.left) > reach || std::fabs(b.right) > reach || std::fabs(b.top) > reach ||
      std::fabs(b.bottom) > reach)
    return nullptr;
  // One pixel of margin on each side of the rounded bounds: b.left = -0.25 and b.right = 9.5 give
  // left = -2 and w = 13.
  const int left = int(std::floor(b.left)) - 1, top = int(std::floor(b.top)) - 1;
  const int w = int(std::ceil(b.right)) + 1 - left, h = int(std::ceil(b.bottom)) + 1 - top;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  {
    // The canvas draws through cr, so its scope ends before cr is destroyed.
    CairoCanvas canvas(cr, Rect::LTRB(0, 0, w, h), false);
    // A shift by whole pixels brings the bounds onto the surface and leaves the subpixel phase as
    // it was.
    canvas.concat(Matrix::Translate(-left, -top) * m);
    Paint paint(kColorBlack);
    paint.setAntiAlias(true);
    if (outline.fillType() == FillType::Winding) {
      canvas.drawPath(outline, paint);
    } else {
      Path winding = outline;
      winding.setFillType(FillType::Winding);
      canvas.drawPath(winding, paint);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The box starts inverted, so a surface without ink leaves x1 < x0 and the mask empty.
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = data + size_t(y) * size_t(stride);
    for (int x = 0; x < w; ++x) {
      if (!row[x]) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (x1 >= x0) {
    // x0 counts from the surface's corner; adding left makes it relative to the origin's pixel
    // again, so left = -2 and x0 = 1 give -1.
    mask->left = left + x0;
    mask->top = top + y0;
    mask->width = x1 - x0 + 1;
    mask->height = y1 - y0 + 1;
    mask->coverage.resize(size_t(mask->width) * size_t(mask->height));
    for (int y = 0; y < mask->height; ++y)
      std::memcpy(mask->coverage.data() + size_t(y) * size_t(mask->width),
                  data + size_t(y0 + y) * size_t(stride) + size_t(x0), size_t(mask->width));
  }
  cairo_surface_destroy(surface);
  return mask;
}

}  // namespace

std::shared_ptr<const GlyphMask> glyphMask(const Typeface& face, uint16_t glyph, double scaleX, double scaleY,
                                           double emboldenEm, int phaseX, int phaseY) {
  // The negated test also refuses a NaN emboldening, whose key would never equal itself, so that
  // every call would add an entry. Negative scales pass: only their size is bounded.
  if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || scaleX == 0 || scaleY == 0 ||
      std::fabs(scaleX) > kGlyphMaskMaxEm || std::fabs(scaleY) > kGlyphMaskMaxEm || phaseX < 0 ||
      phaseX >= kGlyphMaskPhases || phaseY < 0 || phaseY >= kGlyphMaskPhases || !(emboldenEm >= 0))
    return nullptr;
  GlyphMaskKey key;
  key.face = face.uniqueId();
  key.glyph = glyph;
  key.phaseX = uint8_t(phaseX);
  key.phaseY = uint8_t(phaseY);
  key.scaleX = scaleX;
  key.scaleY = scaleY;
  key.embolden = emboldenEm;
  const size_t hash = GlyphMaskKeyHash()(key);
  // The top five bits give 0 to 31, and the remainder spreads them evenly: 13 goes to shard 5.
  GlyphMaskShard& shard = glyphMaskShards()[(hash >> 59) % kGlyphMaskShards];
  {
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.index.find(key);
    if (it != shard.index.end()) {
      // Relinks the node at the front without copying it, so the iterator in the index still
      // holds.
      shard.order.splice(shard.order.begin(), shard.order, it->second);
      return it->second->mask;
    }
  }
  // Made without the lock; a mask another thread made meanwhile wins.
  std::shared_ptr<const Path> outline = face.glyphOutline(glyph, emboldenEm);
  // A missing outline becomes an empty mask and is cached. A null from makeGlyphMask is not, so
  // such a glyph is tried again at every call.
  std::shared_ptr<const GlyphMask> made =
      outline ? makeGlyphMask(*outline, scaleX, scaleY, phaseX, phaseY) : std::make_shared<GlyphMask>();
  if (!made) return nullptr;
  // Counts rasterisations, so a mask that loses to another thread's below is counted too.
  g_glyphMasksMade.fetch_add(1, std::memory_order_relaxed);
  const size_t bytes = made->coverage.size() + kGlyphMaskEntryOverhead;
  constexpr size_t shardBudget = kGlyphMaskBudget / kGlyphMaskShards;
  std::lock_guard<std::mutex> lock(shard.mutex);
  // Looked up again because the lock was released: without this a second node for the key would
  // join `order` while emplace kept the index on the first.
  auto it = shard.index.find(key);
  if (it != shard.index.end()) return it->second->mask;
  shard.order.push_front(GlyphMaskEntry{key, made, bytes});
  shard.index.emplace(key, shard.order.begin());
  shard.bytes += bytes;
  // Each shard may hold 1 MiB. The newest entry stays even if it alone exceeds that.
  while (shard.bytes > shardBudget && shard.order.size() > 1) {
    // A reference into the node, so its size and key are used before pop_back frees it.
    GlyphMaskEntry& last = shard.order.back();
    shard.bytes -= last.bytes;
    shard.index.erase(last.key);
    shard.order.pop_back();
  }
  return made;
}

void setGlyphMasksEnabled(bool on) { g_glyphMasksEnabled.store(on, std::memory_order_relaxed); }
bool glyphMasksEnabled() { return g_glyphMasksEnabled.load(std::memory_order_relaxed); }

// A glyphMask call running meanwhile may put a mask into a shard already cleared.
void clearGlyphMasks() {
  for (size_t i = 0; i < kGlyphMaskShards; ++i) {
    GlyphMaskShard& shard = glyphMaskShards()[i];
    std::lock_guard<std::mutex> lock(shard.mutex);
    shard.index.clear();
    shard.order.clear();
    shard.bytes = 0;
  }
}

// While other threads draw, the sum need not match the cache at any single instant.
size_t glyphMaskBytes() {
  size_t n = 0;
  for (size_t i = 0; i < kGlyphMaskShards; ++i) {
    GlyphMaskShard& shard = glyphMaskShards()[i];
    std::lock_guard<std::mutex> lock(shard.mutex);
    n += shard.bytes;
  }
  return n;
}

uint64_t glyphMasksMade() { return g_glyphMasksMade.load(std::memory_order_relaxed); }

}  // namespace gfx::detail
