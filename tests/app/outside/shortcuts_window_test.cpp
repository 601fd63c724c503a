// The Keyboard Shortcuts window: rows read from menus (upper-case keys with
// Shift, function keys, submenu paths, menus without keys left out), the
// search (words, keys, group titles, spaces), the fixed footer count, and
// the window shown from the live main menu by Edit ▸ Keyboard Shortcuts….
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/controller/controller_test_util.h"
#include "app/document/document_window_util.h"
#include "app/menus/menu_item.h"
#include "app/shell/shortcuts_window.h"

namespace ctltest {
namespace {

// Builds a small menu tree by hand and reads it through vxmShortcutGroups, vxmFilterShortcuts and
// the window, then checks the same reading against the live main menu. The hand-made tree gives
// exact rows to compare, while the live menus are only counted and probed for one key. Both tests
// work on the one shared window, so each closes it at its end, and the second also hides it before
// choosing the menu command.
struct ShortcutMenus {
  QWidget root;
  QMenu* add(const char* title) {
    auto* m = new QMenu(title, &root);
    root.addAction(m->menuAction());
    return m;
  }
  // QMenu::addAction does not take ownership of an action, so the menu is made its parent as well
  // and deletes it along with itself.
  static void item(QMenu* m, const char* title, QString key, int mods) {
    QAction* a = vxmMakeItem(QString::fromUtf8(title), "x_test", key, mods);
    a->setParent(m);
    m->addAction(a);
  }
  ShortcutMenus() {
    QMenu* file = add("&File");
    item(file, "Save…", "s", VXMKeyMod::command);
    item(file, "Save As…", "S", VXMKeyMod::command);
    file->addSeparator();
    QMenu* exp = new QMenu("Export", file);
    file->addMenu(exp);
    // A function key arrives as one private-use character and no modifiers; this one has to read
    // as F5.
    item(exp, "Refresh Preview", QString(QChar(char16_t(0xF708))), 0);
    item(exp, "Hidden Key", "h", VXMKeyMod::command | VXMKeyMod::option);
    // Hiding the item must not drop its row: Ctrl+Alt+H is still expected below and counts towards
    // the five.
    exp->actions().last()->setVisible(false);
    QMenu* view = add("View");
    item(view, "Rulers", {}, 0);
    QMenu* saved = add("Saved Views");
    item(saved, "First", "1", VXMKeyMod::command | VXMKeyMod::control);
  }
};

using Rows = std::vector<std::string>;

Rows shortcutLines(const std::vector<VXMShortcutGroup>& groups) {
  Rows out;
  // One line per row, so a single comparison covers group order, row order, key text and submenu
  // path.
  for (const auto& g : groups)
    for (const auto& r : g.rows) out.push_back(g.title + ": " + r.key + " " + r.name);
  return out;
}

TEST(ShortcutsWindow, RowsAndSearch) {
  app();
  ShortcutMenus menus;
  const auto groups = vxmShortcutGroups(&menus.root);
  // The ampersand in "&File" is gone from the group title. An upper-case "S" with only the command
  // modifier gains Shift, and command, option and control read as Ctrl, Alt and Meta.
  EXPECT_EQ(shortcutLines(groups), (Rows{"File: Ctrl+S Save…", "File: Ctrl+Shift+S Save As…",
                                         "File: F5 Export ▸ Refresh Preview", "File: Ctrl+Alt+H Export ▸ Hidden Key",
                                         "Saved Views: Meta+Ctrl+1 First"}))
      << "View holds no key and is no group";
  // Outer spaces and letter case do not count. "First" matches by its group title alone, since
  // "Saved Views" contains "save".
  EXPECT_EQ(shortcutLines(vxmFilterShortcuts(groups, "  SAVE\t")),
            (Rows{"File: Ctrl+S Save…", "File: Ctrl+Shift+S Save As…", "Saved Views: Meta+Ctrl+1 First"}));
  EXPECT_EQ(shortcutLines(vxmFilterShortcuts(groups, "shift+s")), (Rows{"File: Ctrl+Shift+S Save As…"}));
  EXPECT_EQ(shortcutLines(vxmFilterShortcuts(groups, " \t ")), shortcutLines(groups));
  EXPECT_TRUE(vxmFilterShortcuts(groups, "nothing like it").empty());
  EXPECT_EQ(vxmShortcutKeyText(QString(QChar(char16_t(0xF72C))), 0), "PgUp");
  EXPECT_EQ(vxmShortcutKeyText(" ", VXMKeyMod::command), "Ctrl+Space");

  VXMShortcutsWindow& w = VXMShortcutsWindow::shared();
  w.show(&menus.root);
  EXPECT_EQ(w.windowTitle(), "Keyboard Shortcuts");
  EXPECT_EQ(w.footer()->text(), "5 shortcuts");
  EXPECT_EQ(w.list()->topLevelItemCount(), 2);
  QTest::keyClicks(w.searchField(), "save");
  EXPECT_EQ(w.list()->topLevelItemCount(), 2);
  // Two groups remain with or without the search, so the drop from four File rows to two is what
  // shows that the filter ran.
  EXPECT_EQ(w.list()->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(w.list()->topLevelItem(0)->child(1)->text(0), "Ctrl+Shift+S");
  EXPECT_EQ(w.footer()->text(), "5 shortcuts") << "the count stays while searching";
  EXPECT_TRUE(w.clearButton()->isVisibleTo(&w));
  // The keys are added to the text already in the field, which makes the query "savezz".
  QTest::keyClicks(w.searchField(), "zz");
  EXPECT_TRUE(w.emptyMessage()->isVisibleTo(&w));
  EXPECT_EQ(w.emptyMessage()->text(), "No shortcuts match \u201Csavezz\u201D.");
  w.clearButton()->click();
  EXPECT_EQ(w.list()->topLevelItemCount(), 2);
  w.show(&menus.root);
  EXPECT_TRUE(w.searchField()->text().isEmpty()) << "showing again starts a new search";
  w.close();
}

TEST(ShortcutsWindow, EditMenuShowsEveryKeyOfTheLiveMenus) {
  vxmInstallShortcutsWindow();
  docwin::OpenWindow drawing("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(drawing.doc);
  QAction* item = docwin::menuItem({"Edit", "Keyboard Shortcuts…"});
  ASSERT_TRUE(item);
  EXPECT_EQ(vxmShortcutKeyText(vxmKeyEquivalent(item), vxmKeyModifiers(item)), "Ctrl+Alt+Shift+K");
  VXMShortcutsWindow& w = VXMShortcutsWindow::shared();
  w.hide();
  drawing.choose({"Edit", "Keyboard Shortcuts…"});
  EXPECT_TRUE(w.isVisible());
  // A row per key: an item's second key (a chord the desktop takes first) has its own.
  size_t keyed = 0;
  for (QAction* a : VXMMainMenu::shared()->allItems())
    keyed += size_t(!vxmKeyEquivalent(a).isEmpty()) + size_t(!vxmSecondKeyEquivalent(a).isEmpty());
  // Without a lower bound, the comparisons below would also hold for an empty menu bar.
  EXPECT_GT(keyed, 40u);
  EXPECT_EQ(vxmShortcutCount(w.groups()), keyed);
  EXPECT_EQ(w.footer()->text().toStdString(), std::to_string(keyed) + " shortcuts");
  bool saveAs = false;
  for (const auto& g : w.groups())
    for (const auto& r : g.rows) saveAs = saveAs || (g.title == "File" && r.key == "Ctrl+Shift+S");
  EXPECT_TRUE(saveAs) << "Save As… reads Ctrl+Shift+S";
  w.close();
}

}  // namespace
}  // namespace ctltest
