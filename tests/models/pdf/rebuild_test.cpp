// Step completion and the proxy rebuild after page steps.
#include <gtest/gtest.h>

#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/project/links.h"

namespace {

// Draws page `id` and object 0 of it through the model's providers so that
// both caches hold something of it.
void draw_page(VXMPdfModel& model, int32_t id)
{
    // Each call must return an image, which leaves one entry in the page cache and one in the
    // object cache for the id.
    EXPECT_TRUE(pdfp::resolve_page_url(pdfp::page_url(model.pageToken(), id), 1));
    EXPECT_TRUE(pdfp::resolve_object_url(pdfp::object_url(model.objectToken(), "p" + std::to_string(id) + "/0"), 1));
}

}  // namespace

TEST(PdfModelRebuild, DeletingAPageDropsItsRastersAndReusesTheOtherPages)
{
    auto model = modeltest::open(modeltest::pages_pdf(6));
    ASSERT_TRUE(model->ensurePagesProjectedInWorldX(0, 280 * 2, 100, 100, true));  // pages 1, 2, 3
    for (int32_t id : {1, 2, 3})
        draw_page(*model, id);
    EXPECT_EQ(model->pageRasterCount(), 3u);
    std::vector<std::string> changed;
    // Records every notification, with a mark for refused steps, so the later comparison also
    // proves that the step was reported exactly once.
    model->onModelChanged = [&](const std::string& label, bool refused) {
        changed.push_back(label + (refused ? " refused" : ""));
    };
    pdfm::PageOpResult r;
    // The deletion changes only the document. The model's scene, revisions and caches follow when
    // the step is finished with the list of touched pages.
    model->vxm_withDoc([&](pdfm::Doc& doc) { r = pdfm::page_delete(doc, {2}); });
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(model->vxm_finishStepOK(r.ok, r.error, r.undo_label, {2}));
    EXPECT_EQ(changed, (std::vector<std::string>{"Delete Page"}));
    EXPECT_EQ(model->pageCount(), 5);
    // The document's revision goes from 1 to 2, and only the touched page takes the new number;
    // page 1 keeps revision 1, so its rasters remain valid.
    EXPECT_EQ(model->contentRevision(), 2);
    EXPECT_EQ(model->contentRevisionForPageId(2), 2);
    EXPECT_EQ(model->contentRevisionForPageId(1), 1);
    EXPECT_EQ(model->pageRasterCount(), 2u);
    EXPECT_EQ(model->objectRasterCount(), 2u);
    // Ids are not renumbered when a page goes: page 3 keeps its id, and the set simply lacks 2.
    EXPECT_EQ(model->publishedPages(), (std::set<int32_t>{0, 1, 3}));
    // All five remaining pages have a group in the scene, though only three of them are published.
    EXPECT_EQ(modeltest::page_groups(*model->masterScene()), 5u);
    // The keys of the deleted page are not carried over; the others are.
    EXPECT_EQ(model->previousSceneKeys().count("pdf:p2/0"), 0u);
    EXPECT_EQ(model->previousSceneKeys().count("pdf:p3/0"), 1u);
    const VXMPdfHistorySnapshot h = model->historyReadSnapshot();
    EXPECT_TRUE(h.canUndo);
    EXPECT_TRUE(h.isDirty);
    EXPECT_EQ(h.undoLabel, "Delete Page");
}

TEST(PdfModelRebuild, ARefusedStepChangesNothing)
{
    auto model = modeltest::open(modeltest::pages_pdf(2));
    int calls = 0;
    model->onModelChanged = [&](const std::string&, bool) { ++calls; };
    // Holding the old scene makes the later pointer comparison reliable, since its address can't
    // be given to a new one.
    const auto scene = model->masterScene();
    // A failed step is refused both with no error text and with one. Neither may notify, replace
    // the scene or raise the revision.
    EXPECT_FALSE(model->vxm_finishStepOK(false, "", "Delete Page", {}));
    EXPECT_FALSE(model->vxm_finishStepOK(false, "pdf: page_delete: a document keeps at least one page", "", {}));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(model->masterScene(), scene);
    EXPECT_EQ(model->contentRevision(), 1);
}

TEST(PdfModelRebuild, AWholeDocumentRebuildGivesEveryPageOneNewRevision)
{
    auto model = modeltest::open(modeltest::pages_pdf(3));
    model->vxm_rebuildProxyInvalidating({1});
    EXPECT_EQ(model->contentRevisionForPageId(1), 2);
    // An empty list means the whole document. All pages take the same new number: page 1 goes from
    // 2 to 3, while pages 0 and 2 jump from 1 to 3.
    model->vxm_rebuildProxyInvalidating({});
    for (int32_t id : {0, 1, 2})
        EXPECT_EQ(model->contentRevisionForPageId(id), 3);
    // Naming a page again moves that page alone, so page 0 reaches 4 while page 2 stays at 3.
    model->vxm_rebuildProxyInvalidating({0});
    EXPECT_EQ(model->contentRevisionForPageId(0), 4);
    EXPECT_EQ(model->contentRevisionForPageId(2), 3);
    EXPECT_TRUE(model->previousSceneKeys().count("pdf:p0/0") == 0);
}

TEST(PdfModelRebuild, ARebuiltTextThatDoesNotParseShowsPlaceholdersAndRetries)
{
    auto model = modeltest::open(modeltest::pages_pdf(4));
    ASSERT_TRUE(model->ensurePagesProjectedInWorldX(0, 280 * 2, 100, 100, true));
    pdfm::PageOpResult r;
    model->vxm_withDoc([&](pdfm::Doc& doc) { r = pdfm::page_delete(doc, {0}); });
    ASSERT_TRUE(r.ok);
    // The rebuilt text fails; the placeholders parse.
    vxm_pdf_model_detail::set_parse_fault_hook(
        [](const std::string& text) { return text.find("data-pdf-oid") != std::string::npos; });
    // The step still counts as done although the full text can't be parsed, because the page is
    // already gone from the document.
    ASSERT_TRUE(model->vxm_finishPageOp(r, {0}));
    // The hook has to be removed before the pages are asked for again, or their text would fail in
    // the same way.
    vxm_pdf_model_detail::set_parse_fault_hook(nullptr);
    ASSERT_TRUE(model->masterScene());
    EXPECT_EQ(modeltest::page_groups(*model->masterScene()), 3u);  // page 0 is gone from the scene
    EXPECT_TRUE(modeltest::full_pages(*model->masterScene()).empty());
    // With no page listed as published, the next request has to project them again.
    EXPECT_TRUE(model->publishedPages().empty());
    // The view asks again and gets its pages.
    model->requestPagesProjectedInWorldX(0, 280, 100, 100, true);
    // The projection is made in the background. The test waits until a result is pending, and the
    // scene changes only when that result is applied.
    ASSERT_TRUE(modeltest::drain_until([&] { return model->projectionPending(); }));
    EXPECT_TRUE(model->applyPendingPageProjection());
    EXPECT_FALSE(modeltest::full_pages(*model->masterScene()).empty());
}

TEST(PdfModelRebuild, NoteStepsCountAsContent)
{
    auto model = modeltest::open(modeltest::pages_pdf(1));
    std::string label;
    model->onModelChanged = [&](const std::string& l, bool) { label = l; };
    // A note step names no pages, yet it raises the content revision from 1 to 2 and passes its
    // label on to the listener.
    model->vxm_finishNoteStep("Add Note");
    EXPECT_EQ(model->contentRevision(), 2);
    EXPECT_EQ(label, "Add Note");
}
