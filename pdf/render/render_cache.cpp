/*
 * Keeps parsed content lists and other values per document under a cost budget, evicting the least
 * recently used first. A list ordered from newest to oldest use holds the entries, and an index
 * maps each key to its list position, so the two must change together, with the used total
 * following. Lookups and inserts stamp entries with the current page epoch, which end_page reads
 * to tell this page's entries from older ones.
 */
#include "pdf/render/render_cache.h"

#include <stdexcept>

#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"

namespace pdfi::detail {

uint64_t RenderCache::key_overhead(const std::string& text)
{
    if (text.size() <= 22)
        return 228;
    // The key is stored twice, in the entry and in the index, so its capacity counts double: 100
    // gives 382.
    return 182 + 2 * static_cast<uint64_t>(text.capacity());
}

RenderCache::Entry* RenderCache::lookup(const CacheKey& key)
{
    auto it = index_.find(key);
    if (it == index_.end())
        return nullptr;
    // Splicing relinks the node without invalidating iterators, so the index stays correct.
    entries_.splice(entries_.begin(), entries_, it->second);
    it->second->page_epoch = page_epoch_;
    it->second->last_used = next_use();
    return &*it->second;
}

bool RenderCache::oldest_use(uint64_t* stamp) const
{
    if (entries_.empty())
        return false;
    *stamp = entries_.back().last_used;
    return true;
}

uint64_t RenderCache::drop_oldest()
{
    if (entries_.empty())
        return 0;
    Entry& last = entries_.back();
    const uint64_t cost = last.cost;
    used_ -= cost;
    // The index goes first, because `last` refers into the node that pop_back destroys.
    index_.erase(last.key);
    entries_.pop_back();
    return cost;
}

void RenderCache::begin_page(int32_t row)
{
    if (row == page_row_)
        return;
    page_row_ = row;
    ++page_epoch_;
}

uint64_t RenderCache::end_page(uint64_t carry_over)
{
    // Most recent first: this page's entries lead, then what earlier pages
    // left, newest first.
    uint64_t carried = 0, dropped = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->page_epoch == page_epoch_ || carried + it->cost <= carry_over) {
            if (it->page_epoch != page_epoch_)
                carried += it->cost;
            ++it;
            continue;
        }
        // Once one older entry does not fit, nothing older stays.
        carried = carry_over + 1;
        dropped += it->cost;
        used_ -= it->cost;
        index_.erase(it->key);
        it = entries_.erase(it);
    }
    return dropped;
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
    // Subtracting avoids overflow in cost + overhead. A refused value leaves any entry already
    // under the key in place.
    if (budget_ < cost || budget_ - cost < overhead)
        return;
    const uint64_t total = cost + overhead;
    auto it = index_.find(key);
    if (it != index_.end()) {
        used_ -= it->second->cost;
        entries_.erase(it->second);
        index_.erase(it);
    }
    // Cannot underflow, since total fits the budget. With budget 100, total 30 and 80 used,
    // entries go until at most 70 is used.
    while (!entries_.empty() && budget_ - total < used_) {
        Entry& last = entries_.back();
        used_ -= last.cost;
        index_.erase(last.key);
        entries_.pop_back();
    }
    try {
        entries_.push_front(Entry{key, std::move(value), total, page_epoch_, next_use()});
        index_[key] = entries_.begin();
        used_ += total;
    } catch (...) {
        // A failed index insert would leave a list entry no key reaches, so everything is emptied
        // before rethrowing.
        entries_.clear();
        index_.clear();
        used_ = 0;
        throw;
    }
    settle_budget();
}

RenderCache& document_render_cache(pdfm::Doc& doc)
{
    if (!doc.render_cache) {
        doc.render_cache = std::make_shared<RenderCache>(doc.render_cache_budget);
        doc.render_cache->attach(doc.memory_budget);
    }
    return *doc.render_cache;
}

}  // namespace pdfi::detail
