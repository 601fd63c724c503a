// The Move, Transform Each and Transform commands: the dialogs built and
// seeded (Move from the native engine's last move), shown as the document's
// floating dialog, and their answers carried out on the active engine in a
// later main-queue turn, after the dialog closed. The Transform dialog
// previews and commits on the native model of a drawing; every floating
// dialog's close clears what a preview left.
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/move_dialogs.h"
#include "app/dialogs/transform_dialog.h"
#include "app/settings/pref_ui_obj.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/native/skia_engine.h"
#include "models/vector/model_commands.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

// Builds the floating transform dialogs and carries their answers to the engine, with callbacks
// that hold the controller weakly because a document can close while a dialog or a queued turn is
// pending. x_transform_dialog picks the dialog from a string. Move and Transform Each go through
// runEngineCommand and so reach whichever engine it supplies. The Transform dialog instead posts
// its previews and commits to the main queue, where they act only on a native drawing, not on a
// PDF model. A successful commit is recorded in the engine's last_transform, the same record from
// which the Move dialog takes its starting values when it holds a move.
void VXMDocManager::x_move() {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    VXMMoveModel model;
    // The fields show the display unit; the engine's move is in points.
    const VXMSetupUnits units = vxmSetupUnitsFromShort(self->prefs().settings().units);
    // For a PDF document, or when the last operation was not a move, the dialog opens with the
    // model's default values.
    if (!self->current_pdf_engine && !self->pdf_model) {
      if (std::shared_ptr<VXMSkiaEngine> engine = self->nativeEngineIfSkia()) {
        const auto& last = engine->last_transform;
        if (last && (last->kind == "move" || last->kind == "duplicate_move")) {
          // Points are divided by the points in one unit: with 72 points per unit, a last dx of
          // 144 is shown as 2.
          model.horizontal = last->dx / vxmPointsPerUnit(units);
          model.vertical = last->dy / vxmPointsPerUnit(units);
          model.derivePolar();
        }
      }
    }
    auto* view = new VXMMoveDialogView(model, nullptr, units);
    // Looked up at each call, so the dialog follows a change of the active engine and gets null
    // once the document is gone.
    view->engine = [weak]() -> std::shared_ptr<VXMEditorEngine> {
      std::shared_ptr<VXMDocManager> s = weak.lock();
      return s ? s->activeEngine() : nullptr;
    };
    view->onCancel = [weak] {
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->closeAuxDialogIfOpen();
    };
    view->onOK = [weak](double dx, double dy, bool copy) {
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->commitMoveDialog(dx, dy, copy);
    };
    // A refused view still belongs to this code and must be deleted here; an accepted one must not
    // be.
    if (!self->presentAuxDialog(view, "Move")) delete view;
  });
}

// The steps are chained through completions: clear the preview, then either duplicate, or ask
// about selected points and move. Each step locks the engine again, so the chain simply ends if
// the engine goes away. The numbers are captured by value because the dialog closes without
// waiting for the chain.
void VXMDocManager::commitMoveDialog(double dx, double dy, bool copy) {
  runEngineCommand([dx, dy, copy](VXMDocManager&, const std::shared_ptr<VXMEditorEngine>& engine) {
    std::weak_ptr<VXMEditorEngine> weakEngine = engine;
    // The dialog's preview goes before the real move.
    engine->js_clear_preview_transform_a([weakEngine, dx, dy, copy](VXMResult<void>) {
      std::shared_ptr<VXMEditorEngine> e = weakEngine.lock();
      if (!e) return;
      // A copy duplicates the whole selection, so selected points are not asked about.
      if (copy) return e->js_duplicate_selection_a(dx, dy, {});
      e->js_has_selected_points_a([weakEngine, dx, dy](VXMResult<bool> anchors) {
        std::shared_ptr<VXMEditorEngine> e2 = weakEngine.lock();
        if (!e2) return;
        // Only a successful answer of true moves points; a failed query falls through to moving
        // the selection.
        if (anchors.ok() && anchors.value()) return e2->js_move_selected_points_a(dx, dy, {});
        e2->js_move_selection_a(dx, dy, {});
      });
    });
  });
  closeAuxDialogIfOpen();
}

void VXMDocManager::x_transform_each() {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  auto* view = new VXMTransformEachDialogView(VXMTransformEachModel{});
  view->onCancel = [weak] {
    if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->closeAuxDialogIfOpen();
  };
  view->onApply = [weak](const VXMTransformEachModel& model, bool copy) {
    if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->applyTransformEach(model, copy);
  };
  if (!presentAuxDialog(view, "Transform Each")) delete view;
}

void VXMDocManager::applyTransformEach(const VXMTransformEachModel& model, bool copy) {
  // The model is copied into the command, since the reference given by the dialog may not last
  // until the command runs.
  runEngineCommand([model, copy](VXMDocManager&, const std::shared_ptr<VXMEditorEngine>& engine) {
    engine->js_transform_each_a(model.scaleH, model.scaleV, model.moveH, model.moveV, model.angle, model.random, copy,
                                {});
  });
  closeAuxDialogIfOpen();
}

// ---- the Transform dialog ------------------------------------------------------------------

namespace {

// A transform that would flatten the selection for good (a zero scale), or
// carry a value that is not a number, is never committed.
bool committable(const VXMTransformParams& p) {
  // The finite tests are needed beside the zero tests: NaN compares unequal to 0 and would pass
  // those alone.
  return std::isfinite(p.sx) && std::isfinite(p.sy) && std::isfinite(p.angle) && p.sx != 0 && p.sy != 0;
}

// Unlike committable, this accepts a scale of 0, so a preview can follow the user through that
// value although it could not be committed.
bool previewable(const VXMTransformParams& p) {
  return std::isfinite(p.sx) && std::isfinite(p.sy) && std::isfinite(p.angle);
}

}  // namespace

// Gives -1 when no reference anchor is placed, so an index left in the panel is not used by
// mistake.
int64_t VXMDocManager::referenceAnchorIndex() const {
  return panelState().svg_info_panel_sui_vm.reference_anchor_placed()
             ? panelState().svg_info_panel_sui_vm.reference_anchor_index()
             : -1;
}

void VXMDocManager::x_transform_dialog(const QVariant& represented) {
  // The type is tested first because toString() would also convert other values, such as a number,
  // into a kind.
  if (represented.typeId() != QMetaType::QString) return;
  const std::string kind = represented.toString().toStdString();
  if (kind == "move") return x_move();
  if (kind == "transform each" || kind == "transform_each") return x_transform_each();
  // Any other string is passed on unchanged as the kind, with no check here.
  openTransformDialog(kind);
}

void VXMDocManager::openTransformDialog(const std::string& kind) {
  // Read once when the dialog opens, so previews and the commit turn about the same anchor even if
  // the panel's choice changes meanwhile.
  const int64_t anchor = referenceAnchorIndex();
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  auto* view = new VXMTransformPreviewDialog(kind, userDefaults());
  // Brings the engine in line with the dialog's switch at opening, since onScaleStrokes reports
  // only through the dialog. The value is read before posting, so the queued turn does not touch
  // the view.
  if (kind == "scale") {
    const bool on = view->scaleStrokes();
    if (std::shared_ptr<VXMEditorEngine> engine = activeEngine()) {
      std::weak_ptr<VXMEditorEngine> weakEngine = engine;
      platform::MainQueue::shared().post([weakEngine, on] {
        if (std::shared_ptr<VXMEditorEngine> e = weakEngine.lock()) e->js_set_scale_strokes_a(on, {});
      });
    }
  }
  view->onCancel = [weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    // No parameters means clear the preview; the anchor passed along is then unused.
    self->previewTransform(std::nullopt, self->referenceAnchorIndex());
    self->closeAuxDialogIfOpen();
  };
  view->onPreview = [weak, anchor](const std::optional<QVariantMap>& dictionary) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    std::optional<VXMTransformParams> params;
    // A missing dictionary leaves params empty, which previewTransform treats as a request to
    // remove the preview.
    if (dictionary) params = VXMTransformParams::fromDictionary(*dictionary);
    self->previewTransform(params, anchor);
  };
  view->onCommit = [weak, anchor](const QVariantMap& dictionary, bool copy) {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) {
      self->commitTransform(VXMTransformParams::fromDictionary(dictionary), anchor, copy);
      self->closeAuxDialogIfOpen();
    }
  };
  view->onScaleStrokes = [weak](bool on) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    if (std::shared_ptr<VXMEditorEngine> engine = self->activeEngine()) {
      std::weak_ptr<VXMEditorEngine> weakEngine = engine;
      platform::MainQueue::shared().post([weakEngine, on] {
        if (std::shared_ptr<VXMEditorEngine> e = weakEngine.lock()) e->js_set_scale_strokes_a(on, {});
      });
    }
  };
  if (!presentAuxDialog(view, "Transform")) delete view;
}

void VXMDocManager::previewTransform(const std::optional<VXMTransformParams>& params, int64_t anchor) {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  platform::MainQueue::shared().post([weak, params, anchor] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    // Tested when the turn runs and not when it is posted, because the document's engine or model
    // may have changed in between.
    if (!self || self->engine_master != vxm::VXMRenderMaster::skia || self->pdf_model) return;
    std::shared_ptr<VXMSkiaEngine> engine = self->nativeEngineIfSkia();
    if (!engine) return;
    VXMSkiaModelCommands& model = engine->native_model();
    // The scratch preview is the drawing model's own (an engine over another
    // model shows none).
    VXMSkiaModel* drawing = engine->skia_model();
    // Values that are not finite take the other branch as well, so a bad entry removes the earlier
    // preview instead of leaving it on the canvas.
    if (params && previewable(*params) && drawing) {
      const VXMStrings nids = model.masterSelectionNids();
      drawing->masterTransformPreview(nids, params->kind, params->sx, params->sy, params->angle, params->axis, anchor);
    } else {
      model.masterTransformClearPreview();
    }
    // Reached after both branches, since removing a preview needs a repaint as much as drawing
    // one.
    if (engine->onTransformPreviewRepaint) engine->onTransformPreviewRepaint();
  });
}

void VXMDocManager::commitTransform(const VXMTransformParams& params, int64_t anchor, bool copy) {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  platform::MainQueue::shared().post([weak, params, anchor, copy] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self || self->engine_master != vxm::VXMRenderMaster::skia || self->pdf_model) return;
    std::shared_ptr<VXMSkiaEngine> engine = self->nativeEngineIfSkia();
    if (!engine) return;
    VXMSkiaModelCommands& model = engine->native_model();
    // Comes before the values are checked, so a rejected commit also leaves no preview behind.
    model.masterTransformClearPreview();
    if (engine->onTransformPreviewRepaint) engine->onTransformPreviewRepaint();
    if (!committable(params)) {
      tolvendi::ALog.generic_log("Transform: a scale of 0 or a value that is not a number commits nothing",
                                 tolvendi::tlog_level::debug);
      return;
    }
    const std::string label = VXMSkiaEngine::transformUndoLabel(params.kind);
    // Must precede reading the selection: the ids have to come from a master that exists, if need
    // be the recovered one.
    if (!model.hasMaster() && !engine->recoverMasterIfMissing()) return;
    const VXMStrings nids = model.masterSelectionNids();
    if (nids.empty()) return;
    const VXMStrings result = model.masterTransformCommit(nids, params.kind, params.sx, params.sy, params.angle,
                                                          params.axis, anchor, copy, label);
    // An empty result counts as no edit: finishNativeEdit is skipped and last_transform keeps its
    // earlier record.
    if (result.empty()) return;
    engine->finishNativeEdit(result, {});
    // Starts from a fresh record, so fields not set here hold their defaults and nothing carries
    // over from an earlier move.
    VXMSkiaEngine::VXMLastTransform last;
    last.kind = params.kind;
    last.sx = params.sx;
    last.sy = params.sy;
    last.angle = params.angle;
    last.axis = params.axis;
    last.anchor = anchor;
    last.copy = copy;
    engine->last_transform = last;
  });
}

