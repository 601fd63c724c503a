/*
 * Turns the application's basic menu bar into its full one: Edit and File are patched in place,
 * View, Object, Type and Layout are built, and palette toggles and help items are added.
 * installMenus drives the work in a fixed order, because positions are counted in the bar as it
 * stands and the chord passes need the finished tree. Items are found by action name or title, so
 * renaming either can break a lookup. Menus passed to delegateMenu are refreshed by updateMenu
 * when they open. The builder is also the target of some help items and answers them through
 * callbacks set on it.
 */
#include "app/menus/menu_builder.h"

#include "app/settings/debug_pane.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QKeySequence>
#include <QUrl>
#include <filesystem>
#include <algorithm>
#include <functional>

#include "app/controller/palette_manager.h"
#include "app/menus/chord_router.h"
#include "app/menus/menu_item.h"
#include "app/menus/menu_service_targets.h"
#include "app/menus/store_menu_target.h"
#include "app/menus/menu_symbols.h"
#include "app/menus/menu_targets.h"
#include "app/shell/url_utility.h"
#include "models/vector/skia_model.h"  // vxm_resource_folder
#include "platform/qt/user_defaults.h"

namespace M = VXMKeyMod;

// Checks the stored type before reading it, because other items keep plain strings in the same
// data slot ("single" on a page display item) and value() would answer a mismatch with a
// default-built tag. Null items and items without data give nullopt.
std::optional<VXMPaletteToggleTag> vxmPaletteTag(const QAction* item) {
  if (!item || item->data().metaType() != QMetaType::fromType<VXMPaletteToggleTag>()) return std::nullopt;
  return item->data().value<VXMPaletteToggleTag>();
}

bool vxmIsPaletteToggle(const QAction* item) { return vxmPaletteTag(item).has_value(); }

namespace {

// Returns a copy of the list, which lets the clean-ups below remove items while they loop over it.
// A null menu reads as an empty one, so the helpers built on this need no null check of their own.
QList<QAction*> items_of(const QWidget* menu) { return menu ? menu->actions() : QList<QAction*>{}; }

// Gives the position of the first item with this action, or -1. Separators are counted, so the
// result can be passed straight to insert(). Submenus are not searched.
int index_of_action(const QWidget* menu, std::string_view action) {
  const QList<QAction*> items = items_of(menu);
  for (int i = 0; i < items.size(); ++i)
    if (!items[i]->isSeparator() && vxmItemAction(items[i]) == action) return i;
  return -1;
}

QAction* first_titled(const QWidget* menu, const QString& title) {
  for (QAction* a : items_of(menu))
    if (!a->isSeparator() && vxmItemTitle(a) == title) return a;
  return nullptr;
}

// An index out of range, the -1 of a failed search included, gives null.
QAction* item_at(const QWidget* menu, int index) {
  const QList<QAction*> items = items_of(menu);
  return index >= 0 && index < items.size() ? items[index] : nullptr;
}

int count_of(const QWidget* menu) { return int(items_of(menu).size()); }

// Clamps the index to the item count, so a position meant for a fuller menu lands at the end:
// index 2 in a menu of one item becomes 1. A negative index passes through unchanged; the builders
// here use -1 to append.
QAction* insert(QWidget* menu, int index, QAction* item) {
  return vxmInsertItem(menu, std::min(index, count_of(menu)), item);
}

void remove_item(QWidget* menu, QAction* item) {
  if (menu && item) menu->removeAction(item);
}

// Removes the item for good.
void drop_item(QWidget* menu, QAction* item) {
  remove_item(menu, item);
  // A plain item parented to this menu is deleted from the event loop, so a caller still looping
  // over its copy of the list does not hold a dead pointer. Qt makes a submenu's item a child of
  // the submenu itself, so that item fails the parent test and is just detached.
  if (item && item->parent() == menu) item->deleteLater();
}

// The title may carry its mnemonic ("&View"); the object name is the plain title.
QMenu* new_menu(const QString& title) {
  // Created without a parent. A submenu gets one when it is hung in its menu, by submenu_item or
  // by setParent in patchEditMenu.
  auto* menu = new QMenu(title);
  menu->setObjectName(vxmPlainTitle(title));
  vxmValidateOnShow(menu);
  return menu;
}

// A top-level item holding a new menu of the same title.
QAction* top_item(QMenu* menu) { return menu->menuAction(); }

QAction* submenu_item(QMenu* parent, QMenu* sub) {
  // setParent without flags would reset the window flags and turn the popup into an embedded child
  // widget, so the present flags are passed back in. The parent is set because addMenu does not
  // take ownership of the submenu.
  sub->setParent(parent, sub->windowFlags());
  QAction* a = parent->addMenu(sub);
  return a;
}

QAction* add(QWidget* menu, const QString& title, const std::string& action, const QString& key = {}, int mods = 0,
             VXMResponder* target = nullptr) {
  return vxmInsertItem(menu, -1, vxmMakeItem(title, action, key, mods, target));
}

void add_separator(QWidget* menu) { vxmInsertItem(menu, -1, vxmMakeSeparator()); }

// Clears the key of each matching item but passes its old modifiers back. The item stays in the
// menu and can still be chosen there. Submenus are entered whether or not their own item matched,
// and a null menu is ignored.
void strip_where(QWidget* menu, const std::function<bool(const QString& key, int mods)>& match) {
  if (!menu) return;
  for (QAction* a : menu->actions()) {
    const QString key = vxmKeyEquivalent(a);
    if (!key.isEmpty() && match(key, vxmKeyModifiers(a))) vxmSetKeyEquivalent(a, QString(), vxmKeyModifiers(a));
    if (a->menu()) strip_where(a->menu(), match);
  }
}

// The submenu of the top-level item at the index.
QMenu* top_menu(const QWidget* mainMenu, int index) {
  QAction* item = item_at(mainMenu, index);
  return item ? item->menu() : nullptr;
}

}  // namespace

VXMMenuBuilder::VXMMenuBuilder() = default;

VXMMenuBuilder& VXMMenuBuilder::shared() {
  // The object is never deleted, so the connections and help items that point to it stay valid
  // until the process ends, whatever the order in which static objects are destroyed.
  static auto* builder = new VXMMenuBuilder;  // lives for the run
  return *builder;
}

bool VXMMenuBuilder::renderCompareTools() {
  // The first answer is kept, so the View menu and the palette list agree with each other even if
  // the setting changes in between. A later change has no effect on this builder, and a
  // readRenderCompareTools callback has to be set before the first call.
  if (!render_compare_tools_) {
    render_compare_tools_ = readRenderCompareTools ? readRenderCompareTools() : vxmRenderCompareToolsAtLaunch();
  }
  return *render_compare_tools_;
}

// ===== Clean-ups ==============================================================================

bool VXMMenuBuilder::isOpenRecentItem(const QAction* item) {
  // The submenu is recognised by its title or, where the title reads differently, by a
  // clearRecentDocuments: entry inside it.
  QMenu* sub = item ? item->menu() : nullptr;
  if (!sub) return false;
  if (vxmPlainTitle(item->text()).toLower().contains("open recent")) return true;
  return index_of_action(sub, "clearRecentDocuments:") >= 0;
}

// Keeps the recent-files submenu that VXMRecentFilesMenu owns, drops the other ones and puts the
// kept one right below Open…. Without an owned submenu it changes nothing, so attach() has to come
// first, as it does in patchFileMenu.
void VXMMenuBuilder::fixOpenRecent(QWidget* menu) {
  QAction* kept = nullptr;
  for (QAction* a : items_of(menu))
    if (a->menu() && VXMRecentFilesMenu::owns(a->menu())) {
      kept = a;
      break;
    }
  if (!kept) return;
  for (QAction* a : items_of(menu)) {
    if (a == kept || !a->menu()) continue;
    const bool recent = vxmPlainTitle(a->text()).toLower().contains("open recent") ||
                        vxmPlainTitle(a->menu()->title()).toLower().contains("open recent") ||
                        index_of_action(a->menu(), "clearRecentDocuments:") >= 0;
    if (recent) drop_item(menu, a);
  }
  const int open = index_of_action(menu, "openDocument:");
  // If there is no Open… item, or the submenu is already below it, nothing moves. This is the
  // usual case when File opens, and it spares taking the submenu out and putting it back each
  // time.
  if (open < 0 || vxmIndexOfItem(menu, kept) == open + 1) return;
  remove_item(menu, kept);
  // Taking the submenu out moves Open… up by one if the submenu stood above it. With the submenu
  // at 0 and Open… at 3, Open… is now at 2 and the submenu goes to 3; the old index would put it
  // at 4, one item too low.
  const int again = index_of_action(menu, "openDocument:");
  insert(menu, (again >= 0 ? again : open) + 1, kept);
}

void VXMMenuBuilder::rewirePrint(QWidget* menu) {
  const int i = index_of_action(menu, "printDocument:");
  if (i < 0) return;
  QAction* print = item_at(menu, i);
  // The object name is the action name, so the new name changes what the item sends. It also makes
  // a second call harmless, since printDocument: is no longer found. With its target cleared, the
  // item leaves it to the responder chain to find who prints.
  print->setObjectName("x_print");
  vxmSetItemTarget(print, nullptr);
}

void VXMMenuBuilder::removeRevertItems(QWidget* menu) {
  for (QAction* a : items_of(menu)) {
    if (a->isSeparator()) continue;
    const std::string action = vxmItemAction(a);
    // The prefix test takes in longer names such as revertDocumentToSaved:. Items without an
    // action are judged by title, which covers a Revert submenu. An item with some other action
    // stays, even if its title starts with "Revert".
    const bool revert = action.rfind("revertDocument", 0) == 0 ||
                        (action.empty() && vxmPlainTitle(a->text()).toLower().startsWith("revert"));
    if (revert) drop_item(menu, a);
  }
}

void VXMMenuBuilder::removeNewDocumentItems(QWidget* menu) {
  for (QAction* a : items_of(menu))
    if (!a->isSeparator() && vxmItemAction(a) == "newDocument:") drop_item(menu, a);
}

void VXMMenuBuilder::removeWindowTilingItems(QWidget* menu) {
  for (QAction* a : items_of(menu)) {
    const QString t = vxmPlainTitle(a->text());
    // Titles are compared whole, so "Center Window" would stay.
    if (t == "Fill" || t == "Center") drop_item(menu, a);
  }
}

void VXMMenuBuilder::stripZoomChords(QWidget* menu) {
  strip_where(menu, [](const QString& key, int mods) {
    // The modifiers must be exactly Ctrl, because buildViewMenu gives Ctrl++ and Ctrl+- to Zoom In
    // and Zoom Out. With Shift or Alt added the test fails and the chord stays.
    return mods == M::command && (key == "+" || key == "-");
  });
}

void VXMMenuBuilder::stripFindAgainChords(QWidget* menu) {
  strip_where(menu, [](const QString& key, int mods) {
    // Ctrl+G is the chord of Object ▸ Group. Edit comes before Object in the menu bar, so a Find
    // Next that kept Ctrl+G would win it. The key is lowered first, so one stored as "G" matches
    // too.
    return (mods == M::command || mods == (M::command | M::shift)) && key.toLower() == "g";
  });
}

void VXMMenuBuilder::stripChord(QWidget* menu, const QString& key, int modifiers) {
  const QString lower = key.toLower();
  strip_where(menu, [&](const QString& k, int mods) {
    // Modifiers are compared under chordMask, so bits outside the mask do not prevent a match.
    // Letters match in either case.
    return k.toLower() == lower && (mods & M::chordMask) == (modifiers & M::chordMask);
  });
}

// Walks the tree depth first, in menu order, and lets the first visible holder keep a chord. Paste
// In Front and Find… are both made with Ctrl+F, for example; Paste In Front stands higher in Edit,
// so Find… loses the key. Without this pass the chord would fall through to the lower item
// whenever the upper one was disabled.
void VXMMenuBuilder::dropShadowedChords(QWidget* menu) {
  std::vector<QKeySequence> held;
  // A visible item's chord already held by an item before it is dropped.
  auto hold = [&](QAction* item, const QString& key, int modifiers, void (*drop)(QAction*, const QString&, int)) {
    // A hidden item neither claims a chord nor loses one. The walk still enters its submenu.
    if (!item->isVisible() || key.isEmpty()) return;
    const QKeySequence chord = vxmKeySequence(key, modifiers);
    if (std::find(held.begin(), held.end(), chord) != held.end())
      drop(item, {}, 0);
    else if (!chord.isEmpty())
      held.push_back(chord);
  };
  std::function<void(QWidget*)> walk = [&](QWidget* m) {
    for (QAction* item : m->actions()) {
      if (item->isSeparator()) continue;
      // The main key is claimed before the second one, so an item whose two chords are equal loses
      // the second.
      hold(item, vxmKeyEquivalent(item), vxmKeyModifiers(item), vxmSetKeyEquivalent);
      // A second key equivalent holds its chord the same way.
      hold(item, vxmSecondKeyEquivalent(item), vxmSecondKeyModifiers(item), vxmSetSecondKeyEquivalent);
      if (QMenu* sub = item->menu()) walk(sub);
    }
  };
  if (menu) walk(menu);
}

// Gives an item another chord when vxmDesktopTakesChord says its own is taken: Rotate Pages
// Clockwise, on Ctrl+Alt+Right, then also answers to Ctrl+Alt+]. It has to run before
// dropShadowedChords, so that the second keys take part in the check for duplicates.
void VXMMenuBuilder::addDesktopSecondKeys(QWidget* menu) {
  struct Second {
    std::string_view action;
    QString key;
    int mods;
  };
  // Rows are matched by action name. An item whose chord is taken but which has no row here gets
  // no second key, so a renamed action needs its row renamed with it.
  const Second table[] = {
      {"x_layout_rotate_pages_cw", QStringLiteral("]"), M::command | M::option},
      {"x_layout_rotate_pages_ccw", QStringLiteral("["), M::command | M::option},
      {"x_export_docx", QStringLiteral("w"), M::command | M::option},
      {"x_export_compressed", QStringLiteral("w"), M::command | M::option | M::shift},
  };
  std::function<void(QWidget*)> walk = [&](QWidget* m) {
    for (QAction* item : m->actions()) {
      if (item->isSeparator()) continue;
      if (QMenu* sub = item->menu()) walk(sub);
      const QString key = vxmKeyEquivalent(item);
      if (key.isEmpty() || !vxmDesktopTakesChord(key, vxmKeyModifiers(item))) continue;
      for (const Second& s : table)
        if (vxmItemAction(item) == s.action) vxmSetSecondKeyEquivalent(item, s.key, s.mods);
    }
  };
  if (menu) walk(menu);
}

// ===== installMenus ===========================================================================

void VXMMenuBuilder::installMenus() {
  QWidget* main = mainMenu ? mainMenu() : nullptr;
  // Without a callback, or with one that returns null, nothing is installed and the chord router
  // is not given the callback either.
  if (!main) return;
  VXMMenuChordRouter::mainMenu() = mainMenu;

  // Settings in the application menu.
  if (QMenu* app = top_menu(main, 0)) {
    QAction* settings = nullptr;
    for (QAction* a : app->actions()) {
      const QString t = vxmPlainTitle(a->text());
      if (!a->isSeparator() && (t.contains("Settings") || t.contains("Preferences"))) {
        settings = a;
        break;
      }
    }
    // A Settings or Preferences item that is already there is reused and redirected, so the menu
    // does not end up with two. Otherwise a new one goes in at 1, below About, with a separator
    // after it.
    if (settings) {
      settings->setObjectName("showAppSettings:");
      vxmSetItemTarget(settings, settingsTarget);
      vxmSetKeyEquivalent(settings, ",", M::command);
    } else {
      insert(app, 1, vxmMakeItem("Settings…", "showAppSettings:", ",", M::command, settingsTarget));
      insert(app, 2, vxmMakeSeparator());
    }
  }

  // Menus are addressed by position here: 0 is the application menu, 1 is File, 2 is Edit. View,
  // Object, Type and Layout go in at 3 or later, so on a full menu bar 1 is still File when it is
  // used again below.
  if (count_of(main) >= 3)
    if (QMenu* edit = top_menu(main, 2)) patchEditMenu(edit);
  if (count_of(main) >= 2)
    if (QMenu* file = top_menu(main, 1)) patchFileMenu(file);

  // Format: the chords the built menus and the palettes take.
  if (QAction* format = first_titled(main, "Format"); format && format->menu()) {
    stripZoomChords(format->menu());
    stripChord(format->menu(), "t", M::command);
  }

  // The count is read again before each step. Starting from application, File, Edit, View, Window,
  // Help (6), View is replaced (6 again), Object and Type go in before it (8), then Layout before
  // them (9). The result is application, File, Edit, Layout, Object, Type, View, Window, Help.
  if (count_of(main) >= 5) {
    if (QAction* view = first_titled(main, "View")) {
      remove_item(main, view);
      // A menu owns its own item in Qt, so deleting the old menu also frees the item that was just
      // taken out of the bar.
      if (QMenu* old = view->menu()) old->deleteLater();
    }
    insert(main, 3, buildViewMenu());
  }
  if (count_of(main) >= 6) {
    insert(main, 3, buildObjectMenu());
    insert(main, 4, buildTypeMenu());
  }
  if (count_of(main) >= 6) insert(main, 3, buildLayoutMenu());

  QAction* window = first_titled(main, "Window");
  if (window && window->menu()) {
    QMenu* w = window->menu();
    // A Window menu that is already there keeps its entries and gets the palettes below them.
    // Without one, the built menu goes before Help, or last if there is no Help either.
    vxmInsertItem(w, -1, vxmMakeSeparator());
    for (QAction* item : paletteMenuItems()) vxmInsertItem(w, -1, item);
    delegateMenu(w);
    removeWindowTilingItems(w);
  } else {
    QAction* help = first_titled(main, "Help");
    insert(main, help ? vxmIndexOfItem(main, help) : count_of(main), buildWindowMenu());
  }

  if (count_of(main) >= 2)
    if (QMenu* file = top_menu(main, 1)) {
      // updateMenu repeats the two removals below each time File opens, so they also reach items
      // that were added after this point.
      delegateMenu(file);
      removeRevertItems(file);
      removeNewDocumentItems(file);
    }

  // Feedback goes first because it also adds the separator that sets it and the items after it
  // apart from the rest of the menu.
  addFeedbackItem(main);
  addAccountItem(main);
  addMcpServerItem(main);
  addSampleDocumentItem(main);
  addCreditsItem(main);
  installHelpItem(main);

  // The chords the desktop takes reach their items through second keys.
  addDesktopSecondKeys(main);
  // One item per chord, as chords are dispatched: the first in menu order.
  dropShadowedChords(main);

  // Keys without a function flag exist here, so no function-key chord sweep is needed.
  if (!typing_key_monitor_) {
    // The flag keeps a second installMenus call from installing the monitor twice.
    VXMTypingKeyMonitor::install();
    typing_key_monitor_ = true;
  }
}

void VXMMenuBuilder::patchEditMenu(QMenu* edit) {
  if (QAction* find = first_titled(edit, "Find"); find && find->menu()) {
    stripFindAgainChords(find->menu());
    // Ctrl+Alt+F is the chord of the Feedback palette item in the Window menu. The Find submenu
    // comes earlier, so it would win the chord if it kept it.
    stripChord(find->menu(), "f", M::command | M::option);
  }
  // Two positions steer the rest: p, right below Paste, and q, below the paste and clear group.
  // With Paste at 5 and Delete at 6, p is 6 and q is 9: Paste In Front at 6, Paste In Back at 7,
  // Clear at 8, a separator at 9. Later items sit at q plus a fixed offset, so adding one in
  // between means renumbering those after it. Paste Artwork goes in last because it lands above q
  // and would shift them.
  const int pasteAt = index_of_action(edit, "paste:");
  const int p = pasteAt >= 0 ? pasteAt + 1 : count_of(edit);
  const int deleteAt = index_of_action(edit, "delete:");
  const int q = deleteAt >= 0 ? p + 3 : p + 2;

  insert(edit, p, vxmMakeItem("Paste In Front", "x_paste_in_front", "f", M::command));
  insert(edit, p + 1, vxmMakeItem("Paste In Back", "x_paste_in_back", "b", M::command));
  // Delete is searched for again because the two insertions above have pushed it down. Taking it
  // out and putting it back places it right below the pastes even if other items stood between.
  // Its title changes, but its action is still delete:.
  if (int d = index_of_action(edit, "delete:"); d >= 0) {
    QAction* clear = item_at(edit, d);
    remove_item(edit, clear);
    clear->setText("C&lear");  // "&Delete" loses its mnemonic with its title
    insert(edit, p + 2, clear);
  }
  insert(edit, q, vxmMakeSeparator());
  QAction* selectAll = nullptr;
  if (int s = index_of_action(edit, "selectAll:"); s >= 0) {
    selectAll = item_at(edit, s);
    remove_item(edit, selectAll);
    // The item may have been hidden, and dropShadowedChords skips hidden items, so its chord would
    // not be claimed.
    selectAll->setVisible(true);
    selectAll->setObjectName("x_select_all");
    vxmSetItemTarget(selectAll, nullptr);
  } else {
    selectAll = vxmMakeItem("Select All", "x_select_all", "a", M::command);
  }
  insert(edit, q + 1, selectAll);
  insert(edit, q + 2, vxmMakeItem("Deselect All", "x_deselect_all", "a", M::command | M::shift));
  insert(edit, q + 3, vxmMakeSeparator());
  VXMViewMenuTarget& view = VXMViewMenuTarget::shared();
  insert(edit, q + 4, view.adopt(vxmMakeItem("Find…", "x_find_text", "f", M::command)));
  insert(edit, q + 5, view.adopt(vxmMakeItem("Find Next", "x_find_next")));
  insert(edit, q + 6, view.adopt(vxmMakeItem("Find Previous", "x_find_previous")));
  insert(edit, q + 7, vxmMakeSeparator());
  insert(edit, q + 8, vxmMakeItem("Add Note", "x_add_note"));
  insert(edit, q + 9, vxmMakeItem("Show Notes on Page", "x_show_notes"));
  insert(edit, q + 10, vxmMakeItem("Record Sound…", "x_record_sound"));
  QMenu* stamps = new_menu("Add Stamp");
  add(stamps, "Approved", "x_add_stamp_approved");
  add(stamps, "Draft", "x_add_stamp_draft");
  add(stamps, "Confidential", "x_add_stamp_confidential");
  add_separator(stamps);
  add(stamps, "Custom…", "x_add_stamp_custom");
  // addMenu would append the submenu, but this one belongs at a fixed position, so it is parented
  // by hand and its action is inserted. The window flags are passed for the same reason as in
  // submenu_item.
  stamps->setParent(edit, stamps->windowFlags());
  insert(edit, q + 11, stamps->menuAction());
  insert(edit, q + 12, vxmMakeItem("Sign Every Signing Spot…", "x_sign_all_spots"));
  insert(edit, q + 13, vxmMakeSeparator());
  QMenu* redact = new_menu("Redact");
  add(redact, "Mark Selected Text for Redaction", "x_edit_redact_mark_selection");
  add(redact, "Mark Area for Redaction…", "x_edit_redact_mark_area");
  add_separator(redact);
  add(redact, "Apply Redactions…", "x_edit_redact_apply");
  add(redact, "Remove All Redaction Marks", "x_edit_redact_unmark_all");
  add_separator(redact);
  add(redact, "Redact Selected Text Now", "x_edit_redact_selection");
  add(redact, "Redact Area Now…", "x_edit_redact_area");
  redact->setParent(edit, redact->windowFlags());
  insert(edit, q + 14, redact->menuAction());
  insert(edit, q + 15, vxmMakeSeparator());
  insert(edit, q + 16, vxmMakeItem("Assign Profile…", ""));  // no action: always disabled
  insert(edit, q + 17, vxmMakeItem("Keyboard Shortcuts…", "x_keyboard_shortcuts", "k", M::command | M::option | M::shift));
  // The brush commands of the Brushes palette's store.
  insert(edit, q + 18, vxmMakeSeparator());
  insert(edit, q + 19, vxmMakeItem("Define Brush", "x_define_brush", {}, 0, &VXMStoreMenuTarget::shared()));
  insert(edit, q + 20,
         vxmMakeItem("Apply Brush to Selection", "x_apply_brush_to_selection", {}, 0, &VXMStoreMenuTarget::shared()));
  // Artwork another program put on the clipboard (SVG, PDF or an image), after the pastes of our own elements.
  insert(edit, index_of_action(edit, "x_paste_in_back") + 1, vxmMakeItem("Paste Artwork", "x_paste_illustrator"));

  delegateMenu(edit);
}

void VXMMenuBuilder::patchFileMenu(QMenu* file) {
  QAction* place = vxmMakeItem("Place…", "x_place", "i", M::command | M::shift);
  QAction* trace = vxmMakeItem("Image Trace…", "x_trace_image");
  QAction* compare = vxmMakeItem("Compare Documents…", "x_compare_documents");
  QAction* pdf = vxmMakeItem("Export PDF…", "x_export_pdf", "e", M::command);
  QAction* png = vxmMakeItem("Export PNG…", "x_export_png", "e", M::command | M::shift);
  QAction* tiff = vxmMakeItem("Export TIFF…", "x_export_tiff", "e", M::command | M::option);
  QAction* jpeg = vxmMakeItem("Export JPEG…", "x_export_jpeg", "e", M::command | M::option | M::shift);
  QAction* docx = vxmMakeItem("Export Word (.docx)…", "x_export_docx", "e", M::command | M::control);
  QAction* compressed =
      vxmMakeItem("Export with Compression…", "x_export_compressed", "e", M::command | M::control | M::shift);
  QAction* sign = vxmMakeItem("Digitally Sign…", "x_sign_document");
  QAction* share = vxmMakeItem("Share…", "x_share_document:", "s", M::command | M::option, &VXMShareMenuTarget::shared());
  VXMResponder* cloud = &VXMQuendrixSyncMenu::shared();
  QAction* toCloud = vxmMakeItem("Move to Cloud…", "x_move_to_cloud:", {}, 0, cloud);
  QAction* fromCloud = vxmMakeItem("Remove from Cloud", "x_remove_from_cloud:", {}, 0, cloud);
  QAction* openCloud = vxmMakeItem("Open from Cloud…", "x_open_from_cloud:", {}, 0, cloud);

  const int open = index_of_action(file, "openDocument:");
  QAction* recent = nullptr;
  for (QAction* a : file->actions())
    if (isOpenRecentItem(a)) {
      recent = a;
      break;
    }
  // Will hold the position right after the JPEG export, where the Word and compression exports go.
  int e = 0;
  // Without an Open… item there is nothing to place the block against, so it starts at the top of
  // the menu and Open Recent is left as it is.
  if (open < 0) {
    insert(file, 0, place);
    insert(file, 1, vxmMakeSeparator());
    insert(file, 2, pdf);
    insert(file, 3, png);
    insert(file, 4, tiff);
    insert(file, 5, jpeg);
    e = 6;
  } else {
    e = open;
    if (recent) {
      if (vxmIndexOfItem(file, recent) != open + 1) {
        remove_item(file, recent);
        // Open… moves up by one if the submenu stood above it, so its index is read again, as in
        // fixOpenRecent.
        const int again = index_of_action(file, "openDocument:");
        insert(file, (again >= 0 ? again : open) + 1, recent);
      }
      if (QMenu* sub = recent->menu()) {
        // attach() comes before fixOpenRecent, which acts just on a submenu that
        // VXMRecentFilesMenu owns.
        VXMRecentFilesMenu::shared().attach(sub);
        sub->setProperty("vxm_autoenables", false);
      }
      fixOpenRecent(file);
      // fixOpenRecent may have dropped other recent submenus from above this one, so its position
      // is read again.
      const int at = vxmIndexOfItem(file, recent);
      e = at >= 0 ? at : open;
    }
    // With Save As… at 6, the separators land at 7 and 9, Place… at 8 and the four exports at 10
    // to 13, and e becomes 14. Without a Save As… item the block follows Open Recent, or Open… if
    // there is no recent submenu.
    const int saveAs = index_of_action(file, "saveDocumentAs:");
    const int s = saveAs >= 0 ? saveAs : e;
    insert(file, s + 1, vxmMakeSeparator());
    insert(file, s + 2, place);
    insert(file, s + 3, vxmMakeSeparator());
    insert(file, s + 4, pdf);
    insert(file, s + 5, png);
    insert(file, s + 6, tiff);
    insert(file, s + 7, jpeg);
    e = s + 8;
  }
  insert(file, e, docx);
  // Both exports go in at e, so the second pushes the first down: with e at 14, the compression
  // export ends at 14 and Word at 15. Share… then follows Word at 16.
  insert(file, e, compressed);
  const int docxAt = vxmIndexOfItem(file, docx);
  insert(file, docxAt >= 0 ? docxAt + 1 : count_of(file), share);
  const int shareAt = vxmIndexOfItem(file, share);
  const int afterShare = shareAt >= 0 ? shareAt + 1 : count_of(file);
  insert(file, afterShare, vxmMakeSeparator());
  insert(file, afterShare + 1, sign);
  insert(file, afterShare + 2, compare);
  // Image Trace… lands above the exports and moves everything after it down by one. It therefore
  // goes in before the position of Compare Documents… is read for the cloud items.
  insert(file, vxmIndexOfItem(file, place) + 1, trace);
  if (const int signAt = vxmIndexOfItem(file, compare); signAt >= 0) {
    insert(file, signAt + 1, vxmMakeSeparator());
    insert(file, signAt + 2, toCloud);
    insert(file, signAt + 3, fromCloud);
    insert(file, signAt + 4, openCloud);
  }
  rewirePrint(file);
}

void VXMMenuBuilder::fixOpenRecentInMainMenu() {
  QWidget* main = mainMenu ? mainMenu() : nullptr;
  // A missing callback or a null bar counts as 0 items and stops here.
  if (count_of(main) < 2) return;
  if (QMenu* file = top_menu(main, 1)) fixOpenRecent(file);
}

// ===== Built menus ============================================================================

QAction* VXMMenuBuilder::buildViewMenu() {
  QMenu* menu = new_menu("&View");
  VXMViewMenuTarget& view = VXMViewMenuTarget::shared();
  QMenu* display = new_menu("Page Display");
  // The three items share one action, and the string in each item's data says which mode it stands
  // for. Deduction for std::pair turns both literals into const char*, so entries of different
  // lengths have the same type, which the braced list needs.
  for (const auto& [title, mode] : {std::pair{"Single Page", "single"}, std::pair{"Continuous", "continuous"},
                                    std::pair{"Continuous - Facing", "facing"}})
    view.adopt(add(display, title, "x_set_page_display:"))->setData(QString::fromLatin1(mode));
  add_separator(display);
  view.adopt(add(display, "Show Cover Page", "x_toggle_facing_cover:"));
  submenu_item(menu, display);
  // The display quality of the canvas (the page display's companion setting).
  QMenu* performance = new_menu("Display Performance");
  for (const auto& [title, quality] :
       {std::pair{"Fast Display (256 px)", "fast"}, std::pair{"Typical Display (256 px)", "typical"},
        std::pair{"High Quality Display (512 px)", "high"}})
    view.adopt(add(performance, title, "x_set_display_performance:"))->setData(QString::fromLatin1(quality));
  submenu_item(menu, performance);
  add_separator(menu);
  view.adopt(add(menu, "Zoom In", "x_zoom_in", "+", M::command));
  view.adopt(add(menu, "Zoom Out", "x_zoom_out", "-", M::command));
  view.adopt(add(menu, "Actual Size", "x_actual_size", "0", M::command));
  view.adopt(add(menu, "Fit Page in Window", "x_zoom_fit", "0", M::command | M::option));
  view.adopt(add(menu, "Fit Spread in Window", "x_fit_spread"));
  add_separator(menu);
  add(menu, "Hide Template", "", "w", M::command | M::shift);  // no action: always disabled
  view.adopt(add(menu, "Show Rulers", "x_view_rulers", "r", M::command));
  // The display toggles: validation titles them after their current state.
  add_separator(menu);
  for (const auto& [title, action] :
       {std::pair{"Outline", "x_toggle_outline"}, std::pair{"Hide Edges", "x_toggle_hide_edges"},
        std::pair{"Hide Artboard", "x_toggle_artboard"}, std::pair{"Hide Page Tiling", "x_toggle_page_tiling"},
        std::pair{"Hide Bounding Box", "x_toggle_bounding_box"},
        std::pair{"Show Transparency Grid", "x_toggle_show_transparency"}})
    view.adopt(add(menu, title, action));
  QMenu* guides = new_menu("Guides");
  view.adopt(add(guides, "Hide Guides", "x_toggle_hide_guides"));
  view.adopt(add(guides, "Lock Guides", "x_toggle_lock_guides:"));
  add_separator(guides);
  view.adopt(add(guides, "Make Guides", "x_make_guides"));
  view.adopt(add(guides, "Clear Guides", "x_clear_guides"));
  submenu_item(menu, guides);
  for (const auto& [title, action] :
       {std::pair{"Show Grid", "x_toggle_show_grid"}, std::pair{"Snap to Grid", "x_toggle_snap_grid"},
        std::pair{"Snap to Point", "x_toggle_snap_point"}})
    view.adopt(add(menu, title, action));
  add_separator(menu);
  view.adopt(add(menu, "Show Pages Sidebar", "x_view_pages_sidebar", "p", M::command | M::option));
  // The same kept answer decides whether paletteMenuItems lists the Performance palette.
  if (renderCompareTools()) {
    add(menu, "Rendering Test…", "x_rendering_test", "r", M::command | M::option);
    add(menu, "Automatic Rendering Test", "x_toggle_auto_rendering_test");
    // The comparison with the platform's own PDF preview, which this build has not: always disabled.
    add(menu, "Platform Preview Compare", "x_toggle_pdfkit_compare");
  }
  delegateMenu(menu);
  return top_item(menu);
}

// New Symbol is the one item here made with a target. The others have none, so their actions
// travel the responder chain.
QAction* VXMMenuBuilder::buildObjectMenu() {
  QMenu* menu = new_menu("&Object");
  // The transforms: the last one again, the dialogs (each kind of the
  // Transform dialog as the item's data), and the bounding box put back square.
  QMenu* transform = new_menu("Transform");
  add(transform, "Transform Again", "x_transform_again", "d", M::command);
  add_separator(transform);
  add(transform, "Move…", "x_move", "m", M::command | M::shift);
  for (const auto& [title, kind] : {std::pair{"Rotate…", "rotate"}, std::pair{"Reflect…", "reflect"},
                                    std::pair{"Scale…", "scale"}, std::pair{"Shear…", "shear"}})
    add(transform, title, "x_transform_dialog:")->setData(QString::fromLatin1(kind));
  add_separator(transform);
  add(transform, "Transform Each…", "x_transform_each");
  add_separator(transform);
  add(transform, "Reset Bounding Box", "x_reset_bounding_box");
  submenu_item(menu, transform);
  QMenu* arrange = new_menu("Arrange");
  add(arrange, "Bring To Front", "x_bring_to_front", "]", M::command | M::shift);
  add(arrange, "Bring Forward", "x_bring_forward", "]", M::command);
  add(arrange, "Send Backward", "x_send_backward", "[", M::command);
  add(arrange, "Send To Back", "x_send_to_back", "[", M::command | M::shift);
  submenu_item(menu, arrange);
  add_separator(menu);
  add(menu, "Group", "x_group", "g", M::command);
  add(menu, "Ungroup", "x_ungroup", "u", M::command);
  add(menu, "Lock", "x_lock_selection", "2", M::command | M::shift);
  add(menu, "Unlock All", "x_unlock_all", "2", M::command | M::option);
  add(menu, "Hide Selection", "x_hide_selection", "3", M::command);
  add(menu, "Show All", "x_show_all", "3", M::command | M::option);
  add_separator(menu);
  add(menu, "Expand…", "x_expand");
  add(menu, "Expand Appearance", "x_expand_appearance");
  add(menu, "Flatten Transparency…", "x_flatten_transparency");
  add(menu, "Rasterize…", "x_rasterize");
  add(menu, "Create Gradient Mesh…", "x_create_gradient_mesh");
  add_separator(menu);
  QMenu* path = new_menu("Path");
  add(path, "Join", "x_object_join", "j", M::command);
  add(path, "Average…", "x_object_average", "j", M::command | M::option);
  add_separator(path);
  add(path, "Convert to Path", "x_convert_to_path");
  add(path, "Outline Stroke", "x_outline_stroke");
  add(path, "Offset Path…", "x_offset_path");
  add(path, "Reorient Path", "x_reorient_path");
  add_separator(path);
  add(path, "Smooth", "x_smooth_path");
  add(path, "Add Anchor Points", "x_add_anchor_points");
  add(path, "Subdivide", "x_subdivide_path");
  add(path, "Round Selected Corners…", "x_round_selected_corners");
  add_separator(path);
  add(path, "Roughen…", "x_roughen_path");
  add(path, "Trim Path…", "x_trim_path");
  add(path, "Hatch Fill…", "x_hatch_fill");
  add(path, "Pattern Along Path…", "x_pattern_along_path");
  submenu_item(menu, path);
  // Make and Release pairs.
  struct Pair {
    const char* title;
    const char* make;
    const char* release;
    QString makeKey, releaseKey;
    int makeMods, releaseMods;
  };
  // Each row gives the title, the two actions, the two keys and then the two sets of modifiers.
  // For Compound Paths, Make is Ctrl+8 and Release is Ctrl+Alt+Shift+8. An empty key, as for Crop
  // Marks, makes items without a chord.
  const Pair pairs[] = {
      {"Blend", "x_blend_make", "x_blend_release", "b", "b", M::command | M::option,
       M::command | M::option | M::shift},
      {"Compound Paths", "x_compound_make", "x_compound_release", "8", "8", M::command,
       M::command | M::option | M::shift},
      {"Clipping Mask", "x_mask_make", "x_mask_release", "7", "7", M::command, M::command | M::option},
      {"Crop Marks", "x_crop_marks_make", "x_crop_marks_release", {}, {}, 0, 0},
  };
  for (const Pair& p : pairs) {
    QMenu* sub = new_menu(p.title);
    add(sub, "Make", p.make, p.makeKey, p.makeMods);
    add(sub, "Release", p.release, p.releaseKey, p.releaseMods);
    // string_view compares the text; == on two const char* would compare addresses.
    if (std::string_view(p.title) == "Blend") {
      add_separator(sub);
      add(sub, "Blend Options…", "x_blend_options");
    }
    submenu_item(menu, sub);
  }
  // The symbols store's New Symbol, enabled with a selection.
  add_separator(menu);
  add(menu, "&New Symbol", "x_new_symbol", {}, 0, &VXMStoreMenuTarget::shared());
  delegateMenu(menu);
  return top_item(menu);
}

QAction* VXMMenuBuilder::buildTypeMenu() {
  QMenu* menu = new_menu("&Type");
  // The case and the alignment of the selected text, each as the item's data.
  QMenu* change = new_menu("Change Case");
  for (const auto& [title, mode] : {std::pair{"UPPERCASE", "upper"}, std::pair{"lowercase", "lower"},
                                    std::pair{"Title Case", "title"}, std::pair{"Sentence case", "sentence"}})
    add(change, title, "x_change_case:")->setData(QString::fromLatin1(mode));
  submenu_item(menu, change);
  QMenu* align = new_menu("Alignment");
  for (const auto& [title, code] : {std::pair{"Align Left", "l"}, std::pair{"Align Center", "c"},
                                    std::pair{"Align Right", "r"}, std::pair{"Justify with Last Line Left", "jl"},
                                    std::pair{"Justify All Lines", "ja"}})
    add(align, title, "x_text_align:")->setData(QString::fromLatin1(code));
  submenu_item(menu, align);
  add(menu, "Tracking…", "x_text_tracking");
  add(menu, "Leading…", "x_text_leading");
  add(menu, "Word Spacing…", "x_text_word_spacing");
  add_separator(menu);
  add(menu, "Area Type Options…", "x_area_type_options");
  add(menu, "Type on a Path Options…", "x_type_on_path_options");
  QMenu* thread = new_menu("Threaded Text");
  add(thread, "Create", "x_text_thread_create");
  add(thread, "Release Selection", "x_text_thread_release");
  add(thread, "Remove Threading", "x_text_thread_remove");
  submenu_item(menu, thread);
  QMenu* wrap = new_menu("Wrap");
  add(wrap, "Make", "x_type_wrap_make");
  add(wrap, "Release", "x_type_wrap_release");
  submenu_item(menu, wrap);
  add(menu, "Fit Headline", "x_type_fit_headline");
  add(menu, "Fit Frame to Text", "x_fit_rect_to_text");
  add_separator(menu);
  // Characters a keyboard rarely types, put in at the caret of the text being edited.
  QMenu* special = new_menu("Insert Special Character");
  // The characters are written as escapes because some, such as the non-breaking space, cannot be
  // told from others in the source. fromUtf16 reads up to the terminating zero, so an entry could
  // hold more than one character.
  for (const auto& [title, text] :
       {std::pair{"Em Dash", u"\u2014"}, std::pair{"En Dash", u"\u2013"}, std::pair{"Ellipsis", u"\u2026"},
        std::pair{"Bullet", u"\u2022"}, std::pair{"Copyright Symbol", u"\u00A9"},
        std::pair{"Registered Trademark Symbol", u"\u00AE"}, std::pair{"Trademark Symbol", u"\u2122"},
        std::pair{"Degree Symbol", u"\u00B0"}, std::pair{"Non-Breaking Space", u"\u00A0"}})
    add(special, title, "x_insert_special_char:")->setData(QString::fromUtf16(text));
  submenu_item(menu, special);
  add_separator(menu);
  add(menu, "Create Outlines", "x_create_outlines", "o", M::command | M::shift);
  // Type and Layout are returned without delegateMenu. updateMenu has no branch for their titles
  // and would treat them as File.
  return top_item(menu);
}

QAction* VXMMenuBuilder::buildLayoutMenu() {
  QMenu* menu = new_menu("&Layout");
  // These keys are single characters holding a function-key code. The two arrow chords below also
  // have rows in addDesktopSecondKeys, for a desktop that keeps them for itself.
  const QString right = QChar(VXMFnKey::rightArrow), left = QChar(VXMFnKey::leftArrow);
  const QString up = QChar(VXMFnKey::pageUp), down = QChar(VXMFnKey::pageDown);
  add(menu, "Organize Pages", "x_layout_organize_pages");
  add_separator(menu);
  add(menu, "Crop Pages…", "x_layout_crop_pages");
  add(menu, "Apply Master to Pages…", "x_layout_apply_master");
  add_separator(menu);
  add(menu, "Bates Numbering…", "x_layout_bates_numbering");
  add(menu, "Header and Footer…", "x_layout_header_footer");
  add(menu, "Watermark…", "x_layout_watermark");
  add(menu, "Remove Watermarks", "x_layout_remove_watermarks");
  add(menu, "Recognize Text (OCR)…", "x_layout_recognize_text");
  add_separator(menu);
  add(menu, "Rotate Pages Clockwise", "x_layout_rotate_pages_cw", right, M::command | M::option);
  add(menu, "Rotate Pages Counterclockwise", "x_layout_rotate_pages_ccw", left, M::command | M::option);
  add(menu, "Rotate Pages 180°", "x_layout_rotate_pages_180");
  add_separator(menu);
  add(menu, "Insert Pages from File…", "x_layout_insert_pages_from_file");
  add(menu, "Extract Pages…", "x_layout_extract_pages");
  add(menu, "Delete Pages", "x_layout_delete_pages");
  add_separator(menu);
  add(menu, "Go to Page…", "x_goto_page");
  add_separator(menu);
  add(menu, "First Page", "x_first_page", up, M::command | M::shift);
  add(menu, "Previous Page", "x_prev_page", up, M::shift);
  add(menu, "Next Page", "x_next_page", down, M::shift);
  add(menu, "Last Page", "x_last_page", down, M::command | M::shift);
  // Runs after the last add, so the items above are all handed to the view target. An item added
  // after this loop would go to the responder chain instead, and one inside a submenu would be
  // missed, since the loop does not go down.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) VXMViewMenuTarget::shared().adopt(a);
  return top_item(menu);
}

// Makes a new set of items on each call and leaves it to the caller to put them in a menu.
// installMenus calls it for one Window menu, either the one already there or the one from
// buildWindowMenu.
std::vector<QAction*> VXMMenuBuilder::paletteMenuItems() {
  VXMResponder* manager = &VXMPaletteManagerTarget::shared();
  VXMPaletteMenuTarget& target = VXMPaletteMenuTarget::shared();
  struct Row {
    // Also serves as the palette's name: it is stored in the item's tag, and updatePaletteStates
    // looks the palette up by it. Changing this text changes which palette the check mark follows.
    const char* title;
    const char* action;
    QString key;
    int mods;
    // True hands the item to the palette target, as for Tools; false makes the palette manager its
    // direct target, as for Text.
    bool viaTarget;
  };
  // Function-key codes run in sequence, so f1 + 4 is F5 and f1 + 6 is F7.
  const QString f5(QChar(char16_t(VXMFnKey::f1 + 4))), f7(QChar(char16_t(VXMFnKey::f1 + 6)));
  // The palettes of a document's own toggles (the palette target forwards
  // them to the active document's controller) and the manager's, each with
  // its check mark. Ctrl+1 is the canvas's chord for the toolbox as well.
  std::vector<Row> rows = {
      {"Tools", "x_toggle_tools_palette", "1", M::command, true},
      {"Layers", "x_toggle_layers_palette", {}, 0, true},
      {"Align", "x_toggle_align_palette", {}, 0, true},
      {"Transparency", "x_toggle_transparency_palette", {}, 0, true},
      {"Stroke", "x_toggle_stroke_palette", {}, 0, true},
      {"Colors", "x_toggle_colors_palette", {}, 0, true},
      {"Swatches", "x_toggle_swatches_palette", f5, 0, true},
      {"Text", "x_toggle_text_palette", "t", M::command, false},
      {"Info", "x_toggle_info_palette", "9", M::command, true},
      {"Gradient", "x_toggle_gradient_palette", {}, 0, true},
      {"Pattern", "x_toggle_pattern_palette", {}, 0, true},
      // The vector tool palettes beside the Pattern palette.
      {"Hatch", "x_toggle_hatch_palette", {}, 0, false},
      {"Pathfinder", "x_toggle_pathfinder_palette", {}, 0, false},
      {"Spray", "x_toggle_spray_palette", {}, 0, false},
      {"Beta Tools", "x_toggle_beta_tools_palette", {}, 0, false},
      {"Links", "x_toggle_links_palette", {}, 0, true},
      {"Navigator", "x_toggle_navigator_palette", {}, 0, false},
      {"Scripts", "x_toggle_scripts_palette", {}, 0, true},
      {"Character Styles", "x_toggle_char_styles_palette", {}, 0, false},
      {"Paragraph Styles", "x_toggle_para_styles_palette", {}, 0, false},
      {"Object Styles", "x_toggle_object_styles_palette", {}, 0, false},
      {"Text Wrap", "x_toggle_text_wrap_palette", {}, 0, false},
      {"Pages", "x_toggle_pages_palette", {}, 0, false},
      {"Separations", "x_toggle_separations_palette", {}, 0, false},
      {"Bookmarks", "x_toggle_bookmarks_palette", {}, 0, false},
      {"Annotations", "x_toggle_annotations_palette", {}, 0, false},
      {"Signatures", "x_toggle_signatures_palette", {}, 0, false},
      {"Edit", "x_toggle_edit_palette", {}, 0, false},
      {"Tags", "x_toggle_tags_palette", {}, 0, false},
      {"Document Info", "x_toggle_doc_info_palette", {}, 0, false},
  };
  if (renderCompareTools()) rows.push_back({"Performance", "x_toggle_performance_palette", {}, 0, false});
  rows.push_back({"AI Console", "x_toggle_ai_console", f7, 0, true});
  rows.push_back({"AI Script Console", "x_toggle_ai_script_console", {}, 0, false});
  rows.push_back({"Feedback", "x_toggle_feedback_palette", "f", M::command | M::option, false});
  rows.push_back({"Debug", "x_toggle_debug_palette", {}, 0, true});
  // The store-owned palettes, toggled through the manager's self-managed entries.
  rows.push_back({"Brushes", "x_toggle_brushes_palette", {}, 0, false});
  rows.push_back({"Symbols", "x_toggle_symbols_palette", {}, 0, false});

  std::vector<QAction*> items;
  for (const Row& r : rows) {
    QAction* item = vxmMakeItem(r.title, r.action, r.key, r.mods, r.viaTarget ? nullptr : manager);
    if (r.viaTarget) target.adopt(item);
    item->setData(QVariant::fromValue(VXMPaletteToggleTag{QString::fromUtf8(r.title)}));
    item->setCheckable(true);
    items.push_back(item);
  }
  items.push_back(vxmMakeSeparator());
  // This item carries no tag, so updatePaletteStates passes over it and it shows no check mark.
  items.push_back(target.adopt(vxmMakeItem("Reset Palettes…", "x_reset_palettes")));
  return items;
}

QAction* VXMMenuBuilder::buildWindowMenu() {
  QMenu* menu = new_menu("&Window");
  for (QAction* item : paletteMenuItems()) vxmInsertItem(menu, -1, item);
  delegateMenu(menu);
  return top_item(menu);
}

// The application menu is the fallback, so the feedback, account and other help items still have a
// place when there is no Help menu. The result is null if neither menu exists, and the callers
// check for that.
QWidget* VXMMenuBuilder::helpMenuOrAppMenu(QWidget* main) const {
  if (QAction* help = first_titled(main, "Help"); help && help->menu()) return help->menu();
  return top_menu(main, 0);
}

void VXMMenuBuilder::addFeedbackItem(QWidget* main) {
  QWidget* menu = helpMenuOrAppMenu(main);
  if (!menu) return;
  add_separator(menu);
  add(menu, "Send Feedback…", "x_show_feedback_palette:", {}, 0, &VXMPaletteManagerTarget::shared());
}

void VXMMenuBuilder::addAccountItem(QWidget* main) {
  QWidget* menu = helpMenuOrAppMenu(main);
  if (!menu) return;
  add(menu, "vxm Account…", "showAccountCard:", {}, 0, &VXMWelcomeAccountTarget::shared())
      ->setToolTip("Sign in to your vxm account to get news and new versions by email");
}

void VXMMenuBuilder::addHelpMenuItem(QWidget* main, const std::string& action, const QString& title,
                                     const QString& tooltip) {
  QWidget* menu = helpMenuOrAppMenu(main);
  if (!menu) return;
  // The builder itself is the target, so an action passed here also has to be listed in
  // respondsToAction and handled in performAction.
  QAction* item = add(menu, title, action, {}, 0, this);
  if (!tooltip.isEmpty()) item->setToolTip(tooltip);
}

void VXMMenuBuilder::addMcpServerItem(QWidget* main) { addHelpMenuItem(main, "x_open_mcp_settings:", "MCP Server…", {}); }

void VXMMenuBuilder::addSampleDocumentItem(QWidget* main) {
  addHelpMenuItem(main, "x_open_sample_document:", "Open Sample Document",
                  "Open the eight-page sample publication the app shows on first launch");
}

void VXMMenuBuilder::addCreditsItem(QWidget* main) { addHelpMenuItem(main, "x_open_credits:", "Credits", {}); }

void VXMMenuBuilder::installHelpItem(QWidget* main) {
  QAction* helpItem = first_titled(main, "Help");
  QMenu* help = helpItem ? helpItem->menu() : nullptr;
  // Unlike the items above, this one does not fall back to the application menu: with no Help menu
  // it is left out.
  if (!help) return;
  VXMResponder* window = &VXMHelpWindow::shared();
  if (int i = index_of_action(help, "showHelp:"); i >= 0) {
    QAction* item = item_at(help, i);
    // The item already there is redirected to the help window instead of getting a twin, and it
    // keeps its title and chord.
    item->setObjectName("x_show_help:");
    vxmSetItemTarget(item, window);
    return;
  }
  // addFeedbackItem has run by now, so in a Help menu that began empty the separator is at 0 and
  // Send Feedback… at 1, and this item lands right below them.
  insert(help, 2, vxmMakeItem("vxm Help", "x_show_help:", "?", M::command, window));
}

// ===== Menu updates ===========================================================================

// A delegated menu is brought up to date each time it opens, its items'
// pictures included: they are drawn then, not while the menus are built at
// launch (drawing them all took a few milliseconds of every start).
void VXMMenuBuilder::delegateMenu(QMenu* menu) {
  // The property marks a menu that is already connected, so a second call does not make the update
  // run twice per opening.
  if (!menu || menu->property("vxm_builder_delegate").toBool()) return;
  menu->setProperty("vxm_builder_delegate", true);
  // With the builder as context object, the connection ends if the builder goes away. The raw menu
  // pointer is sound in the lambda because the menu is the sender and cannot emit the signal once
  // it is deleted.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
}

void VXMMenuBuilder::updateMenu(QMenu* menu) {
  // The title picks the branch, so these names have to match the titles the menus are made with,
  // leaving the mnemonic aside.
  const QString title = vxmPlainTitle(menu->title());
  if (title == "Edit") return vxmApplySymbols(menu, VXMMenuSymbolTables::edit(), true);
  if (title == "Object") return vxmApplySymbols(menu, VXMMenuSymbolTables::object(), true);
  if (title == "View") return vxmApplySymbols(menu, VXMMenuSymbolTables::view(), true);
  if (title == "Window") {
    vxmApplySymbols(menu, VXMMenuSymbolTables::window(), false);
    updatePaletteStates(menu);
    removeWindowTilingItems(menu);
    return;
  }
  // File is the one other menu that gets delegated, so it needs no title test. Any new delegated
  // menu needs its own branch above, or its items would be cleaned up as if it were File.
  removeRevertItems(menu);
  removeNewDocumentItems(menu);
  rewirePrint(menu);
  fixOpenRecent(menu);
  vxmApplyFileMenuSymbols(menu);
}

void VXMMenuBuilder::updatePaletteStates(QWidget* menu) {
  VXMPaletteManager& palettes = VXMPaletteManager::shared();
  for (QAction* item : items_of(menu))
    if (std::optional<VXMPaletteToggleTag> tag = vxmPaletteTag(item)) {
      item->setCheckable(true);
      // The mark is set from the palette's real state on each opening, which overrides the flip Qt
      // makes when a checkable item is clicked and follows palettes that were shown or closed in
      // some other way.
      item->setChecked(palettes.isPaletteVisible(tag->palette.toStdString()));
    }
}

// ===== The builder's actions ==================================================================

bool VXMMenuBuilder::respondsToAction(std::string_view action) const {
  return action == "x_open_mcp_settings:" || action == "x_open_sample_document:" || action == "x_open_credits:";
}

std::string VXMMenuBuilder::creditsPath() {
  return (std::filesystem::path(vxm_resource_folder()) / "credits.txt").string();
}

void VXMMenuBuilder::performAction(std::string_view action, QObject*) {
  if (action == "x_open_mcp_settings:") {
    // The callback is optional; while it is not set, choosing the item does nothing. The same goes
    // for openSampleDocument below.
    if (showSettingsSection) showSettingsSection("MCP Server");
  } else if (action == "x_open_sample_document:") {
    if (openSampleDocument) openSampleDocument();
  } else if (action == "x_open_credits:") {
    // The licences of the packages the application uses, shipped with it.
    const QString path = QString::fromStdString(creditsPath());
    // A missing credits file ends the action quietly, before anything is asked to open it.
    if (!QFileInfo(path).isFile()) return;
    const QUrl url = QUrl::fromLocalFile(path);
    // A callback set here takes the place of the desktop's own handler for the file.
    if (openUrl)
      openUrl(url);
    else
      QDesktopServices::openUrl(url);
  }
}
