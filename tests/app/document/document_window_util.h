// What the tests of documents in their windows share: a small drawing, files
// in a private folder, the application's main menu as a launch patches it,
// and a file opened through the shared controller into an active window.
#pragma once

#include <QAction>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>

#include "../controller/controller_test_util.h"
#include "app/menus/main_menu.h"
#include "app/menus/menu_builder.h"
#include "app/menus/menu_item.h"
#include "app/menus/responder.h"
#include "app/settings/pref_ui_obj.h"
#include "app/shell/doc_window_controller.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "app/window/undo_gated_canvas_view.h"
#include "app/window/view_controller.h"
#include "engines/native/skia_engine.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "models/vector/skia_model.h"

namespace docwin {

namespace fs = std::filesystem;
using ctltest::drain;

inline const char* const kDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect id=\"a\" x=\"40\" y=\"40\" width=\"120\" height=\"80\" fill=\"#d02020\"/>\n"
    "  <circle id=\"b\" cx=\"280\" cy=\"180\" r=\"60\" fill=\"#2040c0\"/>\n"
    "</svg>\n";

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A PDF of `count` pages of w x h points, each with a rectangle of the
// colour, one page's further right than the one before.
inline std::string pages_pdf(int count, double w, double h, uint32_t colour) {
  auto doc = gfx::PdfDocument::Make();
  for (int i = 0; i < count; ++i) {
    gfx::Canvas* c = doc->beginPage(w, h);
    c->drawRect(gfx::Rect::XYWH(w / 15 + 40 * i, h / 10, w / 3, h * 0.3), gfx::Paint(colour));
    doc->endPage();
  }
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

inline std::string one_page_pdf() {
  auto doc = gfx::PdfDocument::Make();
  gfx::Canvas* c = doc->beginPage(300, 200);
  c->drawRect(gfx::Rect::XYWH(50, 50, 200, 100), gfx::Paint(0xFF00A000u));
  doc->endPage();
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

struct TempDir {
  fs::path path;
  TempDir() : path(vxmtest::scratchFolder("docwin")) {}
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The application's main menu, made once as a launch makes it: the shell's
// stock menus patched by the menu builder, Open Recent fixed, and the menus
// given the shared controller's documents.
inline VXMMainMenu& menu() {
  ctltest::app();
  static VXMMainMenu* m = [] {
    auto* made = new VXMMainMenu();
    VXMDocManager::mainMenuProvider() = [made] { return made->root(); };
    VXMResponderChain::addApplicationResponder(&VXMNewDocumentController::shared());
    VXMMenuBuilder& builder = VXMMenuBuilder::shared();
    builder.mainMenu = [made] { return made->root(); };
    builder.readRenderCompareTools = [] { return false; };
    builder.installMenus();
    builder.fixOpenRecentInMainMenu();
    VXMNewDocumentController::shared().connectMenus();
    return made;
  }();
  return *m;
}

// A main-menu item by its path of titles without mnemonics ("Edit", "Paste In Front").
inline QAction* menuItem(std::initializer_list<QString> path) {
  QWidget* at = menu().root();
  QAction* found = nullptr;
  for (const QString& title : path) {
    found = nullptr;
    // Opening a menu validates it: titles that follow the state are current.
    if (auto* opened = qobject_cast<QMenu*>(at)) Q_EMIT opened->aboutToShow();
    for (QAction* a : at ? at->actions() : QList<QAction*>())
      if (!a->isSeparator() && vxmItemTitle(a) == title) {
        found = a;
        break;
      }
    if (!found) return nullptr;
    at = found->menu();
  }
  return found;
}

// Runs main-queue turns and the save queue until both are quiet.
inline void settle() {
  for (int i = 0; i < 5; ++i) {
    drain();
    VXMDocManager::waitForSaves();
    drain();
    QCoreApplication::processEvents();
  }
}

// A file opened through the shared controller into an active window.
struct OpenWindow {
  TempDir dir;
  fs::path file;
  std::shared_ptr<Document> doc;

  // beforeOpen runs once the file is written, before it is opened.
  OpenWindow(const std::string& name, const std::string& bytes,
             const std::function<void(const fs::path&)>& beforeOpen = nullptr) {
    menu();
    file = dir.path / name;
    spit(file, bytes);
    if (beforeOpen) beforeOpen(file);
    std::exception_ptr error;
    VXMNewDocumentController::shared().openDocumentBoundToFile(
        file.string(), true, [&](std::shared_ptr<Document> d, bool, std::exception_ptr e) {
          doc = std::move(d);
          error = e;
        });
    EXPECT_FALSE(error) << ctltest::describe(error);
    if (!doc) return;
    VXMDocWindowController* w = doc->windowController();
    w->resize(900, 700);
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w, 30000));
    settle();
  }
  ~OpenWindow() {
    if (doc) doc->close();
    settle();
  }
  void activate() {
    doc->windowController()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(doc->windowController(), 30000));
  }
  VXMUndoGatedCanvasView* canvas() const { return doc->viewController()->skia_view(); }
  void trigger(const char* action) {
    QAction* item = menu().item(action);
    ASSERT_TRUE(item) << action;
    VXMResponderChain::validate(item);
    ASSERT_TRUE(item->isEnabled()) << action << " is disabled";
    item->trigger();
    settle();
  }
  // Chooses the item at the path as a user does: validated, then triggered.
  void choose(std::initializer_list<QString> path) {
    QAction* item = menuItem(path);
    ASSERT_TRUE(item) << (path.end() - 1)->toStdString();
    VXMResponderChain::validate(item);
    ASSERT_TRUE(item->isEnabled()) << (path.end() - 1)->toStdString() << " is disabled";
    item->trigger();
    settle();
  }
};

// The settings' display unit set for a test's life, the settings restored after.
struct DisplayUnitScope {
  vxm::KDPrefUIObj& prefs;
  const vxm::KDSettings saved;
  DisplayUnitScope(vxm::KDPrefUIObj& p, const std::string& units) : prefs(p), saved(p.settings()) {
    vxm::KDSettings s = saved;
    s.units = units;
    prefs.setSettings(s);
  }
  ~DisplayUnitScope() { prefs.setSettings(saved); }
};

// Whether the drawing engine undoes yet (the engine's history comes with its own work).
inline bool engineUndoes() {
  VXMSkiaEngine e;
  e.bootMaster(VXMDocManager::legacySVGTemplate(100, 100));
  if (!e.skia_model()->masterCreateShape("rect", std::nullopt, 1, 1, 5, 5)) return false;
  e.js_menu_undo_now();
  drain();
  return e.skia_model()->undoCursor() == 0;
}

// The drawing's current text.
inline std::string drawingText(const OpenWindow& w) {
  std::shared_ptr<VXMSkiaEngine> engine = w.doc->doc_gui->current_skia_engine();
  return engine->skia_model()->serializeMaster().value_or("");
}

}  // namespace docwin
