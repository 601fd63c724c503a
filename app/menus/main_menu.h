// The application's main menu, written in code: one tree of QMenus and
// QActions that every document window and the welcome window show in their
// menu bars. Each item carries its action's name as its object name; an
// item sends its action along the responder chain (responder.h). A menu
// validates its items when it is about to show, and a chord validates the
// items it would trigger: a chord goes to the first enabled item in menu
// order (chord_router.h), so a disabled item's chord does nothing. Command is Ctrl, Option is Alt, Control is Meta. Titles carry
// mnemonics ("&Edit", "&Delete"), so Alt+E then D reaches Edit ▸ Delete.
//
//   application: About vxm, Settings…, Quit vxm
//   File: New, Open…, Open Recent ▸ (recent documents, Clear Menu), Close,
//         Save…, Save As…, Revert to Saved, Page Setup…, Print…
//   Edit: Undo, Redo, Cut, Copy, Paste, Delete, Select All,
//         Find ▸ Find…, Find and Replace…, Find Next, Find Previous
//   View: Enter Full Screen
//   Window: Minimize, Zoom, Bring All to Front
//   Help: vxm Help
#pragma once

#include <QObject>
#include <QPointer>
#include <QMenuBar>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class VXMMenuChordDispatch;

class VXMMainMenu : public QObject {
  Q_OBJECT

 public:
  VXMMainMenu();
  ~VXMMainMenu() override;

  // The one menu of the process (null before the application made it).
  static VXMMainMenu* shared();

  // The holder of the top-level menus: its actions are the menus' items, in
  // menu-bar order (the application menu first, then File, Edit, ...).
  QWidget* root() const { return root_; }
  // A menu bar for a window, showing the same menus (it follows the
  // top-level menus as they are added and replaced).
  QMenuBar* makeMenuBar(QWidget* parent) const;
  // The top-level menus, in menu-bar order.
  std::vector<QMenu*> menus() const;
  // Chords sent to items so far.
  int chordsSent() const;

  // The item of an action name (the first one in menu order), or null.
  QAction* item(const std::string& action) const;
  // A top-level menu by its title without mnemonics ("File", "Edit"), or null.
  QMenu* menu(const QString& title) const;
  // Every item of the tree, submenus' items included (separators left out).
  std::vector<QAction*> allItems() const;

  // Open Recent's entries (paths, newest first) and what choosing one does.
  // An entry whose file is not there (deleted or moved since) is disabled;
  // the menu looks again each time it opens.
  void setRecentDocuments(const std::vector<std::string>& paths);
  std::function<void(const std::string& path)> onOpenRecent;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMenu* addMenu(const QString& title);
  QAction* addItem(QMenu* menu, const QString& title, const char* action, const QString& key, int mods);
  void validateMenu(QMenu* menu);
  void markUnreachableRecentDocuments();
  void fillBar(QMenuBar* bar) const;

  QPointer<QWidget> root_;
  mutable std::vector<QPointer<QMenuBar>> bars_;
  bool barsPending_ = false;
  std::unique_ptr<VXMMenuChordDispatch> dispatch_;
  QMenu* recent_ = nullptr;
  QAction* clearRecent_ = nullptr;
};
