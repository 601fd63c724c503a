// PDF pages and the frame, through the fake PDF model: drawings never take
// the fast lane (no trace), PDF frames decline it ("no lane/gpu") and draw
// the document picture while asking for the visible pages and their
// neighbours; a press projects the page under it first and a rebind keeps
// the camera; a thumbnail holding the lock defers that by 80 ms retries;
// notices of other models are ignored and budget notices are taken.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <cstring>

#include "canvas/fake_pdf_model.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/tool_test_support.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"
#include "scene/core/reader.h"

namespace {

int pdfLanesDeclines(uint32_t since) {
  std::vector<VXMPerfEvent> events(kVXMPerfRingSize);
  const size_t n = vxm_perf_copy_since(events.data(), events.size(), since);
  int count = 0;
  for (size_t i = 0; i < n; ++i) count += std::strcmp(events[i].name, "fast lane declined: no lane/gpu") == 0;
  return count;
}

uint32_t pdfLanesLastSeq() {
  std::vector<VXMPerfEvent> events(kVXMPerfRingSize);
  const size_t n = vxm_perf_copy_since(events.data(), events.size(), 0);
  return n ? events[n - 1].seq : 0;
}

class PdfLanesViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxmTestApp();
    vxm_perf_set_enabled(true);
    pdf = std::make_shared<FakePdfModel>();
    pdf->scene = std::make_shared<svgscene::Scene>(svgscene::parse_svg(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 600" width="400" height="600">)"
        R"(<rect x="10" y="10" width="100" height="100" fill="#f00"/></svg>)"));
    pdf->pageRects = {gfx::Rect::XYWH(0, 0, 400, 290), gfx::Rect::XYWH(0, 310, 400, 290)};
    view = std::make_unique<VXMSkiaView>();
    vxmShowProxied(*view, pdf, 400, 300);
    vxmDrainMainQueue();
  }
  void TearDown() override {
    view.reset();
    vxmDrainMainQueue();
    vxm_perf_set_enabled(false);
  }
  void press(QPointF p) {
    QMouseEvent e(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &e);
    QMouseEvent r(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &r);
  }
  std::shared_ptr<FakePdfModel> pdf;
  std::unique_ptr<VXMSkiaView> view;
};

TEST_F(PdfLanesViewTest, PdfFramesDeclineTheLaneAndAskForTheVisiblePages) {
  const uint32_t since = pdfLanesLastSeq();
  pdf->requests.clear();
  view->renderNow();
  EXPECT_EQ(pdfLanesDeclines(since), 1);
  EXPECT_TRUE(view->docPicture().picture);  // the frame drew the document picture
  ASSERT_FALSE(pdf->requests.empty());
  const FakePdfModel::ProjectionCall& r = pdf->requests.back();
  const svgscene::Rect v = view->visibleWorldRect();
  EXPECT_TRUE(r.neighbors);
  EXPECT_DOUBLE_EQ(r.x, v.xmin);
  EXPECT_DOUBLE_EQ(r.w, v.xmax - v.xmin);
  EXPECT_GT(view->vxm_fastImageScale(), 0);
}

TEST(PdfLanesDrawing, ADrawingNeverAsks) {
  vxmTestApp();
  vxm_perf_set_enabled(true);
  auto model = std::make_shared<VXMSkiaModel>();
  ASSERT_TRUE(model->loadMasterSVG(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"/>)"));
  VXMSkiaView view;
  vxmShowBound(view, model, 200, 200);
  const uint32_t since = pdfLanesLastSeq();
  view.renderNow();
  EXPECT_EQ(pdfLanesDeclines(since), 0);
  EXPECT_FALSE(view.vxm_drawFastLaneOnCanvas(nullptr, gfx::Matrix()));
  vxm_perf_set_enabled(false);
}

TEST_F(PdfLanesViewTest, APressProjectsItsPageFirstAndKeepsTheCamera) {
  view->setActiveTool("select");
  const VXMCamera before = view->camera();
  pdf->ensureInstalls = true;
  pdf->ensures.clear();
  press(QPointF(100, 100));
  ASSERT_EQ(pdf->ensures.size(), 1u);
  EXPECT_FALSE(pdf->ensures[0].neighbors);
  EXPECT_DOUBLE_EQ(pdf->ensures[0].w, 1);
  const gfx::Point w = view->worldFromView({100, 100});
  EXPECT_NEAR(pdf->ensures[0].x + 0.5, w.x, 1e-9);
  EXPECT_EQ(view->camera().zoom, before.zoom);
  EXPECT_EQ(view->camera().pan.x, before.pan.x);
  EXPECT_EQ(view->camera().pan.y, before.pan.y);
  EXPECT_NE(view->scene(), nullptr);
}

TEST_F(PdfLanesViewTest, AThumbnailLockGivesRetriesEvery80ms) {
  pdf->thumbnailLock = true;
  pdf->ensures.clear();
  view->vxm_ensurePdfPagesInWorldRect({10, 10, 11, 11}, false);
  EXPECT_TRUE(pdf->ensures.empty());  // deferred, not waiting on the lock
  EXPECT_EQ(view->pdfFrameRetries(), 1);
  view->vxm_ensurePdfPagesInWorldRect({10, 10, 11, 11}, false);
  EXPECT_EQ(view->pdfFrameRetries(), 1);  // one retry armed at a time
  // (Without a timer driver the main queue's clock is the test's.)
  platform::MainQueue::shared().advance(0.05);
  vxmDrainMainQueue();
  view->vxm_ensurePdfPagesInWorldRect({10, 10, 11, 11}, false);
  EXPECT_EQ(view->pdfFrameRetries(), 1);  // not yet 80 ms
  platform::MainQueue::shared().advance(0.04);
  vxmDrainMainQueue();
  view->vxm_ensurePdfPagesInWorldRect({10, 10, 11, 11}, false);
  EXPECT_EQ(view->pdfFrameRetries(), 2);
  pdf->thumbnailLock = false;
  view->vxm_ensurePdfPagesInWorldRect({10, 10, 11, 11}, false);
  EXPECT_EQ(pdf->ensures.size(), 1u);
}

TEST_F(PdfLanesViewTest, NoticesOfOtherModelsAreIgnoredAndBudgetsTaken) {
  ASSERT_EQ(pdf->readyListeners.size(), 1u);
  FakePdfModel other;
  const int renders = view->renderCount();
  view->vxm_pageProjectionReady(&other, true);
  vxmDrainMainQueue();
  EXPECT_EQ(view->prewarmBudgetNotices(), 0);
  EXPECT_EQ(view->renderCount(), renders);
  pdf->readyListeners[0](true);
  vxmDrainMainQueue();
  EXPECT_EQ(view->prewarmBudgetNotices(), 1);
  EXPECT_GT(view->renderCount(), renders);
  // A view gone before its notice is not reached.
  view.reset();
  pdf->readyListeners[0] = nullptr;
}

}  // namespace
