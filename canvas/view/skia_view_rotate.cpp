// A rotate ring's drag turns the selection about its box's centre: the drag
// shows the outline ghost, the release writes one rotate(...) before each
// object's transform (the step "transform"; copies "Rotate"), a text on a
// path turned with its paths taking the turn as the Transform commands
// give it. Geometry is never rewritten.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "canvas/core/rotate.h"
#include "canvas/core/transform_text.h"
#include "canvas/view/skia_view.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/transform.h"

void VXMSkiaView::updateRotateToWorld(double x, double y, bool shift) {
  const svgscene::Rect& b = gestureBaseBox;
  if (b.empty()) return;
  curAngle = vxmRotateAngle(b, rotateDir, {x, y}, shift);
  rotCx = (b.xmin + b.xmax) / 2;
  rotCy = (b.ymin + b.ymax) / 2;
  gestureGhost = true;
  renderNow();
}

void VXMSkiaView::commitRotate(bool copy) {
  gestureGhost = false;
  rollbackPreview();
  documentEdited();
  if (!scene_ || !(std::fabs(curAngle) >= 1e-9) || !std::isfinite(rotCx) || !std::isfinite(rotCy)) {
    renderNow();
    return;
  }
  const double cx = rotCx, cy = rotCy;
  if (copy) {
    const std::string r = vxmRotateText(curAngle, cx, cy);
    commitCloneSelectionWithLabel("Rotate", [&r](const svgscene::Node&, uint64_t, const std::string& current) {
      return vxmPrependTransform(r, current);
    });
    renderNow();
    return;
  }
  svgscene::Transaction tx = scene_->begin("transform");
  const std::vector<uint64_t> turned =
      transformTargets(tx, svgscene::parse_transform(vxmRotateText(curAngle, cx, cy)));
  for (const auto& [nid, t] : areaExpandedOrigTransforms())
    if (scene_->find(nid) && std::find(turned.begin(), turned.end(), nid) != turned.end())
      vxmCommitPrependedTransform(*scene_, tx, nid, vxmRotateText(curAngle, cx, cy), t);
  tx.set_selection_after(selection_);
  scene_->commit(tx);
  documentEdited();
  char buf[200];
  std::snprintf(buf, sizeof buf, "[ZiveDudid] commit '%s' rotate %.3f° (undo depth now %zu)",
                scene_->history().undo_label().c_str(), curAngle, size_t(scene_->history().cursor()));
  tolvendi::ALog.log_info(buf);
  if (isSkiaMaster()) {
    fireMasterCommit();
  } else {
    std::vector<std::string> nids;
    for (const auto& [nid, t] : origTransforms)
      if (const svgscene::Node* n = scene_->find(nid); n && !n->attr("data-vxm-nid").empty())
        nids.push_back(n->attr("data-vxm-nid"));
    if (onNativeRotate && !nids.empty()) {
      std::snprintf(buf, sizeof buf, "[ZiveDudid][write-back] rotate -> JS: %zu nid(s) angle=%.3f", nids.size(),
                    curAngle);
      tolvendi::ALog.log_info(buf);
      onNativeRotate(nids, curAngle);
    }
  }
  renderNow();
}

void VXMSkiaView::finishRotate() {
  commitRotate(false);
  if (onRecordGestureTransform && std::fabs(curAngle) > 1e-9)
    onRecordGestureTransform("rotate", "", false, 100, 100, -curAngle, rotCx, rotCy, 0.5, 0.5);
  rotating = false;
  renderNow();
}

bool VXMSkiaView::selectionIsRotated() const {
  if (!scene_) return false;
  // Each event of a resize asks: a thousand world transforms are a fifth of
  // such an event's time, so the answer is kept while nothing changes (and
  // not while a preview holds the selection's transforms).
  RotatedMemo& memo = memos_.rotatedMemo_;
  const uint64_t changes = sceneChangeCount();
  if (!previewTx_ && memo.valid && memo.scene == scene_ && memo.changes == changes && memo.selection == selection_)
    return memo.rotated;
  bool rotated = false;
  for (uint64_t nid : selection_) {
    const svgscene::Mat3 m = svgscene::world_transform(*scene_, nid);
    if (std::fabs(m.b) > 1e-9 || std::fabs(m.c) > 1e-9) {
      rotated = true;
      break;
    }
  }
  if (previewTx_) return rotated;
  memo.selection = selection_;
  memo.scene = scene_;
  memo.changes = changes;
  memo.rotated = rotated;
  memo.valid = true;
  return rotated;
}
