// The help page: shortcuts in the menus' notation, the walk and summary of
// menus built by hand, the bundle's lines, the page of the real menus, and
// the help and Credits windows reached through their menu items.
#include "services/help/help_page.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <fstream>
#include <memory>

#include "app/menus/main_menu.h"
#include "app/menus/menu_builder.h"
#include "app/menus/menu_test_util.h"
#include "models/vector/skia_model.h"
#include "services/help/help_window.h"

namespace {

using menutest::Row;
using Style = VXMHelpPiece::Style;
namespace M = VXMKeyMod;
using Pairs = std::vector<std::pair<QString, QString>>;

// Checks the help page as a list of styled pieces, then the windows that show it. The early tests
// call the shortcut, walk and summary functions on small menus built by hand; the later ones build
// whole pages, cut out one section by its title and compare its pieces by position. For the real
// menu bar the expected rows come from a second, simpler walk in this test code. The last test
// goes through the menu items themselves and reads the text of the windows they open.
tolvendi::TLBundle helpBundle(tolvendi::TLInfoDictionary info) { return tolvendi::TLBundle(std::move(info)); }

// The pieces from the section titled `from` up to the next section.
std::vector<VXMHelpPiece> helpSection(const std::vector<VXMHelpPiece>& page, const QString& from) {
  // The flag is set before the push, so the section's own heading is element 0 of the result and
  // its introduction usually element 1. Spacers are dropped, which keeps the indices in the tests
  // independent of the page's spacing. An unknown title gives an empty vector.
  std::vector<VXMHelpPiece> out;
  bool in = false;
  for (const VXMHelpPiece& p : page) {
    if (p.style == Style::section) in = p.text == from;
    if (in && p.style != Style::spacer) out.push_back(p);
  }
  return out;
}

TEST(HelpPage, ShortcutsReadAsTheMenusShowThem) {
  menutest::app();
  // The command modifier reads as Ctrl and the control modifier as Meta. Modifiers come out in a
  // fixed order: option, shift and command with "e" give Ctrl+Alt+Shift+E. Arrows and function
  // keys are given as single characters from 0xF700 up. An empty key has no text, even with a
  // modifier set.
  struct Case {
    QString key;
    int mods;
    std::optional<QString> shown;
  } const cases[] = {
      {"s", M::command, "Ctrl+S"},
      {"e", M::option | M::shift | M::command, "Ctrl+Alt+Shift+E"},
      {QString(QChar(0xF703)), M::command, "Ctrl+→"},
      {QString(QChar(0xF700)), M::none, "↑"},
      {QString(QChar(0xF706)), M::none, "F3"},
      {" ", M::none, "Space"},
      {"q", M::control, "Meta+Q"},
      {"=", M::command, "Ctrl+="},
      {"", M::command, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    // The item is put in no menu, so the test owns it and deletes it after each case.
    std::unique_ptr<QAction> item(vxmMakeItem("Item", "x_item", c.key, c.mods));
    EXPECT_EQ(vxmHelpShortcutText(item.get()), c.shown);
    // As the item's own shortcut shows it, except for the arrows.
    if (c.shown && c.key.at(0).unicode() < 0xF700) {
      // The limit leaves out everything from 0xF700 up, so F3 too is checked only against the
      // table. Testing c.shown first keeps at(0) away from the empty key.
      EXPECT_EQ(*c.shown, item->shortcut().toString(QKeySequence::NativeText));
    }
  }
}

TEST(HelpPage, TheWalkFollowsSubmenusAndSkipsBlankTitles) {
  menutest::MainMenu main;
  QMenu* file = main.add("&File", {{"Save", "save:", "s", M::command}, {"-", ""}, {"Close", "close:"}});
  QMenu* exportMenu = menutest::makeMenu("Export", {{"PNG…", "x_png", "e", M::option | M::shift | M::command}}, file);
  file->addMenu(exportMenu);
  // The submenu's title is only white space, so its item must stay out as well, although that item
  // has a title and a key of its own.
  QMenu* blank = menutest::makeMenu(" \t", {{"Hidden", "x_hidden", "h", M::command}}, file);
  file->addMenu(blank);
  vxmInsertItem(file, -1, vxmMakeItem("  ", "x_blank", "b", M::command));
  Pairs pairs;
  // The path starts empty, so rows begin below the File menu: "Export ▸ PNG…" and not "File ▸
  // Export ▸ PNG…".
  vxmHelpCollectShortcuts(file, {}, pairs);
  // Close is missing because it has no key, and the item keyed "b" because its title is blank.
  EXPECT_EQ(pairs, (Pairs{{"Save", "Ctrl+S"}, {"Export ▸ PNG…", "Ctrl+Alt+Shift+E"}}));
}

TEST(HelpPage, MenuSummariesStopAtTwelve) {
  menutest::app();
  auto rows = [](int n) {
    std::vector<Row> r;
    for (int i = 1; i <= n; ++i) r.push_back({"Item " + std::to_string(i), "x_" + std::to_string(i)});
    return r;
  };
  std::unique_ptr<QMenu> fifteen(menutest::makeMenu("M", rows(15)));
  std::unique_ptr<QMenu> twelve(menutest::makeMenu("M", rows(12)));
  const QString firstTwelve = "Item 1, Item 2, Item 3, Item 4, Item 5, Item 6, Item 7, Item 8, Item 9, Item 10, "
                              "Item 11, Item 12";
  // Both sides of the limit: fifteen items give twelve names and an ellipsis, exactly twelve give
  // the names alone.
  EXPECT_EQ(vxmHelpMenuSummary(fifteen.get()), firstTwelve + ", …");
  EXPECT_EQ(vxmHelpMenuSummary(twelve.get()), firstTwelve);
  // Blank titles are not listed but count toward the ellipsis; submenus are marked.
  std::unique_ptr<QMenu> mixed(menutest::makeMenu("M", {{"Open", "x_open"}, {"-", ""}, {"  ", "x_blank"},
                                                        {"Find >", "x_find"}}));
  // Three items besides the separator, two of them listed: the blank one is the reason for the
  // ellipsis.
  EXPECT_EQ(vxmHelpMenuSummary(mixed.get()), "Open, Find ▸, …");
  std::unique_ptr<QMenu> empty(menutest::makeMenu("M", {{"-", ""}}));
  // A separator is not an item left out, so a menu with nothing else gives an empty text without
  // an ellipsis.
  EXPECT_EQ(vxmHelpMenuSummary(empty.get()), "");
}

TEST(HelpPage, TitleAndVersionLinesFollowTheBundle) {
  menutest::app();
  // A missing or empty bundle name falls back to "vxm". One of the two version keys is enough for
  // the version line, and the other then reads as empty: a build of 7 alone gives "Version  (build
  // 7)" with two spaces. With neither key there is no line.
  struct Case {
    tolvendi::TLInfoDictionary info;
    QString title;
    std::optional<QString> version;
  } const cases[] = {
      {{{"CFBundleName", "vxm"}, {"CFBundleShortVersionString", "0.1"}, {"CFBundleVersion", "1"}},
       "vxm Help",
       "Version 0.1 (build 1)"},
      {{{"CFBundleShortVersionString", "2.1"}}, "vxm Help", "Version 2.1 (build )"},
      {{{"CFBundleName", ""}, {"CFBundleVersion", "7"}}, "vxm Help", "Version  (build 7)"},
      {{}, "vxm Help", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    const std::vector<VXMHelpPiece> page = vxmBuildHelpPage(nullptr, helpBundle(c.info));
    // Stops the test before the indexing below could run past a short page.
    ASSERT_GE(page.size(), 3u);
    EXPECT_EQ(page[0], (VXMHelpPiece{Style::title, c.title, {}}));
    // Without a version the line is left out altogether, so a spacer follows the title directly.
    if (c.version)
      EXPECT_EQ(page[1], (VXMHelpPiece{Style::body, *c.version, {}}));
    else
      EXPECT_EQ(page[1].style, Style::spacer);
  }
}

TEST(HelpPage, WithoutAMainMenuOnlyTheIntroductionsShow) {
  menutest::app();
  const std::vector<VXMHelpPiece> page = vxmBuildHelpPage(nullptr, helpBundle({}));
  const std::vector<VXMHelpPiece> keys = helpSection(page, "Keyboard Shortcuts");
  // The heading, the introduction, and the sentence that stands in for the missing rows.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[2].text, "No keyboard shortcuts are installed in the menu bar.");
  EXPECT_EQ(helpSection(page, "Menus").size(), 2u);
  // The toolbox: 24 tools with their letters or a dash.
  const std::vector<VXMHelpPiece> tools = helpSection(page, "Tools");
  // The heading and the introduction come before the tools, so tool number n, counted from zero,
  // is at n + 2: tools[2] is the first tool and tools[8] the seventh.
  ASSERT_EQ(tools.size(), 2u + 24u);
  EXPECT_EQ(tools[2], (VXMHelpPiece{Style::shortcutRow, "Selection", "V"}));
  EXPECT_EQ(tools[8].shortcut, "\\");
  EXPECT_EQ(tools[5].shortcut, "—");
  // No word of another desktop.
  for (const VXMHelpPiece& p : page) {
    EXPECT_FALSE(p.text.contains("Finder")) << p.text.toStdString();
    // 0x2318 is the Command key sign; the page has to spell its modifiers out as words.
    EXPECT_FALSE(p.text.contains(QChar(0x2318))) << p.text.toStdString();
  }
}

TEST(HelpPage, TheApplicationMenuAndEmptyMenusAreLeftOut) {
  menutest::MainMenu main;
  // The first menu stands for the application menu. Its item has a key, so a page that failed to
  // skip the menu would show an extra heading and row.
  main.add("vxm", {{"Quit vxm", "terminate:", "q", M::command}});
  main.add("&File", {{"Open…", "open:", "o", M::command}, {"Close", "close:"}});
  main.add("Tidy", {{"Tidy Up", "x_tidy"}});
  main.add("Blank", {{"-", ""}});
  main.addPlain("Loose");
  const std::vector<VXMHelpPiece> page = vxmBuildHelpPage(main.root.get(), helpBundle({}));
  const std::vector<VXMHelpPiece> keys = helpSection(page, "Keyboard Shortcuts");
  // Heading, introduction, "File" and its one keyed item. Tidy has items but no keys, so it gets
  // no heading here, though it does appear under Menus.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[2], (VXMHelpPiece{Style::menuHeading, "File", {}}));
  EXPECT_EQ(keys[3], (VXMHelpPiece{Style::shortcutRow, "Open…", "Ctrl+O"}));
  const std::vector<VXMHelpPiece> menus = helpSection(page, "Menus");
  // Heading, introduction and the Object paragraph, then a title and a summary each for File and
  // Tidy. Blank holds only a separator and Loose has no menu below it, so neither adds anything.
  ASSERT_EQ(menus.size(), 7u);
  EXPECT_TRUE(menus[2].text.startsWith("The Object menu")) << "the roads to the first commands";
  EXPECT_EQ(menus[3].text, "File");
  EXPECT_EQ(menus[4].text, "Open…, Close");
  EXPECT_EQ(menus[5].text, "Tidy");
  EXPECT_EQ(menus[6].text, "Tidy Up");
}

// Every item with a key equivalent under a top-level menu, found without the page's walk.
void helpKeyedItems(const QMenu* menu, std::vector<QString>& out) {
  for (const QAction* a : menu->actions()) {
    // Skips the same things the page must skip. A blank submenu is passed over here too, before
    // the recursion, so nothing inside it is collected.
    if (a->isSeparator() || vxmPlainTitle(a->text()).trimmed().isEmpty()) continue;
    if (a->menu())
      helpKeyedItems(a->menu(), out);
    else if (!vxmKeyEquivalent(a).isEmpty())
      out.push_back(vxmPlainTitle(a->text()).trimmed());
  }
}

TEST(HelpPage, TheRealMenusListExactlyTheirKeyedItemsGroupedByMenu) {
  menutest::app();
  VXMMainMenu real;
  // Declared after the menu bar and therefore destroyed before it, so the builder does not outlive
  // the root it was made for.
  auto builder = menutest::builderFor(real.root());
  builder->installMenus();
  const std::vector<VXMHelpPiece> page = vxmBuildHelpPage(real.root(), helpBundle({}));
  const std::vector<VXMHelpPiece> keys = helpSection(page, "Keyboard Shortcuts");
  std::vector<std::pair<QString, std::vector<QString>>> shown;  // menu, last path component of each row
  for (const VXMHelpPiece& p : keys) {
    if (p.style == Style::menuHeading) shown.push_back({p.text, {}});
    if (p.style == Style::shortcutRow) {
      // A row ahead of any menu heading would belong to no menu, and back() on the empty vector
      // would be undefined.
      ASSERT_FALSE(shown.empty());
      // "Export ▸ PNG…" is reduced to "PNG…", since the second walk collects bare titles. The
      // submenu part of a path is therefore not compared here.
      shown.back().second.push_back(p.text.split(" ▸ ").last());
    }
  }
  std::vector<std::pair<QString, std::vector<QString>>> expected;
  const std::vector<QMenu*> menus = real.menus();
  // Starts at 1 because the page leaves out the application menu.
  for (size_t i = 1; i < menus.size(); ++i) {
    std::vector<QString> items;
    helpKeyedItems(menus[i], items);
    // Menus without a keyed item get no heading on the page, so none is expected for them.
    if (!items.empty()) expected.push_back({vxmPlainTitle(menus[i]->title()), items});
  }
  // Two empty lists would be equal as well; this makes sure that real menus were compared.
  ASSERT_GE(expected.size(), 3u);  // File, Edit, Object at least carry keys
  // Compares whole vectors, so order and repeated titles count too.
  EXPECT_EQ(shown, expected);
}

TEST(HelpPage, TheKeysTheDesktopTakesAreListedWithTheirSecondKeys) {
  menutest::app();
  VXMMainMenu real;
  auto builder = menutest::builderFor(real.root());
  builder->installMenus();
  const std::vector<VXMHelpPiece> rows = helpSection(vxmBuildHelpPage(real.root(), helpBundle({})), "Keys Your Desktop Takes");
  std::vector<std::pair<QString, QString>> listed;
  for (const VXMHelpPiece& p : rows)
    if (p.style == Style::shortcutRow) listed.emplace_back(p.text, p.shortcut);
  // The text holds the item's path with its usual keys in brackets, and the shortcut column holds
  // the second keys.
  const std::pair<QString, QString> want[] = {
      {"File ▸ Export with Compression… (Meta+Ctrl+Shift+E)", "Ctrl+Alt+Shift+W"},
      {"File ▸ Export Word (.docx)… (Meta+Ctrl+E)", "Ctrl+Alt+W"},
      {"Layout ▸ Rotate Pages Clockwise (Ctrl+Alt+→)", "Ctrl+Alt+]"},
      {"Layout ▸ Rotate Pages Counterclockwise (Ctrl+Alt+←)", "Ctrl+Alt+["},
  };
  for (const auto& w : want)
    EXPECT_NE(std::find(listed.begin(), listed.end(), w), listed.end()) << w.first.toStdString();
  // The search above accepts the rows in any order and ignores extra ones; the count, four and
  // three, catches a row too many.
  EXPECT_EQ(listed.size(), std::size(want) + 3) << "and the canvas's three Super chords";
}

TEST(HelpWindow, TheHelpItemShowsThePageAndCreditsItsOwnWindow) {
  menutest::app();
  VXMMainMenu real;
  VXMMenuBuilder& menus = VXMMenuBuilder::shared();
  // The shared builder keeps this hook beyond the test while the hook refers to a local menu bar,
  // so it is cleared at the end.
  menus.mainMenu = [&real] { return real.root(); };
  menus.readRenderCompareTools = [] { return false; };
  menus.installMenus();
  vxm::help::installHelpWindows();

  QAction* help = real.item("x_show_help:");
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(vxmSendItemAction(help));
  VXMReadOnlyPageWindow& window = vxm::help::helpWindow();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "vxm Help");
  const QString text = window.textView()->toPlainText();
  EXPECT_TRUE(text.startsWith("vxm Help\n"));
  // Rows reach the text view as title, tab, keys.
  EXPECT_TRUE(text.contains("Selection\tV"));
  EXPECT_TRUE(text.contains("Save…\tCtrl+S"));
  // A menu changed since is on the page the next time.
  QMenu* file = real.menu("File");
  // The window is already open with the old page. Choosing Help again must build the page anew
  // from the menus as they now are.
  vxmInsertItem(file, -1, vxmMakeItem("Brand New", "x_brand_new", "j", M::command | M::option));
  ASSERT_TRUE(vxmSendItemAction(help));
  EXPECT_TRUE(window.textView()->toPlainText().contains("Brand New\tCtrl+Alt+J"));
  // Escape closes it.
  window.activateWindow();
  // Escape is sent only once the window is active, since a window manager may take a while to
  // activate it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
  QTest::keyClick(window.textView(), Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());

  // The resource folder is shared by the whole process, so the old value is kept and put back
  // below.
  const std::string saved = vxm_resource_folder();
  vxm_set_resource_folder(VXM_FIXTURES_DIR "/../../resources");
  // Asked for after the folder is set, so that the test and the window read the Credits from the
  // same place.
  std::ifstream credits(VXMMenuBuilder::creditsPath());
  std::string firstLine;
  std::getline(credits, firstLine);
  // Any text starts with an empty line, so the comparison below would then prove nothing.
  ASSERT_FALSE(firstLine.empty());
  QAction* creditsItem = real.item("x_open_credits:");
  ASSERT_NE(creditsItem, nullptr);
  ASSERT_TRUE(vxmSendItemAction(creditsItem));
  VXMReadOnlyPageWindow& creditsWindow = vxm::help::creditsWindow();
  EXPECT_TRUE(creditsWindow.isVisible());
  EXPECT_EQ(creditsWindow.windowTitle(), "Credits");
  EXPECT_TRUE(creditsWindow.textView()->isReadOnly());
  EXPECT_TRUE(creditsWindow.textView()->toPlainText().startsWith(QString::fromStdString(firstLine)));
  creditsWindow.hide();
  vxm_set_resource_folder(saved);
  menus.mainMenu = nullptr;
}

}  // namespace
