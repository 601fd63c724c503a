// Arrangement and movement commands: paint order of the selection (one step
// at a time, to the front or back, by a number of steps, one element by its
// id), moving the selection, transforming each element separately, and the
// anchor points selected while a path is edited on the canvas.
//
//   operation                 no drawing / empty selection   model YES              model NO
//   move up/down/front/back   web twin                       finish with sel        web twin
//   reorder                   web's own reorder              finish with sel        web's own reorder
//   reorder element           false (bad arguments first)    finish, true           false
//   move selection            web's own move                 finish, last transform web's own move
//   transform each            false                          finish, true           false
//
// Numbers that are not finite count as the model's refusal.
#include <cmath>

#include "engines/native/skia_engine_road.h"

void VXMSkiaEngine::zOrder(const char* op, const char* twin, VXMDone done) {
  road(std::move(done), [this, op = std::string(op), twin = std::string(twin)](VXMDone done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !model().masterZOrder(selection, op)) return webEval(twin, std::move(done));
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::js_move_up_a(VXMDone done) { zOrder("up", "main.js_move_up()", std::move(done)); }
void VXMSkiaEngine::js_move_down_a(VXMDone done) { zOrder("down", "main.js_move_down()", std::move(done)); }
void VXMSkiaEngine::js_move_to_front_a(VXMDone done) { zOrder("top", "main.js_move_to_front()", std::move(done)); }
void VXMSkiaEngine::js_move_to_back_a(VXMDone done) { zOrder("bottom", "main.js_move_to_back()", std::move(done)); }

void VXMSkiaEngine::js_reorder_a(const std::string& direction, int64_t steps, VXMDone done) {
  road(std::move(done), [this, direction, steps](VXMDone done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    // Only "Up", exactly, goes toward the front.
    if (selection.empty() || !model().masterReorder(selection, direction == "Up", steps))
      return webOwn(std::move(done),
                    [&](VXMEditorJS& web, VXMDone d) { web.js_reorder_a(direction, steps, std::move(d)); });
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::js_reorder_element_a(const std::string& elementId, const std::string& direction, int64_t steps,
                                         VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this, elementId, direction, steps](VXMCompletion<bool> done) {
    // Checked before the drawing is looked at, so a bad request never rebuilds it.
    if (elementId.empty() || steps <= 0) return vxm_complete(done, false);
    if (!ensureMaster() || !model().masterReorderElementId(elementId, direction == "Up", steps))
      return vxm_complete(done, false);
    finishNativeEdit([done = std::move(done)](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      vxm_complete(done, true);
    });
  });
}

void VXMSkiaEngine::js_move_selection_a(double dx, double dy, VXMDone done) {
  road(std::move(done), [this, dx, dy](VXMDone done) {
    const bool finite = std::isfinite(dx) && std::isfinite(dy);
    const VXMStrings selection = finite && ensureMaster() ? selectionNids() : VXMStrings();
    const VXMStrings moved =
        selection.empty() ? VXMStrings() : model().masterMoveSelection(selection, dx, dy, false, "Move");
    if (moved.empty())
      return webOwn(std::move(done), [&](VXMEditorJS& web, VXMDone d) { web.js_move_selection_a(dx, dy, std::move(d)); });
    finishNativeEdit(moved, [this, dx, dy, done = std::move(done)](VXMResult<void> r) {
      // The drawing moved: Transform Again repeats this move.
      last_transform = VXMLastTransform::move(dx, dy, false);
      if (!r.ok()) return vxm_fail(done, r.error());
      vxm_complete(done);
    });
  });
}

void VXMSkiaEngine::js_has_selected_points_a(VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this](VXMCompletion<bool> done) {
    vxm_complete(done, pathEditSelectedCount && pathEditSelectedCount() > 0);
  });
}

void VXMSkiaEngine::js_move_selected_points_a(double dx, double dy, VXMDone done) {
  road(std::move(done), [this, dx, dy](VXMDone done) {
    const bool finite = std::isfinite(dx) && std::isfinite(dy);
    if (finite && pathEditMovePoints && pathEditMovePoints(dx, dy)) return vxm_complete(done);
    webOwn(std::move(done), [&](VXMEditorJS& web, VXMDone d) { web.js_move_selected_points_a(dx, dy, std::move(d)); });
  });
}

void VXMSkiaEngine::js_transform_each_a(double scaleH, double scaleV, double moveH, double moveV, double angle,
                                        bool random, bool copy, VXMCompletion<bool> done) {
  road<bool>(std::move(done), false,
             [this, scaleH, scaleV, moveH, moveV, angle, random, copy](VXMCompletion<bool> done) {
               for (double v : {scaleH, scaleV, moveH, moveV, angle})
                 if (!std::isfinite(v)) return vxm_complete(done, false);
               const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
               if (selection.empty()) return vxm_complete(done, false);
               const VXMStrings result =
                   model().masterTransformEach(selection, scaleH, scaleV, moveH, moveV, angle, random, copy);
               if (result.empty()) return vxm_complete(done, false);
               finishNativeEdit(result, [done = std::move(done)](VXMResult<void> r) {
                 if (!r.ok()) return vxm_fail(done, r.error());
                 vxm_complete(done, true);
               });
             });
}
