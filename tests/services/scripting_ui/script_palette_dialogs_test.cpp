// The rename dialog through its widgets, the palette's rename road with its
// warning, on a private scripts folder.
#include "services/scripting/ui/script_palette_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <fstream>
#include <unistd.h>

#include "app/dialogs/floating_dialog.h"
#include "services/scripting/scripts_vm.h"

namespace fs = std::filesystem;

namespace {

// Exercises renaming a script, first on the dialog alone with a recording callback, then through
// the palette's rename call on real files. Each test calls palette_dialogs_app() before it touches
// a widget, because Qt widgets need an application object. Folders supplies the demo and user
// scripts, and openRenameDialog() finds the dialog that the palette call leaves open. A Warning
// has to be armed before the step that raises the message box, since the box holds up that step
// until it is answered.
QApplication& palette_dialogs_app() {
  // One application per program: another test file's environment may have made it.
  static QApplication* a = [] {
    if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance())) return made;
    // The 0 keeps a platform that is already set in the environment. It has to come before the
    // application is built, which is when Qt reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps referring to argc and argv for as long as it lives, so they are static.
    static int argc = 1;
    static char name[] = "app_scripting_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *a;
}

struct Folders {
  // The process id keeps test programs running side by side apart. Tests within one process share
  // the path, which is why the constructor clears it first.
  fs::path root = fs::temp_directory_path() / ("vxm_rename_" + std::to_string(::getpid()));
  fs::path demo = root / "demo", user = root / "Scripts";
  VXMScriptsVM vm{demo, user};
  Folders() {
    fs::remove_all(root);
    fs::create_directories(demo);
    fs::create_directories(user);
    std::ofstream(demo / "Demo.jsx") << "1";
    std::ofstream(user / "Mine.js") << "// mine";
    std::ofstream(user / "Other.jsx") << "// other";
    // Has to follow the writes, so that the library lists the three files.
    vm.reload();
  }
  ~Folders() { fs::remove_all(root); }
};

// Records the next modal warning and presses its OK.
struct Warning {
  QString text, informative;
  bool seen = false;
  void arm() {
    // The timer fires once an event loop runs, which is the message box's own loop. If no message
    // box is up by then, seen stays false. The Warning must outlive the timer, which holds this.
    QTimer::singleShot(0, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen = true;
      text = box->text();
      informative = box->informativeText();
      for (QAbstractButton* b : box->buttons())
        if (b->text() == "OK") QTest::mouseClick(b, Qt::LeftButton);
    });
  }
};

VXMScriptRenameDialog* openRenameDialog() {
  for (const auto& d : VXMFloatingDialog::openDialogs())
    if (d->window)
      if (auto* content = d->window->findChild<VXMScriptRenameDialog*>()) return content;
  return nullptr;
}

TEST(ScriptRenameDialog, ReturnRenamesAndAnEmptyNameCannot) {
  palette_dialogs_app();
  VXMScriptRenameDialog dialog("Old Name", "js");
  std::vector<std::string> renamed;
  dialog.onRename = [&](const std::string& name) { renamed.push_back(name); };
  EXPECT_EQ(dialog.field()->text(), "Old Name");
  EXPECT_TRUE(dialog.renameButton()->isEnabled());
  EXPECT_FALSE(dialog.findChildren<QLabel*>().empty());
  bool extShown = false;
  // The extension sits in a label of its own outside the field, so all labels are searched for
  // ".js".
  for (QLabel* l : dialog.findChildren<QLabel*>()) extShown = extShown || l->text() == ".js";
  EXPECT_TRUE(extShown);

  // Spaces alone count as an empty name.
  dialog.field()->setText("   ");
  EXPECT_FALSE(dialog.renameButton()->isEnabled());
  QTest::keyClick(dialog.field(), Qt::Key_Return);
  EXPECT_TRUE(renamed.empty()) << "Return does nothing while Rename is disabled";

  dialog.field()->setText("  New Name \t");
  EXPECT_TRUE(dialog.renameButton()->isEnabled());
  // Return and the button each report the name once, trimmed: "  New Name \t" arrives as "New
  // Name" both times.
  QTest::keyClick(dialog.field(), Qt::Key_Return);
  QTest::mouseClick(dialog.renameButton(), Qt::LeftButton);
  EXPECT_EQ(renamed, (std::vector<std::string>{"New Name", "New Name"}));
}

TEST(ScriptRenameDialog, ThePalettesRenameKeepsTheExtensionAndReportsAClash) {
  palette_dialogs_app();
  Folders f;
  f.vm.selection = f.user / "Mine.js";
  // Returns with the dialog still open, so the test can go on to fill it in.
  vxmRenameSelectedScript(f.vm);
  VXMScriptRenameDialog* dialog = openRenameDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->field()->text(), "Mine");
  dialog->field()->setText("Yours");
  QTest::keyClick(dialog->field(), Qt::Key_Return);
  EXPECT_EQ(openRenameDialog(), nullptr) << "the dialog closes";
  EXPECT_TRUE(fs::exists(f.user / "Yours.js"));
  EXPECT_FALSE(fs::exists(f.user / "Mine.js"));
  EXPECT_EQ(f.vm.output, "Renamed to Yours.js.");
  // The selection follows the file to its new name.
  EXPECT_EQ(f.vm.selection, f.user / "Yours.js");

  // A clash: the warning, the report, both files intact.
  f.vm.selection = f.user / "Other.jsx";
  vxmRenameSelectedScript(f.vm);
  dialog = openRenameDialog();
  ASSERT_TRUE(dialog);
  dialog->field()->setText("Yours");
  // The clash is on the full file name. Yours.js from the first half does not block Other.jsx, but
  // this Yours.jsx does. It appears while the dialog is already open.
  std::ofstream(f.user / "Yours.jsx") << "// taken";
  f.vm.reload();
  Warning warning;
  warning.arm();
  QTest::keyClick(dialog->field(), Qt::Key_Return);
  ASSERT_TRUE(warning.seen);
  EXPECT_EQ(warning.text, "The script was not renamed");
  EXPECT_FALSE(warning.informative.isEmpty());
  EXPECT_EQ(f.vm.output, "\u274c " + warning.informative.toStdString());
  EXPECT_TRUE(fs::exists(f.user / "Other.jsx"));
  // Existence alone would not show an overwrite, so the content is read back.
  std::ifstream taken(f.user / "Yours.jsx");
  std::string text((std::istreambuf_iterator<char>(taken)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "// taken");

  // Cancel closes without renaming.
  vxmRenameSelectedScript(f.vm);
  // The failed rename left the selection on Other.jsx, so the dialog opens for it again.
  dialog = openRenameDialog();
  ASSERT_TRUE(dialog);
  dialog->field()->setText("Third");
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == "Cancel") QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(openRenameDialog(), nullptr);
  EXPECT_TRUE(fs::exists(f.user / "Other.jsx"));
}

TEST(ScriptRenameDialog, ADemoScriptIsRefusedWithoutADialog) {
  palette_dialogs_app();
  Folders f;
  f.vm.selection = f.demo / "Demo.jsx";
  Warning warning;
  // Here the palette call itself raises the warning, so arming comes before it.
  warning.arm();
  vxmRenameSelectedScript(f.vm);
  EXPECT_EQ(openRenameDialog(), nullptr);
  ASSERT_TRUE(warning.seen);
  EXPECT_EQ(warning.informative,
            "Demo scripts are built into the app and cannot be renamed. Only imported scripts can.");
  EXPECT_TRUE(fs::exists(f.demo / "Demo.jsx"));
}

}  // namespace
