// The PDF model hands the engine its layout as rows; they give the snapshot
// its JSON text decodes to, for every arrangement, page size and current page.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engines/pdf/pdf_engine.h"
#include "engines/values/layout_snapshot.h"
#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_util.h"

// Reaches one layout by two routes and requires them to agree field by field: rows turned into a
// snapshot by vxm_layout_snapshot_of_rows, and JSON text decoded by fromJSONText. No expected
// values are spelled out, so a change made to both routes alike passes here.
TEST(PdfLayoutRows, RowsGiveTheSnapshotTheTextDecodesTo)
{
    pdftest::Options letter;
    letter.pages = 5;
    pdftest::Options odd;
    odd.pages = 4;
    odd.width = 595.2756;
    odd.height = 841.8898;
    odd.rotate = 90;
    odd.crop = "[10.25 20.5 500.125 800.0625]";
    struct Case {
        const char* name;
        std::string bytes;
        bool facing;
        bool cover;
        int64_t grid;
    };
    const Case cases[] = {
        {"single pages", pdftest::make_pdf(letter), false, false, 0},
        {"facing pages", pdftest::make_pdf(letter), true, false, 0},
        {"facing pages after a cover", pdftest::make_pdf(letter), true, true, 0},
        {"the organise grid", pdftest::make_pdf(letter), false, false, 3},
        {"fractional turned and cropped pages", pdftest::make_pdf(odd), true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VXMPdfModelError error;
        std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(c.bytes, &error);
        ASSERT_TRUE(model) << error.debugDescription;
        if (c.facing) model->applyFacingPageLayout(true, c.cover);
        if (c.grid) model->applyOrganizeGridColumns(c.grid);
        // With documents of five and four pages, -3 and 999 lie outside the page range on either
        // side, while 0 and 2 lie inside it.
        for (int64_t asked : {int64_t(-3), int64_t(0), int64_t(2), int64_t(999)}) {
            SCOPED_TRACE(asked);
            int64_t current = asked;
            // Starts as the opposite of the case's setting. A rows call that left it untouched
            // would pass the wrong flag on to the conversion, and the comparison would fail.
            bool facing = !c.facing;
            const std::shared_ptr<const VXMPdfLayoutRows> rows = model->layoutSnapshotRowsWithCurrentPage(current, facing);
            ASSERT_TRUE(rows);
            const std::optional<VXMLayoutSnapshot> typed = vxm_layout_snapshot_of_rows(*rows, current, facing);
            const std::optional<VXMLayoutSnapshot> text =
                VXMLayoutSnapshot::fromJSONText(model->layoutSnapshotJSONWithCurrentPage(asked));
            // Both must hold a value before they are dereferenced. Compared as optionals, two
            // failed decodes would count as equal.
            ASSERT_TRUE(text);
            ASSERT_TRUE(typed);
            EXPECT_EQ(*typed, *text);
            EXPECT_EQ(typed->spreads.size(), text->spreads.size());
        }
    }
}

TEST(PdfLayoutRows, ASizeOrSideThatDoesNotReadGivesNoSnapshot)
{
    VXMPdfLayoutRows rows;
    rows.spreads.resize(1);
    rows.spreads[0].pages.resize(1);
    VXMPdfLayoutRowPage& page = rows.spreads[0].pages[0];
    page.widthText = "612";
    page.heightText = "792.5";
    EXPECT_TRUE(vxm_layout_snapshot_of_rows(rows, 0, false));
    page.heightText = "792x";
    EXPECT_FALSE(vxm_layout_snapshot_of_rows(rows, 0, false));
    // Puts back a height that reads, so that the unknown side is the only fault left for the last
    // check.
    page.heightText = "792";
    page.side = "middle";
    EXPECT_FALSE(vxm_layout_snapshot_of_rows(rows, 0, false));
}
