/*
 * Binds each palette name to a factory that makes its view. Five palettes go through
 * registerDocumentPalette, whose factories receive a document pointer and a panel model; the debug
 * palette registers with the window manager directly and uses neither.
 */
#include "palettes/objects/object_palettes.h"

#include "app/controller/doc_manager.h"
#include "app/dialogs/measure_readout.h"
#include "app/palettes/palette_window_manager.h"
#include "palettes/common/palette_root.h"
#include "palettes/objects/align_view.h"
#include "palettes/objects/colors_view.h"
#include "palettes/objects/debug_palette_view.h"
#include "palettes/objects/info_view.h"
#include "palettes/objects/stroke_view.h"
#include "palettes/objects/transparency_view.h"

namespace vxm::palettes {
namespace {

// A palette whose view is made over the active document's panel model alone.
template <class View>
void registerPanelPalette(const std::string& name, const QString& rootName) {
  // View must be constructible from the panel model alone. A view that needs the document as well,
  // like the align view, registers with its own lambda.
  registerDocumentPalette(name, rootName, [](const std::shared_ptr<VXMDocManager>&, SVGInfoPanelVM& vm) -> QWidget* {
    return new View(vm);
  });
}

}  // namespace

void registerColorsPalette() { registerPanelPalette<VXMColorsPaletteView>("Colors", QStringLiteral("vxm.colors.root")); }

void registerAlignPalette() {
  registerDocumentPalette("Align", QStringLiteral("vxm.align.root"),
                          [](const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm) -> QWidget* {
                            return new VXMAlignPaletteView(doc, vm);
                          });
}

void registerInfoPalette() {
  registerDocumentPalette("Info", QStringLiteral("vxm.info.root"),
                          [](const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm) -> QWidget* {
                            // The view takes the measurement model by reference, so it needs one
                            // even when the document pointer is null; vxmSharedEmptyMeasure()
                            // supplies it then.
                            VXMMeasureVM& measure = doc ? doc->panelState().svg_measure_vm : vxmSharedEmptyMeasure();
                            return new VXMInfoPaletteView(doc, vm, measure);
                          });
}

void registerTransparencyPalette() {
  registerPanelPalette<VXMTransparencyView>("Transparency", QStringLiteral("vxm.transparency.root"));
}

void registerStrokePalette() { registerPanelPalette<VXMStrokeSettingsView>("Stroke", QStringLiteral("vxm.stroke.root")); }

void registerDebugPalette() {
  // The factory ignores the manager it is handed; the body comes whole from makeDebugPalette.
  PaletteWindowManager::registerBody("Debug", [](PaletteWindowManager&) -> QWidget* { return makeDebugPalette(); });
}

}  // namespace vxm::palettes
