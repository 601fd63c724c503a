// Frames of a transform ghost drawn over the last one. While a resize,
// rotate or transform-tool drag shows its ghost, the tiles, the overlays and
// the chrome under the ghost (the selection's edges, its cage) stay as they
// are from one frame to the next: only the ghost's outlines and the pivot
// marker move. The first frame is drawn whole and keeps its pixels under the
// ghost; its pen notes every pixel it touched (one bit a pixel) and the
// pivot marker the rectangle it reaches. Each frame after it takes that
// rectangle back to the kept pixels, and the pen lays the new outlines over
// the kept pixels, setting back the ones the last frame touched and this one
// does not (core/ghost_pen.h): the frame drawn whole, without composing a
// tile. Taken only when nothing else draws over the frame that could change
// between frames; any change of the camera, size, tiles, scene, overlays,
// selection or tool, or a frame of another road in between, draws the frame
// whole.
#include <algorithm>
#include <cstring>

#include "canvas/view/skia_view.h"
#include "gfx/surface.h"

bool VXMSkiaView::keptGhostRoad(gfx::Canvas* canvas) const {
  gfx::Surface* surface = frame_.cpuSurface_.get();
  // The reflection axis is drawn across the view: not noted, so not taken.
  return keptFrames_.ghostFrameKept && ghostMove_.ghostPen && gestureGhost && !(pendingMove && dragMoved) &&
         !(xformTool && xformKind == "reflect") && scene_ && renderer_ && surface && canvas == surface->getCanvas() &&
         !display_.pixelPreview_ && !display_.wireframe_ && !pdfModel() && !display_.organizeMode_ && !pdfAnnotDrag &&
         !pathEdit && !peMarquee && !textEdit && !toolIsCreation() && !pencilActive && !textToolArmed &&
         !threadLoadDrag && activeTool != "eraser" && activeTool != "spray" && activeTool != "pdferaser" &&
         !penActive && !measureActive && !measureHasLine && !marquee && !zoomMarquee && !toolIsGradient() &&
         !toolIsScissor() && !swatchDrop_.shown() && !tpBrk.active && !textPathBracketSelection() &&
         !liveResizeInFlight() && !liveMoveInFlight();
}

void VXMSkiaView::keepGhostUnder(const gfx::Matrix& M, bool fromTiles) {
  KeptGhost& K = keptFrames_.keptGhost_;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  const int w = frame_.cpuW_, h = frame_.cpuH_;
  K.valid = false;
  K.footprint.clear();
  // Selection outlines stroked this frame are laid from their image by the
  // next one (within a level of the stroke): the next frame is drawn whole.
  const bool edgesStroked = prepareSelectionEdges() &&
                            !(selChrome_.selBoxLayer_.frame == keptFrames_.frameSerial_ &&
                              selChrome_.selBoxLayer_.direct && !selChrome_.selBoxLayer_.counts.empty()) &&
                            !(selChrome_.selEdgeImage_ && selChrome_.selEdgeImageGen_ == selChrome_.selEdgeGen_);
  if (!fromTiles || !surface || surface->width() != w || surface->height() != h || edgesStroked) return;
  // Copied on the ghost's threads: at 3840 x 2160 the copy, and the first
  // touch of fresh memory, is several milliseconds.
  copyFramePixels(K.under, K.underSize, *surface, w, h, ghostThreads());
  K.words = (size_t(w) + 63) / 64;
  K.touched.assign(K.words * size_t(h), 0);
  noteKeptFrameFor(K, M);
  K.selection = selection_;
  K.tool = activeTool;
  K.bboxHidden = display_.bboxHidden_;
  K.valid = true;
  keptFrames_.keptGhostNoting_ = true;
}

void VXMSkiaView::noteKeptGhostFrame() {
  keptFrames_.keptGhostNoting_ = false;
  keptFrames_.keptGhostUnder_ = nullptr;
  KeptGhost& K = keptFrames_.keptGhost_;
  K.serial = keptFrames_.frameSerial_;
}

bool VXMSkiaView::drawKeptGhostFrame(gfx::Canvas* canvas, const gfx::Matrix& M) {
  KeptGhost& K = keptFrames_.keptGhost_;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  const int w = frame_.cpuW_, h = frame_.cpuH_;
  if (!K.valid || !K.under || K.selection != selection_ || K.tool != activeTool ||
      K.bboxHidden != display_.bboxHidden_ || K.touched.size() != K.words * size_t(h) || !keptFrameHolds(K, canvas, M))
    return false;
  // The pivot marker's pixels go back first; the pen then sets back the
  // outlines' and lays the new ones.
  uint32_t* px = surface->pixels();
  const size_t stride = surface->rowBytes() / sizeof(uint32_t);
  const uint32_t* under = K.under.get();
  vxm_put_back_rects(px, stride, under, size_t(w), K.footprint);
  K.footprint.clear();
  keptFrames_.keptGhostNoting_ = true;
  keptFrames_.keptGhostUnder_ = under;
  canvas->save();
  canvas->resetMatrix();
  drawTransformGhost(canvas);
  canvas->restore();
  noteKeptGhostFrame();
  ++keptFrames_.ghostFramesKept_;
  return true;
}
