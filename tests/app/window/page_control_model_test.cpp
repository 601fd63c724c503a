// The page control's logic over a pages model of fixed pages.
#include "app/window/page_control_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the page control's logic without widgets, over a source held in memory. The model reads the
// source afresh when asked, so a test may change the pages after building the model. goToPage only
// records the index and leaves current alone, which shows what was asked for. Indexes count from
// 0, the typed and shown numbers from 1.
struct Pages : VXMPagesSource {
  bool nav = true;
  int64_t current = 0;
  std::vector<std::pair<double, double>> sizes;
  std::vector<int64_t> jumps;
  bool navigable() const override { return nav; }
  int64_t currentPageIndex() const override { return current; }
  int64_t pageCount() const override { return int64_t(sizes.size()); }
  std::optional<std::pair<double, double>> pageSize(int64_t i) const override {
    if (i < 0 || i >= pageCount()) return std::nullopt;
    return sizes[size_t(i)];
  }
  void goToPage(int64_t i) override { jumps.push_back(i); }
};

Pages twelve(int64_t current) {
  Pages p;
  p.sizes.assign(12, {595.28, 841.89});
  p.current = current;
  return p;
}

TEST(PageControl, EntriesJumpClampedAndSkipTheCurrentPage) {
  struct Case {
    const char* typed;
    std::optional<int64_t> jump;
    const char* shown;
  };
  // Numbers out of range are clamped: "999" asks for index 11, the last of twelve. The smallest
  // 64-bit value also clamps to the first page, so taking 1 from it must not overflow. Twenty
  // nines don't fit in 64 bits and count as no number.
  const Case cases[] = {
      {"0", 0, "1"},         {"-5", 0, "1"},      {"999", 11, "12"}, {"+2", 1, "2"},
      {" 7\t", 6, "7"},      {"+3", std::nullopt, "3"}, {"3", std::nullopt, "3"}, {"", std::nullopt, "3"},
      {"3.5", std::nullopt, "3"}, {"x", std::nullopt, "3"}, {"2 pages", std::nullopt, "3"},
      {"-9223372036854775808", 0, "1"}, {"99999999999999999999", std::nullopt, "3"},
  };
  for (const Case& c : cases) {
    // Index 2 is shown as "3", so "3" and "+3" ask for nothing and rejected text returns to "3".
    Pages pages = twelve(2);
    VXMPageControlModel model(pages);
    model.setPageText(c.typed);
    model.commit();
    EXPECT_EQ(pages.jumps, c.jump ? std::vector<int64_t>{*c.jump} : std::vector<int64_t>{}) << c.typed;
    EXPECT_EQ(model.pageText(), c.shown) << c.typed;
  }
}

TEST(PageControl, ButtonsAndPresence) {
  Pages first = twelve(0);
  VXMPageControlModel m(first);
  EXPECT_FALSE(m.canGoBack());
  EXPECT_TRUE(m.canGoForward());
  m.last();
  m.next();
  // The source stayed on index 0 after last(), so next() asks for 1.
  EXPECT_EQ(first.jumps, (std::vector<int64_t>{11, 1}));
  Pages lastPage = twelve(11);
  VXMPageControlModel l(lastPage);
  EXPECT_TRUE(l.canGoBack());
  EXPECT_FALSE(l.canGoForward());
  // next() itself stops at the last page and does not rely on a dimmed button.
  l.next();
  EXPECT_TRUE(lastPage.jumps.empty());

  Pages one;
  one.sizes = {{100, 100}};
  VXMPageControlModel o(one);
  EXPECT_TRUE(o.present());
  EXPECT_FALSE(o.canGoBack());
  EXPECT_FALSE(o.canGoForward());
  EXPECT_EQ(o.countText(), "of 1");

  Pages none;
  EXPECT_FALSE(VXMPageControlModel(none).present()) << "a PDF without pages";
  Pages drawing = twelve(0);
  drawing.nav = false;
  EXPECT_FALSE(VXMPageControlModel(drawing).present());
}

TEST(PageControl, SizeTextInTheDisplayUnit) {
  Pages a4 = twelve(0);
  VXMPageControlModel m(a4);
  EXPECT_EQ(m.sizeText(VXMSetupUnits::points), "595 x 842 pt");
  // A point is 1/72 inch: 595.28 / 72 * 25.4 is about 210.
  EXPECT_EQ(m.sizeText(VXMSetupUnits::millimeters), "210 x 297 mm");
  a4.sizes[0] = {0, 842};
  EXPECT_EQ(m.sizeText(VXMSetupUnits::points), "");
  // Index 40 is past the twelve pages, so the source has no size to give.
  a4.current = 40;
  EXPECT_EQ(m.sizeText(VXMSetupUnits::points), "");
}

}  // namespace
