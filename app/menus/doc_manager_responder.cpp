#include "app/menus/doc_manager_responder.h"

#include <QAction>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "canvas/view/skia_view.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"

VXMSkiaModel* VXMDocManagerResponder::drawingModel() const {
  std::shared_ptr<VXMDocManager> ctl = controller_.lock();
  if (!ctl || ctl->current_pdf_engine || ctl->pdf_model || !ctl->editor_data_loaded) return nullptr;
  std::shared_ptr<VXMDocumentHost> doc = ctl->xdoc.lock();
  if (doc && doc->is_pdf_document()) return nullptr;
  std::shared_ptr<VXMSkiaEngine> engine = ctl->nativeEngineIfSkia();
  VXMSkiaModel* model = engine ? engine->skia_model() : nullptr;
  return model && model->masterScene() ? model : nullptr;
}

VXMSkiaView* VXMDocManagerResponder::canvas() const {
  std::shared_ptr<VXMDocManager> ctl = controller_.lock();
  return ctl ? ctl->main_skia_view.data() : nullptr;
}

bool VXMDocManagerResponder::respondsToAction(std::string_view action) const {
  std::shared_ptr<VXMDocManager> ctl = controller_.lock();
  if (!ctl) return false;
  if (action == "undo:" || action == "redo:") return true;
  if (VXMDocManager::isPaletteToggle(action)) return true;
  if (action == "x_zoom_in" || action == "x_zoom_out") return canvas() != nullptr;
  if (action == "selectAll:" || action == "delete:" || action == "x_deselect_all")
    return drawingModel() && canvas();
  return false;
}

void VXMDocManagerResponder::performAction(std::string_view action, QObject*) {
  std::shared_ptr<VXMDocManager> ctl = controller_.lock();
  if (!ctl) return;
  if (action == "undo:") return ctl->documentUndo();
  if (action == "redo:") return ctl->documentRedo();
  if (VXMDocManager::isPaletteToggle(action)) return ctl->performPaletteToggle(action);
  VXMSkiaView* view = canvas();
  if (!view) return;
  if (action == "x_zoom_in") return view->zoomInStep();
  if (action == "x_zoom_out") return view->zoomOutStep();
  VXMSkiaModel* model = drawingModel();
  if (!model) return;
  if (action == "selectAll:") return view->applySelectionNids(model->masterSelectAllNids(std::nullopt));
  if (action == "x_deselect_all") return view->applySelectionNids({});
  if (action == "delete:") {
    const VXMStrings selection = model->masterSelectionNids();
    if (selection.empty() || !model->masterDeleteSelection(selection)) return;
    view->applySelectionNids({});
    // The canvas reports the edit as it does for its own gestures: one undo step.
    view->fireMasterCommit();
  }
}

bool VXMDocManagerResponder::validateMenuItem(QAction* item) {
  std::shared_ptr<VXMDocManager> ctl = controller_.lock();
  if (!ctl) return false;
  const QString action = item->objectName();
  if (action == QLatin1String("undo:")) return ctl->canUndoOrRedo(false);
  if (action == QLatin1String("redo:")) return ctl->canUndoOrRedo(true);
  if (action == QLatin1String("delete:")) {
    VXMSkiaModel* model = drawingModel();
    return model && !model->masterSelectionNids().empty();
  }
  return true;
}
