// The number fields of the Move, Transform and Transform Each dialogs (units,
// relative input, arithmetic, clamps, refusals, the user's locale), the
// Transform dialog's events on a recording opener, and the Transform Each
// dialog's ranges and sliders, and the measure readout's empty holder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <cstdlib>

#include "tests/app/dialogs/dialogs_test_app.h"
#include "app/controller/palette_models.h"
#include "app/dialogs/measure_readout.h"
#include "app/dialogs/move_dialogs.h"
#include "app/dialogs/number_fields.h"
#include "app/dialogs/transform_dialog.h"
#include "platform/qt/user_defaults.h"

namespace {

// Sets the default locale for one test and puts the first one back.
struct NumberFieldsLocale {
  // Filled with the current default before the constructor body replaces it, because member
  // initialisation comes first. Two of these in one scope undo each other in reverse order, so the
  // first default comes back last.
  QLocale saved;
  explicit NumberFieldsLocale(QLocale::Language language) { QLocale::setDefault(QLocale(language)); }
  ~NumberFieldsLocale() { QLocale::setDefault(saved); }
};

// Selects the old text first so that the typed keys replace it. Without Return the text stays
// pending, which is how the tests check that a button or a loss of focus picks it up.
void number_fields_type(QLineEdit* field, const QString& text, bool pressReturn = true) {
  field->selectAll();
  QTest::keyClicks(field, text);
  if (pressReturn) QTest::keyClick(field, Qt::Key_Return);
}

TEST(UnitTextField, CommitsReadUnitsRelativeInputAndArithmeticAndClamp) {
  dialogsTestApp();
  NumberFieldsLocale english(QLocale::English);
  // Values are in the field's own unit. A leading minus with a unit is relative, so -1in on 100 pt
  // gives 100 - 72 = 28. Results are clamped to 100000 either way. Refused text, such as inf, 45°
  // or 5mm in a pc field, puts the old value back on show and counts no commit. Rounding touches
  // only the text: 0.12345 is stored whole but shown as 0.123, and 25.4 mm shows 25.
  struct Case {
    const char* unit;
    double value;
    const char* typed;
    double expected;
    const char* shown;
    int commits;
  } cases[] = {
      {"pt", 10, "abc", 10, "10", 0},
      {"pt", 10, "250000", 100000, "100000", 1},
      {"pt", 10, "-250000", -100000, "-100000", 1},
      {"pt", 0, "12", 12, "12", 1},
      {"pt", 0, "2*(3+4)", 14, "14", 1},
      {"pt", 0, "1,5", 1.5, "1.5", 1},
      {"pt", 0, "1in", 72, "72", 1},
      {"pt", 100, "-1in", 28, "28", 1},
      {"pt", 0, "0.12345", 0.12345, "0.123", 1},
      {"mm", 0, "1in", 25.4, "25", 1},
      {"mm", 0, "10", 10, "10", 1},
      {"°", 0, "45°", 0, "0", 0},
      {"°", 0, "45", 45, "45", 1},
      {"pt", 7, "inf", 7, "7", 0},
      {"pt", 7, "1e999", 7, "7", 0},
      {"pt", 7, "nan", 7, "7", 0},
      {"pc", 2, "5mm", 2, "2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in " + c.unit);
    // The field writes through this pointer, so the value is declared first and destroyed after
    // the field.
    double value = c.value;
    VXMUnitTextField field(&value, QString::fromUtf8(c.unit), 3);
    int commits = 0;
    field.onCommit = [&] { ++commits; };
    number_fields_type(&field, QString::fromUtf8(c.typed));
    EXPECT_DOUBLE_EQ(value, c.expected);
    EXPECT_EQ(field.text().toStdString(), c.shown);
    EXPECT_EQ(commits, c.commits);
  }
}

TEST(UnitTextField, ShowsWholeMillimetresLeavingTheFieldCommitsAndFocusKeepsTheUsersText) {
  dialogsTestApp();
  NumberFieldsLocale english(QLocale::English);
  double value = 12.6;
  // The unit is matched whatever its case. Halves round away from zero, so -2.5 shows -3, and a
  // tiny negative shows 0 with no minus sign.
  VXMUnitTextField mm(&value, "MM", 3);
  EXPECT_EQ(mm.text(), "13");
  EXPECT_EQ(mm.displayText(-2.5), "-3");
  EXPECT_EQ(mm.displayText(-0.0001), "0");

  double pt = 0;
  VXMUnitTextField field(&pt, "pt", 3);
  int commits = 0;
  field.onCommit = [&] { ++commits; };
  number_fields_type(&field, "5+1", false);
  // Sent by hand because the field is never shown, so no real focus change would reach it. The
  // same event goes out twice: the first reads 5+1, the second finds nothing edited.
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&field, &out);
  EXPECT_EQ(pt, 6) << "tabbing out commits as Return does";
  EXPECT_EQ(commits, 1);
  QApplication::sendEvent(&field, &out);
  EXPECT_EQ(commits, 1) << "an unchanged field is not read again";
  // Return in an unchanged field tells the dialog (a preview refresh) without a new value.
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(commits, 2);
  EXPECT_EQ(pt, 6);
  // Writing to the variable alone doesn't reach the text; valueChanged() makes the field read it
  // again.
  pt = 9;
  field.valueChanged();
  EXPECT_EQ(field.text(), "9") << "an outside change shows while the field is not focused";
}

TEST(UnitTextField, FollowsACommaLocale) {
  dialogsTestApp();
  NumberFieldsLocale german(QLocale::German);
  double value = 12.5;
  VXMUnitTextField field(&value, "pt", 3);
  EXPECT_EQ(field.text(), "12,5");
  number_fields_type(&field, "1234,25");
  EXPECT_EQ(value, 1234.25);
  EXPECT_EQ(field.text(), "1234,25") << "no group separator";
}

// Unlike the unit field, this one writes its value while the user types and leaves the text alone.
// onCommit is kept for Return.
TEST(TransformNumField, TakesEveryKeystrokeThatReadsAndOnlyReturnTellsTheDialog) {
  dialogsTestApp();
  NumberFieldsLocale english(QLocale::English);
  double value = 100;
  VXMTransformNumField field(&value);
  EXPECT_EQ(field.text(), "100");
  int commits = 0;
  field.onCommit = [&] { ++commits; };
  field.selectAll();
  // One reading after each key: 1, 12, 125. The selected 100 is replaced by the first key.
  std::vector<double> seen;
  for (const char* key : {"1", "2", "5"}) {
    QTest::keyClicks(&field, key);
    seen.push_back(value);
  }
  EXPECT_EQ(seen, (std::vector<double>{1, 12, 125}));
  EXPECT_EQ(commits, 0);
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(commits, 1);

  // Incomplete text such as - or 12* and non-finite numbers leave the value at 125. Numbers out of
  // range are clamped in the value only, so 500000 stays in the text while the value is 100000.
  struct Case {
    const char* typed;
    double expected;  // from 125
    const char* shown;
  } cases[] = {
      {"-", 125, "-"}, {"12*", 125, "12*"}, {"500000", 100000, "500000"}, {"-1e6", -100000, "-1e6"},
      {"inf", 125, "inf"}, {"1e999", 125, "1e999"}, {"nan", 125, "nan"}, {"(40+2)*2", 84, "(40+2)*2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    value = 125;
    // Typed key by key, 12* would leave 12 behind, because the prefix 12 already reads as a
    // number.
    field.setText(c.typed);  // the whole text at once
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(field.text().toStdString(), c.shown) << "the text stays as typed";
  }
}

TEST(TransformNumField, FollowsACommaLocale) {
  dialogsTestApp();
  NumberFieldsLocale german(QLocale::German);
  double a = 12.5, b = 33.3333;
  // Without a unit the text shows at most two decimals, so 33.3333 appears as 33,33.
  VXMTransformNumField first(&a), second(&b);
  EXPECT_EQ(first.text(), "12,5");
  EXPECT_EQ(second.text(), "33,33");
  number_fields_type(&second, "12,5", false);
  EXPECT_EQ(b, 12.5);
}

TEST(TransformEachDialog, FieldsClampToTheirRowsAndFollowTheLocaleAndTheSliders) {
  dialogsTestApp();
  NumberFieldsLocale english(QLocale::English);
  VXMTransformEachDialogView view{VXMTransformEachModel{}};
  // The rows share one view and run in order. The last two expect 400 because refused text keeps
  // what the first row's clamp left there. Scales run from 0 to 400, moves from -500 to 500, and
  // the angle stops at 360.
  struct Case {
    const char* field;
    const char* typed;
    double expected;
  } cases[] = {
      {"scaleH", "500", 400}, {"scaleV", "-20", 0},   {"moveH", "-600", -500}, {"moveV", "700", 500},
      {"angle", "400", 360},  {"angle", "12.5", 12.5}, {"scaleH", "inf", 400}, {"scaleH", "abc", 400},
  };
  // Any name not listed falls through to the angle.
  auto valueOf = [&view](const std::string& name) {
    if (name == "scaleH") return view.model.scaleH;
    if (name == "scaleV") return view.model.scaleV;
    if (name == "moveH") return view.model.moveH;
    if (name == "moveV") return view.model.moveV;
    return view.model.angle;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    number_fields_type(view.field(c.field), c.typed);
    EXPECT_EQ(valueOf(c.field), c.expected);
  }
  EXPECT_EQ(view.slider("scaleH")->value(), 400) << "a committed number moves the slider";
  EXPECT_FALSE(view.slider("angle")) << "the angle has no slider";
  view.slider("moveH")->setValue(-120);
  EXPECT_EQ(view.model.moveH, -120);
  EXPECT_EQ(view.field("moveH")->text(), "-120") << "the slider updates its field";
  // The model already holds 33.3333, so this commit brings no new number, yet the text is still
  // cut to two decimals.
  view.model.scaleV = 33.3333;
  number_fields_type(view.field("scaleV"), "33.3333");
  EXPECT_EQ(view.field("scaleV")->text(), "33.33");

  // Made while the view exists: its fields read and write the comma from the next commit on,
  // without being rebuilt. It saves English and puts that back before the outer one restores the
  // first locale.
  NumberFieldsLocale german(QLocale::German);
  number_fields_type(view.field("scaleV"), "12,5");
  EXPECT_EQ(view.model.scaleV, 12.5);
  EXPECT_EQ(view.field("scaleV")->text(), "12,5");

  std::vector<std::string> answers;
  // std::to_string follows the C locale, which QLocale::setDefault leaves alone, so the recorded
  // numbers keep their point under German.
  view.onApply = [&](const VXMTransformEachModel& m, bool copy) {
    answers.push_back(std::to_string(m.scaleV) + (copy ? " copy" : " ok"));
  };
  view.onCancel = [&] { answers.push_back("cancel"); };
  // Left without Return, so Copy has to read the pending text before it hands the model on.
  number_fields_type(view.field("scaleV"), "50", false);
  view.findChild<QPushButton*>("copy")->click();
  view.findChild<QPushButton*>("ok")->click();
  view.findChild<QPushButton*>("cancel")->click();
  EXPECT_EQ(answers, (std::vector<std::string>{"50.000000 copy", "50.000000 ok", "cancel"}))
      << "the text typed before Copy counts";
}

// The Transform dialog's events, on an opener that records its callbacks.
struct TransformEventsOpener {
  platform::UserDefaults defaults{""};
  std::vector<std::string> events;
  // Returns a view owned by the caller. Its callbacks hold a pointer to this opener, so the opener
  // must outlive the view and stay where it is.
  std::unique_ptr<VXMTransformPreviewDialog> open(const char* kind) {
    auto view = std::make_unique<VXMTransformPreviewDialog>(kind, defaults);
    view->onPreview = [this](const std::optional<QVariantMap>& p) {
      // An empty optional means that the preview is taken away, recorded as its own event.
      if (!p) return events.push_back("preview none");
      const VXMTransformParams t = VXMTransformParams::fromDictionary(*p);
      // The numbers are cut to whole ones to keep the strings short, so a change of less than one
      // may not show in the record.
      events.push_back("preview " + t.kind + " " + std::to_string(int(t.sx)) + " " + std::to_string(int(t.sy)) +
                       " " + std::to_string(int(t.angle)) + " " + t.axis);
    };
    view->onCommit = [this](const QVariantMap& p, bool copy) {
      const VXMTransformParams t = VXMTransformParams::fromDictionary(p);
      events.push_back(std::string(copy ? "copy " : "commit ") + t.kind + " " + std::to_string(int(t.sx)) + " " +
                       std::to_string(int(t.sy)) + " " + std::to_string(int(t.angle)) + " " + t.axis);
    };
    view->onCancel = [this] { events.push_back("cancel"); };
    return view;
  }
};

TEST(TransformDialog, EventsOnARecordingOpener) {
  dialogsTestApp();
  NumberFieldsLocale english(QLocale::English);
  TransformEventsOpener opener;
  {
    // Uniform: 150 typed (no Return) and OK sends it for both directions.
    auto view = opener.open("scale");
    // With uniform on, the horizontal number stands for both, hence 150 150 in the commit.
    number_fields_type(view->field("sx"), "150", false);
    view->findChild<QPushButton*>("ok")->click();
    EXPECT_EQ(opener.events, std::vector<std::string>{"commit scale 150 150 0 vertical"});
  }
  opener.events.clear();
  {
    // Uniform off shows Vertical with its own value; typing waits for Return.
    auto view = opener.open("scale");
    // isVisible() is true only when the parents are shown too, so the checks on the vertical field
    // need a shown dialog.
    view->show();
    EXPECT_FALSE(view->field("sy")->isVisible());
    view->box("preview")->click();
    view->box("uniform")->click();
    EXPECT_TRUE(view->field("sy")->isVisible());
    EXPECT_EQ(view->field("sy")->text(), "100");
    number_fields_type(view->field("sx"), "200", false);
    // Counted before Return because the later clicks add more events; the two so far come from the
    // preview and uniform boxes.
    const size_t beforeReturn = opener.events.size();
    QTest::keyClick(view->field("sx"), Qt::Key_Return);
    // This 50 is never committed. Turning uniform back on makes the vertical value follow the
    // horizontal one, so the next preview is 200 200.
    number_fields_type(view->field("sy"), "50", false);
    view->box("uniform")->click();
    view->findChild<QPushButton*>("copy")->click();
    view->findChild<QPushButton*>("cancel")->click();
    view->hide();
    EXPECT_EQ(beforeReturn, 2u) << "typing alone previews nothing";
    // In order: preview on, uniform off, Return, uniform on. Copy then takes the preview away
    // before it hands on its values, Cancel does the same before its own event, and hiding the
    // dialog takes it away once more.
    EXPECT_EQ(opener.events,
              (std::vector<std::string>{"preview scale 100 100 0 vertical", "preview scale 100 100 0 vertical",
                                        "preview scale 200 100 0 vertical", "preview scale 200 200 0 vertical",
                                        "preview none", "copy scale 200 200 0 vertical", "preview none", "cancel",
                                        "preview none"}));
  }
  opener.events.clear();
  {
    auto view = opener.open("reflect");
    // field() returns null for a name the dialog doesn't have.
    EXPECT_FALSE(view->field("angle")) << "reflect has no number field";
    view->findChild<QPushButton*>("ok")->click();
    EXPECT_EQ(opener.events, std::vector<std::string>{"commit reflect 100 100 0 vertical"});
  }
  opener.events.clear();
  {
    // Shear lists Horizontal first yet starts on vertical; an axis change refreshes the preview.
    auto view = opener.open("shear");
    // findChildren lists children in the order they were added, so index 0 is the first radio
    // button in the dialog.
    const QList<QRadioButton*> radios = view->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_EQ(radios[0]->text(), "Horizontal");
    EXPECT_TRUE(view->findChild<QRadioButton*>("axis-vertical")->isChecked());
    view->box("preview")->click();
    view->findChild<QRadioButton*>("axis-horizontal")->click();
    number_fields_type(view->field("angle"), "20", false);
    view->findChild<QPushButton*>("ok")->click();
    // The typed 20 is never previewed, since Return wasn't pressed, but OK reads it. Unlike Copy
    // above, OK sends no empty preview before its commit.
    EXPECT_EQ(opener.events,
              (std::vector<std::string>{"preview shear 100 100 0 vertical", "preview shear 100 100 0 horizontal",
                                        "commit shear 100 100 20 horizontal"}));
  }
}

}  // namespace

namespace {

// The readout before any measurement, and its value's equality (a NaN in a
// field makes a value equal to nothing, itself included).
TEST(MeasureReadout, EmptyUntilMeasuredAndNaNNeverEqual) {
  dialogsTestApp();
  EXPECT_FALSE(vxmSharedEmptyMeasure().measure());
  // Each call returns the same object, so anything set on it would show up everywhere it is used.
  EXPECT_EQ(&vxmSharedEmptyMeasure(), &vxmSharedEmptyMeasure());
  VXMMeasureVM doc;
  EXPECT_FALSE(doc.measure());
  int changes = 0;
  QObject::connect(&doc, &VXMMeasureVM::changed, [&] { ++changes; });
  // A 3-4-5 triangle: the distance is sqrt(9 + 16) = 5 and the angle is atan2(4, 3) = 53.13
  // degrees, positive although the second offset is -4.
  const VXMMeasure line{0, 0, 3, -4, 3, -4, 5, 53.13010235415598};
  doc.setMeasure(line);
  // The same value again on purpose: setMeasure() doesn't compare with the old one, so the signal
  // fires twice.
  doc.setMeasure(line);
  EXPECT_EQ(changes, 2) << "every assignment tells the palette";
  EXPECT_EQ(*doc.measure(), line);
  VXMMeasure odd = line;
  odd.dist = std::nan("");
  EXPECT_FALSE(odd == odd);
  EXPECT_FALSE(vxmSharedEmptyMeasure().measure()) << "nothing fills the shared one";
}

}  // namespace
