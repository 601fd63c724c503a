// What the menus' tests share: the offscreen application of the controller
// tests, menus built by hand from (title, action, key, modifiers) rows, and
// their items' titles as one list to compare.
#pragma once

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/controller_test_util.h"
#include "app/menus/menu_builder.h"
#include "app/menus/menu_item.h"

namespace menutest {

using ctltest::app;

// "-" is a separator; a title ending in " >" holds a submenu of that title.
struct Row {
  std::string title;
  std::string action;
  QString key{};
  int mods = 0;
};

inline QMenu* makeMenu(const QString& title, const std::vector<Row>& rows, QWidget* parent = nullptr) {
  auto* menu = new QMenu(title, parent);
  for (const Row& r : rows) {
    if (r.title == "-") {
      menu->addSeparator();
    } else if (r.title.size() > 2 && r.title.substr(r.title.size() - 2) == " >") {
      auto* sub = new QMenu(QString::fromStdString(r.title.substr(0, r.title.size() - 2)), menu);
      if (!r.action.empty()) vxmInsertItem(sub, -1, vxmMakeItem("Inner", r.action));
      menu->addMenu(sub);
    } else {
      vxmInsertItem(menu, -1, vxmMakeItem(QString::fromStdString(r.title), r.action, r.key, r.mods));
    }
  }
  return menu;
}

// A main menu: a root widget whose items are the given menus.
struct MainMenu {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  QMenu* add(const QString& title, const std::vector<Row>& rows) {
    QMenu* m = makeMenu(title, rows, root.get());
    root->addAction(m->menuAction());
    return m;
  }
  // A top-level item without a submenu.
  void addPlain(const QString& title) {
    auto* a = new QAction(title, root.get());
    root->addAction(a);
  }
  QMenu* menu(int i) const { return root->actions().value(i) ? root->actions().value(i)->menu() : nullptr; }
  std::vector<std::string> titles() const;
};

// The items' titles, separators as "-".
inline std::vector<std::string> titles(const QWidget* menu) {
  std::vector<std::string> out;
  if (!menu) return out;
  for (QAction* a : menu->actions()) out.push_back(a->isSeparator() ? "-" : vxmItemTitle(a).toStdString());
  return out;
}
inline std::vector<std::string> MainMenu::titles() const { return menutest::titles(root.get()); }

inline QAction* itemTitled(const QWidget* menu, const QString& title) {
  if (!menu) return nullptr;
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator() && vxmItemTitle(a) == title) return a;
    if (a->menu())
      if (QAction* found = itemTitled(a->menu(), title)) return found;
  }
  return nullptr;
}

// A builder over the main menu, with the render-compare tools as given.
inline std::unique_ptr<VXMMenuBuilder> builderFor(QWidget* root, bool renderTools = false) {
  app();
  auto b = std::make_unique<VXMMenuBuilder>();
  b->mainMenu = [root] { return root; };
  b->readRenderCompareTools = [renderTools] { return renderTools; };
  return b;
}

// A responder answering a fixed set of actions and recording what it performs.
class RecordingResponder : public VXMResponder {
 public:
  std::vector<std::string> answers;
  std::vector<std::string> performed;
  bool enabled = true;
  bool respondsToAction(std::string_view action) const override {
    for (const std::string& a : answers)
      if (a == action) return true;
    return false;
  }
  void performAction(std::string_view action, QObject*) override { performed.emplace_back(action); }
  bool validateMenuItem(QAction*) override { return enabled; }
};

}  // namespace menutest
