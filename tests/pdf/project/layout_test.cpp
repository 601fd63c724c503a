// Page layout geometry: the four arrangements, rows, cells, hits and gaps.
#include <gtest/gtest.h>

#include "pdf/project/layout.h"
#include "pdf/project/project_test_util.h"

namespace {

using projtest::Page;

// Makes one page per entry, all of height h, so a test's widths alone decide where the pages land
// horizontally.
std::vector<Page> widths(std::vector<double> ws, double h = 100)
{
    std::vector<Page> pages;
    for (double w : ws)
        pages.push_back(projtest::sized(w, h));
    return pages;
}

}  // namespace

TEST(PageLayout, SinglePagesAreCentredOnTheWidestWithCellsReachingFarToTheSides)
{
    auto doc = projtest::open_pages(widths({100, 200, 100}));
    const auto bands = pdfp::layout_pages(*doc, pdfp::kLayoutSingle, 0);
    ASSERT_EQ(bands.size(), 3u);
    // A narrow page is indented by half of what it lacks to the widest: (200 - 100) / 2 = 50.
    const double xs[] = {50, 0, 50};
    double y = 0;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bands[i].page_id, int32_t(i));
        EXPECT_EQ(bands[i].position, int32_t(i));
        EXPECT_EQ(bands[i].page.x, xs[i]);
        EXPECT_EQ(bands[i].page.y, y);
        EXPECT_EQ(bands[i].cell.width, bands[i].page.width + 400);
        EXPECT_EQ(bands[i].cell.x, bands[i].page.x - 200);
        // With 90 above and below, the first cell ends at -90 + 280 = 190, which is where the
        // second begins (280 - 90). Consecutive cells therefore touch and leave no strip between
        // pages that belongs to nobody.
        EXPECT_EQ(bands[i].cell.y, y - 90);
        EXPECT_EQ(bands[i].cell.height, 100 + 180);
        y += 100 + 180;
    }
    // Each page is its own row.
    EXPECT_EQ(pdfp::layout_rows(bands).size(), 3u);
}

TEST(PageLayout, RotatedAndCroppedPagesUseTheirDisplayedBox)
{
    // Both quarter turns swap the sides, so 612 x 792 is laid out as 792 x 612 and the next page
    // starts 612 + 180 down.
    std::vector<Page> pages = {projtest::sized(612, 792, "/Rotate 90"), projtest::sized(612, 792, "/Rotate 270")};
    auto doc = projtest::open_pages(pages);
    auto bands = pdfp::layout_pages(*doc, pdfp::kLayoutSingle, 0);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].page.width, 792);
    EXPECT_EQ(bands[0].page.height, 612);
    EXPECT_EQ(bands[1].page.y, 612 + 180);

    // A deleted page is left out and the others close up.
    doc->rows[0].deleted = true;
    // Bands are plain results and do not follow the document, so the layout has to be computed
    // again. page_id still names the row (1), while position counts only the pages laid out (0).
    bands = pdfp::layout_pages(*doc, pdfp::kLayoutSingle, 0);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].page_id, 1);
    EXPECT_EQ(bands[0].position, 0);
    EXPECT_EQ(bands[0].page.y, 0);
}

TEST(PageLayout, FacingPagesPairOnTheSpineAndALonePageReachesPastIt)
{
    auto doc = projtest::open_pages(widths({100, 120, 100, 100, 150}));
    const auto bands = pdfp::layout_pages(*doc, pdfp::kLayoutFacing, 0);
    ASSERT_EQ(bands.size(), 5u);
    // Rows (1, 2), (3, 4) and 5 alone on the left.
    const auto rows = pdfp::layout_rows(bands);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<size_t>{0, 1}));
    EXPECT_EQ(rows[1], (std::vector<size_t>{2, 3}));
    EXPECT_EQ(rows[2], (std::vector<size_t>{4}));
    // The spine is x = 0. A left page ends there, so its x is minus its own width; a right page
    // starts there whatever its width.
    EXPECT_EQ(bands[0].page.x, -100);
    EXPECT_EQ(bands[1].page.x, 0);
    // In a pair the 90 margin is added on the outer side only: -100 - 90 = -190, and the cell
    // stops at the spine.
    EXPECT_EQ(bands[0].cell.x, -190);
    EXPECT_EQ(bands[0].cell.width, 190);
    EXPECT_EQ(bands[1].cell.width, 120 + 90);
    EXPECT_EQ(bands[2].page.y, 280);
    // The lone page's cell reaches 90 past the spine.
    EXPECT_EQ(bands[4].page.x, -150);
    // Without a partner there is a margin on both sides: -150 - 90 = -240, and a width of 150 +
    // 180 = 330 ends at 90.
    EXPECT_EQ(bands[4].cell.x, -240);
    EXPECT_EQ(bands[4].cell.right(), 90);
    // Row rectangles are the union of the cells.
    const auto rects = pdfp::row_rects(bands);
    ASSERT_EQ(rects.size(), 3u);
    // The left cell starts at -190 and the right one ends at 120 + 90 = 210, hence the width of
    // 190 + 210.
    EXPECT_EQ(rects[0], (pdfp::LayoutRect{-190, -90, 190 + 210, 280}));
}

TEST(PageLayout, ACoverPageStandsAloneRightOfTheSpine)
{
    auto one = projtest::open_pages(widths({300}));
    auto bands = pdfp::layout_pages(*one, pdfp::kLayoutCover, 0);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].page.x, 0);
    EXPECT_EQ(bands[0].cell, (pdfp::LayoutRect{-90, -90, 480, 280}));
    EXPECT_EQ(pdfp::layout_rows(bands).size(), 1u);

    auto three = projtest::open_pages(widths({100, 100, 100}));
    bands = pdfp::layout_pages(*three, pdfp::kLayoutCover, 0);
    // The cover takes the first row alone, so pages 2 and 3 are the first pair and share y = 280.
    EXPECT_EQ(bands[1].page.x, -100);
    EXPECT_EQ(bands[1].page.y, 280);
    EXPECT_EQ(bands[2].page.x, 0);
    EXPECT_EQ(bands[2].page.y, 280);
    // An unknown mode lays out single pages.
    EXPECT_EQ(pdfp::layout_pages(*three, 7, 0)[1].page.x, 0);
}

TEST(PageLayout, GridCellsFitTheLargestPageAndColumnsBelowTwoMeanOne)
{
    std::vector<Page> pages = {projtest::sized(100, 200), projtest::sized(300, 100), projtest::sized(100, 100),
                              projtest::sized(50, 50)};
    auto doc = projtest::open_pages(pages);
    // Zero columns must not divide by zero or give an empty grid: it behaves like one column, with
    // each cell at x = 0.
    for (int64_t columns : {0, 1}) {
        SCOPED_TRACE(columns);
        const auto bands = pdfp::layout_pages(*doc, pdfp::kLayoutGrid, columns);
        for (const auto& b : bands)
            EXPECT_EQ(b.cell.x, 0);
    }
    const auto bands = pdfp::layout_pages(*doc, pdfp::kLayoutGrid, 3);
    ASSERT_EQ(bands.size(), 4u);
    // The largest width and height may come from different pages: 300 + 180 = 480 from the second,
    // 200 + 180 = 380 from the first. Index 3 in three columns wraps to row 1, column 0.
    EXPECT_EQ(bands[1].cell, (pdfp::LayoutRect{480, 0, 480, 380}));
    EXPECT_EQ(bands[3].cell, (pdfp::LayoutRect{0, 380, 480, 380}));
    EXPECT_EQ(bands[1].page.x, 480 + 90);
    // Pages are centred across the cell but hang from its top margin. This one is 100 high in a
    // 380 cell and still starts at 90, not at 140.
    EXPECT_EQ(bands[1].page.y, 90);
    // (480 - 50) / 2 = 215.
    EXPECT_EQ(bands[3].page.x, 215);
    EXPECT_EQ(pdfp::layout_rows(bands).size(), 2u);

    EXPECT_EQ(pdfp::organize_cell_size(*doc), (pdfp::LayoutRect{0, 0, 480, 380}));
    auto empty = projtest::open_pages(widths({100}));
    empty->rows[0].deleted = true;
    // With no page left only the margins remain, so the size stays above zero for callers that
    // divide by it.
    EXPECT_EQ(pdfp::organize_cell_size(*empty), (pdfp::LayoutRect{0, 0, 180, 180}));
}

TEST(PageLayout, ColumnsForAWidth)
{
    // The quotient is rounded down and kept within 1 to 4096: 1000 / 174 is 5.7 and gives 5, and
    // exactly 348 gives 2. A zero cell width gives 1.
    struct Case {
        double width, cell;
        int64_t columns;
    } cases[] = {{1000, 174, 5}, {10, 174, 1}, {1e9, 174, 4096}, {0, 174, 1}, {1000, 0, 1}, {-5, 174, 1},
                 {348, 174, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(pdfp::organize_columns_for_width(c.width, c.cell), c.columns);
    }
}

TEST(PageLayout, BandAtFindsCellsEdgesIncluded)
{
    auto doc = projtest::open_pages(widths({100, 100}));
    const auto bands = pdfp::layout_pages(*doc, pdfp::kLayoutSingle, 0);
    // The cells cover y from -90 to 190 and from 190 to 470, so 190 lies in both, 191 only in the
    // second and 2000 in neither.
    struct Case {
        double x, y;
        int32_t band;
    } cases[] = {
        {50, 50, 0},    {-100, -90, 0},  // the cell's corner
        {200, 190, 0},  // cells of consecutive rows touch in the middle of the gap: the first wins
        {50, 191, 1},   {50, 2000, -1}, {-101, 50, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(pdfp::band_at(bands, c.x, c.y), c.band);
    }
    EXPECT_EQ(pdfp::band_at({}, 0, 0), -1);
}

TEST(PageLayout, GapAtGivesWhereDroppedPagesGo)
{
    auto doc = projtest::open_pages(widths({100, 100, 100, 100, 100}));
    const auto bands = pdfp::layout_pages(*doc, pdfp::kLayoutGrid, 3);  // cells 280 x 280
    // A cell's middle divides "before this page" from "after it", and the middle itself counts as
    // after. The first cell turns at 140, the third (560 to 840) at 700. Gap 3 is reached both
    // from the end of the first row and from the start of the second.
    struct Case {
        double x, y;
        int32_t gap;
    } cases[] = {
        {10, 10, 0},       {139, 10, 0},  {141, 10, 1},  {699, 10, 2}, {700, 10, 3}, {5000, 10, 3},
        {10, 300, 3},      {5000, 300, 5},  // right of the last row's pages
        {10, 99999, 3},  // below all rows: the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(pdfp::gap_at(bands, c.x, c.y), c.gap);
    }
    // Without pages the answer is 0, a usable insert position, unlike the -1 of band_at.
    EXPECT_EQ(pdfp::gap_at({}, 0, 0), 0);
}
