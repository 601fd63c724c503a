// Frames of a spray stroke drawn over the last one. While the spray is held
// the camera, the tiles, the overlays and the chrome stay as they are; the
// preview only gains dots (each emit tick adds a point, and every stride-th
// point is sampled) and the ring follows the pointer. The first frame is
// drawn whole and keeps the pixels under its ring; each frame after it puts
// those pixels back, draws the dots of the points sampled since over the
// frame (dots drawn in order over the ones before them: the pixels a frame
// drawn whole gives), and draws the ring again. The pixels under the dots are
// kept too, in blocks, as the dots are first drawn over them: a new sampling
// stride or brush width puts them back and draws every dot again. A change
// of the camera, size, tiles, scene, overlays or selection, a new stroke, any
// other chrome, or a frame of another road in between draws the frame whole.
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
  gfx::Surface* surface = frame_.cpuSurface_.get();
  return keptFrames_.sprayFrameKept && activeTool == "spray" && pencilActive && !pencilPts.empty() && scene_ &&
         renderer_ && surface && canvas == surface->getCanvas() && !display_.pixelPreview_ && !display_.wireframe_ &&
         !pdfModel() && !display_.organizeMode_ && !pdfAnnotDrag && !pathEdit && !peMarquee && !textEdit && !marquee &&
         !zoomMarquee && !creating && !lineArmed && !textToolArmed && !threadLoadDrag && !penActive && !measureActive &&
         !measureHasLine && !pendingMove && !gestureGhost && !swatchDrop_.shown() && !tpBrk.active &&
         !textPathBracketSelection() && !liveResizeInFlight();
}

void VXMSkiaView::keepSprayFrameStart(bool kept) {
  KeptSpray& K = keptFrames_.keptSpray_;
  K.ring = {};
  // The pixels under the dots are kept afresh as the frame draws them.
  for (const uint32_t b : K.blocksKept) K.blockSlot[b] = -1;
  K.blocksKept.clear();
  K.bw = (frame_.cpuW_ + KeptSpray::kBlock - 1) / KeptSpray::kBlock,
  K.bh = (frame_.cpuH_ + KeptSpray::kBlock - 1) / KeptSpray::kBlock;
  if (K.blockSlot.size() != size_t(K.bw) * size_t(K.bh)) K.blockSlot.assign(size_t(K.bw) * size_t(K.bh), -1);
  K.under = kept;
  keptFrames_.keptSprayNoting_ = kept;
  keptFrames_.sprayDotsStride_ = keptFrames_.sprayDotsNext_ = 0;
}

void VXMSkiaView::noteKeptSprayFrame(const gfx::Matrix& M) {
  KeptSpray& K = keptFrames_.keptSpray_;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  // The dots must have been drawn by this frame, over the whole surface.
  const bool noted = keptFrames_.keptSprayNoting_ && surface && keptFrames_.sprayDotsStride_ != 0 &&
                     surface->width() == frame_.cpuW_ && surface->height() == frame_.cpuH_;
  keptFrames_.keptSprayNoting_ = false;
  if (!noted) {
    K.valid = K.noted = K.under = false;
    return;
  }
  KeptFrameFor now;
  noteKeptFrameFor(now, M);
  // Some chrome is drawn one way on the first frame after a change and kept
  // another way from the next on (a still selection's outlines are laid from
  // an image of them): only the second of two whole frames drawn alike in a
  // row stands for the frames after it.
  const bool settled =
      K.noted && K.serial + 1 == keptFrames_.frameSerial_ && K.sameAs(now) && K.selection == selection_;
  static_cast<KeptFrameFor&>(K) = std::move(now);
  K.radius = sprayPreviewRadius(sprayBrushWidth);
  if (!settled) K.selection = selection_;
  K.stride = keptFrames_.sprayDotsStride_;
  K.next = keptFrames_.sprayDotsNext_;
  K.points = pencilPts.size();
  K.serial = keptFrames_.frameSerial_;
  K.noted = true;
  K.valid = settled;
}

bool VXMSkiaView::drawKeptSprayFrame(gfx::Canvas* canvas, const gfx::Matrix& M) {
  KeptSpray& K = keptFrames_.keptSpray_;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  const size_t n = pencilPts.size();
  if (!K.valid || n < K.points || K.selection != selection_ || !keptFrameHolds(K, canvas, M)) return false;
  // Another stride or width: every dot is drawn again, over the pixels kept
  // from under the dots drawn before.
  const bool again = K.radius != sprayPreviewRadius(sprayBrushWidth) || K.stride != vxmSprayPreviewStride(n);
  if (again && !K.under) return false;
  // The ring comes off first: the new dots go under it.
  uint32_t* px = surface->pixels();
  const size_t stride = surface->rowBytes() / sizeof(uint32_t);
  const VXMPixelRect& r = K.ring;
  const size_t rw = size_t(std::max(0, r.right - r.left));
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(px + size_t(y) * stride + size_t(r.left), K.underRing.data() + size_t(y - r.top) * rw,
                rw * sizeof(uint32_t));
  K.ring = {};
  if (again) putBackUnderSprayDots();
  canvas->save();
  canvas->resetMatrix();
  K.next = drawSprayDots(canvas, M, again ? 0 : K.next);
  K.points = n;
  K.stride = keptFrames_.sprayDotsStride_;
  K.radius = sprayPreviewRadius(sprayBrushWidth);
  keptFrames_.keptSprayNoting_ = true;
  drawEraserBrushCursor(canvas);
  keptFrames_.keptSprayNoting_ = false;
  canvas->restore();
  K.serial = keptFrames_.frameSerial_;
  ++keptFrames_.sprayFramesKept_;
  return true;
}

void VXMSkiaView::keepUnderSprayDots(const std::vector<gfx::Point>& dots, double reach) {
  KeptSpray& K = keptFrames_.keptSpray_;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  if (!K.under || !surface || surface->width() != frame_.cpuW_ || surface->height() != frame_.cpuH_ ||
      K.blockSlot.size() != size_t(K.bw) * size_t(K.bh))
    return;
  constexpr int B = KeptSpray::kBlock;
  const uint32_t* px = surface->pixels();
  const size_t stride = surface->rowBytes() / sizeof(uint32_t);
  for (const gfx::Point& p : dots) {
    if (!(p.x + reach > 0 && p.x - reach < frame_.cpuW_ && p.y + reach > 0 && p.y - reach < frame_.cpuH_)) continue;
    const int bx0 = std::max(0, int(std::floor(p.x - reach)) / B), bx1 = std::min(K.bw - 1, int(std::floor(p.x + reach)) / B);
    const int by0 = std::max(0, int(std::floor(p.y - reach)) / B), by1 = std::min(K.bh - 1, int(std::floor(p.y + reach)) / B);
    for (int by = by0; by <= by1; ++by)
      for (int bx = bx0; bx <= bx1; ++bx) {
        const uint32_t b = uint32_t(by) * uint32_t(K.bw) + uint32_t(bx);
        if (K.blockSlot[b] >= 0) continue;
        K.blockSlot[b] = int32_t(K.blocksKept.size());
        K.blocksKept.push_back(b);
        K.underDots.resize(K.blocksKept.size() * size_t(B * B));
        uint32_t* out = K.underDots.data() + (K.blocksKept.size() - 1) * size_t(B * B);
        const int x0 = bx * B, y0 = by * B, cols = std::min(B, frame_.cpuW_ - x0),
                  rows = std::min(B, frame_.cpuH_ - y0);
        for (int y = 0; y < rows; ++y)
          std::memcpy(out + size_t(y) * B, px + size_t(y0 + y) * stride + size_t(x0), size_t(cols) * sizeof(uint32_t));
      }
  }
}

void VXMSkiaView::putBackUnderSprayDots() {
  KeptSpray& K = keptFrames_.keptSpray_;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  if (!surface) return;
  constexpr int B = KeptSpray::kBlock;
  uint32_t* px = surface->pixels();
  const size_t stride = surface->rowBytes() / sizeof(uint32_t);
  for (size_t i = 0; i < K.blocksKept.size(); ++i) {
    const uint32_t b = K.blocksKept[i];
    const int x0 = int(b % uint32_t(K.bw)) * B, y0 = int(b / uint32_t(K.bw)) * B;
    const int cols = std::min(B, frame_.cpuW_ - x0), rows = std::min(B, frame_.cpuH_ - y0);
    const uint32_t* in = K.underDots.data() + i * size_t(B * B);
    for (int y = 0; y < rows; ++y)
      std::memcpy(px + size_t(y0 + y) * stride + size_t(x0), in + size_t(y) * B, size_t(cols) * sizeof(uint32_t));
  }
}
