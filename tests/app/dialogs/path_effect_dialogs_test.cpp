// The Roughen and Trim Path dialogs: lengths from the display unit to points,
// seed clamps and Randomize's range, percentages to fractions, Return and
// Escape from inside a field; Hatch Fill and Pattern Along Path handing their
// lengths in points, unclamped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "tests/app/dialogs/dialogs_test_app.h"
#include "app/dialogs/number_fields.h"
#include "app/dialogs/path_effect_dialogs.h"

namespace {

// Replaces what the field holds: Ctrl+A selects the old text, so the first typed character
// overwrites it. The closing key decides what follows: Tab moves on, Return presses OK and Escape
// cancels.
void path_effect_type(QWidget* field, const QString& text, Qt::Key key) {
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
  QTest::keyClick(field, key);
}

// One vector and one cancel counter serve each dialog that make builds, so handed.back() is what
// the latest OK delivered.
TEST(RoughenDialog, HandsPointsAndAClampedSeed) {
  dialogsTestApp();
  std::vector<std::tuple<double, double, uint32_t>> handed;
  int cancels = 0;
  auto make = [&](VXMSetupUnits u) {
    return std::make_unique<VXMRoughenDialogView>(
        [&] { ++cancels; }, [&](double d, double s, uint32_t seed) { handed.emplace_back(d, s, seed); }, u);
  };
  // Defaults are numbers in the display unit.
  struct Units {
    // The defaults are Detail 10 and Size 3 in whatever unit is shown, so the points differ: 10 mm
    // is 10 * 72 / 25.4 = 28.346 pt, while 10 picas are 10 * 12 = 120 pt.
    VXMSetupUnits unit;
    const char* shown;
    double detail, size;
  } units[] = {{VXMSetupUnits::millimeters, "mm", 28.34645669291339, 8.503937007874017},
               {VXMSetupUnits::points, "pt", 10, 3},
               {VXMSetupUnits::picas, "pc", 120, 36},
               {VXMSetupUnits::centimeters, "cm", 283.46456692913385, 85.03937007874016}};
  for (const Units& u : units) {
    SCOPED_TRACE(u.shown);
    auto d = make(u.unit);
    bool unitShown = false;
    for (QLabel* l : d->findChildren<QLabel*>()) unitShown |= l->text() == u.shown;
    EXPECT_TRUE(unitShown);
    d->pressOK();
    EXPECT_DOUBLE_EQ(std::get<0>(handed.back()), u.detail);
    EXPECT_DOUBLE_EQ(std::get<1>(handed.back()), u.size);
    EXPECT_EQ(std::get<2>(handed.back()), 0u);
  }

  // The road: mm, Detail 2, Size 1, Seed 7, Return in the seed field.
  auto d = make(VXMSetupUnits::millimeters);
  // Tab only leaves the field; Return in the seed field is what hands the values. 2 mm becomes
  // 5.669 pt and 1 mm becomes 2.835 pt, while the seed has no unit and stays 7.
  path_effect_type(d->detailField(), "2", Qt::Key_Tab);
  path_effect_type(d->sizeField(), "1", Qt::Key_Tab);
  path_effect_type(d->seedField(), "7", Qt::Key_Return);
  EXPECT_DOUBLE_EQ(std::get<0>(handed.back()), 5.669291338582678);
  EXPECT_DOUBLE_EQ(std::get<1>(handed.back()), 2.834645669291339);
  EXPECT_EQ(std::get<2>(handed.back()), 7u);

  // A seed is cut towards zero, not rounded (12.9 gives 12), and held between 0 and 4294967295,
  // the largest uint32_t. NaN gives 0.
  struct Seed {
    double typed;
    uint32_t handed;
  } seeds[] = {{-5, 0}, {12.9, 12}, {5000000000.0, 4294967295u}, {4294967295.0, 4294967295u},
               {std::nan(""), 0}, {0.5, 0}, {9999999, 9999999}};
  for (const Seed& s : seeds) {
    SCOPED_TRACE(s.typed);
    EXPECT_EQ(vxmRoughenSeed(s.typed), s.handed);
  }
  // The number is typed with the locale's own decimal separator, since a fixed "12.9" could read
  // differently where the separator is a comma.
  path_effect_type(d->seedField(), QLocale().toString(12.9), Qt::Key_Return);
  EXPECT_EQ(std::get<2>(handed.back()), 12u);

  // Escape must drop the typed 50: the cancel is counted and nothing new is handed. A count of
  // exactly 1 also shows that none of the earlier OKs cancelled.
  const size_t before = handed.size();
  path_effect_type(d->detailField(), "50", Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(handed.size(), before);
}

// Checks the range and wholeness of many random seeds, then that the Randomize button puts the
// same number in the field, in d.seed and in what OK hands.
TEST(RoughenDialog, RandomizeStaysWithinOneToNineMillion) {
  dialogsTestApp();
  double lowest = 1e300, highest = 0;
  for (int i = 0; i < 20000; ++i) {
    const double s = vxmRandomRoughenSeed();
    // A whole number is needed because the field shows no decimals and OK hands an integer; a
    // fraction would be lost on the way.
    ASSERT_EQ(s, std::trunc(s));
    lowest = std::min(lowest, s);
    highest = std::max(highest, s);
  }
  EXPECT_GE(lowest, 1);
  EXPECT_LE(highest, 9999999);
  EXPECT_GT(highest, 1000);  // not stuck at one end
  uint32_t seed = 0;
  VXMRoughenDialogView d([] {}, [&](double, double, uint32_t s) { seed = s; }, VXMSetupUnits::points);
  d.randomizeButton()->click();
  EXPECT_EQ(d.seedField()->text(), vxmLocaleNumberText(d.seed, 0));
  d.pressOK();
  EXPECT_EQ(seed, static_cast<uint32_t>(d.seed));
  EXPECT_GE(seed, 1u);
}

// The percentages are divided by 100 and bounded to 0 to 1 one by one. Start and end are never
// swapped: 80 and 20 arrive as 0.8 and 0.2.
TEST(TrimPathDialog, HandsBoundedFractions) {
  dialogsTestApp();
  std::vector<std::tuple<double, double, bool>> handed;
  VXMTrimPathDialogView d([] {}, [&](double s, double e, bool k) { handed.emplace_back(s, e, k); });
  d.pressOK();
  EXPECT_EQ(handed.back(), std::make_tuple(0.0, 1.0, false));
  struct Case {
    const char* start;
    const char* end;
    double s, e;
  } cases[] = {{"-10", "250", 0, 1}, {"80", "20", 0.8, 0.2}, {"20", "80", 0.2, 0.8}, {"0", "100", 0, 1}};
  // The same dialog serves all cases, so both fields are retyped each time; otherwise a value from
  // the case before would remain.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    path_effect_type(d.startField(), c.start, Qt::Key_Tab);
    path_effect_type(d.endField(), c.end, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(std::get<0>(handed.back()), c.s);
    EXPECT_DOUBLE_EQ(std::get<1>(handed.back()), c.e);
  }
  // The first click turns the toggle on from its default of false. Return is then sent to the
  // checkbox itself, so it has to press OK from there too.
  d.keepOutsideToggle()->click();
  QTest::keyClick(d.keepOutsideToggle(), Qt::Key_Return);
  EXPECT_TRUE(std::get<2>(handed.back()));
  EXPECT_EQ(vxmTrimFraction(std::nan("")), 0);
}

TEST(HatchFillDialog, HandsTheAngleAndLengthsInPoints) {
  dialogsTestApp();
  std::vector<std::tuple<double, double, double>> handed;
  auto make = [&](VXMSetupUnits u) {
    return std::make_unique<VXMHatchFillDialogView>(
        [] {}, [&](double a, double s, double w) { handed.emplace_back(a, s, w); }, u);
  };
  // The dialog is a temporary that lives until the end of this statement, so pressOK has to hand
  // the values before it returns.
  make(VXMSetupUnits::points)->pressOK();
  EXPECT_EQ(handed.back(), std::make_tuple(45.0, 6.0, 0.5));
  auto mm = make(VXMSetupUnits::millimeters);
  mm->pressOK();
  // Spacing 6 and width 0.5 are now millimeters: 6 * 72 / 25.4 = 17.008 pt and 0.5 * 72 / 25.4 =
  // 1.417 pt.
  EXPECT_DOUBLE_EQ(std::get<1>(handed.back()), 17.007874015748033);
  EXPECT_DOUBLE_EQ(std::get<2>(handed.back()), 1.4173228346456694);
  // Nothing is clamped: the engine judges an angle of 400 or a spacing of 0.
  for (const char* angle : {"400", "-30"}) {
    SCOPED_TRACE(angle);
    path_effect_type(mm->angleField(), angle, Qt::Key_Tab);
    path_effect_type(mm->spacingField(), "0", Qt::Key_Return);
    EXPECT_EQ(std::get<0>(handed.back()), QString(angle).toDouble());
    EXPECT_EQ(std::get<1>(handed.back()), 0);
  }
}

TEST(PatternAlongPathDialog, HandsStampStyleAndLengthsInPoints) {
  dialogsTestApp();
  std::vector<std::tuple<int, int, double, double, double>> handed;
  auto make = [&](VXMSetupUnits u) {
    return std::make_unique<VXMPatternAlongPathDialogView>(
        [] {}, [&](int st, int sy, double z, double sp, double ph) { handed.emplace_back(st, sy, z, sp, ph); }, u);
  };
  auto pt = make(VXMSetupUnits::points);
  EXPECT_EQ(pt->stampMenu()->currentText(), "Dot");
  EXPECT_EQ(pt->styleMenu()->currentText(), "Follow tangent");
  pt->pressOK();
  // The tuple holds stamp, style, size, spacing and phase. The menus hand their indexes, so "Dot"
  // is 0 and "Follow tangent" is 1.
  EXPECT_EQ(handed.back(), std::make_tuple(0, 1, 6.0, 12.0, 0.0));
  pt->stampMenu()->setCurrentIndex(3);
  pt->styleMenu()->setCurrentIndex(2);
  // The negative size comes through as -2, and the untouched spacing and phase keep their
  // defaults.
  path_effect_type(pt->sizeField(), "-2", Qt::Key_Return);
  EXPECT_EQ(handed.back(), std::make_tuple(3, 2, -2.0, 12.0, 0.0));

  auto cm = make(VXMSetupUnits::centimeters);
  path_effect_type(cm->phaseField(), "1", Qt::Key_Return);
  EXPECT_DOUBLE_EQ(std::get<4>(handed.back()), 28.346456692913385);
  // The default size stays the number 6 in the new unit, so 6 cm arrives as about 170.08 pt.
  EXPECT_DOUBLE_EQ(std::get<2>(handed.back()), 6 * 28.346456692913385);
}

}  // namespace
