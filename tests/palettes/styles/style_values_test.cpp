// The style palettes' value helpers: number texts, chip colours, attribute
// readers, the lenient list readers, the IDML picker marks, new colour names
// and the numeric field commit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "palettes/styles/style_values.h"

namespace {

using namespace vxm::palettes;

// Whole values print without a decimal point, and negative zero loses its sign. Other values get
// six significant digits, so 100/3 gives 33.3333 and 1234567.5 gives 1.23457e+06. Very large whole
// values such as 1e30 use the exponent form too.
TEST(StyleValues, NumberTextsAreIntegersOrShortestGeneralForm) {
  struct Case {
    double v;
    const char* text;
  } const cases[] = {{7.0, "7"}, {-0.0, "0"}, {-3, "-3"}, {0.5, "0.5"}, {12.5, "12.5"}, {100.0 / 3, "33.3333"},
                     {0.00001, "1e-05"}, {1234567.5, "1.23457e+06"}, {1e30, "1e+30"}};
  for (const Case& c : cases) EXPECT_EQ(formatStyleNumber(c.v), c.text) << c.v;
  EXPECT_EQ(formatStyleNumber(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(formatOptionalStyleNumber(std::nullopt), "");
  EXPECT_EQ(formatOptionalStyleNumber(12.0), "12");
}

TEST(StyleValues, SwatchColourReadsExactlySixHexDigits) {
  // The expected green is written as 128 / 255.0 because hex 80 is 128 on a scale that ends at
  // 255.
  const VXMStyleRGB orange{1, 128 / 255.0, 0};
  EXPECT_EQ(styleSwatchColor("#FF8000"), orange);
  EXPECT_EQ(styleSwatchColor("ff8000"), orange);
  // One leading # is optional, a second is not; short forms and a trailing alpha pair are refused
  // rather than cut or expanded.
  for (const char* bad : {"#FFF", "##FF8000", "FF8000AA", "GG0000", "", "#"}) EXPECT_FALSE(styleSwatchColor(bad)) << bad;
}

// Numbers tolerate surrounding blanks but not a decimal comma, texts keep their blanks, and flags
// accept true and false in upper or lower case. A "0" is not a false flag but no flag, and an
// empty text counts as absent.
TEST(StyleValues, AttributeReaders) {
  const VXMStyleAttributes own{{"size", " 12.5\t"}, {"comma", "12,5"}, {"empty", ""},   {"on", "TRUE"},
                               {"off", "false"},    {"zero", "0"},      {"text", " a "}};
  EXPECT_EQ(attributeNumber("size", own), 12.5);
  EXPECT_EQ(attributeNumber("comma", own), std::nullopt);
  EXPECT_EQ(attributeNumber("missing", own), std::nullopt);
  EXPECT_EQ(attributeText("text", own), " a ");
  EXPECT_EQ(attributeText("empty", own), std::nullopt);
  EXPECT_EQ(attributeFlag("on", own), true);
  EXPECT_EQ(attributeFlag("off", own), false);
  EXPECT_EQ(attributeFlag("zero", own), std::nullopt);
  nlohmann::json o = nlohmann::json::object();
  // Empty and missing texts must leave no key behind, so of the three calls only the last adds
  // one.
  putNonEmptyText(std::string(""), "a", o);
  putNonEmptyText(std::nullopt, "b", o);
  putNonEmptyText(std::string("x"), "c", o);
  EXPECT_EQ(o, (nlohmann::json{{"c", "x"}}));
}

TEST(StyleValues, ListsReadLenientlyAsWholes) {
  struct Case {
    const char* text;
    size_t swatches;
  } const cases[] = {
      {"not json", 0},
      {R"({"id":"a"})", 0},
      {R"([{"id":"a"}, 3])", 0},
      {R"([{"id":"a"}, {"ref":"b"}, {"id":"", "ref":"c"}, {"name":"x"}, {"id":5, "ref":"d"}])", 3},
      {"[]", 0},
  };
  // Compare the third and fourth cases: the number 3 empties the list, while unusable objects are
  // dropped one by one, leaving three of five.
  for (const Case& c : cases) EXPECT_EQ(parseStyleSwatchesJSON(c.text).size(), c.swatches) << c.text;
  const auto s = parseStyleSwatchesJSON(R"([{"ref":"Color/R","hex":5}, {"id":"Color/G","name":"Green","hex":"#00FF00"}])");
  ASSERT_EQ(s.size(), 2u);
  // The ref stands in for a missing id, the id for a missing name, and a hex that is not text
  // becomes nullopt.
  EXPECT_EQ(s[0], (VXMCharStyleSwatch{"Color/R", "Color/R", std::nullopt}));
  EXPECT_EQ(s[1], (VXMCharStyleSwatch{"Color/G", "Green", "#00FF00"}));
  // The empty value and the repeated one are dropped, which leaves two of four and moves "de" to
  // index 1.
  const auto langs = parseStyleLanguagesJSON(R"([{"value":"$ID/English: USA"},{"value":""},{"value":"$ID/English: USA"},{"value":"de"}])");
  ASSERT_EQ(langs.size(), 2u);
  EXPECT_EQ(langs[1].value, "de");
  EXPECT_TRUE(parseStyleLanguagesJSON(R"({"value":"x"})").empty());
}

// A picker must be able to show a value its table lacks, or the control would misreport the style.
// Such a value is added at the end with a remark, taking the five items to six. Matching respects
// case, so "smallcaps" is outside the table, and an empty current value adds nothing because "(Not
// set)" already covers it.
TEST(StyleValues, PickerItemsMarkValuesOutsideTheTable) {
  auto opts = styleValuePickerOptions(styleCaseOptions(), std::string("AllCaps"));
  ASSERT_EQ(opts.size(), 5u);
  EXPECT_EQ(opts[0], (VXMStyleOption{"", "(Not set)"}));
  EXPECT_EQ(opts[3], (VXMStyleOption{"AllCaps", "All Caps"}));
  opts = styleValuePickerOptions(styleCaseOptions(), std::string("smallcaps"));
  ASSERT_EQ(opts.size(), 6u);
  EXPECT_EQ(opts.back(), (VXMStyleOption{"smallcaps", "smallcaps \u2014 not an IDML value"}));
  EXPECT_EQ(styleValuePickerOptions(styleStrokeAlignmentOptions(), std::string("")).size(), 3u);
  EXPECT_EQ(styleValueLabel(styleCaseOptions(), "smallcaps"), "smallcaps");
  // The prefix includes the dagger-like dollar sign: without it the text is returned unchanged.
  EXPECT_EQ(withoutIDPrefix("$ID/English"), "English");
  EXPECT_EQ(withoutIDPrefix("ID/English"), "ID/English");
}

TEST(StyleValues, NewColourNames) {
  // Four components give a CMYK name, each rounded to a whole number: 12.5 becomes 13 and 99.5
  // becomes 100. A list of another length, or none, falls back to the RGB values of the hex text.
  EXPECT_EQ(swatchColourName("#FF8000", std::vector<double>{12.5, 0, 99.5, 0}), "C=13 M=0 Y=100 K=0");
  EXPECT_EQ(swatchColourName("#FF8000", std::vector<double>{1, 2, 3}), "R=255 G=128 B=0");
  EXPECT_EQ(swatchColourName("#000000", std::nullopt), "R=0 G=0 B=0");
}

// Blank text clears the field, while unreadable text leaves the earlier value alone. A single
// comma works as a decimal point, so "1,5" gives 1.5, but "1,000.5" is refused. Infinity, nan and
// 1e400, which a double cannot hold, are refused as well. The no-break space is a literal of its
// own because the 7 would otherwise be read as part of the hex escape.
TEST(StyleValues, NumericFieldCommit) {
  struct Case {
    const char* text;
    std::optional<double> before, after;
  } const cases[] = {
      {" 1,5 ", 3.0, 1.5}, {"12.0", 3.0, 12.0}, {"", 3.0, std::nullopt}, {" \t", 3.0, std::nullopt},
      {"12pt", 3.0, 3.0},  {"1,000.5", 3.0, 3.0}, {"abc", std::nullopt, std::nullopt}, {"-1", std::nullopt, -1.0},
      {"inf", 3.0, 3.0},   {"nan", 3.0, 3.0},     {"1e400", 3.0, 3.0},  {"\xC2\xA0" "7", 3.0, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The commit edits its argument in place, so it works on a copy and leaves the case table
    // constant.
    std::optional<double> field = c.before;
    commitStyleNumberText(c.text, field);
    EXPECT_EQ(field, c.after);
  }
}

TEST(StyleValues, SwatchDisplayNames) {
  const std::vector<VXMCharStyleSwatch> sw{{"Color/R", "Red", "#FF0000"}};
  // The none reference has a fixed label and need not be in the list; an unknown reference shows
  // itself.
  EXPECT_EQ(swatchDisplayName(std::string("Swatch/None"), sw), "[None]");
  EXPECT_EQ(swatchDisplayName(std::string("Color/R"), sw), "Red");
  EXPECT_EQ(swatchDisplayName(std::string("Color/X"), sw), "Color/X");
  EXPECT_EQ(swatchDisplayName(std::string(""), sw), std::nullopt);
}

// Plain character order would put "font 10" before "font 2" and capitals before small letters.
// Here 2 comes before 10 by value, and "arial" leads in spite of its small a.
TEST(StyleValues, FontFamiliesSortIgnoringCaseWithDigitRunsByValue) {
  std::vector<std::string> names{"font 10", "Font 2", "arial", "Zapf", "Bodoni"};
  sortFontFamilyNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"arial", "Bodoni", "Font 2", "font 10", "Zapf"}));
}

// The order is unset, true, false and back to unset; the fourth step proves that the cycle starts
// again.
TEST(StyleValues, TriStateCycle) {
  std::optional<bool> v;
  const std::optional<bool> expected[] = {true, false, std::nullopt, true};
  for (const auto& e : expected) {
    stepTriState(v);
    EXPECT_EQ(v, e);
  }
}

}  // namespace
