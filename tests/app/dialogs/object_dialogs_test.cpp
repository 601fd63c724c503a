// The object commands' dialogs on their shared frame: values they open with,
// what OK and Cancel hand on (Return and Escape from inside a field), the
// corner radius remembered in the settings, and the sheet box that closes a
// dialog's window once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "tests/app/dialogs/dialogs_test_app.h"
#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/number_fields.h"
#include "app/dialogs/object_dialogs.h"
#include "app/settings/pref_ui_obj.h"
#include "platform/qt/user_defaults.h"

namespace {

// A settings holder over a fresh store, counting what it publishes.
struct ObjectDialogsPrefs {
  QTemporaryDir dir;
  platform::UserDefaults defaults{(dir.path() + "/defaults.ini").toStdString()};
  vxm::KDPrefUIObj prefs{defaults};
  int published = 0;
  ObjectDialogsPrefs() {
    QObject::connect(&prefs, &vxm::KDPrefUIObj::settingsChanged, [this] { ++published; });
  }
  void store(std::optional<double> radius) {
    vxm::KDSettings s = prefs.settings();
    s.round_corners_radius = radius;
    prefs.setSettings(s);
    published = 0;
  }
};

// Types into a field, then presses a key there (it reaches the dialog).
void object_dialogs_type(QWidget* field, const QString& text, Qt::Key key) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
  QTest::keyClick(field, key);
}

// Shows the dialog in an active window, so that Tab moves the focus on.
void object_dialogs_show(QWidget* dialog) {
  dialog->show();
  dialog->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(dialog, 30000));
}

TEST(RoundCornersDialog, OpensWithTheRememberedRadius) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> stored;
    double opens;
  } cases[] = {{std::nullopt, 10}, {0, 10},      {-4, 10}, {100.5, 10}, {inf, 10},
               {std::nan(""), 10}, {100, 100},   {0.25, 0.25}, {8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? *c.stored : -999);
    vxm::KDSettings s;
    s.round_corners_radius = c.stored;
    EXPECT_EQ(vxmRememberedCornerRadius(s), c.opens);
  }
}

TEST(RoundCornersDialog, OKStoresAChangedRadiusBeforeHandingItOn) {
  dialogsTestApp();
  ObjectDialogsPrefs p;
  p.store(25);
  std::vector<double> handed;
  int cancels = 0;
  std::optional<double> storedWhenHanded;
  auto make = [&] {
    return std::make_unique<VXMRoundCornersDialog>(
        [&] { ++cancels; },
        [&](double r) {
          handed.push_back(r);
          storedWhenHanded = p.prefs.settings().round_corners_radius;
        },
        p.prefs);
  };

  // The opening radius confirmed: nothing stored or published.
  auto same = make();
  EXPECT_EQ(same->radiusField()->text(), "25");
  object_dialogs_type(same->radiusField(), "25", Qt::Key_Return);
  EXPECT_EQ(handed, std::vector<double>{25});
  EXPECT_EQ(p.published, 0);

  // A new radius out of range: stored as typed (and saved) before onOK; the
  // next opening falls back to 10.
  auto wide = make();
  object_dialogs_type(wide->radiusField(), "250", Qt::Key_Return);
  EXPECT_EQ(handed.back(), 250);
  EXPECT_EQ(storedWhenHanded, 250);
  EXPECT_EQ(p.published, 1);
  EXPECT_TRUE(p.defaults.contains("settings"));
  vxm::KDPrefUIObj reread(p.defaults);
  reread.load_pref();
  EXPECT_EQ(reread.settings().round_corners_radius, 250);
  EXPECT_EQ(make()->radius, 10);

  // Unreadable and non-finite text leave the radius; OK hands that on.
  p.store(12.5);
  for (const char* typed : {"abc", "inf", "1e999"}) {
    SCOPED_TRACE(typed);
    auto d = make();
    object_dialogs_type(d->radiusField(), typed, Qt::Key_Return);
    EXPECT_EQ(handed.back(), 12.5);
    EXPECT_EQ(d->radiusField()->text(), QLocale().toString(12.5));
  }
  EXPECT_EQ(p.published, 0);

  // Escape from the field cancels: nothing handed or stored.
  const size_t before = handed.size();
  auto gone = make();
  object_dialogs_type(gone->radiusField(), "40", Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(handed.size(), before);
  EXPECT_EQ(p.prefs.settings().round_corners_radius, 12.5);
}

TEST(AverageAxisDialog, HandsTheCoordinateThatIsAveraged) {
  dialogsTestApp();
  std::vector<std::string> handed;
  int cancels = 0;
  VXMAverageAxisDialog d([&] { ++cancels; }, [&](const std::string& t) { handed.push_back(t); });
  EXPECT_TRUE(d.axisGroup()->button(2)->isChecked());
  EXPECT_EQ(d.axisGroup()->button(0)->text(), "Horizontal");
  d.pressOK();
  d.axisGroup()->button(0)->click();
  QTest::keyClick(&d, Qt::Key_Return);
  d.axisGroup()->button(1)->click();
  QTest::keyClick(d.axisGroup()->button(1), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(handed, (std::vector<std::string>{"both", "y", "x"}));
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(handed.size(), 3u);
}

TEST(RasterizeDialog, HandsTheChosenOrBoundedResolution) {
  dialogsTestApp();
  using R = VXMRasterizeDialog::Resolution;
  std::vector<std::pair<double, bool>> handed;
  VXMRasterizeDialog d([] {}, [&](double ppi, bool white) { handed.emplace_back(ppi, white); });
  EXPECT_TRUE(d.resolutionGroup()->button(2)->isChecked());
  EXPECT_TRUE(d.backgroundGroup()->button(0)->isChecked());
  EXPECT_FALSE(d.ppiField()->isEnabled());
  d.pressOK();
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0], std::make_pair(300.0, false));

  // A fixed choice ignores whatever the disabled field holds.
  d.customPPI = 5000;
  d.resolutionGroup()->button(0)->click();
  d.backgroundGroup()->button(1)->click();
  d.pressOK();
  EXPECT_EQ(handed.back(), std::make_pair(72.0, true));

  d.resolutionGroup()->button(3)->click();
  ASSERT_TRUE(d.ppiField()->isEnabled());
  struct Case {
    QString typed;
    double handed;
  } cases[] = {{"0", 300}, {QLocale().toString(0.5), 300}, {"1", 1}, {"2400", 2400}, {"5000", 2400}, {"-3", 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    object_dialogs_type(d.ppiField(), c.typed, Qt::Key_Return);
    EXPECT_EQ(handed.back().first, c.handed);
  }
  const double nan = std::nan("");
  EXPECT_EQ(VXMRasterizeDialog::handedResolution(R::other, nan), 300);
  EXPECT_EQ(VXMRasterizeDialog::handedResolution(R::other, std::numeric_limits<double>::infinity()), 300);
  EXPECT_EQ(VXMRasterizeDialog::handedResolution(R::medium, nan), 150);
}

TEST(ExpandDialog, HandsTheStrokeToggle) {
  dialogsTestApp();
  std::vector<bool> handed;
  VXMExpandDialog d([] {}, [&](bool outline) { handed.push_back(outline); });
  EXPECT_TRUE(d.outlineToggle()->isChecked());
  QTest::keyClick(&d, Qt::Key_Return);
  d.outlineToggle()->click();
  QTest::keyClick(d.outlineToggle(), Qt::Key_Return);
  EXPECT_EQ(handed, (std::vector<bool>{true, false}));
}

TEST(BlendOptionsDialog, StepsStartAsGivenAndLeaveBounded) {
  dialogsTestApp();
  std::vector<int> handed;
  auto make = [&](bool applies, int initial) {
    return std::make_unique<VXMBlendOptionsDialog>(applies, initial, [] {}, [&](int s) { handed.push_back(s); });
  };
  EXPECT_TRUE(make(true, 8)->helpText()->text().startsWith("The selected blend is rebuilt"));
  EXPECT_TRUE(make(false, 8)->helpText()->text().startsWith("New blends will use"));

  // Out-of-range starts are shown as given and handed bounded.
  for (auto [initial, out] : {std::pair{0, 1}, std::pair{300, 256}, std::pair{-7, 1}, std::pair{12, 12}}) {
    SCOPED_TRACE(initial);
    auto d = make(false, initial);
    EXPECT_EQ(d->stepsField()->text(), QString::number(initial));
    d->pressOK();
    EXPECT_EQ(handed.back(), out);
  }

  // The field refuses text outside 1 to 256 or no number; the value stays.
  auto d = make(true, 8);
  for (const char* typed : {"0", "999", "abc", "2.5", ""}) {
    SCOPED_TRACE(typed);
    object_dialogs_type(d->stepsField(), typed, Qt::Key_Return);
    EXPECT_EQ(handed.back(), 8);
    EXPECT_EQ(d->stepsField()->text(), "8");
  }
  object_dialogs_type(d->stepsField(), "256", Qt::Key_Return);
  EXPECT_EQ(handed.back(), 256);

  // The stepper stops at both ends and the field follows it.
  auto* up = d->findChild<QToolButton*>("up");
  auto* down = d->findChild<QToolButton*>("down");
  ASSERT_TRUE(up && down);
  up->click();
  EXPECT_EQ(d->steps, 256);
  down->click();
  EXPECT_EQ(d->stepsField()->text(), "255");
  auto low = make(true, 1);
  low->findChild<QToolButton*>("down")->click();
  EXPECT_EQ(low->steps, 1);
  auto high = make(true, 300);
  high->findChild<QToolButton*>("up")->click();
  EXPECT_EQ(high->steps, 256);
}

// The swatch's centre pixel, drawn as the dialog shows it.
QColor object_dialogs_swatch_centre(VXMColorSwatch* swatch) {
  QImage picture(swatch->size(), QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  swatch->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  return picture.pixelColor(swatch->width() / 2, swatch->height() / 2);
}

TEST(FlattenTransparencyDialog, HandsTheChosenColourTextAsTyped) {
  dialogsTestApp();
  std::vector<std::string> handed;
  VXMFlattenTransparencyDialog d([] {}, [&](const std::string& hex) { handed.push_back(hex); });
  EXPECT_TRUE(d.backgroundGroup()->button(0)->isChecked());
  EXPECT_FALSE(d.hexField()->isEnabled());
  EXPECT_EQ(d.hexField()->text(), "#FFFFFF");
  EXPECT_EQ(d.hexField()->placeholderText(), "#RRGGBB");
  EXPECT_EQ(object_dialogs_swatch_centre(d.swatch()), QColor(Qt::white));
  d.pressOK();
  // Black turns the swatch black and leaves the typed colour alone.
  d.backgroundGroup()->button(1)->click();
  EXPECT_EQ(object_dialogs_swatch_centre(d.swatch()), QColor(Qt::black));
  EXPECT_EQ(d.customHex, "#FFFFFF");
  EXPECT_FALSE(d.hexField()->isEnabled());
  QTest::keyClick(&d, Qt::Key_Return);
  // Other: the text exactly as typed, untrimmed and unchecked; the swatch follows it.
  d.backgroundGroup()->button(2)->click();
  ASSERT_TRUE(d.hexField()->isEnabled());
  for (const char* typed : {"#3366CC", " abc", ""}) {
    SCOPED_TRACE(typed);
    object_dialogs_type(d.hexField(), typed, Qt::Key_Return);
    EXPECT_EQ(handed.back(), typed);
  }
  EXPECT_EQ(object_dialogs_swatch_centre(d.swatch()).alpha(), 0) << "an empty text is the clear colour";
  object_dialogs_type(d.hexField(), "#3366CC", Qt::Key_Escape);
  EXPECT_EQ(object_dialogs_swatch_centre(d.swatch()), QColor(0x33, 0x66, 0xCC));
  EXPECT_EQ(handed, (std::vector<std::string>{"#FFFFFF", "#000000", "#3366CC", " abc", ""}));
}

TEST(CreateGradientMeshDialog, BoundsTheGridAndTheHighlight) {
  dialogsTestApp();
  using A = VXMCreateGradientMeshDialog::Appearance;
  struct Handed {
    int rows, cols;
    A appearance;
    double highlight;
  };
  std::vector<Handed> handed;
  VXMCreateGradientMeshDialog d("#FF0000", [] {}, [&](int r, int c, A a, double h) { handed.push_back({r, c, a, h}); });
  object_dialogs_show(&d);
  EXPECT_EQ(d.rowsField()->text(), "4");
  EXPECT_EQ(d.colsField()->text(), "4");
  EXPECT_EQ(d.appearancePicker()->currentText(), "To Center");
  EXPECT_EQ(d.highlightField()->text(), "100");
  EXPECT_TRUE(d.helpText()->text().startsWith("The object's fill becomes a 4×4 mesh")) << d.helpText()->text().toStdString();
  EXPECT_EQ(object_dialogs_swatch_centre(d.swatch()), QColor(Qt::red));
  d.pressOK();
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].rows, 4);
  EXPECT_EQ(handed[0].cols, 4);
  EXPECT_EQ(handed[0].appearance, A::toCenter);
  EXPECT_EQ(handed[0].highlight, 1);

  // Typed counts stay as typed; the help text and OK bound them to 1…20.
  object_dialogs_type(d.rowsField(), "50", Qt::Key_Tab);
  EXPECT_EQ(d.rowsField()->text(), "50");
  EXPECT_TRUE(d.helpText()->text().contains("20×4")) << d.helpText()->text().toStdString();
  object_dialogs_type(d.colsField(), "-3", Qt::Key_Return);
  EXPECT_EQ(handed.back().rows, 20);
  EXPECT_EQ(handed.back().cols, 1);
  object_dialogs_type(d.colsField(), "0", Qt::Key_Return);
  EXPECT_EQ(handed.back().cols, 1);
  // The steppers stay within 1…20 and the help text follows them.
  auto* up = d.findChild<QToolButton*>("up");
  ASSERT_TRUE(up);
  up->click();  // rows: 50 steps to 20
  EXPECT_EQ(d.rows, 20);

  struct Case {
    const char* typed;
    double fraction;
  } cases[] = {{"150", 1}, {"35", 0.35}, {"-5", 0}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    object_dialogs_type(d.highlightField(), c.typed, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(handed.back().highlight, c.fraction);
  }
  // Flat disables the highlight, which is still handed on.
  object_dialogs_type(d.highlightField(), "35", Qt::Key_Tab);
  d.appearancePicker()->setCurrentIndex(0);
  Q_EMIT d.appearancePicker()->activated(0);
  EXPECT_FALSE(d.highlightField()->isEnabled());
  d.pressOK();
  EXPECT_EQ(handed.back().appearance, A::flat);
  EXPECT_DOUBLE_EQ(handed.back().highlight, 0.35);
  EXPECT_EQ(VXMCreateGradientMeshDialog::highlightFraction(std::nan("")), 0);
}

TEST(SheetBox, ClosesItsDialogOnceAndOnlyOnceItIsSet) {
  dialogsTestApp();
  VXMSheetBox box;
  box.close();  // no dialog yet: nothing
  int closes = 0;
  auto* view = new VXMAverageAxisDialog([&] { box.close(); }, [&](const std::string&) { box.close(); });
  std::shared_ptr<VXMFloatingDialog> dialog = VXMFloatingDialog::make("Average", view, nullptr, [&] { ++closes; });
  box.dialog = dialog;
  dialog->present();
  ASSERT_TRUE(VXMFloatingDialog::openDialogs().count(dialog));
  view->pressCancel();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(dialog->didClose);
  EXPECT_FALSE(VXMFloatingDialog::openDialogs().count(dialog));
  view->pressOK();
  box.close();
  dialog->window->close();
  EXPECT_EQ(closes, 1);
  // Once the dialog is gone, the box holds nothing.
  dialog.reset();
  box.close();
}

}  // namespace
