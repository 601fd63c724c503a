// Page chrome arithmetic: where grid lines fall and how thin gaps between
// spread rows widen into separator bands; a margin's dashes kept between
// frames.
#include "canvas/core/page_drawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "canvas/core/camera.h"
#include "canvas/core/page_chrome.h"
#include "gfx/canvas.h"
#include "gfx/surface.h"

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

// A margin drawn through kept dashes, frame after frame as the view pans,
// zooms, changes its margin or backing scale, and under clips to rows, is
// the margin drawn afresh each time; a margin many screens round keeps only
// the dashes near the view.
TEST(PageDrawing, KeptMarginDashesAreTheMarginDrawnAfresh) {
  constexpr int W = 300, H = 200;
  struct Frame {
    const char* name;
    gfx::Rect margin;
    std::vector<double> columns;
    gfx::Matrix M;
    double bs;
    gfx::Rect clip;  // empty: the whole view
  };
  const gfx::Rect page = gfx::Rect::LTRB(10, 10, 290, 190);
  const gfx::Rect all;
  const Frame frames[] = {
      {"first", page, {100, 200}, gfx::Matrix(), 1, all},
      {"again", page, {100, 200}, gfx::Matrix(), 1, all},
      {"rows", page, {100, 200}, gfx::Matrix(), 1, gfx::Rect::LTRB(0, 5, W, 30)},
      {"panned by a pixel", page, {100, 200}, gfx::Matrix::Translate(1, 0), 1, all},
      {"panned by a fraction", page, {100, 200}, gfx::Matrix::Translate(1.25, -0.5), 1, all},
      {"zoomed far in", page, {100, 200}, gfx::Matrix(40, 0, 0, 40, -300, -350), 1, all},
      {"its rows", page, {100, 200}, gfx::Matrix(40, 0, 0, 40, -300, -350), 1, gfx::Rect::LTRB(0, 40, W, 70)},
      {"panned there", page, {100, 200}, gfx::Matrix(40, 0, 0, 40, -3850, -7500), 1, all},
      {"a column taken away", page, {100}, gfx::Matrix(40, 0, 0, 40, -3850, -7500), 1, all},
      {"another margin", gfx::Rect::LTRB(20, 20, 280, 192), {100}, gfx::Matrix(40, 0, 0, 40, -3850, -7500), 1, all},
      {"another backing scale", gfx::Rect::LTRB(20, 20, 280, 192), {100}, gfx::Matrix(40, 0, 0, 40, -3850, -7500), 2,
       all},
      {"zoomed out", page, {100, 200}, gfx::Matrix(0.5, 0, 0, 0.5, 20, 10), 1, all},
  };
  auto draw = [&](const Frame& f, VXMPageMarginDash* kept) {
    std::unique_ptr<gfx::Surface> s = gfx::Surface::MakeRaster(W, H);
    gfx::Canvas* c = s->getCanvas();
    c->clear(0xFFFFFFFF);
    if (!f.clip.isEmpty()) c->clipRect(f.clip);
    if (kept)
      vxmDrawPageMargin(c, f.margin, f.columns, f.M, f.bs, gfx::Rect::WH(W, H), kept);
    else
      vxmDrawPageMargin(c, f.margin, f.columns, f.M, f.bs);
    return std::vector<uint32_t>(s->pixels(), s->pixels() + size_t(W) * H);
  };
  VXMPageMarginDash kept;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    const std::vector<uint32_t> afresh = draw(f, nullptr);
    const std::vector<uint32_t> laid = draw(f, &kept);
    size_t differing = 0, dark = 0;
    for (size_t i = 0; i < laid.size(); ++i) differing += laid[i] != afresh[i], dark += afresh[i] != 0xFFFFFFFF;
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(dark, 0u);
  }
  // Zoomed far in, the margin runs round thousands of dashes; those kept are
  // the few near the view.
  EXPECT_LT(kept.path.countVerbs(), 400);
  VXMPageMarginDash far;
  draw(frames[5], &far);
  EXPECT_LT(far.path.countVerbs(), 400);
}

}  // namespace
