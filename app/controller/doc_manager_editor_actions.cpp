// Editor actions: the short texts the canvas hands on through onEditorAction
// (its keys, its Edit menu actions, its context menu, its double-clicks), and
// the menu-command services they reach (outline view, rulers, palettes,
// paste into a drawing, a linked image's original).
//
// A few act at once; the rest run in a later main-queue turn as one command:
// on the PDF model for a PDF document, on the native engine for a drawing.
#include <QApplication>
#include <QRect>
#include <QWidget>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/controller/links_original.h"
#include "app/controller/palette_manager.h"
#include "app/settings/pref_ui_obj.h"
#include "canvas/view/skia_view.h"
#include "engines/native/skia_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace {

constexpr std::string_view kEditOriginal = "editoriginal:";
// Where duplicated and pasted PDF page objects land, from their originals.
constexpr double kPdfCopyOffset = 20;

void debugLog(const std::string& text) { tolvendi::ALog.generic_log(text, tolvendi::tlog_level::debug); }

}  // namespace

void VXMDocManager::handleEditorAction(const std::string& action) {
  if (action == "toggle:outline") return x_toggle_outline();
  if (action == "toggle:rulers") return x_view_rulers();
  if (action == "open:gradient") return showGradientPalette();
  if (action.rfind(kEditOriginal, 0) == 0) return editOriginal(action.substr(kEditOriginal.size()));
  if (action == "areatypeoptions") return x_area_type_options();
  std::weak_ptr<VXMDocManager> weak = weakSelf();
  platform::MainQueue::shared().post([weak, action] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->routeEditorAction(action);
  });
}

void VXMDocManager::routeEditorAction(const std::string& action) {
  if (const std::shared_ptr<VXMPdfControllerCalls> pdf = pdf_model) {
    // Plain text of the PDF text selection, through the active engine.
    auto copyText = [this] {
      if (std::shared_ptr<VXMEditorEngine> engine = activeEngine()) engine->js_copy_selected_text_a({});
    };
    if (action == "delete") {
      VXMSkiaView* canvas = main_skia_view.data();
      if (canvas && canvas->vxm_pdfObjectDeleteSelected()) return;
      pdf->deleteSelection();
    } else if (action == "duplicate") {
      pdf->duplicateSelectionByDx(kPdfCopyOffset, kPdfCopyOffset);
    } else if (action == "copy") {
      if (pdf->hasTextSelection() || !pdf->copySelectionToPasteboard()) copyText();
    } else if (action == "cut") {
      if (pdf->copySelectionToPasteboard()) pdf->deleteSelection();
    } else if (action == "paste") {
      if (!pdf->pasteObjectsFromPasteboardWithDx(kPdfCopyOffset, kPdfCopyOffset))
        debugLog("PDF paste: the pasteboard carries no objects of this document — nothing pasted");
    } else {
      debugLog("PDF P4: editor action '" + action + "' has no PDF route yet — swallowed");
    }
    return;
  }
  std::shared_ptr<VXMSkiaEngine> engine = nativeEngineIfSkia();
  if (!engine) return;
  if (action == "delete") return engine->deleteSelected({});
  if (action == "duplicate") return engine->duplicateSelected({});
  if (action == "copy") return engine->copySelection({});
  if (action == "cut") return engine->cutSelection({});
  if (action == "paste") return pasteIntoDrawing();
  if (action == "reset_transform") return engine->resetTransform({});
  if (action == "paint:switch") return engine->switchPaint({});
  if (action == "paint:default") return engine->paintDefault({});
  if (action == "paint:none") return engine->setPaintNone({});
}

void VXMDocManager::x_view_rulers() {
  vxm::KDSettings settings = prefs().settings();
  settings.view_rulers = !settings.view_rulers;
  prefs().setSettings(settings);
  applyRulersSetting();
}

void VXMDocManager::x_area_type_options() { showAreaTypeOptions(false); }

void VXMDocManager::showPalette(const std::string& name) {
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  palettes.setActiveDoc(shared_from_this());
  QWidget* root = current_vc ? current_vc->view() : nullptr;
  palettes.setPaletteVisible(name, root ? root->window() : nullptr, QRect());
}

void VXMDocManager::editOriginal(const std::string& href) {
  if (href.empty()) return;
  std::string folder;
  if (std::shared_ptr<VXMDocumentHost> doc = xdoc.lock()) {
    if (std::optional<std::string> path = doc->fileURL()) folder = vxmFolderOfFile(*path);
  }
  const VXMLinkedOriginal original = vxmResolveLinkedOriginal(href, folder);
  if (original.openable && vxmLinkedOriginalOpener()(original.path)) return;
  tolvendi::ALog.generic_log("Links: not opening the original \"" + original.path + "\": " + original.reason,
                             tolvendi::tlog_level::warning);
  presentError(std::make_exception_ptr(
      tolvendi::TLGenericError::errorWithMessage("The original file could not be found:\n" + original.path)));
}
