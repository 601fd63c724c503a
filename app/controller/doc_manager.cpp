// The controller object: its fields, the lazily made native engine, the
// active engine, the error presenter, release and the small user-defaults
// readers.
#include "app/controller/doc_manager.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/commands/render_test_windows.h"
#include "app/controller/doc_view_controller.h"
#include "app/dialogs/floating_dialog.h"
#include "app/controller/palette_manager.h"
#include "app/pdfui/pdf_find_bar.h"
#include "app/settings/pref_ui_obj.h"
#include "engines/native/skia_engine.h"
#include "platform/core/heap.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

std::shared_ptr<VXMDocManager> VXMDocManager::create(vxm::VXMRenderMaster master) {
  std::shared_ptr<VXMDocManager> controller(new VXMDocManager(master));
  registerOpenController(controller);
  return controller;
}

VXMDocManager::VXMDocManager(vxm::VXMRenderMaster master) : engine_master(master) {}

VXMDocManager::~VXMDocManager() {
  // Debounced tasks hold the controller weakly; cancelling only wakes them early.
  for (auto* task : {&menuState().sync_selection_color_task, &panelState().push_selection_to_gpu_task,
                     &menuState().refresh_undo_titles_task})
    if (*task) (*task)->cancel();
  QObject::disconnect(panelState().win_main_observer);
  QObject::disconnect(panelState().win_key_observer);
  if (canvasState().aux_dialog) canvasState().aux_dialog->close();
  if (panelState().color_window) {
    panelState().color_window->close();
    panelState().color_window->deleteLater();
  }
}

std::shared_ptr<VXMSkiaEngine> VXMDocManager::current_skia_engine() {
  if (!skia_engine_made_) {
    skia_engine_made_ = true;
    skia_engine_ = std::make_shared<VXMSkiaEngine>();
  }
  return skia_engine_;
}

std::shared_ptr<VXMEditorEngine> VXMDocManager::activeEngine() {
  if (current_pdf_engine) return current_pdf_engine;
  return current_skia_engine();
}

std::shared_ptr<VXMSkiaEngine> VXMDocManager::nativeEngineIfSkia() {
  if (engine_master != vxm::VXMRenderMaster::skia) return nullptr;
  return current_skia_engine();
}

void VXMDocManager::presentError(const std::exception_ptr& error) {
  if (error && current_vc) current_vc->presentError(error);
}

void VXMDocManager::releaseController() {
  // The document's automatic rendering test stops with it (a ticket already being filed goes on).
  if (menuState().auto_render_test_key)
    VXMRenderTestWindows::installed()->cancelAutoScan(*menuState().auto_render_test_key);
  if (current_vc) {
    tolvendi::ALog.generic_log("release_controller", tolvendi::tlog_level::debug);
    current_vc->removeOrganizeKeyMonitor();
  }
  if (panelState().win_main_observer) {
    QObject::disconnect(panelState().win_main_observer);
    panelState().win_main_observer = {};
  }
  if (panelState().win_key_observer) {
    QObject::disconnect(panelState().win_key_observer);
    panelState().win_key_observer = {};
  }
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  if (palettes.isActiveDoc(this)) palettes.setActiveDoc(nullptr);
  // The document's model, history and canvas buffers are freed from here on,
  // partly in later turns: that memory goes back to the system, not to the
  // allocator's reserve.
  platform::heap_give_back_after_close();
}

// ---- stores ----------------------------------------------------------------------------

platform::UserDefaults& VXMDocManager::userDefaults() const {
  return defaults_ ? *defaults_ : platform::UserDefaults::standard();
}

vxm::KDPrefUIObj& VXMDocManager::prefs() const { return prefs_ ? *prefs_ : vxm::KDPrefUIObj::shared(); }

void VXMDocManager::setStores(platform::UserDefaults* defaults, vxm::KDPrefUIObj* prefs) {
  defaults_ = defaults;
  prefs_ = prefs;
}

// ---- user-defaults readers ------------------------------------------------------------------
// A key that is present always wins: a stored false or 0 is honoured.

bool VXMDocManager::lockGuidesSetting() const { return userDefaults().boolean("vxm_lock_guides").value_or(false); }

bool VXMDocManager::smartGuidesSetting() const { return userDefaults().boolean("vxm_smart_guides").value_or(true); }

bool VXMDocManager::snapPointSetting() const { return userDefaults().boolean("vxm_snap_point").value_or(true); }

bool VXMDocManager::gridOriginIsMargin() const { return userDefaults().string("vxm_grid_origin") == "margin"; }

double VXMDocManager::defaultsDouble(const std::string& key, double fallback, double minimum) const {
  const std::optional<double> v = userDefaults().real(key);
  if (!v || !std::isfinite(*v) || *v < minimum) return fallback;
  return *v;
}

int64_t VXMDocManager::defaultsIntClamped(const std::string& key) const {
  const std::optional<int64_t> v = userDefaults().integer(key);
  if (!v) return 1;
  return std::clamp<int64_t>(*v, 1, 100);
}
