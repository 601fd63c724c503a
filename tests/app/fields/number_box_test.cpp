// The number box widget driven with keys: Return, Escape, arrows, units.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <vector>

#include "app/fields/number_box.h"
#include "app/settings/pref_ui_obj.h"
#include "platform/qt/user_defaults.h"

namespace vxm::fields {
namespace {

// Each test builds a Harness, which shows one box bound to a plain double, waits for its window to
// become active and focuses the field before any key is sent. The box writes through the binding
// into value, while commits and focus returns are only recorded, so a test can tell a write from a
// commit. The application is made once, on first use, and never deleted; QApplication keeps
// references to argc and argv, which is why both are static. A QT_QPA_PLATFORM already set in the
// environment wins over offscreen.
QApplication& app() {
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_fields_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *a;
}

struct Harness {
  // Members are built in declaration order, so this one stays first: the application must exist
  // before the widget. Likewise defaults comes before prefs, which is constructed from it.
  bool app_ready = (app(), true);
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  double value;
  std::vector<double> commits;
  int returns = 0;
  // Declared last and so destroyed first, while the value, commits and returns that its callbacks
  // reach through this are still alive.
  std::unique_ptr<VXMNumberBox> box;

  Harness(NumberBoxConfig config, double start, const char* units = "pt") : value(start) {
    // The units are stored before the box is built, so that its first text is already in them.
    auto s = prefs.settings();
    s.units = units;
    prefs.setSettings(s);
    VXMNumberBox::Binding b;
    b.get = [this] { return value; };
    b.set = [this](double v) { value = v; };
    b.on_commit = [this](double v) { commits.push_back(v); };
    box = std::make_unique<VXMNumberBox>(std::move(config), std::move(b), true, &prefs);
    QObject::connect(box.get(), &VXMNumberBox::focusReturnRequested, [this] { ++returns; });
    box->show();
    box->activateWindow();
    // ASSERT_TRUE returns from its function and cannot be used in a constructor, so a window that
    // never activates is recorded as a failure and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowActive(box.get(), 30000));
    box->field()->setFocus();
    QCoreApplication::processEvents();
  }

  void type(const char* text) {
    // With everything selected, the typed keys replace the old text instead of being added to it.
    box->field()->selectAll();
    QTest::keyClicks(box->field(), text);
  }
};

NumberBoxConfig number_box_percent() {
  NumberBoxConfig c;
  c.unit = "%";
  return c;
}

// The config sets only a unit, so the limit of 100 comes from the defaults of NumberBoxConfig.
// Comparing the whole vector also catches a second commit when Return takes the focus away.
TEST(VXMNumberBox, ReturnCommitsClampedValueOnceAndHandsBackTheKeyboard) {
  Harness h(number_box_percent(), 40);
  EXPECT_EQ(h.box->field()->text(), "40");
  h.type("150");
  QTest::keyClick(h.box->field(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(h.commits, std::vector<double>{100});
  EXPECT_EQ(h.box->field()->text(), "100");
  EXPECT_FALSE(h.box->field()->hasFocus());
  EXPECT_EQ(h.returns, 1);
}

TEST(VXMNumberBox, EscapeRevertsAndCommitsNothing) {
  Harness h(number_box_percent(), 40);
  h.type("77");
  QTest::keyClick(h.box->field(), Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(h.box->field()->text(), "40");
  EXPECT_TRUE(h.commits.empty());
}

TEST(VXMNumberBox, InchesTypedIntoAMillimetreBox) {
  NumberBoxConfig c;
  c.is_length = true;
  c.min_value = 0;
  c.max_value = 1000;
  // The bound value is in points whatever unit is shown: 10 mm is 10 * 72 / 25.4, about 28.35
  // points. Typing 1in then commits 72 points, which the box shows as 25.4.
  Harness h(c, 10 * 72 / 25.4, "mm");
  EXPECT_EQ(h.box->field()->text(), "10");
  h.type("1in");
  QTest::keyClick(h.box->field(), Qt::Key_Return);
  ASSERT_EQ(h.commits.size(), 1u);
  EXPECT_NEAR(h.commits[0], 72, 1e-9);
  EXPECT_EQ(h.box->field()->text(), "25.4");
}

TEST(VXMNumberBox, ArrowsStepFromTheTypedExpression) {
  Harness h(number_box_percent(), 1);
  h.type("2*3");
  // The arrow evaluates the pending text first, 2 * 3 = 6, then adds one step and commits 7
  // without a Return.
  QTest::keyClick(h.box->field(), Qt::Key_Up);
  EXPECT_EQ(h.commits, std::vector<double>{7});
  QTest::keyClick(h.box->field(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(h.value, 0);  // 7 - 10, clamped
  EXPECT_EQ(h.box->field()->text(), "0");
}

TEST(VXMNumberBox, RelativeLengthsAltAndShiftStepsAndARefusalByKeys) {
  NumberBoxConfig c;
  c.is_length = true;
  c.min_value = 0;
  c.max_value = 1000;
  const double mm = 72 / 25.4;
  Harness h(c, 10 * mm, "mm");
  // A leading plus is relative to the current value, so 10 mm becomes 15 mm, not 5.
  h.type("+5mm");
  QTest::keyClick(h.box->field(), Qt::Key_Return);
  EXPECT_NEAR(h.value, 15 * mm, 1e-9);
  EXPECT_EQ(h.box->field()->text(), "15");
  // Return gave the keyboard away, so the field takes it back before the arrows.
  h.box->field()->setFocus();
  QTest::keyClick(h.box->field(), Qt::Key_Up, Qt::AltModifier);
  EXPECT_NEAR(h.value, 15.1 * mm, 1e-9) << "Alt steps a tenth";
  QTest::keyClick(h.box->field(), Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_NEAR(h.value, 25.1 * mm, 1e-9) << "Shift steps ten";

  NumberBoxConfig sizes;
  sizes.min_value = 6;
  sizes.max_value = 288;
  // This makes 300 raise the alert and restore 12, where a clamping box would give 288.
  sizes.reject_out_of_range = true;
  sizes.reject_alert_title = "Size";
  sizes.reject_alert_message = "Between 6 and 288.";
  Harness r(sizes, 12);
  std::vector<QString> alerts;
  QObject::connect(r.box.get(), &VXMNumberBox::rejected,
                   [&alerts](const QString& title, const QString& message) { alerts.push_back(title + "|" + message); });
  r.type("300");
  QTest::keyClick(r.box->field(), Qt::Key_Return);
  EXPECT_EQ(alerts, std::vector<QString>{"Size|Between 6 and 288."});
  EXPECT_EQ(r.box->field()->text(), "12");
  EXPECT_EQ(r.value, 12) << "the refused value is never written";
  // Holds with no commit at all or with a repeat of the old value; only a different number fails.
  for (double v : r.commits) EXPECT_EQ(v, 12);
}

TEST(VXMNumberBox, ItsAccessibilityValueIsItsTextWhileItHasAnIdentifier) {
  Harness h(number_box_percent(), 40);
  h.box->setAccessibility("vxm.opacity", "");
  EXPECT_EQ(h.box->objectName(), "vxm.opacity");
  EXPECT_EQ(h.box->accessibleName(), "vxm.opacity") << "the identifier stands in for a missing label";
  EXPECT_EQ(h.box->accessibleDescription(), "40");
  h.type("55");
  QTest::keyClick(h.box->field(), Qt::Key_Return);
  EXPECT_EQ(h.box->accessibleDescription(), "55");

  // Without an identifier the value stays empty.
  Harness plain(number_box_percent(), 40);
  plain.box->setAccessibility("", "Opacity");
  EXPECT_EQ(plain.box->accessibleName(), "Opacity");
  EXPECT_EQ(plain.box->accessibleDescription(), "");
}

}  // namespace
}  // namespace vxm::fields
