// The one-line hex and number fields of the colour picker and the gradient
// palette. Each keeps the user's typing apart from the value its owner
// passes in: the owner's value shows until the user types; what was typed is
// committed on Return, when the field loses the keyboard, or when the owner
// runs the flush closure the field handed over on gaining it; and a value
// that changes underneath never overwrites text still being edited. Text
// that does not read reverts silently to the owner's value.
//
// VXMPickerFieldState is that behaviour without a widget (plain C++); the two
// fields are QLineEdits that feed it. Main thread.
#pragma once

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vxm::palettes {

// The field's text as typed against the text it last put there itself.
struct VXMPickerFieldState {
  std::string text;     // what the field shows
  std::string lastSet;  // what the field itself last put into text
  bool edited = false;  // text differs from lastSet: typed, not committed

  // The field puts s in (appearing, focus gained, a new value, commit,
  // revert): clean again.
  void set(std::string s) {
    lastSet = s;
    text = std::move(s);
    edited = false;
  }
  // The user typed: edited while the text differs from lastSet.
  void typed(std::string s) {
    edited = s != lastSet;
    text = std::move(s);
  }
};

// Six upper-case hex digits, or nothing: every "#" and space removed, white
// space trimmed, upper-cased; three digits are doubled (F0A gives FF00AA);
// six are taken as they are; anything else (eight digits too) is nothing.
std::optional<std::string> normalizePickerHex(std::string_view text);
// The number field's reading: "," read as "."; the whole text one C-locale
// floating-point literal (hexadecimal forms and "inf" included, "nan" not;
// no white space, unit or arithmetic); nothing otherwise.
std::optional<double> parsePickerNumber(std::string_view text);
// The nearest whole number, halves away from zero, "-" for negatives.
std::string pickerShownNumber(double v);

// Hands the owner a field's flush closure each time the field gains focus.
using VXMPickerRegister = std::function<void(std::function<void()> flush)>;

// What both fields share: the typing kept apart from the owner's value, the
// commit on Return and when the field loses the keyboard, and the flush
// closure handed to the owner each time the field gains it.
class VXMPickerField : public QLineEdit {
  Q_OBJECT
 public:
  const VXMPickerFieldState& state() const { return state_; }
  // Commits typed text (as Return does); nothing when clean.
  void flushIfEdited();

 protected:
  // Styled `width` points wide, its text aligned by `align`.
  VXMPickerField(VXMPickerRegister reg, int width, Qt::Alignment align, QWidget* parent);
  // The owner's value as the field shows it.
  virtual std::string shownValue() const = 0;
  // Reads what was typed: hands it to the owner, or shows the owner's value again.
  virtual void commitText() = 0;
  // Puts s in the field: clean again.
  void show(const std::string& s);
  // Shows the owner's value unless the field is focused and edited.
  void showValueUnlessEdited();
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  VXMPickerFieldState state_;

 private:
  VXMPickerRegister register_;
};

class VXMPickerHexField : public VXMPickerField {
  Q_OBJECT
 public:
  // value: the owner's colour text (six digits without "#" in the picker).
  VXMPickerHexField(std::string value, VXMPickerRegister reg, std::function<void(const std::string&)> commit,
                    QWidget* parent = nullptr);

  // A new value from the owner: shown unless the field is focused and edited.
  void setValue(std::string value);
  const std::string& value() const { return value_; }

 private:
  std::string shownValue() const override { return value_; }
  void commitText() override;

  std::string value_;
  std::function<void(const std::string&)> commit_;
};

class VXMPickerNumField : public VXMPickerField {
  Q_OBJECT
 public:
  VXMPickerNumField(double value, double lower, double upper, VXMPickerRegister reg,
                    std::function<void(double)> live, std::function<void(double)> commit, QWidget* parent = nullptr);

  void setValue(double value);
  double value() const { return value_; }
  // The number clamped to the field's range.
  double clamped(double v) const;

 private:
  std::string shownValue() const override;
  void commitText() override;

  double value_;
  double lower_, upper_;
  std::function<void(double)> live_;
  std::function<void(double)> commit_;
};

}  // namespace vxm::palettes
