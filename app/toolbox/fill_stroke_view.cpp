#include "app/toolbox/fill_stroke_view.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <cctype>
#include <string>

#include "app/toolbox/paint_colors.h"
#include "app/window/panel_view_models.h"

namespace vxm::toolbox {
namespace {

// A square of the paint: filled for the fill, a thick frame for the stroke;
// a clear paint is white with a red diagonal.
void paintSwatch(QPainter& p, const QRectF& r, const QColor& colour, bool stroke, const QPalette& palette) {
  const QColor edge = palette.color(QPalette::Mid);
  const bool clear = colour.alpha() == 0;
  if (stroke) {
    QPainterPath ring;
    ring.addRect(r);
    ring.addRect(r.adjusted(6, 6, -6, -6));
    p.fillPath(ring, clear ? QColor(Qt::white) : colour);
    p.setPen(QPen(edge, 1));
    p.drawRect(r);
    p.drawRect(r.adjusted(6, 6, -6, -6));
  } else {
    p.fillRect(r, clear ? QColor(Qt::white) : colour);
    p.setPen(QPen(edge, 1));
    p.drawRect(r);
  }
  if (clear) {
    p.setPen(QPen(QColor(0xE0, 0x20, 0x20), 1.5));
    p.drawLine(r.bottomLeft(), r.topRight());
  }
}

}  // namespace

VXMFillStrokeView::VXMFillStrokeView(SVGInfoPanelVM& vm, VXMTextEditState&, QWidget* parent)
    : QWidget(parent), vm_(&vm) {
  setObjectName(QStringLiteral("vxm.toolbox.fillstroke"));
  setFixedSize(sizeHint());
  connect(&vm, &SVGInfoPanelVM::changed, this, [this](const QString& property) {
    if (property == QLatin1String("fillHex") || property == QLatin1String("strokeHex") ||
        property == QLatin1String("active_paint"))
      update();
  });
}

void VXMFillStrokeView::paintEvent(QPaintEvent*) {
  if (!vm_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF fill(4.5, 2.5, 24, 24), stroke(19.5, 13.5, 24, 24);
  const QColor fill_colour = colorFromHex(vm_->fillHex()), stroke_colour = colorFromHex(vm_->strokeHex());
  if (vm_->active_paint() == SVGPanelEnumColorType::fill) {
    paintSwatch(p, stroke, stroke_colour, true, palette());
    paintSwatch(p, fill, fill_colour, false, palette());
  } else {
    paintSwatch(p, fill, fill_colour, false, palette());
    paintSwatch(p, stroke, stroke_colour, true, palette());
  }
}

}  // namespace vxm::toolbox
