#include "app/toolbox/color_picker_view.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vxm::toolbox {

VXMColorPickerView::VXMColorPickerView(const QString& title, const QColor& initial, QWidget* parent)
    : QWidget(parent), dialog_(new QColorDialog(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("vxm.colorpicker.title"));
  QFont bold = heading->font();
  bold.setWeight(QFont::DemiBold);
  heading->setFont(bold);
  column->addWidget(heading);
  dialog_->setWindowFlags(Qt::Widget);
  dialog_->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
  dialog_->setCurrentColor(initial.isValid() ? initial : QColor(Qt::black));
  column->addWidget(dialog_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel_button = new QPushButton(tr("Cancel"), this);
  cancel_button->setObjectName(QStringLiteral("vxm.colorpicker.cancel"));
  cancel_button->setAutoDefault(false);
  auto* ok_button = new QPushButton(tr("OK"), this);
  ok_button->setObjectName(QStringLiteral("vxm.colorpicker.ok"));
  ok_button->setDefault(true);
  buttons->addWidget(cancel_button);
  buttons->addWidget(ok_button);
  column->addLayout(buttons);
  connect(cancel_button, &QPushButton::clicked, this, &VXMColorPickerView::cancel);
  connect(ok_button, &QPushButton::clicked, this, &VXMColorPickerView::ok);
}

void VXMColorPickerView::ok() {
  // A field of the dialog still being typed in takes its text first.
  QWidget* focus = focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(focus); line && dialog_->isAncestorOf(line)) {
    Q_EMIT line->editingFinished();
  } else if (auto* spin = qobject_cast<QSpinBox*>(focus); spin && dialog_->isAncestorOf(spin)) {
    spin->interpretText();
  }
  const std::string hex = dialog_->currentColor().name(QColor::HexRgb).toUpper().toStdString();
  if (onOK) onOK(hex);
}

void VXMColorPickerView::cancel() {
  if (onCancel) onCancel();
}

}  // namespace vxm::toolbox
