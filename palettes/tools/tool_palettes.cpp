#include "palettes/tools/tool_palettes.h"

#include "app/controller/doc_manager.h"
#include "app/palettes/palette_window_manager.h"
#include "palettes/common/palette_root.h"
#include "palettes/tools/pathfinder_view.h"

namespace vxm::palettes {

void registerPathfinderPalette() {
  PaletteWindowManager::registerBody("Pathfinder", [](PaletteWindowManager& manager) -> QWidget* {
    return new VXMDocumentPaletteRoot(manager, QStringLiteral("vxm.pathfinder.root"),
                                      [](const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm) -> QWidget* {
                                        return new VXMPathfinderPaletteView(doc, vm);
                                      });
  });
}

}  // namespace vxm::palettes
