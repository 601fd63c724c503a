// Brush arithmetic: the ring shows as the cursor from 3 to 124 view points,
// the spray preview samples every k-th point and its dots depend only on the
// point's index.
#include "canvas/core/brush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Brush, RingCursorRangeAndSprayPattern) {
  struct Case {
    double diameter, scale, bs, points;
  } cases[] = {
      {1.5, 4, 2, 3}, {62, 4, 2, 124}, {1, 4, 2, 0}, {65, 4, 2, 0}, {20, 2, 1, 40},
      {20, std::numeric_limits<double>::infinity(), 1, 0}, {20, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diameter);
    EXPECT_EQ(vxmBrushRingCursorPoints(c.diameter, c.scale, c.bs), c.points);
  }
  EXPECT_EQ(vxmSprayPreviewStride(1000), 2u);
  EXPECT_EQ(vxmSprayPreviewStride(300), 1u);
  EXPECT_EQ(vxmSprayPreviewStride(0), 1u);
  const auto a = vxmSprayDotOffsets(7, 5, 2), b = vxmSprayDotOffsets(7, 5, 2), c = vxmSprayDotOffsets(8, 5, 2);
  ASSERT_EQ(a.size(), 8u);
  bool differ = false;
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].y, b[i].y);
    EXPECT_LE(std::hypot(a[i].x, a[i].y), 10 + 1e-9);
    differ |= a[i].x != c[i].x;
  }
  EXPECT_TRUE(differ);
}

}  // namespace
