// Undo and redo of a drawing's history. The menu and key handlers call them
// synchronously: the step is done before they return, and the sync step
// ("undo" or "redo") follows in a later turn of the main queue, so titles and
// panels catch up on the next turn.
#include "engines/core/reporting.h"
#include "engines/native/skia_engine_road.h"
#include "platform/core/main_queue.h"

namespace {

// One step back (undo) or forward; false when there was nothing to step.
bool step_history(VXMSkiaModelCommands& model, bool undo) {
  if (!model.hasMaster()) return false;
  std::string label = undo ? model.undoLabel() : model.redoLabel();
  if (!(undo ? model.undo() : model.redo())) return false;
  // Elements that come back without a nid get one before anything reads the scene.
  model.masterSeedUnmarkedNids();
  if (label.empty()) label = "(unlabelled)";
  vxmDebugLog(undo ? "undo" : "redo", label);
  return true;
}

}  // namespace

void VXMSkiaEngine::js_menu_undo_now() {
  if (!step_history(model(), true)) return;
  // The task holds the engine (when it is shared-owned).
  std::shared_ptr<VXMEditorEngine> keep = weak_from_this().lock();
  platform::MainQueue::shared().post([this, keep]() { resyncFromMaster("undo", nullptr); });
}

void VXMSkiaEngine::js_menu_redo_now() {
  if (!step_history(model(), false)) return;
  std::shared_ptr<VXMEditorEngine> keep = weak_from_this().lock();
  platform::MainQueue::shared().post([this, keep]() { resyncFromMaster("redo", nullptr); });
}

void VXMSkiaEngine::js_get_undo_names_a(VXMCompletion<VXMUndoNames> done) {
  road<VXMUndoNames>(std::move(done), VXMUndoNames(), [this](VXMCompletion<VXMUndoNames> done) {
    if (!model().hasMaster()) return vxm_complete(done, VXMUndoNames());
    vxm_complete(done, VXMUndoNames{model().undoLabel(), model().redoLabel()});
  });
}
