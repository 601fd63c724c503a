// The transform ghost of a resize, rotate or transform-tool drag that is not
// shown live: the selection's outlines moved by the gesture's matrix, the
// reflection axis across the view and the pivot marker (core/ghost.h).
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "canvas/core/ghost.h"
#include "canvas/core/ghost_pen.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "gfx/path_effects.h"
#include "gfx/surface.h"
#include "scene/core/scene.h"

namespace {

constexpr uint32_t kGhostAccent = 0xFF4F80FF;

gfx::Paint ghostPaint(double bs) {
  gfx::Paint p(kGhostAccent);
  p.setStroke(true);
  p.setStrokeWidth(bs);
  p.setAntiAlias(true);
  return p;
}

svgscene::Mat3 ghostMat3(const gfx::Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

VXMGhostGesture ghostGestureOf(const VXMToolState& t) {
  VXMGhostGesture g;
  g.xformTool = t.xformTool;
  g.xformKind = t.xformKind;
  g.xformPivot = {t.xformPivotWorld.x, t.xformPivotWorld.y};
  g.xformShear = t.xformShear;
  g.xformReflect = t.xformReflect;
  g.resizing = t.resizing;
  g.rotating = t.rotating;
  g.sx = t.curSx, g.sy = t.curSy, g.ax = t.curAX, g.ay = t.curAY;
  g.angle = t.curAngle, g.rotCx = t.rotCx, g.rotCy = t.rotCy;
  return g;
}

// The processors this process may run on (asked once).
int ghostUsableCores() {
  static const int cores = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return int(CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
  }();
  return cores;
}

}  // namespace

// Cairo strokes a thousand outlines as one long walk of its rasteriser over
// every row's edges (40-50 ms a frame). The ghost is chrome, not the
// document: its pen (core/ghost_pen.h) lays the outlines straight into the
// frame's rows, in bands of rows on several threads. A pixel's coverage
// depends on the pixel and the outlines alone, so bands on any count of
// threads give the pixels of laying every outline over the whole frame.
bool VXMSkiaView::strokeGhostPen(gfx::Canvas* canvas, const std::vector<std::vector<svgscene::Point>>& lines,
                                 double width) {
  ghostBands_ = 0;
  gfx::Surface* surface = cpuSurface_.get();
  const int w = int(camera_.drawableW), h = int(camera_.drawableH);
  if (!ghostPen || !surface || canvas != surface->getCanvas() || surface->width() != w || surface->height() != h ||
      !canvas->getTotalMatrix().isIdentity() || !canvas->isClipRect())
    return false;
  // The rows of a clip across the whole width (all of them, unclipped).
  const gfx::Rect clip = canvas->getDeviceClipBounds();
  if (clip.isEmpty()) return true;
  if (clip.left != 0 || clip.right != w || clip.top < 0 || clip.bottom > h || clip.top != std::floor(clip.top) ||
      clip.bottom != std::floor(clip.bottom))
    return false;
  const int top = int(clip.top), height = int(clip.bottom) - top;
  const int threads =
      std::max(1, ghostBandThreads > 0 ? ghostBandThreads : std::min(ghostUsableCores(), VXMTileCache::kMaxThreads));
  // A few bands a thread, so that the dense rows of the outline do not all
  // fall to one; none thinner than 32 rows.
  const int bands = std::clamp(height / 32, 1, 4 * threads);
  uint32_t* px = surface->pixels();
  const size_t stride = surface->rowBytes() / sizeof(uint32_t);
  VXMTileCache::runJobs(size_t(bands), threads, [&](size_t b) {
    const int from = top + int(int64_t(height) * int64_t(b) / bands);
    const int to = top + int(int64_t(height) * int64_t(b + 1) / bands);
    vxm_ghost_pen(lines, width, kGhostAccent, px, stride, w, from, to);
  });
  ghostBands_ = bands;
  return true;
}

gfx::Matrix VXMSkiaView::gestureGhostMatrixWorld() const {
  const svgscene::Mat3 m = vxm_gesture_matrix(ghostGestureOf(*this));
  return {m.a, m.b, m.c, m.d, m.e, m.f};
}

gfx::Point VXMSkiaView::gestureGhostPivotWorld() const {
  svgscene::Point p;
  if (vxm_gesture_pivot(ghostGestureOf(*this), &p)) return {p.x, p.y};
  const svgscene::Rect b = selectionWorldBBox();
  return {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
}

void VXMSkiaView::drawTransformGhost(gfx::Canvas* canvas) {
  if (!scene_) return;
  const double bs = backingScale();
  const gfx::Matrix C = cameraMatrix();
  const gfx::Matrix G = gestureGhostMatrixWorld();
  const gfx::Paint paint = ghostPaint(bs);
  // The selection is measured once per gesture (and scene state and scale)
  // and mapped by the gesture each frame.
  const double tol = vxm_ghost_tolerance(C.a);
  const uint64_t changes = sceneChangeCount();
  if (!(xformGhostValid_ && xformGhostSel_ == selection_ && xformGhostEpoch_ == docPic_.epoch &&
        xformGhostChanges_ == changes && xformGhostTol_ == tol && xformGhostScene_ == scene_)) {
    xformGhostShapes_ = vxm_ghost_shapes(scene_->root(), selection_, tol,
                                         [this](const svgscene::Node& text, svgscene::Rect* box) {
                                           return textLocalBoxFor(text.nid, box);
                                         });
    xformGhostSel_ = selection_;
    xformGhostEpoch_ = docPic_.epoch;
    xformGhostChanges_ = changes;
    xformGhostTol_ = tol;
    xformGhostScene_ = scene_;
    xformGhostValid_ = true;
  }
  const auto outlines = vxm_ghost_map(xformGhostShapes_, ghostMat3(C) * ghostMat3(G));
  std::vector<std::pair<uint32_t, gfx::Path>> paths(1);
  gfx::Path& path = paths[0].second;
  for (const auto& line : outlines) {
    path.moveTo({line[0].x, line[0].y});
    for (size_t i = 1; i < line.size(); ++i) path.lineTo({line[i].x, line[i].y});
  }
  // The pen lays the outlines into the frame's rows at once. Elsewhere Cairo
  // strokes them; a frame drawn again with the same ghost over the same
  // pixels then keeps its rows.
  auto stroke = [&](gfx::Canvas* c) { c->drawPath(path, paint); };
  if (path.isEmpty()) {
    ghostRows_.valid = false;
  } else if (strokeGhostPen(canvas, outlines, paint.strokeWidth())) {
    if (!ghostRows_.under.empty()) ghostRows_ = KeptRows{};
    ghostRowsDrawn_ = int(camera_.drawableH);
  } else if (!drawKeptRows(canvas, ghostRows_, paths, paint.strokeWidth() + 2, keptRowsWhole, stroke,
                           &ghostRowsDrawn_)) {
    stroke(canvas);
  }
  const gfx::Point pivot = gestureGhostPivotWorld();
  if (xformTool && xformKind == "reflect" && xformMoved) {
    const double t = xformReflect * M_PI / 180;
    const double m = C.a * std::cos(t) + C.c * std::sin(t), o = C.b * std::cos(t) + C.d * std::sin(t);
    const double n = std::hypot(m, o);
    if (n > 1e-9) {
      const double L = std::hypot(camera_.drawableW, camera_.drawableH) + 1;
      const gfx::Point p = C.mapPoint(pivot);
      gfx::Path axis;
      axis.moveTo({p.x - L * m / n, p.y - L * o / n});
      axis.lineTo({p.x + L * m / n, p.y + L * o / n});
      gfx::Paint dashPaint = paint;
      gfx::Path dashed;
      gfx::StrokeRec rec = gfx::StrokeRec::Stroke(dashPaint.strokeStyle());
      auto dash = gfx::makeDashPathEffect({4 * bs, 3 * bs}, 0);
      canvas->drawPath(dash && dash->filterPath(axis, &dashed, &rec) ? dashed : axis, dashPaint);
    }
  }
  drawPivotMarker(canvas, pivot);
}

void VXMSkiaView::drawPivotMarker(gfx::Canvas* canvas, gfx::Point world) {
  const double s = backingScale();
  const gfx::Point v = cameraMatrix().mapPoint(world);
  const gfx::Paint paint = ghostPaint(s);
  canvas->drawLine({v.x - 5 * s, v.y}, {v.x + 5 * s, v.y}, paint);
  canvas->drawLine({v.x, v.y - 5 * s}, {v.x, v.y + 5 * s}, paint);
  canvas->drawCircle(v, 2 * s, paint);
}
