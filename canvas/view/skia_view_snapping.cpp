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

// A scale at or below 1e-6, negative or NaN counts as 1, so the tolerance divisions in both apply
// methods never divide by zero.
double snapScale(double a) { return a > 1e-6 ? a : 1; }

}  // namespace

void VXMSkiaView::setSmartGuides(bool on) {
  smartGuides = on;
  // Dropping the hits keeps an old guide line from reappearing when the option is turned on again
  // before the next snap.
  if (!on) snap_.sgHasGuideX = snap_.sgHasGuideY = false;
  setNeedsRender();
}

void VXMSkiaView::setSnapToPoint(bool on) {
  snapToPoint = on;
  if (!on) snap_.spHasHit = false;
  setNeedsRender();
}

void VXMSkiaView::setSnapConfigEnabled(bool enabled, double step, double origin) {
  // A NaN or infinite step or origin turns the grid off and leaves the stored step and origin as
  // they were.
  if (!std::isfinite(step) || !std::isfinite(origin)) {
    snapGridEnabled = false;
    return;
  }
  snapGridEnabled = enabled;
  snapGridStep = step;
  snapGridOrigin = origin;
}

void VXMSkiaView::sgPrepare() {
  // Set before the early return below, so a drag with guides off still counts as prepared;
  // sgApplySnap then finds both lists empty and leaves the drag alone.
  snap_.sgPrepared = true;
  snap_.sgXs.clear();
  snap_.sgYs.clear();
  snap_.sgHasGuideX = snap_.sgHasGuideY = false;
  snap_.sgXIndex = {};
  snap_.sgYIndex = {};
  if (!smartGuides || !scene_) return;
  const VXMCamera& cam = camera_;
  if (cam.ww > 0 && cam.wh > 0)
    vxm_sg_add_box({cam.wx, cam.wy, cam.wx + cam.ww, cam.wy + cam.wh}, snap_.sgXs, snap_.sgYs);
  if (auto* model = dynamic_cast<VXMSkiaModel*>(activeModel())) {
    const std::unordered_set<uint64_t> selected(selection_.begin(), selection_.end());
    for (uint64_t nid : model->masterNodeIdsForNids(model->masterSelectAllNids(std::nullopt))) {
      // The selection is left out because its own starting edges would otherwise pull it back to
      // where the drag began.
      if (!nid || selected.count(nid)) continue;
      svgscene::Rect box = geometryWorldBox(nid);
      // Elements without a geometry box get a second try through their text bounds.
      if (box.empty()) textWorldBBoxFor(nid, &box);
      vxm_sg_add_box(box, snap_.sgXs, snap_.sgYs);
    }
  }
  const svgscene::Node* layer = display_.guidesHidden_ ? nullptr : svgscene::find_guides_layer(*scene_);
  if (layer && layer->attr("display") != "none") {
    const svgscene::Mat3 lw = svgscene::world_transform(*scene_, layer->nid);
    for (const svgscene::Node& g : layer->children) {
      if (!g.is_element() || g.attr("data-vxm-guide").empty()) continue;
      const svgscene::Point a = lw.apply(g.attr_num("x1", 0), g.attr_num("y1", 0));
      const svgscene::Point b = lw.apply(g.attr_num("x2", 0), g.attr_num("y2", 0));
      // A guide running more vertically than horizontally gives an x line, any other a y line.
      // From (100, 0) to (100, 500) the rise of 500 beats the run of 0, so x = 100 is added. Only
      // the first end supplies the position.
      if (std::fabs(b.y - a.y) > std::fabs(b.x - a.x))
        snap_.sgXs.push_back(a.x);
      else
        snap_.sgYs.push_back(a.y);
    }
  }
  // Sorted once per drag for the per-event lookups.
  snap_.sgXIndex = vxm_sg_index(snap_.sgXs);
  // Both indexes are built after the last push, because sgApplySnap hands each one over together
  // with its list and the two must agree.
  snap_.sgYIndex = vxm_sg_index(snap_.sgYs);
}

// The drag offset goes in through d and comes back pulled onto a line where one is near enough; x
// and y are hit independently, so one guide, both or neither may show.
void VXMSkiaView::sgApplySnap() {
  snap_.sgHasGuideX = snap_.sgHasGuideY = false;
  if (!snap_.sgPrepared || (snap_.sgXs.empty() && snap_.sgYs.empty())) return;
  // The selection's box stays put while it is dragged: kept once per drag.
  const svgscene::Rect box = moveDragBoxes().box;
  if (box.empty()) return;
  svgscene::Point d = snapPt(ghostDelta);
  // Dividing by the camera scale keeps the pull equally strong on screen at every zoom: a
  // tolerance of 8 is 4 world units at scale 2 and 16 at scale 0.5.
  const VXMSmartGuideHit hit = vxm_sg_apply_indexed(box, snap_.sgXs, snap_.sgXIndex, snap_.sgYs, snap_.sgYIndex,
                                                    snap_.sgTol / snapScale(cameraMatrix().a), d);
  ghostDelta = {d.x, d.y};
  snap_.sgHasGuideX = hit.hasX, snap_.sgGuideX = hit.x;
  snap_.sgHasGuideY = hit.hasY, snap_.sgGuideY = hit.y;
}

void VXMSkiaView::spPrepare() {
  snap_.spPrepared = true;
  snap_.spCand.clear();
  snap_.spSelPts.clear();
  snap_.spCandPts.clear();
  snap_.spSelWorldPts.clear();
  snap_.spIndex = {};
  snap_.spHasHit = false;
  if (!snapToPoint || !scene_) return;
  std::vector<svgscene::Point> cand, own;
  vxm_sp_collect(scene_->root(), selection_, cand, own);
  // Without candidates the selection's points stay empty too, which makes spApplySnap return at
  // once.
  if (cand.empty()) return;
  for (const svgscene::Point& p : cand) snap_.spCand.push_back({p.x, p.y});
  // The press point comes first, so there is something to snap with even when the box is empty.
  snap_.spSelPts.push_back(downWorld);
  const svgscene::Rect box = moveDragBoxes().box;
  // Nine points of the box: corners, edge middles and centre. A box from (0, 0) to (10, 20) gives
  // x of 0, 5, 10 paired with y of 0, 10, 20.
  if (!box.empty())
    for (double x : {box.xmin, (box.xmin + box.xmax) / 2, box.xmax})
      for (double y : {box.ymin, (box.ymin + box.ymax) / 2, box.ymax}) snap_.spSelPts.push_back({x, y});
  for (const svgscene::Point& p : own) {
    // The cap bounds the work done on every drag event. The press point and the nine box points
    // count towards it, so the element's own points fill only what is left, in the order they were
    // collected.
    if (snap_.spSelPts.size() >= kVXMSnapMaxSelectionPoints) break;
    snap_.spSelPts.push_back({p.x, p.y});
  }
  // The points in the core's type and the candidates sorted, once per drag.
  snap_.spCandPts = snapPts(snap_.spCand);
  snap_.spSelWorldPts = snapPts(snap_.spSelPts);
  // Built from the converted list, so any change to the candidates has to rebuild spCandPts first
  // and then this index.
  snap_.spIndex = vxm_sp_index(snap_.spCandPts);
}

// Starts from ghostDelta as it stands, including any adjustment already made to it. The hit is
// cleared first, so a miss leaves the offset unchanged and removes the marker.
void VXMSkiaView::spApplySnap() {
  snap_.spHasHit = false;
  if (!snapToPoint || !snap_.spPrepared || snap_.spSelPts.empty() || snap_.spCand.empty()) return;
  // The tolerance grows with the backing scale and shrinks with zoom: 6 at backing scale 2 and
  // camera scale 4 is 3 world units.
  const double tol = snap_.spTol * backingScale() / snapScale(cameraMatrix().a);
  svgscene::Point d = snapPt(ghostDelta), hit;
  if (!vxm_sp_apply_indexed(snap_.spSelWorldPts, snap_.spCandPts, snap_.spIndex, tol, d, &hit)) return;
  ghostDelta = {d.x, d.y};
  snap_.spHasHit = true;
  snap_.spHit = {hit.x, hit.y};
}

// With the prepared flags down, both apply methods do nothing until the prepare methods have run
// again for the next drag.
void VXMSkiaView::clearMoveSnapping() {
  snap_.sgPrepared = snap_.spPrepared = snap_.spHasHit = snap_.sgHasGuideX = snap_.sgHasGuideY = false;
  snap_.sgXs.clear();
  snap_.sgYs.clear();
  snap_.spCand.clear();
  snap_.spSelPts.clear();
  snap_.spCandPts.clear();
  snap_.spSelWorldPts.clear();
  snap_.sgXIndex = snap_.sgYIndex = {};
  snap_.spIndex = {};
}

void VXMSkiaView::drawSmartGuides(gfx::Canvas* canvas, const gfx::Matrix& M) {
  if (!smartGuides || !(snap_.sgHasGuideX || snap_.sgHasGuideY)) return;
  gfx::Paint paint(0xFFFF3AC9);
  paint.setStroke(true);
  paint.setStrokeWidth(backingScale());
  const VXMCamera& cam = camera_;
  // The line spans the camera's view rectangle. M maps the end points rather than being set on the
  // canvas, so its zoom does not thicken the stroke.
  if (snap_.sgHasGuideX)
    canvas->drawLine(M.mapPoint({snap_.sgGuideX, cam.wy}), M.mapPoint({snap_.sgGuideX, cam.wy + cam.wh}), paint);
  if (snap_.sgHasGuideY)
    canvas->drawLine(M.mapPoint({cam.wx, snap_.sgGuideY}), M.mapPoint({cam.wx + cam.ww, snap_.sgGuideY}), paint);
}

void VXMSkiaView::drawPointSnap(gfx::Canvas* canvas, const gfx::Matrix& M) {
  if (!snapToPoint || !snap_.spHasHit) return;
  const double bs = backingScale();
  gfx::Paint paint(0xFFFF3AC9);
  paint.setStroke(true);
  paint.setStrokeWidth(1.5 * bs);
  const gfx::Point c = M.mapPoint(snap_.spHit);
  // A square centred on the hit whose size ignores zoom: at backing scale 2 it is 16 pixels wide.
  canvas->drawRect(gfx::Rect::LTRB(c.x - 4 * bs, c.y - 4 * bs, c.x + 4 * bs, c.y + 4 * bs), paint);
}
