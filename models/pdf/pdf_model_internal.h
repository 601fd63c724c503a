// What the PDF model's source files share: the document hold, the raster
// caches, the background projection job, the raster providers and the
// wording of refusals.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gfx/image.h"
#include "pdf/core/memory_budget.h"
#include "pdf/project/links.h"

namespace pdfm {
class Doc;
}
namespace svgscene {
class Scene;
}

// The document lock and the document, shared by the model and its raster
// providers. A provider copied out of a registry just before the model
// unregistered it may run after the model is gone: it finds `released` set
// (under the lock) and answers nothing, never touching a freed document.
struct VXMPdfDocHold {
  std::mutex mutex;
  pdfm::Doc* doc = nullptr;
  bool released = false;
};

// A least-recently-used cache of rasters under (key, scale step), drawing
// from the document's memory budget once attached to it (the model attaches
// its caches at open and detaches them, under the lock, before the document
// goes); the caller holds the document lock.
template <class Key>
struct VXMPdfRasterLRU : pdfm::BudgetedCache {
  struct Entry {
    gfx::ImageRef image;
    typename std::list<std::pair<Key, int32_t>>::iterator use;
    uint64_t bytes = 0;
    uint64_t last_used = 0;
  };
  std::map<std::pair<Key, int32_t>, Entry> entries;
  std::list<std::pair<Key, int32_t>> lru;  // least recent first
  uint64_t count = 0;
  uint64_t bytes = 0;

  ~VXMPdfRasterLRU() override { detach(); }

  gfx::ImageRef find(const Key& key, int32_t step) {
    auto it = entries.find({key, step});
    if (it == entries.end()) return nullptr;
    lru.splice(lru.end(), lru, it->second.use);
    it->second.last_used = next_use();
    return it->second.image;
  }
  // Stores the raster (replacing one under the same key) as the most
  // recently used; the caller then keeps the cache within its own limits
  // and settles the budget (settle).
  void insert(const Key& key, int32_t step, gfx::ImageRef image) {
    erase(key, step);
    const uint64_t size = image ? uint64_t(image->width()) * uint64_t(image->height()) * 4 : 0;
    lru.emplace_back(key, step);
    entries[{key, step}] = Entry{std::move(image), std::prev(lru.end()), size, next_use()};
    ++count;
    bytes += size;
  }
  void erase(const Key& key, int32_t step) {
    auto it = entries.find({key, step});
    if (it == entries.end()) return;
    lru.erase(it->second.use);
    --count;
    bytes -= it->second.bytes;
    entries.erase(it);
  }
  void evict_oldest() {
    if (lru.empty()) return;
    const auto key = lru.front();
    erase(key.first, key.second);
  }
  void clear() {
    entries.clear();
    lru.clear();
    count = 0;
    bytes = 0;
  }
  // Has the document's budget give up what its caches hold beyond it.
  void settle() { settle_budget(); }

  uint64_t held_bytes() const override { return bytes; }
  bool oldest_use(uint64_t* stamp) const override {
    if (lru.empty()) return false;
    *stamp = entries.at(lru.front()).last_used;
    return true;
  }
  uint64_t drop_oldest() override {
    if (lru.empty()) return 0;
    const uint64_t before = bytes;
    evict_oldest();
    return before - bytes;
  }
};

struct VXMPdfRasterCache : VXMPdfRasterLRU<int32_t> {
  static constexpr uint64_t kMaxEntries = 32;
  static constexpr uint64_t kMaxBytes = uint64_t(128) << 20;
};

struct VXMPdfObjCache : VXMPdfRasterLRU<std::string> {
  static constexpr uint64_t kMaxBytes = uint64_t(128) << 20;
};

// One background projection job, shared by the model and the queued work.
struct VXMPdfPageProjection {
  std::string svg;
  std::shared_ptr<svgscene::Scene> scene;
  std::vector<int32_t> pages;
  std::vector<int32_t> wanted;
  uint64_t generation = 0;
  std::chrono::steady_clock::time_point start;
  uint64_t startTicks = 0;
  std::atomic<bool> wantedFlag{true};
};

// A refusal's internal reason as a sentence for the user: without its
// leading "pdf: " and everything up to its first ": " (when text follows),
// the first letter capitalised and "." added; "The document refused the
// change." when nothing is left.
std::string vxm_refusal_sentence(const std::string& reason);

// The scale step of a requested scale: floor(log2) of the scale (1 when it
// is not above 0 or not a number) clamped to 0.25 .. 8.
int32_t vxmPdfScaleStep(double scale);

// The providers registered at open (they hold the hold and their cache).
pdfp::PageSource vxmPdfPageRasterProvider(std::shared_ptr<VXMPdfDocHold> hold,
                                          std::shared_ptr<VXMPdfRasterCache> cache);
pdfp::ObjectSource vxmPdfObjectRasterProvider(std::shared_ptr<VXMPdfDocHold> hold,
                                              std::shared_ptr<VXMPdfObjCache> cache,
                                              std::shared_ptr<std::atomic<int>> token);

// Parses projected text into a clean scene with no undo steps; null when it
// throws or yields no outermost svg element. Any thread.
std::shared_ptr<svgscene::Scene> vxmParseProjectedScene(const std::string& text);

namespace vxm_pdf_model_detail {
// Tests: a hook that makes the parse of a text fail when it answers true
// (empty: none). Any thread.
void set_parse_fault_hook(std::function<bool(const std::string&)> hook);
}  // namespace vxm_pdf_model_detail
