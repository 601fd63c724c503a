// The Keyboard Shortcuts window (Edit ▸ Keyboard Shortcuts…): every key of
// the live main menu, grouped by top-level menu, with a search field. The
// rows are read from the menus each time the window is shown; keys read as
// the menus show them ("Ctrl+Shift+S", "F5"). One window per process,
// 460 × 560; closing hides it. Main thread.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

struct VXMShortcutRow {
  std::string key;   // "Ctrl+Shift+S"
  std::string name;  // "File ▸ Export ▸ PNG…" without the group's title
};

struct VXMShortcutGroup {
  std::string title;
  std::vector<VXMShortcutRow> rows;
};

// The key as the menus show it: the key equivalent (one character or a
// function-key character) with its modifiers; an upper-case letter adds Shift.
std::string vxmShortcutKeyText(const QString& key, int modifiers);
// The groups of the menus under root (the main menu's root): one per
// top-level menu that holds a key, its rows in menu order, submenus' rows
// after their item's own.
std::vector<VXMShortcutGroup> vxmShortcutGroups(const QWidget* menuRoot);
// The rows whose name or key contains the query (spaces and tabs trimmed,
// letter case ignored), and every row of a group whose title contains it.
std::vector<VXMShortcutGroup> vxmFilterShortcuts(const std::vector<VXMShortcutGroup>& groups, const std::string& query);
size_t vxmShortcutCount(const std::vector<VXMShortcutGroup>& groups);

class VXMShortcutsWindow : public QWidget {
  Q_OBJECT

 public:
  static VXMShortcutsWindow& shared();

  // Reads the menus again, clears the search and shows the window in front.
  void show(const QWidget* menuRoot);

  QLineEdit* searchField() const { return search_; }
  QTreeWidget* list() const { return list_; }
  QLabel* footer() const { return footer_; }
  QLabel* emptyMessage() const { return empty_; }
  QToolButton* clearButton() const { return clear_; }
  const std::vector<VXMShortcutGroup>& groups() const { return groups_; }

 private:
  VXMShortcutsWindow();
  void refill();

  std::vector<VXMShortcutGroup> groups_;
  QLineEdit* search_ = nullptr;
  QToolButton* clear_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QLabel* footer_ = nullptr;
};

// Edit ▸ Keyboard Shortcuts… shows the window over the main menu (once, at launch).
void vxmInstallShortcutsWindow();
