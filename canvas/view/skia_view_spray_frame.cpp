// Frames of a spray stroke drawn over the last one. While the spray is held
// the camera, the tiles, the overlays and the chrome stay as they are; the
// preview only gains dots (each emit tick adds a point, and every stride-th
// point is sampled) and the ring follows the pointer. The first frame is
// drawn whole and keeps the pixels under its ring; each frame after it puts
// those pixels back, draws the dots of the points sampled since over the
// frame (dots drawn in order over the ones before them: the pixels a frame
// drawn whole gives), and draws the ring again. A change of the camera, size,
// tiles, scene, overlays, selection, brush width or sampling stride, a new
// stroke, any other chrome, or a frame of another road in between draws the
// frame whole.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas/core/brush.h"
#include "canvas/view/skia_view.h"
#include "gfx/surface.h"

namespace {

double sprayPreviewRadius(double width) { return width > 0 ? width / 2 : 5; }

}  // namespace

bool VXMSkiaView::keptSprayRoad(gfx::Canvas* canvas) const {
  gfx::Surface* surface = cpuSurface_.get();
  return sprayFrameKept && activeTool == "spray" && pencilActive && !pencilPts.empty() && scene_ && renderer_ &&
         surface && canvas == surface->getCanvas() && !pixelPreview_ && !wireframe_ && !pdfModel() &&
         !organizeMode_ && !pdfAnnotDrag && !pathEdit && !peMarquee && !textEdit && !marquee && !zoomMarquee &&
         !creating && !lineArmed && !textToolArmed && !threadLoadDrag && !penActive && !measureActive &&
         !measureHasLine && !pendingMove && !gestureGhost && !swatchDropValid && !tpBrk.active &&
         !textPathBracketSelection() && !liveResizeInFlight();
}

void VXMSkiaView::keepSprayFrameStart(bool kept) {
  keptSpray_.ring = {};
  keptSprayNoting_ = kept;
  sprayDotsStride_ = sprayDotsNext_ = 0;
}

void VXMSkiaView::noteKeptSprayFrame(const gfx::Matrix& M) {
  KeptSpray& K = keptSpray_;
  gfx::Surface* surface = cpuSurface_.get();
  // The dots must have been drawn by this frame, over the whole surface.
  const bool noted = keptSprayNoting_ && surface && sprayDotsStride_ != 0 && surface->width() == cpuW_ &&
                     surface->height() == cpuH_;
  keptSprayNoting_ = false;
  if (!noted) {
    K.valid = K.noted = false;
    return;
  }
  const uint64_t tileChanges = tiles_.changeCount(), sceneChanges = sceneChangeCount();
  std::string state = frameOverlayState();
  // Some chrome is drawn one way on the first frame after a change and kept
  // another way from the next on (a still selection's outlines are laid from
  // an image of them): only the second of two whole frames drawn alike in a
  // row stands for the frames after it.
  const bool settled = K.noted && K.serial + 1 == frameSerial_ && K.M == M && K.w == cpuW_ && K.h == cpuH_ &&
                       K.scale == backingScale() && K.surface == surface && K.tileChanges == tileChanges &&
                       K.sceneChanges == sceneChanges && K.epoch == docPic_.epoch &&
                       K.quality == renderer_->quality && K.selection == selection_ && K.state == state;
  K.M = M;
  K.w = cpuW_, K.h = cpuH_;
  K.scale = backingScale();
  K.radius = sprayPreviewRadius(sprayBrushWidth);
  K.surface = surface;
  K.tileChanges = tileChanges;
  K.sceneChanges = sceneChanges;
  K.epoch = docPic_.epoch;
  K.quality = renderer_->quality;
  K.state = std::move(state);
  if (!settled) K.selection = selection_;
  K.stride = sprayDotsStride_;
  K.next = sprayDotsNext_;
  K.points = pencilPts.size();
  K.serial = frameSerial_;
  K.noted = true;
  K.valid = settled;
}

bool VXMSkiaView::drawKeptSprayFrame(gfx::Canvas* canvas, const gfx::Matrix& M) {
  KeptSpray& K = keptSpray_;
  gfx::Surface* surface = cpuSurface_.get();
  const int w = cpuW_, h = cpuH_;
  const size_t n = pencilPts.size();
  if (!K.valid || K.serial + 1 != frameSerial_ || K.surface != surface || !surface || K.w != w || K.h != h ||
      surface->width() != w || surface->height() != h || !(K.M == M) || K.scale != backingScale() ||
      K.radius != sprayPreviewRadius(sprayBrushWidth) || K.stride != vxmSprayPreviewStride(n) || n < K.points ||
      K.tileChanges != tiles_.changeCount() || tiles_.pendingWork() || tiles_.lastStats().scaled ||
      K.sceneChanges != sceneChangeCount() || K.epoch != docPic_.epoch || K.quality != renderer_->quality ||
      !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() ||
      !(canvas->getDeviceClipBounds() == gfx::Rect::WH(w, h)) || K.selection != selection_ ||
      K.state != frameOverlayState())
    return false;
  // The ring comes off first: the new dots go under it.
  uint32_t* px = surface->pixels();
  const size_t stride = surface->rowBytes() / sizeof(uint32_t);
  const VXMPixelRect& r = K.ring;
  const size_t rw = size_t(std::max(0, r.right - r.left));
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(px + size_t(y) * stride + size_t(r.left), K.underRing.data() + size_t(y - r.top) * rw,
                rw * sizeof(uint32_t));
  K.ring = {};
  canvas->save();
  canvas->resetMatrix();
  K.next = drawSprayDots(canvas, M, K.next);
  K.points = n;
  keptSprayNoting_ = true;
  drawEraserBrushCursor(canvas);
  keptSprayNoting_ = false;
  canvas->restore();
  K.serial = frameSerial_;
  ++sprayFramesKept_;
  return true;
}
