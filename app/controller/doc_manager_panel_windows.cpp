// The colour picker the selection panels and the palettes open through the
// document controller: the palettes install its presenter (the picker panel
// lives with the colour picker in palettes/colour/); the controller owns the
// open panel.
#include <QWidget>

#include "app/controller/doc_manager.h"
#include "engines/core/web_engine.h"

VXMDocManager::ColorPickerPresenter& VXMDocManager::colorPickerPresenter() {
  static ColorPickerPresenter presenter;
  return presenter;
}

void VXMDocManager::showColorPickerPanel(const std::optional<std::string>& initial, const std::string& title,
                                         const std::optional<std::string>& target, std::function<void(bool)> onFinish,
                                         std::function<void(const VXMColor&)> onColor) {
  if (const ColorPickerPresenter& presenter = colorPickerPresenter())
    return presenter(*this, initial, title, target, std::move(onFinish), std::move(onColor));
  if (onFinish) onFinish(false);
}

void VXMDocManager::setColorWindow(QWidget* panel) {
  if (panelState().color_window && panelState().color_window != panel) panelState().color_window->deleteLater();
  panelState().color_window = panel;
}

void VXMDocManager::bindInfoPanelDelegate() {
  // Every engine serves the information panel.
  panelState().svg_info_panel_sui_vm.svg_info_delegatex = activeEngine();
}

void VXMDocManager::bindInfoPanelTo(const std::shared_ptr<VXMEditorEngine>& engine) {
  panelState().svg_info_panel_sui_vm.svg_info_delegatex = engine;
}

void VXMDocManager::unbindInfoPanelFrom(const std::shared_ptr<VXMEditorEngine>& engine) {
  if (engine && panelState().svg_info_panel_sui_vm.svg_info_delegatex.lock() == engine)
    panelState().svg_info_panel_sui_vm.svg_info_delegatex.reset();
}
