/*
 * Turns typed text into an offset distance and hands it over in points together with a join name.
 * The view copies the field's text into its model, the model parses it on commit, and the view
 * shows the normalised text again. The offset stays in the display unit throughout; only ok()
 * converts it.
 */
#include "app/dialogs/offset_path_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/dialogs/number_fields.h"
#include "app/fields/numeric_field_editing.h"
#include "app/fields/numeric_input.h"

std::string VXMOffsetPathDialogModel::shownText() const { return vxmLocaleNumberText(offset, 3).toStdString(); }

void VXMOffsetPathDialogModel::commit() {
  // Arithmetic is tried only when the text does not read as a length.
  std::optional<double> v = parseUnitLength(text, vxmUnitShortName(units), offset);
  if (!v) v = evaluateArithmetic(text);
  // Tests the value in points, not the typed one: at 72 points to the unit, 1e308 is finite but
  // its product overflows, so the old offset stays.
  if (v && std::isfinite(*v * vxmPointsPerUnit(units))) offset = *v;
  text = shownText();
}

// Commits first so that the conversion uses the latest text. At 72 points to the unit, an offset
// of 0.5 is handed over as 36.
void VXMOffsetPathDialogModel::ok() {
  commit();
  if (onOK) onOK(offset * vxmPointsPerUnit(units), join);
}

void VXMOffsetPathDialogModel::cancel() {
  if (onCancel) onCancel();
}

VXMOffsetPathDialogView::VXMOffsetPathDialogView(VXMOffsetPathDialogModel model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  // Replaces any text the model arrived with, so the field always opens on the current offset.
  model_.text = model_.shownText();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  auto* form = new QFormLayout;
  auto* fieldRow = new QHBoxLayout;
  field_ = new QLineEdit(QString::fromStdString(model_.text), this);
  field_->setObjectName("offset");
  field_->setAlignment(Qt::AlignRight);
  field_->setFixedWidth(80);
  VXMNumericFieldEditing::markNumeric(field_);
  fieldRow->addWidget(field_);
  fieldRow->addWidget(new QLabel(QString::fromStdString(vxmUnitShortName(model_.units)), this));
  form->addRow(tr("Offset:"), fieldRow);
  join_ = new QComboBox(this);
  join_->setObjectName("join");
  // The plain name is stored as item data and only the label is capitalised; the model gets its
  // join from the data, never from the label.
  for (const char* j : {"miter", "round", "bevel"}) {
    QString title = QString::fromLatin1(j);
    title[0] = title[0].toUpper();
    join_->addItem(title, QString::fromLatin1(j));
  }
  // findData() gives -1 for a name not in the menu; max turns that into the first entry.
  join_->setCurrentIndex(std::max(0, join_->findData(QString::fromStdString(model_.join))));
  form->addRow(tr("Joins:"), join_);
  column->addLayout(form);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(tr("Cancel"), this);
  auto* ok = new QPushButton(tr("OK"), this);
  // Without focus of their own, the buttons leave it in the field when clicked, so editingFinished
  // does not fire. The OK handler therefore copies the field's text itself.
  for (QPushButton* b : {cancel, ok}) b->setFocusPolicy(Qt::NoFocus);
  ok->setObjectName("ok");
  cancel->setObjectName("cancel");
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  column->addLayout(buttons);

  // textEdited ignores setText(), so writing the committed text back does not come round here
  // again.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.text = t.toStdString(); });
  connect(field_, &QLineEdit::editingFinished, this, [this] {
    model_.commit();
    field_->setText(QString::fromStdString(model_.text));
  });
  // Return in the field commits it and presses OK.
  connect(field_, &QLineEdit::returnPressed, ok, &QPushButton::click);
  connect(join_, &QComboBox::currentIndexChanged, this,
          [this](int) { model_.join = join_->currentData().toString().toStdString(); });
  connect(ok, &QPushButton::clicked, this, [this] {
    model_.text = field_->text().toStdString();  // what the field shows now, committed or not
    model_.ok();
  });
  connect(cancel, &QPushButton::clicked, this, [this] { model_.cancel(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { model_.cancel(); });
}
