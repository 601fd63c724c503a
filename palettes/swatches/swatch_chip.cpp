#include "palettes/swatches/swatch_chip.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/toolbox/paint_colors.h"

namespace vxm::palettes {

namespace {

QColor swatchChipPrimary(const QPalette& palette, double opacity) {
  QColor c = palette.color(QPalette::WindowText);
  c.setAlphaF(float(opacity));
  return c;
}

void swatchChipCorner(QPainter& p, double s, double t, const QPalette& palette) {
  QPainterPath corner;
  corner.moveTo(s, s - t);
  corner.lineTo(s, s);
  corner.lineTo(s - t, s);
  corner.closeSubpath();
  p.fillPath(corner, Qt::white);
  p.setPen(QPen(swatchChipPrimary(palette, 0.45), 0.5));
  p.drawLine(QPointF(s, s - t), QPointF(s - t, s));
}

}  // namespace

void paintSwatchChip(QPainter& p, const QRectF& box, const VXMSwatchChipLook& look, const QPalette& palette) {
  const double s = look.size;
  p.save();
  p.translate(box.topLeft());
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  square.addRoundedRect(QRectF(0, 0, s, s), 2, 2);
  p.setClipPath(square);
  p.fillPath(square, look.isNone ? QColor(Qt::white) : toolbox::colorFromHex(look.hex));
  if (look.isNone) {
    QPen red(QColor(255, 59, 48), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(red);
    p.drawLine(QPointF(1, s - 1), QPointF(s - 1, 1));
  }
  if (look.isTint) swatchChipCorner(p, s, 0.4 * s, palette);
  if (look.isSpot) {
    swatchChipCorner(p, s, 0.5 * s, palette);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(0.85 * s, 0.85 * s), 0.09 * s, 0.09 * s);
  }
  p.setClipping(false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(swatchChipPrimary(palette, 0.35), 0.5));
  p.drawPath(square);
  p.restore();
}

VXMSwatchChip::VXMSwatchChip(VXMSwatchChipLook look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
  setFixedSize(sizeHint());
}

QSize VXMSwatchChip::sizeHint() const {
  const int side = int(std::ceil(look_.size));
  return {side, side};
}

void VXMSwatchChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintSwatchChip(p, QRectF(0, 0, look_.size, look_.size), look_, palette());
}

}  // namespace vxm::palettes
