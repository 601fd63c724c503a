// The View and Window menus' commands of a document: rulers and pixel perfect
// (application settings, stored at once, applied to this document's windows
// and engine), outline display, fit and zoom, the pages sidebar, the Colors
// and Info palettes and the keyboard-shortcuts list.
#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/gpu_window_port.h"
#include "app/controller/menu_services.h"
#include "app/window/pages_sidebar_state.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/ruler_container.h"
#include "app/window/pages_sidebar_state.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/main_queue.h"

namespace {
using Weak = std::weak_ptr<VXMDocManager>;

// Sets the container's rulers; lays it out again only when they changed.
void showRulers(VXMGPURulerContainerView* container, bool shown) {
  if (!container || container->rulersVisible() == shown) return;
  container->setRulersVisible(shown);
  container->layoutRulers();
}
}  // namespace

void VXMDocManager::applyRulersSetting() {
  const Weak weak = weakSelf();
  // The declarative rulers stay off: the ruler containers draw the rulers.
  platform::MainQueue::shared().post([weak] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->canvasState().native_rulers_vm.setEnabled(false);
  });
  const bool shown = prefs().settings().view_rulers;
  if (current_vc) showRulers(current_vc->skia_container(), shown);
  if (gpu_window) showRulers(gpu_window->rulerContainer(), shown);
  if (!editor_ready()) return;
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  if (!engine) return;
  platform::MainQueue::shared().post([engine, shown] { engine->js_set_native_rulers_a(shown, {}); });
}

void VXMDocManager::x_toggle_pixel_perfect() {
  vxm::KDSettings settings = prefs().settings();
  settings.pixel_perfect = !settings.pixel_perfect;
  prefs().setSettings(settings);
  applyPixelPerfectSetting();
}

void VXMDocManager::applyPixelPerfectSetting() {
  if (!editor_ready()) return;
  std::shared_ptr<VXMEditorEngine> engine = activeEngine();
  if (!engine) return;
  const bool on = prefs().settings().pixel_perfect;
  platform::MainQueue::shared().post([engine, on] { engine->js_set_pixel_perfect_a(on, {}); });
}

void VXMDocManager::setWireframe(bool on) {
  canvasState().is_wireframe = on;
  synchronizeWindowTitles();
  applyViewSettings();
}

void VXMDocManager::x_zoom_fit() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas) return;
  if (pdf_model && pdf_model->organizeGridColumns() > 0 && pageState().organize_grid_world &&
      pageState().organize_grid_world->width() > 0 && canvas->width() > 0) {
    // Bringing the grid into view belongs to the organise-pages grid, which has no layout here yet.
    canvas->setZoomPercent(canvas->width() * 100.0 / pageState().organize_grid_world->width());
    return;
  }
  canvas->fitPage();
}

void VXMDocManager::x_zoom_in() {
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->zoomInStep();
}

void VXMDocManager::x_zoom_out() {
  // The document window's canvas steps by its own factor.
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->zoomOutStep();
}

void VXMDocManager::x_actual_size() {
  if (VXMSkiaView* canvas = main_skia_view.data()) canvas->zoomActualSize();
}

void VXMDocManager::x_view_pages_sidebar() {
  VXMPagesSidebarState& sidebar = VXMPagesSidebarState::shared();
  sidebar.setVisible(!sidebar.visible());
}

void VXMDocManager::x_toggle_colors_palette() {
  bindInfoPanelDelegate();
  togglePalette("Colors");
}

void VXMDocManager::x_toggle_info_palette() {
  bindInfoPanelDelegate();
  togglePalette("Info");
}

void VXMDocManager::x_keyboard_shortcuts() { vxm_menu_services::showShortcutsWindow()(); }
