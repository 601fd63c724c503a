// The font menus' side of the hover preview (font_preview.h): a menu
// followed by the shared VXMFontPreview (aboutToShow arms a session and
// starts sampling its highlighted item, hovered previews the item's family,
// aboutToHide ends the cycle; submenus too), the family an item stands for,
// and the variable-font mark on a menu's items. Main thread.
#pragma once

#include <optional>
#include <string>

class QAction;
class QMenu;

namespace vxm::palettes {

class VXMFontPreview;

// Follows the menu and its submenus (once per menu).
void followFontMenu(QMenu* menu, VXMFontPreview& preview);
// The family of an item: none for no item, a submenu, a separator or a
// disabled item; else its data when that is a text, else its title.
std::optional<std::string> fontMenuItemFamily(const QAction* item);
// The deepest highlighted item: the menu's active action, followed into open
// submenus (at most nine levels).
QAction* fontMenuDeepestActive(QMenu* menu);
// Gives the menu's own items of variable families (by their data) the
// "v.square" picture and takes it from the others; items with another
// picture and the markers are left alone.
void decorateVariableFonts(QMenu* menu);

}  // namespace vxm::palettes
