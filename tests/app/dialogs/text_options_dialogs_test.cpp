// The text options dialogs: Area Type Options and its compact form (lengths
// in points shown in the display unit, linked insets, the first baseline's
// change flag) and Type on a Path Options (the offset raised to 0, the path
// length note, the flip that the path may not allow).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "tests/app/dialogs/dialogs_test_app.h"
#include "app/dialogs/number_fields.h"
#include "app/dialogs/text_options_dialogs.h"
#include "app/shell/appkit_utils.h"

namespace {

// Gives the field the focus before typing, so that Tab really moves the focus away from it. Ctrl+A
// makes the new text replace the old.
void text_options_type(QWidget* field, const QString& text, Qt::Key key) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
  QTest::keyClick(field, key);
}

// Shows one Area Type dialog and records how it ends: handed stays empty until OK, changed holds
// the baseline flag that came with it, and cancels counts the Cancels. The callbacks capture this,
// so a rig must stay where it was built.
struct TextOptionsAreaRig {
  std::optional<VXMAreaTypeOptionsValues> handed;
  bool changed = false;
  int cancels = 0;
  // Declared last and so destroyed first: the members that the callbacks write to outlive the
  // dialog.
  std::unique_ptr<VXMAreaTypeOptionsDialog> dialog;
  TextOptionsAreaRig(bool compact, const VXMAreaTypeOptionsValues& v, bool chained, VXMSetupUnits unit,
                     const std::string& mode = "ascent", double min = 0) {
    // A widget needs a running QApplication, so this call comes first and the dialog is built in
    // the body, not in an initializer.
    dialogsTestApp();
    dialog = std::make_unique<VXMAreaTypeOptionsDialog>(
        compact, [this] { ++cancels; },
        [this](const VXMAreaTypeOptionsValues& out, bool baseline) {
          handed = out;
          changed = baseline;
        },
        v, chained, unit, mode, min);
    dialog->show();
    dialog->activateWindow();
    // Keyboard focus only works in an active window, and the tests rely on it when they press Tab
    // or ask for focusWidget.
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get(), 30000));
  }
  // Ask only for fields that the form has: field() gives null for "width" in the compact form, and
  // this would dereference it.
  QString shown(const char* name) const { return dialog->field(name)->text(); }
};

// The four insets differ from one another, so a side that lands in the wrong field shows up in the
// tests.
VXMAreaTypeOptionsValues text_options_frame() {
  VXMAreaTypeOptionsValues v;
  v.width = 200;
  v.height = 100;
  v.inset = 3;
  v.insetTop = 5;
  v.insetRight = 1;
  v.insetBottom = 2;
  v.insetLeft = 3;
  v.vAlign = "center";
  v.mode = "ascent";
  return v;
}

TEST(AreaTypeOptionsDialog, LengthsInTheDisplayUnitAndLinkedInsets) {
  VXMAreaTypeOptionsValues v = text_options_frame();
  // 72 points are one inch, which the millimeter dialog shows as 25.4.
  v.insetTop = 72;
  TextOptionsAreaRig mm(false, v, false, VXMSetupUnits::millimeters);
  EXPECT_EQ(mm.dialog->findChild<QLabel*>("title")->text(), "Area Type Options");
  EXPECT_EQ(mm.shown("insetTop"), QLocale().toString(25.4));
  text_options_type(mm.dialog->field("insetTop"), "10", Qt::Key_Tab);
  EXPECT_DOUBLE_EQ(mm.dialog->values.insetTop, 10 * 2.834645669291339);
  // Untouched lengths go back as they came, without a round trip through the unit.
  mm.dialog->pressOK();
  ASSERT_TRUE(mm.handed);
  // Compared exactly on purpose: 200 pt is 70.5555... mm, so reading a rounded display back would
  // not give 200 again.
  EXPECT_EQ(mm.handed->width, 200);
  EXPECT_EQ(mm.handed->inset, 3) << "the uniform inset rides along";

  TextOptionsAreaRig pt(false, text_options_frame(), false, VXMSetupUnits::points);
  QToolButton* link = pt.dialog->linkButton();
  EXPECT_EQ(link->toolTip(), "Insets are independent");
  EXPECT_EQ(link->accessibleName(), "Link inset values");
  text_options_type(pt.dialog->field("insetLeft"), "8", Qt::Key_Tab);
  EXPECT_EQ(pt.dialog->values.insetLeft, 8);
  EXPECT_EQ(pt.dialog->values.insetTop, 5) << "unlinked, only its own inset";
  // Linking copies the top inset to the other sides. Before the click they are 5, 1, 2 and 8, and
  // afterwards all four show 5, although 8 was typed last.
  link->click();
  EXPECT_EQ(link->toolTip(), "Insets are linked — typing one sets all four");
  for (const char* name : {"insetTop", "insetRight", "insetBottom", "insetLeft"}) EXPECT_EQ(pt.shown(name), "5");
  text_options_type(pt.dialog->field("insetLeft"), "8", Qt::Key_Tab);
  for (const char* name : {"insetTop", "insetRight", "insetBottom", "insetLeft"}) EXPECT_EQ(pt.shown(name), "8");
  // Unlinking changes no value; a negative inset shows as typed and leaves as 0.
  link->click();
  text_options_type(pt.dialog->field("insetBottom"), "-4", Qt::Key_Tab);
  EXPECT_EQ(pt.shown("insetBottom"), "-4");
  EXPECT_EQ(pt.shown("insetTop"), "8");
  pt.dialog->pressOK();
  ASSERT_TRUE(pt.handed);
  // The raise to 0 touches only what is handed; the field still showed -4 before OK.
  EXPECT_EQ(pt.handed->insetBottom, 0);
  EXPECT_EQ(pt.handed->insetRight, 8);
  EXPECT_EQ(pt.handed->vAlign, "center");
}

// The flag is true when the mode differs from the opening one, or when the mode is "fixed" and the
// minimum changed. With "cap" a new minimum does not count, because only "fixed" uses it.
TEST(AreaTypeOptionsDialog, TheFirstBaselineChangeFlag) {
  struct Case {
    const char* opening;
    const char* chosen;  // null: left as it opened
    bool minTyped;
    bool changed;
  } const cases[] = {
      {"ascent", "fixed", false, true}, {"fixed", nullptr, false, false}, {"fixed", nullptr, true, true},
      {"cap", nullptr, true, false},    {"leading", "cap", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opening) + " to " + (c.chosen ? c.chosen : "itself"));
    VXMAreaTypeOptionsValues v = text_options_frame();
    v.mode = c.opening;
    v.fixedMin = 4;
    // The opening mode and minimum go in both within the values and as separate arguments. They
    // agree here, so a dialog left alone reports no change.
    TextOptionsAreaRig r(false, v, false, VXMSetupUnits::points, c.opening, 4);
    QComboBox* modes = r.dialog->baselinePicker();
    if (c.chosen) {
      // Looks the entry up by its stored key, not by its visible label.
      const int at = modes->findData(QString(c.chosen));
      modes->setCurrentIndex(at);
      // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the test
      // sends it to stand for the user's choice.
      Q_EMIT modes->activated(at);
    }
    VXMLocaleNumberField* min = r.dialog->field("fixedMin");
    EXPECT_EQ(min->isEnabled(), r.dialog->values.mode == "fixed");
    // Two ways to change the minimum: typed from 4 to 9 where the field is enabled, or written
    // straight into the values where it is not. The second proves that the flag ignores it outside
    // "fixed".
    if (c.minTyped && min->isEnabled()) text_options_type(min, "9", Qt::Key_Tab);
    if (c.minTyped && !min->isEnabled()) r.dialog->values.fixedMin = 9;  // changed while it takes no input
    r.dialog->pressOK();
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(r.handed->mode, c.chosen ? c.chosen : c.opening);
  }
  // NaN is not equal even to itself, so two NaN minimums count as a change although the mode stays
  // "fixed".
  EXPECT_TRUE(vxmAreaTypeBaselineChanged("fixed", "fixed", std::nan(""), std::nan("")));
}

// Covers the compact form, which has insets and alignment but no size, baseline or minimum fields,
// and keys that the pickers do not list.
TEST(AreaTypeOptionsDialog, TheCompactFormAndKeysItDoesNotKnow) {
  VXMAreaTypeOptionsValues v = text_options_frame();
  v.vAlign = "sideways";
  v.mode = "roman";
  TextOptionsAreaRig compact(true, v, true, VXMSetupUnits::points, "roman", 0);
  EXPECT_EQ(compact.dialog->findChild<QLabel*>("title")->text(), "Text Frame Options");
  EXPECT_EQ(compact.dialog->field("width"), nullptr);
  EXPECT_EQ(compact.dialog->field("fixedMin"), nullptr);
  EXPECT_EQ(compact.dialog->baselinePicker(), nullptr);
  EXPECT_FALSE(compact.dialog->findChild<QLineEdit*>("paragraphSpacingLimit")->isEnabled());
  EXPECT_EQ(compact.dialog->findChild<QWidget*>("spacingLimit")->toolTip(),
            "Not implemented: Justify spreads the free space evenly across the lines.");
  EXPECT_EQ(compact.dialog->alignPicker()->currentIndex(), -1) << "a key outside the table is no choice";
  focusFirstEditableField(compact.dialog.get());
  EXPECT_EQ(compact.dialog->focusWidget(), compact.dialog->field("insetTop"));
  QTest::keyClick(compact.dialog->field("insetTop"), Qt::Key_Return);  // Return presses OK
  ASSERT_TRUE(compact.handed);
  // Unlisted keys survive an OK unchanged. Neither the picker with no selection nor the absent
  // baseline picker replaces them with a default.
  EXPECT_EQ(compact.handed->vAlign, "sideways");
  EXPECT_EQ(compact.handed->mode, "roman");
  QTest::keyClick(compact.dialog->field("insetTop"), Qt::Key_Escape);
  EXPECT_EQ(compact.cancels, 1);

  TextOptionsAreaRig full(false, text_options_frame(), false, VXMSetupUnits::points);
  focusFirstEditableField(full.dialog.get());
  // The full form starts with the size fields, so the first focus goes to width; the compact form
  // has none and starts at insetTop.
  EXPECT_EQ(full.dialog->focusWidget(), full.dialog->field("width"));
}

TEST(TypeOnPathOptionsDialog, TheOffsetNoteTheFlipAndWhatOkHands) {
  dialogsTestApp();
  // The length is shown as a whole number, so 311.5 reads 312. With a length of 0 or NaN the note
  // is the bare unit.
  EXPECT_EQ(vxmTypeOnPathOffsetNote(311.5), "px  (path length 312 px)");
  EXPECT_EQ(vxmTypeOnPathOffsetNote(0), "px");
  EXPECT_EQ(vxmTypeOnPathOffsetNote(std::nan("")), "px");

  std::vector<VXMTypeOnPathOptionsValues> handed;
  VXMTypeOnPathOptionsValues v;
  v.align = "center";
  v.flip = true;
  v.spacing = 2;
  v.offset = 10;
  v.pathLength = 311.5;
  // The text is flipped already, but the path does not allow a change: the box stays checked and
  // disabled, and a note gives the reason.
  v.canFlip = false;
  v.effect = "skew";
  VXMTypeOnPathOptionsDialog d([] {}, [&](const VXMTypeOnPathOptionsValues& out) { handed.push_back(out); }, v);
  EXPECT_EQ(d.offsetNote()->text(), "px  (path length 312 px)");
  EXPECT_FALSE(d.effectPicker()->isEnabled());
  EXPECT_EQ(d.effectPicker()->currentText(), "Telvarin");
  EXPECT_EQ(d.alignPicker()->currentText(), "Center");
  EXPECT_FALSE(d.flipBox()->isEnabled());
  EXPECT_TRUE(d.flipBox()->isChecked());
  ASSERT_TRUE(d.flipNote());
  EXPECT_EQ(d.flipNote()->text(), "Flip is unavailable: the underlying path could not be reversed.");
  focusFirstEditableField(&d);
  // The focus skips the pickers and lands on the first field that takes typed text.
  EXPECT_EQ(d.focusWidget(), d.spacingField());

  text_options_type(d.spacingField(), "-20", Qt::Key_Tab);
  text_options_type(d.offsetField(), "-20", Qt::Key_Return);
  // Exactly one result, as Tab hands nothing and only Return does. It is an ASSERT because the
  // lines below index handed[0].
  ASSERT_EQ(handed.size(), 1u);
  // Spacing may be negative and passes as typed, while the same -20 as an offset is raised to 0.
  EXPECT_EQ(handed[0].spacing, -20);
  EXPECT_EQ(handed[0].offset, 0);
  EXPECT_TRUE(handed[0].flip);
  EXPECT_EQ(handed[0].align, "center");
  // The "skew" that went in is not handed back; OK delivers the follow-path effect.
  EXPECT_EQ(handed[0].effect, kVXMFollowPathEffect);
  // The path length and canFlip only inform the dialog. 311.5 and false went in, but the result
  // carries 0 and true, so a caller must not read them from it.
  EXPECT_EQ(handed[0].pathLength, 0);
  EXPECT_TRUE(handed[0].canFlip);

  v.canFlip = true;
  v.pathLength = 0;
  VXMTypeOnPathOptionsDialog flippable([] {}, [&](const VXMTypeOnPathOptionsValues& out) { handed.push_back(out); },
                                       v);
  EXPECT_EQ(flippable.flipNote(), nullptr);
  EXPECT_EQ(flippable.offsetNote()->text(), "px");
  // The box opens checked because v.flip is still true, so one click turns the flip off. The
  // offset of 10 was not touched and comes back as it was.
  flippable.flipBox()->click();
  flippable.pressOK();
  EXPECT_FALSE(handed.back().flip);
  EXPECT_EQ(handed.back().offset, 10);
}

}  // namespace
