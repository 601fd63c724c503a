// The history read snapshot, the pages of a step and the document's bytes.
#include <gtest/gtest.h>

#include "models/pdf/model_test_util.h"
#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"

// The steps are pushed straight onto the history, so no page command runs and the answer rests on
// the changes alone. The first step names pages 5, 2, 5, 4 and 3, which come back sorted and
// without the repeat as 2, 3, 4, 5.
TEST(PdfModelHistory, PagesOfAStepAreItsContentAndResourcePages)
{
    auto model = modeltest::open(modeltest::pages_pdf(6));
    model->vxm_withDoc([&](pdfm::Doc& doc) {
        pdfm::Step content;
        content.label = "Edit";
        for (int32_t page : {5, 2, 5}) {
            pdfm::Change c;
            c.kind = pdfm::content_replace;
            c.content_page = page;
            content.changes.push_back(c);
        }
        pdfm::Change resource;
        resource.kind = pdfm::page_resource;
        resource.res_page = 4;
        content.changes.push_back(resource);
        pdfm::Change beside;
        beside.kind = pdfm::content_beside;
        beside.content_page = 3;
        content.changes.push_back(beside);
        // This change is given no page; it must neither add one to the result nor empty it.
        pdfm::Change shown;
        shown.kind = pdfm::show_minted;
        content.changes.push_back(shown);
        pdfm::Doc::history(doc).steps.push_back(content);
        // The copy differs from the first step only by the rotation, so that one change is what
        // turns the answer from four pages into none.
        pdfm::Step mixed = content;
        pdfm::Change rotate;
        rotate.kind = pdfm::page_rotation;
        mixed.changes.push_back(rotate);
        pdfm::Doc::history(doc).steps.push_back(mixed);
    });
    std::vector<int32_t> first, second, outside;
    model->vxm_withDoc([&](pdfm::Doc&) {
        first = model->vxm_contentPagesOfStep(0);
        second = model->vxm_contentPagesOfStep(1);
        // Two steps were pushed, so index 2 is one past the last and yields an empty list, the
        // same answer as for the mixed step.
        outside = model->vxm_contentPagesOfStep(2);
    });
    EXPECT_EQ(first, (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_TRUE(second.empty());
    EXPECT_TRUE(outside.empty());
}

TEST(PdfModelHistory, TheSnapshotIsPublishedAfterSteps)
{
    auto model = modeltest::open(modeltest::pages_pdf(3));
    VXMPdfHistorySnapshot fresh = model->historyReadSnapshot();
    EXPECT_FALSE(fresh.canUndo);
    EXPECT_EQ(fresh.undoLabel, "");
    pdfm::PageOpResult r;
    // page_rotate is handed the document, not the model, so its result has to go through
    // vxm_finishPageOp before the snapshot is read again.
    model->vxm_withDoc([&](pdfm::Doc& doc) { r = pdfm::page_rotate(doc, {0}, 90); });
    ASSERT_TRUE(model->vxm_finishPageOp(r, {0}));
    VXMPdfHistorySnapshot after = model->historyReadSnapshot();
    EXPECT_TRUE(after.canUndo);
    EXPECT_FALSE(after.canRedo);
    EXPECT_TRUE(after.isDirty);
    EXPECT_EQ(after.undoLabel, "Rotate Page");
    // The turned page is laid out turned.
    EXPECT_EQ(model->bands()[0].page.width, 100);
}

TEST(PdfModelHistory, AnUneditedDocumentAssemblesToItsOwnBytes)
{
    const std::string bytes = modeltest::pages_pdf(3);
    auto model = modeltest::open(bytes);
    std::string error;
    // Comparing the whole string means that no byte may be rewritten or appended while there are
    // no edits.
    EXPECT_EQ(model->assembleDataWithError(&error), bytes);
    EXPECT_TRUE(error.empty());
}
