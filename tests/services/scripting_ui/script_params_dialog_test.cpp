// The Script Parameters dialog on its real widgets offscreen: the count line,
// the field area that stops at 260 points and scrolls, Return and Escape, the
// stepper (bounds, unreadable text, integers), the choice and checkbox
// fields, the range hints; without a document window the run takes the
// defaults at once and no dialog shows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest/QTest>
#include <cmath>
#include <limits>

#include "app/dialogs/floating_dialog.h"
#include "services/scripting/ui/script_params_dialog.h"
#include "tests/services/scripting_ui/scripting_ui_test_util.h"

namespace {

using vxm::scripting::paramRangeHint;
using vxm::scripting::paramsCountLine;
using vxm::scripting::paramStepped;
using vxm::scripting::VXMScriptParamsDialog;

// Every parameter built here has the key "k" and the label "Label", so the tests tell fields apart
// by position, as in vxm.scriptparams.field.0 and .1. A bound left out stays an empty optional,
// which differs from a bound of 0.
VXMScriptParam paramsTestParam(VXMScriptParamKind kind, std::string def, std::optional<double> lo = {},
                               std::optional<double> hi = {}, std::vector<std::string> options = {}) {
  VXMScriptParam p;
  p.key = "k";
  p.label = "Label";
  p.kind = kind;
  p.defaultValue = std::move(def);
  p.minValue = lo;
  p.maxValue = hi;
  p.options = std::move(options);
  return p;
}

TEST(ScriptParamsDialog, CountLineAndTwentyFieldsScrollAt260) {
  ctltest::app();
  EXPECT_EQ(paramsCountLine(1), "This script asks for 1 parameter.");
  EXPECT_EQ(paramsCountLine(3), "This script asks for 3 parameters.");
  // Twenty identical string fields need more height than the 260 points the area may take, so the
  // rest has to be reached through the scroll bar.
  std::vector<VXMScriptParam> many(20, paramsTestParam(VXMScriptParamKind::string, "x"));
  VXMScriptParamsDialog dialog("Twenty", many);
  dialog.show();
  // The heights and the scroll range are read only after the dialog is shown and its events are
  // processed, since the layout is not settled before that.
  QApplication::processEvents();
  EXPECT_EQ(dialog.findChild<QLabel*>("vxm.scriptparams.count")->text(), "This script asks for 20 parameters.");
  EXPECT_EQ(dialog.fieldArea()->height(), 260);
  EXPECT_GT(dialog.fieldArea()->verticalScrollBar()->maximum(), 0) << "the fields scroll";
  EXPECT_EQ(dialog.width(), 380);

  // With one field the area shrinks to its content. Both checks are needed: a low height alone
  // could also mean that the field was cut off and scrolls.
  VXMScriptParamsDialog one("One", {paramsTestParam(VXMScriptParamKind::string, "x")});
  one.show();
  QApplication::processEvents();
  EXPECT_LT(one.fieldArea()->height(), 100) << "a short column is not padded to 260";
  EXPECT_EQ(one.fieldArea()->verticalScrollBar()->maximum(), 0);
}

TEST(ScriptParamsDialog, ReturnRunsTheTypedValuesAndEscapeCancels) {
  ctltest::app();
  VXMScriptParamsDialog dialog("Grid", {paramsTestParam(VXMScriptParamKind::integer, "4", 1, 20),
                                        paramsTestParam(VXMScriptParamKind::string, "hi")});
  // Each run is appended rather than overwriting the last, so the size check at the end also shows
  // that Escape did not run the script a second time.
  std::vector<std::vector<std::string>> runs;
  int cancels = 0;
  dialog.onRun = [&](std::vector<std::string> v) { runs.push_back(v); };
  dialog.onCancel = [&] { ++cancels; };
  dialog.show();
  auto* field = dialog.findChild<QLineEdit*>("vxm.scriptparams.field.0");
  field->setFocus();
  // Selecting first makes the typed digits replace the default 4 instead of being added to it.
  field->selectAll();
  // 25 lies above the maximum of 20 and still reaches onRun unchanged. The range limits the
  // stepper, not typed text.
  QTest::keyClicks(field, "25");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"25", "hi"})) << "typing is not checked here";
  // Neither callback closes the dialog, so the same field can still take Escape after Return.
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(runs.size(), 1u);
}

// paramStepped is tested without a dialog: it reads the text, adds the delta, holds the result
// within the range and returns text again. For example "20" plus 1 with a maximum of 20 stays
// "20", and "abc" with the default "2.5" counts as 2.5 and gives "3.5".
TEST(ScriptParamsDialog, StepperCases) {
  using K = VXMScriptParamKind;
  const double inf = std::numeric_limits<double>::infinity();
  // A row holds the parameter, the text in its field, the step and the text expected after it. The
  // integer row with "2.5" gives 4 whether the rounding comes before the step (3 + 1) or after it
  // (3.5 to 4), so it does not fix that order. The last row also requires plain digits, not an
  // exponent, for 1000000.
  struct Case {
    VXMScriptParam param;
    std::string value;
    int delta;
    std::string after;
  } cases[] = {
      {paramsTestParam(K::integer, "4", 1, 20), "20", 1, "20"},      // at the maximum
      {paramsTestParam(K::integer, "4", 1, 20), "1", -1, "1"},       // at the minimum
      {paramsTestParam(K::number, "2.5"), "abc", 1, "3.5"},          // unreadable: the default's number
      {paramsTestParam(K::number, "zz"), "abc", 1, "1"},             // neither: 0
      {paramsTestParam(K::number, "0"), " \t1.25 ", 1, "2.25"},      // blanks around
      {paramsTestParam(K::integer, "0"), "2.5", 1, "4"},             // rounded, halves away from zero
      {paramsTestParam(K::number, "0", {}, 5), "4", 1, "5"},          // only a maximum
      {paramsTestParam(K::number, "0", 10, 10), "10", 1, "10"},       // an empty range
      {paramsTestParam(K::number, "0", -inf, std::nan("")), "7", 1, "8"},  // unsound bounds count as absent
      {paramsTestParam(K::integer, "0", {}, 1e300), "999999", 1, "1000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(paramStepped(c.param, c.value, c.delta), c.after) << c.value << " " << c.delta;
}

TEST(ScriptParamsDialog, RangeHints) {
  using K = VXMScriptParamKind;
  // Two bounds are joined by an en dash with a space on each side, and whole numbers show no
  // decimals.
  EXPECT_EQ(paramRangeHint(paramsTestParam(K::number, "0", 1, 20)), "1 \u2013 20");
  EXPECT_EQ(paramRangeHint(paramsTestParam(K::number, "0", {}, 2.5)), "max 2.5");
  EXPECT_EQ(paramRangeHint(paramsTestParam(K::number, "0", 0.5)), "min 0.5");
  EXPECT_EQ(paramRangeHint(paramsTestParam(K::number, "0")), std::nullopt);
  // 1e30 is far above the 64-bit limit of about 9.2e18, so the maximum is dropped and the hint
  // reads as if only the minimum were given.
  EXPECT_EQ(paramRangeHint(paramsTestParam(K::number, "0", 1, 1e30)), "min 1") << "a bound beyond 64 bits";
}

TEST(ScriptParamsDialog, FieldsOfEachKindWriteTheirTexts) {
  ctltest::app();
  using K = VXMScriptParamKind;
  // Widget names carry the parameter's position: 0 is the integer, 1 the choice, 2 the checkbox
  // and 3 the number. values() uses the same order.
  VXMScriptParamsDialog dialog("Kinds", {paramsTestParam(K::integer, "20", 1, 20),
                                         paramsTestParam(K::choice, "RECT", {}, {}, {"circle", "rect"}),
                                         paramsTestParam(K::boolean, "yes"), paramsTestParam(K::number, "1", {}, 9)});
  dialog.show();
  QApplication::processEvents();
  // The field starts at its maximum, so stepping up leaves 20 and only the step down changes it to
  // 19.
  QTest::mouseClick(dialog.findChild<QToolButton*>("vxm.scriptparams.stepup.0"), Qt::LeftButton);
  EXPECT_EQ(dialog.values()[0], "20");
  QTest::mouseClick(dialog.findChild<QToolButton*>("vxm.scriptparams.stepdown.0"), Qt::LeftButton);
  EXPECT_EQ(dialog.values()[0], "19");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("vxm.scriptparams.field.0")->text(), "19");
  EXPECT_EQ(dialog.findChild<QLabel*>("vxm.scriptparams.hint.0")->text(), QString::fromUtf8("1 \u2013 20"));
  EXPECT_EQ(dialog.findChild<QLabel*>("vxm.scriptparams.hint.3")->text(), "max 9");

  auto* choice = dialog.findChild<QComboBox*>("vxm.scriptparams.field.1");
  EXPECT_EQ(choice->currentText(), "rect") << "the option equal but for letter case";
  // The list shows "rect", but values() still returns the default's own spelling, so an untouched
  // choice reaches the script as "RECT".
  EXPECT_EQ(dialog.values()[1], "RECT") << "kept as typed until the user chooses";

  auto* box = dialog.findChild<QCheckBox*>("vxm.scriptparams.field.2");
  EXPECT_TRUE(box->isChecked()) << "yes starts ticked";
  // A click replaces the default text "yes" with "false" or "true". After two clicks the box is
  // ticked again, but the value is "true" and no longer "yes".
  box->click();
  EXPECT_EQ(dialog.values()[2], "false");
  box->click();
  EXPECT_EQ(dialog.values()[2], "true");
}

TEST(ScriptParamsDialog, WithoutADocumentWindowTheDefaultsRunAtOnce) {
  scriptui::Folder folder;
  VXMScriptsVM vm(std::nullopt, folder.scripts());
  // The real window presenter is used, so the test covers its own path for a run that has no
  // document window.
  vm.paramsPresenter = std::make_shared<vxm::scripting::VXMScriptParamsWindowPresenter>();
  // The dialogs are counted before and after rather than compared with zero, so one left open
  // elsewhere in the process does not matter.
  const size_t before = VXMFloatingDialog::openDialogs().size();
  std::vector<std::string> ran;
  // The null document leaves the presenter no window to attach to. No event loop runs before the
  // check below, so the callback must be called before presentParamsDialog returns.
  vm.presentParamsDialog("T", {paramsTestParam(VXMScriptParamKind::integer, "4"),
                               paramsTestParam(VXMScriptParamKind::string, "a")},
                         nullptr, [&](std::vector<std::string> v) { ran = v; });
  EXPECT_EQ(ran, (std::vector<std::string>{"4", "a"}));
  EXPECT_EQ(VXMFloatingDialog::openDialogs().size(), before) << "no dialog";
}

}  // namespace
