// The readers of typed numeric input: lengths with unit suffixes (absolute
// and relative), plain numbers and arithmetic, and the C-locale number reader.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "app/fields/numeric_field_editing.h"
#include "app/fields/numeric_input.h"

namespace {

TEST(NumericInput, UnitLengths) {
  struct Case {
    const char* text;
    const char* unit;
    double current;
    std::optional<double> expected;
  } cases[] = {
      {"10mm", "pt", 0, 28.34645669291339},
      {"1in", "mm", 0, 25.4},
      {" 2,5 CM ", "mm", 0, 24.999999999999996},
      {"+1in", "pt", 100, 172},
      {"- 1 in", "pt", 100, 28},
      {"--5mm", "mm", 0, 5},
      {"100px", "mm", 0, 35.27777777777777},
      {"5MM", "MM", 0, 5},
      {"1,000mm", "mm", 0, 1},
      {"5", "pt", 0, std::nullopt},
      {"5mm", "pc", 3, std::nullopt},
      {"mm", "pt", 0, std::nullopt},
      {"+mm", "pt", 0, std::nullopt},
      {"5ft", "pt", 0, std::nullopt},
      {"1e400pt", "pt", 0, std::nullopt},
      {"nanpt", "pt", 0, std::nullopt},
      {"2*3mm", "pt", 0, std::nullopt},
      {"12pc", "pt", 0, std::nullopt},
      {"0x10pt", "pt", 0, 16},
      {"infpt", "pt", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.unit);
    const std::optional<double> v = parseUnitLength(c.text, c.unit, c.current);
    ASSERT_EQ(v.has_value(), c.expected.has_value());
    if (v) {
      EXPECT_NEAR(*v, *c.expected, 1e-12);
    }
  }
}

TEST(NumericInput, Arithmetic) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {"", std::nullopt},   {"-", std::nullopt},     {"3+", std::nullopt},  {"  7  ", 7},
      {"1,5*2", 3},         {"(40+2)*2", 84},        {"2*(3", std::nullopt}, {"1/0", std::nullopt},
      {"2*3mm", std::nullopt}, {"5ft", std::nullopt}, {"()", std::nullopt}, {"1..2", std::nullopt},
      {"4 5", std::nullopt}, {"-5", -5},             {"10.25*2", 20.5},     {"-(2+3)*-2", 10},
      {"120/3", 40},        {"inf", std::nullopt},       {"0x10", 16},          {"1e3", 1000},
      {"nan", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(evaluateArithmetic(c.text), c.expected);
    EXPECT_EQ(VXMNumericFieldEditing::evaluate(c.text), c.expected) << "the fields' name reads alike";
  }
  // Deep nesting is refused, not a crash.
  EXPECT_EQ(evaluateArithmetic(std::string(100000, '(') + "1" + std::string(100000, ')')), std::nullopt);
}

// The whole text must be one number; no leading white space; the C reader's
// other forms are read (their values may be infinite or not a number).
TEST(NumericInput, CLocaleReader) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {"12.5", 12.5},         {"-3", -3},          {"+.5", 0.5},          {"1e3", 1000},
      {"0x1p4", 16},          {"1e999", HUGE_VAL}, {"-inf", -HUGE_VAL},   {"", std::nullopt},
      {" 1", std::nullopt},   {"\t1", std::nullopt}, {"1 ", std::nullopt}, {"1,5", std::nullopt},
      {"12mm", std::nullopt}, {"-", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDoubleCLocale(c.text), c.expected);
  }
  EXPECT_TRUE(std::isnan(parseDoubleCLocale("nan").value_or(0)));
  // A NUL inside the text ends no number early.
  EXPECT_EQ(parseDoubleCLocale(std::string_view("1\0" "2", 3)), std::nullopt);
  for (const VXMLengthUnit& u : lengthUnitTable()) EXPECT_NE(u.suffix, "pc") << "picas are no suffix";
  EXPECT_EQ(lengthUnitTable().size(), 5u);
  EXPECT_EQ(lastCharacter(""), std::nullopt);
}

}  // namespace
