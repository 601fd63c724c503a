// Frames of a marquee drawn over the last one. While a marquee runs, the
// camera, the tiles and the overlays stay as they are from one frame to the
// next: only the selection's boxes it gains or lets go, the cage and the
// marquee itself change. The first frame is drawn whole and keeps its pixels
// under the chrome (the tiles composed with the overlays); each frame after
// it takes the last one's cage, handles and marquee sides back to those
// pixels (thin rectangles with the strokes' reach), sets the box layer's
// pixels whose coverage changed (to the colour, or back to the pixels under
// the chrome), lays the layer again inside the rectangles taken back, and
// draws the new cage and marquee as a whole frame draws them. Taken only
// when nothing else draws over the frame: any other chrome, a change of the
// camera, size, tiles, scene or overlays, or a frame of another road in
// between draws the frame whole.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas/view/skia_view.h"
#include "gfx/surface.h"
#include "scene/render/renderer.h"

bool VXMSkiaView::keptMarqueeRoad(gfx::Canvas* canvas) const {
  gfx::Surface* surface = frame_.cpuSurface_.get();
  return keptFrames_.marqueeFrameKept && (marquee || zoomMarquee) && scene_ && renderer_ && surface &&
         canvas == surface->getCanvas() && !display_.pixelPreview_ && !display_.wireframe_ && !pdfModel() &&
         !display_.organizeMode_ && !pdfAnnotDrag && !pathEdit && !peMarquee && !textEdit && !toolIsCreation() &&
         !pencilActive && !textToolArmed && !threadLoadDrag && activeTool != "eraser" && activeTool != "spray" &&
         activeTool != "pdferaser" && !penActive && !measureActive && !measureHasLine && !(pendingMove && dragMoved) &&
         !gestureGhost && !toolIsXform() && !toolIsGradient() && !toolIsScissor() && !swatchDrop_.shown() &&
         !tpBrk.active && !textPathBracketSelection() && !liveResizeInFlight();
}

void VXMSkiaView::noteChromeFootprint(const gfx::Rect& r, bool filled) {
  KeptMarquee& K = keptFrames_.keptMarquee_;
  if (!r.isFinite()) {
    keptFrames_.keptMarqueeUnknown_ = true;
    return;
  }
  // A hairline a backing pixel wide reaches half of it past its edge, and
  // its ends are rounded to whole pixels: a pixel and more either side.
  const double reach = std::ceil(backingScale()) + 2;
  auto add = [&](double l, double t, double rr, double b) {
    l = std::max(std::floor(l), 0.0), t = std::max(std::floor(t), 0.0);
    rr = std::min(std::ceil(rr), double(K.w)), b = std::min(std::ceil(b), double(K.h));
    if (l < rr && t < b) K.footprint.push_back({int(l), int(t), int(rr), int(b)});
  };
  const double l = std::min(r.left, r.right), t = std::min(r.top, r.bottom);
  const double rr = std::max(r.left, r.right), b = std::max(r.top, r.bottom);
  if (filled || rr - l <= 4 * reach || b - t <= 4 * reach) {
    add(l - reach, t - reach, rr + reach, b + reach);
    return;
  }
  add(l - reach, t - reach, rr + reach, t + reach);
  add(l - reach, b - reach, rr + reach, b + reach);
  add(l - reach, t + reach, l + reach, b - reach);
  add(rr - reach, t + reach, rr + reach, b - reach);
}

bool VXMSkiaView::KeptFrameFor::sameAs(const KeptFrameFor& o) const {
  return M == o.M && w == o.w && h == o.h && scale == o.scale && surface == o.surface &&
         tileChanges == o.tileChanges && sceneChanges == o.sceneChanges && epoch == o.epoch &&
         quality == o.quality && state == o.state;
}

void VXMSkiaView::noteKeptFrameFor(KeptFrameFor& K, const gfx::Matrix& M) const {
  K.M = M;
  K.w = frame_.cpuW_, K.h = frame_.cpuH_;
  K.scale = backingScale();
  K.surface = frame_.cpuSurface_.get();
  K.tileChanges = tiles_.changeCount();
  K.sceneChanges = sceneChangeCount();
  K.epoch = docPic_.epoch;
  K.quality = renderer_->quality;
  K.state = frameOverlayState();
}

bool VXMSkiaView::keptFrameHolds(const KeptFrameFor& K, gfx::Canvas* canvas, const gfx::Matrix& M) const {
  const gfx::Surface* surface = frame_.cpuSurface_.get();
  if (K.serial + 1 != keptFrames_.frameSerial_ || !surface || surface->width() != frame_.cpuW_ ||
      surface->height() != frame_.cpuH_ || tiles_.pendingWork() || tiles_.lastStats().scaled ||
      !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect() ||
      !(canvas->getDeviceClipBounds() == gfx::Rect::WH(frame_.cpuW_, frame_.cpuH_)))
    return false;
  KeptFrameFor now;
  noteKeptFrameFor(now, M);
  return K.sameAs(now);
}

void VXMSkiaView::copyFramePixels(std::unique_ptr<uint32_t[]>& under, size_t& underSize, gfx::Surface& surface,
                                  int w, int h, int threads) {
  if (underSize != size_t(w) * size_t(h)) {
    under.reset();
    under.reset(new uint32_t[size_t(w) * size_t(h)]);
    underSize = size_t(w) * size_t(h);
  }
  const uint32_t* px = surface.pixels();
  const size_t stride = surface.rowBytes() / sizeof(uint32_t);
  uint32_t* to = under.get();
  const int bands = threads > 1 ? std::clamp(h / 64, 1, 4 * threads) : 1;
  VXMTileCache::runJobs(size_t(bands), threads, [&](size_t b) {
    const int y0 = int(int64_t(h) * int64_t(b) / bands), y1 = int(int64_t(h) * int64_t(b + 1) / bands);
    for (int y = y0; y < y1; ++y)
      std::memcpy(to + size_t(y) * size_t(w), px + size_t(y) * stride, size_t(w) * sizeof(uint32_t));
  });
}

void VXMSkiaView::keepMarqueeUnder(const gfx::Matrix& M, bool fromTiles) {
  KeptMarquee& K = keptFrames_.keptMarquee_;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  const int w = frame_.cpuW_, h = frame_.cpuH_;
  // Outlines stroked in place of the box layer (a selection of 400 elements
  // or fewer), or text frames: the next frame is drawn whole anyway, so the
  // pixels are not kept.
  const bool outlines = prepareSelectionEdges() && !(selChrome_.selBoxOne_ && selChrome_.selBoxLayerKept_);
  K.valid = fromTiles && surface && surface->width() == w && surface->height() == h && !outlines &&
            (display_.edgesHidden_ || selChrome_.textFrames_.empty()) && areaPorts_.empty();
  if (!K.valid) {
    // The copy's memory stays for the marquee's next frames.
    K.footprint.clear();
    return;
  }
  copyFramePixels(K.under, K.underSize, *surface, w, h, 1);
  noteKeptFrameFor(K, M);
  K.footprint.clear();
  K.layerShown = false;
  keptFrames_.keptMarqueeNoting_ = true;
  keptFrames_.keptMarqueeUnknown_ = keptFrames_.baselinesDrawn_ = false;
}

void VXMSkiaView::noteKeptMarqueeFrame() {
  KeptMarquee& K = keptFrames_.keptMarquee_;
  keptFrames_.keptMarqueeNoting_ = false;
  const SelBoxLayer& L = selChrome_.selBoxLayer_;
  const bool layer = !L.counts.empty() && L.direct && L.frame == keptFrames_.frameSerial_;
  // Outlines stroked in place of the layer, text frames, baselines, thread
  // ports: chrome whose reach is not noted, so the next frame is drawn whole.
  const bool unknown = keptFrames_.keptMarqueeUnknown_ || keptFrames_.baselinesDrawn_ ||
                       (!display_.edgesHidden_ && !selChrome_.textFrames_.empty()) || !areaPorts_.empty() ||
                       (!layer && prepareSelectionEdges());
  if (layer) selChrome_.boxCountsShown();
  K.layerShown = layer;
  K.serial = keptFrames_.frameSerial_;
  K.valid = K.valid && !unknown;
}

bool VXMSkiaView::drawKeptMarqueeFrame(gfx::Canvas* canvas, const gfx::Matrix& M) {
  KeptMarquee& K = keptFrames_.keptMarquee_;
  if (!K.valid || !keptFrameHolds(K, canvas, M)) return false;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  const int w = frame_.cpuW_;
  // The boxes are counted before any pixel is touched: a selection the
  // layer cannot take is stroked by a frame drawn whole.
  bool layer = false;
  if (prepareSelectionEdges()) {
    if (!selChrome_.selBoxOne_ || !selChrome_.selBoxLayerKept_ || !updateSelectionBoxLayer(canvas)) return false;
    layer = true;
  }
  if (K.layerShown && !layer) return false;
  uint32_t* px = surface->pixels();
  const size_t stride = surface->rowBytes() / sizeof(uint32_t);
  const uint32_t* under = K.under.get();
  vxm_put_back_rects(px, stride, under, size_t(w), K.footprint);
  if (layer) {
    if (!K.layerShown) selChrome_.boxCountsAllChanged();
    const VXMBoxCounts& C = selChrome_.selBoxLayer_.counts;
    C.fillChanged(px, stride, selChrome_.selBoxLayer_.colour, under, size_t(w));
    for (const VXMPixelRect& r : K.footprint) C.fill(px, stride, selChrome_.selBoxLayer_.colour, r);
  }
  K.footprint.clear();
  keptFrames_.keptMarqueeNoting_ = true;
  keptFrames_.keptMarqueeLaid_ = layer;
  keptFrames_.keptMarqueeUnknown_ = keptFrames_.baselinesDrawn_ = false;
  canvas->save();
  canvas->resetMatrix();
  drawChromeKeptRows(canvas);
  canvas->restore();
  keptFrames_.keptMarqueeLaid_ = false;
  noteKeptMarqueeFrame();
  ++keptFrames_.marqueeFramesKept_;
  return true;
}
