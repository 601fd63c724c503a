#include "pdfui/common/snapshot_read.h"

#include "app/controller/palette_manager.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"

namespace vxm::pdfui {

bool paletteRefreshAllowed(bool force, const std::shared_ptr<VXMDocManager>& doc, const std::string& palette) {
  if (force) return true;
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  return palettes.active_doc() == doc && palettes.isPaletteVisible(palette);
}

void readSnapshotOffMain(std::shared_ptr<VXMPdfControllerCalls> model,
                         std::function<std::string(VXMPdfControllerCalls&)> read,
                         std::function<void(std::string text)> apply) {
  platform::GlobalQueue::shared(platform::QualityOfService::utility)
      .async([model = std::move(model), read = std::move(read), apply = std::move(apply)]() mutable {
        std::string text = read(*model);
        platform::MainQueue::shared().post([model = std::move(model), apply = std::move(apply),
                                            text = std::move(text)]() mutable { apply(std::move(text)); });
      });
}

}  // namespace vxm::pdfui
