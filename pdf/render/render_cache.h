// The document's cache of what renders parse, record and decode: parsed form
// and glyph-procedure content, soft-mask recordings, decoded images and the
// coverage of image masks, kept least recently used first out within a byte
// budget of its own, drawing from the document's memory budget with the
// document's other caches.
//
// Threading: none of its own. The cache hangs off the document; callers hold
// the document model's lock (as for the font cache).
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "gfx/geometry.h"
#include "pdf/core/memory_budget.h"
#include "pdf/render/render.h"

namespace pdfc {
struct ContentList;
}
namespace gfx {
class Image;
using ImageRef = std::shared_ptr<const Image>;
}  // namespace gfx

namespace pdfi::detail {

// Entry kinds (stored in keys; the numbers stay).
inline constexpr int32_t kCacheContent = 2;
inline constexpr int32_t kCacheImage = 4;
inline constexpr int32_t kCacheSoftMask = 8;
inline constexpr int32_t kCacheMaskCoverage = 16;

// A soft mask recorded once and reused while its key matches.
struct CachedSoftMask {
    gfx::PictureRef picture;
    gfx::Rect bounds;        // device space
    RenderStats stats;       // what recording it counted
    double scale_low = 0;    // the scale range the recording produced
    double scale_high = 0;
    uint64_t cost = 0;
    // Device pixels one use of the mask rasterises: its own area and the
    // areas of the masks its group used (each played back with it).
    uint64_t area = 0;
};

// An image decoded at one reduction level: pixels, or for a 1-bit image
// reduced while decoding (scans, stencil masks) one byte a pixel, expanded
// when drawn.
struct CachedImage {
    gfx::ImageRef image;   // null: the image could not be decoded (or is narrow)
    int level = 0;         // halvings applied
    bool stencil = false;  // a mask painted in the fill colour: white, alpha is coverage
    uint64_t cost = 0;
    // The narrow form, width x height bytes: a stencil's coverage, or the
    // share of colour1 over colour0 (opaque ARGB words).
    std::vector<uint8_t> narrow;
    int width = 0;
    int height = 0;
    uint32_t colour0 = 0;
    uint32_t colour1 = 0;
};

// The coverage (0..255 a pixel) of an image's soft or explicit mask at the
// mask's own size, kept so that images sharing a mask decode it once.
struct CachedMaskCoverage {
    std::vector<uint8_t> coverage;
    int width = 0;
    int height = 0;
    uint64_t cost = 0;
};

struct CacheKey {
    int32_t kind = 0;
    int32_t num = 0;
    int32_t gen = 0;
    std::string text;
    bool operator<(const CacheKey& o) const
    {
        return std::tie(kind, num, gen, text) < std::tie(o.kind, o.num, o.gen, o.text);
    }
    bool operator==(const CacheKey& o) const = default;
};

class RenderCache final : public pdfm::BudgetedCache {
public:
    // A null content list is a stored failure (a stream that did not parse).
    using Value = std::variant<std::shared_ptr<const pdfc::ContentList>, std::shared_ptr<const CachedSoftMask>,
                               std::shared_ptr<const CachedImage>, std::shared_ptr<const CachedMaskCoverage>>;

    explicit RenderCache(uint64_t budget) : budget_(budget) {}
    ~RenderCache() override { detach(); }

    uint64_t budget() const { return budget_; }
    uint64_t bytes_in_use() const { return used_; }
    size_t size() const { return entries_.size(); }

    // The bytes a key costs besides its value: 228 when its text fits the
    // string's inline buffer (up to 22 characters with this library), else
    // 182 plus twice the text's capacity.
    static uint64_t key_overhead(const std::string& text);

    // A hit copies the shared content out and makes the entry the most
    // recent. Throws std::logic_error when the entry holds another kind.
    bool find_content(const CacheKey& key, std::shared_ptr<const pdfc::ContentList>& out);
    // Stores unless the estimated size (plus the key) exceeds the budget; an
    // entry under the same key is replaced; older entries are evicted until
    // the new one fits. A failed insertion clears the cache and rethrows.
    void put_content(const CacheKey& key, std::shared_ptr<const pdfc::ContentList> content, uint64_t size);

    // The same for other kinds (the value's own cost is given).
    template <class T>
    bool find(const CacheKey& key, std::shared_ptr<const T>& out);
    void put(const CacheKey& key, Value value, uint64_t cost);

    // A page (by row) is about to be drawn: entries found or stored from now
    // on are its own. Drawing the same page again keeps the entries it had.
    void begin_page(int32_t row);
    // The page is drawn: what earlier pages left and this one did not use
    // stays only within `carry_over` bytes (the most recently used of it),
    // so a page's decoded images and recordings do not outlive the next
    // pages by the whole budget. Answers the bytes dropped.
    uint64_t end_page(uint64_t carry_over);

    // The document's memory budget: the bytes in use, the least recently
    // used entry and giving it up.
    uint64_t held_bytes() const override { return used_; }
    bool oldest_use(uint64_t* stamp) const override;
    uint64_t drop_oldest() override;

private:
    struct Entry {
        CacheKey key;
        Value value;
        uint64_t cost = 0;
        uint64_t page_epoch = 0;
        uint64_t last_used = 0;
    };
    Entry* lookup(const CacheKey& key);
    uint64_t budget_;
    uint64_t used_ = 0;
    int32_t page_row_ = -1;
    uint64_t page_epoch_ = 0;
    std::list<Entry> entries_;  // most recent first
    std::map<CacheKey, std::list<Entry>::iterator> index_;
};

template <class T>
bool RenderCache::find(const CacheKey& key, std::shared_ptr<const T>& out)
{
    Entry* e = lookup(key);
    if (!e)
        return false;
    auto* v = std::get_if<std::shared_ptr<const T>>(&e->value);
    if (!v)
        return false;
    out = *v;
    return true;
}

// The document's cache, made on first use with the document's budget and
// drawing from its memory budget.
RenderCache& document_render_cache(pdfm::Doc& doc);

// What a drawn page leaves in the document's cache for the pages after it
// beyond its own entries (RenderCache::end_page).
inline constexpr uint64_t kRenderCacheCarryOver = uint64_t(16) << 20;

}  // namespace pdfi::detail
