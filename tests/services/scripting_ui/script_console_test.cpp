// The script consoles on their real windows offscreen: one window per
// script, the stored size, the cascade, the edited mark on type and delete,
// the close alert's three answers, Save a Copy and its replace alert, a
// rename that keeps unsaved text, Ctrl+S, and the run outputs (a run that
// fails without saying why is reported as failed, as the palette reports it).
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "services/scripting/ui/js_code_editor.h"
#include "services/scripting/ui/script_console_window.h"
#include "tests/services/scripting_ui/scripting_ui_test_util.h"
#include "tests/services/ai/key_watch_reads.h"

namespace {

namespace fs = std::filesystem;
using scriptui::slurp;
using scriptui::spit;
using vxm::scripting::VXMScriptConsoleController;
using vxm::scripting::VXMScriptConsoleManager;

// Drives script consoles through their manager, with typed keys, button clicks and window closes
// as the input. Each test builds a ConsoleRig, which ties a script library, a console manager,
// stored defaults and an alert recorder together around one scripts folder. Scripts are written to
// disk and opened through the rig, and the tests then compare the editor's view model, the window
// and the files on disk. Alerts are answered from a list of button names that has to be filled
// before the action that raises them. Opening and closing are followed by settle(), so the manager
// is looked at only after pending events have run.
struct ConsoleRig {
  scriptui::Folder folder;
  platform::UserDefaults defaults{""};
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  VXMScriptsVM library{scriptui::kDemo, folder.scripts()};
  // Built from the library, the defaults and the key store, so those members must stay declared
  // above it. It is a pointer so that the destructor can drop the consoles ahead of everything
  // else.
  std::unique_ptr<VXMScriptConsoleManager> consoles =
      std::make_unique<VXMScriptConsoleManager>(library, defaults, *keys);
  scriptui::Alerts alerts;

  ConsoleRig() {
    library.reload();
    // Passes a library rename on to the manager, which files its consoles by path. The lambda
    // captures this, so a rig must stay where it was built.
    library.fileRenamed = [this](const fs::path& from, const fs::path& to) { consoles->rekey_console(from, to); };
  }
  ~ConsoleRig() {
    // The order matters: the manager goes first, then the wait and the settle run while the
    // library, defaults and key store still exist. Members are destroyed only after this body
    // ends.
    consoles.reset();
    vxmtest::waitForKeyWatchReads();
    scriptui::settle();
  }
  // Writes the file before reloading, so that the library's list includes it. An existing file of
  // that name is overwritten, which also works for replacing a script in the middle of a test.
  VXMScript user(const std::string& name, const std::string& text) {
    spit(folder.scripts() / name, text);
    library.reload();
    return VXMScript{folder.scripts() / name, false};
  }
  VXMScript demo(const std::string& name) const { return VXMScript{scriptui::kDemo / name, true}; }
  // Gives null when the manager has no console for the path, as after a file that could not be
  // read. The pointer is good only while that console is open, since closing drops it.
  VXMScriptConsoleController* open(const VXMScript& s) {
    consoles->open_console(s);
    scriptui::settle();
    return consoles->console(s.url);
  }
  // Types into the console's editor at its end.
  static void type(VXMScriptConsoleController* c, const char* text) {
    auto* view = c->view->editor()->textView();
    // textCursor() returns a copy, so moving it changes nothing on screen until setTextCursor()
    // hands it back.
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    view->setFocus();
    // Line breaks are sent as Return presses between the pieces. "\n// edited" splits into an
    // empty piece and "// edited", so it becomes one Return followed by the text.
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(view, Qt::Key_Return);
      QTest::keyClicks(view, lines[i]);
    }
  }
};

TEST(ScriptConsole, OneWindowPerScriptAndAnUnreadableFileOpensNone) {
  ConsoleRig rig;
  const VXMScript s = rig.user("one.jsx", "var a = 1;\n");
  VXMScriptConsoleController* first = rig.open(s);
  ASSERT_NE(first, nullptr);
  ConsoleRig::type(first, "// kept");
  // The extra "." makes this a different path value for the same file, so a plain comparison of
  // paths would open a second console.
  EXPECT_EQ(rig.open(VXMScript{rig.folder.scripts() / "." / "one.jsx", false}), first) << "the same file, one console";
  EXPECT_EQ(rig.consoles->count(), 1u);
  EXPECT_EQ(rig.consoles->opened(), 1);
  EXPECT_EQ(first->vm->source, "var a = 1;\n// kept") << "reopening keeps the unsaved text";
  // Qt swaps "[*]" for the modified mark only when it draws the title, so windowTitle() still
  // returns it, even with unsaved text.
  EXPECT_EQ(first->window->windowTitle().toStdString(), "AI Script Console \u2014 One[*]");

  // The bytes FF and FE never occur in valid UTF-8, so decoding this file has to fail.
  spit(rig.folder.scripts() / "bad.jsx", std::string("var s = \"\xff\xfe\";"));
  EXPECT_EQ(rig.open(VXMScript{rig.folder.scripts() / "bad.jsx", false}), nullptr);
  ASSERT_EQ(rig.alerts.seen.size(), 1u);
  EXPECT_EQ(rig.alerts.seen[0].text, "Could not open \u201cbad.jsx\u201d");
  EXPECT_EQ(rig.alerts.seen[0].informative, "The script could not be read as UTF-8 text.");
  EXPECT_EQ(rig.consoles->count(), 1u);
}

TEST(ScriptConsole, StoredSizesAndTheCascade) {
  struct Case {
    const char* stored;
    // One side that is too small discards the whole pair: "{280, 700}" opens at 620 by 520, not at
    // 620 by 700.
    QSize opens;
  } cases[] = {{"{280, 700}", {620, 520}}, {"{700, 200}", {620, 520}}, {"nonsense", {620, 520}}, {"{800, 600}", {800, 600}}};
  for (const Case& c : cases) {
    ConsoleRig rig;
    rig.defaults.set_string("vxm_script_console_size", c.stored);
    VXMScriptConsoleController* console = rig.open(rig.user("s.jsx", "var a;"));
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->window->size(), c.opens) << c.stored;
    console->window->close();
    scriptui::settle();
    // Closing stores the size the window really had, so a bad value is replaced: "nonsense"
    // becomes "{620, 520}".
    EXPECT_EQ(rig.defaults.string("vxm_script_console_size").value_or(""),
              "{" + std::to_string(c.opens.width()) + ", " + std::to_string(c.opens.height()) + "}");
    EXPECT_EQ(rig.consoles->count(), 0u) << "closing drops the console";
  }

  // A new rig, so no earlier window has moved the cascade on. The nine consoles stay open
  // together, and index 8 is the first one expected back at the starting position.
  ConsoleRig rig;
  std::vector<QPoint> at;
  for (int i = 0; i < 9; ++i) {
    VXMScriptConsoleController* c = rig.open(rig.user("c" + std::to_string(i) + ".jsx", "var a;"));
    ASSERT_NE(c, nullptr);
    at.push_back(c->window->pos());
  }
  EXPECT_EQ(at[1] - at[0], QPoint(26, 26)) << "the second cascades right and down";
  EXPECT_EQ(at[8], at[0]) << "the ninth starts over";
}

TEST(ScriptConsole, TypingAndDeletingMarksAndUnmarksTheConsole) {
  ConsoleRig rig;
  VXMScriptConsoleController* c = rig.open(rig.user("d.jsx", "var a;"));
  ASSERT_NE(c, nullptr);
  int calls = 0;
  // The handler already installed is kept and called from the wrapper. Replacing it outright would
  // cut off the updates it makes.
  auto title = c->vm->on_state_change;
  c->vm->on_state_change = [&] {
    ++calls;
    title();
  };
  auto* edited = c->view->findChild<QLabel*>("vxm.scriptconsole.edited");
  auto* save = c->view->findChild<QPushButton*>("vxm.scriptconsole.save");
  EXPECT_FALSE(edited->isVisible());
  EXPECT_FALSE(save->isEnabled());
  ConsoleRig::type(c, "x");
  EXPECT_TRUE(c->vm->dirty);
  EXPECT_TRUE(c->window->isWindowModified());
  EXPECT_TRUE(edited->isVisible());
  EXPECT_TRUE(save->isEnabled());
  // Backspace brings the text back to what was loaded, and the console counts as clean again
  // without a save.
  QTest::keyClick(c->view->editor()->textView(), Qt::Key_Backspace);
  EXPECT_FALSE(c->vm->dirty);
  EXPECT_FALSE(c->window->isWindowModified());
  // One call for the step from clean to edited and one for the step back.
  EXPECT_EQ(calls, 2);
}

TEST(ScriptConsole, TheCloseAlertsThreeAnswers) {
  ConsoleRig rig;
  VXMScriptConsoleController* c = rig.open(rig.user("e.jsx", "var a;"));
  ConsoleRig::type(c, " // more");
  // The answer must be in place before close(), because the alert is raised by the close itself.
  rig.alerts.presses = {"Cancel"};
  c->window->close();
  scriptui::settle();
  ASSERT_EQ(rig.alerts.seen.size(), 1u);
  EXPECT_EQ(rig.alerts.seen[0].text, "Save the changes to \u201ce.jsx\u201d?");
  EXPECT_EQ(rig.alerts.seen[0].informative, "Your edits will be lost if you don't save them.");
  EXPECT_EQ(rig.alerts.seen[0].buttons, (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
  // An assertion rather than an expectation, because the next steps go on using c.
  ASSERT_EQ(rig.consoles->console(rig.folder.scripts() / "e.jsx"), c) << "Cancel keeps it open";

  // This answer writes the file and closes the console, so c must not be used again until it is
  // given the next one.
  rig.alerts.presses = {"Save"};
  c->window->close();
  scriptui::settle();
  EXPECT_EQ(slurp(rig.folder.scripts() / "e.jsx"), "var a; // more");
  EXPECT_EQ(rig.consoles->count(), 0u);

  c = rig.open(rig.user("f.jsx", "var f;"));
  ConsoleRig::type(c, "!");
  rig.alerts.presses = {"Don't Save"};
  c->window->close();
  scriptui::settle();
  EXPECT_EQ(slurp(rig.folder.scripts() / "f.jsx"), "var f;");
  EXPECT_EQ(rig.consoles->count(), 0u);

  c = rig.open(rig.demo("Hello Text.jsx"));
  ConsoleRig::type(c, "!");
  rig.alerts.presses = {"Don't Save"};
  c->window->close();
  scriptui::settle();
  // The list of alerts grows through the whole test, so the newest is read from its end. A demo
  // offers a copy where a user script offers Save.
  EXPECT_EQ(rig.alerts.seen.back().buttons.front(), "Save a Copy");
}

TEST(ScriptConsole, ADemoSavesACopyAndAsksBeforeReplacing) {
  ConsoleRig rig;
  // Read before anything is edited, so the demo file can be compared with its own earlier content
  // at the end.
  const std::string shipped = slurp(scriptui::kDemo / "Hello Text.jsx");
  // A user script with the demo's file name sets up the clash that saving a copy runs into.
  rig.user("Hello Text.jsx", "var mine;");
  VXMScriptConsoleController* c = rig.open(rig.demo("Hello Text.jsx"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->view->findChild<QPushButton*>("vxm.scriptconsole.save")->text(), "Save a Copy");
  QTest::keyClick(c->view->editor()->textView(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(rig.alerts.seen.empty()) << "Ctrl+S in a clean console writes nothing";
  EXPECT_EQ(c->vm->output, "");

  ConsoleRig::type(c, "\n// edited");
  // One close uses both answers: the first goes to the close alert, the second to the replace
  // alert that saving the copy then raises.
  rig.alerts.presses = {"Save a Copy", "Cancel"};
  c->window->close();
  scriptui::settle();
  ASSERT_EQ(rig.alerts.seen.size(), 2u);
  EXPECT_EQ(rig.alerts.seen[1].text, "A script named \u201cHello Text.jsx\u201d already exists");
  EXPECT_EQ(rig.alerts.seen[1].buttons, (std::vector<std::string>{"Replace", "Cancel"}));
  EXPECT_EQ(rig.consoles->count(), 1u) << "cancelling the replace keeps the window open";
  EXPECT_EQ(slurp(rig.folder.scripts() / "Hello Text.jsx"), "var mine;");

  // Ctrl+S skips the close alert and goes straight to the replace question, so one answer is
  // enough.
  rig.alerts.presses = {"Replace"};
  QTest::keyClick(c->view->editor()->textView(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(slurp(rig.folder.scripts() / "Hello Text.jsx"), shipped + "\n// edited");
  EXPECT_EQ(slurp(scriptui::kDemo / "Hello Text.jsx"), shipped) << "the demo is never written";
  // After the copy is written the console belongs to the user file: it is no longer built in, and
  // its button changes from "Save a Copy" to "Save".
  EXPECT_FALSE(c->vm->script.builtin);
  EXPECT_FALSE(c->vm->dirty);
  EXPECT_EQ(c->vm->output,
            "Saved a copy as Hello Text.jsx in the Scripts folder \u2014 this console now edits the copy.");
  EXPECT_EQ(rig.consoles->console(rig.folder.scripts() / "Hello Text.jsx"), c) << "filed under the copy";
  EXPECT_EQ(rig.consoles->console(scriptui::kDemo / "Hello Text.jsx"), nullptr);
  EXPECT_EQ(c->view->findChild<QPushButton*>("vxm.scriptconsole.save")->text(), "Save");
}

TEST(ScriptConsole, ARenameKeepsTheUnsavedText) {
  ConsoleRig rig;
  const VXMScript s = rig.user("old.jsx", "var o;");
  VXMScriptConsoleController* c = rig.open(s);
  ConsoleRig::type(c, " // unsaved");
  // The name is given without an extension and the file keeps its own, so "New Name" becomes "New
  // Name.jsx". The console is already filed under the new path when rename() returns, as no
  // settle() comes between.
  const fs::path renamed = rig.library.rename(s, "New Name");
  EXPECT_EQ(rig.consoles->console(renamed), c);
  EXPECT_EQ(rig.consoles->console(s.url), nullptr);
  EXPECT_EQ(c->vm->source, "var o; // unsaved");
  EXPECT_TRUE(c->vm->dirty);
  EXPECT_EQ(c->vm->output, "\u201cold.jsx\u201d was renamed to New Name.jsx \u2014 this console now edits the renamed file.");
  EXPECT_EQ(c->window->windowTitle().toStdString(), "AI Script Console \u2014 New Name[*]");
  // The save has to follow the rename: the typed text lands in the renamed file.
  QTest::keyClick(c->view->editor()->textView(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(slurp(renamed), "var o; // unsaved");
}

TEST(ScriptConsole, AFailedWriteKeepsTheEditsAndTheWindow) {
  ConsoleRig rig;
  VXMScriptConsoleController* c = rig.open(rig.user("w.jsx", "var w;"));
  ConsoleRig::type(c, " // kept");
  // The folder is gone and a file stands in its place: the write cannot succeed.
  fs::remove_all(rig.folder.scripts());
  spit(rig.folder.scripts(), "not a folder");
  rig.alerts.presses = {"Save"};
  c->window->close();
  scriptui::settle();
  EXPECT_EQ(rig.consoles->console(rig.folder.scripts() / "w.jsx"), c) << "the window stays open";
  EXPECT_TRUE(c->vm->dirty);
  // rfind with position 0 tests only the start of the text. What follows the colon is the reason
  // for the failure, which is printed if the check fails.
  EXPECT_EQ(c->vm->output.rfind("\u274c Could not save w.jsx: ", 0), 0u) << c->vm->output;

  // "var v = 2;" is 10 characters long, the number the message reports. Applying it changes only
  // the editor, so the console stays dirty. The message is read from the last line because the
  // failed save is already in the output.
  c->vm->apply_version("var v = 2;");
  EXPECT_EQ(c->vm->lines.back().text,
            "Applied the new version (10 characters) to the editor \u2014 press Save (Ctrl+S) to write it. Ctrl+Z "
            "undoes it.");
  EXPECT_TRUE(c->vm->dirty);
  // The console is still dirty, so this close asks again and needs an answer.
  rig.alerts.presses = {"Don't Save"};
  c->window->close();
  scriptui::settle();
}

TEST(ScriptConsole, RunOutputs) {
  struct Case {
    // The rows give success, printed output, error and value, in that order. Printed output comes
    // before the verdict, and empty output adds no blank line. The value "v" of the second row is
    // not shown.
    VXMScriptResult result;
    const char* shown;
  } cases[] = {
      {{true, "", std::nullopt, std::nullopt}, "\u2713 Done."},
      {{true, "a\nb", std::nullopt, std::string("v")}, "a\nb\n\u2713 Done."},
      {{false, "out", std::string("boom"), std::nullopt}, "out\n\u274c boom"},
      {{false, "", std::string("boom"), std::nullopt}, "\u274c boom"},
      {{false, "", std::nullopt, std::nullopt}, "\u274c The script failed."},
  };
  for (const Case& c : cases) {
    ConsoleRig rig;
    ctltest::Fixture f;
    auto engine = std::make_shared<scriptui::AnsweringEngine>();
    engine->result = c.result;
    // Any document gets this one engine. The test shares ownership of it, so it can read which
    // sources were run.
    rig.library.engineOfDocument = [engine](VXMDocManager*) { return engine; };
    VXMScriptConsoleController* console = rig.open(rig.user("r.jsx", "var r;"));
    // The button looks for the active document itself and finds none, whereas run() below is
    // handed one directly.
    console->view->findChild<QPushButton*>("vxm.scriptconsole.run")->click();
    EXPECT_EQ(console->vm->output, "No active document.") << "no document is active in the palettes";
    console->vm->run(f.ctl.get());
    // run() returns before the result is in. It arrives while events are pumped, which leaves time
    // to check the busy state.
    EXPECT_TRUE(console->vm->busy);
    EXPECT_EQ(console->vm->output, "Running R\u2026");
    auto* run = console->view->findChild<QPushButton*>("vxm.scriptconsole.run");
    EXPECT_EQ(run->text(), QString::fromUtf8("Running\u2026"));
    EXPECT_FALSE(run->isEnabled());
    console->vm->run(f.ctl.get());  // a second Run meanwhile does nothing
    ASSERT_TRUE(scriptui::pump([&] { return !console->vm->busy; }));
    EXPECT_EQ(console->vm->output, c.shown);
    // A single entry shows that neither the click without a document nor the second run() reached
    // the engine. With no declared parameters the source is passed on unchanged.
    EXPECT_EQ(engine->sources, std::vector<std::string>{"var r;"});
  }
}

TEST(ScriptConsole, DeclaredParametersTakeTheirDefaultsWithoutAWindow) {
  ConsoleRig rig;
  ctltest::Fixture f;
  auto engine = std::make_shared<scriptui::AnsweringEngine>();
  rig.library.engineOfDocument = [engine](VXMDocManager*) { return engine; };
  VXMScriptConsoleController* c = rig.open(rig.user("p.jsx", "// @param n | N | integer | 7\nvar n;"));
  // Typed but not saved, so the editor and the file now differ and the check below can tell which
  // one was run.
  ConsoleRig::type(c, "\n$.writeln(1);");
  c->vm->run(f.ctl.get());
  ASSERT_TRUE(scriptui::pump([&] { return !c->vm->busy; }));
  ASSERT_EQ(engine->sources.size(), 1u);
  // The declared default 7 reaches the script as the number in {"n":7}, on a line added after the
  // edited text.
  EXPECT_EQ(engine->sources[0],
            "// @param n | N | integer | 7\nvar n;\n$.writeln(1);\n//__VXM_JSX_ARGS__:{\"n\":7}\n")
      << "the edited text, not the file, with the arguments line";
}

}  // namespace
