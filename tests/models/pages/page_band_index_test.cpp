#include "models/pages/page_band_index.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PageBandIndex, QueriesOverlappingBands) {
  // A tall band early on must be found even when later bands start past the query.
  VXMPageBandIndex idx({{500, 600, 3}, {0, 1000, 7}, {100, 200, 1}, {300, 400, 2}, {NAN, 10, 9}});
  struct Case {
    double top, bottom;
    std::vector<size_t> hits;
  };
  const Case cases[] = {
      {150, 160, {1, 7}}, {200, 300, {1, 2, 7}}, {650, 700, {7}},    {1001, 2000, {}},
      {-50, -1, {}},      {550, 550, {3, 7}},    {NAN, 10, {}},      {-INFINITY, INFINITY, {1, 2, 3, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(idx.query(c.top, c.bottom), c.hits) << c.top << ".." << c.bottom;
  EXPECT_EQ(idx.bands().size(), 4u);
}

}  // namespace
