// The picker's hex and number fields: what they accept, and typing, Return,
// leaving the field, the flush closure and values from the owner on real
// line edits (offscreen).
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../../app/controller/controller_test_util.h"
#include "palettes/colour/picker_fields.h"

namespace {

using vxm::palettes::VXMPickerHexField;
using vxm::palettes::VXMPickerNumField;

// Spaces, tabs and line breaks are dropped even between digits, and so are leading # signs,
// however many. Three digits are doubled one by one (f0a gives FF00AA). After that six hex digits
// must remain, so five digits or eight with an alpha pair give no value.
TEST(PickerFields, HexTextsNormalised) {
  struct Case {
    const char* text;
    std::optional<std::string> hex;
  } const cases[] = {
      {"#abc", "AABBCC"}, {" ff 00 aa ", "FF00AA"}, {"00ff7f", "00FF7F"}, {"##f0a", "FF00AA"},
      {"12345", std::nullopt}, {"GG0000", std::nullopt}, {"#", std::nullopt}, {"", std::nullopt},
      {"FF00AA80", std::nullopt}, {"\tabc\n", "AABBCC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vxm::palettes::normalizePickerHex(c.text), c.hex);
  }
}

TEST(PickerFields, NumbersReadAsOneLiteral) {
  struct Case {
    const char* text;
    std::optional<double> value;
  } const cases[] = {
      {"300", 300},  {"-4", -4},       {"12,5", 12.5},        {"1e2", 100},        {"12.", 12},
      {".5", 0.5},   {"0x1A", 26},     {" 5", std::nullopt},  {"5 ", std::nullopt}, {"5%", std::nullopt},
      {"nan", std::nullopt}, {"", std::nullopt}, {"1+1", std::nullopt}, {"-", std::nullopt}, {"1,000.5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vxm::palettes::parsePickerNumber(c.text), c.value);
  }
  // Infinity gets through the parser, unlike nan, and is left to the field's range: typed into a
  // field of 0 to 255 it commits 255.
  EXPECT_TRUE(std::isinf(*vxm::palettes::parsePickerNumber("inf")));
  // Halves round away from zero, and a small negative number shows as 0 without a minus sign.
  EXPECT_EQ(vxm::palettes::pickerShownNumber(2.5), "3");
  EXPECT_EQ(vxm::palettes::pickerShownNumber(-2.5), "-3");
  EXPECT_EQ(vxm::palettes::pickerShownNumber(12.4), "12");
  EXPECT_EQ(vxm::palettes::pickerShownNumber(-0.2), "0");
}

// A number field 0...255 in a window, its commits, live reports and flush closures recorded.
struct PickerFieldsWindow {
  QWidget window;
  VXMPickerNumField* number;
  VXMPickerHexField* hex;
  std::vector<double> commits, lives;
  std::vector<std::string> hexes;
  // Both fields register through the same function, so this holds the closure handed over last.
  std::function<void()> flush;

  PickerFieldsWindow() {
    ctltest::app();
    auto reg = [this](std::function<void()> f) { flush = std::move(f); };
    number = new VXMPickerNumField(12.4, 0, 255, reg, [this](double v) { lives.push_back(v); },
                                   [this](double v) { commits.push_back(v); }, &window);
    hex = new VXMPickerHexField("112233", reg, [this](const std::string& h) { hexes.push_back(h); }, &window);
    hex->move(0, 40);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    // Focus events reach a line edit only in an active window, and the commits on leaving a field
    // depend on them.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
  }
  // The text is selected after the focus events have run, so that the first key replaces the old
  // content instead of adding to it.
  void typeInto(QLineEdit* field, const char* text) {
    field->setFocus();
    QCoreApplication::processEvents();
    field->selectAll();
    QTest::keyClicks(field, text);
  }
};

TEST(PickerFields, NumberFieldCommitsClampedAndShowsWhole) {
  PickerFieldsWindow w;
  struct Case {
    const char* typed;
    std::optional<double> committed;
    const char* shown;
  } const cases[] = {
      {"300", 255, "255"}, {"-4", 0, "0"}, {"12,5", 12.5, "13"}, {"1e2", 100, "100"},
      {"inf", 255, "255"}, {"5%", std::nullopt, "12"}, {"nan", std::nullopt, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    w.commits.clear();
    // Every case starts from 12.4 again, which is why refused text falls back to "12".
    w.number->setValue(12.4);
    w.typeInto(w.number, c.typed);
    QTest::keyClick(w.number, Qt::Key_Return);
    // The commit keeps the fraction that the display rounds away: 12,5 commits 12.5 and shows 13.
    EXPECT_EQ(w.commits, c.committed ? std::vector<double>{*c.committed} : std::vector<double>{});
    EXPECT_EQ(w.number->text().toStdString(), c.shown);
    EXPECT_FALSE(w.number->state().edited);
  }
  // Return without typing commits the shown number; leaving without typing commits nothing.
  w.commits.clear();
  w.number->setValue(12.4);
  w.number->setFocus();
  QTest::keyClick(w.number, Qt::Key_Return);
  // The commit is read from the shown text, hence 12 and not the 12.4 that was set.
  EXPECT_EQ(w.commits, std::vector<double>{12});
  w.hex->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.commits, std::vector<double>{12});
}

TEST(PickerFields, TypingIsKeptAndReportedLive) {
  PickerFieldsWindow w;
  w.number->setValue(40);
  w.typeInto(w.number, "12.");
  // One report for each key: "1", "12" and "12." read as 1, 12 and 12.
  EXPECT_EQ(w.lives, (std::vector<double>{1, 12, 12}));
  // A new value from the owner does not replace what is being typed.
  w.number->setValue(99);
  EXPECT_EQ(w.number->text(), "12.");
  // Leaving the field commits it.
  w.hex->setFocus();
  QCoreApplication::processEvents();
  // The typed 12 wins over the 99 that arrived during typing.
  EXPECT_EQ(w.commits, std::vector<double>{12});
  // Unfocused, a new value shows at once.
  w.number->setValue(77);
  EXPECT_EQ(w.number->text(), "77");
  // Deleting a character and typing it again leaves the field clean.
  w.lives.clear();
  w.commits.clear();
  w.number->setFocus();
  QCoreApplication::processEvents();
  // This puts the cursor at the end and clears any selection, so Backspace turns 77 into 7 rather
  // than emptying the field.
  w.number->end(false);
  QTest::keyClick(w.number, Qt::Key_Backspace);
  QTest::keyClicks(w.number, "7");
  EXPECT_FALSE(w.number->state().edited);
  EXPECT_EQ(w.lives, std::vector<double>{7}) << "only the shortened text was reported";
  w.hex->setFocus();
  QCoreApplication::processEvents();
  // The text is back to what the owner's value shows, so leaving has nothing to commit.
  EXPECT_TRUE(w.commits.empty());
  // A lone minus sign reports nothing.
  w.lives.clear();
  w.typeInto(w.number, "-");
  EXPECT_TRUE(w.lives.empty());
}

TEST(PickerFields, AValueShowingTheSameTextLeavesTheFieldAlone) {
  PickerFieldsWindow w;
  w.number->setFocus();
  QCoreApplication::processEvents();
  w.number->setSelection(0, 1);
  // 12.4 and 12.2 both show as "12". Setting a line edit's text drops its selection, so the
  // selection survives only if the text is not written again.
  w.number->setValue(12.2);
  EXPECT_EQ(w.number->selectedText(), "1") << "the same text: the selection stays";
  w.hex->setFocus();
  QCoreApplication::processEvents();
  w.hex->setSelection(2, 2);
  w.hex->setValue("112233");
  EXPECT_EQ(w.hex->selectedText(), "22");
  w.hex->setValue("445566");
  EXPECT_EQ(w.hex->text(), "445566") << "another text replaces it";
  EXPECT_FALSE(w.hex->hasSelectedText());
}

TEST(PickerFields, HexFieldAndTheFlushClosure) {
  PickerFieldsWindow w;
  w.typeInto(w.hex, "#abc");
  ASSERT_TRUE(w.flush) << "gaining focus handed the flush closure over";
  w.flush();
  EXPECT_EQ(w.hexes, std::vector<std::string>{"AABBCC"});
  EXPECT_EQ(w.hex->text(), "AABBCC");
  w.flush();
  EXPECT_EQ(w.hexes.size(), 1u) << "nothing pending: the closure does nothing";
  // The recorder never passes AABBCC back through setValue, so the owner's value is still the
  // 112233 from construction, and refused text returns to that.
  for (const char* bad : {"12345", "GG0000", "FF00AA80"}) {
    SCOPED_TRACE(bad);
    w.typeInto(w.hex, bad);
    QTest::keyClick(w.hex, Qt::Key_Return);
    EXPECT_EQ(w.hex->text().toStdString(), "112233") << "reverts to the owner's value";
  }
  EXPECT_EQ(w.hexes.size(), 1u);
}

}  // namespace
