/*
 * Hands the palette framework a factory under the palette's name; each call of it builds a new
 * root widget for the given manager.
 */
#include "pdfui/docinfo/docinfo_palette.h"

#include "app/palettes/palette_window_manager.h"
#include "pdfui/docinfo/docinfo_view.h"

namespace vxm::pdfui {

void registerDocumentInfoPalette() {
  using vxm::palettes::PaletteWindowManager;
  PaletteWindowManager::registerBody(kDocumentInfoPalette, [](PaletteWindowManager& manager) -> QWidget* {
    return new VXMDocumentInfoPaletteRoot(manager);
  });
}

}  // namespace vxm::pdfui
