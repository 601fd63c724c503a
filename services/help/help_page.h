// The help page: fixed introductory paragraphs, the toolbox with each tool's
// letter, every menu command with a key equivalent (grouped by menu) and a
// summary of each menu, read from the live menus each time the page is
// built. The page is a list of styled pieces; `vxmFillHelpDocument` sets
// them as rich text. Main thread only (it walks QMenus).
#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "platform/tolvendi/app_info.h"

class QAction;
class QMenu;
class QTextDocument;
class QWidget;

struct VXMHelpPiece {
  enum class Style { title, body, spacer, section, menuHeading, bullet, shortcutRow };
  Style style = Style::body;
  QString text;      // a shortcut row's name
  QString shortcut;  // a shortcut row's shortcut
  bool operator==(const VXMHelpPiece&) const = default;
};

// The item's shortcut as the menus show it ("Ctrl+S", "Ctrl+Alt+Shift+E",
// "Ctrl+→", "F3", "Space"); none for an item without a key equivalent.
std::optional<QString> vxmHelpShortcutText(const QAction* item);

// A key equivalent (and its modifier flags) as the menus show it; none for none.
std::optional<QString> vxmHelpKeyText(const QString& key, int modifiers);

// An item with a second key equivalent (a chord the desktop takes first):
// its menu path, its first key and its second.
struct VXMHelpSecondKey {
  QString path, first, second;
};
void vxmHelpCollectSecondKeys(const QMenu* menu, const QString& path, std::vector<VXMHelpSecondKey>& into);

// The pairs (menu path, shortcut) of a menu, depth first; an item whose
// trimmed title is empty is skipped with everything below it.
void vxmHelpCollectShortcuts(const QMenu* menu, const QString& path, std::vector<std::pair<QString, QString>>& into);

// The titles of a menu's direct items (at most 12, submenus marked " ▸"),
// joined with ", ", and ", …" when it has more; "" when it lists none.
QString vxmHelpMenuSummary(const QMenu* menu);

// The top-level items of the main menu's root except the application menu.
std::vector<QAction*> vxmHelpMenuBarMenus(const QWidget* mainMenuRoot);

// The whole page for these menus (null: no main menu) and bundle.
std::vector<VXMHelpPiece> vxmBuildHelpPage(const QWidget* mainMenuRoot, const tolvendi::TLBundle& bundle);

// Replaces the document's text with the pieces, styled.
void vxmFillHelpDocument(QTextDocument& document, const std::vector<VXMHelpPiece>& pieces);
