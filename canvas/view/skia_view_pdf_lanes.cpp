// PDF pages and the frame: the fast lane's decision (there is no glyph lane
// on this machine, so a PDF frame always declines and draws the document
// picture; a drawing never asks), the projection requests of frames and
// presses, the 80 ms frame retry while a thumbnail render holds the
// document's lock, and the model's notice that pages were projected.
#include <cmath>

#include "canvas/view/repaint_observer.h"
#include "canvas/view/skia_view.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "platform/core/main_queue.h"
#include "platform/core/perf_trace.h"

float VXMSkiaView::vxm_fastImageScale() const {
  const gfx::Matrix M = cameraMatrix();
  const double s = std::max(std::hypot(M.a, M.b), std::hypot(M.c, M.d));
  return s > 0 && std::isfinite(s) ? float(s) : 0.0f;
}

bool VXMSkiaView::vxm_drawFastLaneOnCanvas(gfx::Canvas* /*canvas*/, const gfx::Matrix& /*M*/) {
  if (!pdfModel()) return false;  // drawings never take the lane, and say nothing
  // No glyph lane exists without a GPU: the frame draws the document picture.
  vxm_perf_record("fast lane declined: no lane/gpu", nullptr, 0);
  return false;
}

void VXMSkiaView::vxm_requestPdfPagesInWorldRect(const svgscene::Rect& r, bool neighbors) {
  VXMPdfCanvasCalls* pdf = pdfModel();
  if (!pdf || r.empty()) return;
  pdf->requestPagesProjectedInWorldX(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin, neighbors);
}

void VXMSkiaView::vxm_ensurePdfPagesInWorldRect(const svgscene::Rect& r, bool neighbors) {
  VXMPdfCanvasCalls* pdf = pdfModel();
  if (!pdf || r.empty()) return;
  // A thumbnail render holds the lock: do not wait for it, come back in 80 ms.
  if (vxm_deferPdfEnsureForThumbnailLane()) return;
  if (pdf->ensurePagesProjectedInWorldX(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin, neighbors)) {
    bindMasterScenePreservingCamera(true);
    docPic_.drop();
    outline_.drop();
    pagePreviews_.dropPixelImage();
    tiles_.dropAll();
    return;
  }
  const int64_t epoch = pdf->materializeEpoch();
  if (epoch != pdfMaterializeEpochSeen_) {
    pdfMaterializeEpochSeen_ = epoch;
    docPic_.drop();
    outline_.drop();
    pagePreviews_.dropPixelImage();
    tiles_.dropAll();
  }
}

void VXMSkiaView::vxm_armPdfFrameRetry() {
  if (!pageLanes_.armRetry()) return;
  platform::MainQueue::shared().post_after(0.08, [life = std::weak_ptr<VXMViewLife>(life_)](bool) {
    if (auto l = life.lock(); l && l->view) {
      l->view->pageLanes_.retryFired();
      l->view->setNeedsRender();
    }
  });
}

bool VXMSkiaView::vxm_deferPdfEnsureForThumbnailLane() {
  VXMPdfCanvasCalls* pdf = pdfModel();
  if (!pdf || !pdf->thumbnailHoldingDocLock()) return false;
  vxm_armPdfFrameRetry();
  return true;
}

void VXMSkiaView::stopListeningForPageProjection() {
  // The model the listener was given to, when it is still alive.
  const auto [held, token] = pageLanes_.takeListener();
  if (held)
    if (auto* pdf = dynamic_cast<VXMPdfCanvasCalls*>(held.get()); pdf && token)
      pdf->removePageProjectionReadyListener(token);
}

void VXMSkiaView::listenForPageProjection() {
  stopListeningForPageProjection();
  VXMPdfCanvasCalls* pdf = pdfModel();
  if (!pdf) return;
  const int token = pdf->addPageProjectionReadyListener(
      [life = std::weak_ptr<VXMViewLife>(life_), pdf](bool prewarmBudgetExceeded) {
        auto l = life.lock();
        if (l && l->view) l->view->vxm_pageProjectionReady(pdf, prewarmBudgetExceeded);
      });
  pageLanes_.listening(proxyMasterModel_, token);
}

void VXMSkiaView::vxm_pageProjectionReady(const VXMPdfCanvasCalls* from, bool prewarmBudgetExceeded) {
  // Notices of another model, or while the view has no window, are ignored.
  if (from != pdfModel() || !window() || !window()->windowHandle()) return;
  if (prewarmBudgetExceeded) pageLanes_.notePrewarmBudgetExceeded();
  platform::MainQueue::shared().post([life = std::weak_ptr<VXMViewLife>(life_), from] {
    auto l = life.lock();
    if (l && l->view && l->view->window() && l->view->pdfModel() == from) l->view->renderNow();
  });
}
