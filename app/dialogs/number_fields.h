// The number fields the Move, Transform and Transform Each dialogs stand on.
// Each is a numeric field (app/fields/numeric_field_editing.h: whole text
// selected on entry and double-click) bound to a double the dialog owns.
//
// - VXMUnitTextField: a number in a named unit ("pt", "mm", "°", ...). It
//   reads a unit suffix, relative input and arithmetic (app/fields/
//   numeric_input.h) when it commits (Return or leaving the field, only once
//   the user has changed its text), clamps to ±100000, writes the value and
//   shows it formatted; refused text shows the value again.
// - VXMTransformNumField: a plain number taken on every keystroke that reads
//   as one (the text stays as typed); Return tells the dialog.
// - VXMLocaleNumberField: a number written and read in the user's locale,
//   clamped to a range when it commits.
// Text that reads as infinite or not a number is refused everywhere: it never
// becomes a value. Main thread only.
#pragma once

#include <QLineEdit>
#include <functional>

class QFormLayout;
class QLocale;

// A number in the user's locale (QLocale()): no group separators, at most
// `maxFraction` fraction digits, trailing zeros dropped; never "-0".
QString vxmLocaleNumberText(double value, int maxFraction);

// A form's row of a field followed by its unit's sign (24 wide), the sign
// made over `parent`.
void vxmAddFieldRowWithUnit(QFormLayout* form, const QString& label, QWidget* field, const QString& unit,
                            QWidget* parent);

class VXMUnitTextField : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr double kLimit = 100000;
  // `value` must outlive the field; `fractionDigits` is the formatter's most
  // fraction digits (a "mm" field shows whole millimetres).
  VXMUnitTextField(double* value, QString unit, int fractionDigits, QWidget* parent = nullptr);

  // Told after a commit that took a value, and on Return in an unchanged field.
  std::function<void()> onCommit;
  const QString unit;

  // The text shown for a value.
  QString displayText(double v) const;
  // Reads the text into the value when the user has changed it since the
  // last commit; true when a value was taken.
  bool commitPending();
  // The bound value changed from outside: shown again unless the user is
  // typing in the field.
  void valueChanged();

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool commit();
  double* value_;
  int fractionDigits_;
  bool edited_ = false;
};

class VXMTransformNumField : public QLineEdit {
  Q_OBJECT

 public:
  VXMTransformNumField(double* value, QWidget* parent = nullptr);
  // Told on Return (the value is already current).
  std::function<void()> onCommit;

 private:
  double* value_;
};

// A number in the user's locale (no group separators) bound to a value the
// dialog owns. The text is read once the user has changed it, on Return and
// on leaving the field: a value it gives is taken and the field told;
// either way the field shows the bound value again.
class VXMLocaleEditField : public QLineEdit {
  Q_OBJECT

 public:
  // Told after a commit that took a value.
  std::function<void()> onCommit;
  // Reads the text when the user has changed it; true when a value was taken.
  bool commitPending();
  // The bound value changed from outside (a slider, a stepper): shown again.
  virtual void valueChanged() = 0;

 protected:
  explicit VXMLocaleEditField(QWidget* parent);
  // Takes the value of `text` read in `locale`; false when it gives none
  // that the field accepts (the bound value then stays).
  virtual bool take(const QLocale& locale, const QString& text) = 0;

 private:
  bool edited_ = false;
};

class VXMLocaleNumberField : public VXMLocaleEditField {
  Q_OBJECT

 public:
  VXMLocaleNumberField(double* value, double low, double high, int maxFraction, QWidget* parent = nullptr);
  void valueChanged() override;
  // The bound value is held in a unit `pointsPerShown` times the shown one
  // (a length in points shown in millimetres): it is shown divided by the
  // factor and a typed value is stored multiplied by it. The range applies
  // to the stored value. 1 unless set.
  void setScale(double pointsPerShown);

 protected:
  bool take(const QLocale& locale, const QString& text) override;

 private:
  double* value_;
  double low_, high_;
  int maxFraction_;
  double scale_ = 1;
};
