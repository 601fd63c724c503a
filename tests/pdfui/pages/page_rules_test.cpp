// The pure rules of the page tools, as tables of the cases their Parts list:
// the move plan, drag payloads, page numbers of a choice, the insertion
// index, the page dialogs' models, the organise grid's geometry, the link
// dictionary and the innermost link, the text box colour reader and the
// page picker's layout and arrows.
#include <gtest/gtest.h>

#include <cmath>

#include "app/controller/page_tools.h"
#include "app/controller/pdf_page_picker.h"
#include "app/controller/pdf_text_box_commit.h"
#include "pdfui/pages/link_dialog_model.h"
#include "pdfui/pages/page_dialog_models.h"
#include "pdfui/pages/pages_model.h"

namespace {

using Moves = std::vector<std::pair<int64_t, int64_t>>;

// Applies the plan's single moves to 0 … n−1 (each "to" is the index after the move).
std::vector<int64_t> page_rules_apply(int64_t n, const Moves& plan) {
  std::vector<int64_t> order;
  for (int64_t i = 0; i < n; ++i) order.push_back(i);
  // Each "from" counts in the list as the earlier moves left it. For {0, 3} twice on five pages
  // the list goes from 0 1 2 3 4 to 1 2 3 0 4 and then to 2 3 0 1 4, so the same pair moves two
  // different pages.
  for (const auto& [from, to] : plan) {
    // The page is read before the erase, which shifts everything behind it. The insert position
    // then counts in the shortened list, and that makes "to" the final index.
    const int64_t page = order[size_t(from)];
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, page);
  }
  return order;
}

// The gap counts in the order before any move and runs from 0 to n. A page dropped on either side
// of itself, gap 2 or 3 for page 2, needs no move. For pages 1 and 4 at gap 3, page 1 moves down
// to 2, giving 0 2 1 3 4 5, and page 4 then moves up to 3, giving 0 2 1 4 3 5.
TEST(PageRules, MovePlanPutsThePagesTogetherBeforeTheGapPage) {
  struct Case {
    int64_t n;
    std::vector<int64_t> pages;
    int64_t gap;
    Moves plan;
    std::vector<int64_t> order;
  } const cases[] = {
      {5, {0, 1}, 4, {{0, 3}, {0, 3}}, {2, 3, 0, 1, 4}},
      {5, {3}, 0, {{3, 0}}, {3, 0, 1, 2, 4}},
      {5, {2}, 2, {}, {0, 1, 2, 3, 4}},
      {5, {2}, 3, {}, {0, 1, 2, 3, 4}},
      {5, {4}, 5, {}, {0, 1, 2, 3, 4}},
      // Page 5 before page 2 (0-based: 4 to gap 1).
      {5, {4}, 1, {{4, 1}}, {0, 4, 1, 2, 3}},
      {5, {0}, 5, {{0, 4}}, {1, 2, 3, 4, 0}},
      {6, {1, 4}, 3, {{1, 2}, {4, 3}}, {0, 2, 1, 4, 3, 5}},
      // Pages outside the document are ignored; all outside plan nothing.
      {5, {7, 9}, 0, {}, {0, 1, 2, 3, 4}},
      {5, {-1, 4}, 0, {{4, 0}}, {4, 0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    // front() needs at least one page, so a row with an empty page list must not be added to the
    // table.
    SCOPED_TRACE(testing::Message() << "n " << c.n << " gap " << c.gap << " first " << c.pages.front());
    const Moves plan = pageMovePlan(c.n, c.pages, c.gap);
    // The plan and its effect are checked separately: a mistyped row whose moves do not lead to
    // the listed order fails the second check even if the plan matches.
    EXPECT_EQ(plan, c.plan);
    EXPECT_EQ(page_rules_apply(c.n, plan), c.order);
  }
}

// The prefix is matched with its case, and items that are not whole numbers are dropped one by
// one: "3,x,5" keeps 3 and 5. A signed number gets through, so -1 reaches the caller; the move
// plan is where pages outside the document are ignored.
TEST(PageRules, DragPayloadsNamePagesOnly) {
  struct Case {
    const char* text;
    std::vector<int64_t> pages;
  } const cases[] = {{"page:3,x,5", {3, 5}}, {"3,5", {}},     {"page:7", {7}},          {"page:", {}},
                     {"page:,,2,", {2}},     {"page:-1,+4", {-1, 4}}, {"page:1.5", {}}, {"master:A", {}},
                     {"hello", {}},          {"Page:1", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vxmPageIndexesFromDragPayload(c.text), c.pages);
  }
  // The payload uses the same 0-based indexes and the same prefix that the reader expects, so a
  // dragged page 12 is read back as {12}.
  EXPECT_EQ(vxmPageDragPayload(12), "page:12");
}

TEST(PageRules, ThumbnailKeysChangeWithWhatThePictureShows) {
  VXMLayoutPage page;
  page.id = "p3";
  page.index = 3;
  page.widthPt = 612;
  page.heightPt = 792;
  // The reference key for revision 7, no editing master, the large size and salt 0. The checks
  // after it change one input at a time, so a failure names the input that the key leaves out.
  const std::string base = vxmPageThumbKey(page, 7, std::nullopt, VXMPagesThumbSize::large, 0);
  EXPECT_EQ(base.rfind("page:p3#", 0), 0u);
  EXPECT_EQ(vxmPageThumbKey(page, 7, std::nullopt, VXMPagesThumbSize::large, 0), base);
  EXPECT_NE(vxmPageThumbKey(page, 8, std::nullopt, VXMPagesThumbSize::large, 0), base) << "the document's revision";
  EXPECT_NE(vxmPageThumbKey(page, 7, std::nullopt, VXMPagesThumbSize::small, 0), base) << "the size";
  EXPECT_NE(vxmPageThumbKey(page, 7, std::nullopt, VXMPagesThumbSize::large, 1), base) << "the salt";
  EXPECT_NE(vxmPageThumbKey(page, 7, std::string("M"), VXMPagesThumbSize::large, 0), base) << "the editing master";
  VXMLayoutPage moved = page;
  moved.index = 4;
  EXPECT_NE(vxmPageThumbKey(moved, 7, std::nullopt, VXMPagesThumbSize::large, 0), base) << "the index";
  // A page's own revision keeps its key whatever the document's.
  page.thumbnailRevision = 2;
  // With its own revision set to 2, the page keeps its key when the document goes from 7 to 9, so
  // an edit elsewhere need not redraw its thumbnail.
  EXPECT_EQ(vxmPageThumbKey(page, 7, std::nullopt, VXMPagesThumbSize::large, 0),
            vxmPageThumbKey(page, 9, std::nullopt, VXMPagesThumbSize::large, 0));
  // Negative and positive zero sizes key alike.
  VXMLayoutPage zero = page, negative = page;
  // 0.0 and -0.0 compare equal but differ in their sign bit and in print. A key made from the raw
  // bits or text would split one picture into two entries.
  zero.widthPt = 0.0;
  negative.widthPt = -0.0;
  EXPECT_EQ(vxmPageThumbKey(zero, 7, std::nullopt, VXMPagesThumbSize::large, 0),
            vxmPageThumbKey(negative, 7, std::nullopt, VXMPagesThumbSize::large, 0));
  // A master's key hashes its page count as the snapshot has it.
  VXMLayoutMaster m0{"A", "Master", "A", 0, std::nullopt}, m1{"A", "Master", "A", 1, std::nullopt};
  EXPECT_NE(vxmMasterThumbKey(m0, 7, std::nullopt, VXMPagesThumbSize::large, 0),
            vxmMasterThumbKey(m1, 7, std::nullopt, VXMPagesThumbSize::large, 0));
  // The third field is put in front of the name with a dash, so "A" and "Master" read "A-Master".
  EXPECT_EQ((VXMMasterItem{"A", "Master", "A", 1, {}, {}, {}}).displayTitle(), "A-Master");
  EXPECT_EQ((VXMMasterItem{"A", "Master", "", 1, {}, {}, {}}).displayTitle(), "Master");
}

// A stored name is matched with its case, so "Large" is unknown and falls back to xlarge. The long
// side grows by half at each step: 96, 144, 216, 324.
TEST(PageRules, ThumbnailSizes) {
  struct Case {
    const char* stored;
    VXMPagesThumbSize size;
    int64_t longSide;
  } const cases[] = {{"small", VXMPagesThumbSize::small, 96},   {"medium", VXMPagesThumbSize::medium, 144},
                     {"large", VXMPagesThumbSize::large, 216},  {"xlarge", VXMPagesThumbSize::xlarge, 324},
                     {"", VXMPagesThumbSize::xlarge, 324},      {"Large", VXMPagesThumbSize::xlarge, 324}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(vxm_pages_thumb_size_from_raw(c.stored), c.size);
    EXPECT_EQ(vxm_pages_thumb_long_side(c.size), c.longSide);
  }
}

// Page numbers count from 1 and both ends belong to the range. The ends are cut to the document,
// so 0-2 gives 1, 2 and 8-20 of ten pages gives 8, 9, 10. A reversed range names no page and is
// not swapped, and with "all" set the two ends are ignored.
TEST(PageRules, PageNumbersOfAChoice) {
  struct Case {
    VXMMergePageSelection s;
    int64_t count;
    std::vector<int64_t> numbers;
  } const cases[] = {
      {{true, 0, 0}, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {{false, 3, 5}, 10, {3, 4, 5}},
      {{false, 0, 2}, 10, {1, 2}},
      {{false, 8, 20}, 10, {8, 9, 10}},
      {{false, 6, 4}, 10, {}},
      {{true, 1, 1}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s.all << " " << c.s.from << "-" << c.s.to << " of " << c.count);
    EXPECT_EQ(c.s.pageNumbers(c.count), c.numbers);
  }
}

// The anchor is a page number from 1, the result a 0-based position. After page 4 is index 4, and
// before page 1 is index 0. An anchor beyond the document is cut to its end: after page 5 of 3
// gives 3.
TEST(PageRules, InsertionIndexAndThePageNumberClamp) {
  using P = VXMInsertPlacement;
  struct Case {
    P placement;
    int64_t anchor, dest, index;
  } const cases[] = {{P::after, 4, 10, 4}, {P::before, 1, 10, 0}, {P::atEnd, 4, 10, 10}, {P::after, 5, 3, 3},
                     {P::before, 1, 3, 0}, {P::before, 0, 0, 0},  {P::after, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.placement) << " anchor " << c.anchor << " of " << c.dest);
    EXPECT_EQ(vxmInsertionIndex(c.placement, c.anchor, c.dest), c.index);
  }
  EXPECT_EQ(vxmClampPageNumber(99, 12), 12);
  // The lower limit wins over the upper one: a document with no pages still gives 1, so a page
  // field never shows 0.
  EXPECT_EQ(vxmClampPageNumber(5, 0), 1);
  EXPECT_EQ(vxmClampPageNumber(0, 12), 1);
  // Plain digits are accepted and nothing else: signs, blanks, fractions and trailing letters are
  // refused. Zero is refused because page numbers start at 1.
  for (const char* refused : {"", "0", "-3", "+3", "1.5", "2a", " 2"}) EXPECT_EQ(vxmParsePageNumber(refused), std::nullopt) << refused;
  EXPECT_EQ(vxmParsePageNumber("12"), 12);
}

TEST(PageRules, CropModel) {
  VXMCropPagesInfo letter{10, 1, 612, 792, {}};
  {
    VXMCropPagesModel m(letter, "pt");
    EXPECT_EQ(m.sizeDescription(), "Cropped page size: 612 pt x 792 pt");
    EXPECT_EQ(m.countText(), "10 pages");
    EXPECT_TRUE(m.canConfirm());
    const VXMCropPagesModel::Preview p = m.preview();
    // The preview is 150 units high for this page and keeps the page's proportions: 612 / 792 *
    // 150 is about 115.9. With no margins the box covers the full width.
    EXPECT_NEAR(p.width, 612.0 / 792 * 150, 1e-9);
    EXPECT_EQ(p.boxX, 0);
    EXPECT_NEAR(p.boxW, p.width, 1e-9);
    EXPECT_EQ(p.boxOpacity, 1);
    // Margins stay between 0 and 100000 points.
    m.setMargin(VXMCropMargin::top, -4);
    EXPECT_EQ(m.marginPt(VXMCropMargin::top), 0);
    m.setMargin(VXMCropMargin::top, 200000);
    EXPECT_EQ(m.marginPt(VXMCropMargin::top), 100000);
    // Width left of 0.4 points refuses, 0.5 is enough.
    m.setToZero();
    m.setMargin(VXMCropMargin::left, 300);
    // 612 - 300 - 311.6 leaves 0.4 points, which is too little; 311.5 leaves 0.5, the smallest
    // width still accepted.
    m.setMargin(VXMCropMargin::right, 311.6);
    EXPECT_TRUE(m.tooSmall());
    EXPECT_FALSE(m.canConfirm());
    m.setMargin(VXMCropMargin::right, 311.5);
    EXPECT_FALSE(m.tooSmall());
    // 300 + 312 is exactly the page width of 612, so nothing is left to draw and the box is made
    // invisible.
    m.setMargin(VXMCropMargin::right, 312);
    EXPECT_EQ(m.preview().boxOpacity, 0) << "the box goes with the width";
  }
  {
    VXMCropPagesModel m(letter, "mm");
    m.setMargin(VXMCropMargin::left, 10);
    // setMargin takes the value in the dialog's unit and marginPt gives points: 10 * 72 / 25.4.
    // The limits on margins above were therefore tried in a points model, where the two agree.
    EXPECT_NEAR(m.marginPt(VXMCropMargin::left), 28.346456692913385, 1e-9);
    m.setMargin(VXMCropMargin::left, 0);
    EXPECT_EQ(m.sizeDescription(), "Cropped page size: 216 mm x 279 mm");
  }
  // Parity 0 counts all pages in the range, 1 the odd numbers, 2 the even ones. It is applied
  // after the range, so 2-2 with odd pages counts none, 1-10 with even pages counts five, and all
  // ten pages with odd ones count five.
  struct Range {
    bool all;
    int64_t from, to, parity, count;
  } const ranges[] = {{false, 5, 3, 0, 0}, {false, 2, 2, 1, 0}, {false, 1, 10, 2, 5}, {true, 1, 1, 1, 5},
                      {false, 3, 4, 0, 2}};
  for (const Range& r : ranges) {
    // A new model for each row, so no setting of an earlier row can affect the count.
    VXMCropPagesModel m(letter, "pt");
    m.setAll(r.all);
    m.setFrom(r.from);
    m.setTo(r.to);
    m.setParity(r.parity);
    EXPECT_EQ(m.selectedPageCount(), r.count) << r.from << "-" << r.to << " parity " << r.parity;
  }
  // The start page clamped into the document; a page of no height.
  EXPECT_EQ(VXMCropPagesModel(VXMCropPagesInfo{12, 0, 612, 792, {}}, "pt").params().range.from, 1);
  EXPECT_EQ(VXMCropPagesModel(VXMCropPagesInfo{12, 40, 612, 792, {}}, "pt").params().range.to, 12);
  // A document without pages still shows 1 in the page field. Confirming is what is refused, as
  // the range then names no existing page.
  VXMCropPagesModel empty(VXMCropPagesInfo{0, 0, 612, 792, {}}, "pt");
  EXPECT_EQ(empty.params().range.from, 1);
  EXPECT_FALSE(empty.canConfirm());
  // With a height of 0 there is no ratio to divide by, so the preview takes a fixed width of
  // 115.5.
  EXPECT_EQ(VXMCropPagesModel(VXMCropPagesInfo{1, 1, 100, 0, {}}, "pt").preview().width, 115.5);
  // In proportion a 10 by 1000 page would be 1.5 wide, too narrow to see, and is widened to 24.
  EXPECT_EQ(VXMCropPagesModel(VXMCropPagesInfo{1, 1, 10, 1000, {}}, "pt").preview().width, 24);
  // OK without edits keeps the page's present crop.
  EXPECT_EQ(VXMCropPagesModel(VXMCropPagesInfo{1, 1, 612, 792, {5, 6, 7, 8}}, "pt").params().margins,
            (VXMCropMarginsPt{5, 6, 7, 8}));
}

TEST(PageRules, InsertModel) {
  // The source has three pages, the document ten, and page 4 is current. The dialog starts with
  // all source pages placed after the current page: insertion index 4, so they become pages 5 to
  // 7.
  VXMInsertPagesModel m(VXMInsertPagesInfo{"a.pdf", 3, false, false, 10, 4});
  EXPECT_TRUE(m.params().pages.all);
  EXPECT_EQ(m.params().placement, VXMInsertPlacement::after);
  EXPECT_EQ(m.params().anchorPage, 4);
  EXPECT_EQ(m.placementSummary(), "3 pages will become pages 5\u20137 of this document, as one undoable step.");
  m.setPlacement(VXMInsertPlacement::before);
  m.setAnchorPage(1);
  EXPECT_EQ(m.insertionIndex(), 0);
  m.setPlacement(VXMInsertPlacement::atEnd);
  // The index at the end is 10, the document's page count, so the first new page is 11. The anchor
  // of 1 set before has no say here.
  EXPECT_EQ(m.placementSummary(), "3 pages will become pages 11\u201313 of this document, as one undoable step.");
  m.setAll(false);
  m.setFrom(3);
  // Setting the end below the start is kept as typed and not swapped or corrected. The range is
  // empty, and OK stays refused until it names a page.
  m.setTo(2);
  EXPECT_EQ(m.placementSummary(), "This range names no page.");
  EXPECT_FALSE(m.canConfirm());
  m.setFrom(2);
  // The end is cut to the source's three pages and not to the document's ten. Pages 2 to 3 remain,
  // two pages that become 11 and 12.
  m.setTo(99);
  EXPECT_EQ(m.params().pages.to, 3);
  EXPECT_EQ(m.placementSummary(), "2 pages will become pages 11\u201312 of this document, as one undoable step.");
  VXMInsertPagesModel one(VXMInsertPagesInfo{"b.pdf", 1, false, false, 10, 4});
  EXPECT_EQ(one.sourceDescription(), "1 page");
  // The noun follows the count, but the sentence keeps its form of a range, so a single page reads
  // 5–5.
  EXPECT_EQ(one.placementSummary(), "1 page will become pages 5\u20135 of this document, as one undoable step.");
  // An empty document shows 1 as its anchor, yet the index is cut to 0, the one position that
  // exists there.
  VXMInsertPagesModel empty(VXMInsertPagesInfo{"c.pdf", 2, false, false, 0, 0});
  EXPECT_EQ(empty.params().anchorPage, 1);
  EXPECT_EQ(empty.insertionIndex(), 0);
  // The two flags are independent, and each adds its own part to the description: encryption
  // first, then the repair.
  EXPECT_EQ(VXMInsertPagesModel(VXMInsertPagesInfo{"d.pdf", 12, true, true, 1, 1}).sourceDescription(),
            "12 pages \u00B7 encrypted (opened with its password) \u00B7 damaged and repaired to be read");
}

// Preselected pages become one range from the first to the last, so 3, 5, 9 give 3 to 9, seven
// pages with the unselected ones between. 20 is cut to the twelfth page, leaving 5 to 12. Without
// a preselection the range is the current page, raised to 1 if it is lower. An empty document
// shows 1 to 1 but counts no pages.
TEST(PageRules, ExtractModel) {
  struct Case {
    int64_t count, current;
    std::vector<int64_t> preselected;
    int64_t from, to;
    const char* text;
  } const cases[] = {{12, 1, {3, 5, 9}, 3, 9, "7 pages"}, {12, 1, {5, 20}, 5, 12, "8 pages"},
                     {12, 4, {}, 4, 4, "1 page"},         {12, 0, {}, 1, 1, "1 page"},
                     {12, -3, {}, 1, 1, "1 page"},        {0, 0, {}, 1, 1, "0 pages"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " pages on " << c.current);
    VXMExtractPagesModel m(VXMExtractPagesInfo{c.count, c.current, c.preselected});
    EXPECT_FALSE(m.params().pages.all);
    EXPECT_EQ(m.params().pages.from, c.from);
    EXPECT_EQ(m.params().pages.to, c.to);
    EXPECT_EQ(m.countText(), c.text);
    EXPECT_EQ(m.canConfirm(), c.count > 0);
  }
  VXMExtractPagesModel m(VXMExtractPagesInfo{12, 1, {}});
  m.setAll(true);
  EXPECT_EQ(m.countText(), "12 pages");
  m.setAll(false);
  // 6 to 2 is left reversed and counts nothing, the same rule as in the insert dialog.
  m.setFrom(6);
  m.setTo(2);
  EXPECT_EQ(m.countText(), "0 pages");
  EXPECT_FALSE(m.canConfirm());
}

TEST(PageRules, OrganizeGridGeometry) {
  // Seven pages in three columns need a third row for the last one: 3 * 100 wide and 3 * 200 high.
  // In the next check two pages do not fill five columns, so the grid is two cells wide.
  EXPECT_EQ(vxmOrganizeGridWorld(7, 3, 100, 200), gfx::Rect::XYWH(0, 0, 300, 600)) << "3 cells wide, 3 rows";
  EXPECT_EQ(vxmOrganizeGridWorld(2, 5, 100, 200), gfx::Rect::XYWH(0, 0, 200, 200));
  EXPECT_EQ(vxmOrganizeGridWorld(0, 3, 100, 200), std::nullopt);
  EXPECT_EQ(vxmOrganizeGridWorld(3, 3, 0, 200), std::nullopt);
  // Framing: a short grid is centred, a long one pulled in to 48 units.
  struct Frame {
    // The shift is added to the view's edges. A grid of 0 to 100 in a view of 0 to 300 has its
    // middle at 50 against 150, so the shift is -100. A view starting at -100 shows 100 empty
    // units and moves by 52 to start at -48; one ending at 1200 moves by -152 to end at 1048.
    // Within those 48 units, or inside the grid, nothing moves.
    double gmin, gmax, vmin, vmax, shift;
  } const frames[] = {{0, 100, 0, 300, -100}, {0, 1000, -100, 200, 52}, {0, 1000, 900, 1200, -152},
                      {0, 1000, -40, 260, 0},  {0, 1000, 500, 800, 0}};
  for (const Frame& f : frames)
    EXPECT_DOUBLE_EQ(vxmOrganizeFrameShift(f.gmin, f.gmax, f.vmin, f.vmax), f.shift) << f.vmin << " " << f.vmax;
  // The drop bar: before page 4 of 7 in 3 columns (row 1, column 1), and after the last page.
  const std::optional<gfx::Rect> before = vxmOrganizeDropBar(4, 7, 3, 100, 200, {0, 0}, 1);
  ASSERT_TRUE(before);
  // The bar is 4 wide and centred on the cell's left edge at x = 100, so it starts at 98. Row 1
  // starts at y = 200.
  EXPECT_EQ(*before, gfx::Rect::XYWH(98, 200, 4, 200));
  // Gap 7 has no page behind it. The bar goes to the right edge of page index 6, which sits in row
  // 2, column 0: x = 100, y = 400. Placing it by its own number would put it one column too far.
  const std::optional<gfx::Rect> after = vxmOrganizeDropBar(7, 7, 3, 100, 200, {0, 0}, 1);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, gfx::Rect::XYWH(98, 400, 4, 200)) << "at the right edge of the last page's cell";
  // A cell of 10 is too short for a usable bar, so its height is raised to 28 around the cell's
  // middle: 5 - 14 = -9.
  const std::optional<gfx::Rect> small = vxmOrganizeDropBar(0, 7, 3, 10, 10, {0, 0}, 1);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->height(), 28) << "never below 28 points";
  EXPECT_EQ(small->y(), -9);
  // Gaps run from 0 to the page count, so with seven pages 8 and -1 give no bar. Zero columns give
  // none either, since the row is found by dividing by them.
  EXPECT_EQ(vxmOrganizeDropBar(8, 7, 3, 100, 200, {0, 0}, 1), std::nullopt);
  EXPECT_EQ(vxmOrganizeDropBar(-1, 7, 3, 100, 200, {0, 0}, 1), std::nullopt);
  EXPECT_EQ(vxmOrganizeDropBar(1, 7, 0, 100, 200, {0, 0}, 1), std::nullopt);
  const std::optional<gfx::Rect> scrolled = vxmOrganizeDropBar(1, 7, 3, 100, 200, {50, 100}, 2);
  ASSERT_TRUE(scrolled);
  // The world position is taken relative to the origin and then scaled: (100 - 50) * 2 - 2 = 98
  // and (0 - 100) * 2 = -200. The height doubles to 400, while the thickness stays 4 at any scale.
  EXPECT_EQ(*scrolled, gfx::Rect::XYWH(98, -200, 4, 400));
}

TEST(PageRules, LinkDictionary) {
  VXMPdfLinkParams web;
  web.action = "web";
  web.uri = " https://example.org";
  web.visible = false;
  web.colorHex = "#FF8000";
  const nlohmann::json spec = linkSpecDictionary(web);
  EXPECT_EQ(spec["border"], "invisible");
  EXPECT_EQ(spec["uri"], " https://example.org") << "sent exactly as typed";
  EXPECT_EQ(spec["width"], "thin") << "an invisible rectangle still sends its width";
  // Colour channels are sent as fractions of 255: hex 80 is 128, about 0.502.
  EXPECT_NEAR(spec["color"][1].get<double>(), 128.0 / 255, 1e-9);
  EXPECT_FALSE(spec.contains("page1"));
  VXMPdfLinkParams view;
  view.page1 = 3;
  // This view carries a position, so x and y are sent. Fitting the width below sends no x,
  // although destX is still set in the same parameters: the magnification decides which of them
  // count.
  view.magnification = "fitView";
  view.destX = 10;
  view.destY = 20;
  view.destZoom = 0;
  nlohmann::json go = linkSpecDictionary(view);
  EXPECT_EQ(go["page1"], 3);
  EXPECT_EQ(go["x"], 10);
  EXPECT_FALSE(go.contains("zoom")) << "a zoom of 0 is not sent";
  view.magnification = "fitWidth";
  go = linkSpecDictionary(view);
  EXPECT_FALSE(go.contains("x"));
  EXPECT_FALSE(go.contains("uri"));
  // The dialog's rules.
  VXMPdfLinkModel blank(VXMPdfLinkInfo{4, 1, false, {}}, VXMPdfLinkParams{});
  blank.params.action = "web";
  blank.params.uri = " \t ";
  // A uri of blanks is judged empty here, while the dictionary sends text unchanged. Checking must
  // not alter what was typed.
  EXPECT_FALSE(blank.canConfirm()) << "blanks only";
  blank.setPage1(0);
  // The target page is held between 1 and the document's four pages. With a count of 0 it is still
  // 1, as in the other page dialogs.
  EXPECT_EQ(blank.params.page1, 1);
  blank.setPage1(9);
  EXPECT_EQ(blank.params.page1, 4);
  EXPECT_EQ(VXMPdfLinkModel(VXMPdfLinkInfo{0, 1, false, {}}, VXMPdfLinkParams{}).params.page1, 1);
  // For an action the app cannot write, the choice "unchanged" keeps the link as it is, and the
  // file's own summary is woven into the explanation.
  VXMPdfLinkModel foreign(VXMPdfLinkInfo{4, 1, true, std::string("Launch a file")}, VXMPdfLinkParams{});
  foreign.params.action = "unchanged";
  EXPECT_EQ(foreign.explanation(),
            "This link carries an action this app does not author: Launch a file Confirming keeps it exactly as the "
            "file states it.");
}

TEST(PageRules, InnermostLinkAndItsChoices) {
  // Links 6 and 7 share one rectangle inside link 5, which tests both nesting and a tie. Link 8
  // has no width, and link 9 has an action outside the known kinds.
  const std::string links = R"([
    {"objNum": 5, "rect": {"x": 0, "y": 0, "w": 100, "h": 100}, "action": "goto", "page1": 2},
    {"objNum": 6, "rect": {"x": 10, "y": 10, "w": 20, "h": 20}, "action": "web", "uri": "https://example.org",
     "border": "invisible", "color": [1, 0.5, -2], "highlight": "push"},
    {"objNum": 7, "rect": {"x": 10, "y": 10, "w": 20, "h": 20}, "action": "none"},
    {"objNum": 8, "rect": {"x": 200, "y": 0, "w": 0, "h": 10}, "action": "none"},
    {"objNum": 9, "rect": {"x": 300, "y": 0, "w": 50, "h": 50}, "action": "other", "summary": "Launch a file"}])";
  // An objNum of 0 stands for no link. At 15,15 three links match; the smallest rectangle wins,
  // and of the equal pair the first listed, 6. The point 30,30 is the far corner of link 6 and
  // still counts. Link 8 is not hit even at 200,5, as it has no area.
  struct Case {
    double x, y;
    int64_t objNum;
  } const cases[] = {{15, 15, 6}, {30, 30, 6}, {50, 50, 5}, {200, 5, 0}, {120, 5, 0}, {310, 10, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const std::optional<nlohmann::json> link = vxmInnermostLink(links, c.x, c.y);
    EXPECT_EQ(link ? (*link)["objNum"].get<int64_t>() : 0, c.objNum);
  }
  // Text that is not JSON, or JSON that is not a list, gives no link and throws nothing.
  EXPECT_EQ(vxmInnermostLink("not json", 1, 1), std::nullopt);
  EXPECT_EQ(vxmInnermostLink("{}", 1, 1), std::nullopt);
  const VXMPdfLinkReading web = vxmLinkParamsFromJSON(*vxmInnermostLink(links, 15, 15), 0);
  EXPECT_FALSE(web.params.visible);
  // The file's colour is 1, 0.5, -2. Half of 255 is 127.5 and rounds up to 128, hex 80; the value
  // below 0 is raised to 0.
  EXPECT_EQ(web.params.colorHex, "#FF8000");
  EXPECT_EQ(web.params.highlight, "push");
  EXPECT_EQ(web.params.uri, "https://example.org");
  // The second argument is the 0-based index of the page the link is on, so 0 gives page 1 as the
  // starting target.
  EXPECT_EQ(web.params.page1, 1) << "the link's own page without a destination";
  EXPECT_FALSE(web.foreignAction);
  const VXMPdfLinkReading other = vxmLinkParamsFromJSON(*vxmInnermostLink(links, 310, 10), 2);
  // The kind "other" is mapped to "unchanged", and its summary becomes the foreign action shown to
  // the user. An object that names no action reads as "none" instead.
  EXPECT_EQ(other.params.action, "unchanged");
  EXPECT_EQ(other.foreignAction, "Launch a file");
  EXPECT_EQ(vxmLinkParamsFromJSON(nlohmann::json::object(), 0).params.action, "none");
}

TEST(PageRules, PageUnderARectanglesCentre) {
  // A hit's page number is the entry's place in this list, so entries that cannot be hit still
  // count. Entry 1 has no width and lies where entry 2 does; entry 3 lacks its x.
  const std::vector<std::map<std::string, double>> chrome = {
      {{"x", 0}, {"y", 0}, {"w", 100}, {"h", 100}},
      {{"x", 0}, {"y", 124}, {"w", 0}, {"h", 100}},
      {{"x", 0}, {"y", 124}, {"w", 100}, {"h", 100}},
      {{"y", 300}, {"w", 100}, {"h", 100}}};
  const std::optional<VXMPdfPageHit> first = vxmPageUnderCentre(chrome, gfx::Rect::XYWH(10, 10, 20, 20));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->page, 0);
  // A drag over two pages belongs to the one holding its centre; its origin may lie beyond it.
  const std::optional<VXMPdfPageHit> spanning = vxmPageUnderCentre(chrome, gfx::Rect::XYWH(10, 90, 20, 70));
  ASSERT_TRUE(spanning);
  EXPECT_EQ(spanning->page, 2);
  EXPECT_DOUBLE_EQ(spanning->y, -34);
  // The centre at y = 110 falls in the gap between 100 and 124. The nearest page is not taken
  // instead.
  EXPECT_EQ(vxmPageUnderCentre(chrome, gfx::Rect::XYWH(10, 105, 20, 10)), std::nullopt) << "between two pages";
  EXPECT_EQ(vxmPageUnderCentre(chrome, gfx::Rect::XYWH(10, 320, 10, 10)), std::nullopt) << "an entry without x";
  const std::optional<VXMPdfPageHit> edge = vxmPageUnderCentre(chrome, gfx::Rect::XYWH(100, 100, 0, 0));
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->page, 0) << "edges count";
}

// Six hex digits of either case are read, with or without the leading #. Short and eight-digit
// forms, blanks and other letters give no colour and are not guessed at. Hex 1A is 26, so its
// channel is 26 / 255.
TEST(PageRules, TextBoxColourReader) {
  struct Case {
    const char* text;
    std::optional<std::array<double, 3>> rgb;
  } const cases[] = {
      {"#1A1A1A", std::array<double, 3>{26 / 255.0, 26 / 255.0, 26 / 255.0}},
      {"1a1a1a", std::array<double, 3>{26 / 255.0, 26 / 255.0, 26 / 255.0}},
      {"#FF8000", std::array<double, 3>{1, 128 / 255.0, 0}},
      {"#FFF", std::nullopt},
      {"#FF000080", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {" #1A1A1A", std::nullopt},
      {"#1A1G1A", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rgbArrayFromHex6(c.text), c.rgb);
  }
}

TEST(PageRules, PagePickerLayoutAndArrows) {
  const VXMPDFPickerLayout two = vxmPDFPickerLayout(2, 480);
  // The columns follow from the available width and not from the page count: two pages still get
  // three columns, with one place left free.
  EXPECT_EQ(two.columns, 3);
  EXPECT_EQ(two.rows, 1);
  EXPECT_EQ(two.documentWidth, 456) << "the available width is wider than the grid";
  const VXMPDFPickerLayout seven = vxmPDFPickerLayout(7, 480);
  EXPECT_EQ(seven.rows, 3);
  // Three rows of 180, the two gaps of 10 between them and 16 for the margins make 576. Gaps stand
  // between rows, so there is one fewer than rows.
  EXPECT_EQ(seven.documentHeight, 3 * 180 + 2 * 10 + 16);
  // Seven pages in three columns fill rows 0-2, 3-5 and 6. Left and right run on across rows: 3
  // goes back to 2, and 2 on to 3. Down from 3 reaches 6, but from 4 it would be 7, which does not
  // exist. -1 means no target, and the selection then stays where it is.
  struct Case {
    int64_t from;
    int dx, dy;
    int64_t to;
  } const arrows[] = {{4, 0, 1, -1}, {3, 0, 1, 6}, {1, 0, -1, -1}, {0, -1, 0, -1}, {3, -1, 0, 2}, {2, 1, 0, 3}, {6, 1, 0, -1}};
  for (const Case& c : arrows)
    EXPECT_EQ(vxmPDFPickerArrowTarget(c.from, c.dx, c.dy, 3, 7), c.to) << c.from << " " << c.dx << "," << c.dy;
}

}  // namespace
