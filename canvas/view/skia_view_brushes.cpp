// Freehand strokes and brushes: the spray and eraser diameters with their
// ring (the cursor shows it between 3 and 124 view points, the canvas draws
// it otherwise), the spray's emission timer (18 points a second while the
// button is held), the stroke previews, and the measure line's overlay.
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "canvas/core/brush.h"
#include "canvas/core/tile_cache.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "gfx/path.h"
#include "gfx/path_effects.h"
#include "gfx/surface.h"

namespace {

constexpr uint32_t kBlue = 0xFF4F80FF;

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double VXMSkiaView::effectiveBrushDiameterForTool(const std::string& tool) const {
  if (tool == "spray") return sprayBrushWidth > 0 ? sprayBrushWidth : 10;
  if (tool == "eraser") return eraserBrushWidth > 0 ? eraserBrushWidth : 20;
  return 0;
}

double VXMSkiaView::brushRingCursorPointsForTool(const std::string& tool) const {
  return vxmBrushRingCursorPoints(effectiveBrushDiameterForTool(tool), cameraMatrix().a, backingScale());
}

static double brushWidthValue(double w) { return std::isfinite(w) && w > 0 ? w : 0; }

void VXMSkiaView::setSprayBrushWidth(double w) {
  if (w == sprayBrushWidth) return;
  sprayBrushWidth = brushWidthValue(w);
  refreshBrushChromeIfActive();
}

void VXMSkiaView::setEraserBrushWidth(double w) {
  if (w == eraserBrushWidth) return;
  eraserBrushWidth = brushWidthValue(w);
  refreshBrushChromeIfActive();
}

void VXMSkiaView::refreshBrushChromeIfActive() {
  if (activeTool != "spray" && activeTool != "eraser") return;
  vxmApplyCursorNow();
  setNeedsRender();
}

void VXMSkiaView::startSprayEmitTimer() {
  stopSprayEmitTimer();
  // A new stroke: the last one's frame holds none of its dots.
  keptFrames_.keptSpray_.drop();
  sprayEmitter_.clockEvent = pencilTimes.empty() ? 0 : pencilTimes.back();
  sprayEmitter_.clockSteady = steadySeconds();
  QTimer* timer = sprayEmitter_.timer = new QTimer(this);
  timer->setInterval(std::chrono::milliseconds(1000 / 18));
  connect(timer, &QTimer::timeout, this, [this] { sprayEmitTick(); });
  timer->start();
}

void VXMSkiaView::stopSprayEmitTimer() {
  keptFrames_.keptSpray_.drop();
  QTimer* timer = std::exchange(sprayEmitter_.timer, nullptr);
  if (!timer) return;
  timer->stop();
  timer->deleteLater();
}

void VXMSkiaView::sprayEmitTick() {
  if (!pencilActive || activeTool != "spray" || !window()) return stopSprayEmitTimer();
  pencilPts.push_back(sprayCursorWorld);
  // Event time stamps and ticks share one clock: the press's stamp plus the time since.
  pencilTimes.push_back(sprayEmitter_.stamp(steadySeconds()));
  setNeedsRender();
}

bool VXMSkiaView::brushRingCircle(gfx::Point* centre, double* radius) const {
  if (brushRingCursorPointsForTool(activeTool) != 0) return false;
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  if (pencilActive && !pencilPts.empty())
    *centre = M.mapPoint(activeTool == "spray" ? sprayCursorWorld : pencilPts.back());
  else if (pointer_.eraserHoverValid)
    *centre = {pointer_.eraserHoverView.x * bs, pointer_.eraserHoverView.y * bs};
  else
    return false;
  *radius = effectiveBrushDiameterForTool(activeTool) * M.a / 2;
  return *radius >= 0.5;
}

void VXMSkiaView::drawEraserBrushCursor(gfx::Canvas* c) {
  gfx::Point centre;
  double r = 0;
  if (!brushRingCircle(&centre, &r)) return;
  const double bs = backingScale();
  // A frame of a spray stroke keeps the pixels under the ring, for the next
  // frame to draw its dots under it (skia_view_spray_frame.cpp).
  if (keptFrames_.keptSprayNoting_) {
    gfx::Surface* surface = frame_.cpuSurface_.get();
    // The white stroke's half width and a pixel of anti-aliasing either side.
    const double reach = r + 1.25 * bs + 2;
    const double l = std::max(std::floor(centre.x - reach), 0.0), t = std::max(std::floor(centre.y - reach), 0.0);
    const double rr = std::min(std::ceil(centre.x + reach), double(frame_.cpuW_));
    const double b = std::min(std::ceil(centre.y + reach), double(frame_.cpuH_));
    if (surface && l < rr && t < b)
      keptFrames_.keptSpray_.keepUnderRing(surface->pixels(), surface->rowBytes() / sizeof(uint32_t),
                                           {int(l), int(t), int(rr), int(b)});
  }
  gfx::Paint white(0xFFFFFFFF);
  white.setAlpha(235);
  white.setStroke(true);
  white.setStrokeWidth(2.5 * bs);
  white.setAntiAlias(true);
  c->drawCircle(centre, r, white);
  gfx::Paint black(0xFF000000);
  black.setAlpha(200);
  black.setStroke(true);
  black.setStrokeWidth(bs);
  black.setAntiAlias(true);
  c->drawCircle(centre, r, black);
}

size_t VXMSkiaView::drawSprayDots(gfx::Canvas* c, const gfx::Matrix& M, size_t from) {
  const size_t n = pencilPts.size();
  const double bs = backingScale();
  gfx::Paint dot(kBlue);
  dot.setAlpha(160);
  dot.setAntiAlias(true);
  const size_t k = vxmSprayPreviewStride(n);
  const double R = sprayBrushWidth > 0 ? sprayBrushWidth / 2 : 5;
  const double dotR = std::max(1.25 * bs, 0.75);
  size_t h = (from + k - 1) / k * k;
  std::vector<gfx::Point> dots;
  dots.reserve((n > h ? (n - h + k - 1) / k : 0) * 8);
  for (; h < n; h += k) {
    const gfx::Point centre = M.mapPoint(pencilPts[h]);
    for (const gfx::Point& d : vxmSprayDotOffsets(h, R, bs)) dots.push_back({centre.x + d.x, centre.y + d.y});
  }
  if (frameSurface() && c == frameSurface()->getCanvas()) keepUnderSprayDots(dots, dotR + 2);
  if (!drawSprayDotsInBands(c, dots, dotR, dot))
    for (const gfx::Point& p : dots) c->drawCircle(p, dotR, dot);
  keptFrames_.noteSprayDots(k, h);
  return h;
}

// Many dots (a frame drawn whole) are drawn in bands of the frame's rows at
// once, each band a surface over the frame's own pixels drawing, in order,
// the dots that reach its rows: a pixel is in one band and gets the dots
// over it in the order the frame gives them, each with the coverage Cairo
// gives it on the whole frame (a band's rows are a clip of whole pixels, and
// the band's offset is a whole number of rows).
bool VXMSkiaView::drawSprayDotsInBands(gfx::Canvas* c, const std::vector<gfx::Point>& dots, double radius,
                                       const gfx::Paint& paint) {
  constexpr size_t kBandsFrom = 512;
  gfx::Surface* surface = frame_.cpuSurface_.get();
  const int w = frame_.cpuW_, h = frame_.cpuH_;
  const int threads = keptFrames_.sprayDotThreads > 0 ? keptFrames_.sprayDotThreads : VXMTileCache::usableThreads();
  if (threads < 2 || dots.size() < kBandsFrom || !surface || c != surface->getCanvas() || surface->width() != w ||
      surface->height() != h || !c->getTotalMatrix().isIdentity() || !c->isClipRect() ||
      !(c->getDeviceClipBounds() == gfx::Rect::WH(w, h)))
    return false;
  // A few bands a thread, so that rows dense with dots do not all fall to
  // one; none thinner than 32 rows.
  const int bands = std::clamp(h / 32, 1, 4 * threads);
  uint32_t* px = surface->pixels();
  const size_t rowBytes = surface->rowBytes();
  std::vector<std::unique_ptr<gfx::Surface>> surfaces(static_cast<size_t>(bands));
  std::vector<int> tops(size_t(bands) + 1);
  for (int b = 0; b <= bands; ++b) tops[size_t(b)] = int(int64_t(h) * b / bands);
  for (int b = 0; b < bands; ++b) {
    const int top = tops[size_t(b)], rows = tops[size_t(b) + 1] - top;
    surfaces[size_t(b)] = gfx::Surface::MakeRasterDirect(w, rows, px + size_t(top) * (rowBytes / 4), rowBytes);
    // Nothing is drawn yet: the frame's canvas draws them all.
    if (!surfaces[size_t(b)]) return false;
  }
  // A dot reaches its radius and a pixel of anti-aliasing past it.
  const double reach = radius + 2;
  VXMTileCache::runJobs(size_t(bands), threads, [&](size_t b) {
    const double top = tops[b], bottom = tops[b + 1];
    gfx::Canvas* band = surfaces[b]->getCanvas();
    band->translate(0, -top);
    for (const gfx::Point& p : dots)
      if (p.y + reach > top && p.y - reach < bottom) band->drawCircle(p, radius, paint);
    (void)surfaces[b]->pixels();
  });
  return true;
}

void VXMSkiaView::drawFreehandPreview(gfx::Canvas* c) {
  const size_t n = pencilPts.size();
  if (!pencilActive || n < (activeTool == "spray" ? 1u : 2u)) return;
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  gfx::Path line;
  line.moveTo(M.mapPoint(pencilPts[0]));
  for (size_t i = 1; i < n; ++i) line.lineTo(M.mapPoint(pencilPts[i]));
  gfx::Paint base(kBlue);
  base.setStroke(true);
  base.setStrokeWidth(bs);
  base.setAntiAlias(true);
  if (activeTool == "spray") {
    drawSprayDots(c, M, 0);
    return;
  }
  if (activeTool == "eraser") {
    const double band = effectiveBrushDiameterForTool("eraser") * M.a;
    gfx::Paint rim(0xFF000000);
    rim.setAlpha(110);
    rim.setStroke(true);
    rim.setStrokeWidth(2 * bs + band);
    rim.setStrokeCap(gfx::StrokeCap::Round);
    rim.setStrokeJoin(gfx::StrokeJoin::Round);
    rim.setAntiAlias(true);
    c->drawPath(line, rim);
    gfx::Paint inner = rim;
    inner.setColor(0xFFFFFFFF);
    inner.setAlpha(140);
    inner.setStrokeWidth(band);
    c->drawPath(line, inner);
    return;
  }
  if (activeTool == "textpencil") base.setAlpha(90);
  c->drawPath(line, base);
  if (activeTool == "textpencil") drawTextPencilPreview(c, M, bs);
}

void VXMSkiaView::drawMeasureOverlay(gfx::Canvas* c) {
  if (!measureActive && !measureHasLine) return;
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  const gfx::Point a = M.mapPoint(measureStart), b = M.mapPoint(measureEnd);
  gfx::Paint line(0xFF000000);
  line.setStroke(true);
  line.setStrokeWidth(bs);
  gfx::Path seg;
  seg.moveTo(a);
  seg.lineTo(b);
  bool drawn = false;
  if (auto dash = gfx::makeDashPathEffect({4 * bs, 4 * bs}, antsPhaseForCycle(8))) {
    gfx::Path dashed;
    gfx::StrokeRec rec = gfx::StrokeRec::Stroke(line.strokeStyle());
    if (dash->filterPath(seg, &dashed, &rec)) {
      c->drawPath(dashed, line);
      drawn = true;
    }
  }
  if (!drawn) c->drawPath(seg, line);
  gfx::Paint dot(0xFF000000);
  dot.setAntiAlias(true);
  c->drawCircle(a, 3 * bs, dot);
  c->drawCircle(b, 3 * bs, dot);
}
