// VXMMenuBuilder: turns the stock main menu (main_menu.h) into the editor's
// at start-up and keeps it up to date.
//
// installMenus (once, early in a GUI launch) patches the menus in place:
// Settings… retargeted, the document block added to Edit (Paste In Front and
// Back, Clear, Select and Deselect All, Find, notes, stamps, signing,
// redaction), Place and the exports, sharing, signing and cloud items added to
// File, the stock Find and Format chords that the built menus take cleared,
// the stock View menu replaced by the builder's and the Object and Layout
// menus added, the palette items appended to Window, the Help additions; then
// the typing monitor (chord_router.h). Items are found by position, title or
// action. fixOpenRecentInMainMenu (once, after launching) keeps one Open
// Recent item right after Open….
//
// As the delegate of the Edit, File, View, Object and Window menus it
// refreshes each one before it shows: symbol images (menu_symbols.h), palette
// check marks, the File clean-ups, and the Window menu's "Fill" and "Center"
// items removed.
//
// A menu here is any widget whose actions are its items: a QMenu, or the
// main menu's root, whose items are the top-level menus. Main thread only.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/menus/responder.h"

class QAction;
class QMenu;
class QUrl;
class QWidget;

// The marker of a palette toggle item, in the item's data: the palette it
// toggles (the item's title).
struct VXMPaletteToggleTag {
  QString palette;
};
Q_DECLARE_METATYPE(VXMPaletteToggleTag)

// The item's palette tag, when it is a palette toggle.
std::optional<VXMPaletteToggleTag> vxmPaletteTag(const QAction* item);
bool vxmIsPaletteToggle(const QAction* item);

class VXMMenuBuilder : public QObject, public VXMResponder {
  Q_OBJECT

 public:
  VXMMenuBuilder();
  // The application delegate's builder.
  static VXMMenuBuilder& shared();

  // ---- what the application gives it -------------------------------------------------
  // The main menu's root (null: no main menu).
  std::function<QWidget*()> mainMenu;
  // The target of Settings… (null: the item's action travels the chain).
  VXMResponder* settingsTarget = nullptr;
  // Open Sample Document, the MCP Server section of Settings, and opening the
  // credits file with the desktop's opener.
  std::function<void()> openSampleDocument;
  std::function<void(const std::string& section)> showSettingsSection;
  std::function<bool(const QUrl&)> openUrl;
  // The user default "vxm_render_compare_tools", read once at first use.
  bool renderCompareTools();
  std::function<bool()> readRenderCompareTools;

  // ---- start-up ------------------------------------------------------------------------
  void installMenus();
  void fixOpenRecentInMainMenu();

  // ---- clean-ups of one menu's own items ----------------------------------------------
  static void fixOpenRecent(QWidget* menu);
  static void rewirePrint(QWidget* menu);
  static void removeRevertItems(QWidget* menu);
  static void removeNewDocumentItems(QWidget* menu);
  static void removeWindowTilingItems(QWidget* menu);
  static bool isOpenRecentItem(const QAction* item);

  // ---- chord clean-ups (the menu and its submenus; null does nothing) -----------------
  static void stripZoomChords(QWidget* menu);
  static void stripFindAgainChords(QWidget* menu);
  static void stripChord(QWidget* menu, const QString& key, int modifiers);
  // One item per chord: walking the menu and its submenus in menu order (the
  // order chords are dispatched in), a visible item whose chord an earlier
  // visible item holds loses its key equivalent and keeps its place.
  static void dropShadowedChords(QWidget* menu);
  // A second key equivalent for every item whose chord the desktop takes
  // (vxmDesktopTakesChord): Rotate Pages Clockwise and Counterclockwise
  // Ctrl+Alt+] and Ctrl+Alt+[, Export Word (.docx)… Ctrl+Alt+W, Export with
  // Compression… Ctrl+Alt+Shift+W.
  static void addDesktopSecondKeys(QWidget* menu);

  // ---- built menus ---------------------------------------------------------------------
  QAction* buildViewMenu();
  QAction* buildObjectMenu();
  QAction* buildTypeMenu();
  QAction* buildLayoutMenu();
  QAction* buildWindowMenu();
  std::vector<QAction*> paletteMenuItems();
  void addFeedbackItem(QWidget* mainMenu);
  void addAccountItem(QWidget* mainMenu);
  void addMcpServerItem(QWidget* mainMenu);
  void addSampleDocumentItem(QWidget* mainMenu);
  void addCreditsItem(QWidget* mainMenu);
  void installHelpItem(QWidget* mainMenu);

  // ---- menu updates --------------------------------------------------------------------
  // Makes the builder the menu's delegate: updateMenu before it shows.
  void delegateMenu(QMenu* menu);
  void updateMenu(QMenu* menu);
  void updatePaletteStates(QWidget* menu);

  // ---- the builder's own actions (x_open_mcp_settings:, x_open_sample_document:, x_open_credits:)
  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  // The credits file in the resources ("credits.txt").
  static std::string creditsPath();

 private:
  void patchEditMenu(QMenu* edit);
  void patchFileMenu(QMenu* file);
  QWidget* helpMenuOrAppMenu(QWidget* mainMenu) const;
  void addHelpMenuItem(QWidget* mainMenu, const std::string& action, const QString& title, const QString& tooltip);

  std::optional<bool> render_compare_tools_;
  bool typing_key_monitor_ = false;
};
