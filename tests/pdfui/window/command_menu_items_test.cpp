// The commands the PDF libraries add to the controller's table each have an
// item in the menu bar as a launch builds it (the controller's own commands
// are checked in tests/app/commands/menu_validation_test.cpp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <set>
#include <string>

#include "app/controller/doc_manager.h"
#include "app/menus/main_menu.h"
#include "app/menus/menu_builder.h"
#include "app/menus/menu_item.h"
#include "pdfui/pdfui.h"

namespace {

void collectActions(const QWidget* menu, std::set<std::string>& out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    if (QMenu* sub = a->menu()) collectActions(sub, out);
    out.insert(vxmItemAction(a));
  }
}

TEST(PdfCommandMenuItems, EveryRegisteredCommandHasAMenuItem) {
  if (!qApp) {
    static int argc = 1;
    static char name[] = "pdfui_window_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  vxm::pdfui::registerPdfUi();
  const std::vector<std::string> registered = VXMDocManager::menuActionNames(true);
  ASSERT_GE(registered.size(), 20u) << "the PDF commands were registered";

  VXMMainMenu menu;
  VXMMenuBuilder builder;
  builder.mainMenu = [&menu] { return menu.root(); };
  builder.readRenderCompareTools = [] { return true; };
  builder.installMenus();
  std::set<std::string> items;
  collectActions(menu.root(), items);
  for (const std::string& action : registered) EXPECT_TRUE(items.count(action)) << action << " has no menu item";
}

}  // namespace
