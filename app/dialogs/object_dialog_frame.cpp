/*
 * Supplies an integer field, a stepper and a dialog frame that is filled from top to bottom with
 * labels, radio groups and number rows. Fields and steppers write through pointers to values the
 * caller owns. The frame stores a commit function for each number field it makes; OK, by button or
 * by key, runs them all before ok(), while Cancel runs none. addButtons appends at the end of the
 * column, so it belongs after the content rows.
 */
#include "app/dialogs/object_dialog_frame.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QLocale>
#include <QRadioButton>
#include <QToolButton>
#include <limits>
#include <algorithm>
#include <tuple>
#include <QVBoxLayout>

#include "app/dialogs/number_fields.h"
#include "app/fields/numeric_field_editing.h"
#include "app/window/widget_parts.h"

VXMIntegerField::VXMIntegerField(int* value, int low, int high, QWidget* parent)
    : VXMLocaleEditField(parent), value_(value), low_(low), high_(high) {
  setAlignment(Qt::AlignRight);
  VXMNumericFieldEditing::markNumeric(this);
  valueChanged();
}

bool VXMIntegerField::take(const QLocale& locale, const QString& text) {
  bool ok = false;
  const int v = locale.toInt(text, &ok);
  // A number out of range is refused, not clamped as in VXMLocaleNumberField: with a range of 1 to
  // 10, typing 50 brings the former value back.
  if (!ok || v < low_ || v > high_) return false;
  *value_ = v;
  return true;
}

void VXMIntegerField::valueChanged() {
  QLocale locale;
  // Written without group separators because the commit refuses them; a shown 1,000 could not be
  // read back.
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  setText(locale.toString(*value_));
}

VXMStepper::VXMStepper(int* value, int low, int high, QWidget* parent)
    : QWidget(parent), value_(value), low_(low), high_(high) {
  auto* column = vxmFlushColumn(this);
  for (auto [arrow, by, name] : {std::tuple{Qt::UpArrow, 1, "up"}, std::tuple{Qt::DownArrow, -1, "down"}}) {
    auto* b = new QToolButton(this);
    b->setArrowType(arrow);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(16, 11);
    // Holding the button repeats its click, so step and onStep run again and again until release.
    b->setAutoRepeat(true);
    // The init-capture gives each button its own copy of the step, 1 or -1, which outlives the
    // loop variable.
    connect(b, &QToolButton::clicked, this, [this, by = by] { step(by); });
    column->addWidget(b);
  }
}

void VXMStepper::step(int by) {
  // Widened first, since adding 1 to the largest int would overflow before the clamp could act. A
  // value outside the range lands on the nearest bound: 50 stepped down with a high of 10 becomes
  // 10.
  const long long next = static_cast<long long>(*value_) + by;
  *value_ = static_cast<int>(std::clamp<long long>(next, low_, high_));
  // Called even when the value was already at its limit and did not change.
  if (onStep) onStep();
}

VXMObjectDialogFrame::VXMObjectDialogFrame(int width, const QString& title, std::function<void()> onCancel,
                                           QWidget* parent)
    : QWidget(parent), onCancel_(std::move(onCancel)) {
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
  // The colour is copied from the frame's palette once, when the label is made.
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
  // With a vertical policy of Minimum the size hint is the least height, so a tight layout does
  // not squeeze the wrapped lines.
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
  // A width of 0 or less leaves the label at its natural width.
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
    // The id of a button is its index in `labels`, so the group's checkedId is the index of the
    // chosen label.
    group->addButton(b, i);
    buttons->addWidget(b);
  }
  // An index without a button, such as -1, leaves the group with nothing checked.
  if (QAbstractButton* b = group->button(checked)) b->setChecked(true);
  row->addLayout(buttons);
  row->addStretch();
  return group;
}

VXMLocaleNumberField* VXMObjectDialogFrame::numberField(double* value, int maxFraction, int width, double low,
                                                        double high) {
  auto* field = new VXMLocaleNumberField(value, low, high, maxFraction, this);
  field->setFixedWidth(width);
  // The list lives as long as the frame, while a field may be deleted earlier; the QPointer then
  // turns null and the commit does nothing.
  commits_.push_back([f = QPointer<VXMLocaleNumberField>(field)] {
    if (f) f->commitPending();
  });
  return field;
}

VXMLocaleNumberField* VXMObjectDialogFrame::lengthRow(const QString& label, double* value, const char* name,
                                                      const QString& unit) {
  // Infinite limits switch the clamp off. Typed infinity is still refused, because the field takes
  // finite numbers only.
  const double open = std::numeric_limits<double>::infinity();
  QHBoxLayout* row = addRow();
  row->addWidget(rowLabel(label, 70));
  VXMLocaleNumberField* field = numberField(value, 3, 80, -open, open);
  field->setObjectName(name);
  row->addWidget(field);
  row->addWidget(secondaryLabel(unit));
  row->addStretch();
  return field;
}

VXMIntegerField* VXMObjectDialogFrame::integerField(int* value, int low, int high, int width, QHBoxLayout* row,
                                                    int stepLow, int stepHigh, std::function<void()> changed) {
  auto* field = new VXMIntegerField(value, low, high, this);
  field->setFixedWidth(width);
  // Field and stepper share one int but have separate ranges, so typing may reach values the
  // arrows do not.
  auto* stepper = new VXMStepper(value, stepLow, stepHigh, this);
  field->onCommit = changed;
  // The stepper writes the int behind the field's back, so the field must be shown again before
  // `changed` runs. Text still being typed is replaced by the stepped number.
  stepper->onStep = [field, changed] {
    field->valueChanged();
    if (changed) changed();
  };
  row->addWidget(field);
  row->addWidget(stepper);
  commits_.push_back([f = QPointer<VXMIntegerField>(field)] {
    if (f) f->commitPending();
  });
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
    // Clicking OK keeps the focus in the field being edited, so its text is still pending when
    // pressOK runs.
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b);
  }
  connect(cancel_, &QPushButton::clicked, this, &VXMObjectDialogFrame::pressCancel);
  connect(ok_, &QPushButton::clicked, this, &VXMObjectDialogFrame::pressOK);
}

void VXMObjectDialogFrame::pressOK() {
  // Commits run in the order the fields were made. Their outcome is not checked: refused text
  // reverts to the former value and ok() still follows.
  for (const std::function<void()>& commit : commits_) commit();
  ok();
}

// Pending text is dropped, but values committed earlier stay in the caller's variables; nothing is
// restored here.
void VXMObjectDialogFrame::pressCancel() {
  if (onCancel_) onCancel_();
}

// A field, radio button or toggle leaves Return and Escape to its parent;
// they end here.
void VXMObjectDialogFrame::keyPressEvent(QKeyEvent* event) {
  // Enter on the keypad carries the keypad modifier, so that one is masked out. Return with Shift
  // or Ctrl goes to the base class and does not press OK.
  if (event->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A line edit commits on Return before passing the key on, so its own commit here usually
      // finds nothing left to read.
      pressOK();
      return;
    case Qt::Key_Escape:
      pressCancel();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}
