// The ten layer colours of the Layers palette's menus, their names and their
// menu swatch. Main thread (the swatch is drawn); the rest is pure. Paint
// texts become colours through colorFromHex (fill_stroke_view.h).
#pragma once

#include <QPixmap>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vxm::toolbox {

// One of the layer colours of the Layers palette's menus.
struct VXMLayerColorOption {
  std::string name;  // the menu label
  std::string hex;   // "#RRGGBB", upper-case digits

  bool operator==(const VXMLayerColorOption&) const = default;

  // The ten colours in menu order, from "Light Blue" to "Black".
  static const std::vector<VXMLayerColorOption>& all();
  // The name of the first listed colour whose hex equals the text ignoring
  // case, "Custom" for any other text. The text is compared whole: nothing
  // is trimmed and no "#" is added or dropped. (Named so beside the field
  // `name`, which a function of the same name would hide.)
  static std::string nameForHex(std::string_view hex);
};

// The menu swatch of a colour: a size x size image (at the device pixel
// ratio) holding a rounded square at (0.5, 0.5), (size - 1) on a side, corner
// radius 3, filled with rgbFromHex of the text, outlined in black at 0.22
// with a 0.5 line. It keeps its colours in menus (not a mask).
QPixmap layerColorSwatchImage(std::string_view hex, double size, qreal devicePixelRatio = 1.0);

}  // namespace vxm::toolbox

template <>
struct std::hash<vxm::toolbox::VXMLayerColorOption> {
  std::size_t operator()(const vxm::toolbox::VXMLayerColorOption& o) const noexcept {
    const std::size_t a = std::hash<std::string>{}(o.name);
    return a ^ (std::hash<std::string>{}(o.hex) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
