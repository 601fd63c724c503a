// The page chrome of a frame as the user sees it: the border, shadow, grid
// (under the artwork), print-tiling margin and checkerboard of a drawing;
// separators between spread rows, page labels and single-page display with
// page records.
#include <gtest/gtest.h>

#include <functional>

#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "gfx/surface.h"

namespace {

const char* kPageChromeDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200">)x"
    R"x(<g id="layer1"><title>Layer 1</title><rect x="200" y="120" width="60" height="60" fill="#f00"/></g>)x"
    R"x(</svg>)x";

class PageChromeViewTest : public VXMToolViewTest {
 protected:
  void SetUp() override { bindDrawing(kPageChromeDoc, 800, 400); }
  uint32_t px(int x, int y) const { return view->frameSurface()->getPixel(x, y) | 0xFF000000u; }
  gfx::Point dev(double x, double y) const { return view->cameraMatrix().mapPoint({x, y}); }
  double bs() const { return view->backingScale(); }
  // Whether a device pixel within r of the world point passes.
  bool near(double x, double y, int r, const std::function<bool(uint32_t)>& test) const {
    const gfx::Point d = dev(x, y);
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (test(px(int(d.x) + dx, int(d.y) + dy))) return true;
    return false;
  }
  static bool isBlack(uint32_t p) { return p == 0xFF000000u; }
  static bool isShadow(uint32_t p) { return p == 0xFFD4D4D4u; }
  static bool gridTint(uint32_t p) {
    const int r = (p >> 16) & 0xFF, b = p & 0xFF;
    return b == 0xFF && r < 0xF0 && r > 0x90;  // the accent at 15-35 % over white
  }
};

TEST_F(PageChromeViewTest, BorderShadowGridAndMarginOfADrawing) {
  view->setPageTilingHidden(true);
  view->renderNow();
  EXPECT_TRUE(near(0, 100, 2, isBlack));  // the border
  const gfx::Point right = dev(400, 100);
  EXPECT_TRUE(isShadow(px(int(right.x + bs()), int(right.y))));
  EXPECT_FALSE(near(50, 60, 1, gridTint));

  view->setGridVisible(true);
  view->renderNow();
  EXPECT_TRUE(near(50, 60, 1, gridTint));
  const gfx::Point between = dev(55, 65);
  EXPECT_EQ(px(int(between.x), int(between.y)), 0xFFFFFFFFu);
  // The grid lies under the artwork: the line at x = 250 is hidden in the red rect.
  EXPECT_FALSE(near(250, 150, 1, gridTint));
  EXPECT_TRUE(near(250, 110, 1, gridTint));

  // The print-tiling margin: dashes inset by 36.
  view->setPageTilingHidden(false);
  view->setPageMargin(36);
  view->renderNow();
  const gfx::Point m = dev(36, 100);
  bool dash = false;
  for (int dy = 0; dy < int(8 * bs()); ++dy) dash = dash || isBlack(px(int(m.x), int(m.y) + dy));
  EXPECT_TRUE(dash);

  view->setArtboardHidden(true);
  view->renderNow();
  EXPECT_FALSE(near(0, 100, 2, isBlack));
  EXPECT_FALSE(isShadow(px(int(right.x + bs()), int(right.y))));
}

TEST_F(PageChromeViewTest, TheCheckerboardShowsWhereThePaperWas) {
  view->setTransparencyVisible(true);
  view->renderNow();
  const gfx::Point d = dev(100, 50);
  int grey = 0, white = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t p = px(int(d.x) + x, int(d.y) + y);
      grey += p == 0xFFCCCCCCu;
      white += p == 0xFFFFFFFFu;
    }
  EXPECT_GT(grey, 200);
  EXPECT_GT(white, 200);
}

VXMPageChromeInput pageChromeViewPage(double x, double y, double w, double h, int spread, const char* name) {
  VXMPageChromeInput p;
  p.x = x, p.y = y, p.w = w, p.h = h;
  p.spreadIndex = spread;
  p.pageName = name;
  p.pageSelf = std::string("p") + name;
  p.spreadX = x, p.spreadY = y, p.spreadW = w, p.spreadH = h;
  return p;
}

TEST_F(PageChromeViewTest, SeparatorsLabelsAndSinglePageDisplay) {
  // Two spread rows one unit apart, a wide page and, beside it, a narrow one.
  view->setPageChrome({pageChromeViewPage(0, 0, 300, 90, 0, "1"), pageChromeViewPage(0, 91, 300, 90, 1, "2"),
                       pageChromeViewPage(310, 91, 10, 90, 1, "3")});
  view->zoomToWorldRect(svgscene::Rect{-20, -20, 420, 220});
  view->setSinglePageMode(false);
  vxmSettleAndRender(*view);
  // The separator: at least 4·bs high about the gap, #E6E6E6 inside, #C8C8C8 at its edges.
  // (Left of the pages: the band runs across the whole view.)
  const gfx::Point gap = dev(-10, 90.5);
  EXPECT_EQ(px(int(gap.x), int(gap.y)), 0xFFE6E6E6u);
  EXPECT_EQ(px(int(gap.x), int(gap.y - 2 * bs() + 0.5)), 0xFFC8C8C8u);
  // Page labels sit under the pages; the narrow page has none.
  auto darkGrey = [&](double cx, double bottom) {
    const gfx::Point c = dev(cx, bottom);
    for (int y = 1; y < int(24 * bs()); ++y)
      for (int x = -int(12 * bs()); x <= int(12 * bs()); ++x) {
        const uint32_t p = px(int(c.x) + x, int(c.y) + y);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r == g && g == b && r < 0xB0) return true;
      }
    return false;
  };
  if (view->fontMgr()) {
    EXPECT_TRUE(darkGrey(150, 181));
    EXPECT_FALSE(darkGrey(315, 181));
  }
  // Every page has its border; in single-page display only the current spread's.
  EXPECT_TRUE(near(0, 150, 2, isBlack));
  view->setSinglePageMode(true);
  vxmSettleAndRender(*view);
  const int32_t current = view->targetSpreadIndex();
  EXPECT_EQ(near(0, 40, 2, isBlack), current == 0);
  EXPECT_EQ(near(0, 150, 2, isBlack), current == 1);
}

}  // namespace
