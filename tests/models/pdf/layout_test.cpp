// Page layout, page chrome and the layout snapshot of the model.
#include <gtest/gtest.h>

#include <climits>

#include "models/pdf/model_test_util.h"

TEST(PdfModelLayout, ChromeFollowsTheArrangementWhileTheContentRevisionStays)
{
    auto model = modeltest::open(modeltest::pages_pdf(5));
    EXPECT_EQ(model->pageCount(), 5);
    // The list is kept in a variable because later checks compare pointers: an equal pointer shows
    // that it was reused, a different one that it was rebuilt after the arrangement changed.
    auto single = model->pageChromeList();
    ASSERT_EQ(single->size(), 5u);
    const VXMPdfPageChromeEntry& e = (*single)[2];
    EXPECT_EQ(e.pageSelf, "p2");
    // Names count from 1 and indexes from 0, so index 2 is named "3".
    EXPECT_EQ(e.pageName, "3");
    EXPECT_EQ(e.spreadIndex, 2);
    EXPECT_EQ(e.y, 560);
    EXPECT_EQ(e.spreadX, -100);
    EXPECT_EQ(e.spreadW, 300);
    EXPECT_TRUE(e.columnsX.empty());
    // The same immutable list while nothing changes.
    EXPECT_EQ(model->pageChromeList(), single);

    EXPECT_FALSE(model->applyFacingPageLayout(false, true));  // not facing: the cover flag is ignored
    ASSERT_TRUE(model->applyFacingPageLayout(true, false));
    // The return value tells whether anything changed, so the same arrangement a second time gives
    // false.
    EXPECT_FALSE(model->applyFacingPageLayout(true, false));
    EXPECT_EQ(model->contentRevision(), 1);
    auto facing = model->pageChromeList();
    EXPECT_NE(facing, single);
    // Without a cover page the five pages pair up as 0-1, 2-3 and 4, which puts page 1 on spread 0
    // and page 2 on spread 1.
    EXPECT_EQ((*facing)[1].spreadIndex, 0);
    EXPECT_EQ((*facing)[2].spreadIndex, 1);
    EXPECT_EQ((*facing)[1].spreadX, -190);
    EXPECT_EQ((*facing)[1].spreadW, 380);
    EXPECT_EQ(model->pageIndexForSpread(1, 3), 3);  // the current page is on the spread: it stays
    // Page 0 is not on spread 1, so the answer falls back to the first page there, 2.
    EXPECT_EQ(model->pageIndexForSpread(1, 0), 2);
    EXPECT_EQ(model->pageIndexForSpread(7, 0), INT64_MAX);
    EXPECT_EQ(model->pageIndexForSpread(-1, 0), INT64_MAX);
    EXPECT_EQ(model->pageSelfAtIndex(4), "p4");
    EXPECT_FALSE(model->pageSelfAtIndex(5));
    // Facing pages meet at world x 0: page 0 lies to the left of it and page 1 to the right. A
    // miss gives -1 here, whereas an unknown spread gives INT64_MAX above.
    EXPECT_EQ(model->pageIndexAtWorldX(50, 50), 1);
    EXPECT_EQ(model->pageIndexAtWorldX(-50, 50), 0);
    EXPECT_EQ(model->pageIndexAtWorldX(5000, 50), -1);
}

TEST(PdfModelLayout, TheGridColumnsAreClampedAndChromeCellsFollowPositions)
{
    auto model = modeltest::open(modeltest::pages_pdf(5));
    ASSERT_TRUE(model->applyOrganizeGridColumns(5000));
    EXPECT_EQ(model->organizeGridColumns(), 4096);
    ASSERT_TRUE(model->applyOrganizeGridColumns(2));
    for (const auto& e : *model->pageChromeList())
        EXPECT_EQ(e.spreadIndex, std::stoll(e.pageName) - 1);
    // With two columns, page 3 stands in the second column of the second row. Cells are 280 apart,
    // hence 280 in both directions.
    EXPECT_EQ((*model->pageChromeList())[3].spreadX, 280);
    EXPECT_EQ((*model->pageChromeList())[3].spreadY, 280);
    EXPECT_EQ(model->organizeGridCellSize().width, 280);
    EXPECT_EQ(model->organizeColumnsForViewportWidth(1000), 5);
    // A point far to the right in the first row gives the gap after that row's two pages, which is
    // 2.
    EXPECT_EQ(model->organizeGapAtWorldX(5000, 10), 2);
    EXPECT_EQ(model->vxm_effectiveLayout(), 3);
    // Negative counts are clamped to 0. The call still returns true because the stored count goes
    // from 2 to 0.
    ASSERT_TRUE(model->applyOrganizeGridColumns(-3));
    EXPECT_EQ(model->organizeGridColumns(), 0);
    EXPECT_EQ(model->vxm_effectiveGridColumns(), 6);
    EXPECT_EQ(model->contentRevision(), 1);
}

TEST(PdfModelLayout, TheSnapshotDescribesTheReadingSpreads)
{
    auto model = modeltest::open(modeltest::pages_pdf(3));
    // With the cover flag page 0 stands alone as "single", and pages 1 and 2 follow as a left and
    // right pair.
    ASSERT_TRUE(model->applyFacingPageLayout(true, true));
    // The expected text is compared as a whole, so key order, number format and the absence of
    // spaces are all part of what is checked.
    const std::string page = ",\"masterId\":null,\"masterPrefix\":\"\",\"side\":";
    const std::string rest = ",\"margins\":{\"top\":0,\"bottom\":0,\"inside\":0,\"outside\":0},\"columns\":1,\"gutterPt\":0}";
    const std::string spreads =
        "{\"masters\":[],\"spreads\":["
        "{\"id\":\"pdfspread-0\",\"pages\":[{\"id\":\"p0\",\"index\":0,\"name\":\"1\",\"widthPt\":100,\"heightPt\":100,"
        "\"thumbnailRevision\":1" + page + "\"single\"" + rest + "]},"
        "{\"id\":\"pdfspread-1\",\"pages\":[{\"id\":\"p1\",\"index\":1,\"name\":\"2\",\"widthPt\":100,\"heightPt\":100,"
        "\"thumbnailRevision\":1" + page + "\"left\"" + rest + ","
        "{\"id\":\"p2\",\"index\":2,\"name\":\"3\",\"widthPt\":100,\"heightPt\":100,"
        "\"thumbnailRevision\":1" + page + "\"right\"" + rest + "]}]";
    // A current page outside the document is clamped: -5 becomes 0 and, with three pages, 99
    // becomes 2.
    EXPECT_EQ(model->layoutSnapshotJSONWithCurrentPage(-5),
              spreads + ",\"currentPageIndex\":0,\"editingMasterId\":null,\"facingPages\":true}");
    EXPECT_EQ(model->layoutSnapshotJSONWithCurrentPage(99),
              spreads + ",\"currentPageIndex\":2,\"editingMasterId\":null,\"facingPages\":true}");
    EXPECT_EQ(model->layoutSnapshotJSONWithCurrentPage(2), model->layoutSnapshotJSONWithCurrentPage(2));
    // While the grid shows, the snapshot still gives the reading spreads.
    ASSERT_TRUE(model->applyOrganizeGridColumns(3));
    EXPECT_EQ(model->layoutSnapshotJSONWithCurrentPage(1),
              spreads + ",\"currentPageIndex\":1,\"editingMasterId\":null,\"facingPages\":true}");
}

TEST(PdfModelLayout, JsonStringsEscapeControlsQuotesAndBackslashes)
{
    std::string out;
    // The literal is split after \x01 because the following e is a hex digit and would otherwise
    // be read as part of the escape. Byte 0x7f and the two-byte character pass through unescaped.
    VXMPdfModel::append_json_string("a\tb\"c\\d\x01" "e\xc3\xa9\x7f\n\r", out);
    EXPECT_EQ(out, "\"a\\tb\\\"c\\\\d\\u0001e\xc3\xa9\x7f\\n\\r\"");
    // The function appends, so the first result has to go before the second check.
    out.clear();
    // 0xff can't occur in UTF-8, and 0xc3 starts a two-byte sequence that y does not continue.
    // Each bad byte becomes one U+FFFD, and y itself survives.
    VXMPdfModel::append_json_string("x\xff\xc3y", out);
    EXPECT_EQ(out, "\"x\xEF\xBF\xBD\xEF\xBF\xBDy\"");
}
