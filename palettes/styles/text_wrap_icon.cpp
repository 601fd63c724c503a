/*
 * Draws the shape computed by textWrapModeIcon, either through a caller's painter or into a new
 * image that uses the same drawing routine.
 */
#include "palettes/styles/text_wrap_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace vxm::palettes {

void paintTextWrapModeIcon(QPainter& painter, VXMTextWrapMode mode, double w, double h, const QColor& colour) {
  const VXMTextWrapIconShape shape = textWrapModeIcon(mode, w, h);
  // Paired with restore below, so the caller's pen, brush, opacity and hints survive.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath lines;
  lines.setFillRule(Qt::WindingFill);
  for (const VXMTextWrapIconRect& r : shape.lines) lines.addRect(QRectF(r.x, r.y, r.w, r.h));
  painter.fillPath(lines, colour);
  if (shape.outline) {
    QPen pen(colour, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Set after the lines are filled, so it dims the outline alone.
    painter.setOpacity(0.85);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF o(shape.object.x, shape.object.y, shape.object.w, shape.object.h);
    if (shape.ellipse)
      painter.drawEllipse(o);
    else
      painter.drawRect(o);
  }
  painter.restore();
}

QImage textWrapModeIconImage(VXMTextWrapMode mode, double w, double h, double ratio, const QColor& colour) {
  // Rounds up to whole pixels: 21 points at ratio 1.5 need 32. The ratio set next lets painting
  // use points, and the fill is needed because new image memory is uninitialised.
  QImage image(int(std::ceil(w * ratio)), int(std::ceil(h * ratio)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  paintTextWrapModeIcon(p, mode, w, h, colour);
  return image;
}

}  // namespace vxm::palettes
