// The Scripts palette's body: the library's scripts in a Demo and an
// Imported section, Run (Return) on the active document, Rename, Delete and
// Reveal, the last run's output, and five items for the palette's options
// menu. A double-click opens the script in its own console. All state is the
// shared scripts model's; the view shows it and feeds it. Main thread only.
#pragma once

#include <QList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class VXMPaletteManager;
class VXMScriptsVM;

namespace vxm::scripting {

class VXMScriptConsoleManager;

// How the palette shows folders and files outside the application.
struct ScriptsPaletteOpeners {
  // Opens a folder in the desktop's file manager.
  std::function<void(const std::filesystem::path& folder)> revealFolder;
  // Shows a file selected in the file manager, else opens its folder.
  std::function<void(const std::filesystem::path& file)> showFile;
  static ScriptsPaletteOpeners desktop();
};

class VXMScriptsPanelView : public QWidget {
  Q_OBJECT
 public:
  VXMScriptsPanelView(VXMPaletteManager& manager, VXMScriptsVM& vm, VXMScriptConsoleManager& consoles,
                      ScriptsPaletteOpeners openers = ScriptsPaletteOpeners::desktop(), QWidget* parent = nullptr);
  ~VXMScriptsPanelView() override;

  void render();
  // B1 to B5.
  void runSelected();
  void openIDs(const std::set<std::filesystem::path>& urls);
  void revealScriptsFolder();
  void editSelected();
  void showSelectedInFileManager();

  const QList<QAction*>& menuItems() const { return menu_; }
  QAction* menuItem(const QString& title) const;
  QTreeWidget* list() const { return list_; }
  // The row of the script, or null.
  QTreeWidgetItem* row(const std::filesystem::path& url) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void rebuildList();

  VXMPaletteManager& manager_;
  VXMScriptsVM& vm_;
  VXMScriptConsoleManager& consoles_;
  ScriptsPaletteOpeners openers_;
  QTreeWidget* list_;
  QPushButton* run_;
  QToolButton* rename_;
  QToolButton* delete_;
  QToolButton* reveal_;
  QScrollArea* outputArea_;
  QLabel* output_;
  QList<QAction*> menu_;
  bool syncing_ = false;
};

// The palette's root as the palette framework hosts it.
class VXMScriptsPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  VXMScriptsPaletteRoot(VXMPaletteManager& manager, VXMScriptsVM& vm, VXMScriptConsoleManager& consoles,
                        QWidget* parent = nullptr);
  VXMScriptsPanelView* view() const { return view_; }

 private:
  VXMScriptsPanelView* view_;
};

// Shows a file in the desktop's file manager (its folder when none answers).
void revealInFileManager(const std::filesystem::path& file);

}  // namespace vxm::scripting
