/*
 * Turns paint text and preview descriptions into Qt colours, gradient stops and drawing. Text goes
 * through colorFromHex, which gives a few words their own colours and leaves the rest to
 * rgbFromHex; gradients go through displayStops, which sorts and clamps their stops into the
 * rising order Qt expects. paintPaintPreview picks a drawing by paintPreviewKind and builds on
 * both. Stop offsets, opacities, the sweep angle and the tile size are replaced when they are not
 * finite. The painting functions restore the painter they are given, and the widgets at the end
 * only wrap them.
 */
#include "app/toolbox/paint_colors.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/values/colour/colour_values.h"

namespace vxm::toolbox {
namespace {

std::string_view paintColorsTrimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool paintColorsEqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// std::clamp would pass NaN through, so it is tested first; infinity also becomes 0, not 1.
double paintColorsUnit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

// The display stops, turned end to end for a gradient drawn the other way round.
QGradientStops paintColorsStops(const VXMGradientPayload& g, bool reversed) {
  QGradientStops out = displayStops(g);
  if (!reversed) return out;
  // Offsets 0, 0.25, 1 become 1, 0.75, 0; the reversal then puts them back in rising order, with
  // the colours turned round.
  for (QGradientStop& s : out) s.first = 1 - s.first;
  std::reverse(out.begin(), out.end());
  return out;
}

QPointF paintColorsAt(const QRectF& box, VXMUnitPoint u) {
  return {box.x() + u.x * box.width(), box.y() + u.y * box.height()};
}

}  // namespace

QGradientStops displayStops(const VXMGradientPayload& payload) {
  QGradientStops out;
  // One transparent stop, because a Qt gradient without stops is drawn from black to white.
  if (payload.stops.empty()) {
    out.push_back({0, QColor(Qt::transparent)});
    return out;
  }
  // NaN would break the ordering std::stable_sort requires, so it counts as 0. Sorting comes
  // before the clamp to 0..1: offsets 1.4, 1.2, 0.5 come out as 0.5, 1, 1 with the colour of 1.2
  // before that of 1.4. Equal offsets keep their given order, which preserves hard edges.
  auto key = [](double offset) { return std::isfinite(offset) ? std::clamp(offset, -1e6, 1e6) : 0.0; };
  std::vector<VXMSwatchGradientStop> stops = payload.stops;
  std::stable_sort(stops.begin(), stops.end(), [&](const VXMSwatchGradientStop& a, const VXMSwatchGradientStop& b) {
    return key(a.offset) < key(b.offset);
  });
  for (const VXMSwatchGradientStop& s : stops) {
    QColor c = colorFromHex(s.color);
    const double opacity = s.opacity && std::isfinite(*s.opacity) ? std::clamp(*s.opacity, 0.0, 1.0) : 1.0;
    c.setAlphaF(float(c.alphaF() * opacity));
    out.push_back({paintColorsUnit(s.offset), c});
  }
  return out;
}

QColor colorFromHex(std::string_view text) {
  text = paintColorsTrimmed(text);
  // The # is dropped before the words are compared, so a lone "#" counts as empty and is
  // transparent too.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.empty() || paintColorsEqualIgnoringCase(text, "none")) return QColor(Qt::transparent);
  if (paintColorsEqualIgnoringCase(text, "mixed")) return QColor::fromRgbF(0.85f, 0.85f, 0.85f);
  const VXMColorValue c = rgbFromHex(text);
  return QColor::fromRgbF(float(c.r), float(c.g), float(c.b));
}

bool isNoneOrTransparentPaint(std::string_view text) {
  text = paintColorsTrimmed(text);
  return paintColorsEqualIgnoringCase(text, "none") || paintColorsEqualIgnoringCase(text, "transparent");
}

const std::vector<VXMLayerColorOption>& VXMLayerColorOption::all() {
  static const std::vector<VXMLayerColorOption> options = {
      {"Light Blue", "#4F80FF"}, {"Red", "#E03B3B"},     {"Green", "#3BA84F"},     {"Yellow", "#E0A800"},
      {"Magenta", "#B83BE0"},    {"Cyan", "#00B3B3"},    {"Orange", "#E06A00"},    {"Dark Blue", "#1E40AF"},
      {"Gray", "#777777"},       {"Black", "#000000"},
  };
  return options;
}

// Compares the whole text without trimming: "#4f80ff" gives "Light Blue", while "4F80FF" without
// its # gives "Custom".
std::string VXMLayerColorOption::nameForHex(std::string_view hex) {
  for (const VXMLayerColorOption& o : all())
    if (paintColorsEqualIgnoringCase(o.hex, hex)) return o.name;
  return "Custom";
}

QPixmap layerColorSwatchImage(std::string_view hex, double size, qreal devicePixelRatio) {
  const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  // Pixels are rounded up and kept to at least 1: size 13 at ratio 1.5 is 19.5, so 20. Setting the
  // ratio on the pixmap lets the drawing below work in points.
  const int side = std::max(1, int(std::ceil(size * dpr)));
  QPixmap image(side, side);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const VXMColorValue c = rgbFromHex(hex);
  const QRectF square(0.5, 0.5, std::max(0.0, size - 1), std::max(0.0, size - 1));
  QPainterPath path;
  path.addRoundedRect(square, 3, 3);
  p.fillPath(path, QColor::fromRgbF(float(c.r), float(c.g), float(c.b)));
  p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.22f), 0.5));
  p.drawPath(path);
  return image;
}

void paintNoneStripe(QPainter& p, const QRectF& box, double lineWidth, double inset) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(255, 59, 48), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  p.setPen(pen);
  p.drawLine(QPointF(box.left() + inset, box.bottom() - inset), QPointF(box.right() - inset, box.top() + inset));
  p.restore();
}

VXMPatternPreviewSpec patternPreviewSpec(const VXMPaintPreview& paint, double side) {
  VXMPatternPreviewSpec spec;
  spec.kind = paint.tile == "image" || paint.tile == "unknown" ? "checker" : paint.tile;
  const double tile = std::isfinite(paint.tileSize) ? paint.tileSize : 0;
  // At most half the side, but never under 4: for a side of 26, tile sizes 2, 10 and 40 give 4, 10
  // and 13. The lower bound also keeps the cell from zero, since paintPaintPreview divides by it.
  spec.cell = std::min(std::max(side * 0.5, 4.0), std::max(tile, 4.0));
  return spec;
}

// The pattern test comes first, so a pattern needs no gradient. Any result but pattern and none
// means the gradient is present, which paintPaintPreview relies on when it dereferences it; other
// gradient types are drawn as linear.
VXMPaintPreviewKind paintPreviewKind(const VXMPaintPreview& paint) {
  if (paint.type == "pattern") return VXMPaintPreviewKind::pattern;
  if (!paint.gradient) return VXMPaintPreviewKind::none;
  const std::string& t = paint.gradient->type;
  if (t == "conical") return VXMPaintPreviewKind::conical;
  if (t == "radial" || t == "radialGradient") return VXMPaintPreviewKind::radial;
  if (t == "sweep") return VXMPaintPreviewKind::sweep;
  return VXMPaintPreviewKind::linear;
}

void paintPaintPreview(QPainter& p, const QRectF& box, const VXMPaintPreview& paint) {
  const double side = std::max(box.width(), box.height());
  const VXMPaintPreviewKind kind = paintPreviewKind(paint);
  if (kind == VXMPaintPreviewKind::none) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (kind == VXMPaintPreviewKind::pattern) {
    const VXMPatternPreviewSpec spec = patternPreviewSpec(paint, side);
    const QColor ink = colorFromHex(paint.color);
    const QColor background = isNoneOrTransparentPaint(paint.background) ? QColor(Qt::white)
                                                                          : colorFromHex(paint.background);
    // An empty background text gives a transparent colour, so white is laid down first to show
    // through.
    p.fillRect(box, Qt::white);
    p.fillRect(box, background);
    p.setClipRect(box, Qt::IntersectClip);
    // Rounding up covers the box: 26 / 10 gives 3 columns, and the clip cuts the last one at 26.
    const int columns = int(std::ceil(box.width() / spec.cell)), rows = int(std::ceil(box.height() / spec.cell));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        if ((r + c) % 2 == 0)
          p.fillRect(QRectF(box.x() + c * spec.cell, box.y() + r * spec.cell, spec.cell, spec.cell), ink);
    p.restore();
    return;
  }
  const VXMGradientPayload& g = *paint.gradient;
  const QPointF centre = paintColorsAt(box, g.center());
  switch (kind) {
    case VXMPaintPreviewKind::conical: {
      // Not Qt's conical gradient: the colours run from an inner circle to an outer one around the
      // same centre. The radius is a fraction of the longer side, 0.5 of 26 being 13, and is kept
      // at 1 or more.
      QRadialGradient gradient(centre, std::max(side * g.radius(), 1.0), centre, side * g.innerRadius());
      gradient.setStops(paintColorsStops(g, false));
      p.fillRect(box, gradient);
      break;
    }
    case VXMPaintPreviewKind::radial: {
      QRadialGradient gradient(centre, std::max(side * g.radius(), 1.0));
      gradient.setStops(paintColorsStops(g, false));
      p.fillRect(box, gradient);
      break;
    }
    case VXMPaintPreviewKind::sweep: {
      // The sweep turns clockwise on screen from -angle; Qt's conical
      // gradient turns the other way, so its stops run backwards from +angle.
      const double angle = g.angle && std::isfinite(*g.angle) ? std::clamp(*g.angle, -3600.0, 3600.0) : 0.0;
      QConicalGradient gradient(centre, angle);
      gradient.setStops(paintColorsStops(g, true));
      p.fillRect(box, gradient);
      break;
    }
    default: {
      QLinearGradient gradient(paintColorsAt(box, g.startPoint()), paintColorsAt(box, g.endPoint()));
      gradient.setStops(paintColorsStops(g, false));
      p.fillRect(box, gradient);
      break;
    }
  }
  p.restore();
}

VXMNoneStripe::VXMNoneStripe(double lineWidth, double inset, QWidget* parent)
    : QWidget(parent), line_width_(lineWidth), inset_(inset) {
  // Clicks go to the widget beneath, so the stripe can lie over a control.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXMNoneStripe::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintNoneStripe(p, QRectF(rect()), line_width_, inset_);
}

VXMPaintPreviewFill::VXMPaintPreviewFill(VXMPaintPreview paint, QWidget* parent)
    : QWidget(parent), paint_(std::move(paint)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXMPaintPreviewFill::setPaint(VXMPaintPreview paint) {
  if (paint == paint_) return;
  paint_ = std::move(paint);
  update();
}

void VXMPaintPreviewFill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintPaintPreview(p, QRectF(rect()), paint_);
}

}  // namespace vxm::toolbox
