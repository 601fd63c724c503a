// The document controller's panels: the window's view models, the colour
// picker panel, the PDF panels' refreshers and models, the last selection
// record's ids, the debounced push to the GPU window and the window
// observers. Written by doc_manager_state_sync.cpp,
// doc_manager_panel_windows.cpp and the panel binding (app/commands/
// panel_binding.cpp, palette_toggles.cpp); the other areas call the view
// models' own functions, and the palettes and the PDF panels (the plug-ins)
// keep their refreshers and models here.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/controller/palette_models.h"
#include "app/window/panel_view_models.h"

class QWidget;

namespace platform {
class DelayedPost;
}

struct VXMDocPanelState {
  // The window's view models.
  SVGInfoPanelVM svg_info_panel_sui_vm;
  SVGBottomPanelVM svg_bottom_panel_sui_vm;
  SVGToolVM svg_tool_sui_vm;
  VXMLayersVM svg_layers_vm;
  VXMSwatchesVM svg_swatches_vm;
  VXMLinksVM svg_links_vm;
  VXMMeasureVM svg_measure_vm;
  // The open colour picker panel (one per document).
  QPointer<QWidget> color_window;
  // The PDF panels that have loaded data refresh after every model change;
  // each panel joins with its refresh.
  std::vector<std::function<void()>> pdf_panel_refreshers;
  // Models that libraries above the controller keep for its life, by name.
  std::map<std::string, std::shared_ptr<void>> attached_models;
  // The element ids of the last selection panel record, kept with the record.
  std::shared_ptr<const SVGSelectedPanel> ids_panel_;
  std::set<std::string> ids_of_panel_;
  // Debounced work: each new request cancels the stored task.
  std::shared_ptr<platform::DelayedPost> push_selection_to_gpu_task;
  // Window activation observers (the window becoming main, becoming key).
  QMetaObject::Connection win_main_observer, win_key_observer;
};
