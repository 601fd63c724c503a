// The start-up patch of the main menu, run on the stock menus and on menus
// built by hand for the edge cases.
#include "app/menus/main_menu.h"

#include <QDir>
#include <QKeySequence>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/menus/menu_service_targets.h"
#include "app/menus/menu_targets.h"
#include "models/vector/skia_model.h"
#include "menu_test_util.h"

using namespace menutest;
namespace M = VXMKeyMod;
using Titles = std::vector<std::string>;

// Runs the menu builder on a menu bar and compares the resulting titles, actions, keys and
// targets, mostly as whole lists, so an item lost, added or moved shows up. The bar is either the
// stock one from VXMMainMenu or one built by hand with just the items an edge case needs.
// installMenus changes the menus in place, so a QMenu pointer taken before it can be inspected
// afterwards. The last tests skip the patch and call the builder's build and action functions
// directly; the menus and items they get are outside the bar, and the tests delete them.
TEST(MainMenuPatch, TheStockMenusBecomeTheEditorsFileEditAndTopLevelMenus) {
  app();
  VXMMainMenu stock;
  auto b = builderFor(stock.root());
  b->installMenus();

  EXPECT_EQ(titles(stock.root()),
            (Titles{"vxm", "File", "Edit", "Layout", "Object", "Type", "View", "Window", "Help"}));
  QMenu* file = stock.menu("File");
  EXPECT_EQ(titles(file), (Titles{"Open…", "Open Recent", "-", "Close", "Save…", "Save As…", "-", "Place…",
                                  "Image Trace…", "-", "Export PDF…", "Export PNG…", "Export TIFF…", "Export JPEG…",
                                  "Export with Compression…", "Export Word (.docx)…", "Share…", "-",
                                  "Digitally Sign…", "Compare Documents…", "-", "Move to Cloud…", "Remove from Cloud",
                                  "Open from Cloud…", "-", "Page Setup…", "Print…"}));
  EXPECT_EQ(vxmItemAction(itemTitled(file, "Print…")), "x_print");
  // Print has no fixed target, while Share names its shared target object.
  EXPECT_EQ(vxmItemTarget(itemTitled(file, "Print…")), nullptr);
  EXPECT_EQ(vxmItemTarget(itemTitled(file, "Share…")), &VXMShareMenuTarget::shared());
  QAction* word = itemTitled(file, "Export Word (.docx)…");
  EXPECT_EQ(vxmKeyEquivalent(word), "e");
  // The whole mask is compared, so an additional modifier would fail as well as a missing one.
  EXPECT_EQ(vxmKeyModifiers(word), M::command | M::control);
  // The submenu has to be the one the recent-files list manages, not merely one with the right
  // title.
  EXPECT_TRUE(VXMRecentFilesMenu::owns(itemTitled(file, "Open Recent")->menu()));

  // Settings… keeps its place and title with the delegate's action.
  QAction* settings = itemTitled(stock.root()->actions()[0]->menu(), "Settings…");
  // Only the action is replaced; the lookup by the stock title "Settings…" still finds the item.
  EXPECT_EQ(vxmItemAction(settings), "showAppSettings:");

  // The Find submenu loses Find Next/Previous's Ctrl+G and Find and Replace's Ctrl+Alt+F.
  for (const char* t : {"Find Next", "Find Previous", "Find and Replace…"}) {
    QAction* stockFind = nullptr;
    // The patch also puts a "Find Next" and "Find Previous" directly into Edit, so a search by
    // title there would find the wrong items. This looks for the entry titled "Find" that has a
    // submenu and searches inside it.
    for (QAction* a : stock.menu("Edit")->actions())
      if (a->menu() && vxmItemTitle(a) == "Find") stockFind = itemTitled(a->menu(), t);
    ASSERT_NE(stockFind, nullptr) << t;
    // The items stay in the submenu and lose only their keys.
    EXPECT_TRUE(vxmKeyEquivalent(stockFind).isEmpty()) << t;
  }

  // The Window menu: the stock items, then the palettes; the Help additions.
  const Titles window = titles(stock.menu("Window"));
  // Just the five leading entries are compared as a list. The palettes follow from index 5,
  // starting with Tools, and their full list is not fixed here.
  EXPECT_EQ(Titles(window.begin(), window.begin() + 5), (Titles{"Minimize", "Zoom", "-", "Bring All to Front", "-"}));
  EXPECT_EQ(window[5], "Tools");
  EXPECT_EQ(titles(stock.menu("Help")), (Titles{"vxm Help", "-", "Send Feedback…", "vxm Account…",
                                                "MCP Server…", "Open Sample Document", "Credits"}));
  EXPECT_EQ(vxmItemAction(itemTitled(stock.menu("Help"), "vxm Help")), "x_show_help:");

  // Run again after launching: still one Open Recent right after Open….
  b->fixOpenRecentInMainMenu();
  EXPECT_EQ(titles(file)[1], "Open Recent");
}

// Alt and a letter opens each menu of the bar after the application's: every
// one, built or stock, has its own.
TEST(MainMenuPatch, EveryMenuAfterTheApplicationsTakesItsOwnAltLetter) {
  app();
  VXMMainMenu stock;
  builderFor(stock.root())->installMenus();
  // Maps each Alt chord to the first menu that uses it, so a clash can name both menus.
  std::map<QString, std::string> letters;
  const QList<QAction*> top = stock.root()->actions();
  // With the application menu alone the loop below would check nothing and the test would pass
  // empty.
  ASSERT_GT(top.size(), 1);
  // Starts at 1 because index 0 is the application's menu, which needs no letter.
  for (qsizetype i = 1; i < top.size(); ++i) {
    ASSERT_NE(top[i]->menu(), nullptr);
    const std::string title = vxmItemTitle(top[i]).toStdString();
    // mnemonic reads the letter after "&" in the raw menu title: "&File" would give Alt+F.
    const QKeySequence alt = QKeySequence::mnemonic(top[i]->menu()->title());
    EXPECT_FALSE(alt.isEmpty()) << title;
    // Skipped after the failure above, since two menus without a letter would otherwise also be
    // reported as sharing one.
    if (alt.isEmpty()) continue;
    const QString key = alt.toString();
    // emplace inserts nothing when the chord is already taken, so letters[key] in the message is
    // the earlier menu.
    EXPECT_TRUE(letters.emplace(key, title).second) << title << " and " << letters[key] << " share " << key.toStdString();
  }
  EXPECT_EQ(QKeySequence::mnemonic(stock.menu("Object")->title()).toString(), "Alt+O");
}

// A recent document deleted or moved away is shown disabled, also when that
// happens after the list was filled: the menu looks again as it opens.
TEST(MainMenuPatch, OpenRecentDisablesTheDocumentsThatAreGone) {
  app();
  VXMMainMenu stock;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vxm_recent_gone_test";
  std::filesystem::create_directories(folder);
  const std::string kept = (folder / "kept.svg").string(), later = (folder / "later.svg").string(),
                    gone = (folder / "gone.svg").string();
  for (const std::string& p : {kept, later}) std::ofstream(p) << "<svg/>";
  // Clears a file that an interrupted earlier run may have left, since this path must not exist
  // when the list is filled.
  std::filesystem::remove(gone);
  std::vector<std::string> opened;
  stock.onOpenRecent = [&opened](const std::string& p) { opened.push_back(p); };
  // A path without a file is still accepted into the list; it shows as a disabled item.
  stock.setRecentDocuments({kept, later, gone});
  QMenu* recent = itemTitled(stock.menu("File"), "Open Recent")->menu();
  ASSERT_NE(recent, nullptr);
  // Reads the actions anew on each call, so it also holds if the menu replaces its items as it
  // opens. The separator and Clear Menu are left out because they are not documents.
  auto enabled = [recent] {
    std::map<std::string, bool> out;
    for (QAction* a : recent->actions())
      if (!a->isSeparator() && a->text() != "Clear Menu") out[a->text().toStdString()] = a->isEnabled();
    return out;
  };
  using Enabled = std::map<std::string, bool>;
  // A map sorts by name, so this checks which items are enabled but not their order.
  EXPECT_EQ(enabled(), (Enabled{{"kept.svg", true}, {"later.svg", true}, {"gone.svg", false}}));
  std::filesystem::remove(later);
  // Emitting the signal stands in for opening the menu. Without it nothing would tell the list
  // that later.svg has gone since it was filled.
  Q_EMIT recent->aboutToShow();
  EXPECT_EQ(enabled(), (Enabled{{"kept.svg", true}, {"later.svg", false}, {"gone.svg", false}}));
  for (QAction* a : recent->actions())
    if (a->text() == "kept.svg") a->trigger();
  // The callback gets the full path, although the item shows only the file name.
  EXPECT_EQ(opened, std::vector<std::string>{kept});
  std::filesystem::remove_all(folder);
}

// A recent document's name shows as it is, an "&" in it too; documents of
// the same name are told apart by their folders, the home folder as "~".
TEST(MainMenuPatch, OpenRecentTitlesShowTheNameAndTellEqualNamesApart) {
  app();
  VXMMainMenu stock;
  // Taken from QDir, so the expected titles hold for any user's home folder.
  const std::string home = QDir::homePath().toStdString();
  // The last path is the trap: its folder begins with the same characters as the home folder but
  // is not inside it. With a home of /home/u it is /home/uOther, which must not be shortened to
  // "~Other".
  stock.setRecentDocuments({"/tmp/R&D plan.svg", "/tmp/a&&b.pdf", home + "/Work/notes.svg", "/srv/notes.svg",
                            home + "/notes.svg", home + "Other/notes.svg"});
  QMenu* recent = itemTitled(stock.menu("File"), "Open Recent")->menu();
  ASSERT_NE(recent, nullptr);
  std::vector<std::string> shown;
  for (QAction* a : recent->actions())
    if (!a->isSeparator() && a->text() != "Clear Menu") shown.push_back(vxmItemTitle(a).toStdString());
  // Names that occur once stay bare. The four notes.svg each get their folder, and the order is
  // that of the list handed in.
  EXPECT_EQ(shown, (std::vector<std::string>{"R&D plan.svg", "a&&b.pdf", "notes.svg \u2014 ~/Work",
                                             "notes.svg \u2014 /srv", "notes.svg \u2014 ~",
                                             "notes.svg \u2014 " + home + "Other"}));
}

// The block goes right after Paste, or to the end when there is no Paste. Delete becomes Clear and
// moves to just behind the block, wherever it stood before. An item the patch does not know, such
// as Extra, ends up after everything added.
TEST(MainMenuPatch, TheEditBlockFollowsPasteAndTakesTheDeleteItem) {
  const Titles block = {"Paste In Front", "Paste In Back", "Paste Artwork"};
  // Kept apart from the block because Clear, when there is one, stands between the two.
  const Titles tail = {"-", "Select All", "Deselect All", "-", "Find…", "Find Next", "Find Previous", "-", "Add Note",
                       "Show Notes on Page", "Record Sound…", "Add Stamp", "Sign Every Signing Spot…", "-", "Redact",
                       "-", "Assign Profile…", "Keyboard Shortcuts…", "-", "Define Brush",
                       "Apply Brush to Selection"};
  // Concatenates the parts, so each case spells out only what is particular to it.
  auto join = [](std::initializer_list<Titles> parts) {
    Titles out;
    for (const Titles& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* what;
    std::vector<Row> edit;
    Titles expected;
  } cases[] = {
      {"paste and delete",
       {{"Undo", "undo:"}, {"Cut", "cut:"}, {"Paste", "paste:"}, {"Delete", "delete:"},
        {"Select All", "selectAll:", "a", VXMKeyMod::command}},
       join({{"Undo", "Cut", "Paste"}, block, {"Clear"}, tail})},
      {"no delete", {{"Undo", "undo:"}, {"Paste", "paste:"}, {"Extra", "x_extra"}},
       join({{"Undo", "Paste"}, block, tail, {"Extra"}})},
      {"no paste: the block at the end", {{"Undo", "undo:"}, {"Delete", "delete:"}},
       join({{"Undo"}, block, {"Clear"}, tail})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainMenu main;
    main.add("App", {});
    main.add("File", {});
    QMenu* edit = main.add("Edit", c.edit);
    builderFor(main.root.get())->installMenus();
    // A whole-list comparison also shows that the stock Select All of the first case is not left
    // in the menu a second time.
    EXPECT_EQ(titles(edit), c.expected);
    QAction* selectAll = itemTitled(edit, "Select All");
    // Holds in all three cases, with or without a stock Select All: the item has the editor's own
    // action and still uses the key "a".
    EXPECT_EQ(vxmItemAction(selectAll), "x_select_all");
    EXPECT_EQ(vxmKeyEquivalent(selectAll), "a");
    EXPECT_EQ(vxmItemTarget(itemTitled(edit, "Find…")), &VXMViewMenuTarget::shared());
    QAction* profile = itemTitled(edit, "Assign Profile…");
    EXPECT_FALSE(profile->isEnabled()) << "an item without action is shown disabled from the start";
    // Validation could enable the item again, so the disabled state is checked both before and
    // after it.
    EXPECT_FALSE(vxmValidateItem(profile)) << "and stays disabled";
  }
}

TEST(MainMenuPatch, FileMenuWithoutOpenGetsPlaceAndTheImageExportsFirst) {
  MainMenu main;
  main.add("App", {});
  // The menu has no Open item to anchor on, and its Open Recent has a title ending in " >".
  QMenu* file = main.add("File", {{"Save…", "saveDocument:"}, {"Open Recent >", "clearRecentDocuments:"}});
  builderFor(main.root.get())->installMenus();
  // Without the anchor the added items go to the front, ahead of the stock Save…. Open Recent
  // keeps its place at the end and loses the " >" from its title.
  EXPECT_EQ(titles(file), (Titles{"Place…", "Image Trace…", "-", "Export PDF…", "Export PNG…", "Export TIFF…",
                                  "Export JPEG…", "Export with Compression…", "Export Word (.docx)…", "Share…", "-",
                                  "Digitally Sign…", "Compare Documents…", "-", "Move to Cloud…",
                                  "Remove from Cloud", "Open from Cloud…", "Save…", "Open Recent"}));
  EXPECT_FALSE(VXMRecentFilesMenu::owns(itemTitled(file, "Open Recent")->menu()))
      << "without Open, Open Recent is not handed to the recent-files list";
}

// The number of top-level items decides: with five the built menus go in after Edit, or only View
// is replaced if there is one already, and with four none are added.
TEST(MainMenuPatch, TopLevelMenusByCount) {
  struct Case {
    const char* what;
    Titles stock;
    Titles expected;
  } cases[] = {
      {"five with a View menu: only View is swapped", {"App", "File", "Edit", "View", "Help"},
       {"App", "File", "Edit", "View", "Help", "Window"}},
      {"five without View: View, Object, Type and Layout", {"App", "File", "Edit", "Format", "Help"},
       {"App", "File", "Edit", "Layout", "Object", "Type", "View", "Format", "Help", "Window"}},
      {"four: none of the built menus", {"App", "File", "Edit", "Help"}, {"App", "File", "Edit", "Window", "Help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainMenu main;
    for (const std::string& t : c.stock) main.add(QString::fromStdString(t), {});
    builderFor(main.root.get())->installMenus();
    Titles got = main.titles();
    // The built Window menu stands before Help (there is no Window menu to extend).
    EXPECT_EQ(got.size(), c.expected.size());
    EXPECT_NE(std::find(got.begin(), got.end(), "Window"), got.end());
    auto help = std::find(got.begin(), got.end(), "Help");
    ASSERT_NE(help, got.end());
    // Window must stand directly before Help. The expected lists put it elsewhere, so its position
    // is checked here on its own.
    EXPECT_EQ(*(help - 1), "Window");
    // Taken out of both lists once its place is checked, so that the remaining menus can be
    // compared in order.
    got.erase(std::find(got.begin(), got.end(), "Window"));
    Titles want = c.expected;
    want.erase(std::find(want.begin(), want.end(), "Window"));
    EXPECT_EQ(got, want);
  }
  // The swapped View menu is the builder's own.
  MainMenu main;
  for (const char* t : {"App", "File", "Edit", "View", "Help"}) main.add(t, {});
  builderFor(main.root.get())->installMenus();
  // The View menu was added empty, so finding Page Display in it proves that it was replaced.
  EXPECT_NE(itemTitled(main.menu(3), "Page Display"), nullptr);
}

// An item titled Window without a submenu cannot be extended, so a second Window is built and the
// bar shows both. The four editor menus come in after Edit and push the stock item from index 3 to
// index 7, with the built menu at 8.
TEST(MainMenuPatch, WindowItemWithoutSubmenuGetsABuiltWindowMenuBeforeHelp) {
  MainMenu main;
  for (const char* t : {"App", "File", "Edit"}) main.add(t, {});
  main.addPlain("Window");
  main.add("Help", {{"Help", "showHelp:"}});
  builderFor(main.root.get())->installMenus();
  EXPECT_EQ(main.titles(),
            (Titles{"App", "File", "Edit", "Layout", "Object", "Type", "View", "Window", "Window", "Help"}));
  EXPECT_EQ(main.root->actions()[7]->menu(), nullptr) << "the stock item stays in place";
  ASSERT_NE(main.menu(8), nullptr);
  // In the stock Window menu a separator divides the window items from the palettes; here there is
  // nothing to divide.
  EXPECT_EQ(titles(main.menu(8)).front(), "Tools") << "no separator before the palette items";
}

// With no Help menu the additions go to the end of the application menu, behind a separator of
// their own.
TEST(MainMenuPatch, HelpAdditionsWithoutAHelpMenuGoToTheApplicationMenu) {
  MainMenu main;
  QMenu* appMenu = main.add("App", {{"About", "about:"}, {"Preferences…", "prefs:"}});
  builderFor(main.root.get())->installMenus();
  EXPECT_EQ(titles(appMenu), (Titles{"About", "Preferences…", "-", "Send Feedback…", "vxm Account…",
                                     "MCP Server…", "Open Sample Document", "Credits"}));
  // Because Preferences… is recognised, it gets the action and keeps its title, and no second
  // Settings… is added.
  EXPECT_EQ(vxmItemAction(appMenu->actions()[1]), "showAppSettings:") << "Preferences… is the Settings item";
  EXPECT_EQ(itemTitled(main.root.get(), "vxm Help"), nullptr);
}

TEST(MainMenuPatch, SettingsAndTheHelpItemAreAddedWhereMissing) {
  {
    MainMenu main;
    QMenu* appMenu = main.add("App", {{"About", "about:"}, {"Quit", "terminate:"}});
    QMenu* help = main.add("Help", {{"Search", "search:"}});
    builderFor(main.root.get())->installMenus();
    // Settings… goes in at index 1, after About, followed by a separator. The feedback and account
    // items are absent because this bar has a Help menu to take them.
    EXPECT_EQ(titles(appMenu), (Titles{"About", "Settings…", "-", "Quit"}));
    EXPECT_EQ(vxmKeyEquivalent(appMenu->actions()[1]), ",");
    // Search alone ends at index 0, so this index exists only once the Help additions are in the
    // menu as well.
    QAction* helpItem = help->actions()[2];
    EXPECT_EQ(vxmItemTitle(helpItem), "vxm Help") << "inserted at index 2";
    EXPECT_EQ(vxmItemAction(helpItem), "x_show_help:");
  }
  {
    MainMenu main;
    // An empty menu has no About to follow, so Settings… and its separator take indexes 0 and 1.
    QMenu* appMenu = main.add("App", {});
    builderFor(main.root.get())->installMenus();
    const Titles got = titles(appMenu);
    // Guards the begin() + 2 below. Only the first two titles are compared, since without a Help
    // menu the Help additions also land in this menu.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(Titles(got.begin(), got.begin() + 2), (Titles{"Settings…", "-"}))
        << "each index counts the items at the moment of its insertion";
  }
  {
    MainMenu main;  // no main menu items at all
    builderFor(main.root.get())->installMenus();
    // With nothing to anchor on, the patch still builds the Window menu and adds no other.
    EXPECT_EQ(main.titles(), (Titles{"Window"}));
  }
}

// A stock chord is cleared only when key and modifiers both match exactly. Command with "+" goes,
// while Command and Shift with "+" stays; likewise "t" with Command goes and "T" with Command and
// Option stays.
TEST(MainMenuPatch, ChordCleanUpsCompareTheWholeMask) {
  MainMenu main;
  main.add("App", {});
  QMenu* format = main.add("Format", {{"Bigger", "bigger:", "+", M::command},
                                      {"Bigger Still", "bigger2:", "+", M::command | M::shift},
                                      {"Smaller", "smaller:", "-", M::command},
                                      {"Fonts", "fonts:", "t", M::command},
                                      {"Fonts Too", "fonts2:", "T", M::command | M::option}});
  builderFor(main.root.get())->installMenus();
  // The items themselves are kept, so each is looked up by title and an empty string means that
  // its key was cleared.
  auto key = [&](const char* t) { return vxmKeyEquivalent(itemTitled(format, t)).toStdString(); };
  EXPECT_EQ(key("Bigger"), "");
  EXPECT_EQ(key("Bigger Still"), "+");
  EXPECT_EQ(key("Smaller"), "");
  EXPECT_EQ(key("Fonts"), "");
  EXPECT_EQ(key("Fonts Too"), "T");
}

TEST(BuiltMenus, RenderCompareToolsAddTheTestItemsAndThePerformancePalette) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    MainMenu main;
    // The second argument switches the render-compare tools, the one difference between the two
    // rounds.
    auto b = builderFor(main.root.get(), on);
    QAction* view = b->buildViewMenu();
    const Titles v = titles(view->menu());
    // The two test items come at the very end of the View menu, so without them Show Pages Sidebar
    // is last.
    EXPECT_EQ(v.back(), on ? "Platform Preview Compare" : "Show Pages Sidebar");
    if (on) { EXPECT_EQ(*(v.end() - 2), "Automatic Rendering Test"); }
    Titles palettes;
    // Separators are kept as "-", so the entry after Document Info is its real neighbour in the
    // menu.
    for (QAction* a : b->paletteMenuItems()) palettes.push_back(a->isSeparator() ? "-" : vxmItemTitle(a).toStdString());
    const auto info = std::find(palettes.begin(), palettes.end(), "Document Info");
    ASSERT_NE(info, palettes.end());
    // Performance goes between Document Info and AI Console, which are neighbours when the tools
    // are off.
    EXPECT_EQ(*(info + 1), on ? "Performance" : "AI Console");
    delete view->menu();
  }
}

TEST(BuiltMenus, ItemsCarryTheirActionsKeysTagsAndTargets) {
  MainMenu main;
  auto b = builderFor(main.root.get());
  // The built menus are not placed in the bar, so the test holds them and they are freed at its
  // end.
  std::unique_ptr<QMenu> view(b->buildViewMenu()->menu());
  std::unique_ptr<QMenu> layout(b->buildLayoutMenu()->menu());
  std::unique_ptr<QMenu> object(b->buildObjectMenu()->menu());
  QAction* single = itemTitled(view.get(), "Single Page");
  // The item's data is the same text that x_set_page_display takes and the defaults store, so
  // changing it here would break the stored setting.
  EXPECT_EQ(single->data().toString(), "single");
  EXPECT_EQ(vxmItemTarget(single), &VXMViewMenuTarget::shared());
  QAction* hide = itemTitled(view.get(), "Hide Template");
  EXPECT_EQ(vxmKeyEquivalent(hide), "w");
  // Having a key does not make the item available: validation leaves it disabled here.
  EXPECT_FALSE(vxmValidateItem(hide));
  QAction* next = itemTitled(layout.get(), "Next Page");
  // Next Page and Last Page share the Page Down key and differ only by Ctrl, so a lost modifier
  // would make them clash.
  EXPECT_EQ(vxmKeySequence(vxmKeyEquivalent(next), vxmKeyModifiers(next)), QKeySequence(Qt::SHIFT | Qt::Key_PageDown));
  QAction* last = itemTitled(layout.get(), "Last Page");
  EXPECT_EQ(vxmKeySequence(vxmKeyEquivalent(last), vxmKeyModifiers(last)),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_PageDown));
  EXPECT_EQ(vxmItemTarget(next), &VXMViewMenuTarget::shared());
  // Lock has no fixed target, in contrast to the View and Layout items above.
  EXPECT_EQ(vxmItemTarget(itemTitled(object.get(), "Lock")), nullptr);

  std::vector<QAction*> palettes = b->paletteMenuItems();
  auto find = [&](const char* t) {
    for (QAction* a : palettes)
      if (vxmItemTitle(a) == t) return a;
    // The cast gives both returns the same type, which the lambda needs to deduce its result.
    return static_cast<QAction*>(nullptr);
  };
  EXPECT_EQ(vxmPaletteTag(find("Swatches"))->palette, "Swatches");
  EXPECT_EQ(vxmItemTarget(find("Swatches")), &VXMPaletteMenuTarget::shared());
  // A mask of 0 means that F5 works without any modifier.
  EXPECT_EQ(vxmKeySequence(vxmKeyEquivalent(find("Swatches")), 0), QKeySequence(Qt::Key_F5));
  ASSERT_NE(find("Layers"), nullptr);
  // Layers has a toggle action of its own but keeps the tag and the target of a palette item.
  EXPECT_EQ(vxmItemAction(find("Layers")), "x_toggle_layers_palette");
  EXPECT_EQ(vxmPaletteTag(find("Layers"))->palette, "Layers");
  EXPECT_EQ(vxmItemTarget(find("Layers")), &VXMPaletteMenuTarget::shared());
  EXPECT_TRUE(vxmKeyEquivalent(find("Layers")).isEmpty());
  // Reset Palettes… shares the target but opens no single palette, so it must not be taken for a
  // toggle.
  EXPECT_FALSE(vxmIsPaletteToggle(find("Reset Palettes…")));
  EXPECT_EQ(vxmItemTarget(find("Reset Palettes…")), &VXMPaletteMenuTarget::shared());
  // The palette items come back as loose actions that were not added to a menu, so the test
  // deletes them.
  for (QAction* a : palettes) delete a;
}

TEST(BuiltMenus, TheBuildersOwnActions) {
  MainMenu main;
  auto b = builderFor(main.root.get());
  std::string section;
  int samples = 0;
  QUrl opened;
  // The three callbacks are replaced by recorders, so no settings window, document or viewer opens
  // during the test.
  b->showSettingsSection = [&](const std::string& s) { section = s; };
  b->openSampleDocument = [&] { ++samples; };
  b->openUrl = [&](const QUrl& u) {
    opened = u;
    return true;
  };
  b->performAction("x_open_mcp_settings:", nullptr);
  b->performAction("x_open_sample_document:", nullptr);
  EXPECT_EQ(section, "MCP Server");
  EXPECT_EQ(samples, 1);
  // Credits opens the shipped credits file, and nothing when it is missing.
  const std::string saved = vxm_resource_folder();
  // A folder that is not expected to exist, so no credits file can be found in it.
  const std::string missing = ::testing::TempDir() + "/vxm-no-resources";
  vxm_set_resource_folder(missing);
  b->performAction("x_open_credits:", nullptr);
  // Still the empty default URL: the callback was not called with a path to a missing file.
  EXPECT_TRUE(opened.isEmpty());
  vxm_set_resource_folder(VXM_FIXTURES_DIR "/../../resources");
  b->performAction("x_open_credits:", nullptr);
  // creditsPath is asked after the folder was switched, so both sides refer to the same resource
  // folder.
  EXPECT_EQ(opened, QUrl::fromLocalFile(QString::fromStdString(VXMMenuBuilder::creditsPath())));
  // Checks the file name separately, since the comparison above would hold for any file that
  // creditsPath returned.
  EXPECT_TRUE(opened.toLocalFile().endsWith("credits.txt"));
  // The resource folder is a global setting, so the former one is put back for other tests.
  vxm_set_resource_folder(saved);
}
