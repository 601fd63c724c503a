// Turning anchors between corners and smooth points on drawings: an
// Option-press on an anchor (pen or direct selection) pulls out two opposite
// handles of equal length when dragged, or makes the anchor a corner when
// only clicked; one step "Convert Anchor Point" either way, previews never in
// the history. The anchor tools act with one click on the path under the
// pointer: add an anchor, delete the nearest one, or make it a corner.
#include <cmath>

#include "canvas/core/path_edit.h"
#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"
#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/element_geometry.h"
#include "scene/render/renderer.h"

// Looks in order at the open path's own anchors, at its companion paths' anchors, and last at any
// path under the pointer, so an anchor being edited wins over one that merely lies below it. node
// and seg are written only when the result is true. Nothing is opened or selected here, so the
// shorter overload can ask the question without side effects.
bool VXMSkiaView::penConvertTargetAtView(VXMViewPoint v, gfx::Point w, uint64_t* node, int* seg) const {
  if (!masterModel_ || !scene_) return false;
  if (pathEdit) {
    int s = -1, num = 0;
    bool ctrl = false;
    if (peGripHitAtView(v, &s, &ctrl, &num) && !ctrl) {
      *node = pathEditNode;
      *seg = s;
      return true;
    }
    uint64_t other = 0;
    if (peCompanionAnchorHitAtView(v, &other, &s)) {
      *node = other;
      *seg = s;
      return true;
    }
  }
  if (!hit_) return false;
  uint64_t picked = 0;
  int idx = 0;
  double t = 0;
  gfx::Point cut;
  if (!scissorPickAt(w, &picked, &idx, &t, &cut)) return false;
  const svgscene::Node* n = scene_->find(picked);
  if (!n || n->tag != svgscene::kTagPath) return false;
  std::vector<PEGrip> grips;
  std::vector<PELine> lines;
  // Grip positions come from the path's own d and are therefore local to it; abs carries them
  // through the parent transforms before they are compared with the pointer.
  vxm_pe_build_grips(vxm_raw_segments_from_d(n->attr("d")), &grips, &lines);
  const svgscene::Mat3 abs = svgscene::world_transform(*scene_, picked);
  const double bs = backingScale();
  // The reach is 12 view units measured in device pixels, so 24 pixels at a backing scale of 2.
  // best shrinks with each hit, which leaves the nearest anchor; on a tie the later grip wins.
  double best = 12 * bs;
  int found = -1;
  for (const PEGrip& g : grips) {
    if (g.ctrl) continue;
    const gfx::Point d = peDevice(abs, g.pos);
    const double dist = std::hypot(d.x - v.x * bs, d.y - v.y * bs);
    if (dist <= best) best = dist, found = g.seg;
  }
  if (found < 0) return false;
  *node = picked;
  *seg = found;
  return true;
}

bool VXMSkiaView::penConvertTargetAtView(VXMViewPoint v) const {
  uint64_t node = 0;
  int seg = -1;
  return penConvertTargetAtView(v, worldFromView(v), &node, &seg);
}

// Starts the gesture that updatePenConvertDragToWorld and finishPenConvertDrag carry on.
bool VXMSkiaView::penConvertAnchorPressAtView(VXMViewPoint v, gfx::Point w) {
  if (penActive) return false;
  uint64_t node = 0;
  int seg = -1;
  if (!penConvertTargetAtView(v, w, &node, &seg)) return false;
  // The anchor may belong to a path that is not the main one being edited. A companion is promoted
  // if possible; otherwise its node is entered afresh.
  if (!pathEdit || node != pathEditNode) {
    if (!pePromoteCompanionNode(node)) enterPathEditNode(node);
  }
  if (!pathEdit) return false;
  // A brush stroke's path opens its spine: the anchor is the spine's nearest.
  if (pathEditNode != node || peSpineGroup) seg = peNearestAnchorSeg(w);
  // An anchor was hit, so the press counts as handled even when no grip can be matched and no drag
  // begins.
  if (seg < 0 || seg >= int(peRaw.size())) return true;
  for (const PEGrip& g : peGrips) {
    if (g.ctrl || g.seg != seg) continue;
    penConvert = true;
    penConvertSeg = seg;
    penConvertMoved = false;
    penConvertAnchor = {g.pos.x, g.pos.y};
    penConvertHx = penConvertHy = 0;
    peSelected = {seg};
    for (PECompanion& c : peCo) c.selected.clear();
    // peRaw stays as it was at the press for the whole drag; only peDraft follows the pointer.
    peDraft = peRaw;
    renderNow();
    break;
  }
  return true;
}

void VXMSkiaView::updatePenConvertDragToWorld(gfx::Point w, bool shift) {
  if (!penConvert || !scene_) return;
  const svgscene::Point anchor = peAbs.apply({penConvertAnchor.x, penConvertAnchor.y});
  if (!penConvertMoved) {
    double z = 1, ox = 0, oy = 0;
    if (!rulerZoom(&z, &ox, &oy) || !(z > 0)) z = 1;
    const double dx = (w.x - anchor.x) * z, dy = (w.y - anchor.y) * z;
    // The pointer must travel 3 units after zoom before this is a drag. At zoom 2, one world unit
    // gives 4, below 9, and is ignored; two units give 16 and start it. Once started, it stays a
    // drag even if the pointer returns to the anchor.
    if (dx * dx + dy * dy < 9) return;
    penConvertMoved = true;
  }
  svgscene::Point p{w.x, w.y};
  // The constraint is applied in world space, before peInv, so that a rotated or skewed path does
  // not turn the constrained direction.
  if (shift) p = vxm_pe_constrain45(anchor, p);
  const svgscene::Point local = peInv.apply(p);
  penConvertHx = local.x - penConvertAnchor.x;
  penConvertHy = local.y - penConvertAnchor.y;
  if (!std::isfinite(penConvertHx) || !std::isfinite(penConvertHy)) return;
  // Each move is worked out from peRaw and not from the last draft, so handle changes never add
  // up. An empty result keeps the previous draft.
  const std::string result =
      svgscene::set_anchor_handles(vxm_raw_segments_to_d(peRaw), penConvertSeg, penConvertHx, penConvertHy);
  if (!result.empty()) peDraft = vxm_raw_segments_from_d(result);
  // The last preview has to be undone before the next transaction begins, or previews would pile
  // up on the scene.
  rollbackPreview();
  previewTx_ = std::make_unique<svgscene::Transaction>(scene_->begin("pathedit-preview", true));
  previewTransactionOpen = true;
  if (!peSpineGroup) previewTx_->set_attr(pathEditNode, "d", vxm_raw_segments_to_d(peDraft, &pathEdit_.peDraftText_));
  rebuildPEGripsFrom(peDraft);
  previewEdited(*previewTx_);
  renderNow();
}

void VXMSkiaView::finishPenConvertDrag() {
  if (!penConvert) return;
  // The preview comes off first, so the commit below is made against the unpreviewed path. The
  // drag values are copied before the fields are cleared.
  rollbackPreview();
  const int seg = penConvertSeg;
  const double hx = penConvertHx, hy = penConvertHy;
  const bool moved = penConvertMoved;
  penConvert = penConvertMoved = false;
  penConvertSeg = -1;
  penConvertHx = penConvertHy = 0;
  peDraft = peRaw;
  rebuildPEGripsFrom(peRaw);
  if (moved) {
    const std::string result = std::isfinite(hx) && std::isfinite(hy)
                                   ? svgscene::set_anchor_handles(vxm_raw_segments_to_d(peRaw), seg, hx, hy)
                                   : std::string();
    if (!result.empty()) commitMasterPathD(result, "Convert Anchor Point");
  } else {
    writeBackPathOpSegs({seg}, "corner", 0, 0);
  }
  documentEdited();
  renderNow();
}

void VXMSkiaView::anchorFlyoutClickAtWorld(gfx::Point w, const std::string& mode) {
  if (!masterModel_ || !scene_ || !hit_) return;
  uint64_t node = 0;
  int idx = 0;
  double t = 0;
  gfx::Point cut;
  if (!scissorPickAt(w, &node, &idx, &t, &cut)) return;
  if (!pathEdit || node != pathEditNode) enterPathEditNode(node);
  if (!pathEdit) return;
  if (mode == "addanchor") {
    addNodeAtWorld(w);
  } else {
    const int seg = peNearestAnchorSeg(w);
    if (seg < 0) return;
    peSelected = {seg};
    if (mode == "delanchor") {
      deletePathEditNodesBreakingClosed(false);
    } else {
      writeBackPathOpSegs({seg}, "corner", 0, 0);
      peSelected.clear();
    }
  }
  renderNow();
}
