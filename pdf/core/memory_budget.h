#pragma once
// pdfm::MemoryBudget: the bytes one open document's caches may hold together
// (parsed pages, decoded resources, the renderer's decoded images, parsed
// forms and recorded masks, the model's page and object rasters). Each cache
// keeps its own limit as its maximum; the budget only makes them give way
// sooner: once the caches together hold more than the budget, the least
// recently used entry across all of them goes first, until they fit or none
// of them may give up anything more.
//
// Every cache stamps its entries from the budget's one use clock, so that
// entries of different caches compare by when they were last used.
//
// Threading: none of its own. The budget hangs off the document; its caches
// are attached, detached and settled under the document lock.

#include <cstdint>
#include <memory>
#include <vector>

namespace pdfm {

class MemoryBudget;

// A cache that draws from a document's budget. A class deriving from it
// detaches in its own destructor (the budget may call it until then).
class BudgetedCache {
public:
    BudgetedCache() = default;
    BudgetedCache(const BudgetedCache&) = delete;
    BudgetedCache& operator=(const BudgetedCache&) = delete;
    virtual ~BudgetedCache();

    // Bytes the cache holds now.
    virtual uint64_t held_bytes() const = 0;
    // The use stamp of the least recently used entry the cache may give up;
    // false when it may give up none.
    virtual bool oldest_use(uint64_t* stamp) const = 0;
    // Gives that entry up; answers the bytes freed.
    virtual uint64_t drop_oldest() = 0;

    // Draws from `budget` from now on (from no budget when null), leaving the
    // one it drew from before.
    void attach(std::shared_ptr<MemoryBudget> budget);
    void detach() { attach(nullptr); }
    MemoryBudget* budget() const { return budget_.get(); }

protected:
    // A stamp from the budget's clock (a clock of the cache's own while it
    // is attached to none).
    uint64_t next_use();
    // Has the budget drop what the caches together hold beyond it.
    void settle_budget();

private:
    std::shared_ptr<MemoryBudget> budget_;
    uint64_t own_clock_ = 0;
};

class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t limit) : limit_(limit) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;
    ~MemoryBudget();

    uint64_t limit() const { return limit_; }
    // A lower limit takes effect at the next settle.
    void set_limit(uint64_t bytes) { limit_ = bytes; }
    // The next use stamp (increasing, never 0).
    uint64_t next_use() { return ++clock_; }

    // What the attached caches hold together.
    uint64_t bytes_in_use() const;
    size_t cache_count() const { return caches_.size(); }
    // Drops entries, least recently used first across the caches, while
    // they hold more than the limit and one of them may give something up.
    // Answers the bytes dropped. A settle asked for while one runs (a cache
    // storing as another gives up an entry) does nothing.
    uint64_t settle();

private:
    friend class BudgetedCache;
    uint64_t limit_;
    uint64_t clock_ = 0;
    bool settling_ = false;
    std::vector<BudgetedCache*> caches_;
};

// What a document's caches hold together unless it is opened with another
// budget: the largest of their own limits (the renderer's 128 MiB).
inline constexpr uint64_t kDocumentMemoryBudget = uint64_t(128) << 20;

} // namespace pdfm
