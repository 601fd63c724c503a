/*
 * Passes four brush and symbol actions on to the two stores, x_new_symbol to the symbols store and
 * the other three to the brushes store.
 */
#include "app/menus/store_menu_target.h"

#include <QAction>

#include <string>

#include "app/stores/brushes/brushes_store.h"
#include "app/stores/symbols/symbols_store.h"

VXMStoreMenuTarget& VXMStoreMenuTarget::shared() {
  // Never deleted, so the reference stays valid even during static destruction.
  static auto* target = new VXMStoreMenuTarget;
  return *target;
}

bool VXMStoreMenuTarget::respondsToAction(std::string_view action) const {
  return action == "x_define_brush" || action == "x_apply_brush_to_selection" || action == "x_new_brush" ||
         action == "x_new_symbol";
}

void VXMStoreMenuTarget::performAction(std::string_view action, QObject*) {
  const std::string name(action);
  if (name == "x_new_symbol") {
    VXMSymbolsStore::shared().performAction(name);
    return;
  }
  // Takes every other name, so callers check respondsToAction first, as sendAction does.
  VXMBrushesStore::shared().performAction(name);
}

bool VXMStoreMenuTarget::validateMenuItem(QAction* item) {
  const std::string action = item->objectName().toStdString();
  if (action == "x_new_symbol") return VXMSymbolsStore::shared().validateAction(action);
  return true;
}
