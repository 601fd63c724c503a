// The Stroke palette's entry controls without widgets: the stepper field's
// steps, units, clamps, snapping and typed texts, its number texts and
// presets, and the dash texts both ways.
#include <gtest/gtest.h>

#include <cmath>

#include "palettes/objects/dash_pattern.h"
#include "palettes/objects/stepper_field_model.h"

namespace {

using vxm::palettes::VXMStepperFieldConfig;
using vxm::palettes::VXMStepperFieldModel;

// A field over a value, a display unit and the commits it reports.
struct StepperFieldRig {
  double value = 0;
  std::string units = "pt";
  std::vector<double> commits;
  // Declared last, because members are initialised in declaration order and the field's callbacks
  // use the three above. The callbacks hold `this`, so a rig must stay where it was built: a
  // copy's field would still read and write the first rig.
  VXMStepperFieldModel field;

  // The callbacks are, in order, read the value, write it, report a commit and give the display
  // unit. Writing and reporting are separate, so a test can tell a changed value from a reported
  // one.
  StepperFieldRig(VXMStepperFieldConfig config, double start, std::string unit = "pt")
      : value(start), units(std::move(unit)),
        field(std::move(config), {[this] { return value; }, [this](double v) { value = v; },
                                  [this](double v) { commits.push_back(v); }, [this] { return units; }}) {
    // Fills the text from the start value, so a test can read it before any focus or step.
    field.refreshText();
  }
};

// The limits are in points whatever unit the field displays. `whole` makes the field snap to whole
// units.
VXMStepperFieldConfig stepper_length(bool whole, double step = 1) {
  VXMStepperFieldConfig c;
  c.unit = "pt";
  c.step = step;
  c.minValue = 0;
  c.maxValue = 500;
  c.isLength = c.isFineLength = true;
  c.isWholeUnit = whole;
  return c;
}

}  // namespace

TEST(StepperField, ArrowStepsWithModifiersUnitsAndSnapping) {
  // Points in one millimetre, about 2.835.
  const double mm = 72 / 25.4;
  // Shift multiplies the step by ten and option divides it by ten, so both together cancel out.
  // The step counts in the display unit while the value stays in points: one millimetre up from 10
  // gives 12.835. Clamping comes after the step: 499.5 + 10 = 509.5 becomes 500.
  struct Case {
    const char* name;
    bool whole;
    std::string units;
    double start;
    int direction;
    bool shift, option;
    double want;
  } const cases[] = {
      {"up", false, "pt", 3, +1, false, false, 4},
      {"shift: ten steps", false, "pt", 3, +1, true, false, 13},
      {"option: a tenth", false, "pt", 3, +1, false, true, 3.1},
      {"shift and option: one step", false, "pt", 3, +1, true, true, 4},
      {"down", false, "pt", 3, -1, false, false, 2},
      {"whole units snap the tenth back", true, "pt", 3, +1, false, true, 3},
      {"millimetres: one step is a millimetre", false, "mm", 10, +1, false, false, 10 + mm},
      {"clamped at the bottom", false, "pt", 0.5, -1, false, false, 0},
      {"clamped at the top", false, "pt", 499.5, +1, true, false, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepperFieldRig rig(stepper_length(c.whole), c.start, c.units);
    rig.field.step(c.direction, c.shift, c.option);
    EXPECT_NEAR(rig.value, c.want, 1e-9);
    // A step is reported once even when nothing changes, as where 3.1 snaps back to 3.
    ASSERT_EQ(rig.commits.size(), 1u);
    EXPECT_NEAR(rig.commits[0], c.want, 1e-9);
  }
}

TEST(StepperField, TypedTextIsReadWithUnitsRelativeFormsAndFallsBackWhenUnreadable) {
  // Two millimetres in points, about 5.669.
  const double twoMm = 2 * 72 / 25.4;
  // A leading sign makes the entry relative, so "-2mm" on 10 gives 4.33 and not a negative length.
  // A bare number is in the display unit: 24 pt shows as 2 picas, and typing 1 sets 12 pt. "nan"
  // needs refusing by itself, because NaN compares false with both limits and a clamp may let it
  // through.
  struct Case {
    const char* name;
    std::string units;
    bool whole;
    double start;
    std::string typed;
    std::optional<double> want;  // none: refused, nothing reported
    std::string shown;
  } const cases[] = {
      {"plain number", "pt", false, 3, "7.5", 7.5, "7.5"},
      {"a comma is a point", "pt", false, 3, "7,25", 7.25, "7.25"},
      {"+2mm adds", "pt", false, 3, "+2mm", 3 + twoMm, "8.67"},
      {"-2mm subtracts", "pt", false, 10, "-2mm", 10 - twoMm, "4.33"},
      {"2mm sets", "pt", false, 3, "2mm", twoMm, "5.67"},
      {"whole units round 2.5 up", "pt", true, 1, "2.5", 3, "3"},
      {"picas refuse a point suffix", "pc", false, 24, "12pt", std::nullopt, "2"},
      {"picas read a number as picas", "pc", false, 24, "1", 12, "1"},
      {"above the range is clamped", "pt", false, 3, "900", 500, "500"},
      {"letters are refused", "pt", false, 3, "abc", std::nullopt, "3"},
      {"a percent sign is refused", "pt", false, 3, "50%", std::nullopt, "3"},
      {"not a number is refused", "pt", false, 3, "nan", std::nullopt, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepperFieldRig rig(stepper_length(c.whole), c.start, c.units);
    rig.field.focusIn();
    rig.field.setText(c.typed);
    rig.field.commitText();
    if (c.want) {
      ASSERT_EQ(rig.commits.size(), 1u);
      EXPECT_NEAR(rig.commits[0], *c.want, 1e-9);
    } else {
      EXPECT_TRUE(rig.commits.empty());
      // The value can be compared exactly since a refused entry never writes it. The text returns
      // to the old value in the display unit.
      EXPECT_EQ(rig.value, c.start);
    }
    EXPECT_EQ(rig.field.text(), c.shown);
  }
}

TEST(StepperField, ASessionReportsAValueOnceAndEscapeOrMixedReportNothing) {
  StepperFieldRig rig(stepper_length(false), 2);
  rig.field.focusIn();
  rig.field.setText("5");
  rig.field.commitText();
  rig.field.commitText();  // Return twice
  rig.field.focusOut();    // and leaving the field
  // The first commit settles the session, so the second Return and the focus loss add nothing.
  EXPECT_EQ(rig.commits, std::vector<double>{5});

  // A focus period that ends without a commit applies what the text holds.
  rig.field.focusIn();
  rig.field.focusOut();
  // The second 5 is reported although the text was not touched: reporting once holds within one
  // focus period, not across them.
  EXPECT_EQ(rig.commits, (std::vector<double>{5, 5}));

  // Escape after typing: the old text, nothing reported, also on the focus loss.
  rig.field.focusIn();
  rig.field.setText("9");
  // Reverting has to settle the session as well as restore the text. Otherwise the focus loss that
  // follows would report the value, as it did just above.
  rig.field.revert();
  rig.field.focusOut();
  EXPECT_EQ(rig.field.text(), "5");
  EXPECT_EQ(rig.commits.size(), 2u);

  // Mixed: the mixed text, and leaving it untouched reports nothing.
  VXMStepperFieldConfig mixed = stepper_length(false);
  mixed.isMixed = true;
  // The value 2 lies behind the mixed text. Reporting it on focus loss would give every selected
  // object the same value.
  StepperFieldRig m(mixed, 2);
  EXPECT_EQ(m.field.text(), "\u2014");
  m.field.focusIn();
  m.field.focusOut();
  EXPECT_TRUE(m.commits.empty());
  EXPECT_EQ(m.field.text(), "\u2014");

  // While typing, a new value does not overwrite the text.
  rig.field.focusIn();
  rig.field.setText("12");
  // Stands for a change from outside during an open focus period; a refresh here would wipe out
  // the user's half-typed 12.
  rig.value = 40;
  rig.field.valueChanged();
  EXPECT_EQ(rig.field.text(), "12");
}

TEST(StepperField, NumberTextsPresetsAndTheirTitles) {
  // At most two decimals, rounded, with trailing zeros dropped: 12.346 gives 12.35 and 2.001 gives
  // 2. Negative zero loses its sign.
  struct Plain {
    double v;
    const char* want;
  } const plains[] = {{3, "3"}, {0.5, "0.5"}, {1.25, "1.25"}, {2.001, "2"}, {-0.0, "0"}, {12.346, "12.35"},
                      {-1.5, "-1.5"}, {100, "100"}};
  for (const Plain& p : plains) EXPECT_EQ(vxm::palettes::plainNumberText(p.v), p.want) << p.v;

  // Whole units: negative zero shows 0.
  StepperFieldRig zero(stepper_length(true), -0.0);
  EXPECT_EQ(zero.field.text(), "0");

  EXPECT_TRUE(vxm::palettes::displayUnitIsPoints("pt"));
  EXPECT_TRUE(vxm::palettes::displayUnitIsPoints("px"));
  EXPECT_FALSE(vxm::palettes::displayUnitIsPoints("mm"));
  // Presets are in points for every display unit, so the last millimetre one, 8 mm, is held as
  // about 22.68. The converted values are compared with a tolerance, the plain point list exactly.
  const std::vector<double> pt = vxm::palettes::strokeWeightPresets("pt");
  EXPECT_EQ(pt, (std::vector<double>{1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20}));
  const std::vector<double> pc = vxm::palettes::strokeWeightPresets("pc");
  ASSERT_EQ(pc.size(), 14u);
  EXPECT_NEAR(pc.front(), 0.25, 1e-12) << "quarter of a point, in points";
  const std::vector<double> mm = vxm::palettes::strokeWeightPresets("mm");
  ASSERT_EQ(mm.size(), 12u);
  EXPECT_NEAR(mm.back(), 8 * 72 / 25.4, 1e-9);
  EXPECT_EQ(vxm::palettes::strokeWeightStep("pt"), 1);
  EXPECT_EQ(vxm::palettes::strokeWeightStep("mm"), 0.1);
  EXPECT_EQ(vxm::palettes::strokeWeightStep("in"), 0.01);

  VXMStepperFieldConfig c = stepper_length(true);
  c.presets = {1, 2};
  StepperFieldRig rig(c, 1);
  EXPECT_EQ(rig.field.presetTitles(), (std::vector<std::string>{"1 pt", "2 pt"}));
  // The argument is an index into the presets, not a weight: index 1 picks the 2.
  rig.field.applyPreset(1);
  EXPECT_EQ(rig.commits, std::vector<double>{2});
  // Without the length flags the field has no unit label, although the rig still supplies "pt".
  // Shift takes ten steps of 10, from 100 to 200.
  VXMStepperFieldConfig plain;
  plain.step = 10;
  plain.minValue = 10;
  plain.maxValue = 1000;
  StepperFieldRig scale(plain, 100);
  EXPECT_TRUE(scale.field.presetTitles().empty());
  EXPECT_EQ(scale.field.unitLabel(), "");
  scale.field.step(+1, true, false);
  EXPECT_EQ(scale.commits, std::vector<double>{200});
}

TEST(DashPattern, SelectionTextsNormalise) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  } const cases[] = {
      {"5 2", "5,2"},          {"5, 2", "5,2"},       {"5,2", "5,2"},   {"2.50, 1", "2.5,1"},
      {"None", ""},            {"none", ""},          {"\u2014", ""},   {"0,0", ""},
      {"", ""},                {"   ", ""},          {"-\u00B7-", "5,2,2,2"},
      {"\u00B7\u00B7\u00B7", std::nullopt},           {"0,3", "0,3"},   {"5,x", std::nullopt},
      {"5,inf", std::nullopt}, {",,", std::nullopt},  {"...", "2,2"},   {"- -", "5,5"},
      {"-\u00B7\u00B7-", "5,2,2,2,2,2"},               {" 4 ,, 2 ", "4,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vxm::palettes::normalizedDashPattern(c.text), c.want);
  }
}

TEST(DashPattern, CellsMakeAPatternAndAPatternFillsCells) {
  using Cells = vxm::palettes::VXMDashCells;
  // Blank, unreadable, zero, negative and infinite cells are left out and the rest close up.
  // Within a cell the comma is a decimal comma, so " 2,5" is 2.5, whereas in a pattern text it
  // separates two numbers.
  struct Case {
    Cells cells;
    const char* want;
  } const cases[] = {
      {{"5", "", " 2,5", "abc", "0", "-1"}, "5,2.5"},
      {{"", "", "", "", "", ""}, ""},
      {{"8", "4", "", "", "", ""}, "8,4"},
      {{"inf", "3", "", "", "", ""}, "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(vxm::palettes::dashPatternText(c.cells), c.want);

  // There are six cells, so the 7 and 8 are dropped; a shorter pattern leaves the remaining cells
  // empty.
  EXPECT_EQ(vxm::palettes::dashCellsOfPattern("1,2,3,4,5,6,7,8"), (Cells{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(vxm::palettes::dashCellsOfPattern("5,2"), (Cells{"5", "2", "", "", "", ""}));
  EXPECT_EQ(vxm::palettes::dashCellsOfPattern(""), Cells{});
}
