// Files and swatches dropped on the canvas. Files on a PDF document go to
// its drop handling with the view point as it came; on a drawing an SVG file
// (by its extension, any letter case) is imported and every other file is
// placed as a linked image, the n-th of them 12 × n content units down and
// to the right of the drop point. A swatch of the document's library (not a
// gradient) dropped on an element selects it and fills it; the usage counts
// are read again afterwards.
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/controller/doc_manager.h"
#include "canvas/view/skia_view.h"
#include "platform/core/main_queue.h"

namespace {

std::optional<VXMSwatch> doc_manager_drops_swatch(VXMDocManager& c, const std::string& id) {
  for (const VXMSwatch& s : c.panelState().svg_swatches_vm.swatches())
    if (s.id == id) return s;
  return std::nullopt;
}

bool doc_manager_drops_is_svg(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  return ext == ".svg";
}

}  // namespace

void VXMDocManager::dropFilesOnCanvas(const std::vector<std::string>& paths, gfx::Point viewPoint) {
  if (pdf_model) return placeDroppedFiles(paths, viewPoint);
  gfx::Point at = viewPoint;
  if (main_skia_view) at = main_skia_view->contentPointFromViewPoint(VXMViewPoint{viewPoint.x, viewPoint.y});
  int n = 0;
  for (const std::string& path : paths) {
    if (doc_manager_drops_is_svg(path)) {
      placeSVGFile(path);
      continue;
    }
    placeLinkedImage(path, gfx::Point{at.x + 12.0 * n, at.y + 12.0 * n});
    ++n;
  }
}

void VXMDocManager::installCanvasDropCallbacks(VXMSkiaView* canvas) {
  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  canvas->onDropFiles = [weak](const QList<QUrl>& urls, double x, double y) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    std::vector<std::string> paths;
    for (const QUrl& u : urls)
      if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
    self->dropFilesOnCanvas(paths, gfx::Point{x, y});
  };
  canvas->onSwatchDragProbe = [weak](const std::string& id) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return false;
    const std::optional<VXMSwatch> s = doc_manager_drops_swatch(*self, id);
    return s && !s->isGradient();
  };
  canvas->onDropSwatch = [weak](const std::string& id, const std::string& nid) {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    const std::optional<VXMSwatch> found = doc_manager_drops_swatch(*self, id);
    if (!found || found->isGradient()) return;
    if (VXMSkiaView* c = self->main_skia_view.data(); c && !nid.empty()) c->applySelectionNids({nid});
    self->panelState().svg_swatches_vm.apply(*found, SVGPanelEnumColorType::fill, 100);
    platform::MainQueue::shared().post([weak] {
      if (std::shared_ptr<VXMDocManager> again = weak.lock()) again->panelState().svg_swatches_vm.refreshUsage();
    });
  };
}

void VXMDocManager::recordLinkedFile(const std::string& path) {
  // Security-scoped bookmarks do not exist here: the path is kept.
  if (std::find(canvasState().linked_files_.begin(), canvasState().linked_files_.end(), path) ==
      canvasState().linked_files_.end())
    canvasState().linked_files_.push_back(path);
}
