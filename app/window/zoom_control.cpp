#include "app/window/zoom_control.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "app/window/controller_ports.h"
#include "app/icons/icon_lookup.h"

VXMZoomControlSUI::VXMZoomControlSUI(SVGBottomPanelVM& vm, VXMZoomControlModel::PortLookup port, QWidget* parent)
    : QWidget(parent),
      model_(vm, port ? std::move(port) : VXMZoomControlModel::PortLookup([&vm] { return vxmZoomPortOf(vm); })) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);

  field_ = new QLineEdit(this);
  field_->setFrame(false);
  field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont font = field_->font();
  font.setPointSizeF(kFieldPointSize);
  field_->setFont(font);
  field_->setAttribute(Qt::WA_TranslucentBackground);
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  field_->setText(QString::fromStdString(model_.text()));
  // Zooms of six digits and more are wider than the field at 11 points: the
  // field's font shrinks to show the whole text instead of scrolling its start away.
  connect(field_, &QLineEdit::textChanged, this, [this] { fitFieldFont(); });
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setText(t.toStdString()); });
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    model_.setText(field_->text().toStdString());
    model_.commit();
    field_->setText(QString::fromStdString(model_.text()));
  });

  menu_ = new QToolButton(this);
  menu_->setAutoRaise(true);
  menu_->setPopupMode(QToolButton::InstantPopup);
  menu_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
  menu_->setIcon(vxm::icons::icon("chevron.down"));
  menu_->setIconSize(QSize(8, 8));
  menu_->setFixedWidth(16);
  auto* menu = new QMenu(menu_);
  for (float preset : kVXMZoomPresets) {
    menu->addAction(tr("%1%").arg(int(preset)), this, [this, preset] { model_.apply(preset); });
  }
  menu->addSeparator();
  menu->addAction(tr("Fit On Screen"), this, [this] { model_.fitOnScreen(); });
  menu_->setMenu(menu);

  row->addWidget(field_, 1);
  row->addWidget(menu_);

  // Every published zoom, an equal one too, rewrites the field.
  connect(&vm, &SVGBottomPanelVM::changed, this, [this, &vm](const QString& property) {
    if (property != QLatin1String("svg_zoom")) return;
    model_.setText(vxmZoomText(vm.svg_zoom()));
    // A text already shown is left alone (a pan publishes the same zoom each frame).
    const QString text = QString::fromStdString(model_.text());
    if (field_->text() != text) field_->setText(text);
  });
}

void VXMZoomControlSUI::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitFieldFont();
}

void VXMZoomControlSUI::fitFieldFont() {
  QFont font = field_->font();
  font.setPointSizeF(kFieldPointSize);
  // What the line edit leaves for its text: its contents less the text
  // margins, its own 2-pixel margin on each side and the cursor.
  const QMargins margins = field_->textMargins();
  const int room = field_->contentsRect().width() - margins.left() - margins.right() - 4 - 1;
  const QString text = field_->text();
  const int wide = QFontMetrics(font).horizontalAdvance(text);
  if (room > 0 && wide > room) font.setPointSizeF(std::max(1.0, kFieldPointSize * room / wide));
  while (room > 0 && font.pointSizeF() > 1 && QFontMetrics(font).horizontalAdvance(text) > room)
    font.setPointSizeF(std::max(1.0, font.pointSizeF() - 0.25));
  if (font != field_->font()) field_->setFont(font);
}
