// The Move and Transform Each commands: the dialogs built and seeded (Move
// from the native engine's last move), shown as the document's floating
// dialog, and their answers carried out on the active engine in a later
// main-queue turn, after the dialog closed.
#include "app/controller/doc_manager.h"
#include "app/dialogs/move_dialogs.h"
#include "engines/core/editor_engine.h"
#include "engines/native/skia_engine.h"
#include "platform/core/main_queue.h"

void VXMDocManager::x_move() {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    VXMMoveModel model;
    if (!self->current_pdf_engine && !self->pdf_model) {
      if (std::shared_ptr<VXMSkiaEngine> engine = self->nativeEngineIfSkia()) {
        const auto& last = engine->last_transform;
        if (last && (last->kind == "move" || last->kind == "duplicate_move")) {
          model.horizontal = last->dx;
          model.vertical = last->dy;
          model.derivePolar();
        }
      }
    }
    auto* view = new VXMMoveDialogView(model);
    view->onCancel = [weak] {
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->closeAuxDialogIfOpen();
    };
    view->onOK = [weak](double dx, double dy, bool copy) {
      if (std::shared_ptr<VXMDocManager> s = weak.lock()) s->commitMoveDialog(dx, dy, copy);
    };
    if (!self->presentAuxDialog(view, "Move")) delete view;
  });
}

void VXMDocManager::commitMoveDialog(double dx, double dy, bool copy) {
  runEngineCommand([dx, dy, copy](VXMDocManager&, const std::shared_ptr<VXMEditorEngine>& engine) {
    std::weak_ptr<VXMEditorEngine> weakEngine = engine;
    // The dialog's preview goes before the real move.
    engine->js_clear_preview_transform_a([weakEngine, dx, dy, copy](VXMResult<void>) {
      std::shared_ptr<VXMEditorEngine> e = weakEngine.lock();
      if (!e) return;
      if (copy) return e->js_duplicate_selection_a(dx, dy, {});
      e->js_has_selected_points_a([weakEngine, dx, dy](VXMResult<bool> anchors) {
        std::shared_ptr<VXMEditorEngine> e2 = weakEngine.lock();
        if (!e2) return;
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
  runEngineCommand([model, copy](VXMDocManager&, const std::shared_ptr<VXMEditorEngine>& engine) {
    engine->js_transform_each_a(model.scaleH, model.scaleV, model.moveH, model.moveV, model.angle, model.random, copy,
                                {});
  });
  closeAuxDialogIfOpen();
}
