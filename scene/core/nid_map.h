// A hash map from node ids to small values, kept in one flat table.
//
// The scene's lookup index answers a find for every node an edit reaches,
// for each of its ancestors: a node-based map pays a cache miss for the
// bucket and another for the node on every step. Here a key and its value
// share one slot of an open-addressing table (linear probing, at most half
// full), so a find is usually one miss.
//
// Unlike std::unordered_map, an insertion or an erase may move other
// entries: references and iterators hold only until the next insertion or
// erase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "scene/core/table_memory.h"

namespace svgscene::detail {

template <typename Value>
class NidMap {
 public:
  struct Slot {
    uint64_t first = 0;
    Value second{};
    bool used = false;
  };
  // A slot of the table; null is end().
  class iterator {
   public:
    iterator() = default;
    explicit iterator(Slot* s) : s_(s) {}
    Slot& operator*() const { return *s_; }
    Slot* operator->() const { return s_; }
    bool operator==(const iterator& o) const { return s_ == o.s_; }
    bool operator!=(const iterator& o) const { return s_ != o.s_; }

   private:
    Slot* s_ = nullptr;
  };

  NidMap() = default;
  NidMap(NidMap&& o) noexcept { *this = std::move(o); }
  NidMap& operator=(NidMap&& o) noexcept {
    if (this != &o) {
      slots_ = std::move(o.slots_);
      size_ = o.size_;
      mask_ = o.mask_;
      o.slots_.clear();
      o.size_ = 0;
      o.mask_ = 0;
    }
    return *this;
  }
  NidMap(const NidMap&) = delete;
  NidMap& operator=(const NidMap&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  iterator end() const { return iterator(); }

  void clear() {
    slots_.clear();
    size_ = 0;
    mask_ = 0;
  }

  // Room for n entries without growing.
  void reserve(size_t n) {
    size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    if (cap > slots_.size()) rehash(cap);
  }

  iterator find(uint64_t key) {
    if (size_ == 0) return end();
    for (size_t i = home(key);; i = (i + 1) & mask_) {
      if (!slots_[i].used) return end();
      if (slots_[i].first == key) return iterator(&slots_[i]);
    }
  }
  // Asks for the key's home slot to be brought into cache ahead of a find.
  void prefetch(uint64_t key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[home(key)]);
  }
  size_t count(uint64_t key) const { return const_cast<NidMap*>(this)->find(key) != end() ? 1 : 0; }
  Value& at(uint64_t key) {
    iterator it = find(key);
    if (it == end()) throw std::out_of_range("NidMap::at");
    return it->second;
  }

  // The key's value, a default one inserted when the key is new.
  Value& operator[](uint64_t key) {
    if (2 * (size_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
    size_t i = home(key);
    for (; slots_[i].used; i = (i + 1) & mask_)
      if (slots_[i].first == key) return slots_[i].second;
    slots_[i].used = true;
    slots_[i].first = key;
    slots_[i].second = Value{};
    ++size_;
    return slots_[i].second;
  }

  // Erases the entry; the entries after it in its run move back, so that
  // no probe meets a gap before the key it looks for.
  void erase(iterator it) {
    size_t hole = size_t(&*it - slots_.data());
    slots_[hole].used = false;
    --size_;
    for (size_t i = (hole + 1) & mask_; slots_[i].used; i = (i + 1) & mask_) {
      const size_t h = home(slots_[i].first);
      // The entry may fill the hole when its home does not lie in (hole, i].
      const bool stays = hole < i ? (hole < h && h <= i) : (hole < h || h <= i);
      if (stays) continue;
      slots_[hole] = std::move(slots_[i]);
      slots_[i].used = false;
      hole = i;
    }
  }

 private:
  size_t home(uint64_t key) const {
    // Node ids are handed out in runs (a subtree put into the tree takes
    // consecutive ones, in document order), and the runs are what commands
    // index, look up and unindex together. Each run of eight keys that
    // differ only in their low three bits keeps its order in eight
    // neighbouring slots, a few cache lines instead of eight misses; the
    // runs themselves are spread by Fibonacci hashing.
    const uint64_t run = ((key >> 3) * 0x9E3779B97F4A7C15ull) >> 32;
    return size_t((run << 3) | (key & 7)) & mask_;
  }

  void rehash(size_t cap) {
    std::vector<Slot, TableAllocator<Slot>> old_slots = std::move(slots_);
    slots_.assign(cap, Slot{});
    mask_ = cap - 1;
    for (Slot& s : old_slots) {
      if (!s.used) continue;
      size_t i = home(s.first);
      while (slots_[i].used) i = (i + 1) & mask_;
      slots_[i] = std::move(s);
    }
  }

  std::vector<Slot, TableAllocator<Slot>> slots_;
  size_t size_ = 0;
  size_t mask_ = 0;
};

}  // namespace svgscene::detail
