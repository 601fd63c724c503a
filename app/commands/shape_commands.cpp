// Shape by numbers: the shape dialog of a kind, opened from the toolbox
// (centred on the page) or by a click of a shape tool without a drag (at the
// click), and its answer turned into one engine operation in a later turn,
// after the dialog closed. Rectangles and ellipses are placed by their
// top-left corner; a rectangle with a corner radius becomes a rounded
// rectangle; polygons and stars are placed by their centre.
#include "app/controller/doc_manager.h"
#include "app/dialogs/shape_dialog.h"
#include "app/settings/pref_ui_obj.h"
#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"

namespace {

using Params = std::map<std::string, double>;

double param(const Params& params, const char* key) {
  auto it = params.find(key);
  return it == params.end() ? 0 : it->second;
}

}  // namespace

std::string VXMDocManager::shapeDialogTitle(const std::string& kind) {
  static const std::map<std::string, std::string> titles = {{"ellipse", "Ellipse"},
                                                            {"rect", "Rectangle"},
                                                            {"roundedrect", "Rounded Rectangle"},
                                                            {"polygon", "Polygon"},
                                                            {"star", "Star"}};
  auto it = titles.find(kind);
  return it == titles.end() ? "Shape" : it->second;
}

void VXMDocManager::openShapeDialog(const std::string& kind) {
  const VXMCanvasSize page = panelState().svg_bottom_panel_sui_vm.svg_canvas_size();
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  auto* view = new VXMShapeDialogView(kind, vxmSetupUnitsFromShort(prefs().settings().units));
  view->onCancel = [weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->closeAuxDialogIfOpen();
  };
  view->onOK = [weak, kind, page](const Params& params) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    self->createShapeOnPage(kind, params, page.width, page.height);
    self->closeAuxDialogIfOpen();
  };
  if (!presentAuxDialog(view, shapeDialogTitle(kind))) delete view;
}

void VXMDocManager::openShapeDialog(const std::string& kind, double x, double y) {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  auto* view = new VXMShapeDialogView(kind, vxmSetupUnitsFromShort(prefs().settings().units));
  view->onCancel = [weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->closeAuxDialogIfOpen();
  };
  view->onOK = [weak, kind, x, y](const Params& params) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    self->createShapeAt(kind, params, x, y);
    self->closeAuxDialogIfOpen();
  };
  if (!presentAuxDialog(view, shapeDialogTitle(kind))) delete view;
}

void VXMDocManager::createShapeOnPage(const std::string& kind, const Params& params, double pageWidth,
                                      double pageHeight) {
  runEngineCommand([kind, params, pageWidth, pageHeight](VXMDocManager&, const std::shared_ptr<VXMEditorEngine>& e) {
    const double W = pageWidth > 0 ? pageWidth : 612, H = pageHeight > 0 ? pageHeight : 792;
    const double w = param(params, "w"), h = param(params, "h");
    const double x = W / 2 - w / 2, y = H / 2 - h / 2;
    if (kind == "rect" && param(params, "rx") > 0) return e->js_create_shape_ex_a("roundedrect", params, x, y, {});
    if (kind == "rect" || kind == "ellipse") return e->js_create_shape_a(kind, x, y, w, h, {});
    if (kind == "roundedrect") return e->js_create_shape_ex_a(kind, params, x, y, {});
    e->js_create_shape_ex_a(kind, params, W / 2, H / 2, {});
  });
}

void VXMDocManager::createShapeAt(const std::string& kind, const Params& params, double x, double y) {
  runEngineCommand([kind, params, x, y](VXMDocManager&, const std::shared_ptr<VXMEditorEngine>& e) {
    if (kind == "rect" && param(params, "rx") > 0) return e->js_create_shape_ex_a("roundedrect", params, x, y, {});
    if (kind == "rect" || kind == "ellipse")
      return e->js_create_shape_a(kind, x, y, param(params, "w"), param(params, "h"), {});
    e->js_create_shape_ex_a(kind, params, x, y, {});
  });
}
