/*
 * Feeds page lists to the page model and checks what it derives from them: spread rectangles,
 * rows, ruler runs and the index of vertical page bands. The same call also takes the camera, sets
 * its page rectangle to the current spread and reports whether the view should be fitted, kept or
 * left alone. Later calls compare the new list with the model's state, so several tests call it
 * repeatedly on one model and camera. The last tests move the camera or the visible rectangle and
 * check which spread or runs the model picks.
 */
#include "canvas/core/page_chrome.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Spread and margin sizes stay at their defaults, so a spread's rectangle comes from its pages. An
// empty self leaves pageSelf unset.
VXMPageChromeInput page(double x, double y, double w, double h, int64_t spread, std::string self = "") {
  VXMPageChromeInput p;
  p.x = x, p.y = y, p.w = w, p.h = h;
  p.spreadIndex = spread;
  if (!self.empty()) p.pageSelf = self;
  return p;
}

VXMCamera camera() {
  // The page size is left out because setPageChrome fills it in from the current spread.
  VXMCamera c;
  c.backingScale = 2;
  c.boundsW = 500, c.boundsH = 400;
  c.drawableW = 1000, c.drawableH = 800;
  return c;
}

// Two facing pages per spread, spreads stacked 100 units apart.
std::vector<VXMPageChromeInput> book(int spreads) {
  // Spread s starts at y = 900 s and holds pages 2s and 2s + 1, so spread 1 has p2 and p3 at y 900
  // to 1700.
  std::vector<VXMPageChromeInput> out;
  for (int s = 0; s < spreads; ++s) {
    out.push_back(page(0, s * 900, 600, 800, s, "p" + std::to_string(2 * s)));
    out.push_back(page(600, s * 900, 600, 800, s, "p" + std::to_string(2 * s + 1)));
  }
  return out;
}

TEST(PageModel, SpreadsRowsAndRulerRuns) {
  VXMPageModel m;
  VXMCamera c = camera();
  auto input = book(2);
  input.push_back(page(0, 0, 0, 100, 0));     // zero width: dropped
  input.push_back(page(0, 5000, 10, 10, 3));  // spread 3 leaves 2 as a placeholder
  m.setPageChrome(input, true, gfx::Rect::WH(100, 100), c);
  // Six inputs less the dropped one. The spread list runs up to the highest index, 3, hence four
  // entries, while rows and runs skip the placeholder.
  ASSERT_EQ(m.pages.size(), 5u);
  ASSERT_EQ(m.spreadRects.size(), 4u);
  EXPECT_EQ(m.spreadRects[0].w, 1200);  // the bounding box of its pages
  EXPECT_EQ(m.spreadRects[2].w, 0);     // placeholder
  EXPECT_EQ(m.spreadRows.size(), 3u);
  EXPECT_EQ(m.rulerRuns.size(), 3u);
  EXPECT_EQ(m.spreadFirstPages[1], 2u);
  // The page count stands for "no first page", so check it before using it as an index.
  EXPECT_EQ(m.spreadFirstPages[2], m.pages.size());
  // The camera's page rect is spread 0.
  EXPECT_EQ(c.ww, 1200);
  // 850 to 890 lies in the gap between the spreads. The next query only touches the bands at 800
  // and 900, and both ends count as hits.
  EXPECT_EQ(m.pageBandIndex.query(850, 890), std::vector<size_t>{});
  EXPECT_EQ(m.pageBandIndex.query(800, 900), (std::vector<size_t>{0, 1, 2, 3}));
}

TEST(PageModel, TwoSpreadsOnOneRowMakeOneRowAndOneRun) {
  VXMPageModel m;
  VXMCamera c = camera();
  // Both spreads cover y 0 to 100, so they share a row although they stand apart in x.
  m.setPageChrome({page(0, 0, 100, 100, 0), page(200, 0, 100, 100, 1)}, false, {}, c);
  EXPECT_EQ(m.spreadRows.size(), 1u);
  EXPECT_EQ(m.rulerRuns.size(), 1u);
}

TEST(PageModel, SameChromeTwiceChangesNothing) {
  VXMPageModel m;
  VXMCamera c = camera();
  auto first = m.setPageChrome(book(3), true, {}, c);
  EXPECT_TRUE(first.geometryChanged);
  EXPECT_EQ(first.camera, VXMPageModel::CameraAction::FitPage);
  // Setting curSpread alone does not move the camera's page rectangle; the next call does.
  // Repeating the list must then keep both, with the page top at 2 * 900 = 1800.
  m.curSpread = 2;
  m.applyCurrentSpreadPageRect(c);
  auto again = m.setPageChrome(book(3), true, {}, c);
  EXPECT_FALSE(again.geometryChanged);
  EXPECT_FALSE(m.lastChromeGeomChanged);
  EXPECT_EQ(again.camera, VXMPageModel::CameraAction::None);
  EXPECT_EQ(m.curSpread, 2);
  EXPECT_EQ(c.wy, 1800);
}

TEST(PageModel, AddingAPageKeepsTheCameraOnAnUnchangedSpread) {
  VXMPageModel m;
  VXMCamera c = camera();
  m.setPageChrome(book(2), true, {}, c);
  m.curSpread = 1;
  m.applyCurrentSpreadPageRect(c);
  // The new page only adds spread 2. Spread 1, the current one, keeps its rectangle, which is what
  // lets the camera stay.
  auto more = book(2);
  more.push_back(page(0, 1800, 600, 800, 2, "p4"));
  auto r = m.setPageChrome(more, true, {}, c);
  EXPECT_TRUE(r.geometryChanged);
  EXPECT_EQ(r.camera, VXMPageModel::CameraAction::KeepCamera);
  EXPECT_EQ(m.curSpread, 1);
  // A spread that changed size is fitted again.
  auto wider = more;
  // Page 3 is the right half of spread 1, which grows from 1200 to 1500 wide.
  wider[3].w = 900;
  EXPECT_EQ(m.setPageChrome(wider, true, {}, c).camera, VXMPageModel::CameraAction::FitPage);
}

TEST(PageModel, MalformedListsAreBounded) {
  VXMPageModel m;
  VXMCamera c = camera();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // An index of 2^40 must be rejected before the spread list is sized by it. A negative index is
  // taken as spread 0 instead of dropping the page.
  std::vector<VXMPageChromeInput> bad{page(0, 0, 100, 100, int64_t(1) << 40), page(nan, 0, 100, 100, 0),
                                      page(0, 0, inf, 100, 0), page(0, 0, 100, 100, -5)};
  // One non-finite dimension voids the whole size: the spread falls back to its page's width of
  // 100 and the margin is ignored.
  bad.back().spreadW = inf, bad.back().spreadH = 10, bad.back().marginW = nan, bad.back().marginH = 5;
  m.setPageChrome(bad, true, gfx::Rect::WH(50, 50), c);
  ASSERT_EQ(m.pages.size(), 1u);  // only the last survives, in spread 0
  EXPECT_EQ(m.pages[0].spreadIndex, 0);
  EXPECT_FALSE(m.pages[0].hasMargin);
  ASSERT_EQ(m.spreadRects.size(), 1u);
  EXPECT_EQ(m.spreadRects[0].w, 100);
  EXPECT_TRUE(std::isfinite(c.ww) && std::isfinite(c.wh));
}

TEST(PageModel, TargetSpreadFollowsTheViewCentreAndKeepsTheScale) {
  VXMPageModel m;
  VXMCamera c = camera();
  // Spread 1 is half as tall, so its fit scale differs, and the zoom has to change with the spread
  // to keep the scale.
  m.setPageChrome({page(0, 0, 600, 800, 0), page(0, 900, 300, 400, 1)}, true, {}, c);
  c.fitPage(0);
  const double scaleBefore = c.scale();
  EXPECT_FALSE(m.updateTargetSpreadForCamera(c));
  // Scroll down until the view centre is nearer spread 1 (the gap is 800..900).
  c.pan.y = -(860 - 400) * c.scale() / c.backingScale;
  const gfx::Point centre = c.worldFromView(c.viewCentrePoint());
  ASSERT_GT(centre.y, 850);
  EXPECT_TRUE(m.updateTargetSpreadForCamera(c));
  EXPECT_EQ(m.curSpread, 1);
  EXPECT_NEAR(c.scale(), scaleBefore, 1e-9);
  const gfx::Point after = c.worldFromView(c.viewCentrePoint());
  EXPECT_NEAR(after.x, centre.x, 1e-9);
  EXPECT_NEAR(after.y, centre.y, 1e-9);
  EXPECT_FALSE(m.updateTargetSpreadForCamera(c));  // fires once
}

TEST(PageModel, RulerRunsAroundTheVisibleRows) {
  VXMPageModel m;
  VXMCamera c = camera();
  m.setPageChrome(book(6), true, {}, c);
  auto runs = m.rulerSpreadRuns(gfx::Rect::LTRB(0, 1850, 100, 2000));  // inside spread 2
  ASSERT_EQ(runs.size(), 3u);  // one more on each side
  EXPECT_EQ(runs[0].from, 900);
  EXPECT_EQ(runs[2].from, 2700);
  // No run meets 1710 to 1790, so the next one down, at 1800, serves as the middle and still gets
  // a neighbour on each side.
  runs = m.rulerSpreadRuns(gfx::Rect::LTRB(0, 1710, 100, 1790));  // in the gap before spread 2
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].from, 1800);
}

}  // namespace
