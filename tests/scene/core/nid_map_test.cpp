#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scene/core/nid_map.h"

using svgscene::detail::NidMap;

namespace {

void nid_map_expect_same(NidMap<int>& map, const std::unordered_map<uint64_t, int>& want,
                         const std::vector<uint64_t>& keys, const char* when) {
  ASSERT_EQ(map.size(), want.size()) << when;
  for (uint64_t k : keys) {
    auto it = map.find(k);
    auto w = want.find(k);
    ASSERT_EQ(it != map.end(), w != want.end()) << when << " key " << k;
    if (it != map.end()) {
      EXPECT_EQ(it->first, k) << when;
      EXPECT_EQ(it->second, w->second) << when << " key " << k;
    }
  }
}

}  // namespace

// Random inserts, updates and erases (long probe runs that wrap round the
// table, erases inside them, growth) answer as std::unordered_map does after
// every step: over small dense key spaces, and over runs of consecutive keys
// far apart (the runs share neighbouring slots, so runs whose homes meet
// make long probe sequences), the top of the key range included.
TEST(NidMap, AnswersAsAnUnorderedMap) {
  std::vector<std::vector<uint64_t>> spaces;
  for (uint64_t n : {uint64_t(8), uint64_t(40), uint64_t(300)}) {
    std::vector<uint64_t> keys;
    for (uint64_t k = 0; k < n; ++k) keys.push_back(k);
    spaces.push_back(std::move(keys));
  }
  {
    std::vector<uint64_t> keys;
    for (uint64_t base : {uint64_t(0), (uint64_t(1) << 20) + 5, (uint64_t(1) << 33) + 3, (uint64_t(1) << 35) + 3, ~uint64_t(0) - 40})
      for (uint64_t k = 0; k < 30; ++k) keys.push_back(base + k);
    spaces.push_back(std::move(keys));
  }
  for (const std::vector<uint64_t>& keys : spaces) {
    std::mt19937_64 rng(keys.size());
    NidMap<int> map;
    std::unordered_map<uint64_t, int> want;
    for (int step = 0; step < 3000; ++step) {
      const uint64_t k = keys[rng() % keys.size()];
      const int op = int(rng() % 3);
      if (op == 0) {
        auto it = map.find(k);
        if (it != map.end()) map.erase(it);
        want.erase(k);
      } else {
        map[k] = step;
        want[k] = step;
      }
      nid_map_expect_same(map, want, keys, "after a step");
      if (::testing::Test::HasFatalFailure()) return;
    }
    // Empty it again, then refill: erased slots leave no gaps behind.
    for (uint64_t k : keys)
      if (auto it = map.find(k); it != map.end()) map.erase(it);
    want.clear();
    nid_map_expect_same(map, want, keys, "emptied");
    for (size_t i = 0; i < keys.size(); i += 3) map[keys[i]] = want[keys[i]] = int(i);
    nid_map_expect_same(map, want, keys, "refilled");
  }
}

TEST(NidMap, DefaultsMovesAndAt) {
  NidMap<int> map;
  EXPECT_EQ(map.find(7), map.end());  // an empty table has no slots to probe
  EXPECT_EQ(map[7], 0);               // a new key gets the default value
  map[0] = 5;                         // nid 0 is a key like any other
  map.reserve(1000);
  EXPECT_EQ(map.count(0), 1u);
  EXPECT_EQ(map.at(0), 5);
  EXPECT_THROW(map.at(8), std::out_of_range);
  NidMap<int> moved(std::move(map));
  EXPECT_EQ(moved.size(), 2u);
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.find(0), map.end());
  map = std::move(moved);
  EXPECT_EQ(map.at(7), 0);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.count(7), 0u);
}

// A table that grows from the ordinary heap to large-page memory (and is
// moved and cleared on the way) keeps every entry; large blocks come aligned
// to the large page and are usable to their last byte.
TEST(NidMap, GrowsIntoLargePageMemory) {
  for (size_t bytes : {size_t(64), size_t(2) << 20, (size_t(3) << 20) + 8}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(svgscene::detail::table_memory_allocate(bytes));
    ASSERT_NE(p, nullptr);
    if (bytes >= (size_t(2) << 20)) { EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (size_t(2) << 20), 0u); }
    p[0] = 1;
    p[bytes - 1] = 2;
    EXPECT_EQ(p[0] + p[bytes - 1], 3);
    svgscene::detail::table_memory_free(p, bytes);
  }
  NidMap<int> map;
  constexpr uint64_t kNidMapLargeCount = 300000;  // about a million slots, 16 MB
  for (uint64_t k = 1; k <= kNidMapLargeCount; ++k) map[k * 3] = int(k);
  NidMap<int> moved(std::move(map));
  for (uint64_t k = 2; k <= kNidMapLargeCount; k += 2) moved.erase(moved.find(k * 3));
  ASSERT_EQ(moved.size(), size_t(kNidMapLargeCount / 2));
  for (uint64_t k = 1; k <= kNidMapLargeCount; ++k) {
    auto it = moved.find(k * 3);
    ASSERT_EQ(it != moved.end(), k % 2 == 1) << k;
    if (it != moved.end()) { ASSERT_EQ(it->second, int(k)); }
  }
  moved.clear();
  EXPECT_EQ(moved.find(3), moved.end());
  moved[3] = 9;
  EXPECT_EQ(moved.at(3), 9);
}
