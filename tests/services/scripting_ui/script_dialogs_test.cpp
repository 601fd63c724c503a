// Script dialogs through the real message box, answered with QTest, and a
// prompt reached from a script run on the main thread.
#include "services/scripting/ui/script_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <functional>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "services/scripting/ui/script_console_window.h"

namespace {

QApplication& app() {
  // One application per program: another test file's environment may have made it.
  static QApplication* a = [] {
    if (auto* made = qobject_cast<QApplication*>(QCoreApplication::instance())) return made;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_scripting_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *a;
}

// Answers the next modal message box: optionally edits its field, then
// clicks the button with the given text; records what the box showed.
struct Answer {
  QString text, informative, fieldText;
  QSize fieldSize;
  bool seen = false;
  void arm(const QString& button, std::function<void(QLineEdit*)> edit = {}) {
    QTimer::singleShot(0, [this, button, edit] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen = true;
      text = box->text();
      informative = box->informativeText();
      if (auto* field = box->findChild<QLineEdit*>()) {
        fieldText = field->text();
        fieldSize = field->size();
        if (edit) edit(field);
      }
      for (QAbstractButton* b : box->buttons())
        if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton);
    });
  }
};

TEST(ScriptDialogs, ConfirmSplitsItsMessage) {
  app();
  struct Case {
    std::string message;
    QString button, text, informative;
    bool ok;
  } cases[] = {
      {"Proceed?\nThis edits 3 items.", "OK", "Proceed?", "This edits 3 items.", true},
      {"One\nTwo\nThree", "Cancel", "One", "Two\nThree", false},
      {"Single line", "OK", "Single line", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Answer a;
    a.arm(c.button);
    svgscene::DialogResponse r = vxmRunScriptDialog({1, c.message, ""});
    EXPECT_TRUE(a.seen);
    EXPECT_EQ(a.text, c.text);
    EXPECT_EQ(a.informative, c.informative);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_FALSE(r.hasText);
  }
}

TEST(ScriptDialogs, PromptAnswers) {
  app();
  Answer emptied;
  emptied.arm("OK", [](QLineEdit* f) {
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Backspace);
  });
  svgscene::DialogResponse r = vxmRunScriptDialog({2, "Name?", "default"});
  EXPECT_EQ(emptied.fieldText, "default");
  EXPECT_EQ(emptied.fieldSize, QSize(260, 24));
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.hasText);
  EXPECT_EQ(r.text, "");

  Answer cancelled;
  cancelled.arm("Cancel");
  r = vxmRunScriptDialog({2, "Name?", "default"});
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.hasText);

  Answer alert;
  alert.arm("OK");
  r = vxmRunScriptDialog({0, "Done", ""});
  EXPECT_TRUE(alert.seen);
  EXPECT_TRUE(r.ok);
}

TEST(ScriptDialogs, PromptFromAScriptRun) {
  app();
  std::string res =
      std::filesystem::weakly_canonical(std::filesystem::path(VXM_FIXTURES_DIR) / "../../resources").string();
  svgscene::set_asset_root(res + "/plimbard/jsadd/illustrator/", res + "/scripting_dom.js");
  svgscene::set_dialog_handler(&vxmRunScriptDialog);
  svgscene::Scene scene(svgscene::parse_svg(R"(<svg xmlns="http://www.w3.org/2000/svg"/>)"));
  Answer a;
  a.arm("OK", [](QLineEdit* f) { QTest::keyClicks(f, "!"); });
  svgscene::JsxResult r = svgscene::run_jsx("String(prompt('Who?', 'me'))", scene, {}, {}, "");
  svgscene::set_dialog_handler({});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "me!");
}

// The top-level client windows from bottom to top, as the window manager stacks them.
std::vector<WId> scriptDialogsStacking() {
  QProcess xprop;
  xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
  std::vector<WId> out;
  if (!xprop.waitForFinished(30000)) return out;
  const QString text = QString::fromLatin1(xprop.readAllStandardOutput());
  const qsizetype hash = text.indexOf('#');
  if (hash < 0) return out;
  for (const QString& part : text.mid(hash + 1).split(',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const WId id = part.trimmed().toULongLong(&ok, 16);
    if (ok) out.push_back(id);
  }
  return out;
}

// Under a window manager (x_harness.sh with VXM_X_WM): the console stays
// above other windows, so an alert of a run it started must be stacked
// above it, not left behind it with the run looking stuck.
TEST(ScriptDialogsX, AnAlertComesInFrontOfTheConsoleThatStartedTheRun) {
  if (!std::getenv("VXM_X_HARNESS") || !std::getenv("VXM_X_WM") || QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "runs under a window manager in the X server harness";
  app();
  vxm::scripting::VXMScriptConsoleWindow console;
  console.setWindowTitle("Script Console");
  console.resize(600, 400);
  console.show();
  console.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&console, 60000));

  bool seen = false, above = false, owned = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen = true;
    owned = box->parentWidget() == &console;
    const WId consoleId = console.winId(), boxId = box->winId();
    // The manager restacks once it has mapped the box; `above` says whether it did.
    (void)QTest::qWaitFor([&] {
      const std::vector<WId> stack = scriptDialogsStacking();
      const auto c = std::find(stack.begin(), stack.end(), consoleId);
      const auto b = std::find(stack.begin(), stack.end(), boxId);
      above = c != stack.end() && b != stack.end() && b > c;
      return above;
    }, 60000);
    for (QAbstractButton* button : box->buttons())
      if (button->text() == "OK") QTest::mouseClick(button, Qt::LeftButton);
  });
  const svgscene::DialogResponse r = vxmRunScriptDialog({0, "Done", ""});
  EXPECT_TRUE(seen);
  EXPECT_TRUE(owned) << "the box belongs to the window that started the run";
  EXPECT_TRUE(above) << "the box is stacked above the console";
  EXPECT_TRUE(r.ok);
}

}  // namespace
