// The commit of a live move. Its old and new places may cover most of the
// view, so drawing the tiles again can take far longer than a frame. The
// frame the user saw at release (the band pictures with the moving ones
// shifted) is kept as one image and shown until the tiles are drawn again
// on a thread of the tile cache, which then replace it. Any other edit, a
// pan, a zoom or anything that changes the tiles cancels that work (its
// tiles are then drawn the usual way); the drawing reads only copies of the
// view's settings and the finished document picture.
#include "canvas/view/repaint_observer.h"
#include "canvas/view/skia_view.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "platform/core/main_queue.h"

bool VXMSkiaView::keepLiveFrameForCommit() {
  settleFrame_.reset();
  settleLater_ = false;
  if (!settleFromLiveFrame || !scene_ || !renderer_ || !liveMoveInFlight() || pixelPreview_ || wireframe_) return false;
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  const gfx::Matrix M = cameraMatrix();
  // Only layers made for this camera: the last frame's.
  if (w < 1 || h < 1 || liveLayers_.empty() || !(liveLayersCamera_ == M)) return false;
  auto surface = gfx::Surface::MakeRaster(w, h);
  if (!surface || !composeLiveMove(surface->getCanvas(), w, h, M)) return false;
  settleFrame_ = surface->makeImageSnapshot();
  settleCamera_ = M;
  settleLater_ = settleFrame_ != nullptr;
  return settleLater_;
}

VXMTileCache::DrawBase VXMSkiaView::settleDrawBase(const gfx::PictureRef& pic, bool scenePresent) const {
  auto settings = std::make_shared<const BaseLayerSettings>(baseLayerSettings(true));
  return [settings, pic, scenePresent, hook = settleTileHook](gfx::Canvas* c, const gfx::Rect& area) {
    if (hook) hook();
    drawBaseLayersWith(*settings, c, c->getTotalMatrix(), area, scenePresent,
                       [&](const gfx::Rect& a) { pic->playbackCovered(c, a); });
  };
}

std::function<void()> VXMSkiaView::settleDone() const {
  return [life = std::weak_ptr<VXMViewLife>(life_)] {
    platform::MainQueue::shared().post([life] {
      if (auto l = life.lock(); l && l->view) l->view->settleFinished();
    });
  };
}

void VXMSkiaView::settleFinished() {
  if (!tiles_.pendingWork()) return;
  tiles_.installFinished();
  if (tiles_.pendingWork()) return;  // superseded work still running
  settleFrame_.reset();
  setNeedsRender();
}
