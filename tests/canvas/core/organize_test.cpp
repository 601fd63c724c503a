#include "canvas/core/organize.h"

#include <gtest/gtest.h>

namespace {

using Report = VXMOrganizeMouse::Report;

// Pages 100 view points wide side by side: page i covers x in [100 i, 100 i + 100).
int pageAt(VXMViewPoint v) { return v.x >= 0 && v.x < 300 ? int(v.x / 100) : -1; }
int gapAt(VXMViewPoint v) { return v.x >= 0 && v.x < 300 ? int(v.x / 100 + 0.5) : -1; }

TEST(OrganizeMouse, ClicksDragsAndDrops) {
  const struct {
    const char* name;
    VXMViewPoint down, move, up;
    Report::Kind kind;
    int page, gap;
  } cases[] = {
      {"still", {50, 50}, {50, 50}, {50, 50}, Report::Click, 0, -1},
      {"4 points is a click", {150, 50}, {154, 50}, {154, 50}, Report::Click, 1, -1},
      {"diagonal within 4", {150, 50}, {152.8, 52.8}, {152.8, 52.8}, Report::Click, 1, -1},
      {"drag to a gap", {50, 50}, {180, 50}, {260, 50}, Report::Drop, 0, 3},
      {"drag off the pages", {50, 50}, {60, 50}, {400, 50}, Report::Gap, -1, -1},
      {"press off the pages", {350, 50}, {50, 50}, {50, 50}, Report::None, -1, -1},
  };
  for (const auto& c : cases) {
    VXMOrganizeMouse m;
    m.down(c.down, pageAt);
    EXPECT_TRUE(m.pressed) << c.name;
    m.dragged(c.move, gapAt);
    const Report r = m.up(c.up, gapAt);
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_EQ(r.page, c.page) << c.name;
    EXPECT_EQ(r.gap, c.gap) << c.name;
    EXPECT_FALSE(m.pressed || m.dragging) << c.name;
    EXPECT_EQ(m.pressIndex, -1) << c.name;
  }
}

TEST(OrganizeMouse, GapsAreReportedOnlyOnceDragging) {
  VXMOrganizeMouse m;
  m.down({10, 10}, pageAt);
  EXPECT_EQ(m.pressIndex, 0);
  EXPECT_EQ(m.dragged({13, 10}, gapAt).kind, Report::None);
  EXPECT_FALSE(m.dragging);
  const Report first = m.dragged({140, 10}, gapAt);
  EXPECT_EQ(first.kind, Report::Gap);
  EXPECT_EQ(first.gap, 1);
  // Once dragging, every move reports, even back near the press.
  const Report back = m.dragged({12, 10}, gapAt);
  EXPECT_EQ(back.kind, Report::Gap);
  EXPECT_EQ(back.gap, 0);

  // Without an organiser model the press holds no page and nothing is reported.
  VXMOrganizeMouse none;
  none.down({10, 10}, nullptr);
  EXPECT_EQ(none.pressIndex, -1);
  EXPECT_EQ(none.dragged({200, 10}, gapAt).kind, Report::None);
  EXPECT_EQ(none.up({200, 10}, gapAt).kind, Report::None);

  // Moves without a press report nothing.
  VXMOrganizeMouse idle;
  EXPECT_EQ(idle.dragged({200, 10}, gapAt).kind, Report::None);
}

TEST(OrganizeMouse, ClickCounts) {
  VXMClickCounter c;
  EXPECT_EQ(c.press(10.0, {5, 5}, 0.4, 4), 1);
  EXPECT_EQ(c.press(10.3, {7, 6}, 0.4, 4), 2);
  EXPECT_EQ(c.press(10.6, {7, 6}, 0.4, 4), 3);
  EXPECT_EQ(c.press(11.2, {7, 6}, 0.4, 4), 1);  // too late
  EXPECT_EQ(c.press(11.3, {20, 6}, 0.4, 4), 1);  // too far
}

VXMPageModel twoSpreads() {
  // Spread 0: pages 0 and 1 side by side; spread 1: page 2 below.
  VXMPageModel m;
  VXMCamera cam;
  std::vector<VXMPageChromeInput> in(3);
  const double xs[] = {0, 100, 0}, ys[] = {0, 0, 200};
  const int64_t spreads[] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    in[size_t(i)].x = xs[i], in[size_t(i)].y = ys[i], in[size_t(i)].w = 100, in[size_t(i)].h = 150;
    in[size_t(i)].spreadIndex = spreads[i];
  }
  m.setPageChrome(in, false, {}, cam);
  return m;
}

TEST(OrganizeChrome, BandsAndMarks) {
  const VXMPageModel m = twoSpreads();
  ASSERT_EQ(m.pages.size(), 3u);
  EXPECT_EQ(vxmOrganizeBandForPage(m, 1), gfx::Rect::XYWH(0, 0, 200, 150));  // the spread
  EXPECT_EQ(vxmOrganizeBandForPage(m, 2), gfx::Rect::XYWH(0, 200, 100, 150));
  EXPECT_TRUE(vxmOrganizeBandForPage(m, 3).isEmpty());
  EXPECT_TRUE(vxmOrganizeBandForPage(m, -1).isEmpty());

  const uint32_t A = 0xFF112233;
  const gfx::Matrix M{2, 0, 0, 2, 10, 20};
  const double b = 2;
  const auto marks = vxmOrganizeChromeMarks(m, {1}, 2, 3, A, M, b, 1000, 1000);
  const std::vector<VXMOrganizeMark> want = {
      {gfx::Rect::LTRB(10, 20, 410, 320), 0x1F112233, 0},    // band of page 1 tinted
      {gfx::Rect::LTRB(210, 20, 410, 320), A, 5},            // page 1 outlined, 2.5 b
      {gfx::Rect::LTRB(10, 420, 210, 720), 0x80112233, 2},   // focus page 2, b
      {gfx::Rect::LTRB(207, 420, 213, 720), A, 0},           // gap 3: right edge of the last band, 3 b wide
  };
  EXPECT_EQ(marks, want);

  // A selected focus page gets no focus mark; gap 0 is at the first band's left edge.
  const auto selFocus = vxmOrganizeChromeMarks(m, {0}, 0, 0, A, M, b, 1000, 1000);
  ASSERT_EQ(selFocus.size(), 3u);
  EXPECT_EQ(selFocus[2].rect, gfx::Rect::LTRB(7, 20, 13, 320));

  // Marks outside the drawable, gaps past the count and unknown pages are left out.
  EXPECT_TRUE(vxmOrganizeChromeMarks(m, {2, 7, -1}, 5, 4, A, M, b, 300, 300).empty());
  EXPECT_TRUE(vxmOrganizeChromeMarks(VXMPageModel{}, {0}, 0, 0, A, M, b, 1000, 1000).empty());
}

}  // namespace
