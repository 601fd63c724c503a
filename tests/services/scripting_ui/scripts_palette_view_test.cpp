// The Scripts palette's body on its real widgets offscreen: the Demo and
// Imported sections, what is enabled, shown and said for each selection, a
// busy Run, Delete at once, the five palette menu items, Reveal and Show
// through a recording opener, the output area, and the double-click that
// opens one console per script.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "app/controller/palette_manager.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/scripting/ui/scripts_palette_view.h"
#include "tests/services/ai/key_watch_reads.h"
#include "tests/services/scripting_ui/scripting_ui_test_util.h"

namespace {

namespace fs = std::filesystem;
using scriptui::spit;
using vxm::scripting::ScriptsPaletteOpeners;
using vxm::scripting::VXMScriptConsoleManager;
using vxm::scripting::VXMScriptsPanelView;

// The member order matters: the consoles refer to the model, the defaults and the keys, and the
// view refers to the consoles, so each is built after what it uses. The callbacks capture this, so
// a rig must stay where it was built.
struct PaletteRig {
  scriptui::Folder folder;
  platform::UserDefaults defaults{""};
  // Keys are kept in memory, so the consoles do not read or change the key store of the system.
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  VXMScriptsVM vm{scriptui::kDemo, folder.scripts()};
  VXMScriptConsoleManager consoles{vm, defaults, *keys};
  VXMPaletteManager palettes;
  std::vector<std::string> revealed, shown;
  std::unique_ptr<VXMScriptsPanelView> view;
  scriptui::Alerts alerts;

  PaletteRig() {
    vm.reload();
    // The tests start with nothing selected, which the first check of the button states relies on.
    vm.selection.reset();
    vm.openConsole = [this](const VXMScript& s) { consoles.open_console(s); };
    // The openers only record the paths they are given, so no file manager starts and the tests
    // can compare what would have been opened.
    ScriptsPaletteOpeners openers;
    openers.revealFolder = [this](const fs::path& p) { revealed.push_back(p.string()); };
    openers.showFile = [this](const fs::path& p) { shown.push_back(p.string()); };
    view = std::make_unique<VXMScriptsPanelView>(palettes, vm, consoles, openers);
    view->resize(280, 420);
    view->show();
    scriptui::settle();
  }
  ~PaletteRig() {
    // The view goes first, while the model and consoles it refers to still exist. The wait then
    // lets the consoles' key reads end before the key store is destroyed.
    view.reset();
    scriptui::settle();
    vxmtest::waitForKeyWatchReads();  // the consoles' reads of keys
  }
  // Finds a widget by type and object name. The result is null if either does not match, and the
  // callers use it without a check, so a renamed widget stops the test at that point.
  template <typename T>
  T* child(const char* name) const {
    return view->findChild<T*>(name);
  }
  // Gives one text for each heading, its title and its number of rows, such as "Demo 4". A section
  // that is not shown adds no entry.
  std::vector<std::string> sections() const {
    std::vector<std::string> out;
    for (int i = 0; i < view->list()->topLevelItemCount(); ++i)
      out.push_back(view->list()->topLevelItem(i)->text(0).toStdString() + " " +
                    std::to_string(view->list()->topLevelItem(i)->childCount()));
    return out;
  }
  void select(const fs::path& url) {
    QTreeWidgetItem* row = view->row(url);
    // A missing row ends only this function, so the test goes on with the old selection and its
    // later checks fail too.
    ASSERT_NE(row, nullptr) << url;
    view->list()->setCurrentItem(row);
    scriptui::settle();
  }
  // Puts all states into one string, so a single comparison covers them and a failure shows the
  // whole picture. A minus marks what is not available: for Delete that means hidden, for the
  // others disabled.
  std::string states() const {
    std::string s;
    s += child<QPushButton>("vxm.scripts.run")->isEnabled() ? "run " : "-run ";
    s += child<QToolButton>("vxm.scripts.rename")->isEnabled() ? "rename " : "-rename ";
    s += child<QToolButton>("vxm.scripts.delete")->isVisible() ? "delete " : "-delete ";
    for (const char* item : {"Edit Script\u2026", "Rename Script\u2026", "Show in File Manager"})
      s += std::string(view->menuItem(QString::fromUtf8(item))->isEnabled() ? "" : "-") + item + " ";
    return s;
  }
};

TEST(ScriptsPaletteView, SectionsAndWhatEachSelectionAllows) {
  PaletteRig rig;
  EXPECT_EQ(rig.sections(), (std::vector<std::string>{"Demo 4"})) << "no Imported section without user scripts";
  EXPECT_EQ(rig.states(), "-run -rename -delete -Edit Script\u2026 -Rename Script\u2026 -Show in File Manager ");
  const QString demoTip = QString::fromUtf8(
      "Select an imported script to rename it \u2014 Demo scripts are built in and read-only");
  EXPECT_EQ(rig.child<QToolButton>("vxm.scripts.rename")->toolTip(), demoTip);

  // A demo script can be run, opened and shown, but not renamed or deleted, and the Rename tip
  // stays the one that explains why.
  rig.select(scriptui::kDemo / "Badge.jsx");
  EXPECT_EQ(rig.states(), "run -rename -delete Edit Script\u2026 -Rename Script\u2026 Show in File Manager ");
  EXPECT_EQ(rig.child<QToolButton>("vxm.scripts.rename")->toolTip(), demoTip);
  EXPECT_EQ(rig.view->row(scriptui::kDemo / "Badge.jsx")->toolTip(0).toStdString(),
            "Badge \u2014 double-click to open it in its own Script Console (edit, run, save)");

  // The file is written beside the Scripts folder, not in it. Importing has to bring it into that
  // folder, where the selection below looks for it.
  spit(rig.folder.path / "Mine.jsx", "var m;");
  rig.vm.importFiles({rig.folder.path / "Mine.jsx"});
  rig.view->render();
  EXPECT_EQ(rig.sections(), (std::vector<std::string>{"Demo 4", "Imported 1"}));
  rig.select(rig.folder.scripts() / "Mine.jsx");
  EXPECT_EQ(rig.states(), "run rename delete Edit Script\u2026 Rename Script\u2026 Show in File Manager ");
  EXPECT_EQ(rig.child<QToolButton>("vxm.scripts.rename")->toolTip(),
            "Rename the selected script (renames its file in your Scripts folder)");
}

TEST(ScriptsPaletteView, DeleteIsAtOnceAndTheMenuHasItsFiveItems) {
  PaletteRig rig;
  std::vector<std::string> titles;
  for (QAction* a : rig.view->menuItems()) titles.push_back(a->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"New Script", "Add Script\u2026", "Edit Script\u2026", "Rename Script\u2026",
                                              "Show in File Manager"}));
  // This item acts at once: it creates the file, opens its console and selects its row. The steps
  // below need that selection.
  rig.view->menuItem("New Script")->trigger();
  scriptui::settle();
  const fs::path made = rig.folder.scripts() / "New Script.jsx";
  ASSERT_TRUE(fs::exists(made));
  EXPECT_NE(rig.consoles.console(made), nullptr) << "a new script opens in its console";
  EXPECT_EQ(rig.sections(), (std::vector<std::string>{"Demo 4", "Imported 1"}));
  EXPECT_TRUE(rig.view->row(made)->isSelected());

  // The two commands differ in their target: the menu item passes on the selected file, the button
  // the Scripts folder itself.
  rig.view->menuItem("Show in File Manager")->trigger();
  rig.child<QToolButton>("vxm.scripts.reveal")->click();
  EXPECT_EQ(rig.shown, std::vector<std::string>{made.string()});
  EXPECT_EQ(rig.revealed, std::vector<std::string>{rig.folder.scripts().string()});

  // Deletes the selected script. With its only row gone, the Imported section disappears as well.
  rig.child<QToolButton>("vxm.scripts.delete")->click();
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(rig.alerts.seen.empty()) << "no confirmation";
  EXPECT_EQ(rig.sections(), (std::vector<std::string>{"Demo 4"}));
}

TEST(ScriptsPaletteView, RunShowsItsOutputAndABusyRunIgnoresReturn) {
  PaletteRig rig;
  ctltest::Fixture f;
  auto engine = std::make_shared<scriptui::AnsweringEngine>();
  engine->result = {true, "hello", std::nullopt, std::nullopt};
  // Every document gets the answering engine, so a run returns "hello" without executing the
  // script, and the engine's list of sources shows how often it was asked.
  rig.vm.engineOfDocument = [engine](VXMDocManager*) { return engine; };
  rig.palettes.setActiveDoc(f.ctl);
  // isVisibleTo asks whether the area would show when the view does, so the answer does not depend
  // on the state of the window on screen.
  auto* outputArea = rig.child<QScrollArea>("vxm.scripts.outputArea");
  EXPECT_FALSE(outputArea->isVisibleTo(rig.view.get())) << "no output yet";
  rig.select(scriptui::kDemo / "Hello Text.jsx");

  // The flag is set by hand to hold the busy state still. The model does not redraw the view for
  // it, hence the call to render.
  rig.vm.busy = true;
  rig.view->render();
  auto* run = rig.child<QPushButton>("vxm.scripts.run");
  EXPECT_EQ(run->text(), QString::fromUtf8("Running\u2026"));
  EXPECT_FALSE(run->isEnabled());
  rig.view->activateWindow();
  // Qt delivers shortcuts only in the active window. Without this wait, the check that Return does
  // nothing while busy could pass just because the key never arrived.
  ASSERT_TRUE(QTest::qWaitForWindowActive(rig.view.get(), 30000));
  rig.view->list()->setFocus();
  QTest::keyClick(rig.view->list(), Qt::Key_Return);
  // The direct call goes past the disabled button, so the busy check must also hold inside the run
  // path.
  rig.view->runSelected();
  scriptui::settle();
  EXPECT_TRUE(engine->sources.empty()) << "nothing runs while busy";

  rig.vm.busy = false;
  rig.view->render();
  QTest::keyClick(rig.view->list(), Qt::Key_Return);  // Run's key, typed in the list
  ASSERT_TRUE(scriptui::pump([&] { return !rig.vm.busy; }));
  scriptui::settle();
  // Exactly one source: a Return typed in the list must not start the run twice, once through the
  // list and once through the button.
  EXPECT_EQ(engine->sources.size(), 1u);
  EXPECT_EQ(rig.vm.output, "hello\n\u2713 Done.");
  EXPECT_TRUE(outputArea->isVisibleTo(rig.view.get()));
  EXPECT_EQ(run->text(), "Run");
}

TEST(ScriptsPaletteView, ADoubleClickOpensOneConsolePerScript) {
  PaletteRig rig;
  QTreeWidgetItem* row = rig.view->row(scriptui::kDemo / "Grid of Squares.jsx");
  ASSERT_NE(row, nullptr);
  // The position is in the coordinates of the list's viewport, so the clicks below are sent to the
  // viewport and not to the list.
  const QPoint at = rig.view->list()->visualItemRect(row).center();
  // A double-click as the window system delivers it: a press and release, then the second press.
  const auto doubleClick = [&] {
    QTest::mouseClick(rig.view->list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(rig.view->list()->viewport(), Qt::LeftButton, {}, at);
  };
  doubleClick();
  scriptui::settle();
  EXPECT_EQ(rig.vm.selection, scriptui::kDemo / "Grid of Squares.jsx") << "the double-clicked row is selected";
  ASSERT_EQ(rig.consoles.count(), 1u);
  doubleClick();
  scriptui::settle();
  EXPECT_EQ(rig.consoles.count(), 1u) << "the second brings the same console forward";
  // The count alone would also be 1 if the first console had been replaced by a new one, so the
  // number of openings is checked too.
  EXPECT_EQ(rig.consoles.opened(), 1);

  rig.select(scriptui::kDemo / "Badge.jsx");
  // The menu item works on the selected row. It must add a second console beside the first, which
  // makes two.
  rig.view->menuItem(QString::fromUtf8("Edit Script\u2026"))->trigger();
  scriptui::settle();
  EXPECT_EQ(rig.consoles.count(), 2u);
  EXPECT_NE(rig.consoles.console(scriptui::kDemo / "Badge.jsx"), nullptr);
}

}  // namespace
