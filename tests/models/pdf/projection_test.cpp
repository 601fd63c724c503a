// Page projection scheduling: which pages a view asks for, projecting them at
// once or in the background, installing the scene, cancelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <mutex>

#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_model_internal.h"
#include "platform/core/perf_trace.h"

namespace {

// Background parses counted and held at the start until release() (or the
// end of the test); the hook goes with it.
struct HeldParses {
    std::mutex gate;
    std::unique_lock<std::mutex> held{gate};
    std::atomic<int> count{0};
    HeldParses()
    {
        vxm_pdf_model_detail::set_parse_fault_hook([this](const std::string&) {
            ++count;
            std::lock_guard<std::mutex> wait(gate);
            return false;
        });
    }
    ~HeldParses()
    {
        release();
        vxm_pdf_model_detail::set_parse_fault_hook(nullptr);
    }
    void release()
    {
        if (held.owns_lock())
            held.unlock();
    }
};

// Events of the trace recorded since the call (names only).
class Trace {
public:
    Trace()
    {
        vxm_perf_set_enabled(true);
        vxm_perf_clear();
    }
    ~Trace() { vxm_perf_set_enabled(false); }
    std::vector<std::string> names() const
    {
        std::vector<VXMPerfEvent> events(kVXMPerfRingSize);
        events.resize(vxm_perf_copy_since(events.data(), events.size(), 0));
        std::vector<std::string> out;
        for (const VXMPerfEvent& e : events)
            out.push_back(e.name);
        return out;
    }
    size_t count(const std::string& name) const
    {
        size_t n = 0;
        for (const std::string& s : names())
            n += s == name;
        return n;
    }
};

// The world rectangle of page i of a single-page layout of 100-point pages.
struct Rect {
    double x, y, w, h;
};
Rect page_rect(int i) { return {0, 280.0 * i, 100, 100}; }

}  // namespace

TEST(PdfModelProjection, PagesForARectangleAreTheNearestWithinHalfTheBudget)
{
    auto model = modeltest::open(modeltest::pages_pdf(40));
    // Nothing for an empty rectangle.
    EXPECT_TRUE(model->vxm_pageIdsForWorldX(0, 0, 0, 100, true).empty());
    EXPECT_TRUE(model->vxm_pageIdsForWorldX(0, 0, 100, -1, true).empty());
    // The cells of pages 10 to 39 in view (and page 9's edge): twelve ids,
    // nearest the centre first, ties to the lower page id.
    const double top = 280.0 * 10 - 90, bottom = 280.0 * 39 + 190;
    const std::vector<int32_t> ids = model->vxm_pageIdsForWorldX(0, top, 100, bottom - top, false);
    ASSERT_EQ(ids.size(), 12u);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.begin() + 4), (std::vector<int32_t>{24, 25, 23, 26}));
    // With neighbours: own, previous, next.
    const std::vector<int32_t> near = model->vxm_pageIdsForWorldX(0, 280.0 * 5, 100, 100, true);
    EXPECT_EQ(near, (std::vector<int32_t>{5, 4, 6}));
    // With the grid on, half of 64.
    ASSERT_TRUE(model->applyOrganizeGridColumns(1));
    EXPECT_EQ(model->vxm_pageIdsForWorldX(0, 0, 300, 11200, false).size(), 32u);
    // Pages whose cells are at most 2% of the rectangle's height are left
    // out, but for the nearest.
    EXPECT_EQ(model->vxm_pageIdsForWorldX(0, 0, 300, 20000, false).size(), 1u);
}

TEST(PdfModelProjection, EnsureProjectsAtOnce)
{
    auto model = modeltest::open(modeltest::pages_pdf(6));
    Trace trace;
    const Rect r = page_rect(3);
    EXPECT_TRUE(model->ensurePagesProjectedInWorldX(r.x, r.y, r.w, r.h));
    EXPECT_EQ(model->materializeEpoch(), 1);
    EXPECT_EQ(modeltest::full_pages(*model->masterScene()), (std::vector<std::string>{"p0", "p2", "p3", "p4"}));
    EXPECT_EQ(model->publishedPages(), (std::set<int32_t>{0, 2, 3, 4}));
    EXPECT_EQ(trace.count("project pages (svg)"), 1u);
    EXPECT_EQ(trace.count("MATERIALIZE pages"), 1u);
    // The scene before is remembered by its keys.
    EXPECT_EQ(model->previousSceneKeys().count("pdf:p0/0"), 1u);
    // Nothing new: no new scene.
    EXPECT_FALSE(model->ensurePagesProjectedInWorldX(r.x, r.y, r.w, r.h));
    EXPECT_EQ(model->materializeEpoch(), 1);
    EXPECT_TRUE(model->masterScene()->is_clean());
    EXPECT_FALSE(model->masterScene()->can_undo());
}

TEST(PdfModelProjection, ABackgroundRequestPublishesThePageThenItsNeighboursAndInstallsAtTheNextRender)
{
    auto model = modeltest::open(modeltest::pages_pdf(8));
    std::vector<bool> calls;
    const int token = model->addPageProjectionReadyListener([&](bool exceeded) { calls.push_back(exceeded); });
    int second = 0;
    const int other = model->addPageProjectionReadyListener([&](bool) { ++second; });
    const Rect r = page_rect(5);
    model->requestPagesProjectedInWorldX(r.x, r.y, r.w, r.h, true);
    EXPECT_TRUE(model->projectionScheduled());
    ASSERT_TRUE(modeltest::drain_until([&] { return model->projectionPending(); }));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(model->pageProjected(5));
    EXPECT_EQ(model->materializeEpoch(), 0);
    EXPECT_TRUE(model->applyPendingPageProjection());
    EXPECT_TRUE(model->pageProjected(5));
    EXPECT_EQ(model->materializeEpoch(), 1);
    EXPECT_FALSE(model->applyPendingPageProjection());
    EXPECT_EQ(modeltest::full_pages(*model->masterScene()), (std::vector<std::string>{"p0", "p5"}))
        << "the page in view first";
    // Its neighbours follow in a second publication.
    ASSERT_TRUE(modeltest::drain_until([&] { return model->projectionPending(); }));
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(model->applyPendingPageProjection());
    EXPECT_EQ(modeltest::full_pages(*model->masterScene()), (std::vector<std::string>{"p0", "p4", "p5", "p6"}));
    // Published pages schedule nothing.
    model->requestPagesProjectedInWorldX(r.x, r.y, r.w, r.h, true);
    EXPECT_FALSE(model->projectionScheduled());
    model->removePageProjectionReadyListener(token);
    model->removePageProjectionReadyListener(other);
    const Rect far = page_rect(7);
    model->requestPagesProjectedInWorldX(far.x, far.y, far.w, far.h, true);
    ASSERT_TRUE(modeltest::drain_until([&] { return model->projectionPending(); }));
    EXPECT_EQ(calls.size(), 2u);
}

// A jump far into a long document: the page jumped to is published on its
// own first (no frame waits for its neighbours), the neighbours next.
TEST(PdfModelProjection, AFarJumpPublishesItsPageBeforeItsNeighbours)
{
    auto model = modeltest::open(modeltest::pages_pdf(60));
    const Rect r = page_rect(45);
    model->requestPagesProjectedInWorldX(r.x, r.y, r.w, r.h, true);
    ASSERT_TRUE(modeltest::drain_until([&] { return model->projectionPending(); }));
    ASSERT_TRUE(model->applyPendingPageProjection());
    EXPECT_TRUE(model->pageProjected(45));
    EXPECT_FALSE(model->pageProjected(44));
    EXPECT_FALSE(model->pageProjected(46));
    ASSERT_TRUE(modeltest::drain_until([&] { return model->projectionPending(); }));
    ASSERT_TRUE(model->applyPendingPageProjection());
    EXPECT_TRUE(model->pageProjected(44) && model->pageProjected(45) && model->pageProjected(46));
    // Then the view is served: nothing more to do.
    model->requestPagesProjectedInWorldX(r.x, r.y, r.w, r.h, true);
    EXPECT_FALSE(model->projectionScheduled());
}

TEST(PdfModelProjection, EnsureAfterAPublicationInstallsItWithoutProjectingAgain)
{
    auto model = modeltest::open(modeltest::pages_pdf(8));
    const Rect r = page_rect(5);
    model->requestPagesProjectedInWorldX(r.x, r.y, r.w, r.h, true);
    // The page's publication, then its neighbours'.
    ASSERT_TRUE(modeltest::drain_until([&] { return model->projectionPending(); }));
    ASSERT_TRUE(model->applyPendingPageProjection());
    ASSERT_TRUE(modeltest::drain_until([&] { return model->projectionPending(); }));
    Trace trace;
    EXPECT_TRUE(model->ensurePagesProjectedInWorldX(r.x, r.y, r.w, r.h, true));
    EXPECT_EQ(trace.count("project pages (svg)"), 0u);
    EXPECT_TRUE(model->pageProjected(4) && model->pageProjected(5) && model->pageProjected(6));
}

TEST(PdfModelProjection, ScrollingOnDuringAParseDropsTheStaleJob)
{
    auto model = modeltest::open(modeltest::pages_pdf(30));
    HeldParses parses;  // until the view has moved on
    const Rect a = page_rect(5);
    model->requestPagesProjectedInWorldX(a.x, a.y, a.w, a.h, false);
    ASSERT_TRUE(modeltest::drain_until([&] { return parses.count.load() == 1; }));
    const Rect b = page_rect(20);
    model->requestPagesProjectedInWorldX(b.x, b.y, b.w, b.h, false);
    parses.release();
    ASSERT_TRUE(modeltest::drain_until([&] { return model->projectionPending(); }));
    EXPECT_EQ(parses.count.load(), 2);  // the first job's text did not cover page 20: a second job ran
    EXPECT_TRUE(model->applyPendingPageProjection());
    EXPECT_TRUE(model->pageProjected(20));
}

TEST(PdfModelProjection, ACancellationDuringAParseInstallsNothing)
{
    auto model = modeltest::open(modeltest::pages_pdf(10));
    HeldParses parses;
    const Rect r = page_rect(6);
    model->requestPagesProjectedInWorldX(r.x, r.y, r.w, r.h, false);
    ASSERT_TRUE(modeltest::drain_until([&] { return parses.count.load() == 1; }));
    EXPECT_TRUE(model->vxm_cancelPageProjection());  // the lazy projection was ahead
    parses.release();
    modeltest::drain_until([] { return false; }, 0.3);
    EXPECT_FALSE(model->projectionPending());
    EXPECT_FALSE(model->applyPendingPageProjection());
    EXPECT_FALSE(model->pageProjected(6));
    EXPECT_EQ(model->materializeEpoch(), 0);
}

TEST(PdfModelProjection, AFailedParseStopsBackgroundWorkUntilTheNextChange)
{
    auto model = modeltest::open(modeltest::pages_pdf(10));
    std::atomic<int> parses{0};
    vxm_pdf_model_detail::set_parse_fault_hook([&](const std::string&) {
        ++parses;
        return true;
    });
    const Rect r = page_rect(6);
    model->requestPagesProjectedInWorldX(r.x, r.y, r.w, r.h, false);
    ASSERT_TRUE(modeltest::drain_until([&] { return parses.load() == 1 && !model->projectionJobRunning(); }));
    modeltest::drain_until([] { return false; }, 0.1);
    const Rect s = page_rect(8);
    model->requestPagesProjectedInWorldX(s.x, s.y, s.w, s.h, false);
    EXPECT_FALSE(model->projectionScheduled());
    // The synchronous road fails too, and says so.
    EXPECT_FALSE(model->ensurePagesProjectedInWorldX(s.x, s.y, s.w, s.h, false));
    vxm_pdf_model_detail::set_parse_fault_hook(nullptr);
    // A layout change starts a new generation: projection works again.
    ASSERT_TRUE(model->applyFacingPageLayout(true, false));
    model->applyFacingPageLayout(false, false);
    EXPECT_TRUE(model->ensurePagesProjectedInWorldX(s.x, s.y, s.w, s.h, false));
    EXPECT_TRUE(model->pageProjected(8));
}

TEST(PdfModelProjection, AStartRetriesWhileAnotherThreadHoldsTheDocument)
{
    auto model = modeltest::open(modeltest::pages_pdf(10));
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    std::atomic<bool> inside{false};
    std::thread holder([&] {
        model->vxm_withDocLocked([&] {
            inside = true;
            std::lock_guard<std::mutex> wait(gate);
        });
    });
    while (!inside)
        std::this_thread::yield();
    const Rect r = page_rect(6);
    model->requestPagesProjectedInWorldX(r.x, r.y, r.w, r.h, false);
    modeltest::drain_until([] { return false; }, 0.2);
    EXPECT_FALSE(model->projectionJobRunning());
    EXPECT_TRUE(model->projectionScheduled());
    std::vector<int32_t> busy = {7};
    EXPECT_FALSE(model->vxm_tryCopyPageIdsInto(&busy));
    EXPECT_EQ(busy, std::vector<int32_t>{7});
    held.unlock();
    holder.join();
    ASSERT_TRUE(modeltest::drain_until([&] { return model->projectionPending(); }));
    std::vector<int32_t> ids;
    EXPECT_TRUE(model->vxm_tryCopyPageIdsInto(&ids));
    EXPECT_EQ(ids.size(), 10u);
}

TEST(PdfModelProjection, FacingPagesAndTheGridReuseEveryResidentPage)
{
    auto model = modeltest::open(modeltest::pages_pdf(8));
    const Rect r = page_rect(4);
    ASSERT_TRUE(model->ensurePagesProjectedInWorldX(r.x, r.y, r.w, r.h, true));
    const std::vector<int32_t> resident = model->residentPages();
    Trace trace;
    const int64_t revision = model->contentRevision();
    ASSERT_TRUE(model->applyFacingPageLayout(true, true));
    EXPECT_TRUE(model->facingPageLayout());
    EXPECT_TRUE(model->coverPageLayout());
    ASSERT_TRUE(model->applyOrganizeGridColumns(3));
    ASSERT_TRUE(model->applyOrganizeGridColumns(0));
    ASSERT_TRUE(model->applyFacingPageLayout(false, false));
    EXPECT_EQ(trace.count("project pages (svg)"), 0u);
    EXPECT_EQ(trace.count("rebuild: adopt resident (layout only)"), 4u);
    EXPECT_EQ(trace.count("REBUILD proxy"), 4u);
    EXPECT_EQ(model->residentPages(), resident);
    EXPECT_EQ(model->contentRevision(), revision);
    EXPECT_EQ(modeltest::full_pages(*model->masterScene()).size(), resident.size());
}

TEST(PdfModelProjection, PagingThroughKeepsParsedOnlyWhatTheProjectionHolds)
{
    // 60 pages, each projected at once in turn: the parsed content kept
    // afterwards is that of the resident pages and the few used last, not
    // of every page met (all of them fit the byte budget).
    auto model = modeltest::open(modeltest::pages_pdf(60));
    for (int i = 0; i < 60; ++i) {
        const Rect r = page_rect(i);
        model->ensurePagesProjectedInWorldX(r.x, r.y, r.w, r.h);
    }
    const std::vector<int32_t> resident = model->residentPages();
    ASSERT_FALSE(resident.empty());
    EXPECT_LE(resident.size(), static_cast<size_t>(VXMPdfModel::kResidentBudget));
    model->vxm_withDoc([&](pdfm::Doc& doc) {
        int32_t parsed_outside = 0;
        for (size_t row = 0; row < doc.rows.size(); ++row)
            if (doc.rows[row].content &&
                !std::binary_search(resident.begin(), resident.end(), static_cast<int32_t>(row)))
                ++parsed_outside;
        EXPECT_LE(parsed_outside, 6);
        // The last page projected is still parsed.
        EXPECT_TRUE(doc.rows[doc.row_at(59)].content != nullptr);
    });
}

TEST(PdfModelProjection, PagingThroughKeepsObjectRastersOnlyOfPagesTheSceneHolds)
{
    // Each page's object is drawn as the canvas draws a baked node; once the
    // projection moved on, the rasters of the pages it left go, and a page
    // projected again draws its object afresh.
    auto model = modeltest::open(modeltest::pages_pdf(60));
    auto object = [&](int32_t page) {
        return pdfp::resolve_object_url(pdfp::object_url(model->objectToken(), "p" + std::to_string(page) + "/0"), 1);
    };
    gfx::ImageRef first;
    for (int i = 0; i < 60; ++i) {
        const Rect r = page_rect(i);
        model->ensurePagesProjectedInWorldX(r.x, r.y, r.w, r.h);
        gfx::ImageRef raster = object(i);
        ASSERT_TRUE(raster) << i;
        if (i == 0)
            first = raster;
    }
    const std::vector<int32_t> resident = model->residentPages();
    ASSERT_FALSE(resident.empty());
    EXPECT_FALSE(std::binary_search(resident.begin(), resident.end(), 0));
    // At most the resident pages' rasters and the last page's (asked after
    // the last install).
    EXPECT_LE(model->objectRasterCount(), resident.size() + 1);
    EXPECT_GT(model->objectRasterCount(), 0u);
    const Rect r = page_rect(0);
    model->ensurePagesProjectedInWorldX(r.x, r.y, r.w, r.h);
    gfx::ImageRef again = object(0);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->width(), first->width());
    EXPECT_EQ(again->height(), first->height());
}
