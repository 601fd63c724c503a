/*
 * Turns text typed into the picker's hex and number fields into committed values. Typing goes into
 * state_, and Return, loss of focus or the registered flush leads to commitText, which parses it,
 * shows the tidied form and calls the commit callback, or puts the last value back when the text
 * doesn't parse. The fields don't store what they commit: value_ changes through setValue, which
 * leaves the text alone while the user is editing it. Number fields also report each parsable edit
 * live.
 */
#include "palettes/colour/picker_fields.h"

#include <QFocusEvent>
#include <QFontDatabase>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/fields/numeric_field_editing.h"
#include "app/fields/numeric_input.h"

namespace vxm::palettes {

namespace {

QFont pickerFieldFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(11);
  return font;
}

void pickerFieldStyle(QLineEdit& field, int width, Qt::Alignment alignment) {
  field.setFont(pickerFieldFont());
  field.setFixedWidth(width);
  field.setAlignment(alignment | Qt::AlignVCenter);
  field.setPlaceholderText(QString());
  field.setFrame(true);
}

// Puts s in unless the field already shows it: setText on the same text
// would still reset the cursor and repaint the field.
void pickerFieldShow(QLineEdit& field, const std::string& s) {
  const QString text = QString::fromStdString(s);
  if (field.text() != text) field.setText(text);
}

}  // namespace

// Accepts 3 or 6 hex digits after dropping every # and space and trimming other white space at the
// ends. "#1a f" becomes "1AF" and then "11AAFF"; other lengths, such as 4 or 8, give nullopt.
std::optional<std::string> normalizePickerHex(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != '#' && c != ' ') s += c;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  // The cast matters because the character functions are undefined for negative values, which
  // non-ASCII bytes can have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  if (s.size() == 3) return std::string{s[0], s[0], s[1], s[1], s[2], s[2]};
  if (s.size() == 6) return s;
  return std::nullopt;
}

std::optional<double> parsePickerNumber(std::string_view text) {
  std::string t(text);
  // A decimal comma counts as a point, so "12,5" reads as 12.5.
  std::replace(t.begin(), t.end(), ',', '.');
  const std::optional<double> v = parseDoubleCLocale(t);
  // NaN is refused here because it fails both comparisons in clamped and would come out unbounded.
  if (!v || std::isnan(*v)) return std::nullopt;
  return v;
}

std::string pickerShownNumber(double v) {
  char out[40];
  // Rounding first takes halves away from zero (2.5 shows as 3, where the format alone could give
  // 2). A value such as -0.4 rounds to negative zero, hence the "-0" case.
  std::snprintf(out, sizeof out, "%.0f", std::round(v));
  return std::string(out) == "-0" ? "0" : out;
}

// ---- both fields --------------------------------------------------------------------------------

VXMPickerField::VXMPickerField(VXMPickerRegister reg, int width, Qt::Alignment align, QWidget* parent)
    : QLineEdit(parent), register_(std::move(reg)) {
  pickerFieldStyle(*this, width, align);
  // textEdited fires for the user's typing but not for setText, so show doesn't feed back into
  // typed.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { state_.typed(t.toStdString()); });
  connect(this, &QLineEdit::returnPressed, this, [this] { commitText(); });
}

void VXMPickerField::show(const std::string& s) {
  state_.set(s);
  pickerFieldShow(*this, s);
}

void VXMPickerField::showValueUnlessEdited() {
  // Both conditions are needed: a focused but untouched field still follows the model.
  if (hasFocus() && state_.edited) return;
  show(shownValue());
}

void VXMPickerField::flushIfEdited() {
  // Without this test, leaving or flushing an untouched field would commit text nobody typed.
  if (state_.edited) commitText();
}

void VXMPickerField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  show(shownValue());
  if (register_) {
    // The closure may outlive the field, so it holds a QPointer and does nothing once the field is
    // gone.
    QPointer<VXMPickerField> self(this);
    register_([self] {
      if (self) self->flushIfEdited();
    });
  }
  VXMNumericFieldEditing::scheduleSelectAll(this);
}

void VXMPickerField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (state_.edited) commitText();
}

// ---- hex field ------------------------------------------------------------------------------------

VXMPickerHexField::VXMPickerHexField(std::string value, VXMPickerRegister reg,
                                     std::function<void(const std::string&)> commit, QWidget* parent)
    : VXMPickerField(std::move(reg), 62, Qt::AlignLeading, parent),
      value_(std::move(value)),
      commit_(std::move(commit)) {
  // Done here because value_ doesn't exist yet while the base constructor runs.
  show(value_);
}

void VXMPickerHexField::setValue(std::string value) {
  value_ = std::move(value);
  showValueUnlessEdited();
}

void VXMPickerHexField::commitText() {
  if (std::optional<std::string> n = normalizePickerHex(state_.text)) {
    // Shown before the callback, so that a setValue made from inside commit_ comes later and isn't
    // overwritten by this text.
    show(*n);
    if (commit_) commit_(*n);
  } else {
    show(value_);
  }
}

// ---- number field -----------------------------------------------------------------------------------

VXMPickerNumField::VXMPickerNumField(double value, double lower, double upper, VXMPickerRegister reg,
                                     std::function<void(double)> live, std::function<void(double)> commit,
                                     QWidget* parent)
    : VXMPickerField(std::move(reg), 46, Qt::AlignTrailing, parent),
      value_(value),
      lower_(lower),
      upper_(upper),
      live_(std::move(live)),
      commit_(std::move(commit)) {
  show(pickerShownNumber(value_));
  // After the shared handler has taken the typing in.
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (!state_.edited || !live_) return;
    // The live value is clamped but the text stays as typed: in a 0...100 field "250" reports 100
    // and still reads 250 until the commit rewrites it.
    if (std::optional<double> v = parsePickerNumber(state_.text)) live_(clamped(*v));
  });
}

// The upper bound is applied last and wins if the bounds are crossed. In 0...255, 300 gives 255
// and -5 gives 0.
double VXMPickerNumField::clamped(double v) const {
  double c = v <= lower_ ? lower_ : v;
  if (upper_ < c) c = upper_;
  return c;
}

std::string VXMPickerNumField::shownValue() const { return pickerShownNumber(value_); }

void VXMPickerNumField::setValue(double value) {
  // Kept unrounded, though the field shows whole numbers: 33.4 reads as 33.
  value_ = value;
  showValueUnlessEdited();
}

void VXMPickerNumField::commitText() {
  if (std::optional<double> v = parsePickerNumber(state_.text)) {
    const double c = clamped(*v);
    show(pickerShownNumber(c));
    if (commit_) commit_(c);
  } else {
    show(pickerShownNumber(value_));
  }
}

}  // namespace vxm::palettes
