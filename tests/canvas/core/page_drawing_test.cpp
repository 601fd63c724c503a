// Page chrome arithmetic: where grid lines fall and how thin gaps between
// spread rows widen into separator bands.
#include "canvas/core/page_drawing.h"

#include <gtest/gtest.h>

#include "canvas/core/camera.h"
#include "canvas/core/page_chrome.h"

namespace {

TEST(PageDrawing, GridLinePositions) {
  struct Case {
    double origin, spacing, lo, hi;
    std::vector<double> want;
  } cases[] = {
      {0, 10, 5, 30, {10, 20, 30}},
      {0, 10, 5, 29.6, {10, 20, 30}},  // up to half a pixel past the edge
      {0, 10, 5, 29.4, {10, 20}},
      {3, 10, -20, 5, {-17, -7, 3}},   // counted from the origin
      {0, 0, 0, 10, {}},
      {0, -1, 0, 10, {}},
      {0, 1e-9, 0, 10, {}},            // more lines than the cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hi);
    EXPECT_EQ(vxm_grid_line_positions(c.origin, c.spacing, c.lo, c.hi), c.want);
  }
}

TEST(PageDrawing, ThinSeparatorsWidenAboutTheirMiddle) {
  VXMPageModel model;
  VXMCamera camera;
  std::vector<VXMPageChromeInput> pages(2);
  for (int i = 0; i < 2; ++i) {
    pages[i].x = 0, pages[i].y = i * 101.0, pages[i].w = 100, pages[i].h = 100;
    pages[i].spreadIndex = i;
    pages[i].spreadX = 0, pages[i].spreadY = i * 101.0, pages[i].spreadW = 100, pages[i].spreadH = 100;
  }
  model.setPageChrome(pages, false, gfx::Rect(), camera);
  ASSERT_EQ(model.spreadRows.size(), 2u);
  const std::vector<VXMDeviceBand> bands = vxm_separator_bands(model, {0}, gfx::Matrix(), 2);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_DOUBLE_EQ(bands[0].top, 96.5);
  EXPECT_DOUBLE_EQ(bands[0].bottom, 104.5);
  // A wide gap keeps its size; one spread draws none.
  const std::vector<VXMDeviceBand> wide = vxm_separator_bands(model, {0}, gfx::Matrix::Scale(1, 10), 2);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_DOUBLE_EQ(wide[0].bottom - wide[0].top, 10);
  model.setPageChrome({pages[0]}, false, gfx::Rect(), camera);
  EXPECT_TRUE(vxm_separator_bands(model, {0}, gfx::Matrix(), 2).empty());
}

}  // namespace
