/*
 * Draws the small colour squares of swatches and the icons that tell a swatch's mode. A chip's
 * look goes to paintSwatchChip, which copies a cached pixmap or has swatchChipDraw work in place;
 * that function fills, marks and outlines the square, in that order, and takes gradient brushes
 * from swatchChipGradient. The chip widget keeps its fixed size in step with its look and paints
 * through the same function. The mode icon has its own static paint and uses no cache.
 */
#include "palettes/swatches/swatch_chip.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/toolbox/paint_colors.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {

namespace {

// Fills the lower-right triangle with legs of length t. For s = 16 and t = 6.4 its points are (16,
// 9.6), (16, 16) and (9.6, 16), and the line runs along the slanted edge.
void swatchChipCorner(QPainter& p, double s, double t, const QPalette& palette) {
  QPainterPath corner;
  corner.moveTo(s, s - t);
  corner.lineTo(s, s);
  corner.lineTo(s - t, s);
  corner.closeSubpath();
  p.fillPath(corner, Qt::white);
  p.setPen(QPen(paletteTextColor(palette, 0.45), 0.5));
  p.drawLine(QPointF(s, s - t), QPointF(s - t, s));
}

// The gradient's paint across an s x s chip.
QBrush swatchChipGradient(const VXMGradientPayload& g, double s) {
  const QGradientStops stops = toolbox::displayStops(g);
  const QPointF centre(s / 2, s / 2);
  if (g.type == "conical") {
    // The stops run from the inner circle to the outer one. The outer radius is held at 1 or more
    // so that a zero radius still gives a drawable gradient.
    QRadialGradient r(centre, std::max(g.radius() * s * 0.5, 1.0), centre, g.innerRadius() * s * 0.5);
    r.setStops(stops);
    return r;
  }
  if (g.type == "radial" || g.type == "radialGradient") {
    QRadialGradient r(centre, s * 0.5);
    r.setStops(stops);
    return r;
  }
  if (g.type == "sweep") {
    // A missing or non-finite angle counts as 0, so fmod below never sees NaN or infinity.
    double a = g.angle && std::isfinite(*g.angle) ? std::clamp(*g.angle, -3600.0, 3600.0) : 0;
    // Qt's conical gradient runs counter-clockwise from its start angle.
    QConicalGradient c(centre, -std::fmod(-a, 360.0));
    QGradientStops turned;
    // Mirroring turns the direction round, so a stop at 0.25 lands at 0.75. The list then comes
    // out in descending order and is reversed, because Qt wants stops ascending.
    for (const auto& [at, colour] : stops) turned.append({1 - at, colour});
    std::reverse(turned.begin(), turned.end());
    c.setStops(turned);
    return c;
  }
  // Coordinates are fractions of the chip's side. With none given, the gradient runs along the top
  // edge from (0, 0) to (s, 0), which paints left to right.
  auto coord = [&g](const char* key, double fallback) {
    if (!g.coords) return fallback;
    auto it = g.coords->find(key);
    return it == g.coords->end() ? fallback : it->second;
  };
  QLinearGradient l(coord("x1", 0) * s, coord("y1", 0) * s, coord("x2", 1) * s, coord("y2", 0) * s);
  l.setStops(stops);
  return l;
}

}  // namespace

namespace {

void swatchChipDraw(QPainter& p, const VXMSwatchChipLook& look, const QPalette& palette) {
  const double s = look.size;
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  square.addRoundedRect(QRectF(0, 0, s, s), 2, 2);
  // Only the marks drawn over the colour need the rounded clip; a path clip
  // costs the raster engine a mask the height of the whole target, so a
  // plain chip does without.
  const bool marked = look.isNone || look.isTint || look.isSpot;
  if (marked) p.setClipPath(square);
  if (look.gradient)
    p.fillPath(square, swatchChipGradient(*look.gradient, s));
  else
    p.fillPath(square, look.isNone ? QColor(Qt::white) : toolbox::colorFromHex(look.hex));
  if (look.isNone) {
    QPen red(QColor(255, 59, 48), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(red);
    p.drawLine(QPointF(1, s - 1), QPointF(s - 1, 1));
  }
  // The spot corner is drawn later and is larger, so it covers the tint corner when both flags are
  // set.
  if (look.isTint) swatchChipCorner(p, s, 0.4 * s, palette);
  if (look.isSpot) {
    swatchChipCorner(p, s, 0.5 * s, palette);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // For s = 16 the dot sits at (13.6, 13.6) with radius 1.44, which keeps it inside the white
    // corner.
    p.drawEllipse(QPointF(0.85 * s, 0.85 * s), 0.09 * s, 0.09 * s);
  }
  // The outline is centred on the square's edge, so the clip has to go first or it would cut off
  // the outer half of the line.
  if (marked) p.setClipping(false);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(paletteTextColor(palette, 0.35), 0.5));
  p.drawPath(square);
}

}  // namespace

void paintSwatchChip(QPainter& p, const QRectF& box, const VXMSwatchChipLook& look, const QPalette& palette) {
  p.save();
  p.translate(box.topLeft());
  // A chip of one colour is drawn once per look, size, outline and pixel
  // ratio and then copied: a grid of thousands of chips repaints without
  // rasterising each rounded square again. Gradients are drawn in place.
  const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QTransform& t = p.worldTransform();
  // A pixmap made for one size would blur or skew under scaling or rotation, so only painters that
  // at most translate may use a copy. The upper size keeps large chips out of the shared cache.
  const bool copyable = !look.gradient && t.type() <= QTransform::TxTranslate && look.size > 0 && look.size <= 256;
  if (copyable) {
    // Everything that changes the drawing must be part of this key. A new field in the look that
    // is left out here would bring back chips drawn for another value.
    const QString key = QStringLiteral("vxm.chip|%1|%2%3%4|%5|%6|%7")
                            .arg(QString::fromStdString(look.hex))
                            .arg(int(look.isNone))
                            .arg(int(look.isTint))
                            .arg(int(look.isSpot))
                            .arg(look.size)
                            .arg(palette.color(QPalette::WindowText).rgba())
                            .arg(ratio);
    QPixmap chip;
    if (!QPixmapCache::find(key, &chip)) {
      // One pixel of margin for the outline's antialiasing.
      const int side = int(std::ceil((look.size + 2) * ratio));
      chip = paletteClearPixmap(QSize(side, side), ratio);
      QPainter cp(&chip);
      cp.translate(1, 1);
      swatchChipDraw(cp, look, palette);
      // Painting ends before the pixmap is shared with the cache. The local copy is drawn below
      // whether or not the cache keeps it.
      cp.end();
      QPixmapCache::insert(key, chip);
    }
    // Undoes the shift by the margin, so the square itself starts at the box's corner.
    p.drawPixmap(QPointF(-1, -1), chip);
  } else {
    swatchChipDraw(p, look, palette);
  }
  p.restore();
}

VXMSwatchChip::VXMSwatchChip(VXMSwatchChipLook look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
  setFixedSize(sizeHint());
}

void VXMSwatchChip::setLook(VXMSwatchChipLook look) {
  look_ = std::move(look);
  // The new look may have another size. A change of colour alone leaves the geometry as it was,
  // hence the explicit update.
  setFixedSize(sizeHint());
  update();
}

QSize VXMSwatchChip::sizeHint() const {
  // Rounds up so that a fractional size is not cut off: 16.5 gives a 17 pixel widget, while
  // painting still uses 16.5.
  const int side = int(std::ceil(look_.size));
  return {side, side};
}

void VXMSwatchChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintSwatchChip(p, QRectF(0, 0, look_.size, look_.size), look_, palette());
}

// ---- mode icon -----------------------------------------------------------------------------

VXMSwatchModeIcon::VXMSwatchModeIcon(Kind kind, std::string tintHex, double s, QWidget* parent)
    : QWidget(parent), kind_(kind), tint_hex_(std::move(tintHex)), s_(s) {
  const int side = int(std::ceil(s));
  setFixedSize(side, side);
  setToolTip(helpText(kind));
}

QString VXMSwatchModeIcon::helpText(Kind kind) {
  switch (kind) {
    case Kind::cmyk: return "CMYK color";
    case Kind::rgb: return "RGB color";
    case Kind::none: return "None";
    case Kind::tint: return "Tint (derived color)";
  }
  return {};
}

void VXMSwatchModeIcon::paint(QPainter& p, Kind kind, const std::string& tintHex, double s, const QPalette& palette) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QPointF c(s / 2, s / 2);
  switch (kind) {
    case Kind::cmyk: {
      const QPointF corners[] = {{0, 0}, {s, 0}, {s, s}, {0, s}};
      const QColor colours[] = {QColor("#00AEEF"), QColor("#EC008C"), QColor("#FFF200"), QColor(Qt::black)};
      for (int i = 0; i < 4; ++i) {
        // Each triangle joins two neighbouring corners and the centre, giving cyan at the top,
        // magenta right, yellow below and black left. The modulo closes the ring: for i = 3 the
        // second corner is the first one again.
        QPolygonF tri{corners[i], corners[(i + 1) % 4], c};
        p.setBrush(colours[i]);
        p.drawPolygon(tri);
      }
      break;
    }
    case Kind::rgb: {
      const QColor colours[] = {QColor("#FF0000"), QColor("#00A651"), QColor("#0000FF")};
      for (int i = 0; i < 3; ++i) p.fillRect(QRectF(i * s / 3, 0, s / 3, s), colours[i]);
      break;
    }
    case Kind::none:
      p.fillRect(QRectF(0, 0, s, s), Qt::white);
      p.setPen(QPen(QColor(255, 59, 48), 1.2));
      p.drawLine(QPointF(0.5, s - 0.5), QPointF(s - 0.5, 0.5));
      break;
    case Kind::tint:
      p.fillRect(QRectF(0, 0, s, s), toolbox::colorFromHex(tintHex));
      break;
  }
  // The cases above leave different brushes and pens behind, so both are set anew for the outline.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(paletteTextColor(palette, 0.4), 0.5));
  p.drawRect(QRectF(0, 0, s, s));
  p.restore();
}

void VXMSwatchModeIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, kind_, tint_hex_, s_, palette());
}

}  // namespace vxm::palettes
