/*
 * Registers the factories that build each tool palette's widget and connects the spray store to
 * the drawing engine. Pathfinder, Pattern and Hatch views are built for a document, while Beta
 * Tools and Spray take none and work on shared objects. Hatch and Beta Tools receive the same two
 * shared objects.
 */
#include "palettes/tools/tool_palettes.h"

#include "app/controller/doc_manager.h"
#include "app/palettes/palette_window_manager.h"
#include "palettes/common/palette_root.h"
#include "app/controller/palette_manager.h"
#include "engines/core/editor_engine.h"
#include "engines/core/tool_sizes.h"
#include "engines/native/skia_engine.h"
#include "palettes/tools/beta_tools_state.h"
#include "palettes/tools/hatch_views.h"
#include "palettes/tools/pathfinder_view.h"
#include "palettes/tools/pattern_view.h"
#include "palettes/tools/spray_view.h"
#include "platform/core/main_actor.h"

namespace vxm::palettes {

void registerPathfinderPalette() {
  registerDocumentPalette("Pathfinder", QStringLiteral("vxm.pathfinder.root"),
                          [](const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm) -> QWidget* {
                            return new VXMPathfinderPaletteView(doc, vm);
                          });
}

namespace {

// The active document's engine at the moment of a request: its PDF engine,
// else its drawing engine.
std::shared_ptr<VXMEditorEngine> tool_palettes_active_engine() {
  // Looked up on each call, so a result belongs to that moment only. It is null without an active
  // document, which callers must check.
  const std::shared_ptr<VXMDocManager> doc = VXMPaletteManager::shared().active_doc();
  if (!doc) return nullptr;
  if (doc->current_pdf_engine) return doc->current_pdf_engine;
  return doc->current_skia_engine();
}

}  // namespace

void registerPatternPalette() {
  PaletteWindowManager::registerBody("Pattern", [](PaletteWindowManager& manager) -> QWidget* {
    // One model for the palette's life, across documents.
    auto model = std::make_shared<VXMPatternPaletteModel>(&tool_palettes_active_engine);
    // The factory's copy of the pointer keeps the model alive, so a view built for another
    // document gets the same model.
    return new VXMDocumentPaletteRoot(
        manager, QStringLiteral("vxm.pattern.root"),
        [model](const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm) -> QWidget* {
          return new VXMPatternPaletteView(model, doc, vm);
        });
  });
}

void registerHatchPalettes() {
  registerDocumentPalette("Hatch", QStringLiteral("vxm.hatch.root"),
                          [](const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM&) -> QWidget* {
                            return new VXMHatchPaletteView(doc, VXMHatchStore::shared(),
                                                           VXMBetaToolsState::shared());
                          });
  PaletteWindowManager::registerBody("Beta Tools", [](PaletteWindowManager&) -> QWidget* {
    return new VXMBetaToolsPaletteView(VXMBetaToolsState::shared(), VXMHatchStore::shared());
  });
}

void registerSprayPalette() {
  // The engine is chosen when the width arrives, not when the task runs, so a document switch in
  // between does not redirect the width. The captured pointer keeps that engine alive until then.
  VXMSprayStore::setSharedWidthSink([](int64_t width) {
    std::shared_ptr<VXMEditorEngine> engine = tool_palettes_active_engine();
    if (!engine) return;
    platform::startMainActorTaskNamed(std::nullopt, std::nullopt, [engine, width] {
      engine->js_set_spray_params_a(width, {});
    });
  });
  // The sink above pushes only a width; the full stroke settings are pulled here, computed from
  // the store for the width asked about.
  vxm_set_spray_parameters_provider([](double width) { return VXMSprayStore::shared().strokeParams(width); });
  PaletteWindowManager::registerBody("Spray", [](PaletteWindowManager&) -> QWidget* {
    return new VXMSprayPaletteView(VXMSprayStore::shared());
  });
}

}  // namespace vxm::palettes
