// The navigation palettes in a real document window: a PDF file opened
// through the shared controller, a real palette manager as the shared one
// with the window's document active, the palettes shown from the Window
// menu, and the view's geometry read back from the controller.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <string>

#include "../pdfui_test_util.h"
#include "app/controller/doc_manager.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "canvas/view/skia_view.h"
#include "engines/core/pdf_page_navigation.h"
#include "pdfui/common/pdf_palette_root.h"
#include "platform/qt/user_defaults.h"

namespace navwin {

struct NavWindow : pdfuitest::PdfWindow {
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  NavWindow(const std::string& name, const std::string& bytes) : PdfWindow(name, bytes) {
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    if (doc) manager->setActiveDoc(doc->doc_gui);
    docwin::settle();
  }
  ~NavWindow() {
    for (const char* name : {"Bookmarks", "Tags", "Separations"}) manager->hidePalette(name);
    VXMPaletteManager::setShared(nullptr);
    docwin::settle();
  }
  VXMDocManager& ctl() const { return *doc->doc_gui; }

  // Shows the palette from the Window menu and answers its view.
  template <class View>
  View* show(const char* title) {
    choose({"Window", title});
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel(title);
    EXPECT_TRUE(panel) << title;
    if (!panel) return nullptr;
    EXPECT_TRUE(manager->isPaletteVisible(title)) << title;
    QWidget* body = panel->body();
    if (auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(body)) body = chrome->body();
    auto* root = qobject_cast<vxm::pdfui::VXMPdfPaletteRoot*>(body);
    EXPECT_TRUE(root) << title;
    auto* view = root ? dynamic_cast<View*>(root->view()) : nullptr;
    EXPECT_TRUE(view) << title;
    return view;
  }
  // The palette's options menu as the chrome offers it.
  QMenu* optionsMenu(const char* title) const {
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel(title);
    auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
    return chrome ? chrome->optionsMenu() : nullptr;
  }
  // Chooses an item of the palette's options menu by its title.
  void chooseOption(const char* palette, const QString& title) {
    QMenu* menu = optionsMenu(palette);
    ASSERT_TRUE(menu) << palette;
    Q_EMIT menu->aboutToShow();
    for (QAction* a : menu->actions())
      if (a->text() == title) {
        ASSERT_TRUE(a->isEnabled()) << title.toStdString() << " is disabled";
        a->trigger();
        docwin::settle();
        return;
      }
    ADD_FAILURE() << "no item " << title.toStdString();
  }
  int64_t currentPage() const {
    auto* nav = dynamic_cast<VXMPdfPageNavigation*>(ctl().current_pdf_engine.get());
    return nav ? nav->current_page_index() : -1;
  }
  VXMDocManager::NavigatorGeometry geometry() const {
    return ctl().navigatorGeometry().value_or(VXMDocManager::NavigatorGeometry{});
  }
};

// Runs the window until `done` holds.
inline bool until(const std::function<bool()>& done, double seconds = 60) { return pdfuitest::waitFor(done, seconds); }

}  // namespace navwin
