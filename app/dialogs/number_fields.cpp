/*
 * Binds line edits to doubles owned elsewhere: typed text is parsed into the double, and the
 * double is formatted back in the user's locale. One field type does this on every text change,
 * the others when they commit. The committing fields keep an edited flag that typing sets and
 * setText does not, so merely leaving a field never rounds its value to the digits shown. Whoever
 * changes the double behind a committing field must call valueChanged to show it.
 */
#include "app/dialogs/number_fields.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "app/fields/numeric_field_editing.h"
#include "app/fields/numeric_input.h"

QString vxmLocaleNumberText(double value, int maxFraction) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  QString text = locale.toString(value, 'f', maxFraction);
  const QString point = locale.decimalPoint();
  // Zeros are cut only behind a decimal point, so 100 written with no fraction stays 100. With
  // three digits, 12.500 becomes 12.5 and 3.000 loses its point too.
  if (maxFraction > 0 && text.contains(point)) {
    while (text.endsWith(locale.zeroDigit())) text.chop(locale.zeroDigit().size());
    if (text.endsWith(point)) text.chop(point.size());
  }
  // A tiny negative value rounds to "-0".
  if (text == locale.negativeSign() + locale.zeroDigit()) text = locale.zeroDigit();
  return text;
}

namespace {

double clampToLimit(double v) { return std::clamp(v, -VXMUnitTextField::kLimit, VXMUnitTextField::kLimit); }

void setupNumberField(QLineEdit* field, int width) {
  field->setAlignment(Qt::AlignRight);
  field->setFixedWidth(width);
  VXMNumericFieldEditing::markNumeric(field);
}

}  // namespace

void vxmAddFieldRowWithUnit(QFormLayout* form, const QString& label, QWidget* field, const QString& unit,
                            QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->addWidget(field);
  auto* sign = new QLabel(unit, parent);
  sign->setFixedWidth(24);
  row->addWidget(sign);
  form->addRow(label, row);
}

VXMUnitTextField::VXMUnitTextField(double* value, QString u, int fractionDigits, QWidget* parent)
    : QLineEdit(parent), unit(std::move(u)), value_(value), fractionDigits_(fractionDigits) {
  setupNumberField(this, 100);
  setText(displayText(*value_));
  // textEdited reports the user's changes and not setText, so refreshing the text never marks the
  // field as edited.
  connect(this, &QLineEdit::textEdited, this, [this] { edited_ = true; });
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (edited_)
      commit();
    else if (onCommit)
      onCommit();
  });
}

QString VXMUnitTextField::displayText(double v) const {
  // Only the text is rounded: 12.7 shows as 13 while the bound value stays 12.7 until the user
  // edits the field.
  if (unit.toLower() == QStringLiteral("mm")) return vxmLocaleNumberText(std::round(v), 0);
  return vxmLocaleNumberText(v, fractionDigits_);
}

bool VXMUnitTextField::commitPending() { return edited_ && commit(); }

bool VXMUnitTextField::commit() {
  // Cleared first, so a focus change caused by onCommit cannot commit the same text again.
  edited_ = false;
  const std::string typed = text().toStdString();
  // Unit text is tried before arithmetic. In a "pt" field holding 10, "+5pt" is relative and gives
  // 15, while "+5" has no suffix, falls through to arithmetic and gives 5.
  std::optional<double> v = parseUnitLength(typed, unit.toStdString(), *value_);
  if (!v) v = evaluateArithmetic(typed);
  if (!v || !std::isfinite(*v)) {
    setText(displayText(*value_));
    return false;
  }
  *value_ = clampToLimit(*v);
  setText(displayText(*value_));
  if (onCommit) onCommit();
  return true;
}

void VXMUnitTextField::valueChanged() {
  if (hasFocus()) return;
  edited_ = false;
  setText(displayText(*value_));
}

void VXMUnitTextField::focusOutEvent(QFocusEvent* event) {
  commitPending();
  QLineEdit::focusOutEvent(event);
}

VXMTransformNumField::VXMTransformNumField(double* value, QWidget* parent) : QLineEdit(parent), value_(value) {
  setupNumberField(this, 80);
  setText(vxmLocaleNumberText(*value_, 2));
  // textChanged also fires for setText, so it is connected after the first text is set. Otherwise
  // a value of 1.234, shown as 1.23, would be rounded just by opening the dialog.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    const std::string typed = text.toStdString();
    std::optional<double> v = parseDoubleCLocale(typed);
    // Arithmetic also takes a decimal comma, so "1,5" gives 1.5. Half-typed text such as "12+"
    // gives nothing and leaves the 12 read one keystroke earlier.
    if (!v || !std::isfinite(*v)) v = evaluateArithmetic(typed);
    if (v && std::isfinite(*v)) *value_ = clampToLimit(*v);
  });
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (onCommit) onCommit();
  });
}

VXMLocaleEditField::VXMLocaleEditField(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textEdited, this, [this] { edited_ = true; });
  // Fires on Return and again on leaving the field; the second time the flag is already clear and
  // nothing happens.
  connect(this, &QLineEdit::editingFinished, this, [this] { commitPending(); });
}

bool VXMLocaleEditField::commitPending() {
  if (!edited_) return false;
  edited_ = false;
  QLocale locale;
  // Group separators are refused rather than skipped, so "1,234" in an English locale is not
  // silently taken as 1234.
  locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  const bool taken = take(locale, text().trimmed());
  // Runs on refusal too, which brings the old number back, and before onCommit, so the listener
  // finds text and value in step.
  valueChanged();
  if (taken && onCommit) onCommit();
  return taken;
}

VXMLocaleNumberField::VXMLocaleNumberField(double* value, double low, double high, int maxFraction, QWidget* parent)
    : VXMLocaleEditField(parent), value_(value), low_(low), high_(high), maxFraction_(maxFraction) {
  setupNumberField(this, 52);
  setText(vxmLocaleNumberText(*value_, maxFraction_));
}

bool VXMLocaleNumberField::take(const QLocale& locale, const QString& text) {
  bool ok = false;
  // The range limits the stored value: with a scale of 2 and a high limit of 50, typing 30 gives
  // 60, stores 50 and shows 25.
  const double v = locale.toDouble(text, &ok);
  if (!ok || !std::isfinite(v)) return false;
  *value_ = std::clamp(v * scale_, low_, high_);
  return true;
}

void VXMLocaleNumberField::valueChanged() { setText(vxmLocaleNumberText(*value_ / scale_, maxFraction_)); }

void VXMLocaleNumberField::setScale(double pointsPerShown) {
  // A zero, negative or non-finite factor falls back to 1, so valueChanged never divides by zero.
  scale_ = pointsPerShown > 0 && std::isfinite(pointsPerShown) ? pointsPerShown : 1;
  valueChanged();
}
