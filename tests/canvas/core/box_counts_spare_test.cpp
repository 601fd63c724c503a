// The box layer's counts made ready ahead of a selection and kept after one.
#include <gtest/gtest.h>

#include <vector>

#include "canvas/core/box_counts_spare.h"

namespace {

// Every count of the view 0 and no run covered.
bool boxSpareClear(const VXMBoxCounts& c) {
  for (int y = 0; y < c.height(); ++y) {
    if (!c.runs(y).empty()) return false;
    for (int x = 0; x < c.width(); ++x)
      if (c.count(x, y) != 0) return false;
  }
  return true;
}

}  // namespace

TEST(BoxCountsSpare, CountsAreMadeForTheSizeAskedAndTakenOnce) {
  VXMSpareBoxCounts spare;
  EXPECT_TRUE(spare.take(40, 30).empty());
  spare.prepare(40, 30);
  EXPECT_TRUE(spare.holds(40, 30));
  EXPECT_TRUE(spare.take(50, 30).empty());  // of another size: none, and those made stay
  EXPECT_TRUE(spare.holds(40, 30));
  VXMBoxCounts c = spare.take(40, 30);
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c.width(), 40);
  EXPECT_EQ(c.height(), 30);
  EXPECT_TRUE(boxSpareClear(c));
  EXPECT_FALSE(spare.holds(40, 30));
  EXPECT_TRUE(spare.take(40, 30).empty());
  // Another size lets the held ones go.
  spare.prepare(40, 30);
  spare.prepare(40, 30);
  spare.take(1, 1);  // waits for them
  spare.prepare(24, 8);
  EXPECT_FALSE(spare.holds(40, 30));
  EXPECT_TRUE(spare.holds(24, 8));
  EXPECT_EQ(spare.take(24, 8).width(), 24);
  spare.prepare(0, 8);
  EXPECT_FALSE(spare.holds(0, 8));
}

// Counts used by a selection and given back hold its boxes; reset for the
// next one they count from 0, whether they are swept afresh (64 rectangles
// or more) or stepped.
TEST(BoxCountsSpare, CountsGivenBackCountAfreshOnceReset) {
  const int w = 64, h = 48;
  std::vector<VXMPixelRect> many;
  for (int i = 0; i < 70; ++i) many.push_back({i % 60, i % 40, i % 60 + 3, i % 40 + 5});
  for (const bool swept : {true, false}) {
    SCOPED_TRACE(swept ? "swept" : "stepped");
    VXMSpareBoxCounts spare;
    VXMBoxCounts used;
    ASSERT_TRUE(used.reset(w, h));
    ASSERT_TRUE(used.add(many));
    ASSERT_GT(used.count(1, 1), 0);
    spare.give(std::move(used));
    ASSERT_TRUE(spare.holds(w, h));
    VXMBoxCounts c = spare.take(w, h);
    ASSERT_TRUE(c.reset(w, h));
    const std::vector<VXMPixelRect> next =
        swept ? std::vector<VXMPixelRect>(many.begin() + 60, many.end()) : std::vector<VXMPixelRect>{{30, 20, 31, 21}};
    std::vector<VXMPixelRect> batch = next;
    if (swept)
      while (batch.size() < 64) batch.insert(batch.end(), next.begin(), next.end());
    ASSERT_TRUE(c.add(batch));
    VXMBoxCounts fresh;
    ASSERT_TRUE(fresh.reset(w, h));
    ASSERT_TRUE(fresh.add(batch));
    for (int y = 0; y < h; ++y) {
      EXPECT_EQ(c.runs(y), fresh.runs(y)) << y;
      for (int x = 0; x < w; ++x) ASSERT_EQ(c.count(x, y), fresh.count(x, y)) << x << "," << y;
    }
  }
  // Cleared now, counts that held boxes hold none.
  VXMBoxCounts c;
  ASSERT_TRUE(c.reset(w, h));
  ASSERT_TRUE(c.add(many));
  c.clearNow();
  EXPECT_TRUE(boxSpareClear(c));
  ASSERT_TRUE(c.reset(w, h));
  ASSERT_TRUE(c.add({{2, 2, 4, 4}}));
  EXPECT_EQ(c.count(2, 2), 1);
  EXPECT_EQ(c.count(1, 1), 0);
}
