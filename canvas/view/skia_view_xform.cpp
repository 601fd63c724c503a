// The transform tools with a pivot ("xscale", "xrotate", "xshear",
// "xreflect"): the pivot (placed, dragged, snapped or following the
// selection's centre), the drag step and the commits (scale and rotate go to
// the resize and rotate commits; shear "Transform", reflect "Reflect", their
// copies "Shear" and "Reflect"); with no object selected but anchors selected
// in anchor editing, the same tools transform those anchors with a live
// preview and one step "Scale points", "Rotate points", ... Also the measure
// tool's and the pivot's vertex snapping. The arithmetic is core/xform_tools.h
// and core/snapping.h.
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "canvas/core/ghost.h"
#include "canvas/core/resize.h"
#include "canvas/core/snapping.h"
#include "canvas/core/tool_ids.h"
#include "canvas/core/transform_text.h"
#include "canvas/core/xform_tools.h"
#include "canvas/view/skia_view.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"
#include "scene/geometry/path_segments.h"
#include "scene/render/renderer.h"

namespace {

svgscene::Mat3 xformMat3(const gfx::Matrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

svgscene::Point xformSp(gfx::Point p) { return {p.x, p.y}; }

// Checked before a commit so that an infinite or NaN entry, which a degenerate drag can give, does
// not end up in a transform attribute or in path data.
bool xformFiniteMatrix(const svgscene::Mat3& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

void xformLog(const char* text) { tolvendi::ALog.log_info(text); }

}  // namespace

bool VXMSkiaView::toolIsXform() const { return vxmToolIsXform(activeTool); }

// Anchors are transformed only on a master view, where the committed path needs no write-back.
// commitXformPoints relies on this and calls fireMasterCommit without asking again.
bool VXMSkiaView::xformPointsAvailable() const {
  return isSkiaMaster() && pathEdit && scene_ && peSelectedPointTotal() > 0;
}

// Control handles are skipped, so only the selected anchors count. Each path's grips are in its
// own coordinates and go through that path's abs, which lets anchors of several objects share one
// world box. The box stays empty outside path editing.
svgscene::Rect VXMSkiaView::peSelectedPointsWorldBBox() const {
  svgscene::Rect box;
  if (!pathEdit) return box;
  auto take = [&](const std::vector<PEGrip>& grips, const svgscene::Mat3& abs, const std::vector<int>& sel) {
    for (const PEGrip& g : grips)
      if (!g.ctrl && std::find(sel.begin(), sel.end(), g.seg) != sel.end()) box.add(abs.apply(g.pos));
  };
  take(peGrips, peAbs, peSelected);
  for (const PECompanion& c : peCo) take(c.grips, c.abs, c.selected);
  return box;
}

// A placed pivot wins over the centre of the selected objects' box, which wins over that of the
// selected anchors. A box from (10, 0) to (30, 40) gives (20, 20). On false, *out is left
// unwritten.
bool VXMSkiaView::currentXformPivotWorld(gfx::Point* out) const {
  if (xformPivotPlaced) {
    *out = xformPivotWorld;
    return true;
  }
  svgscene::Rect b;
  if (!selection_.empty())
    b = selectionWorldBBox();
  else if (xformPointsAvailable())
    b = peSelectedPointsWorldBBox();
  else
    return false;
  if (b.empty()) return false;
  *out = {(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
  return true;
}

// Both points are compared after the camera, so the grab radius stays the same on screen at every
// zoom: 9 points, or 18 pixels at a backing scale of 2.
bool VXMSkiaView::xformPivotHitAtWorld(gfx::Point w) const {
  gfx::Point p;
  if (!currentXformPivotWorld(&p)) return false;
  const gfx::Matrix M = cameraMatrix();
  const gfx::Point a = M.mapPoint(p), b = M.mapPoint(w);
  return std::hypot(a.x - b.x, a.y - b.y) <= 9 * backingScale();
}

// ---- Snapping -------------------------------------------------------------------

bool VXMSkiaView::measureSnapWorld(gfx::Point w, gfx::Point* snapped) const {
  if (!scene_) return false;
  // The vertices are gathered once per scene state; each event only measures.
  const uint64_t changes = sceneChangeCount();
  const std::vector<svgscene::Point>& verts =
      memos_.measureVerts_.get(scene_, changes, [this] { return vxm_measure_vertices(scene_->root()); });
  const svgscene::Mat3 C = xformMat3(cameraMatrix());
  // The tolerance is in camera pixels, matching the mapped point passed below, so zooming in makes
  // the snap finer in world units.
  double best = 8 * backingScale();
  svgscene::Point hit;
  if (!vxm_snap_nearest_vertex(verts, C, C.apply(xformSp(w)), &best, &hit)) return false;
  *snapped = {hit.x, hit.y};
  return true;
}

bool VXMSkiaView::pivotSnapWorld(gfx::Point w, gfx::Point* snapped) const {
  // In anchor editing the pivot can snap with no object selected; without either there is nothing
  // to snap to.
  if (!scene_ || (selection_.empty() && !pathEdit)) return false;
  const svgscene::Mat3 C = xformMat3(cameraMatrix());
  const svgscene::Point pd = C.apply(xformSp(w));
  double best = 8 * backingScale();
  svgscene::Point hit;
  bool found = false;
  if (!selection_.empty()) {
    const uint64_t changes = sceneChangeCount();
    const std::vector<svgscene::Point>& verts = memos_.pivotVerts_.get(
        scene_, changes, selection_, [this] { return vxm_pivot_vertices(scene_->root(), selection_); });
    found = vxm_snap_nearest_vertex(verts, C, pd, &best, &hit);
  } else {
    // These come from the live grips, which change with the edit and not only with the scene, so
    // they are gathered on each call and not kept in a memo. Anchors of the companion paths count
    // too, selected or not.
    std::vector<svgscene::Point> anchors;
    auto take = [&](const std::vector<PEGrip>& grips, const svgscene::Mat3& abs) {
      for (const PEGrip& g : grips)
        if (!g.ctrl) anchors.push_back(abs.apply(g.pos));
    };
    take(peGrips, peAbs);
    for (const PECompanion& c : peCo) take(c.grips, c.abs);
    found = vxm_snap_nearest_vertex(anchors, C, pd, &best, &hit);
  }
  // The box is the one measured at the press, so xformPress must set gestureBaseBox before it
  // calls this. A miss here leaves found as the vertices set it, and best and hit carry over from
  // that search.
  if (vxm_snap_box_points(gestureBaseBox, C, pd, &best, &hit)) found = true;
  if (!found) return false;
  *snapped = {hit.x, hit.y};
  return true;
}

// ---- The gesture ------------------------------------------------------------------

bool VXMSkiaView::xformPress(QMouseEvent* e, gfx::Point w) {
  // Selected objects take precedence: anchors are transformed only when no object is selected.
  const bool pts = selection_.empty() && xformPointsAvailable();
  if (selection_.empty() && !pts) return false;
  const bool alt = e->modifiers() & Qt::AltModifier;
  // Puts every kind's value back to its identity (scale 1, angles 0), so nothing of the last
  // gesture shows before the first real move.
  auto reset = [&] {
    xformTool = true;
    xformMoved = false;
    curSx = curSy = 1;
    curAngle = xformShear = xformReflect = 0;
    xformKind = vxm_xform_kind_for_tool(activeTool);
  };
  gfx::Point p;
  if (!alt && xformPivotHitAtWorld(w) && currentXformPivotWorld(&p)) {
    // A press on the pivot drags it.
    xformPts = false;
    // No original transforms are captured on this path: dragging the pivot changes no object, and
    // finishXformGesture commits nothing while xformPlacing is set.
    origTransforms.clear();
    gestureBaseBox = pts ? peSelectedPointsWorldBBox() : selectionWorldBBox();
    reset();
    // Grabbing a pivot that was following the selection's centre also makes it a placed one, so it
    // stops following from here on.
    xformPlacing = xformPivotPlaced = true;
    xformPivotWorld = p;
    xformPivotSnapped = false;
    xformPivotGrab = true;
    // Keeps the pivot from jumping to the pointer. With the pivot at (100, 50) and the press at
    // (103, 48) the offset is (-3, 2), so a drag to (110, 60) puts the pivot at (107, 62) before
    // snapping.
    xformPoints_.xformPivotGrabOff = {p.x - w.x, p.y - w.y};
    renderNow();
    return true;
  }
  xformPts = pts;
  origTransforms.clear();
  if (pts) {
    gestureBaseBox = peSelectedPointsWorldBBox();
    beginXformPoints();
  } else {
    captureOrigTransforms();
    gestureBaseBox = selectionWorldBBox();
  }
  reset();
  // Option at the press means placing the pivot; Option at the release of a transform drag means
  // copying. The two don't meet, as a placing gesture commits no transform.
  if (alt) {
    // Option places the pivot at the press (snapped); the drag moves it.
    gfx::Point snapped;
    xformPivotSnapped = pivotSnapWorld(w, &snapped);
    xformPlacing = xformPivotPlaced = true;
    xformPivotWorld = xformPivotSnapped ? snapped : w;
    renderNow();
  } else {
    xformPlacing = false;
    // The centre is used for this gesture without setting xformPivotPlaced, so the next gesture
    // takes the centre of its own box. With an empty box the previous pivot position stays.
    if (!xformPivotPlaced && !gestureBaseBox.empty())
      xformPivotWorld = {(gestureBaseBox.xmin + gestureBaseBox.xmax) / 2,
                         (gestureBaseBox.ymin + gestureBaseBox.ymax) / 2};
  }
  return true;
}

void VXMSkiaView::updateXformToWorld(gfx::Point w, Qt::KeyboardModifiers mods) {
  const bool shift = mods & Qt::ShiftModifier;
  if (xformPlacing) {
    gfx::Point q = w;
    if (xformPivotGrab) q = {w.x + xformPoints_.xformPivotGrabOff.x, w.y + xformPoints_.xformPivotGrabOff.y};
    gfx::Point snapped;
    // The snap is tried at the pivot's own position, grab offset included, and not at the pointer.
    xformPivotSnapped = pivotSnapWorld(q, &snapped);
    xformPivotWorld = xformPivotSnapped ? snapped : q;
    xformPivotPlaced = true;
    renderNow();
    return;
  }
  if (!xformMoved) {
    // A drag starts after 2 camera pixels: at a camera scale of 4 that is 0.5 world units. A scale
    // near zero falls back to 2 units instead of dividing by it. Once started, the gesture goes on
    // even if the pointer returns to the press.
    const double a = cameraMatrix().a;
    if (std::hypot(w.x - downWorld.x, w.y - downWorld.y) < (a > 1e-6 ? 2 / a : 2)) return;
    xformMoved = true;
  }
  const svgscene::Point P = xformSp(xformPivotWorld);
  // The step is measured from the press point to the pointer, not from the previous event, so the
  // values don't build up over the drag.
  const VXMXformStep step = vxm_xform_drag_step(xformKind, P, xformSp(downWorld), xformSp(w), shift, gestureBaseBox,
                                                {curSx, curSy, curAngle, xformShear, xformReflect});
  curSx = step.sx, curSy = step.sy;
  curAngle = step.angle;
  xformShear = step.shear;
  xformReflect = step.reflect;
  // commitResize and commitRotate take only the copy flag, so the pivot is left for them in these
  // members.
  if (xformKind == "scale") curAX = P.x, curAY = P.y;
  if (xformKind == "rotate") rotCx = P.x, rotCy = P.y;
  if (xformPts) {
    // Anchors are previewed by rewriting the path itself, so no ghost is drawn; objects stay as
    // they are until the release and show a ghost.
    gestureGhost = false;
    applyXformPointsPreview();
  } else {
    gestureGhost = true;
    renderNow();
  }
}

gfx::Matrix VXMSkiaView::reflectCoreMatrix() const {
  const svgscene::Mat3 m = vxm_reflect_core(xformReflect);
  return {m.a, m.b, m.c, m.d, m.e, m.f};
}

// Commits a transform about the pivot to the selection (its copies with
// Option) as one step, and logs the committed step.
void VXMSkiaView::commitPivotTransform(const svgscene::Mat3& m, bool copy, const char* copyLabel,
                                       const char* stepLabel, const char* what, double degrees) {
  const std::string text = vxmMatrixText(m);
  if (copy) {
    // The matrix goes in front of each copy's own transform. In an SVG transform list the leftmost
    // entry applies last, so the shear or reflection acts on the copy as already placed.
    commitCloneSelectionWithLabel(copyLabel, [&text](const svgscene::Node&, uint64_t, const std::string& current) {
      return vxmPrependTransform(text, current);
    });
    renderNow();
    return;
  }
  svgscene::Transaction tx = scene_->begin(stepLabel);
  const std::vector<uint64_t> targets = transformTargets(tx, m);
  // The text is put in front of the transform captured at the press. Nodes that have since left
  // the scene, or that transformTargets did not return, are passed over.
  for (const auto& [nid, t] : areaExpandedOrigTransforms())
    if (scene_->find(nid) && std::find(targets.begin(), targets.end(), nid) != targets.end())
      vxmCommitPrependedTransform(*scene_, tx, nid, text, t);
  tx.set_selection_after(selection_);
  scene_->commit(tx);
  documentEdited();
  char buf[200];
  std::snprintf(buf, sizeof buf, "[ZiveDudid] commit '%s' %s %.3f° (undo depth now %zu)",
                scene_->history().undo_label().c_str(), what, degrees, size_t(scene_->history().cursor()));
  xformLog(buf);
  if (isSkiaMaster()) fireMasterCommit();
  renderNow();
}

void VXMSkiaView::commitShear(bool copy) {
  gestureGhost = false;
  rollbackPreview();
  documentEdited();
  const svgscene::Mat3 m = vxm_about_point(svgscene::Mat3::skew_x(xformShear), xformSp(xformPivotWorld));
  // Written as a negated comparison so that a NaN shear is refused as well as one too small to
  // matter; neither adds an undo step.
  if (!scene_ || !(std::fabs(xformShear) >= 1e-9) || !xformFiniteMatrix(m)) {
    renderNow();
    return;
  }
  commitPivotTransform(m, copy, "Shear", "Transform", "shear", xformShear);
}

void VXMSkiaView::commitReflect(bool copy) {
  gestureGhost = false;
  rollbackPreview();
  documentEdited();
  const svgscene::Mat3 m = vxm_about_point(vxm_reflect_core(xformReflect), xformSp(xformPivotWorld));
  // There is no test for a zero angle as in commitShear: an axis at 0 still mirrors the selection,
  // while a shear of 0 changes nothing.
  if (!scene_ || !xformFiniteMatrix(m)) {
    renderNow();
    return;
  }
  commitPivotTransform(m, copy, "Reflect", "Reflect", "reflect axis", xformReflect);
}

// Option is read at the release, so it can be pressed or let go during the drag to choose between
// moving and copying. A placed pivot survives the gesture, as clearFlags leaves xformPivotPlaced
// alone.
void VXMSkiaView::finishXformGesture(QMouseEvent* e) {
  const bool copy = e->modifiers() & Qt::AltModifier;
  auto clearFlags = [&] {
    xformPivotGrab = xformPlacing = xformMoved = xformTool = xformPivotSnapped = gestureGhost = false;
  };
  if (!xformPlacing && xformMoved && xformPts) {
    commitXformPoints();
    clearFlags();
    renderNow();
    return;
  }
  if (!xformPlacing && xformMoved) {
    // The fractions, pivot and kind are copied before the commit, so the recorded step describes
    // the gesture as it was dragged whatever the commit changes.
    const svgscene::Point f = vxm_pivot_fractions(gestureBaseBox, xformSp(xformPivotWorld));
    const gfx::Point P = xformPivotWorld;
    const std::string kind = xformKind;
    if (kind == "scale") {
      commitResize(copy);
      // Factors are recorded in percent, 1.5 as 150. The factors are read after commitResize,
      // which must therefore leave them in place.
      if (onRecordGestureTransform && (std::fabs(curSx - 1) > 1e-9 || std::fabs(curSy - 1) > 1e-9))
        onRecordGestureTransform("scale", "", copy, curSx * 100, curSy * 100, 0, P.x, P.y, f.x, f.y);
    } else if (kind == "rotate") {
      commitRotate(copy);
      // Recorded with the sign turned, a curAngle of 30 as -30. The reflect axis below is turned
      // the same way, the shear is not.
      if (onRecordGestureTransform && std::fabs(curAngle) > 1e-9)
        onRecordGestureTransform("rotate", "", copy, 100, 100, -curAngle, P.x, P.y, f.x, f.y);
    } else if (kind == "reflect") {
      commitReflect(copy);
      if (onRecordGestureTransform)
        onRecordGestureTransform("reflect", "free", copy, 100, 100, -xformReflect, P.x, P.y, f.x, f.y);
    } else {
      commitShear(copy);
      if (onRecordGestureTransform && std::fabs(xformShear) > 1e-9)
        onRecordGestureTransform("shear", "horizontal", copy, 100, 100, xformShear, P.x, P.y, f.x, f.y);
    }
  }
  // Needed for a press on anchors that never moved or only placed the pivot: it drops the
  // snapshots taken at the press. It returns at once when objects were transformed.
  cancelXformPointsPreview();
  clearFlags();
  renderNow();
}

// ---- Point-set transforms -------------------------------------------------------

void VXMSkiaView::beginXformPoints() {
  // Each preview and the commit start from these snapshots and not from the last draft, so
  // rounding does not pile up during a drag.
  xformPoints_.xfPtsBase = vxm_xform_snapshot(peRaw);
  xformPoints_.xfPtsPlan = vxm_xform_points_plan(xformPoints_.xfPtsBase, peSelected);
  xformPoints_.xfPtsDraftPlanned = xformPoints_.xfPtsGripsPlanned = false;
  // A value meaning that this gesture has fed nothing yet, so the first preview feeds the whole
  // path.
  xformPoints_.xfPtsFed = ~uint64_t(0);
  xformPoints_.xfCoBase.clear();
  // One snapshot per companion, in the order of peCo: the two lists are paired by index until the
  // gesture ends.
  for (const PECompanion& c : peCo) xformPoints_.xfCoBase.push_back(vxm_xform_snapshot(c.raw));
}

bool VXMSkiaView::xformPointsRowsGesture() const {
  return xformPts && xformTool && xformMoved && !xformPlacing && previewTx_ && toolIsXform();
}

void VXMSkiaView::applyXformPointsPreview() {
  if (!scene_ || !pathEdit) return;
  const svgscene::Mat3 G = xformMat3(gestureGhostMatrixWorld());
  // The path the renderer was fed last, taken back to be written in place.
  peHoldFedPath();
  // Each event removes the previous preview and opens a new scratch transaction, so the scene
  // holds one preview at a time.
  rollbackPreview();
  previewTx_ = std::make_unique<svgscene::Transaction>(scene_->begin("xformpoints-preview", true));
  previewTransactionOpen = true;
  const bool drafted = !peSelected.empty() && !xformPoints_.xfPtsBase.empty();
  // The data this gesture fed last differs from the draft only in the
  // commands the plan writes: the renderer's path, its box and the outline
  // are written again there only.
  bool fedInPlace = false;
  if (drafted) {
    // The plan holds the selection at the press; another selection since goes the long way.
    if (xformPoints_.xfPtsPlan.selected == peSelected) {
      // Must be worked out before the draft flag is set below. Writing in place needs an earlier
      // planned draft and no other feed since this gesture's last one; otherwise the renderer's
      // path is not the one the plan continues from.
      fedInPlace = xformPoints_.xfPtsPlan.direct && xformPoints_.xfPtsDraftPlanned &&
                   xformPoints_.xfPtsFed == pathEdit_.peEdgeFeeds_;
      // The matrix takes local points to world, applies G, then goes back. With peAbs a scale of 2
      // and G a shift of 10, local 3 becomes 6, then 16, then 8: the anchor moves 5 local units.
      vxm_xform_points_apply(xformPoints_.xfPtsPlan, peInv * G * peAbs, xformPoints_.xfPtsDraftPlanned,
                             &xformPoints_.xfPtsDraft);
      xformPoints_.xfPtsDraftPlanned = true;
      peDraft = xformPoints_.xfPtsDraft;  // copied into the segments' own storage
      // The grips the draft's segments give, written again where they moved.
      VXMXformGripsWritten& wrote = xformPoints_.xfPtsGripsWritten;
      xformPoints_.xfPtsGripsPlanned =
          vxm_xform_points_grips(xformPoints_.xfPtsPlan, xformPoints_.xfPtsDraft, xformPoints_.xfPtsGripsPlanned,
                                 &xformPoints_.xfPtsGrips, &xformPoints_.xfPtsLines, &wrote);
      if (wrote.onlyTouched && peGrips.size() == xformPoints_.xfPtsGrips.size() &&
          peLines.size() == xformPoints_.xfPtsLines.size()) {
        // Only the touched segments' grips and lines were written: copied,
        // and noted for the frame's marks, made again there only.
        for (uint32_t k : wrote.grips) peGrips[k] = xformPoints_.xfPtsGrips[k];
        for (uint32_t k : wrote.lines) peLines[k] = xformPoints_.xfPtsLines[k];
        pathEdit_.peMarksKept_.noteWritten(wrote.grips, wrote.lines);
      } else {
        peGrips = xformPoints_.xfPtsGrips;
        peLines = xformPoints_.xfPtsLines;
        pathEdit_.noteGripsWrittenWhole();
      }
    } else {
      // Everything is computed from the snapshot again, and the planned flags are dropped so that
      // a later planned event doesn't build on a stale draft.
      peDraft = vxm_xform_selected_anchors(xformPoints_.xfPtsBase, peSelected, peInv * G * peAbs);
      xformPoints_.xfPtsDraftPlanned = xformPoints_.xfPtsGripsPlanned = false;
      rebuildPEGripsFrom(peDraft);
    }
    if (!peSpineGroup) previewTx_->set_attr(pathEditNode, "d", pathEdit_.draftD(peDraft));
  }
  for (size_t i = 0; i < peCo.size() && i < xformPoints_.xfCoBase.size(); ++i) {
    PECompanion& c = peCo[i];
    if (c.selected.empty() || xformPoints_.xfCoBase[i].empty()) continue;
    c.draft = vxm_xform_selected_anchors(xformPoints_.xfCoBase[i], c.selected, c.inv * G * c.abs);
    previewTx_->set_attr(c.nid, "d", vxm_raw_segments_to_d(c.draft));
    vxm_pe_build_grips(c.draft, &c.grips, &c.lines);
  }
  previewEdited(*previewTx_);
  if (drafted) {
    peFeedPreviewGeometry(fedInPlace ? &xformPoints_.xfPtsPlan.written : nullptr, xformPoints_.xfPtsDraftPlanned);
    // The feed count is noted after this feed, so the next event can tell from a changed count
    // that something else fed the renderer in between.
    xformPoints_.xfPtsFed = xformPoints_.xfPtsDraftPlanned ? pathEdit_.peEdgeFeeds_ : ~uint64_t(0);
  }
  renderNow();
}

void VXMSkiaView::cancelXformPointsPreview() {
  if (!xformPts) return;
  xformPts = false;
  xformPoints_.endGesture();
  rollbackPreview();
  if (pathEdit) {
    // peRaw still holds the path as last committed, since previews write only drafts; it restores
    // the draft and the grips.
    peDraft = peRaw;
    rebuildPEGripsFrom(peRaw);
    for (PECompanion& c : peCo) {
      c.draft = c.raw;
      vxm_pe_build_grips(c.raw, &c.grips, &c.lines);
    }
  }
  documentEdited();
  renderNow();
}

void VXMSkiaView::commitXformPoints() {
  if (!scene_ || !pathEdit) return cancelXformPointsPreview();
  const svgscene::Mat3 G = xformMat3(gestureGhostMatrixWorld());
  // The preview goes before the real transaction opens, so that undo returns to the committed path
  // and not to a previewed one.
  rollbackPreview();
  const char* label = xformKind == "scale"    ? "Scale points"
                      : xformKind == "rotate"  ? "Rotate points"
                      : xformKind == "reflect" ? "Reflect points"
                                               : "Shear points";
  svgscene::Transaction tx = scene_->begin(label);
  std::string edited;
  if (!peSelected.empty() && !xformPoints_.xfPtsBase.empty() && xformFiniteMatrix(G)) {
    edited = svgscene::normalize_path_d(
        vxm_raw_segments_to_d(vxm_xform_selected_anchors(xformPoints_.xfPtsBase, peSelected, peInv * G * peAbs)));
    // An empty edited text stands for an unchanged main path from here on, whether nothing was
    // selected or peSetEditedD refused the data.
    if (!edited.empty() && !peSetEditedD(edited, tx)) edited.clear();
  }
  std::vector<std::pair<size_t, std::string>> written;
  for (size_t i = 0; i < peCo.size() && i < xformPoints_.xfCoBase.size() && xformFiniteMatrix(G); ++i) {
    const PECompanion& c = peCo[i];
    if (c.selected.empty() || xformPoints_.xfCoBase[i].empty()) continue;
    std::string d = svgscene::normalize_path_d(
        vxm_raw_segments_to_d(vxm_xform_selected_anchors(xformPoints_.xfCoBase[i], c.selected, c.inv * G * c.abs)));
    if (d.empty()) continue;
    tx.set_attr(c.nid, "d", d);
    written.emplace_back(i, std::move(d));
  }
  xformPts = false;
  xformPoints_.endGesture();
  // With nothing to write the transaction is rolled back, so no empty undo step appears, and the
  // drafts and grips return to the committed paths.
  if ((edited.empty() && written.empty()) || tx.changes().empty()) {
    scene_->rollback(tx);
    peDraft = peRaw;
    rebuildPEGripsFrom(peRaw);
    for (PECompanion& c : peCo) c.draft = c.raw, vxm_pe_build_grips(c.raw, &c.grips, &c.lines);
    documentEdited();
    renderNow();
    return;
  }
  tx.set_selection_after(selection_);
  scene_->commit(tx);
  if (!edited.empty()) {
    // Parsed from the committed text instead of kept from the draft, so the next edit starts from
    // the normalized data the scene now holds.
    peRaw = vxm_raw_segments_from_d(edited);
    if (renderer_) renderer_->invalidate(peSpineGroup ? peSpineGroup : pathEditNode);
  }
  peDraft = peRaw;
  rebuildPEGripsFrom(peRaw);
  // Companions are updated only after the commit, and only those whose data was written, found by
  // the index stored with it.
  for (const auto& [i, d] : written) {
    PECompanion& c = peCo[i];
    c.raw = vxm_raw_segments_from_d(d);
    c.draft = c.raw;
    vxm_pe_build_grips(c.raw, &c.grips, &c.lines);
    if (renderer_) renderer_->invalidate(c.nid);
  }
  documentEdited();
  char buf[200];
  std::snprintf(buf, sizeof buf, "[ZiveDudid][pathedit] commit '%s' %zu point(s) over %zu object(s) (undo depth now %zu)",
                label, peSelectedPointTotal(), peCo.size() + 1, size_t(scene_->history().cursor()));
  xformLog(buf);
  fireMasterCommit();
  renderNow();
}
