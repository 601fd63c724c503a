#include "pdfui/common/snapshot_read.h"

#include "app/controller/palette_manager.h"
#include "models/pdf/pdf_controller_calls.h"

namespace vxm::pdfui {

bool paletteRefreshAllowed(bool force, const std::shared_ptr<VXMDocManager>& doc, const std::string& palette) {
  if (force) return true;
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  return palettes.active_doc() == doc && palettes.isPaletteVisible(palette);
}

}  // namespace vxm::pdfui
