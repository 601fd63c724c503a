// The ruler and ghost widgets: coalesced renders, what a frame shows, and
// clicks passing through.
#include "canvas/view/rulers.h"

#include <gtest/gtest.h>

#include "canvas/view/qt_env.h"
#include "canvas/view/view_test_support.h"
#include "gfx/surface.h"

namespace {

bool all_transparent(gfx::Surface* s) {
  const VXMSurfacePixels at = vxmSurfacePixels(s);
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x)
      if (at(x, y) != 0) return false;
  return true;
}

int count_colour(gfx::Surface* s, uint32_t colour) {
  const VXMSurfacePixels at = vxmSurfacePixels(s);
  int n = 0;
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x) n += at(x, y) == colour;
  return n;
}

TEST(RulerView, RendersAreCoalescedAndEqualRunsCauseNone) {
  vxmTestApp();
  vxmDrainMainQueue();
  VXMSkiaRulerView r;
  r.resize(300, 16);
  const int start = r.renderCount();
  r.updateWithBase(10, 1);
  r.updateWithBase(20, 2);
  r.setNumberingRuns({{0, 100, 0}, {120, 200, 120}});
  EXPECT_TRUE(r.renderScheduled());
  vxmDrainMainQueue();
  EXPECT_EQ(r.renderCount(), start + 1);
  EXPECT_FALSE(r.renderScheduled());

  // The same runs again (in another order): nothing queued.
  r.setNumberingRuns({{120, 200, 120}, {0, 100, std::nullopt}});
  EXPECT_FALSE(r.renderScheduled());
  vxmDrainMainQueue();
  EXPECT_EQ(r.renderCount(), start + 1);

  // updateWithBase always asks.
  r.updateWithBase(20, 2);
  EXPECT_TRUE(r.renderScheduled());
  vxmDrainMainQueue();
  EXPECT_EQ(r.renderCount(), start + 2);
}

// A resize draws nothing at once (the sizes a window's layout passes
// through as it is shown are never drawn): the queued render draws the
// frame of the last size, or a paint before it does, which the render then
// leaves alone.
TEST(RulerView, AResizeIsDrawnByTheNextRenderOrPaint) {
  vxmTestApp();
  vxmDrainMainQueue();
  VXMSkiaRulerView r;
  r.resize(300, 16);
  r.updateWithBase(0, 1);
  r.show();  // a hidden widget's resize waits for its show
  vxmDrainMainQueue();
  const int start = r.renderCount();
  ASSERT_GT(start, 0);
  r.resize(150, 16);
  r.resize(200, 16);
  EXPECT_EQ(r.renderCount(), start);
  EXPECT_TRUE(r.renderScheduled());
  vxmDrainMainQueue();
  EXPECT_EQ(r.renderCount(), start + 1);
  ASSERT_TRUE(r.frameSurface());
  EXPECT_EQ(r.frameSurface()->width(), int(200 * r.backingScale()));

  r.resize(250, 16);
  QImage shown(int(250 * r.backingScale()), int(16 * r.backingScale()), QImage::Format_ARGB32_Premultiplied);
  shown.fill(0);
  r.render(&shown);
  EXPECT_EQ(r.renderCount(), start + 2) << "the paint draws the frame of its size";
  ASSERT_TRUE(r.frameSurface());
  EXPECT_EQ(r.frameSurface()->width(), shown.width());
  EXPECT_GT(count_colour(r.frameSurface(), 0xFF777777u), 0);
  vxmDrainMainQueue();
  EXPECT_EQ(r.renderCount(), start + 2) << "the queued render is taken in by the paint's frame";
}

TEST(RulerView, DrawsTicksInGreyAndTheCornerTransparent) {
  vxmTestApp();
  VXMSkiaRulerView r;
  r.resize(200, 16);  // no window: backing scale 2
  r.updateWithBase(0, 1);
  r.renderNow();
  gfx::Surface* s = r.frameSurface();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->width(), 400);
  EXPECT_EQ(s->height(), 32);
  // The major tick at 50 crosses the whole thickness.
  for (int y = 0; y < 32; ++y) EXPECT_EQ(s->getPixel(101, y), 0xFF777777u) << y;
  EXPECT_GT(count_colour(s, 0xFF777777u), 32 * 4);

  r.setCornerOnly(true);
  r.renderNow();
  EXPECT_TRUE(all_transparent(r.frameSurface()));
}

TEST(RulerView, ShadesTheGapBetweenSpreads) {
  vxmTestApp();
  VXMSkiaRulerView r;
  r.setHorizontal(false);
  r.resize(16, 300);
  r.updateWithBase(0, 1);
  r.setNumberingRuns({{0, 100, 0}, {150, 300, 150}});
  r.renderNow();
  gfx::Surface* s = r.frameSurface();
  // Inside the gap (100..150): the shade; inside a spread away from ticks: clear.
  const uint32_t gap = s->getPixel(4, 2 * 125 + 1);
  EXPECT_NE(gap, 0u);
  EXPECT_LT(gap >> 24, 0x40u);
  EXPECT_EQ(s->getPixel(4, 2 * 23), 0u);
}

// A view resized while hidden makes no frame then (the guide ghost stays
// hidden until a drag; rulers of a window being made have no zoom yet); one
// shown again after such a resize draws a frame of its new size.
TEST(RulerView, AHiddenViewIsDrawnWhenItShows) {
  vxmTestApp();
  vxmDrainMainQueue();
  QWidget parent;
  parent.resize(400, 300);
  auto* ghost = new VXMSkiaGhostView(&parent);
  auto* ruler = new VXMSkiaRulerView(&parent);
  ruler->resize(300, 16);
  parent.show();
  vxmDrainMainQueue();
  ghost->resize(380, 280);
  // A grab of the parent (as an opacity effect over it draws it) hands the
  // hidden view its resize.
  (void)parent.grab();
  EXPECT_EQ(ghost->size(), QSize(380, 280));
  EXPECT_EQ(ghost->renderCount(), 0);
  EXPECT_EQ(ghost->frameSurface(), nullptr);
  ASSERT_TRUE(ruler->frameSurface());
  const double k = ruler->backingScale();
  EXPECT_EQ(ruler->frameSurface()->width(), int(300 * k));

  ruler->hide();
  ruler->resize(360, 16);
  (void)parent.grab();
  const int hidden = ruler->renderCount();
  ruler->updateWithBase(0, 1);
  ruler->show();
  vxmDrainMainQueue();
  EXPECT_GT(ruler->renderCount(), hidden) << "drawn as it shows";
  EXPECT_EQ(ruler->frameSurface()->width(), int(360 * k));
  EXPECT_GT(count_colour(ruler->frameSurface(), 0xFF777777u), 0) << "its ticks";
}

TEST(RulerView, ClicksPassThroughBoth) {
  vxmTestApp();
  VXMSkiaRulerView r;
  VXMSkiaGhostView g;
  EXPECT_TRUE(r.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(g.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(GhostView, ShowsAndHidesWithoutRedrawingWhenInactive) {
  vxmTestApp();
  vxmDrainMainQueue();
  QWidget parent;
  parent.resize(100, 100);
  auto* g = new VXMSkiaGhostView(&parent);
  g->resize(100, 100);
  parent.show();
  EXPECT_TRUE(g->isHidden());
  const int start = g->renderCount();

  // Inactive: requests and hides do nothing.
  g->setNeedsRender();
  EXPECT_FALSE(g->renderScheduled());
  g->hideGuide();
  EXPECT_TRUE(g->isHidden());
  vxmDrainMainQueue();
  EXPECT_EQ(g->renderCount(), start);

  g->showGuideKind("v", {20, 40}, gfx::Rect::XYWH(16, 16, 84, 84));
  EXPECT_FALSE(g->isHidden());
  vxmDrainMainQueue();
  const int shown = g->renderCount();
  EXPECT_GT(shown, start);
  // During a drag the calls only move the line: one redraw for the burst.
  g->showGuideKind("v", {30.2, 40}, gfx::Rect::XYWH(16, 16, 84, 84));
  g->showGuideKind("v", {31.2, 40}, gfx::Rect::XYWH(16, 16, 84, 84));
  vxmDrainMainQueue();
  EXPECT_EQ(g->renderCount(), shown + 1);
  gfx::Surface* s = g->frameSurface();
  const double k = g->backingScale();
  EXPECT_EQ(s->getPixel(int(31.5 * k), int(50 * k)), 0xFF00D0FFu);
  EXPECT_EQ(s->getPixel(int(30.5 * k), int(50 * k)), 0u);

  g->hideGuide();
  EXPECT_TRUE(g->isHidden());
  EXPECT_FALSE(g->model().active());
  EXPECT_FALSE(g->renderScheduled());
}

}  // namespace
