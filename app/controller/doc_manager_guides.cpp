// Guides from the rulers and the guide dialog, and the document's one
// floating dialog.
//
// A guide dragged out of a ruler and released over the canvas becomes one
// guide of the drawing; a click on a ruler (or a double-click on a guide)
// opens the Guide dialog with the position in the display unit relative to
// the ruler origin. OK creates or moves the guide at the typed position plus
// the origin taken when the dialog opened, in a later main-queue turn, after
// the dialog closed; a typed value that is not a finite number changes
// nothing. A document shows at most one floating dialog: a second request
// brings the open one forward.
#include <QApplication>
#include <QWidget>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/palette_manager.h"
#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/guide_dialog.h"
#include "app/dialogs/transform_dialog.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/setup_units.h"
#include "canvas/view/skia_view.h"
#include "engines/native/skia_engine.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

using Weak = std::weak_ptr<VXMDocManager>;

}  // namespace

void VXMDocManager::createGuideFromRuler(const std::string& axis, double coord) {
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak, axis, coord] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    if (std::shared_ptr<VXMSkiaEngine> engine = self->nativeEngineIfSkia()) return engine->addGuide(axis, coord, {});
    self->evaluateEditorScript("main.js_add_guide('" + axis + "', " + scriptNumber(coord) + ")");
  });
}

void VXMDocManager::openGuideDialog(const std::string& request, double coord, double y) {
  if (request == "areatext") return showAreaTypeOptions(true);
  // Any other request is a shape kind: a click of a shape tool without a drag.
  if (request.rfind("guide:", 0) != 0) return openShapeDialog(request, coord, y);
  const VXMSetupUnits unit = vxmSetupUnitsFromShort(prefs().settings().units);
  const bool vertical = (request.size() >= 2 && request.compare(request.size() - 2, 2, "-v") == 0) ||
                        request.find(":v:") != std::string::npos;
  std::shared_ptr<VXMDocManager> active = VXMPaletteManager::shared().active_doc();
  const double origin = active ? (vertical ? active->rulerOrigin().x : active->rulerOrigin().y) : 0;

  VXMGuideDialogModel model;
  model.unit = unit;
  const Weak weak = weakSelf();
  if (request == "guide:new-v" || request == "guide:new-h") {
    const std::string orientation = request == "guide:new-v" ? "v" : "h";
    model.axisLabel = orientation == "v" ? "X" : "Y";
    model.onOK = [weak, orientation, origin](double entered) {
      if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->addGuideFromDialog(orientation, entered, origin);
    };
  } else {
    // "guide:<kind>:<id>", the id keeping any further colons.
    const size_t first = request.find(':');
    const size_t second = request.find(':', first + 1);
    if (second == std::string::npos) return;
    const std::string kind = request.substr(first + 1, second - first - 1);
    const std::string id = request.substr(second + 1);
    model.axisLabel = kind == "v" ? "X" : "Y";
    model.onOK = [weak, id, origin](double entered) {
      if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->moveGuideFromDialog(id, entered, origin);
    };
  }
  model.onCancel = [weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->closeAuxDialogIfOpen();
  };
  model.displayValue = (coord - origin) / vxmPointsPerUnit(unit);
  auto* dialog = new VXMGuideDialog(std::move(model));
  if (!presentAuxDialog(dialog, "Guide")) delete dialog;
}

void VXMDocManager::addGuideFromDialog(const std::string& orientation, double entered, double origin) {
  const double coord = entered + origin;
  if (std::isfinite(coord)) createGuideFromRuler(orientation, coord);
  closeAuxDialogIfOpen();
}

void VXMDocManager::moveGuideFromDialog(const std::string& id, double entered, double origin) {
  const double coord = entered + origin;
  if (std::isfinite(coord)) {
    const Weak weak = weakSelf();
    platform::MainQueue::shared().post([weak, id, coord] {
      std::shared_ptr<VXMDocManager> self = weak.lock();
      if (!self) return;
      if (std::shared_ptr<VXMSkiaEngine> engine = self->nativeEngineIfSkia()) return engine->moveGuide(id, coord, {});
      self->evaluateEditorScript("main.js_set_guide_position(" + scriptStringLiteral(id) + ", " + scriptNumber(coord) +
                                 ")");
    });
  }
  closeAuxDialogIfOpen();
}

void VXMDocManager::closeAuxDialogIfOpen() {
  if (canvasState().aux_dialog && !canvasState().aux_dialog->didClose) canvasState().aux_dialog->close();
}

bool VXMDocManager::presentAuxDialog(QWidget* content, const std::string& title) {
  if (canvasState().aux_dialog && canvasState().aux_dialog->window) {
    canvasState().aux_dialog->window->raise();
    canvasState().aux_dialog->window->activateWindow();
    return false;
  }
  QWidget* root = current_vc ? current_vc->view() : nullptr;
  if (!root && main_skia_view) root = main_skia_view.data();
  const Weak weak = weakSelf();
  canvasState().aux_dialog = VXMFloatingDialog::make(title, content, root ? root->window() : nullptr, [weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->auxDialogClosed();
  });
  canvasState().aux_dialog->present();
  return true;
}

void VXMDocManager::auxDialogClosed() {
  canvasState().aux_dialog.reset();
  previewTransform(std::nullopt, referenceAnchorIndex());
  if (main_skia_view) main_skia_view->clearRecolorPreview();
}
