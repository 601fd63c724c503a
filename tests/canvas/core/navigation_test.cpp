// The navigator's rectangles and the scroll arithmetic of the PDF reading keys.
#include "canvas/core/navigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Kept as names so the table rows below can feed non-finite numbers in and show that each gives no
// scroll.
constexpr double kNavigationNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kNavigationInf = std::numeric_limits<double>::infinity();

// A 500 x 400 point view at 2x on a 1000 x 800 page: fit is one pixel per unit.
VXMCamera navigation_makeCamera() {
  VXMCamera c;
  c.backingScale = 2;
  c.boundsW = 500, c.boundsH = 400;
  c.drawableW = 1000, c.drawableH = 800;
  c.ww = 1000, c.wh = 800;
  return c;
}

// The arguments are in world units, and ppu of 1 makes points and units the same, so rows that
// don't care about the scale can leave it out. The view's left and width are fixed because these
// tests vary only the vertical axis.
VXMPdfScrollMetrics metrics(double visTop, double visH, double contentTop, double contentH, double ppu = 1) {
  VXMPdfScrollMetrics m;
  m.visible = gfx::Rect::XYWH(0, visTop, 600, visH);
  m.pointsPerUnit = ppu;
  m.contentTop = contentTop;
  m.contentHeight = contentH;
  return m;
}

TEST(Navigation, NavigatorRectsFollowTheCamera) {
  VXMCamera c = navigation_makeCamera();
  // A zoom and an uneven pan keep the visible rectangle different from the page, so swapped
  // outputs would show.
  c.setZoom(1.6, {30, -12}, 0);
  gfx::Rect page, visible;
  double ppu = 0;
  ASSERT_TRUE(vxmNavigatorPageRect(c, &page, &visible, &ppu));
  EXPECT_EQ(page, gfx::Rect::XYWH(0, 0, 1000, 800));
  // The fit of 1 pixel per unit times zoom 1.6 gives 1.6 pixels, and 2 pixels make a point, hence
  // 0.8 points per unit.
  EXPECT_DOUBLE_EQ(ppu, 1.6 * 0.5);  // 1.6 pixels per unit at 2x
  const gfx::Rect shown = c.visibleWorldRect();
  EXPECT_NEAR(visible.left, shown.left, 1e-9);
  EXPECT_NEAR(visible.top, shown.top, 1e-9);
  EXPECT_NEAR(visible.width(), shown.width(), 1e-9);
  EXPECT_NEAR(visible.height(), shown.height(), 1e-9);
  // The world point at the view's top left is the visible rect's corner.
  const gfx::Point corner = c.worldFromView({0, 0});
  EXPECT_NEAR(visible.left, corner.x, 1e-9);
  EXPECT_NEAR(visible.top, corner.y, 1e-9);

  // One zero dimension, of the view or of the page, is enough to be refused. The refusal must
  // leave the caller's rectangle as it was.
  VXMCamera noBounds = navigation_makeCamera();
  noBounds.boundsW = 0;
  VXMCamera noPage = navigation_makeCamera();
  noPage.wh = 0;
  for (const VXMCamera& bad : {noBounds, noPage}) {
    gfx::Rect untouched = gfx::Rect::XYWH(1, 2, 3, 4);
    EXPECT_FALSE(vxmNavigatorPageRect(bad, &untouched, nullptr, nullptr));
    EXPECT_EQ(untouched, gfx::Rect::XYWH(1, 2, 3, 4));
  }
}

TEST(Navigation, PagesVerticalExtentSpansAllPages) {
  std::vector<VXMPageChrome> pages(3);
  // The bottoms are 900, 400 and 1800, so the extent runs from the least top, 100, to the greatest
  // bottom, 1800: a height of 1700. Adding up the page heights would give 1900, counting the
  // neighbour and missing the gap.
  pages[0].y = 100, pages[0].h = 800;
  pages[1].x = 600, pages[1].y = 100, pages[1].h = 300;  // beside the first
  pages[2].y = 1000, pages[2].h = 800;
  double top = 0, height = 0;
  ASSERT_TRUE(vxmPagesVerticalExtent(pages, &top, &height));
  EXPECT_EQ(top, 100);
  EXPECT_EQ(height, 1700);
  EXPECT_FALSE(vxmPagesVerticalExtent({}, &top, &height));
}

TEST(Navigation, ScreenfulIsNineTenthsOfTheViewAndAStepIs48Points) {
  // The screenful is 0.9 * 500 = 450 units. The view can move down by 3000 - 500 = 2500, so the
  // delta is not cut short.
  const VXMPdfScrollMetrics m = metrics(0, 500, 0, 3000, 2);
  EXPECT_DOUBLE_EQ(vxmPdfScreenfulAmount(m), 450);
  EXPECT_DOUBLE_EQ(vxmPdfStepAmount(m), 24);  // 48 points at 2 points per unit
  EXPECT_EQ(vxmPdfScrollDelta(m, 1, vxmPdfScreenfulAmount(m)), 450);
  // No points per unit gives no step.
  const VXMPdfScrollMetrics flat = metrics(0, 500, 0, 3000, 0);
  // Whatever the step amount comes to without a scale, the delta made from it must be 0.
  EXPECT_EQ(vxmPdfScrollDelta(flat, 1, vxmPdfStepAmount(flat)), 0);
}

TEST(Navigation, ScrollDeltaKeepsTheViewWithinTheContent) {
  // The view's top may lie between contentTop and contentTop + contentHeight - visible height,
  // here mostly 0 to 2500. From 2400 a step of 450 therefore stops after 100. A view already
  // outside that range counts from the nearest end: from -100 down, the target is 0 + 450, so the
  // delta is 550. A key never scrolls against its direction, so up from -100 gives 0 and not the
  // 100 that would bring the view back to the top.
  const struct {
    const char* what;
    VXMPdfScrollMetrics m;
    int direction;
    double amount, delta;
  } cases[] = {
      {"down", metrics(0, 500, 0, 3000), 1, 450, 450},
      {"up in the middle", metrics(1000, 500, 0, 3000), -1, 450, -450},
      {"up at the top", metrics(0, 500, 0, 3000), -1, 450, 0},
      {"down near the bottom stops there", metrics(2400, 500, 0, 3000), 1, 450, 100},
      {"down at the bottom", metrics(2500, 500, 0, 3000), 1, 450, 0},
      {"up with space above the content stays", metrics(-100, 500, 0, 3000), -1, 450, 0},
      {"down with space above the content", metrics(-100, 500, 0, 3000), 1, 450, 550},
      {"down with space below the content stays", metrics(2600, 500, 0, 3000), 1, 450, 0},
      {"content starting below zero", metrics(-400, 500, -500, 3000), -1, 450, -100},
      {"content no taller than the view", metrics(0, 500, 0, 500), 1, 450, 0},
      {"direction 0", metrics(0, 500, 0, 3000), 0, 450, 0},
      {"direction 2", metrics(0, 500, 0, 3000), 2, 450, 0},
      {"zero amount", metrics(0, 500, 0, 3000), 1, 0, 0},
      {"negative amount", metrics(0, 500, 0, 3000), 1, -450, 0},
      {"infinite amount", metrics(0, 500, 0, 3000), 1, kNavigationInf, 0},
      {"NaN amount", metrics(0, 500, 0, 3000), 1, kNavigationNaN, 0},
      {"NaN top", metrics(kNavigationNaN, 500, 0, 3000), 1, 450, 0},
      {"infinite content", metrics(0, 500, 0, kNavigationInf), 1, 450, 0},
      {"empty view", metrics(0, 0, 0, 3000), 1, 450, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vxmPdfScrollDelta(c.m, c.direction, c.amount), c.delta) << c.what;
}

TEST(Navigation, OnlyNormalDeltasScroll) {
  // The smallest denormal is not zero, yet it must not scroll, so a plain comparison with 0 would
  // not do.
  for (double d : {0.0, -0.0, std::numeric_limits<double>::denorm_min(), kNavigationInf, -kNavigationInf, kNavigationNaN})
    EXPECT_FALSE(vxmPdfDeltaScrolls(d)) << d;
  // min() is the smallest positive normal double, the very edge of what scrolls; the sign makes no
  // difference.
  for (double d : {1e-3, -450.0, std::numeric_limits<double>::min()}) EXPECT_TRUE(vxmPdfDeltaScrolls(d)) << d;
}

TEST(Navigation, ArrowKeyActions) {
  using A = VXMPdfArrowAction;
  // Option turns the vertical arrows from steps into screenfuls and leaves the horizontal ones
  // without an action. Codes 122 and 127 sit just outside the four handled, so a range check that
  // is off by one fails here.
  const struct {
    int key;
    bool option;
    A action;
  } cases[] = {
      {123, false, A::PrevPage},  {124, false, A::NextPage},  {123, true, A::None},     {124, true, A::None},
      {125, false, A::StepDown},  {126, false, A::StepUp},    {125, true, A::ScreenDown}, {126, true, A::ScreenUp},
      {122, false, A::None},      {127, false, A::None},      {0, false, A::None},
  };
  for (const auto& c : cases) EXPECT_EQ(vxmPdfArrowAction(c.key, c.option), c.action) << c.key << " " << c.option;
}

}  // namespace
