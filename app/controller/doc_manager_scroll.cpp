// Scroll geometry, the canvas's camera and spread reports, the measure and
// live-metrics readouts, and the panel feeds engines and view models reach
// the controller with (image list, measure, palettes toggles).
//
// Camera reports arrive for every zoom and pan step; any number within one
// main-queue turn make one status update, and the scroll geometry is
// published only when it changed.
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/links_original.h"
#include "app/controller/palette_manager.h"
#include "app/controller/scroll_geometry.h"
#include "app/window/ruler_container.h"
#include "canvas/view/rulers.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/core/pdf_page_navigation.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/main_queue.h"

std::optional<VXMWorkareaScroll> VXMDocManager::scrollGeometry() const {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas) return std::nullopt;
  gfx::Rect visible;
  double scale = 0;
  if (!canvas->navigatorPageRect(nullptr, &visible, &scale) || !(scale > 0)) return std::nullopt;
  svgscene::Rect content;
  if (!canvas->contentBoundsDoc(&content) || content.empty()) return std::nullopt;
  return vxmScrollGeometry(visible, scale, gfx::Rect::LTRB(content.xmin, content.ymin, content.xmax, content.ymax),
                           canvas->width(), canvas->height());
}

void VXMDocManager::refreshWorkareaScroll() {
  panelState().svg_bottom_panel_sui_vm.set_svg_workarea_scroll(scrollGeometry());
}

void VXMDocManager::scrollCanvas(const VXMWorkareaScroll& geometry, double x, double y) {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas) return;
  const gfx::Point pan = vxmScrollPan(geometry, x, y);
  if (pan.x != 0 || pan.y != 0) canvas->panByViewDelta({pan.x, pan.y});
}

void VXMDocManager::cameraChanged() {
  if (canvasState().native_camera_update_pending) return;
  canvasState().native_camera_update_pending = true;
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (self) self->applyCameraUpdate();
  });
}

void VXMDocManager::applyCameraUpdate() {
  // Done already (drawBeforeFirstPaint) when no report came since.
  if (!canvasState().native_camera_update_pending) return;
  canvasState().native_camera_update_pending = false;
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas) return;
  ++canvasState().camera_updates;
  setCurrentZoom(static_cast<float>(canvas->zoomPercent()));
  if (std::optional<VXMWorkareaScroll> g = scrollGeometry();
      g && panelState().svg_bottom_panel_sui_vm.svg_workarea_scroll() != g)
    panelState().svg_bottom_panel_sui_vm.set_svg_workarea_scroll(g);
  // While the organise-pages grid shows, a pan or zoom never leaves it out of view.
  frameOrganizeGrid();
}

void VXMDocManager::drawBeforeFirstPaint() {
  VXMSkiaView* canvas = main_skia_view.data();
  if (!canvas) return;
  // The widgets the boot added or changed (the pages sidebar's list, the
  // status bar's page field) are laid out first, as a paint would find them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  applyCameraUpdate();
  if (VXMGPURulerContainerView* container = current_vc ? current_vc->skia_container() : nullptr) {
    for (VXMSkiaRulerView* ruler : {container->hRuler(), container->vRuler(), container->corner()})
      if (ruler && ruler->isVisible() && ruler->renderScheduled()) ruler->renderNow();
  }
  canvas->renderNow();
}

void VXMDocManager::targetSpreadChanged(int spread) {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  platform::MainQueue::shared().post([weak, spread]() mutable {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self || !self->pdf_model) return;
    auto* pages = dynamic_cast<VXMPdfPageNavigation*>(self->current_pdf_engine.get());
    if (!pages) return;
    // The spread the canvas targets now, not the one of this report: two pans
    // in one turn (a resync keeping its anchor, then scrolling to the current
    // page) post two reports, and each going to its own spread would send the
    // page back and forth for ever.
    if (const VXMSkiaView* canvas = self->main_skia_view.data()) spread = canvas->targetSpreadIndex();
    const int64_t current = pages->current_page_index();
    const std::optional<int64_t> page = self->pdf_model->pageIndexForSpread(spread, current);
    if (page && *page != current) pages->goToPage(*page, {});
  });
}

void VXMDocManager::showMeasure(const std::map<std::string, double>& values) {
  auto get = [&values](const char* key) {
    auto it = values.find(key);
    return it == values.end() ? 0.0 : it->second;
  };
  panelState().svg_measure_vm.setMeasure(
      VXMMeasure{get("x1"), get("y1"), get("x2"), get("y2"), get("dx"), get("dy"), get("dist"), get("angle")});
  showPalette("Info");
}

void VXMDocManager::liveMetrics(bool show, bool hasAngle, double x, double y, double w, double h, double angle) {
  SVGInfoPanelVM& info = panelState().svg_info_panel_sui_vm;
  if (!show) return info.scheduleLiveMetricsClear();
  info.bumpLiveMetricsClearToken();
  VXMLiveMetrics box{x, y, w, h, hasAngle ? std::optional<double>(angle) : std::nullopt};
  if (info.live_metrics() != box) info.set_live_metrics(box);
}

void VXMDocManager::deliverImageList(const nlohmann::json& entries) {
  panelState().svg_links_vm.setJs(activeEngine());
  std::string folder;
  if (std::shared_ptr<VXMDocumentHost> host = xdoc.lock())
    if (std::optional<std::string> path = host->fileURL()) folder = vxmFolderOfFile(*path);
  panelState().svg_links_vm.setDocumentFolder(folder);
  panelState().svg_links_vm.applyList(entries);
}

void VXMDocManager::toggleAllPalettes() { VXMPaletteManager::shared().toggleAllPaletteWindows(); }

void VXMDocManager::togglePalettes(int mode) {
  if (mode == 2) return VXMPaletteManager::shared().toggleAllPaletteWindowsExceptTools();
  toggleAllPalettes();
}

void VXMDocManager::setCurrentZoom(float zoom) {
  if (zoom == canvasState().current_zoom && zoom == panelState().svg_bottom_panel_sui_vm.svg_zoom()) return;
  canvasState().current_zoom = zoom;
  panelState().svg_bottom_panel_sui_vm.set_svg_zoom(zoom);
  synchronizeWindowTitles();
}
