#include "app/dialogs/move_dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "app/dialogs/numeric_input.h"

namespace {

QString numberText(double v) {
  if (std::fabs(v) < 5e-13) v = 0;
  return QString::number(v, 'g', 10);
}

// A line edit bound to a double: a number or arithmetic commits, anything else shows the value again.
QLineEdit* numberField(QWidget* parent, QFormLayout* form, const QString& label, const char* name, double* value,
                       std::function<void()> changed) {
  auto* edit = new QLineEdit(numberText(*value), parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setAlignment(Qt::AlignRight);
  QObject::connect(edit, &QLineEdit::editingFinished, parent, [edit, value, changed] {
    if (const std::optional<double> v = evaluateArithmetic(edit->text().toStdString())) {
      *value = *v;
      if (changed) changed();
    }
    edit->setText(numberText(*value));
  });
  form->addRow(label, edit);
  return edit;
}

void buttonRow(QWidget* self, QVBoxLayout* column, const QString& okTitle, std::function<void(bool copy)> ok,
               std::function<void()> cancel) {
  auto* row = new QHBoxLayout;
  auto* copy = new QPushButton(QObject::tr("Copy"), self);
  copy->setObjectName("copy");
  row->addWidget(copy);
  row->addStretch();
  auto* cancelButton = new QPushButton(QObject::tr("Cancel"), self);
  cancelButton->setObjectName("cancel");
  auto* okButton = new QPushButton(okTitle, self);
  okButton->setObjectName("ok");
  okButton->setDefault(true);
  row->addWidget(cancelButton);
  row->addWidget(okButton);
  column->addLayout(row);
  // A field being edited commits before the buttons act.
  auto commitFocus = [self] {
    if (auto* edit = qobject_cast<QLineEdit*>(self->focusWidget())) Q_EMIT edit->editingFinished();
  };
  QObject::connect(okButton, &QPushButton::clicked, self, [ok, commitFocus] { commitFocus(), ok(false); });
  QObject::connect(copy, &QPushButton::clicked, self, [ok, commitFocus] { commitFocus(), ok(true); });
  QObject::connect(cancelButton, &QPushButton::clicked, self, [cancel] { cancel(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), self);
  QObject::connect(escape, &QShortcut::activated, self, [cancel] { cancel(); });
}

}  // namespace

void VXMMoveModel::derivePolar() {
  distance = std::hypot(horizontal, vertical);
  angle = std::atan2(-vertical, horizontal) * 180 / std::numbers::pi;
}

void VXMMoveModel::deriveCartesian() {
  const double radians = angle * std::numbers::pi / 180;
  horizontal = distance * std::cos(radians);
  vertical = -distance * std::sin(radians);
}

VXMMoveDialogView::VXMMoveDialogView(VXMMoveModel m, QWidget* parent) : QWidget(parent), model(m) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  auto* form = new QFormLayout;
  numberField(this, form, tr("Horizontal:"), "horizontal", &model.horizontal, [this] { model.derivePolar(), refresh(); });
  numberField(this, form, tr("Vertical:"), "vertical", &model.vertical, [this] { model.derivePolar(), refresh(); });
  numberField(this, form, tr("Distance:"), "distance", &model.distance, [this] { model.deriveCartesian(), refresh(); });
  numberField(this, form, tr("Angle:"), "angle", &model.angle, [this] { model.deriveCartesian(), refresh(); });
  column->addLayout(form);
  buttonRow(
      this, column, tr("OK"),
      [this](bool copy) {
        if (onOK) onOK(model.horizontal, model.vertical, copy);
      },
      [this] {
        if (onCancel) onCancel();
      });
}

QLineEdit* VXMMoveDialogView::field(const char* name) const { return findChild<QLineEdit*>(QString::fromLatin1(name)); }

void VXMMoveDialogView::refresh() {
  const std::pair<const char*, double> values[] = {{"horizontal", model.horizontal},
                                                   {"vertical", model.vertical},
                                                   {"distance", model.distance},
                                                   {"angle", model.angle}};
  for (const auto& [name, value] : values)
    if (QLineEdit* edit = field(name)) edit->setText(numberText(value));
}

VXMTransformEachDialogView::VXMTransformEachDialogView(VXMTransformEachModel m, QWidget* parent)
    : QWidget(parent), model(m) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  auto* form = new QFormLayout;
  numberField(this, form, tr("Scale Horizontal (%):"), "scaleH", &model.scaleH, {});
  numberField(this, form, tr("Scale Vertical (%):"), "scaleV", &model.scaleV, {});
  numberField(this, form, tr("Move Horizontal:"), "moveH", &model.moveH, {});
  numberField(this, form, tr("Move Vertical:"), "moveV", &model.moveV, {});
  numberField(this, form, tr("Angle:"), "angle", &model.angle, {});
  auto* random = new QCheckBox(tr("Random"), this);
  random->setObjectName("random");
  connect(random, &QCheckBox::toggled, this, [this](bool on) { model.random = on; });
  form->addRow(QString(), random);
  column->addLayout(form);
  buttonRow(
      this, column, tr("OK"),
      [this](bool copy) {
        if (onApply) onApply(model, copy);
      },
      [this] {
        if (onCancel) onCancel();
      });
}

QLineEdit* VXMTransformEachDialogView::field(const char* name) const {
  return findChild<QLineEdit*>(QString::fromLatin1(name));
}
