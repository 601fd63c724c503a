/*
 * Supplies small drawing and tagging helpers that keep no state between calls. Each glyph is split
 * into a function that builds its path inside a given rectangle and a painter that strokes or
 * fills that path, so the shape can be used without painting. The rest tests a palette for
 * darkness, inverts a picture for dark windows and labels a widget for accessibility.
 */
#include "app/toolbox/tool_glyphs.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace vxm::toolbox {
namespace {

// Design points of the highlighter on its 16-unit square.
constexpr QPointF kBarrel[4] = {{10.209184264349037, 2.3956051937252427},
                                {12.818793629148583, 5.293870013087081},
                                {5.35018813310077, 12.018632606993606},
                                {1.6258615300851322, 10.124063697170056}};
// The nib is the lower end of the barrel: its second and third points are the barrel's last two,
// and the other two lie on the barrel's long edges. Move one shape and the other must follow.
constexpr QPointF kNib[4] = {{6.204804682399773, 11.24913240968092},
                             {5.35018813310077, 12.018632606993606},
                             {1.6258615300851322, 10.124063697170056},
                             {3.595195317600227, 8.350867590319082}};

}  // namespace

QPainterPath highlighterShapePath(VXMHighlighterPart part, const QRectF& r) {
  // One unit is a sixteenth of the shorter side, and the square is centred along the longer one: a
  // 32 x 16 frame gives a unit of 1 and a left offset of 8.
  const double u = std::min(r.width(), r.height()) * 0.0625;
  const double ox = r.left() + (r.width() - 16 * u) * 0.5;
  const double oy = r.top() + (r.height() - 16 * u) * 0.5;
  auto at = [&](QPointF p) { return QPointF(ox + p.x() * u, oy + p.y() * u); };
  QPainterPath path;
  switch (part) {
    case VXMHighlighterPart::barrel:
    case VXMHighlighterPart::nib: {
      const QPointF* points = part == VXMHighlighterPart::barrel ? kBarrel : kNib;
      path.moveTo(at(points[0]));
      for (int i = 1; i < 4; ++i) path.lineTo(at(points[i]));
      path.closeSubpath();
      break;
    }
    case VXMHighlighterPart::swipe:
      // The bar runs from 1.1 to 14.9, centred in the 16 units. Its radius is half its height of
      // 1.9, which makes the ends full half circles.
      path.addRoundedRect(QRectF(at({1.1, 13.9}), QSizeF(13.8 * u, 1.9 * u)), 0.95 * u, 0.95 * u);
      break;
  }
  return path;
}

void paintHighlighterGlyph(QPainter& p, const QRectF& frame, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  pen.setMiterLimit(10);
  p.strokePath(highlighterShapePath(VXMHighlighterPart::barrel, frame), pen);
  p.fillPath(highlighterShapePath(VXMHighlighterPart::nib, frame), color);
  p.fillPath(highlighterShapePath(VXMHighlighterPart::swipe, frame), color);
  p.restore();
}

QPainterPath rectFrameGlyphPath(const QRectF& r) {
  const QRectF in = r.adjusted(1, 1, -1, -1);
  QPainterPath path;
  path.addRect(in);
  // Each moveTo starts a new subpath, so no line joins the outline to the diagonals or one
  // diagonal to the other.
  path.moveTo(in.topLeft());
  path.lineTo(in.bottomRight());
  path.moveTo(in.topRight());
  path.lineTo(in.bottomLeft());
  return path;
}

void paintRectFrameGlyph(QPainter& p, const QRectF& frame, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, 1.2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
  pen.setMiterLimit(10);
  p.strokePath(rectFrameGlyphPath(frame), pen);
  p.restore();
}

// HSL lightness is the mean of the largest and smallest channel: #303030 gives about 0.19 and is
// dark, while exactly 0.5 counts as light.
bool windowIsDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

QImage darkGlyph(const QImage& picture, bool dark) {
  if (!dark) return picture;
  // Premultiplied channels would not invert to their complement: unpremultiply first.
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  // Half-transparent white becomes half-transparent black. The inversion works on a detached copy,
  // so the caller's picture keeps its pixels.
  out.invertPixels(QImage::InvertRgb);
  return out;
}

void vxmA11yTag(QWidget& widget, const QString& id, const QString& label, const QString& value) {
  if (id.isEmpty() && label.isEmpty()) return;
  // The object name is also what findChild searches by, so a call with a label but no identifier
  // clears the name such a search needs.
  widget.setObjectName(id);
  widget.setAccessibleName(label.isEmpty() ? id : label);
  widget.setAccessibleDescription(value);
}

}  // namespace vxm::toolbox
