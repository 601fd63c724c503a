#include "pdf/core/memory_budget.h"

#include <algorithm>

namespace pdfm {

BudgetedCache::~BudgetedCache()
{
    detach();
}

void BudgetedCache::attach(std::shared_ptr<MemoryBudget> budget)
{
    if (budget == budget_)
        return;
    if (budget_) {
        auto& list = budget_->caches_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    budget_ = std::move(budget);
    if (budget_) {
        budget_->caches_.push_back(this);
        // Entries stamped by the cache's own clock stay older than anything
        // the budget stamps from now on only if the clock is past them.
        budget_->clock_ = std::max(budget_->clock_, own_clock_);
    }
}

uint64_t BudgetedCache::next_use()
{
    own_clock_ = budget_ ? budget_->next_use() : own_clock_ + 1;
    return own_clock_;
}

void BudgetedCache::settle_budget()
{
    if (budget_)
        budget_->settle();
}

MemoryBudget::~MemoryBudget() = default;

uint64_t MemoryBudget::bytes_in_use() const
{
    uint64_t total = 0;
    for (const BudgetedCache* c : caches_)
        total += c->held_bytes();
    return total;
}

uint64_t MemoryBudget::settle()
{
    if (settling_)
        return 0;
    settling_ = true;
    uint64_t dropped = 0;
    try {
        uint64_t held = bytes_in_use();
        while (held > limit_) {
            BudgetedCache* oldest = nullptr;
            uint64_t oldest_stamp = 0;
            for (BudgetedCache* c : caches_) {
                uint64_t stamp = 0;
                if (c->oldest_use(&stamp) && (!oldest || stamp < oldest_stamp)) {
                    oldest = c;
                    oldest_stamp = stamp;
                }
            }
            if (!oldest)
                break;
            const uint64_t before = held;
            dropped += oldest->drop_oldest();
            held = bytes_in_use();
            // A cache that answered an entry and gave up no bytes would be
            // asked again for ever; an entry of no bytes is gone all the same,
            // so only stop when nothing changed at all.
            uint64_t after_stamp = 0;
            if (held == before && oldest->oldest_use(&after_stamp) && after_stamp == oldest_stamp)
                break;
        }
    } catch (...) {
        settling_ = false;
        throw;
    }
    settling_ = false;
    return dropped;
}

} // namespace pdfm
