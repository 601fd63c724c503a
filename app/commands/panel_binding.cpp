// What the palettes read follows the active document: its engine is bound to
// the models of the tool, info, layers, swatches and links palettes when the
// palette manager makes it the active one.
#include "app/controller/doc_manager.h"
#include "engines/core/editor_engine.h"

void VXMDocManager::rebindPanelsOnActivation() {
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  panelState().svg_tool_sui_vm.svg_gui_delegatex = shared_from_this();
  panelState().svg_info_panel_sui_vm.svg_info_delegatex = engine;
  // A different engine makes these models drop what they hold; none reloads here.
  panelState().svg_layers_vm.setJs(engine);
  panelState().svg_swatches_vm.setJs(engine);
  panelState().svg_links_vm.setJs(engine);
  applyCurrentTool(current_tool);
  titleUndoRedoItems();
  focusCanvasUnlessEditing();
}
