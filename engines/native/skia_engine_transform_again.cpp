// Transform Again and Transform Again with copy: replay the last move or
// transform (last_transform) on the current selection; the moves that record
// it, and the Move dialog's duplicate-move and live preview.
//
//   record                 Transform Again                    ... with copy
//   none                   nothing                            duplicate in place
//   "move"                 move, "Move"                       copy moved, "Duplicate"
//   "duplicate_move"       copy moved, "Duplicate"            copy moved, "Duplicate"
//   with a pivot           about the pivot, record's copy     about the pivot, on copies
//   otherwise              about the reference point          the same, on copies
//
// Each replay that changed something runs the after-commit step with what it
// produced and then replaces the record; a refusal, an empty selection or no
// drawing leave the record as it was. Records holding numbers that are not
// finite are never replayed.
#include <algorithm>
#include <cmath>

#include "engines/native/finite_values.h"
#include "engines/native/skia_engine_road.h"

namespace {

bool finite_record(const VXMSkiaEngine::VXMLastTransform& t) {
  for (double v : {t.sx, t.sy, t.angle, t.dx, t.dy, t.px, t.py, t.pfx, t.pfy})
    if (!std::isfinite(v)) return false;
  return true;
}

bool same_set(VXMStrings a, VXMStrings b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  a.erase(std::unique(a.begin(), a.end()), a.end());
  b.erase(std::unique(b.begin(), b.end()), b.end());
  return a == b;
}

// What a replay records: the replayed transform without distances, with the
// copy flag the replay used.
VXMSkiaEngine::VXMLastTransform replayRecord(const VXMSkiaEngine::VXMLastTransform& replayed, bool copy) {
  VXMSkiaEngine::VXMLastTransform next;
  next.kind = replayed.kind;
  next.sx = replayed.sx;
  next.sy = replayed.sy;
  next.angle = replayed.angle;
  next.axis = replayed.axis;
  next.anchor = replayed.anchor;
  next.copy = copy;
  return next;
}

VXMCompletion<bool> dropAnswer(VXMDone done) {
  return [done = std::move(done)](VXMResult<bool> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  };
}

}  // namespace

VXMSkiaEngine::VXMLastTransform VXMSkiaEngine::VXMLastTransform::move(double dx, double dy, bool duplicate) {
  VXMLastTransform t;
  t.kind = duplicate ? "duplicate_move" : "move";
  t.dx = dx;
  t.dy = dy;
  return t;
}

std::string VXMSkiaEngine::transformUndoLabel(const std::string& kind) {
  if (kind == "rotate") return "Rotate";
  if (kind == "scale") return "Scale";
  if (kind == "reflect") return "Reflect";
  if (kind == "shear") return "Shear";
  return "Transform";
}

void VXMSkiaEngine::js_transform_again_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) { replayLastTransform(false, std::move(done)); });
}

void VXMSkiaEngine::js_transform_again_copy_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) { replayLastTransform(true, std::move(done)); });
}

void VXMSkiaEngine::replayLastTransform(bool withCopy, VXMDone done) {
  if (!last_transform) {
    if (withCopy) return duplicateSelected(std::move(done));
    return vxm_complete(done);
  }
  const VXMLastTransform record = *last_transform;
  if (!finite_record(record)) return vxm_complete(done);
  if (record.kind == "move" || record.kind == "duplicate_move") {
    const bool copy = withCopy || record.kind == "duplicate_move";
    return moveSelectionRecording(copy, copy ? "Duplicate" : "Move", record.dx, record.dy, dropAnswer(std::move(done)));
  }
  const bool copy = withCopy || record.copy;
  if (record.hasPivot) return replayPivotTransform(record, copy, dropAnswer(std::move(done)));
  if (!ensureMaster()) return vxm_complete(done);
  const VXMStrings selection = selectionNids();
  if (selection.empty()) return vxm_complete(done);
  const VXMStrings result = model().masterTransformCommit(selection, record.kind, record.sx, record.sy, record.angle,
                                                          record.axis, record.anchor, copy,
                                                          transformUndoLabel(record.kind));
  if (result.empty()) return vxm_complete(done);
  finishNativeEdit(result, [this, next = replayRecord(record, copy), done = std::move(done)](VXMResult<void> r) {
    last_transform = next;
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}

void VXMSkiaEngine::moveSelectionRecording(bool copy, const std::string& label, double dx, double dy,
                                           VXMCompletion<bool> done) {
  if (!vxm_all_finite(dx, dy) || !ensureMaster()) return vxm_complete(done, false);
  const std::shared_ptr<const VXMStrings> selection = model().masterSelectionNidsShared();
  if (selection->empty()) return vxm_complete(done, false);
  const VXMStrings moved = model().masterMoveSelection(*selection, dx, dy, copy, label);
  if (moved.empty()) return vxm_complete(done, false);
  finishNativeEdit(moved, [this, copy, dx, dy, done = std::move(done)](VXMResult<void> r) {
    last_transform = VXMLastTransform::move(dx, dy, copy);
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, true);
  });
}

std::optional<std::array<double, 4>> VXMSkiaEngine::selectionPageBox(const VXMStrings& nids) {
  if (nids.empty()) return std::nullopt;
  const VXMOptJSON box = modelJSON(model().masterSelectionPageBox(nids));
  if (!box || !box->is_object()) return std::nullopt;
  std::array<double, 4> out{};
  const char* keys[] = {"x", "y", "w", "h"};
  for (size_t i = 0; i < 4; ++i) {
    auto it = box->find(keys[i]);
    if (it == box->end() || !it->is_number()) return std::nullopt;
    out[i] = it->get<double>();
  }
  return out;
}

void VXMSkiaEngine::replayPivotTransform(const VXMLastTransform& record, bool copy, VXMCompletion<bool> done) {
  if (!finite_record(record) || !ensureMaster()) return vxm_complete(done, false);
  const VXMStrings before = selectionNids();
  double px = record.px, py = record.py;
  if (record.pivotNids.empty() || !same_set(record.pivotNids, before)) {
    // The pivot at the recorded fractions of the new selection's box; the
    // stored pivot when the box cannot be read.
    if (const auto box = selectionPageBox(before)) {
      px = (*box)[0] + (*box)[2] * record.pfx;
      py = (*box)[1] + (*box)[3] * record.pfy;
    }
  }
  if (!vxm_all_finite(px, py)) return vxm_complete(done, false);
  const VXMStrings selection = selectionNids();
  if (selection.empty()) return vxm_complete(done, false);
  const VXMStrings result =
      model().masterTransformCommit(selection, record.kind, record.sx, record.sy, record.angle, record.axis,
                                    record.anchor, px, py, true, copy, transformUndoLabel(record.kind));
  if (result.empty()) return vxm_complete(done, false);
  VXMLastTransform next = replayRecord(record, copy);
  next.hasPivot = true;
  next.px = px;
  next.py = py;
  next.pfx = record.pfx;
  next.pfy = record.pfy;
  finishNativeEdit(result, [this, life = life(), next, done = std::move(done)](VXMResult<void> r) mutable {
    if (life.gone()) return vxm_complete(done, false);
    // The pivot belongs to the selection as the sync step left it.
    next.pivotNids = model().masterSelectionNids();
    last_transform = next;
    if (onXformPivotChanged) onXformPivotChanged(next.px, next.py);
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, true);
  });
}

// ---- the Move dialog -----------------------------------------------------------------------------

void VXMSkiaEngine::js_duplicate_selection_a(double dx, double dy, VXMDone done) {
  road(std::move(done), [this, dx, dy](VXMDone done) {
    moveSelectionRecording(true, "Duplicate", dx, dy, dropAnswer(std::move(done)));
  });
}

void VXMSkiaEngine::js_move_preview_a(double dx, double dy, VXMDone done) {
  road(std::move(done), [this, dx, dy](VXMDone done) {
    // No presence test and no rebuild: without a drawing the model ignores it.
    if (!vxm_all_finite(dx, dy)) return vxm_complete(done);
    if (pathEditSelectedCount && pathEditSelectedCount() > 0)
      model().masterTransformClearPreview();  // a move preview does not apply to selected points
    else
      model().masterMovePreview(model().masterSelectionNids(), dx, dy);
    if (onTransformPreviewRepaint) onTransformPreviewRepaint();
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_clear_preview_transform_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    model().masterTransformClearPreview();
    if (onTransformPreviewRepaint) onTransformPreviewRepaint();
    vxm_complete(done);
  });
}
