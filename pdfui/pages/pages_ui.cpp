/*
 * Plugs the pages UI into the hooks that the app layer calls, by filling the shared page-tools
 * table, two callback slots and the palette registry, so that layer can create models, views and
 * dialogs without naming their classes.
 */
#include "pdfui/pages/pages_ui.h"

#include "app/controller/doc_manager.h"
#include "app/controller/page_tools.h"
#include "app/controller/pdf_page_gesture_slots.h"
#include "app/palettes/palette_window_manager.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/pages/link_tool.h"
#include "pdfui/pages/organize_view.h"
#include "pdfui/pages/page_dialogs.h"
#include "pdfui/pages/pages_model.h"
#include "pdfui/pages/pages_view.h"
#include "platform/qt/user_defaults.h"

namespace vxm::pdfui {

void registerPagesUi() {
  VXMPageTools& tools = vxmPageTools();
  tools.makePagesModel = [](const std::weak_ptr<VXMDocManager>& controller) -> std::shared_ptr<VXMPagesModelPort> {
    std::shared_ptr<VXMDocManager> c = controller.lock();
    // A controller that is already gone yields no model, so callers must accept null.
    if (!c) return nullptr;
    // The model keeps a reference to these defaults but holds the controller weakly, so the
    // defaults must outlive the model.
    return std::make_shared<VXMPagesVM>(controller, c->userDefaults());
  };
  tools.makeSidebarBody = [](QWidget* pane, std::weak_ptr<VXMDocManager> document) -> QWidget* {
    return new VXMPagesSidebarView(std::move(document), pane);
  };
  tools.runCropPagesDialog = runCropPagesDialog;
  tools.runInsertPagesDialog = runInsertPagesDialog;
  tools.runExtractPagesDialog = runExtractPagesDialog;
  tools.makeOrganizeOverlay = [](QWidget* editor, std::weak_ptr<VXMDocManager> controller)
      -> std::unique_ptr<VXMOrganizeOverlayPort> { return std::make_unique<VXMOrganizeOverlay>(editor, std::move(controller)); };
  vxmPdfAnnotGestureSlot() = vxmHandlePdfAnnotRect;
  // Stamping and the other page-content commands make every thumbnail stale.
  pageThumbnailsStale() = [](VXMDocManager& doc) {
    // A document without a pages model is skipped, having no thumbnail cache to drop.
    if (std::shared_ptr<VXMPagesModelPort> pages = doc.pages_vm()) pages->invalidateThumbnails();
  };
  // The body is created without a parent, so the caller takes over its ownership.
  vxm::palettes::PaletteWindowManager::registerBody(
      "Pages", [](vxm::palettes::PaletteWindowManager&) -> QWidget* { return new VXMPagesPaletteRoot(false); });
}

}  // namespace vxm::pdfui
