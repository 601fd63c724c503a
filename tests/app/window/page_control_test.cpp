// The page control through its widgets, hosted in the status row (offscreen),
// over a pages source standing in for a PDF engine that navigates pages.
#include "app/window/page_control.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/settings/pref_ui_obj.h"
#include "app/window/panel_view_models.h"
#include "app/window/status_bar.h"
#include "canvas/view/qt_env.h"
#include "tests/app/settings/isolated_folders.h"

namespace {

// Twelve A4 pages; a jump is published when the test says so.
struct PageControlPages : VXMPagesSource {
  bool pdf = true;
  int64_t current = 0, count = 12;
  std::vector<int64_t> asked;
  bool navigable() const override { return pdf; }
  int64_t currentPageIndex() const override { return current; }
  int64_t pageCount() const override { return count; }
  std::optional<std::pair<double, double>> pageSize(int64_t) const override {
    return std::make_pair(595.28, 841.89);
  }
  void goToPage(int64_t index) override { asked.push_back(index); }
};

// Changes the unit alone and keeps the other settings. The settings object is shared by the whole
// process, so the unit outlives the test that set it.
void setUnits(const char* units) {
  vxm::KDSettings s = vxm::KDPrefUIObj::shared().settings();
  s.units = units;
  vxm::KDPrefUIObj::shared().setSettings(s);
}

struct PageControlTest : ::testing::Test {
  // The sources and view models are declared before bar because members are destroyed in reverse
  // order, and the bar and its control are built on them.
  PageControlPages pages;
  SVGBottomPanelVM bottom;
  SVGToolVM tool;
  std::unique_ptr<VXMStatusBarSUI> bar;
  VXMStatusPageControl* control = nullptr;

  // The order matters: the folders are isolated before any settings are touched, and the
  // application has to exist before the first widget is made. The unit is set each time because an
  // earlier test may have left another.
  void SetUp() override {
    vxmIsolateAppFolders();
    vxmTestApp();
    setUnits("pt");
    bar = std::make_unique<VXMStatusBarSUI>(bottom, tool);
    control = new VXMStatusPageControl(pages);
    bar->setPageControl(control);
    bar->resize(900, 22);
    bar->show();
  }
  void type(const char* text) {
    // With everything selected, the first key replaces the old number instead of adding to it.
    control->pageField()->selectAll();
    QTest::keyClicks(control->pageField(), text);
    QTest::keyClick(control->pageField(), Qt::Key_Return);
  }
  // Stands in for the engine arriving at a page: the index changes first, since pagesChanged()
  // makes the control read it.
  void publish(int64_t index) {
    pages.current = index;
    control->pagesChanged();
  }
};

}  // namespace

TEST_F(PageControlTest, FieldAsksForTheTypedPageAndClamps) {
  ASSERT_TRUE(control->isVisible());
  EXPECT_EQ(control->pageField()->text(), "1");
  EXPECT_EQ(control->countLabel()->text(), "of 12");
  publish(2);
  EXPECT_EQ(control->pageField()->text(), "3");

  struct Case {
    const char* typed;
    std::optional<int64_t> asked;
    const char* shown;
  } cases[] = {{"7", 6, "7"},   {"0", 0, "1"},          {"-5", 0, "1"}, {"999", 11, "12"},
               {"3", {}, "3"},  {"abc", {}, "3"},       {"3.5", {}, "3"}, {"", {}, "3"},
               {" 8 ", 7, "8"}, {"99999999999999999999", {}, "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Only the request of this case may be left for the comparison below.
    pages.asked.clear();
    type(c.typed);
    // The field shows the clamped number straight after Return, before any page is published:
    // "999" turns into "12".
    EXPECT_EQ(control->pageField()->text(), c.shown);
    if (c.asked)
      EXPECT_EQ(pages.asked, std::vector<int64_t>{*c.asked});
    else
      EXPECT_TRUE(pages.asked.empty());
    // The source never left index 2, as requests are only recorded, so each case is judged from
    // page 3.
    publish(2);
  }
}

TEST_F(PageControlTest, ButtonsDimAtTheEndsAndSizeFollowsTheUnit) {
  EXPECT_FALSE(control->firstButton()->isEnabled());
  EXPECT_FALSE(control->previousButton()->isEnabled());
  EXPECT_TRUE(control->nextButton()->isEnabled());
  EXPECT_TRUE(control->lastButton()->isEnabled());
  QTest::mouseClick(control->lastButton(), Qt::LeftButton);
  EXPECT_EQ(pages.asked, std::vector<int64_t>{11});
  // The click only asked for index 11. The buttons change once that page is published.
  publish(11);
  EXPECT_TRUE(control->firstButton()->isEnabled());
  EXPECT_FALSE(control->nextButton()->isEnabled());
  EXPECT_FALSE(control->lastButton()->isEnabled());
  QTest::mouseClick(control->previousButton(), Qt::LeftButton);
  EXPECT_EQ(pages.asked.back(), 10);

  EXPECT_EQ(control->sizeLabel()->text(), "595 x 842 pt");
  setUnits("mm");
  // The label follows the settings change by itself, with no pagesChanged() in between.
  EXPECT_EQ(control->sizeLabel()->text(), "210 x 297 mm");
  setUnits("pt");

  // One page: every button dimmed.
  pages.count = 1;
  // With one page left, index 11 would be out of range, so the current page moves to 0 along with
  // the count.
  publish(0);
  EXPECT_EQ(control->countLabel()->text(), "of 1");
  for (QToolButton* b : {control->firstButton(), control->previousButton(), control->nextButton(),
                         control->lastButton()})
    EXPECT_FALSE(b->isEnabled());
}

TEST_F(PageControlTest, DrawingWindowShowsNoPageControl) {
  pages.pdf = false;
  control->pagesChanged();
  EXPECT_FALSE(control->isVisible());
  // isVisibleTo() leaves aside whether the bar itself is on screen, so this proves that the
  // control was hidden on its own account.
  EXPECT_FALSE(control->isVisibleTo(bar.get()));
  pages.pdf = true;
  // A source that can navigate but has no pages hides the control too.
  pages.count = 0;
  control->pagesChanged();
  EXPECT_FALSE(control->isVisible());
}

TEST_F(PageControlTest, TypingSurvivesScrollingAndAnotherPageReplacesIt) {
  control->pageField()->selectAll();
  // No Return follows, so the "5" is typed but not committed.
  QTest::keyClicks(control->pageField(), "5");
  // The window publishes with every scroll step (the main layout hands each
  // on): the same page keeps what is being typed.
  for (int i = 0; i < 3; ++i) control->pagesChanged();
  EXPECT_EQ(control->pageField()->text(), "5");
  // A different page wins over unfinished typing: index 3 puts "4" in the field.
  publish(3);
  EXPECT_EQ(control->pageField()->text(), "4");
  type("5");
  // Exactly one request proves that the "5" replaced earlier was dropped and never asked for.
  EXPECT_EQ(pages.asked, std::vector<int64_t>{4});
}

// The field shows the whole number of the last page (a line edit keeps 2
// pixels each side and its caret); with few pages it stays 28 points wide.
TEST_F(PageControlTest, TheFieldShowsTheWholeLastPageNumber) {
  for (int64_t count : {12, 429, 1234, 99999}) {
    SCOPED_TRACE(count);
    // The count has to be in place before publishing, so that the control sizes its field for the
    // new last page.
    pages.count = count;
    publish(count - 1);
    QLineEdit* field = control->pageField();
    ASSERT_EQ(field->text(), QString::number(count));
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()) + 2 * 2 + 1, field->width());
    // Of these counts only 12 is below 100 and has to keep the fixed width. For the others the
    // field need only be wide enough.
    if (count < 100) {
      EXPECT_EQ(field->width(), 28);
    }
  }
}
