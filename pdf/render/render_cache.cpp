#include "pdf/render/render_cache.h"

#include <stdexcept>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"

namespace pdfi::detail {

uint64_t RenderCache::key_overhead(const std::string& text)
{
    if (text.size() <= 22)
        return 228;
    return 182 + 2 * static_cast<uint64_t>(text.capacity());
}

RenderCache::Entry* RenderCache::lookup(const CacheKey& key)
{
    auto it = index_.find(key);
    if (it == index_.end())
        return nullptr;
    entries_.splice(entries_.begin(), entries_, it->second);
    return &*it->second;
}

bool RenderCache::find_content(const CacheKey& key, std::shared_ptr<const pdfc::ContentList>& out)
{
    Entry* e = lookup(key);
    if (!e)
        return false;
    auto* v = std::get_if<std::shared_ptr<const pdfc::ContentList>>(&e->value);
    if (!v)
        throw std::logic_error("render cache entry under a content key holds another kind");
    out = *v;
    return true;
}

void RenderCache::put_content(const CacheKey& key, std::shared_ptr<const pdfc::ContentList> content, uint64_t size)
{
    put(key, Value(std::move(content)), size);
}

void RenderCache::put(const CacheKey& key, Value value, uint64_t cost)
{
    const uint64_t overhead = key_overhead(key.text);
    if (budget_ < cost || budget_ - cost < overhead)
        return;
    const uint64_t total = cost + overhead;
    auto it = index_.find(key);
    if (it != index_.end()) {
        used_ -= it->second->cost;
        entries_.erase(it->second);
        index_.erase(it);
    }
    while (!entries_.empty() && budget_ - total < used_) {
        Entry& last = entries_.back();
        used_ -= last.cost;
        index_.erase(last.key);
        entries_.pop_back();
    }
    try {
        entries_.push_front(Entry{key, std::move(value), total});
        index_[key] = entries_.begin();
        used_ += total;
    } catch (...) {
        entries_.clear();
        index_.clear();
        used_ = 0;
        throw;
    }
}

RenderCache& document_render_cache(pdfm::Doc& doc)
{
    if (!doc.render_cache)
        doc.render_cache = std::make_shared<RenderCache>(doc.render_cache_budget);
    return *doc.render_cache;
}

}  // namespace pdfi::detail
