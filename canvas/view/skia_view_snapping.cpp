// Smart guides and point snapping of a move drag: what the drag may align
// with is gathered once when it starts moving, every event pulls ghostDelta
// onto the nearest line or point (core/snapping.h), and the frame marks what
// it snapped to.
#include <cmath>
#include <unordered_set>

#include "canvas/core/scene_support.h"
#include "canvas/core/snapping.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/structure/guides.h"

namespace {

svgscene::Point snapPt(gfx::Point p) { return {p.x, p.y}; }

std::vector<svgscene::Point> snapPts(const std::vector<gfx::Point>& v) {
  std::vector<svgscene::Point> out;
  out.reserve(v.size());
  for (const gfx::Point& p : v) out.push_back(snapPt(p));
  return out;
}

double snapScale(double a) { return a > 1e-6 ? a : 1; }

}  // namespace

void VXMSkiaView::setSmartGuides(bool on) {
  smartGuides = on;
  if (!on) sgHasGuideX = sgHasGuideY = false;
  setNeedsRender();
}

void VXMSkiaView::setSnapToPoint(bool on) {
  snapToPoint = on;
  if (!on) spHasHit = false;
  setNeedsRender();
}

void VXMSkiaView::setSnapConfigEnabled(bool enabled, double step, double origin) {
  if (!std::isfinite(step) || !std::isfinite(origin)) {
    snapGridEnabled = false;
    return;
  }
  snapGridEnabled = enabled;
  snapGridStep = step;
  snapGridOrigin = origin;
}

void VXMSkiaView::sgPrepare() {
  sgPrepared = true;
  sgXs.clear();
  sgYs.clear();
  sgHasGuideX = sgHasGuideY = false;
  sgXIndex = {};
  sgYIndex = {};
  if (!smartGuides || !scene_) return;
  const VXMCamera& cam = camera_;
  if (cam.ww > 0 && cam.wh > 0) vxm_sg_add_box({cam.wx, cam.wy, cam.wx + cam.ww, cam.wy + cam.wh}, sgXs, sgYs);
  if (auto* model = dynamic_cast<VXMSkiaModel*>(activeModel())) {
    const std::unordered_set<uint64_t> selected(selection_.begin(), selection_.end());
    for (uint64_t nid : model->masterNodeIdsForNids(model->masterSelectAllNids(std::nullopt))) {
      if (!nid || selected.count(nid)) continue;
      svgscene::Rect box = geometryWorldBox(nid);
      if (box.empty()) textWorldBBoxFor(nid, &box);
      vxm_sg_add_box(box, sgXs, sgYs);
    }
  }
  const svgscene::Node* layer = guidesHidden_ ? nullptr : svgscene::find_guides_layer(*scene_);
  if (layer && layer->attr("display") != "none") {
    const svgscene::Mat3 lw = svgscene::world_transform(*scene_, layer->nid);
    for (const svgscene::Node& g : layer->children) {
      if (!g.is_element() || g.attr("data-vxm-guide").empty()) continue;
      const svgscene::Point a = lw.apply(g.attr_num("x1", 0), g.attr_num("y1", 0));
      const svgscene::Point b = lw.apply(g.attr_num("x2", 0), g.attr_num("y2", 0));
      if (std::fabs(b.y - a.y) > std::fabs(b.x - a.x))
        sgXs.push_back(a.x);
      else
        sgYs.push_back(a.y);
    }
  }
  // Sorted once per drag for the per-event lookups.
  sgXIndex = vxm_sg_index(sgXs);
  sgYIndex = vxm_sg_index(sgYs);
}

void VXMSkiaView::sgApplySnap() {
  sgHasGuideX = sgHasGuideY = false;
  if (!sgPrepared || (sgXs.empty() && sgYs.empty())) return;
  // The selection's box stays put while it is dragged: kept once per drag.
  const svgscene::Rect box = moveDragBoxes().box;
  if (box.empty()) return;
  svgscene::Point d = snapPt(ghostDelta);
  const VXMSmartGuideHit hit =
      vxm_sg_apply_indexed(box, sgXs, sgXIndex, sgYs, sgYIndex, sgTol / snapScale(cameraMatrix().a), d);
  ghostDelta = {d.x, d.y};
  sgHasGuideX = hit.hasX, sgGuideX = hit.x;
  sgHasGuideY = hit.hasY, sgGuideY = hit.y;
}

void VXMSkiaView::spPrepare() {
  spPrepared = true;
  spCand.clear();
  spSelPts.clear();
  spCandPts.clear();
  spSelWorldPts.clear();
  spIndex = {};
  spHasHit = false;
  if (!snapToPoint || !scene_) return;
  std::vector<svgscene::Point> cand, own;
  vxm_sp_collect(scene_->root(), selection_, cand, own);
  if (cand.empty()) return;
  for (const svgscene::Point& p : cand) spCand.push_back({p.x, p.y});
  spSelPts.push_back(downWorld);
  const svgscene::Rect box = moveDragBoxes().box;
  if (!box.empty())
    for (double x : {box.xmin, (box.xmin + box.xmax) / 2, box.xmax})
      for (double y : {box.ymin, (box.ymin + box.ymax) / 2, box.ymax}) spSelPts.push_back({x, y});
  for (const svgscene::Point& p : own) {
    if (spSelPts.size() >= kVXMSnapMaxSelectionPoints) break;
    spSelPts.push_back({p.x, p.y});
  }
  // The points in the core's type and the candidates sorted, once per drag.
  spCandPts = snapPts(spCand);
  spSelWorldPts = snapPts(spSelPts);
  spIndex = vxm_sp_index(spCandPts);
}

void VXMSkiaView::spApplySnap() {
  spHasHit = false;
  if (!snapToPoint || !spPrepared || spSelPts.empty() || spCand.empty()) return;
  const double tol = spTol * backingScale() / snapScale(cameraMatrix().a);
  svgscene::Point d = snapPt(ghostDelta), hit;
  if (!vxm_sp_apply_indexed(spSelWorldPts, spCandPts, spIndex, tol, d, &hit)) return;
  ghostDelta = {d.x, d.y};
  spHasHit = true;
  spHit = {hit.x, hit.y};
}

void VXMSkiaView::clearMoveSnapping() {
  sgPrepared = spPrepared = spHasHit = sgHasGuideX = sgHasGuideY = false;
  sgXs.clear();
  sgYs.clear();
  spCand.clear();
  spSelPts.clear();
  spCandPts.clear();
  spSelWorldPts.clear();
  sgXIndex = sgYIndex = {};
  spIndex = {};
}

void VXMSkiaView::drawSmartGuides(gfx::Canvas* canvas, const gfx::Matrix& M) {
  if (!smartGuides || !(sgHasGuideX || sgHasGuideY)) return;
  gfx::Paint paint(0xFFFF3AC9);
  paint.setStroke(true);
  paint.setStrokeWidth(backingScale());
  const VXMCamera& cam = camera_;
  if (sgHasGuideX) canvas->drawLine(M.mapPoint({sgGuideX, cam.wy}), M.mapPoint({sgGuideX, cam.wy + cam.wh}), paint);
  if (sgHasGuideY) canvas->drawLine(M.mapPoint({cam.wx, sgGuideY}), M.mapPoint({cam.wx + cam.ww, sgGuideY}), paint);
}

void VXMSkiaView::drawPointSnap(gfx::Canvas* canvas, const gfx::Matrix& M) {
  if (!snapToPoint || !spHasHit) return;
  const double bs = backingScale();
  gfx::Paint paint(0xFFFF3AC9);
  paint.setStroke(true);
  paint.setStrokeWidth(1.5 * bs);
  const gfx::Point c = M.mapPoint(spHit);
  canvas->drawRect(gfx::Rect::LTRB(c.x - 4 * bs, c.y - 4 * bs, c.x + 4 * bs, c.y + 4 * bs), paint);
}
