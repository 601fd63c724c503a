// The document controller's canvas binding: the zoom and outline view the
// title and the menus show, the rulers' model, the camera's coalesced
// update, the one floating dialog of the document and the files placed
// images link to. Written by the canvas's files (doc_manager_canvas_binding.cpp,
// doc_manager_routing_install.cpp, doc_manager_scroll.cpp, doc_manager_title.cpp,
// doc_manager_view_menu.cpp, doc_manager_view_settings.cpp,
// doc_manager_guides.cpp, doc_manager_drops.cpp, doc_manager_gestures.cpp,
// doc_manager_gpu_window.cpp); every other area only reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/window/native_rulers.h"

class VXMFloatingDialog;

struct VXMDocCanvasState {
  float current_zoom = 100.0f;
  // The rulers' model around the canvas.
  VXMNativeRulersVM native_rulers_vm;
  bool is_wireframe = false;
  bool native_camera_update_pending = false;
  // Status updates the camera reports made (benchmarks and tests read it).
  int64_t camera_updates = 0;
  // At most one floating dialog per document.
  std::shared_ptr<VXMFloatingDialog> aux_dialog;
  // The files recorded for placed images' links.
  std::vector<std::string> linked_files_;
};
