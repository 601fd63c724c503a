#include "app/dialogs/object_dialog_frame.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/dialogs/number_fields.h"

VXMObjectDialogFrame::VXMObjectDialogFrame(int width, const QString& title, QWidget* parent) : QWidget(parent) {
  setFixedWidth(width);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 16, 16, 16);
  column_->setSpacing(12);
  column_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* headline = new QLabel(title, this);
  headline->setObjectName("title");
  QFont f = headline->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.1);
  headline->setFont(f);
  column_->addWidget(headline);
}

QLabel* VXMObjectDialogFrame::secondaryLabel(const QString& text) {
  auto* label = new QLabel(text, this);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
  label->setPalette(p);
  return label;
}

QLabel* VXMObjectDialogFrame::addHelp(const QString& text, int pointSize, bool fullHeight) {
  QLabel* label = secondaryLabel(text);
  label->setObjectName("help");
  QFont f = label->font();
  f.setPointSize(pointSize);
  label->setFont(f);
  label->setWordWrap(true);
  if (fullHeight) label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  column_->addWidget(label);
  return label;
}

void VXMObjectDialogFrame::addDivider() {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  column_->addWidget(line);
}

QHBoxLayout* VXMObjectDialogFrame::addRow() {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  column_->addLayout(row);
  return row;
}

QLabel* VXMObjectDialogFrame::rowLabel(const QString& text, int width) {
  auto* label = new QLabel(text, this);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (width > 0) label->setFixedWidth(width);
  return label;
}

QButtonGroup* VXMObjectDialogFrame::addRadioGroup(const QString& title, const QStringList& labels, int checked) {
  QHBoxLayout* row = addRow();
  row->addWidget(rowLabel(title, 0), 0, Qt::AlignTop);
  auto* buttons = new QVBoxLayout;
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < labels.size(); ++i) {
    auto* b = new QRadioButton(labels[i], this);
    group->addButton(b, i);
    buttons->addWidget(b);
  }
  if (QAbstractButton* b = group->button(checked)) b->setChecked(true);
  row->addLayout(buttons);
  row->addStretch();
  return group;
}

VXMLocaleNumberField* VXMObjectDialogFrame::numberField(double* value, int maxFraction, int width, double low,
                                                        double high) {
  auto* field = new VXMLocaleNumberField(value, low, high, maxFraction, this);
  field->setFixedWidth(width);
  fields_.emplace_back(field);
  return field;
}

void VXMObjectDialogFrame::addButtons() {
  addDivider();
  QHBoxLayout* row = addRow();
  row->addStretch();
  cancel_ = new QPushButton(tr("Cancel"), this);
  ok_ = new QPushButton(tr("OK"), this);
  cancel_->setObjectName("cancel");
  ok_->setObjectName("ok");
  ok_->setDefault(true);
  for (QPushButton* b : {cancel_, ok_}) {
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b);
  }
  connect(cancel_, &QPushButton::clicked, this, &VXMObjectDialogFrame::pressCancel);
  connect(ok_, &QPushButton::clicked, this, &VXMObjectDialogFrame::pressOK);
}

void VXMObjectDialogFrame::pressOK() {
  for (const QPointer<VXMLocaleNumberField>& f : fields_)
    if (f) f->commitPending();
  ok();
}

void VXMObjectDialogFrame::pressCancel() { cancel(); }

// A field, radio button or toggle leaves Return and Escape to its parent;
// they end here.
void VXMObjectDialogFrame::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      pressOK();
      return;
    case Qt::Key_Escape:
      pressCancel();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}
