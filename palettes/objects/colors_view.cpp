/*
 * Draws the colour swatches and arranges them under the Fill / Stroke segments. Each swatch
 * carries its value as text, and a click passes that text to the model, which finds the active
 * target and the delegate through two callbacks into the window's panel model. The view keeps no
 * current colour of its own.
 */
#include "palettes/objects/colors_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/toolbox/paint_colors.h"
#include "app/window/panel_view_models.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

VXMColorSwatchButton::VXMColorSwatchButton(std::string value, QWidget* parent)
    : QAbstractButton(parent), value_(std::move(value)) {
  setFixedSize(22, 22);
  setToolTip(QString::fromStdString(value_));
  setAccessibleName(QString::fromStdString(value_));
  setObjectName(QStringLiteral("vxm.colors.swatch.") + QString::fromStdString(value_));
  setFocusPolicy(Qt::NoFocus);
}

void VXMColorSwatchButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The quarter-pixel inset keeps the 0.5-wide outline, centred on the path, inside the widget
  // instead of clipped at its edge.
  const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  QPainterPath path;
  path.addRoundedRect(box, 3, 3);
  if (value_ == "none") {
    p.fillPath(path, Qt::white);
    p.setPen(QPen(QColor(255, 59, 48), 1.5));
    p.drawLine(QPointF(20, 0), QPointF(0, 20));
  } else {
    p.fillPath(path, vxm::toolbox::colorFromHex(value_));
  }
  QColor edge = palette().color(QPalette::WindowText);
  edge.setAlphaF(0.35f);
  p.setPen(QPen(edge, 0.5));
  p.drawPath(path);
}

VXMColorsPaletteView::VXMColorsPaletteView(SVGInfoPanelVM& vm, QWidget* parent) : QWidget(parent), vm_(&vm) {
  setObjectName(QStringLiteral("vxm.colors"));
  // The callbacks fill Port by position, so their order must match its fields. Once the panel
  // model is gone they yield fill and no delegate, and a click then does nothing.
  model_ = std::make_unique<VXMColorsPaletteModel>(VXMColorsPaletteModel::Port{
      [this] { return vm_ ? vm_->active_paint() : SVGPanelEnumColorType::fill; },
      [this] { return vm_ ? vm_->panelDelegate() : nullptr; }});
  setMinimumWidth(160);
  auto* column = paletteColumn({10, 10, 10, 10}, 8, this);
  column->addWidget(paletteSectionHeading(tr("Color"), this));
  segments_ = fillStrokeSegments(vm, this);
  column->addWidget(segments_);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(4);
  const std::vector<std::string>& values = VXMColorsPaletteModel::swatches();
  for (size_t i = 0; i < values.size(); ++i) {
    auto* b = new VXMColorSwatchButton(values[i], this);
    const std::string value = values[i];
    connect(b, &QAbstractButton::clicked, this, [this, value] { model_->clickSwatch(value); });
    // Index 7 goes to row 1, column 2.
    grid->addWidget(b, int(i / 5), int(i % 5), Qt::AlignCenter);
  }
  column->addLayout(grid);
  column->addStretch(1);
}

// Finds the swatch by the object name set in its constructor. The match is exact, so "#FF0000"
// does not find "#ff0000"; an unknown value gives null.
VXMColorSwatchButton* VXMColorsPaletteView::swatch(const std::string& value) const {
  return findChild<VXMColorSwatchButton*>(QStringLiteral("vxm.colors.swatch.") + QString::fromStdString(value));
}

}  // namespace vxm::palettes
