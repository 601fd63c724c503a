// A resize handle's drag as factors and a fixed point: each handle, Shift and
// Option, mirrors, grid snapping of the moved edge (never when rotated), the
// fixed point that keeps the outer stroke edge, and the matrix text.
#include "canvas/core/resize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Resize, FactorsAndFixedPointPerHandleAndModifier) {
  const svgscene::Rect box{0, 0, 100, 50};
  struct Case {
    const char* what;
    const char* dir;
    svgscene::Point down, to;
    bool shift, alt;
    VXMResizeScale want;
  } cases[] = {
      {"e by +50", "e", {100, 25}, {150, 25}, false, false, {1.5, 1, 0, 0}},
      {"e with Shift", "e", {100, 25}, {150, 25}, true, false, {1.5, 1.5, 0, 0}},
      {"e with Option: about the centre", "e", {100, 25}, {150, 25}, false, true, {2, 1, 50, 25}},
      {"n with Shift takes sy", "n", {50, 0}, {50, -25}, true, false, {1.5, 1.5, 0, 50}},
      {"nw fixes the se corner", "nw", {0, 0}, {-50, 25}, false, false, {1.5, 0.5, 100, 50}},
      {"w past the opposite edge mirrors", "w", {0, 25}, {150, 25}, false, false, {-0.5, 1, 100, 0}},
      {"w onto the opposite edge is flat", "w", {0, 25}, {100, 25}, false, false, {0, 1, 100, 0}},
      {"s ignores the horizontal motion", "s", {50, 50}, {90, 100}, false, false, {1, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VXMResizeStart st{box, {}, c.down, c.dir, {}, false, false};
    VXMResizeScale got;
    ASSERT_TRUE(vxmResizeStep(st, c.to.x, c.to.y, c.shift, c.alt, &got));
    EXPECT_DOUBLE_EQ(got.sx, c.want.sx);
    EXPECT_DOUBLE_EQ(got.sy, c.want.sy);
    EXPECT_DOUBLE_EQ(got.ax, c.want.ax);
    EXPECT_DOUBLE_EQ(got.ay, c.want.ay);
  }
}

TEST(Resize, TheMovedEdgeSnapsToTheGridUnlessRotated) {
  // An east edge at 103 dragged by 4 snaps to 110: dx = 7.
  VXMResizeStart st{{3, 0, 103, 10}, {}, {103, 5}, "e", {true, 10, 0}, false, false};
  VXMResizeScale got;
  ASSERT_TRUE(vxmResizeStep(st, 107, 5, false, false, &got));
  EXPECT_DOUBLE_EQ(got.sx, 107.0 / 100);
  st.grid.origin = 5;  // the grid 5, 15, ... : 107 snaps to 105
  ASSERT_TRUE(vxmResizeStep(st, 107, 5, false, false, &got));
  EXPECT_DOUBLE_EQ(got.sx, 102.0 / 100);
  st.rotated = true;
  ASSERT_TRUE(vxmResizeStep(st, 107, 5, false, false, &got));
  EXPECT_DOUBLE_EQ(got.sx, 104.0 / 100);
}

TEST(Resize, TheFixedPointKeepsTheOuterStrokeEdgeWhenStrokesScale) {
  // A 100 × 100 box with a 10-unit stroke overhang, doubled by the e handle.
  VXMResizeStart st{{0, 0, 100, 100}, {-10, -10, 110, 110}, {100, 50}, "e", {}, false, true};
  VXMResizeScale got;
  ASSERT_TRUE(vxmResizeStep(st, 200, 50, false, false, &got));
  const double k = std::sqrt(2.0);
  EXPECT_NEAR(got.ax, -(k - 1) * 10, 1e-12);
  EXPECT_DOUBLE_EQ(got.ay, 0);  // sy = 1: no vertical move
  // The outer left edge: the scaled geometry edge less the grown overhang.
  const double left = got.ax + got.sx * (0 - got.ax) - 10 * k;
  EXPECT_NEAR(left, -10, 1e-9);
  // The same drag from the w side keeps the right edge at 110.
  st.dir = "w";
  st.down = {0, 50};
  ASSERT_TRUE(vxmResizeStep(st, -100, 50, false, false, &got));
  EXPECT_NEAR(got.ax + got.sx * (100 - got.ax) + 10 * k, 110, 1e-9);
  // Not with Option, nor while the grid snaps, nor without strokes scaling.
  for (auto change : {+[](VXMResizeStart& s) { s.scaleStrokes = false; },
                      +[](VXMResizeStart& s) { s.grid = {true, 10, 0}; },
                      +[](VXMResizeStart& s) { s.ink = {}; }}) {
    VXMResizeStart other = st;
    change(other);
    ASSERT_TRUE(vxmResizeStep(other, -100, 50, false, false, &got));
    EXPECT_DOUBLE_EQ(got.ax, 100);
  }
  ASSERT_TRUE(vxmResizeStep(st, -100, 50, false, true, &got));
  EXPECT_DOUBLE_EQ(got.ax, 50);
}

TEST(Resize, FlatBoxesAreIgnoredAndFlatOrNonFiniteScalesAreDegenerate) {
  VXMResizeScale got{7, 7, 7, 7};
  EXPECT_FALSE(vxmResizeStep({{0, 0, 0, 50}, {}, {0, 0}, "e", {}, false, false}, 10, 0, false, false, &got));
  EXPECT_FALSE(vxmResizeStep({{}, {}, {0, 0}, "e", {}, false, false}, 10, 0, false, false, &got));
  EXPECT_EQ(got.sx, 7);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  EXPECT_TRUE(vxmResizeIsDegenerate({0, 1, 0, 0}));
  EXPECT_TRUE(vxmResizeIsDegenerate({1, 0, 0, 0}));
  EXPECT_TRUE(vxmResizeIsDegenerate({inf, 1, 0, 0}));
  EXPECT_TRUE(vxmResizeIsDegenerate({1, nan, 0, 0}));
  EXPECT_TRUE(vxmResizeIsDegenerate({2, 2, nan, 0}));
  EXPECT_FALSE(vxmResizeIsDegenerate({-1, 1e-6, 5, 5}));
  EXPECT_TRUE(vxmResizeIsIdentity({1 + 5e-10, 1, 3, 3}));
  EXPECT_FALSE(vxmResizeIsIdentity({1 + 2e-9, 1, 3, 3}));
}

TEST(Resize, MatrixTextOfAScaleAboutAPoint) {
  EXPECT_EQ(vxmMatrixText(vxmScaleMatrix({2, 2, 10, 20})), "matrix(2,0,0,2,-10,-20)");
  EXPECT_EQ(vxmMatrixText(vxmScaleMatrix({-1, 1.5, 0.5, 0})), "matrix(-1,0,0,1.5,1,0)");
  EXPECT_EQ(vxmMatrixText(vxmScaleMatrix({1.00004, 1, 0, 0})), "matrix(1,0,0,1,0,0)");
}

}  // namespace
