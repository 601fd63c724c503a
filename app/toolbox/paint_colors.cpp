#include "app/toolbox/paint_colors.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

#include "app/toolbox/color_text.h"

namespace vxm::toolbox {

const std::vector<VXMLayerColorOption>& VXMLayerColorOption::all() {
  static const std::vector<VXMLayerColorOption> list = {
      {"Light Blue", "#4F80FF"}, {"Red", "#E03B3B"},     {"Green", "#3BA84F"},  {"Yellow", "#E0A800"},
      {"Magenta", "#B83BE0"},    {"Cyan", "#00B3B3"},    {"Orange", "#E06A00"}, {"Dark Blue", "#1E40AF"},
      {"Gray", "#777777"},       {"Black", "#000000"},
  };
  return list;
}

std::string VXMLayerColorOption::nameForHex(std::string_view hex) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
  };
  const std::string wanted = lower(hex);
  for (const VXMLayerColorOption& o : all())
    if (lower(o.hex) == wanted) return o.name;
  return "Custom";
}

QPixmap layerColorSwatchImage(std::string_view hex, double size, qreal devicePixelRatio) {
  const int px = std::max(1, int(std::lround(size * devicePixelRatio)));
  QPixmap image(px, px);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const VXMRGBFractions rgb = rgbFromHex(hex);
  QPainterPath square;
  square.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 3, 3);
  p.fillPath(square, QColor::fromRgbF(float(rgb.r), float(rgb.g), float(rgb.b)));
  p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.22f), 0.5));
  p.drawPath(square);
  return image;
}

}  // namespace vxm::toolbox
