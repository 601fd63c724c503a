/*
 * Answers menu actions on behalf of a document controller and hands some edit actions on to the
 * canvas. The controller is held weakly and locked anew in each call, so once it is gone nothing
 * is answered. Responding, performing and validating share one split: ownAction decides what is
 * handled here, and supplementalTarget is asked about the rest. An action handled here therefore
 * has to be known to both ownAction and performAction.
 */
#include "app/menus/doc_manager_responder.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "canvas/view/skia_view.h"
#include "engines/native/skia_engine.h"
#include "models/vector/skia_model.h"
#include "platform/qt/user_defaults.h"

// Null until the editor data is loaded, for a PDF by whichever sign shows it first (engine, model
// or document), and while the model has no master scene. The local engine handle is released on
// return, so use the pointer within the call and do not store it.
VXMSkiaModel* VXMDocManagerResponder::drawingModel() const {
  std::shared_ptr<VXMDocManager> ctl = controller_.lock();
  if (!ctl || ctl->current_pdf_engine || ctl->pdf_model || !ctl->editor_data_loaded) return nullptr;
  std::shared_ptr<VXMDocumentHost> doc = ctl->xdoc.lock();
  if (doc && doc->is_pdf_document()) return nullptr;
  std::shared_ptr<VXMSkiaEngine> engine = ctl->nativeEngineIfSkia();
  VXMSkiaModel* model = engine ? engine->skia_model() : nullptr;
  return model && model->masterScene() ? model : nullptr;
}

// Unlike drawingModel, this does not look at the document's kind or loading state, so zooming and
// deselecting need nothing but a canvas.
VXMSkiaView* VXMDocManagerResponder::canvas() const {
  std::shared_ptr<VXMDocManager> ctl = controller_.lock();
  return ctl ? ctl->main_skia_view.data() : nullptr;
}

namespace {

// "selectAll:" is not in the list, so supplementalTarget never passes it to the canvas.
bool is_edit_action(std::string_view action) {
  for (std::string_view a : {"undo:", "redo:", "cut:", "copy:", "paste:", "delete:"})
    if (a == action) return true;
  return false;
}

// The selection and page display actions (their sender's data is the argument).
bool is_menu_action(std::string_view action) {
  for (std::string_view a : {"x_select_same:", "x_select_advanced:", "x_set_page_display:",
                             "x_set_display_performance:", "x_toggle_facing_cover:"})
    if (a == action) return true;
  return false;
}

// A null sender, or one that is not a QAction, gives an invalid QVariant.
QVariant data_of(QObject* sender) {
  auto* item = qobject_cast<QAction*>(sender);
  return item ? item->data() : QVariant();
}

}  // namespace

VXMResponder* VXMDocManagerResponder::supplementalTarget(std::string_view action) const {
  if (!is_edit_action(action)) return nullptr;
  VXMSkiaView* view = canvas();
  if (!view || !view->window()) return nullptr;
  // A text field or text view being edited keeps its own edit actions.
  QWidget* focus = view->window()->focusWidget();
  // Returning null makes respondsToAction false for an action not claimed by ownAction, so "cut:"
  // is not drawn away from the field to the canvas.
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
    return nullptr;
  auto* responder = dynamic_cast<VXMResponder*>(view);
  // The comparison with this prevents performAction from forwarding an action to itself without
  // end.
  return responder && responder != this && responder->respondsToAction(action) ? responder : nullptr;
}

bool VXMDocManagerResponder::ownAction(std::string_view action) const {
  std::shared_ptr<VXMDocManager> ctl = controller_.lock();
  if (!ctl) return false;
  // Claimed even with nothing to undo; whether the item is enabled is settled in validateMenuItem.
  if (action == "undo:" || action == "redo:") return true;
  if (VXMDocManager::answersMenuAction(action)) return true;
  if (VXMDocManager::isPaletteToggle(action)) return true;
  if (action == "x_zoom_in" || action == "x_zoom_out") return canvas() != nullptr;
  if (action == "x_deselect_all") return canvas() != nullptr;
  if (is_menu_action(action)) return true;
  // Without a drawing, "delete:" is not claimed by this line and can still reach the canvas as an
  // edit action.
  if (action == "selectAll:" || action == "x_select_all" || action == "delete:") return drawingModel() && canvas();
  return false;
}

bool VXMDocManagerResponder::respondsToAction(std::string_view action) const {
  return ownAction(action) || supplementalTarget(action) != nullptr;
}

void VXMDocManagerResponder::performAction(std::string_view action, QObject* sender) {
  std::shared_ptr<VXMDocManager> ctl = controller_.lock();
  if (!ctl) return;
  if (!ownAction(action)) {
    if (VXMResponder* target = supplementalTarget(action)) target->performAction(action, sender);
    return;
  }
  // Edit ▸ Select All asks the canvas first; a canvas that does not select all
  // by itself leaves a drawing's elements to be selected through its model.
  if (action == "x_select_all")
    if (VXMSkiaView* view = canvas(); view && drawingModel()) {
      if (!view->menuSelectAll()) view->applySelectionNids(drawingModel()->masterSelectAllNids(std::nullopt));
      return;
    }
  // The controller gets the first chance at the remaining actions, and a true answer ends the
  // method. The x_select_all step has to stay above this call so that the canvas is asked first.
  if (ctl->performMenuAction(action, sender)) return;
  if (action == "undo:") return ctl->documentUndo();
  if (action == "redo:") return ctl->documentRedo();
  if (action == "x_select_same:") return ctl->x_select_same(data_of(sender));
  if (action == "x_select_advanced:") return ctl->x_select_advanced(data_of(sender));
  if (action == "x_set_page_display:") return ctl->x_set_page_display(data_of(sender));
  if (action == "x_set_display_performance:") return ctl->x_set_display_performance(data_of(sender));
  if (action == "x_toggle_facing_cover:") return ctl->x_toggle_facing_cover();
  if (action == "x_deselect_all") return ctl->x_deselect_all();
  if (VXMDocManager::isPaletteToggle(action)) return ctl->performPaletteToggle(action);
  VXMSkiaView* view = canvas();
  if (!view) return;
  if (action == "x_zoom_in") return view->zoomInStep();
  if (action == "x_zoom_out") return view->zoomOutStep();
  VXMSkiaModel* model = drawingModel();
  if (!model) return;
  // "selectAll:" goes straight to the model, without the menuSelectAll question that x_select_all
  // puts to the canvas.
  if (action == "selectAll:" || action == "x_select_all") return view->applySelectionNids(model->masterSelectAllNids(std::nullopt));
  if (action == "delete:") {
    const VXMStrings selection = model->masterSelectionNids();
    // An empty selection, or a deletion the model answers with false, leaves before the commit, so
    // no undo step is reported for it.
    if (selection.empty() || !model->masterDeleteSelection(selection)) return;
    // The deleted elements leave the canvas's selection before the commit is reported.
    view->applySelectionNids({});
    // The canvas reports the edit as it does for its own gestures: one undo step.
    view->fireMasterCommit();
  }
}

bool VXMDocManagerResponder::validateMenuItem(QAction* item) {
  std::shared_ptr<VXMDocManager> ctl = controller_.lock();
  if (!ctl) return false;
  const QString action = item->objectName();
  // With neither an own action nor a canvas target, the item falls through to the controller's
  // validation at the end.
  if (!ownAction(action.toStdString()))
    if (VXMResponder* target = supplementalTarget(action.toStdString())) return target->validateMenuItem(item);
  if (action == QLatin1String("undo:") || action == QLatin1String("redo:")) {
    const bool redo = action == QLatin1String("redo:");
    // Validating also rewrites the title, so it must run before the menu is shown for the text to
    // fit the current step.
    item->setText(ctl->undoRedoMenuTitle(redo));
    return ctl->canUndoOrRedo(redo);
  }
  if (action == QLatin1String("delete:")) {
    VXMSkiaModel* model = drawingModel();
    return model && !model->masterSelectionNids().empty();
  }
  return ctl->validateMenuItem(item);
}
