// The number box's commit, revert, steps, units and range, driven through its
// model as the widget drives it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/fields/number_box_model.h"

namespace vxm::fields {
namespace {

// A box bound to `value`, recording commits, beeps and alerts.
struct Box {
  // The value as the owner keeps it. For a length box it is in points, whatever unit is shown.
  double value = 0;
  std::string unit_name = "pt";
  std::vector<double> commits;
  int beeps = 0;
  std::vector<std::string> alerts;
  // Stands for an owner that handles steps itself. Left empty, the hook answers false and the
  // model does the step.
  std::function<bool(double)> relative;
  // Has to stay the last member: the hooks it is built with read `value` and `unit_name`, and
  // members are set up in the order they are declared. The hooks also keep a pointer to this Box,
  // so a Box must not be copied or moved.
  NumberBoxModel model;

  Box(NumberBoxConfig config, double start, std::string units = "pt")
      : value(start), unit_name(std::move(units)), model(std::move(config), hooks()) {}

  NumberBoxModel::Hooks hooks() {
    NumberBoxModel::Hooks h;
    h.get = [this] { return value; };
    // Setting the value and reporting a commit are recorded apart, so a test can see a commit that
    // leaves the value as it was.
    h.set = [this](double v) { value = v; };
    h.on_commit = [this](double v) { commits.push_back(v); };
    h.on_relative_step = [this](double d) { return relative ? relative(d) : false; };
    h.beep = [this] { ++beeps; };
    h.alert = [this](const std::string& title, const std::string& message) { alerts.push_back(title + "|" + message); };
    h.display_unit = [this] { return unit_name; };
    return h;
  }

  // Focus, type, press Return; the widget then drops the focus.
  void typeAndReturn(const std::string& text) {
    model.focusIn();
    model.setText(text);
    model.submit();
    // This loss of focus is a second chance to commit. After a good entry it finds the same value
    // committed already and adds nothing.
    model.focusOut();
  }
};

NumberBoxConfig percent() {
  NumberBoxConfig c;
  c.unit = "%";
  c.min_value = 0;
  c.max_value = 100;
  return c;
}

// The range is in points even when the box shows another unit.
NumberBoxConfig length(bool fine = false) {
  NumberBoxConfig c;
  c.is_length = true;
  c.is_fine_length = fine;
  c.min_value = -1000;
  c.max_value = 1000;
  return c;
}

TEST(NumberBox, ReturnClampsAndCommitsOnceThenBadTextReverts) {
  Box box(percent(), 40);
  EXPECT_EQ(box.model.text(), "40");
  box.typeAndReturn("150");
  // 150 is brought down to 100 before it is committed, and the loss of focus does not commit it
  // again.
  EXPECT_EQ(box.commits, std::vector<double>{100});
  EXPECT_EQ(box.model.text(), "100");

  // Bad text: Return commits nothing and shows the bound value again; the loss
  // of focus that follows commits that shown text, so the value stays 100.
  box.model.focusIn();
  box.model.setText("abc");
  box.model.submit();
  EXPECT_EQ(box.model.text(), "100");
  EXPECT_EQ(box.commits, std::vector<double>{100});
  box.model.focusOut();
  EXPECT_EQ(box.value, 100);
  // The second 100 belongs to a new focus period, where the memory of the last commit starts
  // afresh.
  EXPECT_EQ(box.commits, (std::vector<double>{100, 100}));
  // A box that clamps does so without a sound; the beep belongs to boxes that reject.
  EXPECT_EQ(box.beeps, 0);
}

TEST(NumberBox, SameValueInOneFocusPeriodCommitsOnceUnlessMixed) {
  Box plain(percent(), 10);
  plain.model.focusIn();
  plain.model.setText("20");
  plain.model.submit();
  plain.model.setText("20");
  plain.model.submit();
  plain.model.focusOut();
  // Two Returns and a loss of focus offer 20 three times, and one commit comes of it.
  EXPECT_EQ(plain.commits, std::vector<double>{20});

  auto mixed_config = percent();
  // A mixed box stands for several differing values and shows a dash, so a repeated 20 is
  // committed again.
  mixed_config.is_mixed = true;
  Box mixed(mixed_config, 10);
  EXPECT_EQ(mixed.model.text(), "\u2014");
  mixed.model.focusIn();
  mixed.model.setText("20");
  mixed.model.submit();
  mixed.model.setText("20");
  mixed.model.submit();
  EXPECT_EQ(mixed.commits, (std::vector<double>{20, 20}));
}

TEST(NumberBox, EscapeRevertsAndTheFollowingFocusLossCommitsNothing) {
  Box box(percent(), 30);
  box.model.focusIn();
  box.model.setText("77");
  box.model.escape();
  box.model.focusOut();
  EXPECT_EQ(box.model.text(), "30");
  EXPECT_TRUE(box.commits.empty());
  // The next focus period commits again on loss of focus.
  box.model.focusIn();
  box.model.setText("31");
  box.model.focusOut();
  EXPECT_EQ(box.commits, std::vector<double>{31});
}

TEST(NumberBox, RejectingBoxBeepsAlertsAndKeepsTheValue) {
  NumberBoxConfig c;
  c.min_value = 6;
  c.max_value = 288;
  // With this set, a value outside 6 to 288 is refused and not clamped.
  c.reject_out_of_range = true;
  c.reject_alert_title = "Size";
  c.reject_alert_message = "Between 6 and 288.";
  Box box(c, 12);
  box.model.focusIn();
  box.model.setText("300");
  box.model.submit();
  EXPECT_EQ(box.beeps, 1);
  EXPECT_EQ(box.alerts, std::vector<std::string>{"Size|Between 6 and 288."});
  EXPECT_EQ(box.model.text(), "12");
  EXPECT_TRUE(box.commits.empty());
  box.model.focusOut();  // commits the shown text: the value stays 12
  EXPECT_EQ(box.value, 12);
  EXPECT_EQ(box.beeps, 1);

  // The text is 5e-10 above the maximum. So small an excess is not rejected but brought to exactly
  // 288.
  box.typeAndReturn("288.0000000005");
  EXPECT_EQ(box.value, 288);
  EXPECT_EQ(box.commits.back(), 288);

  // The first box was given its own copy of the settings, so this change affects the next box
  // alone. Without a message the rejection is a beep and no alert.
  c.reject_alert_message.clear();
  Box quiet(c, 12);
  quiet.typeAndReturn("1");
  EXPECT_EQ(quiet.beeps, 1);
  EXPECT_TRUE(quiet.alerts.empty());
}

TEST(NumberBox, LengthBoxInMillimetres) {
  // Points in a millimetre, about 2.835: the box starts at some 28.35 points and shows 10.
  const double mm = 72 / 25.4;
  Box box(length(), 10 * mm, "mm");
  EXPECT_EQ(box.model.text(), "10");
  EXPECT_EQ(box.model.unitSuffix(), "mm");

  // A unit typed with the number wins over the one shown: 1 in is 72 points, shown as 25.4 mm.
  box.typeAndReturn("1in");
  ASSERT_EQ(box.commits.size(), 1u);
  EXPECT_NEAR(box.commits[0], 72, 1e-9);
  EXPECT_EQ(box.model.text(), "25.4");

  // A sign together with a unit means a change to the current value: 25.4 mm becomes 30.4 mm, and
  // "-5mm" takes it back to 25.4.
  box.typeAndReturn("+5mm");
  EXPECT_NEAR(box.value, 72 + 5 * mm, 1e-9);
  box.typeAndReturn("-5mm");
  EXPECT_NEAR(box.value, 72, 1e-9);
  // A minus without a unit is part of the number, so this sets -5 mm, about -14.17 points.
  box.typeAndReturn("-5");
  EXPECT_NEAR(box.value, -5 * mm, 1e-9);
  // Picas are not read here: the text counts as bad and the box shows -5 again.
  box.typeAndReturn("12pc");
  EXPECT_NEAR(box.value, -5 * mm, 1e-9);
  EXPECT_EQ(box.model.text(), "-5");
}

TEST(NumberBox, PicaBoxReadsNumbersAsPicasAndNoUnits) {
  // A pica is 12 points, so 24 shows as 2, and a typed 3 becomes 36.
  Box box(length(), 24, "pc");
  EXPECT_EQ(box.model.unitSuffix(), "pc");
  EXPECT_EQ(box.model.text(), "2");
  box.typeAndReturn("3");
  EXPECT_DOUBLE_EQ(box.value, 36);
  // The inch entry that the millimetre box accepts is bad text in this one, and the value stays
  // 36.
  box.typeAndReturn("1in");
  EXPECT_DOUBLE_EQ(box.value, 36);
}

TEST(NumberBox, StepsWithShiftAndAlt) {
  struct Case {
    bool shift, alt;
    double delta;
  };
  // The fine length step is 0.25. Shift multiplies it by ten, Alt divides it by ten, and the two
  // together cancel out.
  const Case cases[] = {{false, false, 0.25}, {true, false, 2.5}, {false, true, 0.025}, {true, true, 0.25}};
  for (const auto& c : cases) {
    Box box(length(true), 10, "pt");
    box.model.focusIn();
    box.model.step(+1, c.shift, c.alt);
    EXPECT_NEAR(box.value, 10 + c.delta, 1e-12) << c.shift << c.alt;
    EXPECT_EQ(box.commits.size(), 1u);
  }
  Box plain(percent(), 50);
  // A plain box steps by 1, or by 10 with Shift, and does so without having the focus.
  plain.model.step(-1, true, false);
  EXPECT_EQ(plain.value, 40);
  plain.model.step(+1, false, false);
  EXPECT_EQ(plain.model.text(), "41");
  Box top(percent(), 99);
  // 99 + 10 is 109, which is clamped to 100 like a typed value, and no beep is given.
  top.model.step(+1, true, false);
  EXPECT_EQ(top.value, 100);
  EXPECT_EQ(top.beeps, 0);
}

TEST(NumberBox, UpArrowStepsFromTheTypedExpression) {
  NumberBoxConfig c = percent();
  Box box(c, 1);
  box.model.focusIn();
  box.model.setText("2*3");
  // The text is worked out first: 2*3 gives 6, and the step makes 7. Starting from the bound value
  // of 1 would have given 2.
  box.model.step(+1, false, false);
  EXPECT_EQ(box.commits, std::vector<double>{7});
  EXPECT_EQ(box.model.text(), "7");
  // Return after the step finds the same value committed already.
  box.model.submit();
  box.model.focusOut();
  EXPECT_EQ(box.commits.size(), 1u);
}

TEST(NumberBox, OwnerHandledStepTouchesNothing) {
  Box box(percent(), 5);
  double asked = 0;
  box.relative = [&](double d) {
    asked = d;
    return true;
  };
  // The owner is asked with the finished amount, 1 times ten for Shift, and its `true` stops the
  // model before it sets, commits or redraws anything.
  box.model.step(+1, true, false);
  EXPECT_EQ(asked, 10);
  EXPECT_EQ(box.value, 5);
  EXPECT_EQ(box.model.text(), "5");
  EXPECT_TRUE(box.commits.empty());
}

TEST(NumberBox, DisplayTextOfPlainBoxes) {
  NumberBoxConfig whole = percent();
  // Whole numbers are not the same in each unit: with "mm" 12.4 shows as 12, while "pt" keeps one
  // decimal, so 12.4 stays and 12.46 rounds to 12.5.
  whole.fractional = false;
  Box mm(whole, 12.4, "mm");
  EXPECT_EQ(mm.model.text(), "12");
  Box pt(whole, 12.4, "pt");
  EXPECT_EQ(pt.model.text(), "12.4");
  EXPECT_EQ(pt.model.displayText(12), "12");
  EXPECT_EQ(pt.model.displayText(12.46), "12.5");
}

TEST(NumberBox, FocusedFieldIgnoresModelChanges) {
  Box box(length(), 72, "pt");
  box.model.focusIn();
  box.model.setText("50");
  // The owner changes both the value and the unit while the user is typing; neither may overwrite
  // the typed 50.
  box.value = 10;
  box.model.boundValueChanged();
  box.unit_name = "in";
  box.model.displayUnitChanged();
  EXPECT_EQ(box.model.text(), "50");
  // Escape goes back to the value and unit as they are now, not as they were when the focus came:
  // 10 points are 10/72 in, shown as 0.14.
  box.model.escape();
  box.model.focusOut();
  EXPECT_EQ(box.model.text(), "0.14");
  // Without the focus a change shows at once: 72 points are 1 in.
  box.value = 72;
  box.model.boundValueChanged();
  EXPECT_EQ(box.model.text(), "1");
  box.model.setMixed(true);
  EXPECT_EQ(box.model.text(), "\u2014");
}

}  // namespace
}  // namespace vxm::fields
