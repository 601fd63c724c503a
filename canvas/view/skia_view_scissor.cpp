// The scissor tool on drawings: the path (or shape) nearest the pointer
// within 10 points is outlined with its anchors and the cut point while the
// pointer moves; a click cuts it there as one step "Cut path" and the tool
// locks onto the pieces until a click away from them or Escape. The pick is
// core/scissor_pick.h over candidates gathered once per scene state.
#include <algorithm>
#include <cmath>

#include "canvas/core/chrome.h"
#include "canvas/core/ghost.h"
#include "canvas/core/path_edit.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_cut.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/path_segments.h"
#include "scene/render/renderer.h"

namespace {

gfx::Paint scissorStroke(double width, bool antiAlias) {
  gfx::Paint p(kVXMChromeAccent);
  p.setStroke(true);
  p.setStrokeWidth(width);
  p.setAntiAlias(antiAlias);
  return p;
}

svgscene::Mat3 scissorMat3(const gfx::Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

}  // namespace

// World-to-screen scale in points: the camera's horizontal scale counts device pixels, so the
// backing scale is divided out. A camera scale of 4 on a backing scale of 2 gives 2. A zero,
// negative, tiny or NaN result fails the comparison and becomes 1, so the cut never gets an
// unusable zoom.
double VXMSkiaView::scissorZoom() const {
  const double z = cameraMatrix().a / std::max(backingScale(), 1e-6);
  return z > 1e-6 ? z : 1;
}

// Gathered again when the scene or its change count differs, so pointer moves over an unedited
// drawing reuse the same list. Without a scene the list is empty.
const std::vector<VXMScissorCandidate>& VXMSkiaView::scissorCandidates() const {
  const uint64_t changes = sceneChangeCount();
  return memos_.scissorCands_.get(scene_, changes, [this] {
    return scene_ ? vxm_scissor_candidates(scene_->root(), false) : std::vector<VXMScissorCandidate>{};
  });
}

// The four outputs are written only when the pick succeeds; on false the caller's values stay as
// they were.
bool VXMSkiaView::scissorPickAt(gfx::Point w, uint64_t* node, int* idx, double* t, gfx::Point* cut,
                                bool spine) const {
  if (!scene_) return false;
  // Locked pieces that have left the scene, for example after an undo, are skipped in a local
  // copy, as this method is const. scissorLockActive prunes the member itself.
  std::vector<uint64_t> lock;
  for (uint64_t nid : scissorLockNodes)
    if (scene_->find(nid)) lock.push_back(nid);
  const svgscene::Mat3 C = scissorMat3(cameraMatrix());
  // The tolerance is in device pixels, the space the camera matrix maps to: 10 points are 20
  // pixels at a backing scale of 2.
  const double tol = 10 * backingScale();
  // The spine form (lines too) is asked for rarely: gathered for that call.
  const VXMScissorPick p =
      spine ? vxm_scissor_pick(vxm_scissor_candidates(scene_->root(), true), {w.x, w.y}, C, tol, lock)
            : vxm_scissor_pick(scissorCandidates(), {w.x, w.y}, C, tol, lock);
  if (!p.found) return false;
  *node = p.nid;
  *idx = p.segment;
  *t = p.t;
  *cut = {p.world.x, p.world.y};
  return true;
}

// Asking also prunes: pieces no longer in the scene are erased first, so a lock whose pieces are
// all gone reads as released.
bool VXMSkiaView::scissorLockActive() {
  if (!scene_) return false;
  scissorLockNodes.erase(std::remove_if(scissorLockNodes.begin(), scissorLockNodes.end(),
                                        [&](uint64_t nid) { return !scene_->find(nid); }),
                         scissorLockNodes.end());
  return !scissorLockNodes.empty();
}

void VXMSkiaView::clearScissorHover() {
  const bool shown = scissorHoverValid;
  scissorHoverValid = false;
  scissorHoverNode = 0;
  // The flag means this tool set the cross cursor. Without it, clearing an absent hover would put
  // the arrow over a cursor something else had chosen.
  if (scissorCursorSet) {
    scissorCursorSet = false;
    setCursor(Qt::ArrowCursor);
  }
  if (shown) setNeedsRender();
}

void VXMSkiaView::clearScissorLock() { scissorLockNodes.clear(); }

// A hit updates the hover fields but asks for no repaint, so the caller must do that, as
// updateScissorHover and beginScissorAt do.
void VXMSkiaView::refreshScissorHoverAt(gfx::Point w) {
  uint64_t node = 0;
  int idx = 0;
  double t = 0;
  gfx::Point cut;
  if (!scissorPickAt(w, &node, &idx, &t, &cut)) return clearScissorHover();
  scissorHoverValid = true;
  scissorHoverNode = node;
  scissorHitIdx = idx;
  scissorHitT = t;
  scissorCutWorld = cut;
  if (!scissorCursorSet) {
    scissorCursorSet = true;
    setCursor(Qt::CrossCursor);
  }
}

void VXMSkiaView::updateScissorHover(gfx::Point w) {
  refreshScissorHoverAt(w);
  setNeedsRender();
}

// True means the press is consumed, even if it cut nothing. False comes back when the scissor is
// not the tool, the view is not master or there is no scene.
bool VXMSkiaView::beginScissorAt(gfx::Point w) {
  if (!toolIsScissor() || !isSkiaMaster() || !scene_) return false;
  uint64_t node = 0;
  int idx = 0;
  double t = 0;
  gfx::Point cut;
  if (scissorPickAt(w, &node, &idx, &t, &cut)) {
    // The hover names a node and a segment of the path as it was before the cut, so it is dropped
    // before the geometry changes.
    clearScissorHover();
    svgscene::IdAllocator ids(*scene_);
    // The clamp stops a negative index from wrapping when made unsigned: -1 would become
    // 4294967295.
    const svgscene::CutPathResult r = svgscene::cut_path_at(*scene_, node, uint32_t(std::max(idx, 0)),
                                                            [&ids] { return ids.next(); }, t, scissorZoom());
    if (r.applied) {
      // The cut leaves its own selection in the scene; the view's copy has to follow before
      // listeners are told.
      setToolSelection(scene_->selection());
      if (renderer_) {
        renderer_->invalidate(node);
        for (uint64_t nid : r.nids) renderer_->invalidate(nid);
      }
      if (auto* model = dynamic_cast<VXMSkiaModel*>(masterModel_.get())) model->masterSeedUnmarkedNids();
      documentEdited();
      fireMasterCommit();
      emitSelectionChanged();
      // A closed path opened at the cut, or the second piece first among the
      // pieces: the tool stays on the pieces; otherwise it lets go.
      if (r.second_nid == 0 || (!r.nids.empty() && r.nids.front() == r.second_nid))
        scissorLockNodes = r.nids;
      else
        scissorLockNodes.clear();
    }
    // Picks again on the geometry as it is now and under the new lock, so the hover is right
    // without waiting for a pointer move.
    refreshScissorHoverAt(w);
    renderNow();
    return true;
  }
  // A click that reaches no piece only releases the lock. The second pick may then find a path
  // that the lock had kept out, which is shown as hover and not cut.
  if (scissorLockActive()) {
    clearScissorLock();
    refreshScissorHoverAt(w);
    setNeedsRender();
  }
  return true;
}

void VXMSkiaView::drawScissorHover(gfx::Canvas* canvas) {
  if (!toolIsScissor() || !isSkiaMaster() || !scissorHoverValid || !scene_) return;
  const svgscene::Node* n = scene_->find(scissorHoverNode);
  if (!n) return;
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  // Points go from the node's own space to world by W, then to device pixels by M. Sizes are in
  // points, hence the backing scale on each of them.
  const svgscene::Mat3 W = svgscene::world_transform(*scene_, n->nid);
  gfx::Path outline;
  for (const std::vector<svgscene::Point>& poly :
       svgscene::flatten_path(svgscene::node_path(*n), vxm_ghost_tolerance(M.a))) {
    for (size_t i = 0; i < poly.size(); ++i) {
      const svgscene::Point p = W.apply(poly[i]);
      const gfx::Point d = M.mapPoint({p.x, p.y});
      if (i == 0)
        outline.moveTo(d);
      else
        outline.lineTo(d);
    }
  }
  canvas->drawPath(outline, scissorStroke(1.5 * bs, true));
  const gfx::Paint white(0xFFFFFFFF);
  // Shapes without path data get the outline and the cut mark but no anchors.
  if (n->has_attr("d")) {
    const std::vector<RawSeg> segs = vxm_raw_segments_from_d(svgscene::normalize_path_d(n->attr("d")));
    const std::vector<VXMSegGeom> geom = vxm_raw_seg_geometry(segs);
    const gfx::Paint rim = scissorStroke(bs, false);
    for (size_t i = 0; i < segs.size(); ++i) {
      // A close command ends on its subpath's start, where the move command has already drawn an
      // anchor.
      if (segs[i].cmd == 'Z' || segs[i].cmd == 'z') continue;
      const svgscene::Point p = W.apply(geom[i].end);
      const gfx::Point d = M.mapPoint({p.x, p.y});
      const gfx::Rect r = gfx::Rect::XYWH(d.x - 2 * bs, d.y - 2 * bs, 4 * bs, 4 * bs);
      canvas->drawRect(r, white);
      canvas->drawRect(r, rim);
    }
  }
  // The cut point is already in world space, so only the camera applies. Drawn last and larger, 6
  // points against 4, it stays visible on top of an anchor.
  const gfx::Point c = M.mapPoint(scissorCutWorld);
  const gfx::Rect r = gfx::Rect::XYWH(c.x - 3 * bs, c.y - 3 * bs, 6 * bs, 6 * bs);
  canvas->drawRect(r, white);
  canvas->drawRect(r, scissorStroke(1.5 * bs, true));
}
