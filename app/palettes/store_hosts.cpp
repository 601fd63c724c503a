/*
 * Connects the brush and symbol stores to whichever document is active in a palette window
 * manager. installStoreHosts builds one host per store out of callbacks, and those that need a
 * document look it up when they run, so switching documents needs no new install. They hold the
 * manager through a QPointer and answer null, false or nothing once it is destroyed. A file-wide
 * pointer remembers the manager installed last, and withdrawStoreHosts clears the hosts for that
 * manager alone.
 */
#include "app/palettes/store_hosts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <optional>
#include <string>

#include "app/controller/doc_manager.h"
#include "app/menus/responder.h"
#include "app/palettes/owned_palette_panel.h"
#include "app/palettes/palette_window_manager.h"
#include "app/stores/brushes/brushes_store.h"
#include "app/stores/store_host.h"
#include "app/stores/symbols/symbols_store.h"
#include "engines/native/skia_engine.h"
#include "engines/panel/selected_panel.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/vector/skia_model.h"

namespace vxm::palettes {
namespace {

// Compared by address in withdrawStoreHosts and not dereferenced; it owns nothing.
PaletteWindowManager* g_store_hosts_manager = nullptr;

std::shared_ptr<VXMEditorEngine> store_hosts_engine(const QPointer<PaletteWindowManager>& m) {
  std::shared_ptr<VXMDocManager> doc = m ? m->active_doc() : nullptr;
  if (!doc) return nullptr;
  // A PDF engine takes precedence; the Skia engine is asked for only when the document has none.
  if (doc->current_pdf_engine) return doc->current_pdf_engine;
  return doc->current_skia_engine();
}

bool store_hosts_selection(const QPointer<PaletteWindowManager>& m) {
  std::shared_ptr<VXMDocManager> doc = m ? m->active_doc() : nullptr;
  return doc && doc->hasSelection();
}

void store_hosts_alert(const std::string& message, const std::string& informative) {
  QApplication::beep();
  QMessageBox box(QMessageBox::Information, QString(), QString::fromStdString(message), QMessageBox::Ok,
                  VXMResponderChain::dialogParent());
  box.setInformativeText(QString::fromStdString(informative));
  box.setObjectName(QStringLiteral("vxm.store.alert"));
  box.exec();
}

bool store_hosts_confirm_delete(const std::string& message, const std::string& informative) {
  QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(message), QMessageBox::NoButton,
                  VXMResponderChain::dialogParent());
  box.setInformativeText(QString::fromStdString(informative));
  box.setObjectName(QStringLiteral("vxm.symbols.delete"));
  QPushButton* remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  // An auto-default button becomes the default when it gains focus. Turning that off keeps Return
  // on Cancel even after focus has moved to Delete.
  remove->setAutoDefault(false);
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  // Escape and closing the box count as a click on Cancel, so both answer false.
  return box.clickedButton() == remove;
}

// What every store's host answers, from the active document of `m`; the
// store's panel is the palette `panel`.
void fillStoreHost(VXMStoreHost& host, const QPointer<PaletteWindowManager>& m, const char* panel) {
  host.engine = [m] { return store_hosts_engine(m); };
  host.hasSelection = [m] { return store_hosts_selection(m); };
  host.alert = store_hosts_alert;
  // The lambda keeps the `panel` pointer, not a copy of the text, so the name must outlive the
  // host. Both callers pass string literals.
  host.showPanel = [m, panel] {
    if (m) m->ownedPanel(panel)->showPanel();
  };
  host.hidePanel = [m, panel] {
    if (m) m->ownedPanel(panel)->hidePanel();
  };
  host.panelVisible = [m, panel] { return m && m->ownedPanel(panel)->isVisible(); };
}

}  // namespace

void showStoreInfoAlert(const char* message, const char* informative) { store_hosts_alert(message, informative); }

void installStoreHosts(PaletteWindowManager& manager, ::VXMBrushesStore& brushes, ::VXMSymbolsStore& symbols) {
  g_store_hosts_manager = &manager;
  QPointer<PaletteWindowManager> m(&manager);
  VXMBrushesHost b;
  fillStoreHost(b, m, "Brushes");
  b.hasDocument = [m] { return m && m->active_doc() != nullptr; };
  b.documentDefs = [m](const std::string& markup) -> std::optional<std::string> {
    std::shared_ptr<VXMDocManager> doc = m ? m->active_doc() : nullptr;
    // No value means there is no vector model to ask: no document, a PDF document, or no engine.
    // An empty string means the model exists but has no master, or has no definitions for this
    // markup.
    if (!doc || doc->current_pdf_engine) return std::nullopt;
    std::shared_ptr<VXMSkiaEngine> engine = doc->current_skia_engine();
    VXMSkiaModel* model = engine ? engine->skia_model() : nullptr;
    if (!model) return std::nullopt;
    if (!model->hasMaster()) return std::string();
    return model->masterDefsMarkupForMarkup(markup).value_or("");
  };
  brushes.setHost(std::move(b));

  VXMSymbolsHost s;
  fillStoreHost(s, m, "Symbols");
  s.newSymbolEnabled = [m] {
    std::shared_ptr<VXMDocManager> doc = m ? m->active_doc() : nullptr;
    if (!doc) return false;
    // With a PDF model the scene's own selection count decides; otherwise the panel state does,
    // and a missing panel counts as no selection.
    if (doc->pdf_model) return doc->pdf_model->sceneSelectionCount() > 0;
    const std::shared_ptr<const SVGSelectedPanel>& panel = doc->panelState().svg_info_panel_sui_vm.svg_panel();
    return panel && panel->has_selection;
  };
  s.confirmDelete = store_hosts_confirm_delete;
  symbols.setHost(std::move(s));
}

void withdrawStoreHosts(PaletteWindowManager& manager, ::VXMBrushesStore& brushes, ::VXMSymbolsStore& symbols) {
  // After installing A and then B, withdrawing A must leave B's hosts in place, so a manager that
  // is no longer the current one changes nothing.
  if (g_store_hosts_manager != &manager) return;
  g_store_hosts_manager = nullptr;
  brushes.setHost({});
  symbols.setHost({});
}

}  // namespace vxm::palettes
