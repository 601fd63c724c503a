// End to end in a real document window offscreen: a drawing opened through
// the controller, Window ▸ Scripts, "Grid of Squares" run through its
// parameters dialog as one "Run script" step (the saved file reads with
// xmllint and draws with rsvg-convert; Undo and Save give the bytes of
// before), Cancel and the close button running nothing, and the script's
// console: an edit saved as a copy with Ctrl+S, found with its find bar, run
// on the drawing, and a script that throws keeping its partial edits as one
// step.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "app/dialogs/floating_dialog.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "platform/core/run_program.h"
#include "platform/qt/user_defaults.h"
#include "services/scripting/skia_scripting.h"
#include "services/scripting/ui/js_code_editor.h"
#include "services/scripting/ui/script_palette_dialogs.h"
#include "services/scripting/ui/script_params_dialog.h"
#include "services/scripting/ui/scripting_ui.h"
#include "services/scripting/ui/scripts_palette_view.h"
#include "tests/app/document/document_window_util.h"
#include "tests/services/scripting_ui/scripting_ui_test_util.h"

namespace {

namespace fs = std::filesystem;
using vxm::scripting::VXMScriptConsoleController;
using vxm::scripting::VXMScriptConsoleManager;
using vxm::scripting::VXMScriptParamsDialog;
using vxm::scripting::VXMScriptsPaletteRoot;
using vxm::scripting::VXMScriptsPanelView;

// True only if the program ran and reported success. Each argument is its own string, so a path
// needs no quoting.
bool scriptsE2ETool(std::vector<std::string> argv) {
  platform::RunOptions o;
  o.argv = std::move(argv);
  return platform::run_program(o).ok();
}

// A document window with the Scripts palette installed, built on process-wide objects: the shared
// scripts model, the shared palette manager and the user's Scripts folder. What one test leaves in
// them would reach the next, so the destructor cleans up.
struct ScriptsWindow {
  std::unique_ptr<docwin::OpenWindow> w;
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;
  // No presses are queued in these tests, so an alert is answered with its first button and cannot
  // stall a run by waiting for a user.
  scriptui::Alerts alerts;

  ScriptsWindow() {
    ctltest::app();
    // This is the folder that kDemo lies under, so the paths of the palette's demo rows match the
    // paths the tests look up.
    vxm_set_resource_folder(scriptui::kResources.string());
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      if (const char* dir = std::getenv(var)) fs::create_directories(fs::path(dir) / "vxm");
    vxmInstallScriptingHost();
    vxmInstallScriptsPalette();
    vxm::scripting::registerScriptingViews();
    w = std::make_unique<docwin::OpenWindow>("drawing.svg", docwin::kDrawing);
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    // A drawing that failed to open is tolerated here, so that the ASSERT_TRUE on the document at
    // the start of each test reports it instead of a crash in this constructor.
    if (w->doc) manager->setActiveDoc(w->doc->doc_gui);
  }
  ~ScriptsWindow() {
    // The console test saves a copy under this name. Removing it keeps it out of the next test's
    // list, and fs::remove does nothing when the file does not exist.
    for (const fs::path& p : {scripts() / "Grid of Squares.jsx"}) fs::remove(p);
    // The palette is hidden and pending events are processed while the document window still
    // exists. Only then is the window destroyed and the shared manager cleared.
    if (manager) manager->hidePalette("Scripts");
    docwin::settle();
    w.reset();
    VXMPaletteManager::setShared(nullptr);
  }
  static fs::path scripts() { return *VXMScriptsVM::shared().userScriptsFolder(); }
  // Walks from the panel through its chrome and the palette's root to the list view. The result is
  // null if the palette was not shown yet or a body on the way has another type.
  VXMScriptsPanelView* view() const {
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Scripts");
    auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
    auto* root = chrome ? qobject_cast<VXMScriptsPaletteRoot*>(chrome->body()) : nullptr;
    return root ? root->view() : nullptr;
  }
  // Needs an open document, which is why the tests assert w->doc before they call it.
  VXMSkiaModel& model() const { return *w->doc->doc_gui->current_skia_engine()->skia_model(); }
  // Saves through the window's own command and returns the bytes on disk, so the comparisons cover
  // what a user would find in the file.
  std::string saved() {
    w->trigger("saveDocument:");
    return docwin::slurp(w->file);
  }
  // The open parameters dialog, or null.
  static VXMScriptParamsDialog* paramsDialog(std::shared_ptr<VXMFloatingDialog>* host = nullptr) {
    for (const auto& d : VXMFloatingDialog::openDialogs())
      if (d->window)
        if (auto* content = d->window->findChild<VXMScriptParamsDialog*>()) {
          // The caller gets a share in the dialog's owner, which lets it close the window itself
          // rather than press a button inside it.
          if (host) *host = d;
          return content;
        }
    return nullptr;
  }
  void settleRun() {
    // Waits on the shared model, which the palette runs through. A console has a busy flag of its
    // own and is waited for separately. On a timeout the assertion leaves only this function, so
    // the calling test goes on.
    ASSERT_TRUE(scriptui::pump([] { return !VXMScriptsVM::shared().busy; }));
    docwin::settle();
    ctltest::advance(0.25);
    docwin::settle();
  }
};

TEST(ScriptWindows, GridOfSquaresRunsFromTheScriptsPaletteAsOneStep) {
  ScriptsWindow t;
  ASSERT_TRUE(t.w->doc);
  // The baseline is the file after a first save, so the comparison after undo is between two saves
  // by the application.
  const std::string before = t.saved();
  t.w->choose({"Window", "Scripts"});
  docwin::settle();
  VXMScriptsPanelView* view = t.view();
  ASSERT_NE(view, nullptr) << "Window > Scripts shows the palette's body";
  const fs::path grid = scriptui::kDemo / "Grid of Squares.jsx";
  view->list()->setCurrentItem(view->row(grid));
  // The undo position is kept as a reference, so the later checks do not depend on how many steps
  // opening and saving took.
  const int64_t cursor = t.model().undoCursor();

  // Cancel and the close button run nothing.
  auto* run = view->findChild<QPushButton*>("vxm.scripts.run");
  run->click();
  docwin::settle();
  VXMScriptParamsDialog* dialog = ScriptsWindow::paramsDialog();
  ASSERT_NE(dialog, nullptr) << "declared parameters are asked for";
  dialog->findChild<QPushButton*>("vxm.scriptparams.cancel")->click();
  docwin::settle();
  EXPECT_EQ(ScriptsWindow::paramsDialog(), nullptr);
  run->click();
  docwin::settle();
  std::shared_ptr<VXMFloatingDialog> host;
  ASSERT_NE(ScriptsWindow::paramsDialog(&host), nullptr);
  // The second way out closes the window itself, without the Cancel button, and must also end the
  // request.
  host->window->close();
  docwin::settle();
  // An unchanged undo position together with an idle model shows that neither way out left a step
  // or a pending run behind.
  EXPECT_EQ(t.model().undoCursor(), cursor);
  EXPECT_FALSE(VXMScriptsVM::shared().busy);

  run->click();
  docwin::settle();
  dialog = ScriptsWindow::paramsDialog();
  ASSERT_NE(dialog, nullptr);
  // The first two fields are the rows and the columns. With 2 and 3 typed in, the script has to
  // report and draw 6 squares, and its other parameters keep their defaults.
  auto* rows = dialog->findChild<QLineEdit*>("vxm.scriptparams.field.0");
  auto* cols = dialog->findChild<QLineEdit*>("vxm.scriptparams.field.1");
  rows->selectAll();
  QTest::keyClicks(rows, "2");
  cols->selectAll();
  QTest::keyClicks(cols, "3");
  // Return accepts the dialog, so the pointers to it and its fields are not used after this line.
  QTest::keyClick(cols, Qt::Key_Return);
  t.settleRun();
  EXPECT_EQ(VXMScriptsVM::shared().output, "Drew 6 squares.\n\n\u2713 Done.");
  EXPECT_EQ(t.model().undoLabel(), "Run script");
  EXPECT_EQ(t.model().undoCursor(), cursor + 1) << "one step";

  const std::string edited = t.saved();
  size_t squares = 0;
  // Counts opening rect tags in the saved text, moving on by one character after each match. The
  // drawing has one rectangle of its own, so 7 are expected.
  for (size_t at = edited.find("<rect"); at != std::string::npos; at = edited.find("<rect", at + 1)) ++squares;
  EXPECT_EQ(squares, 1u + 6u) << "the drawing's own rectangle and a 2 x 3 grid";
  EXPECT_TRUE(scriptsE2ETool({"xmllint", "--noout", t.w->file.string()}));
  const fs::path png = t.w->dir.path / "drawing.png";
  EXPECT_TRUE(scriptsE2ETool({"rsvg-convert", "-o", png.string(), t.w->file.string()}));
  // A size above zero shows that the converter wrote an image. fs::file_size throws if the file
  // does not exist, which fails the test as well.
  EXPECT_GT(fs::file_size(png), 0u);

  // Undo goes through the window's command, as from the menu. One undo has to take back all six
  // squares, because the run was a single step.
  t.w->trigger("undo:");
  docwin::settle();
  EXPECT_EQ(t.saved(), before) << "undo then save gives the bytes of before";
}

TEST(ScriptWindows, TheConsoleSavesACopyWithCtrlSAndRunsItsText) {
  ScriptsWindow t;
  ASSERT_TRUE(t.w->doc);
  t.w->choose({"Window", "Scripts"});
  docwin::settle();
  VXMScriptsPanelView* view = t.view();
  ASSERT_NE(view, nullptr);
  const fs::path grid = scriptui::kDemo / "Grid of Squares.jsx";
  view->openIDs({grid});
  docwin::settle();
  // Consoles are looked up by the script's path, so this is the one that openIDs has just opened.
  VXMScriptConsoleController* console = VXMScriptConsoleManager::shared().console(grid);
  ASSERT_NE(console, nullptr);

  // The default of 4 rows becomes 1.
  const std::string shipped = scriptui::slurp(grid);
  // Changes only the first matching row of the script's parameter table. The row must exist in the
  // shipped file: if find returned npos, replace would throw.
  const std::string changed = [&] {
    std::string s = shipped;
    const std::string from = "| integer | 4 |";
    s.replace(s.find(from), from.size(), "| integer | 1 |");
    return s;
  }();
  // Puts the whole new text into the editor in one go instead of typing it. The console's model
  // must notice the change and turn dirty.
  console->view->editor()->synchronise(changed, 100, true);
  EXPECT_TRUE(console->vm->dirty);
  QTest::keyClick(console->view->editor()->textView(), Qt::Key_S, Qt::ControlModifier);
  docwin::settle();
  // The copy keeps the file name but lies in the user's Scripts folder. The shipped demo must keep
  // its bytes, which is checked next.
  const fs::path copy = ScriptsWindow::scripts() / "Grid of Squares.jsx";
  EXPECT_EQ(scriptui::slurp(copy), changed) << "Ctrl+S wrote the edited bytes as a copy";
  EXPECT_EQ(scriptui::slurp(grid), shipped);
  EXPECT_NE(view->row(copy), nullptr) << "the copy is listed under Imported";
  EXPECT_TRUE(view->row(copy)->isSelected()) << "and selected";
  EXPECT_TRUE(view->findChild<QPushButton*>("vxm.scripts.run")->isEnabled());

  // Ctrl+F in the console's text opens its find bar, which finds in the text.
  vxm::scripting::VXMJSCodeEditor* editor = console->view->editor();
  QTest::keyClick(editor->textView(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(editor->findBar()->isVisible());
  // The search ignores letter case and takes the bars as plain characters: "| INTEGER |" selects
  // "| integer |".
  QTest::keyClicks(editor->findBar()->field(), "| INTEGER |");
  EXPECT_EQ(editor->textView()->textCursor().selectedText(), "| integer |");
  QTest::keyClick(editor->findBar()->field(), Qt::Key_Escape);
  EXPECT_TRUE(editor->findBar()->isHidden());
  EXPECT_TRUE(console->window->isVisible()) << "Escape in the bar leaves the console open";

  const int64_t cursor = t.model().undoCursor();
  console->view->findChild<QPushButton*>("vxm.scriptconsole.run")->click();
  docwin::settle();
  VXMScriptParamsDialog* dialog = ScriptsWindow::paramsDialog();
  ASSERT_NE(dialog, nullptr);
  // The shipped script would offer 4 here, so a 1 proves that the parameters were read from the
  // console's text.
  EXPECT_EQ(dialog->values()[0], "1") << "the console's own text is what runs";
  dialog->ok();
  // The console has a model of its own, so its busy flag and output are read here instead of the
  // shared model's.
  ASSERT_TRUE(scriptui::pump([&] { return !console->vm->busy; }));
  docwin::settle();
  EXPECT_EQ(console->vm->output, "Drew 6 squares.\n\n\u2713 Done.");
  EXPECT_EQ(t.model().undoCursor(), cursor + 1);
  const std::string saved = t.saved();
  size_t squares = 0;
  for (size_t at = saved.find("<rect"); at != std::string::npos; at = saved.find("<rect", at + 1)) ++squares;
  // The one row comes from the changed default and the six columns from the untouched one. With
  // the drawing's own rectangle that makes 7.
  EXPECT_EQ(squares, 1u + 6u) << "one row of six columns";

  // A script that throws shows its error and keeps what it drew as one step.
  console->view->editor()->synchronise(
      "app.activeDocument.pathItems.rectangle(0, 0, 10, 10);\nthrow new Error(\"boom\");\n", 101, true);
  console->vm->run(t.w->doc->doc_gui.get());
  ASSERT_TRUE(scriptui::pump([&] { return !console->vm->busy; }));
  docwin::settle();
  EXPECT_NE(console->vm->output.find("\u274c"), std::string::npos) << console->vm->output;
  EXPECT_NE(console->vm->output.find("boom"), std::string::npos) << console->vm->output;
  EXPECT_EQ(t.model().undoLabel(), "Run script");
  // One step from the grid and one from the script that threw: an error neither drops the edit nor
  // splits it.
  EXPECT_EQ(t.model().undoCursor(), cursor + 2);
  // Going back to the saved text first means the console holds no unsaved changes when its window
  // closes.
  console->vm->revert();
  console->window->close();
  docwin::settle();
}

}  // namespace
