/*
 * Turns typed text into a guide position and offers it in a small form. The model reads only its
 * own text, so the view copies the field into it before each commit() or ok(), and copies the
 * formatted result back after Return. The value stays in the display unit until ok() converts it
 * to points. Showing the view runs appear(), which refills the field from the stored value.
 */
#include "app/dialogs/guide_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "app/fields/numeric_input.h"

// Conversion to a 64-bit integer is defined only within that type's range, so values that are not
// finite or reach 9.2e18 are printed as floating point first. In millimetres 12.5 gives "13" and
// -12.5 gives "-13"; in another unit 12 gives "12" and 12.5 gives "12.50".
std::string VXMGuideDialogModel::format(double value) const {
  char buf[64];
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
    std::snprintf(buf, sizeof buf, "%.2f", value);
  } else if (unit == VXMSetupUnits::millimeters) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::llround(value)));
  } else if (std::trunc(value) == value) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
  } else {
    std::snprintf(buf, sizeof buf, "%.2f", value);
  }
  return buf;
}

void VXMGuideDialogModel::commit() {
  std::optional<double> v = parseUnitLength(text, vxmUnitShortName(unit), displayValue);
  if (!v) v = evaluateArithmetic(text);
  if (v) displayValue = *v;
  // Runs whether or not the text could be read: with 12 stored, text that neither reader accepts
  // turns back into "12".
  text = format(displayValue);
}

void VXMGuideDialogModel::ok() {
  // Committing first makes text count that was typed without pressing Return.
  commit();
  if (onOK) onOK(displayValue * vxmPointsPerUnit(unit));
}

void VXMGuideDialogModel::cancel() {
  if (onCancel) onCancel();
}

void VXMGuideDialogModel::appear() {
  text = format(displayValue);
  focused = true;
}

VXMGuideDialog::VXMGuideDialog(VXMGuideDialogModel model, QWidget* parent) : QWidget(parent), model_(std::move(model)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(14);
  row->setAlignment(Qt::AlignTop);

  auto* box = new QGroupBox(tr("Guide Position"), this);
  QFont bold = box->font();
  bold.setBold(true);
  box->setFont(bold);
  auto* fieldRow = new QHBoxLayout(box);
  fieldRow->setContentsMargins(6, 6, 6, 6);
  fieldRow->setSpacing(8);
  auto* axis = new QLabel(QString::fromStdString(model_.axisLabel + ":"), box);
  // The box's bold font would pass down to its children, so the labels and the field are each
  // given the dialog's own font.
  axis->setFont(font());
  axis->setFixedWidth(24);
  axis->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  field_ = new QLineEdit(box);
  field_->setFont(font());
  field_->setFixedWidth(90);
  field_->setAlignment(Qt::AlignRight);
  auto* unit = new QLabel(QString::fromStdString(vxmUnitShortName(model_.unit)), box);
  unit->setFont(font());
  unit->setFixedWidth(24);
  unit->setForegroundRole(QPalette::PlaceholderText);
  fieldRow->addWidget(axis);
  fieldRow->addWidget(field_);
  fieldRow->addWidget(unit);
  row->addWidget(box, 0, Qt::AlignTop);

  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(8);
  buttons->setContentsMargins(0, 4, 0, 0);
  auto* ok = new QPushButton(tr("OK"), this);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  ok->setObjectName("ok");
  cancel->setObjectName("cancel");
  ok->setDefault(true);
  ok->setFixedWidth(86);
  cancel->setFixedWidth(86);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  row->addLayout(buttons);
  setFixedWidth(320);

  // In a VXMFloatingDialog the key then travels on to the window and presses OK, which reads the
  // field again, so the formatted text must already be in it.
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    model_.text = field_->text().toStdString();
    model_.commit();
    field_->setText(QString::fromStdString(model_.text));
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    model_.text = field_->text().toStdString();
    model_.ok();
  });
  connect(cancel, &QPushButton::clicked, this, [this] { model_.cancel(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] { model_.cancel(); });
}

void VXMGuideDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.appear();
  field_->setText(QString::fromStdString(model_.text));
  field_->setFocus();
  // The field is the timer's context object: if it is destroyed within the 200 ms, the block never
  // runs.
  QTimer::singleShot(200, field_, [f = field_] { f->selectAll(); });
}
