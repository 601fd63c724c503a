// The page picker of a PDF placed into a drawing (arrows, double click, the
// thumbnails filling in) and the jump to a handed-off page on the main
// queue's test clock.
#include <QKeyEvent>

#include "app/controller/controller_test_util.h"
#include "app/controller/pdf_page_picker.h"
#include "pages_test_util.h"

namespace {

TEST(PagePicker, ArrowsMoveTheSelectionAndADoubleClickCommits) {
  ctltest::app();
  VXMPDFPagePicker picker(pagestest::numbered_pdf(7));
  ASSERT_EQ(picker.pageCount(), 7);
  EXPECT_EQ(picker.columns(), 3);
  EXPECT_EQ(picker.selectedIndex(), 0) << "the first page is chosen at the start";
  EXPECT_TRUE(picker.cells()[0]->isSelected());
  auto key = [&](Qt::Key k) { QTest::keyClick(picker.cells()[size_t(picker.selectedIndex())], k); };
  struct Step {
    Qt::Key key;
    int64_t selected;
  } const steps[] = {{Qt::Key_Down, 3}, {Qt::Key_Down, 6}, {Qt::Key_Down, 6}, {Qt::Key_Left, 5},
                     {Qt::Key_Up, 2},   {Qt::Key_Right, 3}, {Qt::Key_Up, 0},  {Qt::Key_Left, 0}};
  for (const Step& s : steps) {
    key(s.key);
    EXPECT_EQ(picker.selectedIndex(), s.selected);
  }
  EXPECT_FALSE(picker.cells()[5]->isSelected());
  int commits = 0;
  picker.onCommit = [&] { ++commits; };
  QTest::mouseDClick(picker.cells()[4], Qt::LeftButton);
  EXPECT_EQ(picker.selectedIndex(), 4);
  EXPECT_EQ(commits, 1);
  EXPECT_TRUE(pagestest::waitUntil([&] { return picker.thumbnailsShown() == 7; }));
  EXPECT_FALSE(picker.cells()[6]->imageView()->pixmap().isNull());
  EXPECT_EQ(picker.cells()[6]->numberLabel()->text(), "7");
}

TEST(PagePicker, AFileThatDoesNotOpenHasNoPages) {
  ctltest::app();
  VXMPDFPagePicker picker("not a pdf");
  EXPECT_EQ(picker.pageCount(), 0);
}

TEST(HandoffJump, WaitsForTheDocumentThenMovesAndGivesUpInTime) {
  ctltest::Fixture f;
  auto engine = std::make_shared<pagestest::PagedEngine>();
  f.ctl->current_pdf_engine = engine;
  size_t logs = ctltest::logMark();
  // The document takes 2 s to have its pages.
  f.ctl->jumpToHandoffPage(3, false);
  for (int i = 0; i < 8; ++i) ctltest::advance(0.25);
  EXPECT_TRUE(engine->callsOf("goto").empty());
  f.ctl->layout_changed(pagestest::letter_layout(5));
  ctltest::advance(0.25);
  EXPECT_EQ(engine->callsOf("goto"), (std::vector<std::string>{"goto 3"}));
  EXPECT_EQ(ctltest::logLinesWith("handoff: showing page 4 of 5", logs), 1);

  // Page 0 of a document just opened shows already; of one already open it moves.
  engine->calls.clear();
  f.ctl->jumpToHandoffPage(0, false);
  ctltest::advance(0.5);
  EXPECT_TRUE(engine->callsOf("goto").empty());
  f.ctl->jumpToHandoffPage(0, true);
  ctltest::drain();
  EXPECT_EQ(engine->callsOf("goto"), (std::vector<std::string>{"goto 0"}));
  f.ctl->jumpToHandoffPage(19, true);
  EXPECT_EQ(ctltest::logLinesWith("handoff: page 20 is beyond this document's 5 pages \u2014 not moved", logs), 1);

  // A canvas that never takes the page: 60 attempts, about 15 s.
  engine->calls.clear();
  engine->gotoHandled = false;
  f.ctl->jumpToHandoffPage(2, true);
  for (int i = 0; i < 70; ++i) ctltest::advance(0.25);
  EXPECT_EQ(engine->callsOf("goto").size(), 61u);
  EXPECT_EQ(ctltest::logLinesWith("handoff: the canvas never accepted page 3 \u2014 not shown", logs), 1);

  // A document that never becomes ready.
  logs = ctltest::logMark();
  f.ctl->current_pdf_engine.reset();
  f.ctl->jumpToHandoffPage(2, true);
  for (int i = 0; i < 70; ++i) ctltest::advance(0.25);
  EXPECT_EQ(ctltest::logLinesWith("handoff: the document did not finish opening in time \u2014 page 3 not shown", logs),
            1);
}

}  // namespace
