// Reading numeric field text (numbers and arithmetic) and lengths written in
// the display unit.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "app/fields/numeric_input.h"
#include "app/fields/length_text.h"

namespace vxm::fields {
namespace {

// The first test runs texts through evaluateArithmetic, the second runs lengths in points through
// formatPoints and formatPointsFine. An empty optional in a row means that the text must be
// refused, which keeps a refusal distinct from a result of zero. Failure messages carry the row's
// text or points, since one loop serves the whole table.
struct EvalCase {
  const char* text;
  std::optional<double> value;
};

// The numeric fields' reading rules: the shared evaluator of the dialogs.
TEST(Evaluate, NumbersAndExpressions) {
  // A comma is a decimal separator and never groups thousands, so 1,000 reads as 1. A trailing tab
  // is ignored, but a trailing newline is refused.
  const EvalCase cases[] = {
      {"12", 12},        {"1,5", 1.5},        {"1,000", 1},      {"  7\t", 7},     {"-5", -5},
      {"+5", 5},         {"5.", 5},           {".5", 0.5},       {"1e3", 1000},    {"2*3+1", 7},
      {"(2+3)*2", 10},   {"3 + 4", 7},        {"7/2", 3.5},      {"-(2+3)", -5},   {"1,5*2", 3},
      {"", std::nullopt}, {"   ", std::nullopt}, {"5+", std::nullopt}, {"10px", std::nullopt},
      {"abc", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"1/0", std::nullopt},
      {"2 3", std::nullopt}, {"()", std::nullopt}, {"(2+3", std::nullopt}, {"1e400", std::nullopt},
      // Names the evaluator knows never reach it.
      {"sin(1)", std::nullopt}, {"_pi", std::nullopt}, {"2^3", std::nullopt}, {"1\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = evaluateArithmetic(c.text);
    // Stops the test on a mismatch, so got is never dereferenced while empty below.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
    if (c.value) {
      EXPECT_DOUBLE_EQ(*got, *c.value) << '"' << c.text << '"';
    }
  }
}

TEST(FormatPoints, RoundsPerUnitAndDropsTrailingZeros) {
  struct Case {
    VXMSetupUnits unit;
    double points;
    const char* plain;
    const char* fine;
  };
  // Halves round away from zero: 12.5 gives 13 and -12.5 gives -13. One point is 1/72 inch, about
  // 0.01389, hence 0.01 plain and 0.014 fine.
  const Case cases[] = {
      {VXMSetupUnits::points, 12.4, "12", "12.4"},
      {VXMSetupUnits::points, 12.5, "13", "12.5"},
      {VXMSetupUnits::points, -12.5, "-13", "-12.5"},
      {VXMSetupUnits::points, 0.125, "0", "0.13"},
      {VXMSetupUnits::millimeters, 10 * 72 / 25.4, "10", "10"},
      {VXMSetupUnits::millimeters, 72, "25.4", "25.4"},
      {VXMSetupUnits::inches, 36, "0.5", "0.5"},
      {VXMSetupUnits::inches, 1, "0.01", "0.014"},
      {VXMSetupUnits::picas, 18, "1.5", "1.5"},
      {VXMSetupUnits::centimeters, 72, "2.54", "2.54"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatPoints(c.unit, c.points), c.plain) << c.points;
    EXPECT_EQ(formatPointsFine(c.unit, c.points), c.fine) << c.points;
  }
}

}  // namespace
}  // namespace vxm::fields
