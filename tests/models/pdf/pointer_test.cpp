// The pointer's page snapshots: what lies under a world point, text markups
// left to those who ask, the cache per content revision, and hover answers
// that never wait for the document lock.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "models/pdf/model_test_util.h"
#include "pdf/annot/notes.h"
#include "pdf/annot/text_markups.h"
#include "pdf/core/doc.h"

namespace {

// Fixture over a two-page document, each page 200 by 100. Notes are written through the document
// directly and then closed as a step, and test points are given in page user space and converted
// to world coordinates.
struct Pointer {
    std::shared_ptr<VXMPdfModel> model;
    Pointer()
    {
        model = modeltest::open(projtest::pages_pdf({projtest::sized(200, 100), projtest::sized(200, 100)}));
    }
    // The note is added while the document is held, and the step is finished only after
    // vxm_withDoc has returned. The object number handed back lets a test tell which annotation a
    // hit found.
    int32_t note(int page, const pdfm::AnnotRect& rect, const std::string& contents)
    {
        pdfm::AnnotEditResult r;
        model->vxm_withDoc([&](pdfm::Doc& doc) {
            r = pdfm::add_note(doc, page, rect, "A", contents, "D:20260101000000Z", false);
        });
        EXPECT_TRUE(r.ok) << r.refusal;
        model->vxm_finishNoteStep(r.label);
        return r.obj_num;
    }
    // The world point of a user-space point of the band's page.
    std::pair<double, double> world(size_t band, double ux, double uy)
    {
        // The point goes in as a rectangle of no size, {ux, uy, ux, uy}, so the origin of the
        // converted rectangle is the point itself. The page is looked up by band index, and its id
        // is taken from the band.
        pdfp::LayoutRect w;
        model->vxm_withDoc([&](pdfm::Doc&) {
            EXPECT_TRUE(model->vxm_pageRectToWorldLocked(model->bands()[band].page_id, {ux, uy, ux, uy}, &w,
                                                         nullptr, nullptr));
        });
        return {w.x, w.y};
    }
};

}  // namespace

TEST(PdfModelPointer, TheLastHitAnswersAndTextMarkupsOnlyWhenAsked)
{
    Pointer p;
    const int32_t note = p.note(0, {10, 10, 30, 30}, "first");
    pdfm::AnnotEditResult highlight;
    p.model->vxm_withDoc([&](pdfm::Doc& doc) {
        // The quad spans x 20 to 60 and y 20 to 28, so it overlaps the note's 10 to 30 square in
        // its upper right part. Being added second, it is the later hit there.
        highlight = pdfm::add_text_markup(doc, 0, pdfm::TextMarkupKind::highlight, {20, 28, 60, 28, 20, 20, 60, 20},
                                          {1, 1, 0});
    });
    ASSERT_TRUE(highlight.ok) << highlight.refusal;
    p.model->vxm_finishNoteStep(highlight.label);

    // (22, 22) lies inside both the note and the highlight.
    const auto [x, y] = p.world(0, 22, 22);
    std::optional<VXMPdfPointerSnapshot> hover = p.model->hoverSnapshotAtWorldX(x, y);
    ASSERT_TRUE(hover);
    ASSERT_TRUE(hover->annotation);
    EXPECT_EQ(hover->annotation->objNum, note);
    EXPECT_EQ(hover->annotation->cls, "note");
    EXPECT_EQ(hover->annotation->contents, "first");
    EXPECT_TRUE(hover->annotation->minted);
    EXPECT_EQ(hover->annotation->pageIndex, 0);
    EXPECT_NEAR(hover->annotation->rect.width, 20, 1e-9);
    EXPECT_FALSE(hover->link);

    std::optional<VXMPdfPointerSnapshot> all = p.model->vxm_pointerSnapshotAtWorldX(x, y, true, true);
    ASSERT_TRUE(all && all->annotation);
    EXPECT_EQ(all->annotation->objNum, highlight.obj_num);
    EXPECT_EQ(all->annotation->cls, "textMarkup");

    // Only the highlight: hover sees nothing there.
    const auto [hx, hy] = p.world(0, 50, 24);
    // x 50 is within the highlight's 20 to 60 but past the note's right edge at 30. The snapshot
    // exists, since the page could be read, but holds no annotation.
    hover = p.model->hoverSnapshotAtWorldX(hx, hy);
    ASSERT_TRUE(hover);
    EXPECT_FALSE(hover->annotation);
    EXPECT_FALSE(p.model->linkAtWorldX(hx, hy));

    // Between the pages, and for points that are not numbers: nothing, not "busy".
    const pdfp::LayoutRect first = p.model->bands()[0].cell;
    for (auto [qx, qy] : {std::pair{first.x + 5, first.y + first.height + 1.0},
                          std::pair{std::nan(""), y}, std::pair{x, std::numeric_limits<double>::infinity()}}) {
        hover = p.model->hoverSnapshotAtWorldX(qx, qy);
        ASSERT_TRUE(hover);
        EXPECT_FALSE(hover->annotation || hover->link);
    }
}

TEST(PdfModelPointer, HoverNeverWaitsAndTheCacheFollowsTheRevision)
{
    Pointer p;
    p.note(0, {10, 10, 30, 30}, "page one");
    p.note(1, {10, 10, 30, 30}, "page two");
    const auto [x0, y0] = p.world(0, 20, 20);
    const auto [x1, y1] = p.world(1, 20, 20);
    // Only the first page is asked for here; the second must stay uncached for the miss expected
    // below.
    ASSERT_TRUE(p.model->hoverSnapshotAtWorldX(x0, y0));  // page 1 cached

    std::mutex m;
    std::condition_variable cv;
    bool holding = false, release = false;
    std::thread job([&] {
        // The thread keeps the document lock for as long as it waits: cv.wait gives up m but not
        // the document.
        p.model->vxm_withDocLocked([&] {
            std::unique_lock<std::mutex> lock(m);
            holding = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
    });
    {
        // Hovering before the job has the document could simply read page two, so the test waits
        // for holding first.
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return holding; });
    }
    EXPECT_FALSE(p.model->hoverSnapshotAtWorldX(x1, y1));  // not cached: no answer
    // The flag tells of the latest hover, not of the lock: it is true after a miss, false after a
    // cached answer and true again after the next miss, while the job holds the document
    // throughout.
    EXPECT_TRUE(p.model->documentBusy());
    std::optional<VXMPdfPointerSnapshot> cached = p.model->hoverSnapshotAtWorldX(x0, y0);
    ASSERT_TRUE(cached && cached->annotation);
    EXPECT_EQ(cached->annotation->contents, "page one");
    EXPECT_FALSE(p.model->documentBusy());
    EXPECT_FALSE(p.model->hoverSnapshotAtWorldX(x1, y1));
    EXPECT_TRUE(p.model->documentBusy());
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    // After the join the document is free, so the point that had no answer can now be read.
    job.join();
    std::optional<VXMPdfPointerSnapshot> second = p.model->hoverSnapshotAtWorldX(x1, y1);
    ASSERT_TRUE(second && second->annotation);
    EXPECT_EQ(second->annotation->contents, "page two");
    EXPECT_FALSE(p.model->documentBusy());

    // A new step: the cached page is read again.
    p.note(0, {15, 15, 25, 25}, "on top");
    // (20, 20) lies in both notes, and the later one wins; a stale snapshot would still say "page
    // one".
    cached = p.model->hoverSnapshotAtWorldX(x0, y0);
    ASSERT_TRUE(cached && cached->annotation);
    EXPECT_EQ(cached->annotation->contents, "on top");
    // Undone: gone again.
    ASSERT_TRUE(p.model->undo());
    cached = p.model->hoverSnapshotAtWorldX(x0, y0);
    ASSERT_TRUE(cached && cached->annotation);
    EXPECT_EQ(cached->annotation->contents, "page one");
}
