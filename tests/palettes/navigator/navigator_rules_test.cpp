// The navigator's pure rules: fitting the page into the box, the view
// rectangle from the canvas and from the status bar, the zoom controls'
// numbers, and the thumbnail schedule on the main queue's test clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/window/panel_view_models.h"
#include "engines/core/engine_defaults.h"
#include "palettes/navigator/navigator_geometry.h"
#include "palettes/navigator/navigator_model.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using ctltest::advance;
using ctltest::drain;
using vxm::navigator::VXMNavigatorThumbnails;

// Checks the navigator's arithmetic on plain numbers, without a window: a page is fitted into a
// 208 × 156 box, the visible area is mapped into that box from a canvas rectangle or from scroll
// values, and box movements are turned back into pans. The zoom cases take a typed text through
// parsing, clamping and formatting. The thumbnail cases put counters in place of the engine, the
// renderer and the publisher, then move a test clock to see when a scheduled request turns into a
// render. Rectangles are compared within 1e-9, since scaled values are rarely exact doubles.
void navigator_expect_rect(const gfx::Rect& r, double x, double y, double w, double h, const char* what) {
  EXPECT_NEAR(r.x(), x, 1e-9) << what;
  EXPECT_NEAR(r.y(), y, 1e-9) << what;
  EXPECT_NEAR(r.width(), w, 1e-9) << what;
  EXPECT_NEAR(r.height(), h, 1e-9) << what;
}

TEST(NavigatorGeometry, FitPageTable) {
  const struct {
    // The tighter side sets the scale and the page is centred on the other. For 600 × 1200 the
    // height gives 144 / 1200 = 0.12, so the width is 72 and x is (208 - 72) / 2 = 68.
    double cw, ch, scale, x, y, w, h;
  } cases[] = {{800, 600, 0.24, 8, 6, 192, 144}, {600, 1200, 0.12, 68, 6, 72, 144}};
  for (const auto& c : cases) {
    const auto fit = VXMNavigatorGeometry::fitPage(208, 156, c.cw, c.ch);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->first, c.scale, 1e-12);
    navigator_expect_rect(fit->second, c.x, c.y, c.w, c.h, "page");
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(VXMNavigatorGeometry::fitPage(1, 156, 800, 600)) << "a box of one point";
  EXPECT_FALSE(VXMNavigatorGeometry::fitPage(208, 156, 0, 600));
  // A NaN size must be refused too; it fails each ordinary comparison, so a plain "not positive"
  // test would let it through.
  EXPECT_FALSE(VXMNavigatorGeometry::fitPage(208, 156, nan, 600));
  EXPECT_FALSE(VXMNavigatorGeometry::fitPage(208, 156, 800, -1));
}

TEST(NavigatorGeometry, FromCanvasPlacesTheVisibleArea) {
  const gfx::Rect page = gfx::Rect::XYWH(0, 0, 800, 600);
  auto same = VXMNavigatorGeometry::fromCanvas(208, 156, page, page, 1.5);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->hasCamera);
  EXPECT_EQ(same->viewRect, same->pageRect);
  EXPECT_EQ(same->zoom, 1.5);
  auto zoomedOut = VXMNavigatorGeometry::fromCanvas(208, 156, page, gfx::Rect::XYWH(-100, -50, 1000, 700), 0.5);
  ASSERT_TRUE(zoomedOut);
  // The visible area may reach past the page and is not cut to it: -100 × 0.24 = -24 from the
  // page's left at 8, and 1000 × 0.24 = 240, wider than the box.
  navigator_expect_rect(zoomedOut->viewRect, 8 - 24, 6 - 12, 240, 168, "beyond the page");
  const double inf = std::numeric_limits<double>::infinity();
  // An infinite visible width loses the camera but not the page: the view falls back to the whole
  // page, and a zoom of 0 is raised to 0.0001, so dividing by it stays possible.
  auto broken = VXMNavigatorGeometry::fromCanvas(208, 156, page, gfx::Rect::XYWH(0, 0, inf, 10), 0);
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->hasCamera);
  EXPECT_EQ(broken->viewRect, broken->pageRect);
  EXPECT_EQ(broken->zoom, 0.0001);
}

TEST(NavigatorGeometry, StatusFallbackAndNoCamera) {
  // The content is 200 units larger than the page each way, 100 on each side, so a scroll of 0
  // starts at -100 units, or -24 box points. The visible 500 × 400 becomes 120 × 96.
  const VXMWorkareaScroll scroll{0, 0, 1000, 800, 500, 400};
  auto g = VXMNavigatorGeometry::fromStatus(208, 156, 800, 600, 100, scroll);
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->hasCamera);
  navigator_expect_rect(g->viewRect, 8 - 24, 6 - 24, 120, 96, "100 units up and left of the corner");
  EXPECT_EQ(g->zoom, 1);
  auto none = VXMNavigatorGeometry::fromStatus(208, 156, 800, 600, 0, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->hasCamera);
  EXPECT_EQ(none->zoom, 0.0001);
  EXPECT_EQ(none->viewRect, none->pageRect);
  // A visible width of 0 counts as no camera, even though the scroll values are there.
  auto noView = VXMNavigatorGeometry::fromStatus(208, 156, 800, 600, 100, VXMWorkareaScroll{0, 0, 1000, 800, 0, 400});
  ASSERT_TRUE(noView);
  EXPECT_FALSE(noView->hasCamera);
  EXPECT_FALSE(VXMNavigatorGeometry::fromStatus(208, 156, 0, 600, 100, scroll));
}

TEST(NavigatorGeometry, PanDeltaAndClamp) {
  auto g = VXMNavigatorGeometry::fromStatus(208, 156, 800, 600, 200, VXMWorkareaScroll{0, 0, 1600, 1200, 400, 300});
  ASSERT_TRUE(g);
  const gfx::Point pan = g->panDelta(10, 0);
  // Box points are divided by the scale and multiplied by the zoom: 10 / 0.24 × 2 = 83.33. The
  // sign is negative because the canvas content moves against the view rectangle.
  EXPECT_NEAR(pan.x, -83.333333333, 1e-6);
  EXPECT_EQ(pan.y, 0);
  const gfx::Point c = g->clampToPage({0, 300});
  EXPECT_EQ(c.x, 8);
  // The page's bottom in the box is 6 + 144 = 150, so 300 is pulled back to it.
  EXPECT_EQ(c.y, 150);
}

TEST(NavigatorZoom, FieldSliderAndButtonsNumbers) {
  using vxm::navigator::clampZoomRequest;
  using vxm::navigator::formatZoom;
  using vxm::navigator::parseZoomText;
  const struct {
    const char* text;
    std::optional<double> parsed;
    const char* shown;  // what the field shows after the request
  } fields[] = {{"250 %", 250, "250%"}, {"  42%  ", 42, "42%"}, {"3", 3, "6%"}, {"5000", 5000, "1600%"},
                {"12.5", 12.5, "13%"},  {"abc", std::nullopt, ""}, {"1,5", std::nullopt, ""}, {"", std::nullopt, ""},
                {"%", std::nullopt, ""}, {"1e3", 1000, "1000%"}};
  for (const auto& c : fields) {
    EXPECT_EQ(parseZoomText(c.text), c.parsed) << c.text;
    // Rejected texts have no number to clamp. Those that parse are finite, so the clamp gives a
    // value and may be dereferenced.
    if (c.parsed) {
      EXPECT_EQ(formatZoom(*clampZoomRequest(*c.parsed)), c.shown) << c.text;
    }
  }
  EXPECT_EQ(formatZoom(99.5), "100%");
  EXPECT_EQ(formatZoom(6), "6%");
  EXPECT_EQ(clampZoomRequest(1500 * 1.25), 1600);
  EXPECT_EQ(clampZoomRequest(6 * 0.75), 6);
  EXPECT_EQ(clampZoomRequest(std::nan("")), std::nullopt);
  // The slider runs on a base-2 logarithm of the clamped zoom, so 3 sits where 6 does.
  EXPECT_EQ(vxm::navigator::sliderPosition(3), std::log2(6.0));
  EXPECT_EQ(vxm::navigator::sliderPosition(2400), vxm::navigator::kSliderMax);
  EXPECT_EQ(vxm::navigator::throttleGap(0.05), 1);
  EXPECT_EQ(vxm::navigator::throttleGap(0.8), 6);
}

// Answers the text it holds; counts the asks.
class NavigatorTextEngine : public VXMEngineDefaults {
 public:
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";
  int asks = 0;
  void js_get_svg_string_a(VXMCompletion<VXMOptString> done) override {
    ++asks;
    vxm_complete(done, VXMOptString(text));
  }
};

// The hooks capture this fixture's address, so it must stay where it was built. The thumbnails are
// declared last and therefore destroyed first, while the counters and the engine that the hooks
// use still exist.
struct ThumbFixture {
  std::shared_ptr<NavigatorTextEngine> engine = std::make_shared<NavigatorTextEngine>();
  bool shown = true;
  int renders = 0, published = 0;
  double lastDpi = 0;
  std::unique_ptr<VXMNavigatorThumbnails> thumbs;
  ThumbFixture() {
    VXMNavigatorThumbnails::Hooks h;
    h.shownForDocument = [this] { return shown; };
    h.engine = [this] { return engine; };
    h.canvasSize = [] { return std::pair<double, double>(800, 600); };
    h.render = [this](const std::string&, double dpi) -> std::optional<std::string> {
      ++renders;
      lastDpi = dpi;
      return std::string("png");
    };
    h.publish = [this](const std::string&) { ++published; };
    thumbs = std::make_unique<VXMNavigatorThumbnails>(std::move(h));
  }
};

TEST(NavigatorThumbnails, TenEditsWithin300msGiveOneRender) {
  ThumbFixture f;
  // Ten calls 0.025 s apart cover 0.25 s, which is still too early for a render.
  for (int i = 0; i < 10; ++i) {
    f.thumbs->schedule(false);
    advance(0.025);
  }
  EXPECT_EQ(f.renders, 0);
  advance(0.3);
  EXPECT_EQ(f.renders, 1);
  EXPECT_EQ(f.published, 1);
  // The dpi follows from the canvas width that the hook reports: 25920 / 800 = 32.4.
  EXPECT_DOUBLE_EQ(f.lastDpi, 25920.0 / 800);
  // The same text again: a forced request finds the thumbnail current.
  f.thumbs->schedule(true);
  drain();
  EXPECT_EQ(f.renders, 1);
  // The second request did ask the engine; it was the unchanged text that spared the render.
  EXPECT_EQ(f.engine->asks, 2);
}

TEST(NavigatorThumbnails, TheThrottleKeepsAGapAfterTheLastRender) {
  ThumbFixture f;
  f.thumbs->schedule(true);
  drain();
  ASSERT_EQ(f.renders, 1);
  // The text has to differ, or the request would end as already current and show nothing about the
  // gap.
  f.engine->text += " ";
  f.thumbs->schedule(false);
  advance(0.3);
  EXPECT_EQ(f.renders, 1) << "the gap is at least 1 s after the last render";
  // 0.3 + 0.71 = 1.01 s after the first render, just past the gap.
  advance(0.71);
  EXPECT_EQ(f.renders, 2);
  // Hidden meanwhile: the waiting task ends without a render.
  f.engine->text += " ";
  f.thumbs->schedule(false);
  f.shown = false;
  advance(2);
  EXPECT_EQ(f.renders, 2);
  f.thumbs->schedule(false);
  advance(2);
  // Still the two asks of the two renders: neither the waiting task nor the request made while
  // hidden reached the engine.
  EXPECT_EQ(f.engine->asks, 2) << "not scheduled while hidden";
}

}  // namespace
