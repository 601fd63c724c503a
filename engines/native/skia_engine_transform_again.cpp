// Transform Again and Transform Again with copy: replay the last move or
// transform (last_transform) on the current selection.
#include <algorithm>
#include <cmath>

#include "engines/native/skia_engine_road.h"

namespace {

std::string label_for_kind(const std::string& kind) {
  if (kind == "rotate") return "Rotate";
  if (kind == "scale") return "Scale";
  if (kind == "reflect") return "Reflect";
  if (kind == "shear") return "Shear";
  return "Transform";
}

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

}  // namespace

VXMSkiaEngine::VXMLastTransform VXMSkiaEngine::VXMLastTransform::move(double dx, double dy, bool duplicate) {
  VXMLastTransform t;
  t.kind = duplicate ? "duplicate_move" : "move";
  t.dx = dx;
  t.dy = dy;
  return t;
}

void VXMSkiaEngine::js_transform_again_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) { replayLastTransform(false, std::move(done)); });
}

void VXMSkiaEngine::js_transform_again_copy_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) { replayLastTransform(true, std::move(done)); });
}

void VXMSkiaEngine::replayLastTransform(bool withCopy, VXMDone done) {
  if (!last_transform) return webEval("main.js_transform_again()", std::move(done));
  if (!ensureMaster()) return vxm_complete(done);
  const VXMStrings selection = selectionNids();
  if (selection.empty()) return vxm_complete(done);
  const VXMLastTransform record = *last_transform;
  // Numbers that are not finite never reach the drawing.
  if (!finite_record(record)) return vxm_complete(done);

  VXMStrings result;
  bool copy = false;
  if (record.kind == "move" || record.kind == "duplicate_move") {
    copy = withCopy || record.kind == "duplicate_move";
    result = model().masterMoveSelection(selection, record.dx, record.dy, copy, copy ? "Duplicate" : "Move");
  } else {
    copy = withCopy || record.copy;
    const std::string label = label_for_kind(record.kind);
    if (!record.hasPivot) {
      result = model().masterTransformCommit(selection, record.kind, record.sx, record.sy, record.angle, record.axis,
                                             record.anchor, copy, label);
    } else {
      double px = record.px, py = record.py;
      if (record.pivotNids.empty() || !same_set(record.pivotNids, selection)) {
        // The pivot at the recorded fractions of the new selection's box.
        std::optional<std::string> boxText = model().masterSelectionPageBox(selection);
        const VXMJSON box = boxText ? VXMJSON::parse(*boxText, nullptr, false) : VXMJSON();
        auto num = [&box](const char* key) -> std::optional<double> {
          if (!box.is_object() || !box.contains(key) || !box[key].is_number()) return std::nullopt;
          return box[key].get<double>();
        };
        const auto x = num("x"), y = num("y"), w = num("w"), h = num("h");
        if (!x || !y || !w || !h) return vxm_complete(done);
        px = *x + *w * record.pfx;
        py = *y + *h * record.pfy;
      }
      result = model().masterTransformCommit(selection, record.kind, record.sx, record.sy, record.angle,
                                             record.axis, record.anchor, px, py, true, copy, label);
    }
  }
  if (result.empty()) return vxm_complete(done);
  finishNativeEdit(result, [this, record, done = std::move(done)](VXMResult<void> r) {
    // The replay is the new last transform. A move keeps its offset, so the
    // next Transform Again moves again by the same amount.
    VXMLastTransform next;
    next.kind = record.kind;
    next.sx = record.sx;
    next.sy = record.sy;
    next.angle = record.angle;
    next.axis = record.axis;
    next.anchor = record.anchor;
    next.copy = record.copy;
    if (record.kind == "move" || record.kind == "duplicate_move") {
      next.dx = record.dx;
      next.dy = record.dy;
    }
    last_transform = next;
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}
