// The path commands of the menus: Outline Stroke (with its one message when
// nothing could be outlined), Offset Path (its dialog in the document's
// floating dialog) and Smooth Path (selected anchors on the canvas first).
// Each engine call runs in a later main-queue turn; failures end silently.
#include "app/controller/doc_manager.h"
#include "app/dialogs/offset_path_dialog.h"
#include "app/settings/pref_ui_obj.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"

void VXMDocManager::x_outline_stroke() {
  runEngineCommand([](VXMDocManager& self, const std::shared_ptr<VXMEditorEngine>& engine) {
    const std::weak_ptr<VXMDocManager> weak = self.weakSelf();
    engine->js_outline_stroke_a([weak](VXMResult<VXMOutlineStrokeResult> result) {
      if (!result.ok() || result.value().done > 0) return;
      if (std::shared_ptr<VXMDocManager> s = weak.lock())
        s->presentCommandAlert(
            "Outline Stroke: only straight-segment strokes (lines, polylines, polygons, un-rounded rectangles) are "
            "supported in this version.");
    });
  });
}

void VXMDocManager::x_offset_path() {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  VXMOffsetPathDialogModel model;
  model.units = vxmSetupUnitsFromShort(prefs().settings().units);
  model.onCancel = [weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->closeAuxDialogIfOpen();
  };
  model.onOK = [weak](double distance, const std::string& join) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    self->runEngineCommand([distance, join](VXMDocManager&, const std::shared_ptr<VXMEditorEngine>& engine) {
      engine->js_offset_path_a(distance, join, {});
    });
    self->closeAuxDialogIfOpen();
  };
  auto* view = new VXMOffsetPathDialogView(std::move(model));
  if (!presentAuxDialog(view, "Offset Path")) delete view;
}

void VXMDocManager::x_smooth_path() {
  if (VXMSkiaView* canvas = main_skia_view.data())
    if (canvas->smoothSelectedAnchors()) return;
  runEngineCommand([](VXMDocManager&, const std::shared_ptr<VXMEditorEngine>& engine) { engine->js_smooth_path_a({}); });
}
