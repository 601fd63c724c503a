/*
 * Connects Qt menus to the hover preview and marks variable families in them. followFontMenu()
 * passes a menu's show, hover and hide signals to a VXMFontPreview and hands it a sampler that
 * looks up the deepest highlighted action and its family. The shared preview finds its engine
 * through the responder chain or the current document. Dynamic properties on the menus and actions
 * remember what has been done to them, so repeated calls do not connect twice or remove foreign
 * icons.
 */
#include "palettes/text/font_preview_menus.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QVariant>

#include "app/controller/doc_manager.h"
#include "app/controller/font_families.h"
#include "app/menus/doc_manager_responder.h"
#include "app/menus/responder.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "app/toolbox/variable_font_badge.h"
#include "engines/core/editor_engine.h"
#include "engines/core/info_panel_protocol.h"
#include "engines/core/reporting.h"
#include "palettes/text/font_family_entries.h"
#include "palettes/text/font_preview.h"
#include "palettes/text/text_engine_lookup.h"

namespace vxm::palettes {
namespace {

constexpr const char* kFontMenuFollowed = "vxmFontPreviewFollowed";
constexpr const char* kFontMenuBadge = "vxmVariableFontBadge";

// A controller's engine when it also serves the panels.
std::shared_ptr<VXMEditorEngine> font_preview_engine_of(const std::shared_ptr<VXMDocManager>& doc) {
  // The cast is only a test: the engine is returned under its own type, and a null engine also
  // ends as null.
  std::shared_ptr<VXMEditorEngine> engine = vxmTextEngineOf(doc);
  return std::dynamic_pointer_cast<SVGInfoPanelVMProtocol>(engine) ? engine : nullptr;
}

// The key document's controller (the target of the font size menu's
// action), else the shared document controller's current document.
std::shared_ptr<VXMEditorEngine> font_preview_resolve_engine() {
  if (auto* responder = dynamic_cast<VXMDocManagerResponder*>(VXMResponderChain::targetForAction("x_set_font_size_menu:")))
    if (std::shared_ptr<VXMDocManager> doc = responder->controller()) return font_preview_engine_of(doc);
  if (std::shared_ptr<Document> document = VXMNewDocumentController::shared().currentDocument())
    return font_preview_engine_of(document->doc_gui);
  return nullptr;
}

}  // namespace

VXMFontPreview& VXMFontPreview::shared() {
  // Never deleted, so the plain pointer that followed menus keep to it stays valid until the
  // process ends.
  static auto* preview = new VXMFontPreview(
      {font_preview_resolve_engine, [](const std::string& line) { vxmLogFileWrite("FONTPREVIEW", line); }});
  return *preview;
}

std::optional<std::string> fontMenuItemFamily(const QAction* item) {
  if (!item || item->menu() || item->isSeparator() || !item->isEnabled()) return std::nullopt;
  // A text in the data wins even when it is empty; the title is used only for data of another type
  // or none.
  if (item->data().typeId() == QMetaType::QString) return item->data().toString().toStdString();
  return item->text().toStdString();
}

QAction* fontMenuDeepestActive(QMenu* menu) {
  QAction* item = menu ? menu->activeAction() : nullptr;
  for (int level = 0; item && level < 9; ++level) {
    QMenu* sub = item->menu();
    // A submenu that is closed or has nothing highlighted ends the walk at its parent item. That
    // item owns a menu, so fontMenuItemFamily() gives none for it and the preview is taken back.
    if (!sub || !sub->isVisible() || !sub->activeAction()) break;
    item = sub->activeAction();
  }
  return item;
}

void followFontMenu(QMenu* menu, VXMFontPreview& preview) {
  // The property keeps a second call from connecting the signals again, which would report each
  // hover and close twice.
  if (!menu || menu->property(kFontMenuFollowed).toBool()) return;
  menu->setProperty(kFontMenuFollowed, true);
  VXMFontPreview* p = &preview;
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, p] {
    // The sampler can outlive the menu, so it holds a QPointer, which turns null on destruction
    // and is then reported as menuGone.
    QPointer<QMenu> weak(menu);
    p->menuWillOpen(menu, [weak] {
      if (!weak || !weak->isVisible()) return VXMFontPreview::Sample{true, std::nullopt};
      return VXMFontPreview::Sample{false, fontMenuItemFamily(fontMenuDeepestActive(weak))};
    });
  });
  QObject::connect(menu, &QMenu::hovered, menu, [p](QAction* item) { p->hover(fontMenuItemFamily(item)); });
  QObject::connect(menu, &QMenu::aboutToHide, menu, [menu, p] { p->menuDidClose(menu); });
  // A menu destroyed while open closes its cycle too.
  QObject::connect(menu, &QObject::destroyed, [menu, p] {
    // Here the address is only a key, since the menu is being destroyed. If aboutToHide already
    // removed it while other menus are open, the erase changes nothing and the cycle goes on.
    if (p->openMenus() > 0) p->menuDidClose(menu);
  });
  // Reaches only submenus present now. A later call on the same parent returns early, so a submenu
  // added afterwards has to be passed in itself.
  for (QAction* item : menu->actions())
    if (item->menu()) followFontMenu(item->menu(), preview);
}

void decorateVariableFonts(QMenu* menu) {
  if (!menu) return;
  const QIcon mark = vxm::toolbox::VXMVariableFontBadge::picture();
  if (mark.isNull()) return;
  for (QAction* item : menu->actions()) {
    if (item->data().typeId() != QMetaType::QString) continue;
    const std::string family = item->data().toString().toStdString();
    if (isFamilyMarker(family)) continue;
    // Set only on icons placed here. An item whose family is no longer variable loses such an
    // icon, while one that came with its own picture keeps it.
    const bool ours = item->property(kFontMenuBadge).toBool();
    if (isVariableFontFamily(family)) {
      if (item->icon().isNull()) {
        item->setIcon(mark);
        item->setProperty(kFontMenuBadge, true);
      }
    } else if (ours) {
      item->setIcon(QIcon());
      item->setProperty(kFontMenuBadge, false);
    }
  }
}

}  // namespace vxm::palettes
