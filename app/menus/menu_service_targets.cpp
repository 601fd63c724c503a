/*
 * Provides shared responders that pass menu actions on to cloud sync, help, the account card and
 * the palettes. Each one is created on first use, answers whether it knows an action name, and
 * then performs it through a callback or another shared object. The cloud target also decides
 * whether its items are visible.
 */
#include "app/menus/menu_service_targets.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QRect>

#include "app/controller/palette_manager.h"
#include "app/menus/menu_builder.h"
#include "app/palettes/palette_window_manager.h"
#include "app/shell/standins.h"
#include "platform/tolvendi/logger.h"

VXMQuendrixSyncMenu& VXMQuendrixSyncMenu::shared() {
  // Allocated once and not deleted, so a target pointer stored in an item stays valid even during
  // exit.
  static auto* menu = new VXMQuendrixSyncMenu;
  return *menu;
}

bool VXMQuendrixSyncMenu::respondsToAction(std::string_view action) const {
  return perform && (action == "x_move_to_cloud:" || action == "x_remove_from_cloud:" || action == "x_open_from_cloud:");
}

void VXMQuendrixSyncMenu::performAction(std::string_view action, QObject*) {
  if (respondsToAction(action)) perform(action);
}

bool VXMQuendrixSyncMenu::validateMenuItem(QAction* item) {
  const std::string action = item->objectName().toStdString();
  // An item without action stays visible, and an unset enabled callback counts as yes. While
  // perform is unset, the item for "x_move_to_cloud:" is hidden.
  const bool on = action.empty() || (respondsToAction(action) && (!enabled || enabled(action)));
  item->setVisible(on);
  return on;
}

VXMHelpWindow& VXMHelpWindow::shared() {
  static auto* window = new VXMHelpWindow;
  return *window;
}

void VXMHelpWindow::performAction(std::string_view action, QObject*) {
  if (action != "x_show_help:") return;
  if (show) return show();
  tolvendi::ALog.generic_log("help window: not available in this build yet — nothing done", tolvendi::tlog_level::base);
}

VXMWelcomeAccountTarget& VXMWelcomeAccountTarget::shared() {
  static auto* target = new VXMWelcomeAccountTarget;
  return *target;
}

void VXMWelcomeAccountTarget::performAction(std::string_view action, QObject*) {
  if (action == "showAccountCard:") VXMSplashWindow::shared().present(true);
}

VXMPaletteManagerTarget& VXMPaletteManagerTarget::shared() {
  static auto* target = new VXMPaletteManagerTarget;
  return *target;
}

bool VXMPaletteManagerTarget::respondsToAction(std::string_view action) const {
  // substr stops at the end of a shorter name, so such a name simply fails to match the
  // nine-character prefix.
  return action == "x_show_feedback_palette:" || action == "x_show_ai_script_console" ||
         action.substr(0, 9) == "x_toggle_";
}

void VXMPaletteManagerTarget::performAction(std::string_view action, QObject* sender) {
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  QWidget* window = QApplication::activeWindow();
  if (action == "x_show_feedback_palette:") return palettes.setPaletteVisible("Feedback", window, QRect());
  // Handled before the tag lookup because the console needs a document window as anchor and no tag
  // on the sender. Its toggle name also has the general prefix and would otherwise end up below.
  if (action == "x_show_ai_script_console" || action == "x_toggle_ai_script_console") {
    // The active document's window, else the application's window in front.
    QWidget* anchor = nullptr;
    if (auto* real = dynamic_cast<vxm::palettes::PaletteWindowManager*>(&palettes)) anchor = real->documentWindow();
    if (!anchor) anchor = window;
    if (action == "x_show_ai_script_console") return palettes.x_show_ai_script_console(anchor);
    return palettes.x_toggle_ai_script_console(anchor);
  }
  // A sender that is not a QAction becomes null in the cast.
  std::optional<VXMPaletteToggleTag> tag = vxmPaletteTag(qobject_cast<QAction*>(sender));
  if (!tag) return;
  const std::string name = tag->palette.toStdString();
  // Visibility is asked at the moment of the action, not taken from the item's check mark.
  if (palettes.isPaletteVisible(name))
    palettes.hidePalette(name);
  else
    palettes.setPaletteVisible(name, window, QRect());
}
