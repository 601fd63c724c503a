// Display units: names, the two length formats (with a "." in any locale),
// and the reference-point grid.
#include "app/window/setup_units.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cmath>
#include <limits>

namespace {

using U = VXMSetupUnits;

// Checks the unit-name lookups, the two length formats, the locale-following formatters and the
// reference-point grid. One table of lengths feeds checkRows, which runs under the C locale and
// again under a German one, so both runs must give the same text. The locale and the QLocale
// default belong to the whole process, so a test that changes them sets them again before it ends.
TEST(SetupUnits, Names) {
  EXPECT_EQ(vxmSetupUnitsFromShort("MM"), U::points);
  EXPECT_EQ(vxmSetupUnitsFromShort(""), U::points);
  EXPECT_EQ(vxmSetupUnitsFromShort("cm"), U::centimeters);
  for (U u : kVXMSetupUnitsAll) {
    EXPECT_EQ(vxmSetupUnitsFromRaw(vxmSetupUnitsRawValue(u)), u);
    EXPECT_EQ(vxmSetupUnitsFromShort(vxmUnitShortName(u)), u);
  }
  EXPECT_FALSE(vxmSetupUnitsFromRaw("points"));
  EXPECT_EQ(vxmSetupUnitsRawValue(U::millimeters), "Millimeters");
}

struct Row {
  U unit;
  double points;
  const char* plain;
  const char* precise;
};

// 100 points are 100 / 72 * 25.4 = 35.277… mm, hence "35.3" and "35.28". Trailing zeros are
// dropped (842 points are 297.04 mm, plain "297"), halves round away from zero (-0.5 gives "-1"),
// non-finite lengths read "0" and a huge one stops at a ceiling.
const Row kRows[] = {
    {U::millimeters, 100, "35.3", "35.28"},
    {U::centimeters, 100, "3.53", "3.528"},
    {U::inches, 36, "0.5", "0.5"},
    {U::inches, 72, "1", "1"},
    {U::points, 12.5, "13", "12.5"},
    {U::points, 0.4, "0", "0.4"},
    {U::points, -0.5, "-1", "-0.5"},
    {U::millimeters, 595, "209.9", "209.9"},
    {U::millimeters, 842, "297", "297.04"},
    {U::picas, 10, "0.83", "0.83"},
    {U::points, std::numeric_limits<double>::quiet_NaN(), "0", "0"},
    {U::points, std::numeric_limits<double>::infinity(), "0", "0"},
    {U::points, 1e300, "9200000000000000000", "9200000000000000000"},
};

void checkRows(const char* locale) {
  for (const Row& r : kRows) {
    EXPECT_EQ(vxmFormatPoints(r.unit, r.points), r.plain) << r.points << " " << locale;
    EXPECT_EQ(vxmFormatPointsPrecise(r.unit, r.points), r.precise) << r.points << " " << locale;
  }
}

TEST(SetupUnits, FormatsLengths) { checkRows("C"); }

TEST(SetupUnits, FormatsWithAPointUnderAGermanLocale) {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  checkRows("de_DE");
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(decimalFormatter2(1234.5), "1.234,5");
  EXPECT_EQ(decimalFormatter2(2.346), "2,35");
  EXPECT_EQ(decimalFormatter0(209.9), "210");
  QLocale::setDefault(before);
  std::setlocale(LC_ALL, "C");
}

TEST(SetupUnits, DecimalFormattersFollowTheLocale) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(decimalFormatter2(1234.5), "1,234.5");
  EXPECT_EQ(decimalFormatter2(3), "3");
  EXPECT_EQ(decimalFormatter0(0.4), "0");
  QLocale::setDefault(QLocale::c());
}

TEST(SetupUnits, ReferenceAnchorGrid) {
  // Indexes count along the rows, three to a row: 5 is row 1, column 2, so (1, 0.5). Those outside
  // 0 to 8 go to the nearest end.
  const std::pair<long long, std::pair<double, double>> cases[] = {
      {0, {0, 0}}, {4, {0.5, 0.5}}, {5, {1, 0.5}}, {8, {1, 1}}, {-3, {0, 0}}, {12, {1, 1}}, {6, {0, 1}}};
  for (const auto& [index, point] : cases) EXPECT_EQ(vxmReferenceAnchorOfIndex(index), point) << index;
  EXPECT_EQ(currentReferenceAnchor(), (std::pair<double, double>{0, 0})) << "no active document";
}

}  // namespace
