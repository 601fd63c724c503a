#include "app/toolbox/variable_font_badge.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

#include "app/controller/font_families.h"

namespace vxm::toolbox {
namespace {

// A rounded square of side `size` with a "V" in it, in the secondary colour.
void paintBadge(QPainter& p, const QRectF& square, const QColor& colour) {
  p.setRenderHint(QPainter::Antialiasing);
  const double s = square.width();
  QPainterPath frame;
  frame.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), s * 0.22, s * 0.22);
  p.setPen(QPen(colour, std::max(1.0, s / 10)));
  p.setBrush(Qt::NoBrush);
  p.drawPath(frame);
  QPainterPath v;
  v.moveTo(square.left() + s * 0.28, square.top() + s * 0.28);
  v.lineTo(square.center().x(), square.bottom() - s * 0.26);
  v.lineTo(square.right() - s * 0.28, square.top() + s * 0.28);
  p.setPen(QPen(colour, std::max(1.0, s / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(v);
}

QColor secondary(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

}  // namespace

VXMVariableFontBadge::VXMVariableFontBadge(const std::string& family, double size, QWidget* parent,
                                           const VariableTest& is_variable)
    : QWidget(parent), variable_(is_variable && is_variable(family)), size_(size) {
  setObjectName(QStringLiteral("vxm.font.variablebadge"));
  if (variable_) setAccessibleName(tr("Variable font"));
  setVisible(variable_);
  setFixedSize(sizeHint());
}

bool VXMVariableFontBadge::familyIsVariable(const std::string& family) { return !vxmVariationAxes(family).empty(); }

QIcon VXMVariableFontBadge::picture(double size, const QPalette& palette) {
  const int side = int(std::ceil(size * 1.2));
  QPixmap pixmap(side * 2, side * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  paintBadge(p, QRectF(0, 0, side, side), secondary(palette));
  return QIcon(pixmap);
}

QSize VXMVariableFontBadge::sizeHint() const {
  if (!variable_) return {0, 0};
  const int side = int(std::ceil(size_ * 1.2));
  return {side, side};
}

void VXMVariableFontBadge::paintEvent(QPaintEvent*) {
  if (!variable_) return;
  QPainter p(this);
  paintBadge(p, QRectF(rect()), secondary(palette()));
}

}  // namespace vxm::toolbox
