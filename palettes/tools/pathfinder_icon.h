// The Pathfinder's operation pictures: two overlapping squares (the back one
// lower left, the front one upper right) showing what the operation leaves,
// in full colours when it can run and muted ones when it cannot. Painted in
// code, 22 × 18 points.
#pragma once

#include <QColor>
#include <QSize>

#include <string>

class QPainter;

namespace vxm::palettes {

struct VXMPathfinderIcon {
  static constexpr QSize kSize{22, 18};
  // Paints the picture of op with its top left at the painter's origin;
  // primary and secondary are the label colours of the palette.
  static void paint(QPainter& p, const std::string& op, bool enabled, const QColor& primary, const QColor& secondary);
};

}  // namespace vxm::palettes
