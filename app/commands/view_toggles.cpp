// The View menu's display toggles. All but two are application-wide: the
// action flips one user-defaults key and every open document applies its view
// settings again, so every canvas changes together and the next launch starts
// the same way. The bounding box (doc_manager_view_settings.cpp) is kept in
// memory only; the outline view belongs to one document.
#include <QAction>

#include "app/controller/doc_manager.h"
#include "app/controller/gpu_window_port.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "platform/qt/user_defaults.h"

namespace {

// Flips the stored Boolean (absent reads false) and re-applies everywhere.
void flipAndApplyEverywhere(VXMDocManager& ctl, const char* key) {
  platform::UserDefaults& defaults = ctl.userDefaults();
  defaults.set_boolean(key, !defaults.boolean(key).value_or(false));
  for (const std::shared_ptr<VXMDocManager>& c : VXMDocManager::openControllers()) c->applyViewSettings();
}

}  // namespace

void VXMDocManager::x_toggle_show_transparency() { flipAndApplyEverywhere(*this, "vxm_show_transparency"); }
void VXMDocManager::x_toggle_show_grid() { flipAndApplyEverywhere(*this, "vxm_show_grid"); }
void VXMDocManager::x_toggle_artboard() { flipAndApplyEverywhere(*this, "vxm_hide_artboard"); }
void VXMDocManager::x_toggle_page_tiling() { flipAndApplyEverywhere(*this, "vxm_hide_page_tiling"); }
void VXMDocManager::x_toggle_hide_edges() { flipAndApplyEverywhere(*this, "vxm_hide_edges"); }
void VXMDocManager::x_toggle_hide_guides() { flipAndApplyEverywhere(*this, "vxm_hide_guides"); }

void VXMDocManager::x_toggle_snap_point() {
  // The effective value flips: with no key stored snapping is on, so the first toggle stores false.
  userDefaults().set_boolean("vxm_snap_point", !snapPointSetting());
  for (const std::shared_ptr<VXMDocManager>& c : openControllers()) c->applyViewSettings();
}

void VXMDocManager::x_toggle_snap_grid() {
  platform::UserDefaults& defaults = userDefaults();
  defaults.set_boolean("vxm_snap_grid", !defaults.boolean("vxm_snap_grid").value_or(false));
  for (const std::shared_ptr<VXMDocManager>& c : openControllers()) c->applySnapSettings();
}

void VXMDocManager::x_toggle_lock_guides(QAction* sender) {
  const bool locked = !lockGuidesSetting();
  userDefaults().set_boolean("vxm_lock_guides", locked);
  if (sender) {
    sender->setCheckable(true);
    sender->setChecked(locked);
    sender->setText(locked ? QStringLiteral("Unlock Guides") : QStringLiteral("Lock Guides"));
  }
  for (const std::shared_ptr<VXMDocManager>& c : openControllers()) c->applyGuidesLock();
}

void VXMDocManager::applyGuidesLock() {
  const bool locked = lockGuidesSetting();
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->setGuidesLocked(locked);
  if (gpu_window)
    if (VXMSkiaView* canvas = gpu_window->skiaView()) canvas->setGuidesLocked(locked);
}

void VXMDocManager::x_toggle_outline() { setWireframe(!canvasState().is_wireframe); }

void VXMDocManager::x_make_guides() {
  runEngineCommand([](VXMDocManager&, const std::shared_ptr<VXMEditorEngine>& engine) {
    engine->js_make_guides_a({});
  });
}

void VXMDocManager::x_clear_guides() {
  runEngineCommand([](VXMDocManager&, const std::shared_ptr<VXMEditorEngine>& engine) {
    engine->js_clear_guides_a({});
  });
}
